#pragma once
// Geometry collider units: they put the shapes of a geometry unit into a
// collider node and register it every frame.
//
// uGeometry2Collider       mirrors one uGeometry2 into its own node and
//                          registers it as active and/or passive in the
//                          collider groups its node parameter (or its own
//                          defaults) choose; contacts land in one list per
//                          collider pass and thread slot
// uGeometry2GroupCollider  one uGeometry2Collider per unit of a
//                          uGeometry2Group
//
//   uGeometry2Collider collider;
//   collider.setAttachGeometry(&geometryUnit);   // copies the node layout
//   collider.move();                             // every frame, before the pass
//   // after the pass: collider.getHitList(0, slot) holds cContactInfo records
#include "engine/collision/KzCollisionUtil.h"
#include "engine/collision/cOwnerSystem.h"
#include "engine/collision/nCollisionNode.h"
#include "engine/collision/sCollisionCollider.h"
#include "engine/collision_model/uGeometry2.h"
#include "engine/core/KzArray.h"

class cColliderNodeParam;
class cColliderGeometryParam;

class uGeometry2Collider : public uGeometry2Base {
    KZ_DTI_DECLARE(uGeometry2Collider)
public:
    // Told about the node from its setup and at the end of each pass.
    using OwnerCallback = void (*)(cUnit* owner, sCollision::Node* node);

    // One contact reported to an active collider.
    class cContactInfo : public KzObject {
        KZ_DTI_DECLARE(cContactInfo)
    public:
        cContactInfo() = default;
        void createProperty(KzPropertyList* list) override;

        sCollision::Node* mpHitActiveNode = nullptr;
        sCollision::Node* mpHitPassiveNode = nullptr;
        u32 mHitActiveNodeGeometryIndex = 0xFFFFFFFFu;
        u32 mHitPassiveNodeGeometryIndex = 0xFFFFFFFFu;
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mNormal{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mDistance = 0.0f;
        f32 mToi = 0.0f;
        bool mFind = false;
    };

    // The user object of a node entry whose shape has a collider parameter.
    class cNodeGeometryInfo : public KzObject {
        KZ_DTI_DECLARE(cNodeGeometryInfo)
    public:
        cNodeGeometryInfo() = default;
        void createProperty(KzPropertyList* list) override;

        nCollision::cGeometry* mpRegistGeometry = nullptr;
        cColliderGeometryParam* mpRegistGeometryParam = nullptr;
    };

    uGeometry2Collider();
    ~uGeometry2Collider() override;

    void createProperty(KzPropertyList* list) override;
    // Dies with its owner; registers the node for this frame's pass.
    void move() override;

    void setAttachGeometry(uGeometry2* geometry);
    uGeometry2* getAttachGeometry() const { return mpAttachGeometry; }
    // Copies the geometry unit's shapes and filter words into the node.
    void rebuildNode();

    bool isUseActive() const;
    bool isUsePassive() const;
    u32 getColliderType() const;
    u32 getActiveUseFunctionID() const;
    // Deletes every recorded contact; the lists stay.
    void clearHits();

    void setOwner(cUnit* owner) { mpOwner = owner; }
    cUnit* getOwner() const { return mpOwner; }
    void setOwnerCallback(OwnerCallback callback) { mOwnerCallback = callback; }

    sCollision::Node& getNode() { return mColliderNode; }
    cColliderNodeParam* getRegistNodeParam() const { return mpRegistNodeParam; }
    // The number of per-pass lists made so far.
    u32 getPassListNum() const { return mHitNodeArrayArray.mLength; }
    // The contacts of a pass and thread slot; null when that list does not exist.
    KzArray* getHitList(u32 pass, u32 slot) const;
    // The group key the node uses when its parameter asks for a unique one.
    u32 getUniqueGroup() const { return mUniqueGroup; }

    bool mFlgForceRegistActive = false;
    bool mFlgForceRegistPassive = false;
    bool mFlgUseResourceType = false;
    u32 mDefaultType = 0xFFFFFFFFu;
    bool mFlgUseResourceAttribute = false;
    u32 mDefaultAttribute = 0xFFFFFFFFu;
    bool mFlgUseResourceActiveUseFunctionID = false;
    u32 mDefaultActiveUseFunctionID = 1;

private:
    // The unit's Move and Draw switches, shown again at the head of the list.
    bool getUnitMoveProperty() const { return isMoveEnable(); }
    void setUnitMoveProperty(bool on) { setFlagBits(FLAG_MOVE, on); }
    bool getUnitDrawProperty() const { return (getFlags() & FLAG_DRAW) != 0; }
    void setUnitDrawProperty(bool on) { setFlagBits(FLAG_DRAW, on); }
    static void onPrepare(KzObject* owner, nCollision::cCollisionNodeObject* node);
    static void onContact(KzObject* owner, u32 event, sCollision::Node* node, sCollision::Node* other,
                          ClosestPointResult* contact, u32 userValue, u32 zero0, u32 ownIndex, u32 otherIndex,
                          u32 zero1);
    void notifyOwner();
    KzObject* getAttachGeometryObject() const { return mpAttachGeometry; }
    void setAttachGeometryObject(KzObject* object);

    cUnit* mpOwner = nullptr;
    OwnerCallback mOwnerCallback = nullptr;
    uGeometry2* mpAttachGeometry = nullptr;
    sCollision::Node mColliderNode;
    cColliderNodeParam* mpRegistNodeParam = nullptr;
    KzArray mHitNodeArrayArray;
    // Made once with the node: the group key stays this unit's for its life.
    u32 mUniqueGroup = 0xFFFFFFFFu;
};

class uGeometry2GroupCollider : public uGeometry2Base {
    KZ_DTI_DECLARE(uGeometry2GroupCollider)
public:
    uGeometry2GroupCollider();
    ~uGeometry2GroupCollider() override;

    void createProperty(KzPropertyList* list) override;
    // Dies with its owner; otherwise, when asked to, moves each collider
    // that has a geometry unit.
    void move() override;
    void draw(cDraw* draw) override;
    const char* getName() override { return DTI.getName(); }

    void setGroupUnit(uGeometry2Group* group);
    uGeometry2Group* getGroupUnit() const { return mpGeometryGroupUnit; }
    void rebuildNodes();
    u32 getColliderNum() const { return mNodeArray.mLength; }
    uGeometry2Collider* getCollider(u32 i) const;
    nCollisionUtil::cOwnerSystem& getOwnerSystem() { return mOwnerSystem; }

    bool mFlgRegistCollider = false;

private:
    KzObject* getGroupUnitObject() const { return mpGeometryGroupUnit; }
    void setGroupUnitObject(KzObject* object);

    nCollisionUtil::cOwnerSystem mOwnerSystem;
    uGeometry2Group* mpGeometryGroupUnit = nullptr;
    KzArray mNodeArray;
    KzCollisionUtil::KzDtiObject mElementClass;
};
