#pragma once
// nCollision::cGeometryJoint: a collision shape authored in a model joint's
// local space. The local geometry object of cGeometry is bound to a model
// through an attach mode and two joint numbers; update writes its world
// form into the attach geometry (same class), and the bounding box is
// always the world form's.
//
//   mode 0 unit: the unit pose, whatever the joint number
//   mode 1 offset: local point + the joint's translation
//   mode 2 joint: local point * the joint's matrix
//   mode 3 snap: the joint's translation
//   mode 4 span: a capsule from joint 0 to joint 1, shortened by its radius
//   5-255: the local shape as it is
// Joint numbers 0xFFFFFFFE and 0xFFFFFFFF stand for the unit itself. With
// the scale switch, radii scale by the model's largest scale component and
// box extents by its scale vector.
//
//   nCollision::cGeometryJoint shape;
//   shape.setType(KZ_GEOM_SPHERE);
//   shape.mAttachMode = 2; shape.mJointNo[0] = 5;
//   shape.setModel(model); shape.update();   // the world sphere and box
#include "engine/collision/nCollisionGeometry.h"
#include "engine/collision_model/cJointPlacement.h"

class uModel;
namespace nGeometryOwnership {
class OwnedSet;
}

namespace nCollision {

class cGeometryJoint : public cGeometry {
    KZ_DTI_DECLARE(cGeometryJoint)
public:
    static constexpr u32 JOINT_UNIT_A = 0xFFFFFFFEu;
    static constexpr u32 JOINT_UNIT_B = 0xFFFFFFFFu;

    cGeometryJoint() = default;
    ~cGeometryJoint() override;

    void createProperty(KzPropertyList* list) override;
    // When a local object is held and the entry is active: the world form,
    // then its box.
    void update() override;
    void copyFrom(const cObjectBase* other) override;
    // Activating writes the world form first, so no stale one is used.
    void setActive(bool active) override;
    void updateAABB() override;
    void createAttachGeometry() override;
    // A default object of the type (not sized from the old one).
    void setType(u32 type) override;
    // copyFrom, then the free values and the free object when asked.
    virtual void copyJointFrom(const cGeometryJoint* other, bool copyFree, bool copyFreeObject);

    KzMatrix getAttachMatrix(u32 jointNo) const;
    f32 getScaleFactor() const;
    KzVector3 getScaleVector() const;

    KzSphere getWorldSphere() const;
    KzCapsule getWorldCapsule() const;
    KzOBB getWorldOBB() const;
    KzCylinder getWorldCylinder() const;
    KzCapsule getWorldSweptSphere() const;
    // Each does nothing unless the local object has that shape's type.
    void setWorldSphere(const KzSphere& world);
    void setWorldCapsule(const KzCapsule& world);
    void setWorldOBB(const KzOBB& world);
    void setWorldCylinder(const KzCylinder& world);
    void setWorldSweptSphere(const KzCapsule& world);
    KzSphere getSweptSphereEnd() const;
    void setSweptSphereEnd(const KzSphere& end);
    // The attach geometry's centre; (0, 0, 0) without one.
    KzVector3 getWorldCenter() const;
    // Moves the shape so that its world centre lands on the point.
    void setWorldCenter(const KzVector3& centre);

    // Writes the world form into the attach geometry (nothing while
    // inactive or without a local object).
    void updateAttachGeometry();
    // A swept sphere collapses onto its current world end.
    void resetSweptSphere();
    // A free object of the class (null: none).
    void setFreeObjectClass(KzDTI* dti);
    // Claims the objects this entry owns (after a load).
    void claimOwned(nGeometryOwnership::OwnedSet& owned);

    uModel* getModel() const { return mpModel; }
    void setModel(uModel* model) { mpModel = model; }
    KzGeometry* getAttachGeometry() const { return mpAttachGeometry; }
    KzObject* getFreeObject() const { return mpFreeObject; }
    const KzVector3& getBeforeAttachPos0() const { return mBeforeAttachPos0; }

protected:
    // What the per-frame update reads sits together at the front.
    KzGeometry* mpAttachGeometry = nullptr;
    uModel* mpModel = nullptr;

public:
    u8 mAttachMode = 0;
    u8 mScaleSwitch = 1;
    u32 mJointNo[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};

protected:
    KzVector3 mBeforeAttachPos0{0.0f, 0.0f, 0.0f, 0.0f};
    KzObject* mpFreeObject = nullptr;

public:
    u32 mFree[4] = {};
    u32 mID = 0xFFFFFFFFu;

protected:
    nJointPlacement::Frame makeFrame(bool secondEnd = false) const;
    // The world form into the attach geometry; with `box`, GeometryAABB
    // from the same values.
    void writeAttachGeometry(bool box = false);
    void copyFreeObjectFrom(const cGeometryJoint* src, bool byProperties);


private:
    u32 getTypeProperty() const { return getType(); }
    void setTypeProperty(u32 type) { setType(type); }
    KzObject* getLocalObject() const;
    void setLocalObject(KzObject* object);
    u32 getAttachModeProperty() const { return mAttachMode; }
    void setAttachModeProperty(u32 v) { mAttachMode = static_cast<u8>(v); }
    const KzSphere* getWorldSphereProperty(KzSphere* scratch) const;
    void setWorldSphereProperty(const KzSphere* v) { setWorldSphere(*v); }
    const KzCapsule* getWorldCapsuleProperty(KzCapsule* scratch) const;
    void setWorldCapsuleProperty(const KzCapsule* v) { setWorldCapsule(*v); }
    const KzOBB* getWorldOBBProperty(KzOBB* scratch) const;
    void setWorldOBBProperty(const KzOBB* v) { setWorldOBB(*v); }
    const KzCylinder* getWorldCylinderProperty(KzCylinder* scratch) const;
    void setWorldCylinderProperty(const KzCylinder* v) { setWorldCylinder(*v); }
    const KzSphere* getSweptEndProperty(KzSphere* scratch) const;
    void setSweptEndProperty(const KzSphere* v) { setSweptSphereEnd(*v); }
    const KzVector3* getWorldCenterProperty(KzVector3* scratch) const;
    void setWorldCenterProperty(const KzVector3* v) { setWorldCenter(*v); }
};

// Shared with the geometry-2 entries: the add-on or free object of an entry
// copied from another's (values record by record when both are of one
// class, else a clone or nothing).
void copyAddonObject(KzObject*& own, KzObject* other);
// A property list's records of another object appended to a list with
// extra attributes (the editor's list view of a free or add-on object).
void appendObjectRecords(KzPropertyList* list, KzObject* object, u16 extraAttributes);
// A local object handed in through a "Geometry" record: a file's object is
// owned by the entry even when the file said the slot was shared (nothing
// else would free it).
void adoptLocalObject(KzGeometry*& held, u8& localAllocate, KzObject* object);

}  // namespace nCollision
