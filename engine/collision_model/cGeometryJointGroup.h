#pragma once
// nCollision::cGeometryJointGroup: the collision node of one model, whose
// entries are joint-bound geometries. It hands its model to every entry,
// keeps their world forms current through the node update, switches itself
// by a motion sequence condition, drops a model whose unit is no longer
// alive, and carries free data for the game (free values, a free object, a
// class for the entries' free objects and a table of unique ids).
//
//   nCollision::cGeometryJointGroup group(&nCollision::cGeometryJoint::DTI);
//   group.addGeometry(&sphere, true);
//   group.setModel(model);
//   group.update();                  // every frame
#include "engine/collision/KzCollisionUtil.h"
#include "engine/collision/nCollisionNode.h"

class uModel;

namespace nCollision {

class cGeometryJoint;
class cMotionSequenceSupport;
}  // namespace nCollision
namespace nGeometryOwnership {
class OwnedSet;
}
namespace nCollision {

class cGeometryJointGroup : public cCollisionNode {
    KZ_DTI_DECLARE(cGeometryJointGroup)
public:
    static constexpr u32 NO_UNIQUE_ID = 0xFFFFFFFFu;

    // Entries of cGeometryJoint.
    cGeometryJointGroup();
    // Entries of the class when it is a geometry class.
    explicit cGeometryJointGroup(KzDTI* entryClass);
    ~cGeometryJointGroup() override;

    void createProperty(KzPropertyList* list) override;
    // Drops a model whose unit is neither new nor moving, follows the motion
    // sequence condition, then the node update.
    void update() override;
    void copyFrom(const cObjectBase* other) override { copyFromGroup(other, false, true, true); }
    u32 copyFrom(const cObjectBase* other, bool keepEditDTI, bool) override {
        return copyFromGroup(other, keepEditDTI, true, true);
    }
    // Activation collapses swept spheres and rewrites every world form.
    void setActive(bool active) override;
    // The entry takes the group's model and a free object of the group's
    // entry free-object class.
    void applyFreeObject(u32 index) override;
    // Node copy (entry count, box), model, free object, entries
    // (copyJointFrom) and the unique-id table.
    virtual u32 copyFromGroup(const cObjectBase* other, bool copyEntries, bool copyFree, bool copyFreeObject);

    // Every entry takes the model and rewrites its world form; swept spheres
    // start anew. The same model again does nothing.
    void setModel(uModel* model);
    uModel* getModel() const { return mpModel; }
    cGeometryJoint* getJointEntry(u32 index) const;
    KzObject* getGeometryFreeObject(u32 index) const;

    // A new table of n entries when n differs; new entries read "none".
    void setUniqueIdCount(u32 n);
    u32 getUniqueIdCount() const { return mUniqueIdCount; }
    void setUniqueId(u32 value, u32 index);
    u32 getUniqueId(u32 index) const { return index < mUniqueIdCount ? mpUniqueIdTable[index] : NO_UNIQUE_ID; }

    // The group owns the condition and the free object.
    void setMotionSequenceSupport(cMotionSequenceSupport* support);
    cMotionSequenceSupport* getMotionSequenceSupport() const { return mpMotionSequenceSupport; }
    void setFreeObject(KzObject* object);
    KzObject* getFreeObject() const { return mpFreeObject; }
    void setGeometryFreeObjectClass(KzDTI* dti) { mGeometryFreeObjectDTI.setDti(dti); }
    // Claims what the group owns (after a load); entries of another class
    // are dropped.
    void claimOwned(nGeometryOwnership::OwnedSet& owned);

    u32 mFree[4] = {};
    u32 mID = 0xFFFFFFFFu;

private:
    u32 getUniqueIdElement(u32 index) const { return getUniqueId(index); }
    void setUniqueIdElement(u32 value, u32 index) { setUniqueId(value, index); }

    KzObject* mpFreeObject = nullptr;
    uModel* mpModel = nullptr;
    u32 mUniqueIdCount = 0;
    u32* mpUniqueIdTable = nullptr;
    cMotionSequenceSupport* mpMotionSequenceSupport = nullptr;
    KzCollisionUtil::KzDtiObject mGeometryFreeObjectDTI;
};

}  // namespace nCollision
