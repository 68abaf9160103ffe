// Geometry collider units: which collider groups and roles a node parameter
// (or the unit's defaults) choose, how the node mirrors the geometry unit's
// shapes, the unit's own group key, contacts per pass and thread slot, the
// owner's notices, and the group collider's one collider per unit.
#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/cColliderParam.h"
#include "engine/collision/sCollision.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/collision_model/uGeometry2Collider.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/collision_model/JointModelFixture.h"

namespace {

// A geo2 resource of spheres of radius r on joint 0, at the given heights.
rGeometry2* colliderSphereSet(float r, std::initializer_list<float> heights) {
    auto* res = new rGeometry2;
    auto* root = new rGeometry2::cGeometryArray;
    u32 i = 0;
    for (float y : heights) {
        KzGeomSphere s(KzSphere{KzVector3(0, y, 0, r)});
        root->addGeometry(&s, true);
        root->getEntry(i)->mAttachMode = 1;
        root->getEntry(i)->mJointNo0 = 0;
        ++i;
    }
    res->setGeometry(root);
    return res;
}

// A geometry unit on a model, holding shapes of its own resource.
struct ColliderGeometry {
    explicit ColliderGeometry(std::initializer_list<float> heights, float x = 0.0f) {
        model.setJoint(0, jointgeo::translation(x, 0.0f, 0.0f));
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setAttachModel(&model.unit);
        rGeometry2* res = colliderSphereSet(0.5f, heights);
        unit.setResource(res);
        res->release();
    }
    cColliderNodeParam* giveNodeParam() {
        auto* param = new cColliderNodeParam;
        unit.getGeometryArray().setAddonObject(param);
        return param;
    }
    jointgeo::JointModel model;
    uGeometry2 unit;
};

u32 colliderRegistrations(sCollision& col, u32 group, bool active) {
    sCollision::NodeList* list = col.getCollider()->getList(group, 0);
    if (!list) return 0;
    const u32 slot = sCollision::getThreadSlot();
    return active ? list->getTransientActiveNum(slot) : list->getTransientPassiveNum(slot);
}

TEST(uGeometry2Collider, TheNodeParameterOrTheUnitDefaultsChooseRolesAndGroups) {
    struct Case {
        const char* name;
        bool param;
        void (*setup)(cColliderNodeParam*, uGeometry2Collider&);
        bool active, passive;
        u32 type;
        u32 function;
    };
    const Case cases[] = {
        {"no parameter, no forcing", false, [](cColliderNodeParam*, uGeometry2Collider&) {}, false, false,
         0xFFFFFFFFu, 1},
        {"no parameter, forced both, own type", false,
         [](cColliderNodeParam*, uGeometry2Collider& c) {
             c.mFlgForceRegistActive = c.mFlgForceRegistPassive = true;
             c.mDefaultType = 0x2;
             c.mDefaultActiveUseFunctionID = 2;
         },
         true, true, 0x2, 2},
        {"default parameter", true, [](cColliderNodeParam*, uGeometry2Collider&) {}, false, true, 0xFFFFFFFFu, 1},
        {"push alone", true,
         [](cColliderNodeParam* p, uGeometry2Collider&) {
             p->mFlgUsePassive = false;
             p->mFlgUsePush = true;
         },
         true, true, 0xFFFFFFFFu, 1},
        {"unit asks for its own type and function", true,
         [](cColliderNodeParam* p, uGeometry2Collider& c) {
             p->mColliderType = 0x4;
             p->mActiveUseFunctionID = 3;
             p->mFlgUseActive = true;
             c.mFlgUseResourceType = true;
             c.mDefaultType = 0x1;
             c.mFlgUseResourceActiveUseFunctionID = true;
             c.mDefaultActiveUseFunctionID = 2;
         },
         true, true, 0x1, 2},
        {"parameter type and function", true,
         [](cColliderNodeParam* p, uGeometry2Collider&) {
             p->mColliderType = 0x4;
             p->mActiveUseFunctionID = 3;
         },
         false, true, 0x4, 3},
    };
    for (const Case& c : cases) {
        sCollision col;
        ColliderGeometry geo({0.0f});
        cColliderNodeParam* param = c.param ? geo.giveNodeParam() : nullptr;
        uGeometry2Collider collider;
        c.setup(param, collider);
        collider.setAttachGeometry(&geo.unit);
        EXPECT_EQ(collider.isUseActive(), c.active) << c.name;
        EXPECT_EQ(collider.isUsePassive(), c.passive) << c.name;
        EXPECT_EQ(collider.getColliderType(), c.type) << c.name;
        EXPECT_EQ(collider.getActiveUseFunctionID(), c.function) << c.name;
        col.preUpdate();
        collider.move();
        for (u32 g = 0; g < col.getCollider()->getGroupNum(); ++g) {
            const bool inGroup = (c.type >> g) & 1u;
            EXPECT_EQ(colliderRegistrations(col, g, true), inGroup && c.active ? 1u : 0u) << c.name << " group " << g;
            EXPECT_EQ(colliderRegistrations(col, g, false), inGroup && c.passive ? 1u : 0u)
                << c.name << " group " << g;
        }
    }
}

TEST(uGeometry2Collider, TheNodeMirrorsTheShapesWithTheirParameters) {
    ColliderGeometry geo({0.0f, 2.0f});
    auto* shapeParam = new cColliderGeometryParam;
    shapeParam->mAttribute = 0x5;
    geo.unit.getGeometryArray().getEntry(1)->setAddonObject(shapeParam);
    uGeometry2Collider collider;
    collider.setAttachGeometry(&geo.unit);
    sCollision::Node& node = collider.getNode();
    ASSERT_EQ(node.getGeometryNum(), 2u);
    EXPECT_EQ(node.getGeometry(0), geo.unit.getGeometry(0));
    EXPECT_EQ(node.getGeometryAttribute(0), 0xFFFFFFFFu);
    EXPECT_EQ(node.getGeometryUserPtr(0), nullptr);
    EXPECT_EQ(node.getGeometryAttribute(1), 0x5u);
    EXPECT_EQ(node.getGeometryUserId(1), 1u);
    KzObject* user = node.getGeometryUserPtr(1);
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(user->isKindOf(uGeometry2Collider::cNodeGeometryInfo::DTI));
    auto* info = static_cast<uGeometry2Collider::cNodeGeometryInfo*>(user);
    EXPECT_EQ(info->mpRegistGeometryParam, shapeParam);
    EXPECT_EQ(info->mpRegistGeometry, node.getGeometryEntry(1));
    EXPECT_EQ(node.mpUserData, &collider);
    EXPECT_EQ(node.mpOwner, &collider);

    // A rebuild keeps the entry's info; a unit with fewer shapes leaves no
    // entry pointing at the earlier unit's shapes.
    collider.rebuildNode();
    EXPECT_EQ(node.getGeometryUserPtr(1), info);
    ColliderGeometry single({0.0f});
    collider.setAttachGeometry(&single.unit);
    ASSERT_EQ(node.getGeometryNum(), 1u);
    EXPECT_EQ(node.getGeometry(0), single.unit.getGeometry(0));
    EXPECT_EQ(node.getGeometryUserPtr(0), nullptr);
    collider.setAttachGeometry(nullptr);
    EXPECT_EQ(node.getGeometryNum(), 0u);
    EXPECT_EQ(collider.getRegistNodeParam(), nullptr);
}

TEST(uGeometry2Collider, AUniqueGroupKeyIsTheUnitsOwnThirtyTwoBitId) {
    ColliderGeometry geo({0.0f});
    cColliderNodeParam* param = geo.giveNodeParam();
    param->mAttribute = 0x30;
    uGeometry2Collider a;
    uGeometry2Collider b;
    a.setAttachGeometry(&geo.unit);
    b.setAttachGeometry(&geo.unit);
    EXPECT_NE(a.getNode().mGroup, cColliderNodeParam::GROUP_UNIQUE);
    EXPECT_NE(a.getNode().mGroup, b.getNode().mGroup);
    EXPECT_EQ(a.getNode().mAttribute, 0x30u);
    const u32 own = a.getNode().mGroup;
    param->mGroup = 7;
    a.rebuildNode();
    EXPECT_EQ(a.getNode().mGroup, 7u);
    param->mGroup = cColliderNodeParam::GROUP_UNIQUE;
    a.rebuildNode();
    EXPECT_EQ(a.getNode().mGroup, own);
}

// Owner notices: the node's setup and the end of each pass.
struct ColliderOwnerLog {
    static inline int calls = 0;
    static inline sCollision::Node* node = nullptr;
    static void onNode(cUnit*, sCollision::Node* n) {
        ++calls;
        node = n;
    }
};

TEST(uGeometry2Collider, ContactsLandInThePassAndThreadListAndTheOwnerIsTold) {
    sCollision col;
    ColliderGeometry hitter({0.0f});
    // One collider group, so the pair meets once.
    cColliderNodeParam* hitterParam = hitter.giveNodeParam();
    hitterParam->mFlgUseActive = true;
    hitterParam->mColliderType = 0x1;
    ColliderGeometry target({0.0f, 5.0f}, 0.6f);
    target.giveNodeParam()->mColliderType = 0x1;
    uGeometry2Collider active;
    uGeometry2Collider passive;
    active.setAttachGeometry(&hitter.unit);
    passive.setAttachGeometry(&target.unit);
    cUnit owner;
    owner.setState(cUnit::STATE_ACTIVE);
    active.setOwner(&owner);
    active.setOwnerCallback(&ColliderOwnerLog::onNode);
    ColliderOwnerLog::calls = 0;

    col.preUpdate();
    active.move();
    passive.move();
    col.move();
    const u32 slot = sCollision::getThreadSlot();
    ASSERT_GE(active.getPassListNum(), 1u);
    KzArray* hits = active.getHitList(0, slot);
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(hits->mLength, 1u);
    auto* hit = static_cast<uGeometry2Collider::cContactInfo*>(hits->mpArray[0]);
    EXPECT_EQ(hit->mpHitActiveNode, &active.getNode());
    EXPECT_EQ(hit->mpHitPassiveNode, &passive.getNode());
    EXPECT_EQ(hit->mHitActiveNodeGeometryIndex, 0u);
    EXPECT_EQ(hit->mHitPassiveNodeGeometryIndex, 0u);
    EXPECT_TRUE(hit->mFind);
    EXPECT_EQ(hit->mPos.w, 0.0f);
    for (u32 s = 0; s < sCollision::THREAD_SLOT_NUM; ++s) {
        if (s != slot) {
            EXPECT_EQ(active.getHitList(0, s)->mLength, 0u) << s;
        }
    }
    // The passive unit keeps no lists of contacts.
    EXPECT_EQ(passive.getHitList(0, slot) ? passive.getHitList(0, slot)->mLength : 0u, 0u);
    // Set up once, and told at the end of the pass.
    EXPECT_EQ(ColliderOwnerLog::calls, 2);
    EXPECT_EQ(ColliderOwnerLog::node, &active.getNode());
    col.finishFrame();

    // The next frame's move clears them; a target moved away gives none.
    target.model.setJoint(0, jointgeo::translation(10.0f, 0.0f, 0.0f));
    target.unit.move();
    col.preUpdate();
    active.move();
    EXPECT_EQ(active.getHitList(0, slot)->mLength, 0u);
    passive.move();
    col.move();
    EXPECT_EQ(active.getHitList(0, slot)->mLength, 0u);
    col.finishFrame();
}

TEST(uGeometry2Collider, ItDiesWithItsOwnerOnlyOnAMoveLine) {
    struct Case {
        u32 line;
        u32 ownerState;
        bool dies;
    };
    for (const Case c : {Case{3, cUnit::STATE_DYING, true}, Case{3, cUnit::STATE_KILL, true},
                         Case{3, cUnit::STATE_NEW, false}, Case{cUnit::NO_LINE, cUnit::STATE_DYING, false}}) {
        ColliderGeometry geo({0.0f});
        uGeometry2Collider collider;
        collider.setState(cUnit::STATE_ACTIVE);
        collider.setMoveLine(c.line);
        collider.setAttachGeometry(&geo.unit);
        cUnit owner;
        owner.setState(c.ownerState);
        collider.setOwner(&owner);
        collider.move();
        EXPECT_EQ(collider.getState() == cUnit::STATE_KILL, c.dies) << c.line << " " << c.ownerState;
        EXPECT_EQ(collider.getOwner() == nullptr, c.dies) << c.line << " " << c.ownerState;
    }
}

TEST(uGeometry2GroupCollider, OneColliderPerUnitFollowsTheGroupAndItsOwner) {
    jointgeo::JointModel model;
    auto* resource = new rGeometry2Group;
    for (u32 i = 0; i < 3; ++i) resource->addGeometryResource(colliderSphereSet(0.5f, {static_cast<float>(i)}));
    uGeometry2Group group;
    group.setState(cUnit::STATE_ACTIVE);
    group.setAttachModel(&model.unit);
    group.setResource(resource);
    resource->release();

    sCollision col;
    uGeometry2GroupCollider colliders;
    colliders.setState(cUnit::STATE_ACTIVE);
    colliders.getOwnerSystem().registOwner(&model.unit);
    colliders.setGroupUnit(&group);
    ASSERT_EQ(colliders.getColliderNum(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(colliders.getCollider(i)->getAttachGeometry(), group.getGeometryUnit(i)) << i;
        EXPECT_EQ(colliders.getCollider(i)->getOwner(), &model.unit) << i;
        colliders.getCollider(i)->mFlgForceRegistPassive = true;
        colliders.getCollider(i)->mDefaultType = 0x1;
    }

    // Registration only when asked for.
    col.preUpdate();
    colliders.move();
    EXPECT_EQ(colliderRegistrations(col, 0, false), 0u);
    colliders.mFlgRegistCollider = true;
    colliders.move();
    EXPECT_EQ(colliderRegistrations(col, 0, false), 3u);

    // A smaller group drops colliders from the end; none leaves it empty.
    auto* smaller = new rGeometry2Group;
    smaller->addGeometryResource(colliderSphereSet(0.5f, {0.0f}));
    uGeometry2Group other;
    other.setAttachModel(&model.unit);
    other.setResource(smaller);
    smaller->release();
    colliders.setGroupUnit(&other);
    ASSERT_EQ(colliders.getColliderNum(), 1u);
    EXPECT_EQ(colliders.getCollider(0)->getAttachGeometry(), other.getGeometryUnit(0));
    colliders.setGroupUnit(nullptr);
    EXPECT_EQ(colliders.getColliderNum(), 0u);

    model.unit.setState(cUnit::STATE_DYING);
    colliders.move();
    EXPECT_EQ(colliders.getState(), u32{cUnit::STATE_KILL});
    EXPECT_EQ(colliders.getOwnerSystem().getOwner(), nullptr);
}

}  // namespace

namespace {

TEST(uGeometry2Collider, TheListOpensWithTheUnitsMoveAndDrawSwitches) {
    uGeometry2Collider unit;
    unit.setState(cUnit::STATE_ACTIVE);
    KzPropertyList list;
    unit.createProperty(&list);
    KzProperty* head = list.getOldest();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->mName, "Unit Basic Property");
    ASSERT_NE(head->mpNext, nullptr);
    KzProperty* move = head->mpNext;
    EXPECT_STREQ(move->mName, "Move");
    move->setU8(1);
    EXPECT_TRUE(unit.getFlags() & cUnit::FLAG_MOVE);
    move->setU8(0);
    EXPECT_FALSE(unit.getFlags() & cUnit::FLAG_MOVE);
    KzProperty* draw = move->mpNext;
    ASSERT_NE(draw, nullptr);
    EXPECT_STREQ(draw->mName, "Draw");
    draw->setU8(1);
    EXPECT_TRUE(unit.getFlags() & cUnit::FLAG_DRAW);
}

}  // namespace
