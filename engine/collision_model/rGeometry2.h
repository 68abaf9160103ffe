#pragma once
// rGeometry2 ("geo2"): a set of collision shapes that follow the joints of a
// model. The file holds one root (rGeometry2::cGeometryArray, a collision
// node) whose entries (rGeometry2::cGeometry) are shapes in a joint's local
// space with an attach mode, two u8 joint numbers, a scale switch and an
// optional add-on object; the root can switch itself by a motion sequence
// bit of the model.
//
// The resource's own tree is only the source of copies: a unit keeps a live
// array of its own and calls, in this order,
//   live.copyFrom(resource->getGeometry());
//   live.setAttachModel(model);
//   live.resetSweptSpheres();
//   live.update();              // and then every frame
// and reads the world shapes through getAttachGeometry.
//
// File: "geo2", u32 0x0BFB81A4, then the resource in the binary object form
// (format version 0). Entries and roots also have a compact stream form
// (load/save on a buffered stream), whose add-on follows in the object form
// under its own version word.
#include "engine/collision/nCollisionGeometry.h"
#include "engine/collision/nCollisionNode.h"
#include "engine/collision_model/cJointPlacement.h"
#include "engine/resource/cResource.h"

class uModel;
class rGeometry2Group;
namespace nGeometryOwnership {
class OwnedSet;
}

class rGeometry2 : public cResource {
    KZ_DTI_DECLARE(rGeometry2)
public:
    static constexpr u32 MAGIC = 0x326F6567u;    // "geo2"
    static constexpr u32 VERSION = 0x0BFB81A4u;

    // One shape of the set.
    class cGeometry : public nCollision::cGeometry {
        KZ_DTI_DECLARE(cGeometry)
    public:
        cGeometry() = default;
        ~cGeometry() override;

        void createProperty(KzPropertyList* list) override;
        bool load(KzBufferedReader& reader, KzStream& stream) override;
        bool save(KzBufferedWriter& writer, KzStream& stream) override;
        // When active with a local shape and a world copy: the world form,
        // then its box.
        void update() override;
        void copyFrom(const nCollision::cObjectBase* other) override;
        // Activation writes the world form first.
        void setActive(bool active) override;
        void updateAABB() override;
        void createAttachGeometry() override;
        void setType(u32 type) override;

        // Writes the world form into the world copy (whatever the flag).
        void updateAttachGeometry();
        // Claims the objects this entry owns (after a load).
        void claimOwned(nGeometryOwnership::OwnedSet& owned);
        // A swept sphere collapses onto its current world end.
        void resetSweptSphere();

        KzSphere getWorldSphere() const;
        KzCapsule getWorldCapsule() const;
        KzOBB getWorldOBB() const;
        KzCylinder getWorldCylinder() const;
        KzCapsule getWorldSweptSphere() const;
        void setWorldSphere(const KzSphere& world);
        void setWorldCapsule(const KzCapsule& world);
        void setWorldOBB(const KzOBB& world);
        void setWorldCylinder(const KzCylinder& world);
        void setWorldSweptSphere(const KzCapsule& world);
        // The end matrix of a joint number by the attach mode.
        KzMatrix getAttachMatrix(u8 jointNo) const;

        KzGeometry* getAttachGeometry() const { return mpAttachGeometry; }
        KzObject* getAddonObject() const { return mpAddonObject; }
        // The entry owns the add-on.
        void setAddonObject(KzObject* addon);
        uModel* getAttachModel() const { return mpAttachModel; }
        void setAttachModel(uModel* model) { mpAttachModel = model; }
        const KzVector3& getBeforeAttachPos0() const { return mBeforeAttachPos0; }

        u8 mAttachMode = 0;
        u8 mJointNo0 = 255;
        u8 mJointNo1 = 255;
        u8 mScaleSwitch = 1;

    private:
        nJointPlacement::Frame makeFrame(bool secondEnd = false) const;
        void setTypeProperty(u32 type) { setType(type); }
        KzObject* getLocalObject() const;
        void setLocalObject(KzObject* object);
        const KzSphere* getWorldSphereProperty(KzSphere* scratch) const;
        void setWorldSphereProperty(const KzSphere* v) { setWorldSphere(*v); }
        const KzCapsule* getWorldCapsuleProperty(KzCapsule* scratch) const;
        void setWorldCapsuleProperty(const KzCapsule* v) { setWorldCapsule(*v); }
        const KzOBB* getWorldOBBProperty(KzOBB* scratch) const;
        void setWorldOBBProperty(const KzOBB* v) { setWorldOBB(*v); }
        const KzCylinder* getWorldCylinderProperty(KzCylinder* scratch) const;
        void setWorldCylinderProperty(const KzCylinder* v) { setWorldCylinder(*v); }
        const KzSphere* getSweptEndProperty(KzSphere* scratch) const;
        void setSweptEndProperty(const KzSphere* v);

        KzGeometry* mpAttachGeometry = nullptr;
        KzObject* mpAddonObject = nullptr;
        uModel* mpAttachModel = nullptr;
        KzVector3 mBeforeAttachPos0{0.0f, 0.0f, 0.0f, 0.0f};
    };

    // The root: entries of rGeometry2::cGeometry and the sequence switch.
    class cGeometryArray : public nCollision::cCollisionNode {
        KZ_DTI_DECLARE(cGeometryArray)
    public:
        cGeometryArray();
        ~cGeometryArray() override;

        void createProperty(KzPropertyList* list) override;
        bool load(KzBufferedReader& reader, KzStream& stream) override;
        bool save(KzBufferedWriter& writer, KzStream& stream) override;
        // The sequence switch (when on), then the node update.
        void update() override;
        void copyFrom(const nCollision::cObjectBase* other) override { copyFrom(other, false, true); }
        u32 copyFrom(const nCollision::cObjectBase* other, bool keepEditDTI, bool deep) override;
        // Activation writes every entry's world form first.
        void setActive(bool active) override;

        // The model of the array and of every entry.
        void setAttachModel(uModel* model);
        uModel* getAttachModel() const { return mpAttachModel; }
        void resetSweptSpheres();
        rGeometry2::cGeometry* getEntry(u32 index) const;
        KzGeometry* getAttachGeometry(u32 index) const;
        KzGeometry* getLocalGeometry(u32 index) const;
        KzObject* getAddonObject(u32 index) const;
        // The set's add-on (the array owns it).
        KzObject* getNodeParam() const { return mpAddonObject; }
        void setAddonObject(KzObject* addon);
        // True when every entry is an rGeometry2::cGeometry (or none).
        bool hasOnlyOwnEntries() const;
        // Claims the add-on, the entries and what they own; entries of
        // another class are dropped.
        void claimOwned(nGeometryOwnership::OwnedSet& owned);

        bool mFlgEnableSequence = false;
        u8 mMotionListIndex = 0;
        u8 mSequenceIndex = 0;
        u8 mTargetSequenceBitIndex = 0;
        u32 mLastMotionNo = 0xFFFF;
        s32 mLastFrame = 0;

    private:
        // The sequence word of this update, or false when the switch is off
        // (no model, no list in the slot, a layer or track out of range).
        bool readSequence(u32* word);

        KzObject* mpAddonObject = nullptr;
        uModel* mpAttachModel = nullptr;
    };

    rGeometry2();
    ~rGeometry2() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "geo2"; }
    // A wrong tag or version, a short header or a failed body read fails
    // and leaves no root.
    bool load(KzStream* stream) override;
    // Without a root: false, nothing written.
    bool save(KzStream* stream) override;
    void unload() override;

    cGeometryArray* getGeometry() const { return mpGeometry; }
    cGeometryArray* getGeometryArray() const { return mpGeometry; }
    // The resource takes the root.
    void setGeometry(cGeometryArray* root);
    u32 getGeometryCount() const { return mpGeometry ? mpGeometry->getGeometryNum() : 0; }
    bool hasParentResource() const { return mpParentResource != nullptr; }
    // Claims the root and everything under it (after a load).
    void claimOwned(nGeometryOwnership::OwnedSet& owned);
    cResource* getParentResource() const { return mpParentResource; }
    void setParentResource(cResource* parent) { mpParentResource = parent; }

    u32 mMagic = 0;
    u32 mVersion = 0;

private:
    cGeometryArray* mpGeometry = nullptr;
    cResource* mpParentResource = nullptr;
};

namespace nCollision {
// The add-on of a compact entry or root: its class id, then the object form
// under the add-on's version word. 0 reads as none; an id naming no class,
// a class a document may not create or a failed read gives false (an add-on
// made before the failure is kept in `out`).
bool readAddonObject(KzBufferedReader& reader, KzStream& stream, KzObject*& out);
void writeAddonObject(KzBufferedWriter& writer, KzStream& stream, KzObject* addon);
}  // namespace nCollision
