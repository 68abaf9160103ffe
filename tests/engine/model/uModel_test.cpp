// The skeletal model unit: binding a resource, the joint-number map, the
// depth order, the joint matrix pass with its scale routines, the way back
// to local values, bounds and the ground probe.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/model/uModelMath.h"
#include "tests/engine/model/SkeletonTestSupport.h"
#include "tests/support/SbcWriter.h"

namespace {

using modtest::LoadedModel;
using Joint = uModel::Joint;

KzVector3 rowOf(const KzMatrix& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }

TEST(SkeletalModel, BindingBuildsTheJointsFromTheResource) {
    modtest::Model description = skeltest::chainModel(3);
    // Joint 1's bind rotation: a quarter turn about z.
    description.localMatrices = {{}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}};
    LoadedModel model(description);
    ASSERT_TRUE(model.loaded);
    uModel unit;
    EXPECT_EQ(unit.mDrawMode, 0x1827u);
    EXPECT_EQ(unit.getJointMatrix(10), &unit.getWorldMatrix());
    unit.setModel(model.get());
    ASSERT_EQ(unit.mJointNum, 3u);
    EXPECT_EQ(unit.mJoint[1].mParent, 0);
    EXPECT_EQ(unit.mJoint[1].mNo, 11);
    EXPECT_EQ(unit.mJoint[0].mChildNum, 1);
    EXPECT_EQ(unit.mJoint[2].mChildNum, 0);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mTrans.y, 1.0f);
    EXPECT_NEAR(unit.mJoint[1].mQuat.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(unit.mJoint[1].mQuat.w, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(unit.mJoint[1].mpOwner, &unit);
    EXPECT_EQ(unit.mModelStatus, 0u);
    unit.updateWorldMatrix();
    EXPECT_EQ(unit.mModelStatus, 1u);
    // Joint numbers through the map; 256 + n answers n, -1 and unmapped the unit.
    EXPECT_EQ(unit.getJointMatrix(12), &unit.mJoint[2].mWmat);
    EXPECT_EQ(unit.getJointMatrix(256 + 12), &unit.mJoint[2].mWmat);
    EXPECT_EQ(unit.getJointMatrix(-1), &unit.getWorldMatrix());
    EXPECT_EQ(unit.getJointMatrix(3), &unit.getWorldMatrix());
    // The same resource again changes nothing.
    unit.setModel(model.get());
    EXPECT_EQ(unit.mModelStatus, 1u);
    unit.setModel(nullptr);
    EXPECT_EQ(unit.mJoint, nullptr);
    EXPECT_EQ(unit.getJointMatrix(12), &unit.getWorldMatrix());
}

TEST(SkeletalModel, RebindingEqualJointsKeepsThePoseAndDifferentOnesRebuildIt) {
    LoadedModel first(skeltest::chainModel(3));
    LoadedModel same(skeltest::chainModel(3), "stage\\prop\\other");
    modtest::Model changed = skeltest::chainModel(3);
    changed.joints[2].offset[1] = 5.0f;
    LoadedModel different(changed, "stage\\prop\\third");
    uModel unit;
    unit.setModel(first.get());
    Joint* joints = unit.mJoint;
    unit.mJoint[2].mTrans.x = 7.0f;
    unit.updateWorldMatrix();
    unit.setModel(same.get());
    EXPECT_EQ(unit.mJoint, joints);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mTrans.x, 7.0f);
    EXPECT_EQ(unit.mModelStatus, 0u);
    unit.setModel(different.get());
    EXPECT_EQ(unit.mJoint, joints);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mTrans.x, 0.0f);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mTrans.y, 5.0f);
    unit.setModel(nullptr);
}

TEST(SkeletalModel, SortingTheDepthOrderPutsShallowJointsFirst) {
    LoadedModel model(skeltest::chainModel(4));
    uModel unit;
    unit.setModel(model.get());
    const u32 depths[4] = {2, 0, 1, 0};
    for (u32 i = 0; i < 4; ++i) unit.mJoint[i].mDepth = depths[i];
    unit.sortJointOrder();
    const u8* order = unit.getCalcOrder();
    EXPECT_EQ(unit.mJoint[order[0]].mDepth, 0u);
    EXPECT_EQ(unit.mJoint[order[1]].mDepth, 0u);
    EXPECT_EQ(unit.mJoint[order[2]].mDepth, 1u);
    EXPECT_EQ(unit.mJoint[order[3]].mDepth, 2u);
    unit.setModel(nullptr);
}

TEST(SkeletalModel, TheJointPassComposesChildrenAfterTheirParents) {
    LoadedModel model(skeltest::chainModel(3));
    uModel unit;
    unit.setModel(model.get());
    unit.mPos = KzVector3(10.0f, 0.0f, 0.0f, 0.0f);
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    EXPECT_FLOAT_EQ(unit.mJoint[2].mWmat.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mWmat.m[3][1], 2.0f);
    // A joint the pass skips keeps what outside code wrote; its child follows it.
    unit.mJoint[1].mAttr |= Joint::ATTR_NO_MATRIX;
    unit.mJoint[1].setWorldPosition(KzVector3(0.0f, 50.0f, 0.0f, 0.0f));
    unit.updateWorldMatrix();
    EXPECT_FLOAT_EQ(unit.mJoint[1].mWmat.m[3][1], 50.0f);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mWmat.m[3][1], 51.0f);
    // With matrices switched off nothing moves.
    unit.mJoint[1].mAttr = 0;
    unit.mMotionCalcFlag |= uModel::CALC_NO_MATRIX;
    unit.updateWorldMatrix();
    EXPECT_FLOAT_EQ(unit.mJoint[2].mWmat.m[3][1], 51.0f);
    unit.setModel(nullptr);
}

TEST(SkeletalModel, AxisScaleKeepsAChildOrthogonalWhereTheDefaultShears) {
    LoadedModel model(skeltest::chainModel(2));
    uModel unit;
    unit.setModel(model.get());
    unit.updateLocalMatrix();
    unit.mJoint[0].mScale = KzVector3(2.0f, 1.0f, 1.0f, 0.0f);
    unit.mJoint[1].mQuat = KzVector3(0.0f, 0.0f, std::sin(0.3926991f), std::cos(0.3926991f));  // 45 about z
    unit.updateWorldMatrix();
    const f32 sheared = rowOf(unit.mJoint[1].mWmat, 0).dot(rowOf(unit.mJoint[1].mWmat, 1));
    EXPECT_GT(std::fabs(sheared), 0.1f);
    unit.mMotionCalcFlag |= uModel::Motion::ATTR_SCALE;
    unit.updateWorldMatrix();
    EXPECT_NEAR(rowOf(unit.mJoint[1].mWmat, 0).dot(rowOf(unit.mJoint[1].mWmat, 1)), 0.0f, 1e-5f);
    EXPECT_TRUE(unit.getFlagB() & (1u << 6));
    unit.setModel(nullptr);
}

TEST(SkeletalModel, TheMotionFlagsChooseHowParentScaleReachesAChild) {
    LoadedModel model(skeltest::chainModel(2));
    uModel unit;
    unit.setModel(model.get());
    unit.mScale = KzVector3(3.0f, 3.0f, 3.0f, 0.0f);
    unit.updateLocalMatrix();
    unit.mJoint[0].mScale = KzVector3(2.0f, 1.0f, 1.0f, 0.0f);
    unit.mJoint[1].mQuat = KzVector3(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));  // 90 about z
    using M = uModel::Motion;
    struct Case {
        u32 flags;
        f32 axis0, axis1, y;
    } cases[] = {
        // The root joint's matrix has axes of lengths 6, 3, 3 (its own scale
        // on the unit's 3).
        {0, 3.0f, 6.0f, 3.0f},                                                     // through the product
        {M::ATTR_SCALE, 6.0f, 3.0f, 3.0f},                                         // along the child's axes
        {M::ATTR_SCALE | M::ATTR_INFO_FLAG0, 3.0f, 3.0f, 3.0f},                    // the unit's scale only
        {M::ATTR_SCALE | M::ATTR_INFO_FLAG0 | M::ATTR_INFO_FLAG1, 3.0f, 6.0f, 3.0f},  // back to the product
    };
    for (const Case& c : cases) {
        unit.mMotionCalcFlag = c.flags;
        unit.updateWorldMatrix();
        EXPECT_NEAR(rowOf(unit.mJoint[1].mWmat, 0).length(), c.axis0, 1e-5f) << c.flags;
        EXPECT_NEAR(rowOf(unit.mJoint[1].mWmat, 1).length(), c.axis1, 1e-5f) << c.flags;
        EXPECT_NEAR(unit.mJoint[1].mWmat.m[3][1], c.y, 1e-5f) << c.flags;
    }
    // Only marked joints are recomputed with flag bit 0.
    unit.mMotionCalcFlag = 0;
    unit.mJoint[1].mTrans.y = 7.0f;
    unit.updateWorldMatrixEx(0x1);
    EXPECT_NEAR(unit.mJoint[1].mWmat.m[3][1], 3.0f, 1e-5f);
    unit.markJointDependency(&unit.mJoint[1]);
    EXPECT_TRUE(unit.mJoint[0].mDependFlags & Joint::DEPEND_MARK);
    unit.updateWorldMatrixEx(0x1);
    EXPECT_NEAR(unit.mJoint[1].mWmat.m[3][1], 21.0f, 1e-5f);
    EXPECT_EQ(unit.mJoint[1].getCalcNo(), 1);
    Joint loose;
    EXPECT_EQ(loose.getCalcNo(), 255);
    unit.setModel(nullptr);
}

TEST(SkeletalModel, LocalValuesComeBackFromTheWorldMatrix) {
    LoadedModel model(skeltest::chainModel(2));
    uModel unit;
    unit.setModel(model.get());
    unit.updateLocalMatrix();
    Joint& j = unit.mJoint[1];
    const KzVector3 q = nModelMath::normalize4(KzVector3(0.1f, 0.7f, -0.2f, 0.6f));
    j.mQuat = q;
    j.mScale = KzVector3(2.0f, 0.5f, 3.0f, 0.0f);
    j.mTrans = KzVector3(1.0f, -2.0f, 4.0f, 0.0f);
    unit.updateWorldMatrix();
    j.mQuat = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
    j.mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    j.mTrans = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    unit.updateJoints();
    const f32 sign = nModelMath::dot4(j.mQuat, q) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(j.mQuat.x * sign, q.x, 1e-5f);
    EXPECT_NEAR(j.mQuat.w * sign, q.w, 1e-5f);
    EXPECT_NEAR(j.mScale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(j.mScale.z, 3.0f, 1e-5f);
    EXPECT_NEAR(j.mTrans.z, 4.0f, 1e-5f);
    // A row without length is not divided and gives a scale ratio of 0.
    for (u32 c = 0; c < 4; ++c) j.mWmat.m[1][c] = 0.0f;
    j.updateLocalFromWorld(&unit, true);
    EXPECT_FLOAT_EQ(j.mScale.y, 0.0f);
    EXPECT_FALSE(std::isnan(j.mQuat.x) || std::isnan(j.mTrans.x));
    unit.setModel(nullptr);
}

TEST(SkeletalModel, BoundsCoverEachBoneUnlessTheUnitIsRotated) {
    modtest::Model description = skeltest::chainModel(2);
    description.joints[1].offset[1] = 20.0f;
    description.joints[1].radius = 1.0f;
    LoadedModel model(description);
    uModel unit;
    unit.setModel(model.get());
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    // The bone to the parent at the origin widened by the child's radius 1.
    EXPECT_FLOAT_EQ(unit.getWorldOBB().extent.x, 1.0f);
    EXPECT_FLOAT_EQ(unit.getWorldOBB().extent.y, 11.0f);  // from -1 (parent with the child's radius) to 21
    EXPECT_FLOAT_EQ(unit.getWorldSphere().pos.y, 10.0f);
    EXPECT_FLOAT_EQ(unit.getWorldSphere().pos.w, 11.0f);
    float q[4];
    skeltest::yRotation(0.5f, q);
    unit.mQuat = KzVector3(q[0], q[1], q[2], q[3]);
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    // Rotated: each joint alone with its radius.
    EXPECT_FLOAT_EQ(unit.getWorldOBB().extent.y, 10.75f);  // -0.5 .. 21
    unit.setModel(nullptr);
}

struct GroundProbe {
    static inline bool hit = true;
    static inline KzVector3 normal{0.0f, 1.0f, 0.0f, 0.0f};
    static bool query(const KzVector3& from, const KzVector3& to, cUnit*, KzVector3* point, KzVector3* n) {
        if (!hit) return false;
        *point = KzVector3(from.x, 0.0f, from.z, 0.0f);  // ground at y = 0
        *n = normal;
        return true;
    }
};

TEST(SkeletalModel, TheGroundProbeMovesTheFootAndKeepsContactBits) {
    LoadedModel model(skeltest::chainModel(2));
    uModel unit;
    unit.setModel(model.get());
    Joint& foot = unit.mJoint[1];
    foot.setWorldPosition(KzVector3(0.0f, 2.0f, 0.0f, 0.0f));
    const KzVector3 hip(0.0f, 10.0f, 0.0f, 0.0f);
    // The default probe asks the collision system; without one there is no
    // ground and the contact bits go.
    const uModel::GroundQuery standard = uModel::getGroundQuery();
    ASSERT_NE(standard, nullptr);
    foot.mAttr = Joint::ATTR_GROUND;
    EXPECT_FALSE(unit.adjustFootTarget(&foot, hip));
    EXPECT_EQ(foot.mAttr, 0);
    // Without a query nothing changes.
    uModel::setGroundQuery(nullptr);
    foot.mAttr = Joint::ATTR_GROUND;
    EXPECT_FALSE(unit.adjustFootTarget(&foot, hip));
    EXPECT_EQ(foot.mAttr, Joint::ATTR_GROUND);
    uModel::setGroundQuery(&GroundProbe::query);
    unit.mFootAdjust = false;
    EXPECT_FALSE(unit.adjustFootTarget(&foot, hip));
    EXPECT_EQ(foot.mAttr, Joint::ATTR_GROUND);
    unit.mFootAdjust = true;
    GroundProbe::hit = false;
    EXPECT_FALSE(unit.adjustFootTarget(&foot, hip));
    EXPECT_EQ(foot.mAttr, 0);
    GroundProbe::hit = true;
    unit.mHeelHeight = 0.5f;
    EXPECT_TRUE(unit.adjustFootTarget(&foot, hip));
    EXPECT_FLOAT_EQ(foot.mWmat.m[3][1], 0.5f);
    EXPECT_EQ(foot.mAttr, Joint::ATTR_GROUND | Joint::ATTR_NEW_GROUND);
    EXPECT_TRUE(unit.adjustFootTarget(&foot, hip));
    EXPECT_EQ(foot.mAttr, Joint::ATTR_GROUND);
    // A tilted ground turns the foot: its up axis follows the normal.
    GroundProbe::normal = KzVector3(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f, 0.0f);
    foot.mWmat = KzMatrix::identity();
    foot.setWorldPosition(KzVector3(0.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_TRUE(unit.adjustFootTarget(&foot, hip));
    EXPECT_NEAR(foot.mWmat.m[1][0], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(foot.mWmat.m[1][1], std::sqrt(0.5f), 1e-5f);
    GroundProbe::normal = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
    uModel::setGroundQuery(standard);
    EXPECT_FALSE(unit.adjustLimbTarget(&foot, hip));
    unit.setModel(nullptr);
}

TEST(SkeletalModel, TheStandardGroundProbeFindsStaticCollision) {
    sCollision collision;
    // A floor 20 x 20 at y = 1 around the origin.
    const std::vector<std::vector<testsupport::SbcTri>> parts{
        {testsupport::SbcTri{{{-10, 1, -10}, {-10, 1, 10}, {10, 1, -10}}, 0},
         testsupport::SbcTri{{{10, 1, -10}, {-10, 1, 10}, {10, 1, 10}}, 0}}};
    auto bytes = testsupport::makeSbc(parts);
    auto* mesh = new rCollision;
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    ASSERT_TRUE(mesh->load(&stream));
    collision.registSbc(mesh, 1, 0, true, false);
    LoadedModel model(skeltest::chainModel(2));
    uModel unit;
    unit.setModel(model.get());
    Joint& foot = unit.mJoint[1];
    foot.setWorldPosition(KzVector3(0.5f, 1.1f, 0.5f, 0.0f));
    unit.mHeelHeight = 0.25f;
    EXPECT_TRUE(unit.adjustFootTarget(&foot, KzVector3(0.5f, 10.0f, 0.5f, 0.0f)));
    EXPECT_NEAR(foot.mWmat.m[3][1], 1.25f, 1e-5f);
    EXPECT_EQ(foot.mAttr, Joint::ATTR_GROUND | Joint::ATTR_NEW_GROUND);
    unit.setModel(nullptr);
    collision.clearAll();
    mesh->release();
}

TEST(SkeletalModel, ThePropertyListInsertsIntoTheInheritedGroups) {
    uModel unit;
    KzPropertyList list;
    unit.createProperty(&list);
    EXPECT_NE(list.findTyped(KzProperty::TYPE_GROUP, "Motion Desc"), nullptr);
    EXPECT_NE(list.findByName("mMotionBlurDist"), nullptr);
    EXPECT_NE(list.findByName("mpMotionList"), nullptr);
    EXPECT_NE(list.findByName("mBlendNum"), nullptr);
    // The inserted entries sit inside their inherited groups, before the
    // group that follows.
    u32 debugAt = ~0u, blurAt = ~0u, materialAt = ~0u;
    for (u32 i = 0; i < list.getCount(); ++i) {
        const KzProperty* p = list.getByIndex(i);
        if (p->mType == KzProperty::TYPE_GROUP && std::string(p->mName) == "Debug") debugAt = i;
        if (std::string(p->mName) == "mMotionBlurDist") blurAt = i;
        if (p->mType == KzProperty::TYPE_GROUP && std::string(p->mName) == "Material") materialAt = i;
    }
    ASSERT_NE(blurAt, ~0u);
    EXPECT_TRUE((debugAt < blurAt && blurAt < materialAt) || (materialAt < blurAt && blurAt < debugAt));
}

}  // namespace
