#pragma once
// uGeometry3: copies one joint group of a "geo3" resource (chosen by unique
// id or by index) onto a group of its own, places it on the group's model
// every frame, and can mirror it into a collider node whose entries share
// the group's world shapes.
//
//   uGeometry3 unit;
//   unit.setResource(geo3);
//   unit.setUseGroupID(2);             // restores the group with that id
//   unit.attachModel(model);
//   unit.move();
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/unit/cUnit.h"

class rGeometry3;
class uModel;

class uGeometry3 : public cUnit {
    KZ_DTI_DECLARE(uGeometry3)
public:
    // What the mirrored node's entries point to.
    enum : u32 { USER_PTR_ENTRY = 0, USER_PTR_ENTRY_OBJECT = 2 };

    uGeometry3();
    ~uGeometry3() override;

    void createProperty(KzPropertyList* list) override;
    void init() override {}
    // The group's placement, then the mirrored node follows it.
    void move() override;
    const char* getName() override { return "uGeometry3"; }
    void shiftPosition(const KzVector3* offset, u32 word) override;

    // The same resource does nothing; otherwise the reference moves to the
    // new one and the group is restored.
    bool setResource(rGeometry3* resource);
    rGeometry3* getResource() const { return mpRGeometry; }
    // Refused (false) for an id or index the resource has no group for.
    bool setUseGroupID(u32 id);
    bool setUseGroupIndex(u32 index);
    // The selected group of the resource, or null.
    nCollision::cGeometryJointGroup* getGroup() const;
    // Copies the selected group, keeping the current model.
    void restoreGeometry();
    void attachModel(uModel* model) { mGeometryGroup.setModel(model); }
    uModel* getAttachModel() const { return mGeometryGroup.getModel(); }
    nCollision::cGeometryJointGroup& getGeometryGroup() { return mGeometryGroup; }
    // The unit owns the node.
    void setColliderNode(nCollision::cCollisionNodeObject* node);
    nCollision::cCollisionNodeObject* getColliderNode() const { return mpColliderNode; }

    u32 mUseGroupID = 0xFFFFFFFFu;
    u32 mUseGroupIndex = 0xFFFFFFFFu;
    bool mFlgUseGroupID = true;
    u32 mUserPtrUseMode = USER_PTR_ENTRY;

private:
    void syncColliderNode();
    KzObject* getAttachModelObject() const;
    void setAttachModelObject(KzObject* object);
    KzObject* getResourceObject() const;
    void setResourceObject(KzObject* object);
    u32 getUseGroupIDProperty() const { return mUseGroupID; }
    void setUseGroupIDProperty(u32 id) { setUseGroupID(id); }
    u32 getUseGroupIndexProperty() const { return mUseGroupIndex; }
    void setUseGroupIndexProperty(u32 index) { setUseGroupIndex(index); }

    rGeometry3* mpRGeometry = nullptr;
    nCollision::cGeometryJointGroup mGeometryGroup;
    nCollision::cCollisionNodeObject* mpColliderNode = nullptr;
};
