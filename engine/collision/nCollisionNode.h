#pragma once
// Collision nodes: the units of the collision scene graph.
//
// cCollisionNode holds shapes (nCollision::cGeometry entries, made through
// the node's entry class EditDTI; slots may be null) and one box around
// them. cCollisionNodeObject adds an owner with a setup callback, the
// filter words (Group: an identity, equal groups never test; Attribute: a
// mask, the two must share a bit), a motion for the sweep tests, user data
// and checkNode, the node-against-node test the collider runs.
// sCollision::Node is the node units register with the collider; each has
// a process-unique Group. cCollisionNodeGroup gathers nodes whose boxes
// touch under one area box for the collider's broad phase.
//
//   sCollision::Node node;
//   node.registGeometry(&sphere, attribute, id, nullptr, true, false);
//   node.setCallback(owner, onHit);
//   node.update();                       // entry boxes and the node box
#include <atomic>
#include <cstdint>

#include "engine/collision/KzCollisionUtil.h"
#include "engine/collision/nCollisionGeometry.h"
#include "engine/collision/sCollision.h"

namespace nCollision {

class cCollisionNode : public cObjectBase {
    KZ_DTI_DECLARE(cCollisionNode)
public:
    // Entries of cGeometry.
    cCollisionNode();
    // Entries of `editDti` when it is cGeometry or derived; otherwise none
    // and every entry operation refuses.
    explicit cCollisionNode(KzDTI* editDti);
    ~cCollisionNode() override;
    cCollisionNode(const cCollisionNode&) = delete;
    cCollisionNode& operator=(const cCollisionNode&) = delete;

    void createProperty(KzPropertyList* list) override;

    bool load(KzBufferedReader& reader, KzStream& stream) override;
    bool save(KzBufferedWriter& writer, KzStream& stream) override;
    // When active: every entry's update, then the box around them (an empty
    // box, min FLT_MAX, when there are none).
    void update() override;
    void copyFrom(const cObjectBase* other) override { copyFrom(other, false, true); }
    // Active flag, EditDTI (unless kept), entry count, entries (deep) and box.
    virtual u32 copyFrom(const cObjectBase* other, bool keepEditDTI, bool deep);
    virtual void resetPrepared() { mPrepared.store(0, std::memory_order_relaxed); }
    // Nothing here; node objects set the mark once and call their setup.
    // True when this call set the mark.
    virtual bool prepare() { return false; }
    // Slot index or -1 (refused, or the entry could not be made).
    virtual u32 addGeometry(KzGeometry* geometry, bool clone);
    virtual u32 setGeometry(KzGeometry* geometry, u32 index, bool clone);
    virtual u32 insertGeometry(KzGeometry* geometry, u32 index, bool clone);
    virtual KzGeometry* getGeometry(u32 index) const;
    // erase: the slot goes and the tail moves down; otherwise the slot is
    // left null (false when it already was).
    virtual bool removeGeometry(u32 index, bool erase);
    virtual void clearGeometry();
    virtual void applyFreeObject(u32) {}

    cGeometry* getGeometryEntry(u32 index) const;
    u32 getGeometryNum() const { return mGeometryArray.mLength; }
    const KzAABB& getBoundingAABB() const { return mBoundingAABB; }
    void setBoundingAABB(const KzAABB& box) { mBoundingAABB = box; }
    // The union of every entry's refreshed box, whatever the active flags;
    // answers the entry count.
    u32 recalcBoundingAABB();
    // False when the prepared mark is set; else true, setting it when asked.
    bool checkPrepared(bool mark);
    bool isPrepared() const { return mPrepared.load(std::memory_order_relaxed) != 0; }
    KzDTI* getEditDTI() const { return mpEditDTI; }

    u32 mDebugColour = 0xFFFF00FFu;

protected:
    cGeometry* makeEntry() const;

    KzDTI* mpEditDTI = nullptr;
    KzCollisionUtil::KzArrayEx mGeometryArray;
    KzAABB mBoundingAABB{KzVector3(0.0f, 0.0f, 0.0f), KzVector3(1.0f, 1.0f, 1.0f)};
    // Set at most once per cycle; two preparation jobs may reach one node.
    std::atomic<u8> mPrepared{0};

private:
    const char* getEditDTIName() const;
    void setEditDTIName(const KzString&) {}
};

class cCollisionNodeObject;

// The result of checkNode.
struct CheckNodeResult {
    u8 groupPassed;
    u8 attributePassed;
    u8 boxesOverlap;
    u16 pairsTested;
    u16 pairsHit;
};

class cCollisionNodeObject : public cCollisionNode {
    KZ_DTI_DECLARE(cCollisionNodeObject)
public:
    // Called on the owner by prepare, once per cycle.
    using SetupCallback = void (*)(KzObject* owner, cCollisionNodeObject* node);
    // The collider's side of checkNode, called with the collider object.
    using NodeFilterFn = bool (*)(void* collider, cCollisionNodeObject* node, cCollisionNodeObject* other, void* user);
    using PairFilterFn = bool (*)(void* collider, cCollisionNodeObject* node, cCollisionNodeObject* other, u32 own,
                                  u32 otherIndex, void* user);
    using HitFn = void (*)(void* collider, cCollisionNodeObject* node, cCollisionNodeObject* other, u32 own,
                           u32 otherIndex, ClosestPointResult* result, void* user);

    // Test kinds of checkNode.
    enum : u32 {
        TEST_HIT = 0,
        TEST_CONTACT = 1,
        TEST_PENETRATION = 2,
        TEST_SWEEP = 3,
        TEST_SWEEP_BOTH = 4,
    };

    cCollisionNodeObject();
    explicit cCollisionNodeObject(KzDTI* editDti);
    ~cCollisionNodeObject() override;

    void createProperty(KzPropertyList* list) override;
    // Game node classes add their callback entries here.
    virtual void createCallbackProperty(KzPropertyList*) {}

    bool load(KzBufferedReader& reader, KzStream& stream) override;
    bool save(KzBufferedWriter& writer, KzStream& stream) override;
    void copyFrom(const cObjectBase* other) override;
    using cCollisionNode::copyFrom;
    bool prepare() override;

    // Nothing when it is the object held; else the old one is deleted when
    // AutoDelete is set.
    void setUserData(KzObject* object);
    void setSetupCallback(SetupCallback callback) { mSetupCallback = callback; }

    // Entry fields by index; 0 (null, false) for a missing entry.
    u32 getGeometryAttribute(u32 index) const;
    u32 getGeometryUserId(u32 index) const;
    KzObject* getGeometryUserPtr(u32 index) const;
    bool getGeometryAutoDelete(u32 index) const;

    // The node-against-node test (see the collider for the callbacks).
    CheckNodeResult* checkNode(CheckNodeResult* out, cCollisionNodeObject* other, u32 testKind, void* collider,
                               HitFn hitCallback, NodeFilterFn nodeFilter, PairFilterFn pairFilter, void* user);

    KzObject* mpOwner = nullptr;
    SetupCallback mSetupCallback = nullptr;
    u32 mGroup = 0xFFFFFFFFu;
    u32 mAttribute = 0xFFFFFFFFu;
    KzVector3 mMotion{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mUserValue = 0;
    KzObject* mpUserData = nullptr;
    u8 mAutoDelete = 0;

protected:
    // Fills an entry's filter fields (the user object replaced by the
    // entry's rule).
    void setEntryFields(u32 index, u32 attribute, u32 userId, KzObject* userObject, bool autoDelete);

private:
    bool hasSetup() const { return mpOwner && mSetupCallback; }
    u32 getUserDataAddr() const { return static_cast<u32>(reinterpret_cast<uintptr_t>(mpUserData)); }
    void setUserDataAddr(u32) {}
};

class cCollisionNodeGroup : public KzObject {
    KZ_DTI_DECLARE(cCollisionNodeGroup)
public:
    cCollisionNodeGroup();
    ~cCollisionNodeGroup() override = default;

    void createProperty(KzPropertyList* list) override;

    // The first node sets the area; a later one only when its box touches
    // the area, which then grows to the union. False: refused.
    bool addNode(cCollisionNodeObject* node);
    // Empty area, no nodes (they are not deleted).
    void reset();
    cCollisionNodeObject* getNode(u32 index) const { return static_cast<cCollisionNodeObject*>(mGroupNodeArray.mpArray[index]); }
    u32 getNodeNum() const { return mGroupNodeArray.mLength; }
    const KzAABB& getAreaAABB() const { return mAreaAABB; }
    void setBroadPhaseHandle(void* handle) { mpBroadPhaseHandle = handle; }
    void* getBroadPhaseHandle() const { return mpBroadPhaseHandle; }

private:
    KzAABB mAreaAABB;
    KzArray mGroupNodeArray;
    void* mpBroadPhaseHandle = nullptr;
};

}  // namespace nCollision

// The node units register with the collider.
class sCollision::Node : public nCollision::cCollisionNodeObject {
    KZ_DTI_DECLARE(Node)
public:
    // Called by invokeHitCallback with (a1, this node, a2, a4, a3, a5, a6,
    // a7, a8).
    using HitCallback = void (*)(KzObject* owner, uintptr_t a1, Node* node, uintptr_t a2, uintptr_t a3, uintptr_t a4,
                                 uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8);

    Node() : Node(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr) {}
    // With a geometry: registGeometryAt (geometry, 0, ...) shared. Every node
    // gets a Group of its own.
    Node(KzGeometry* geometry, u32 attribute, u32 userId, KzObject* userObject);

    void copyFrom(const nCollision::cObjectBase* other) override;
    using cCollisionNodeObject::copyFrom;

    // -1 when refused.
    u32 registGeometry(KzGeometry* geometry, u32 attribute, u32 userId, KzObject* userObject, bool clone,
                       bool autoDelete);
    u32 registGeometryAt(KzGeometry* geometry, u32 index, u32 attribute, u32 userId, KzObject* userObject, bool clone,
                         bool autoDelete);
    void setCallback(KzObject* owner, HitCallback hitCallback) {
        mpOwner = owner;
        mHitCallback = hitCallback;
    }
    void invokeHitCallback(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                           uintptr_t a7, uintptr_t a8);

    // A 32-bit identity unique in the process, never 0xFFFFFFFF.
    static u32 makeUniqueGroup();

    HitCallback mHitCallback = nullptr;
};
