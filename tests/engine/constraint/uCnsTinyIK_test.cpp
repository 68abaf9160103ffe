// The tiny IK: side axes, chain binding, the two- and three-bone solves run
// by the model's joint pass, the pose written into the chain, and the ground
// queries with their shared cache. The leg: hip (10) at (0, 10, 0), knee
// (11) at (0, 6, 0.5), ankle (12) at (0, 2, 0), bones of 4.0311288.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/constraint/CnsGround.h"
#include "engine/constraint/CnsMath.h"
#include "engine/constraint/rCnsSimple.h"
#include "engine/constraint/uCnsTinyIK.h"
#include "engine/core/KzSerializer.h"
#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

modtest::Model tikModel(const std::vector<KzVector3>& offsets) {
    modtest::Model m;
    for (uint32_t i = 0; i < offsets.size(); ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(10 + i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        j.offset[0] = offsets[i].x, j.offset[1] = offsets[i].y, j.offset[2] = offsets[i].z;
        m.joints.push_back(j);
        m.jointMap[10 + i] = static_cast<uint8_t>(i);
    }
    return m;
}

KzVector3 tikTestPos(const KzMatrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f}; }

void tikNear(const KzVector3& a, const KzVector3& b, const char* what, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class TinyIKTest : public ::testing::Test {
protected:
    explicit TinyIKTest(std::vector<KzVector3> offsets = {{0, 10, 0}, {0, -4, 0.5f}, {0, -4, -0.5f}})
        : model(tikModel(offsets)) {}
    void SetUp() override {
        ASSERT_TRUE(model.loaded);
        unit.setModel(model.get());
        unit.setState(cUnit::STATE_ACTIVE);
        ik.setModel(&unit);
    }
    void TearDown() override {
        ik.setModel(nullptr);
        unit.setModel(nullptr);
    }
    void chain(std::vector<u8> joints) {
        for (u32 i = 0; i < 4; ++i) ik.setJointNo(i, i < joints.size() ? joints[i] : 255);
    }
    void aim(const KzVector3& target) {
        ik.setAttr(ik.getAttr() | uCnsTinyIK::ATTR_EFF_POS);
        ik.mEffPos = target;
    }
    void pass() {
        unit.updateLocalMatrix();
        unit.updateWorldMatrix();
    }
    KzVector3 at(u32 i) const { return tikTestPos(unit.mJoint[i].mWmat); }

    modtest::LoadedModel model;
    uModel unit;
    uCnsTinyIK ik;
};

TEST(TinyIKAxes, SideAxesFollowTheTableAndFlipForOneNegativeCode) {
    uCnsTinyIK ik;
    EXPECT_EQ(ik.getIKDir(), 6u);
    EXPECT_EQ(ik.getIKUp(), 3u);
    EXPECT_EQ(ik.getFitDir(), 2u);
    EXPECT_EQ(ik.getFitUp(), 7u);
    EXPECT_EQ(ik.getIKSide(), 1u);
    EXPECT_EQ(ik.getFitSide(), 1u);
    ik.setIKUp(1);
    EXPECT_EQ(ik.getIKSide(), 7u);
    struct Case {
        u32 dir, up, side;
    };
    const Case cases[] = {{1, 2, 7}, {1, 3, 2}, {2, 1, 3}, {2, 3, 5}, {3, 1, 6}, {3, 2, 1},
                          {5, 6, 7}, {5, 2, 3}, {2, 2, 0}, {2, 6, 0}, {0, 3, 0}, {4, 2, 0}};
    for (const Case& c : cases) EXPECT_EQ(uCnsTinyIK::sideAxis(c.dir, c.up), c.side) << c.dir << " " << c.up;
}

TEST(TinyIKResource, AnObjectFileFillsTheSettingsAndAnotherFormatChangesNothing) {
    rCnsTinyIK out;
    out.mJointNo[2] = 12, out.mIKUp = 1, out.mFitBlendMode = 1, out.mGroundOffset = 2.5f;
    out.mCollisionParam.mGroupMask = 6, out.mCashTargetJntNo = 11;
    auto saved = [&out](u16 format) {
        KzMemoryStream stream(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
        KzSerializer writer;
        EXPECT_TRUE(writer.save(&stream, format, &out, 0, &rCnsTinyIK::DTI));
        return cnstest::Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
    };
    rCnsTinyIK back;
    ASSERT_TRUE(cnstest::loadInto(back, saved(nCnsFile::OBJECT_VERSION)));
    EXPECT_EQ(back.mJointNo[2], 12u);
    EXPECT_EQ(back.mIKUp, 1);
    EXPECT_EQ(back.mFitBlendMode, 1);
    EXPECT_EQ(back.mGroundOffset, 2.5f);
    EXPECT_EQ(back.mCollisionParam.mGroupMask, 6u);
    EXPECT_EQ(back.mCashTargetJntNo, 11);
    EXPECT_EQ(back.getAttr(), 16u);
    rCnsTinyIK refused;
    EXPECT_FALSE(cnstest::loadInto(refused, saved(4)));
    EXPECT_EQ(refused.mGroundOffset, 10.0f);
    EXPECT_EQ(refused.mJointNo[2], 255u);
}

TEST(TinyIKMaths, FastSlerpSpansIdentityToTheRotation) {
    const f32 n = std::sqrt(0.09f + 0.04f + 0.01f + 0.81f);
    const KzVector3 q(0.3f / n, 0.2f / n, -0.1f / n, 0.9f / n);
    const KzVector3 half = uCnsTinyIK::fastSlerp(q, 0.5f);
    EXPECT_NEAR(half.x, 0.156928f, 2e-5f);
    EXPECT_NEAR(half.y, 0.104618f, 2e-5f);
    EXPECT_NEAR(half.z, -0.052309f, 2e-5f);
    EXPECT_NEAR(half.w, 0.980629f, 2e-5f);
    const KzVector3 none = uCnsTinyIK::fastSlerp(q, 0.0f), all = uCnsTinyIK::fastSlerp(q, 1.0f);
    EXPECT_NEAR(none.w, 1.0f, 1e-5f);
    EXPECT_NEAR(none.x, 0.0f, 1e-6f);
    EXPECT_NEAR(all.x, q.x, 1e-5f);
    EXPECT_NEAR(all.w, q.w, 1e-5f);
    const KzVector3 flipped = uCnsTinyIK::fastSlerp(KzVector3(-q.x, -q.y, -q.z, -q.w), 1.0f);
    EXPECT_NEAR(flipped.x, q.x, 1e-5f) << "the negative of q gives the same rotation";
}

TEST_F(TinyIKTest, TheChainLinksToItsLastJointOnlyWithThreeOrFourKnownJoints) {
    struct Case {
        std::vector<u8> joints;
        bool linked;
    };
    const Case cases[] = {{{10, 11, 12}, true}, {{10, 11, 255, 12}, false}, {{10, 11, 12, 13}, true},
                          {{10, 11}, false}};
    for (const Case& c : cases) {
        chain(c.joints);
        EXPECT_EQ((ik.mState & uCnsTinyIK::STATE_LINKED) != 0, c.linked);
        EXPECT_EQ(ik.mpParentJnt, c.linked ? &unit.mJoint[2] : nullptr);
    }
    // 10, 11, 12, 13 on a model without 13 is a chain of three.
    EXPECT_NEAR(ik.mBoneLength[0], 4.0311288f, 1e-5f);
}

TEST_F(TinyIKTest, BindingAResourceCopiesItsSettingsOnceAndIgnoresOtherClasses) {
    rCnsTinyIK res;
    res.mJointNo[0] = 10, res.mJointNo[1] = 11, res.mJointNo[2] = 12;
    res.mIKUp = 1;
    res.mCollisionMode = 3;
    res.mCollisionParam.mKindMask = 5;
    const u32 refs = res.getRefCount();
    ik.applyResource(&res);
    ik.applyResource(&res);
    EXPECT_EQ(res.getRefCount(), refs + 1);
    EXPECT_EQ(ik.getIKSide(), 7u);
    EXPECT_EQ(ik.mCollisionMode, 3u);
    EXPECT_EQ(ik.mCollisionParam.mKindMask, 5u);
    EXPECT_GE(ik.mCashTargetJntNo, 255u) << "-1 centres the cache on the model";
    EXPECT_TRUE(ik.mState & uCnsTinyIK::STATE_LINKED);
    rCnsMatrix foreign;
    ik.applyResource(&foreign);
    EXPECT_EQ(ik.getResource(), &res);
    ik.bindResource(nullptr);
    EXPECT_EQ(res.getRefCount(), refs);
    EXPECT_FALSE(ik.mState & uCnsTinyIK::STATE_LINKED);
}

TEST_F(TinyIKTest, TheTwoBoneSolvePutsTheKneeOnTheTriangleOnTheBendSide) {
    struct Case {
        const char* what;
        KzVector3 target;
        bool flip;
        KzVector3 knee, ankle;
    };
    const f32 reach = 2.0f * 4.0311288f;
    const KzVector3 far = KzVector3(0, -10, 10, 0) * (1.0f / std::sqrt(200.0f));
    const Case cases[] = {
        {"in reach", {0, 4, 2, 0}, false, {0, 7.7906f, 3.3717f, 0}, {0, 4, 2, 0}},
        {"other side", {0, 4, 2, 0}, true, {0, 6.2094f, -1.3717f, 0}, {0, 4, 2, 0}},
        {"out of reach", {0, 0, 10, 0}, false, KzVector3(0, 10, 0, 0) + far * 4.0311288f,
         KzVector3(0, 10, 0, 0) + far * reach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        chain({10, 11, 12});
        aim(c.target);
        if (c.flip) ik.setAttr(ik.getAttr() | uCnsTinyIK::ATTR_FLIP_MIDDLE);
        pass();
        EXPECT_EQ(ik.mChainLength, 3u);
        tikNear(at(0), KzVector3(0, 10, 0, 0), "root");
        tikNear(at(1), c.knee, "knee");
        tikNear(at(2), c.ankle, "ankle");
    }
}

TEST_F(TinyIKTest, EachMovingJointTurnsByTheArcOfItsBoneAndTheEndFollowsItsParent) {
    chain({10, 11, 12});
    aim(KzVector3(1, 5, 2, 0));
    const KzVector3 oldBones[2] = {{0, -4, 0.5f, 0}, {0, -4, -0.5f, 0}};
    pass();
    tikNear(at(2), KzVector3(1, 5, 2, 0), "end on the target");
    for (u32 k = 0; k < 2; ++k) {
        const KzMatrix expected = nCnsMath::matrixFromQuat(uCnsTinyIK::arc(oldBones[k], at(k + 1) - at(k)));
        for (u32 r = 0; r < 3; ++r)
            EXPECT_TRUE(cnstest::rowIs(unit.mJoint[k].mWmat, r, expected.m[r][0], expected.m[r][1], expected.m[r][2],
                                       1e-4f))
                << k;
    }
    for (u32 r = 0; r < 3; ++r)
        EXPECT_TRUE(cnstest::rowIs(unit.mJoint[2].mWmat, r, unit.mJoint[1].mWmat.m[r][0], unit.mJoint[1].mWmat.m[r][1],
                                   unit.mJoint[1].mWmat.m[r][2], 1e-5f));
    // Blending the target at half weight puts the end half way there.
    TearDown();
    SetUp();
    chain({10, 11, 12});
    aim(KzVector3(0, 4, 2, 0));
    ik.mBlendWeight = 0.5f;
    pass();
    tikNear(at(2), KzVector3(0, 3, 1, 0), "half way");
}

TEST_F(TinyIKTest, UndefinedPlanesAndTargetsOnTheRootLeaveTheChain) {
    chain({10, 11, 12});
    pass();
    const std::vector<KzVector3> rest{at(0), at(1), at(2)};
    // Direction and up on one axis: no side axis, no solve.
    aim(KzVector3(0, 4, 2, 0));
    ik.setIKUp(2);
    EXPECT_EQ(ik.getIKSide(), 0u);
    pass();
    for (u32 i = 0; i < 3; ++i) tikNear(at(i), rest[i], "kept");
    // A target on the root.
    ik.setIKUp(3);
    aim(KzVector3(0, 10, 0, 0));
    pass();
    for (u32 i = 0; i < 3; ++i) tikNear(at(i), rest[i], "kept");
}

class TinyIK3Test : public TinyIKTest {
protected:
    TinyIK3Test() : TinyIKTest({{0, 10, 0}, {0, -4, 0}, {0, -1, 0}, {0, -1, 0}}) {}
};

TEST_F(TinyIK3Test, AFoldedChainStillPlacesEveryJointAtItsBoneLength) {
    chain({10, 11, 12, 13});
    aim(KzVector3(0, 8, 0, 0));
    ik.setAttr(ik.getAttr() | uCnsTinyIK::ATTR_NO_RESIST);
    pass();
    EXPECT_EQ(ik.mChainLength, 4u);
    tikNear(ik.mPos[1], KzVector3(0, 14, 0, 0), "first bone points away");
    tikNear(ik.mPos[2], KzVector3(0, 13, 0, 0), "second on toward the target");
    tikNear(ik.mPos[3], KzVector3(0, 12, 0, 0), "third on toward the target");
    for (u32 i = 0; i < 4; ++i)
        for (u32 c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(unit.mJoint[i].mWmat.m[3][c]));
}

TEST_F(TinyIK3Test, ATargetNearerThanTheEndCompressesAndFartherStretches) {
    chain({10, 11, 12, 13});
    aim(KzVector3(0, 6, 1, 0));
    pass();
    EXPECT_TRUE(ik.mState & uCnsTinyIK::STATE_COMPRESSED);
    EXPECT_FALSE(ik.mState & uCnsTinyIK::STATE_STRETCHED);
    tikNear(at(3), KzVector3(0, 6, 1, 0), "end on the target", 1e-3f);
    EXPECT_NEAR((at(1) - at(0)).length(), 4.0f, 1e-3f);
    EXPECT_NEAR((at(2) - at(1)).length(), 1.0f, 1e-3f);
    aim(KzVector3(0, 0, 20, 0));
    pass();
    EXPECT_TRUE(ik.mState & uCnsTinyIK::STATE_STRETCHED);
    EXPECT_FALSE(ik.mState & uCnsTinyIK::STATE_COMPRESSED);
}

// Ground for the query modes: flat at height 1, counting the casts.
struct TikGround {
    static inline int casts = 0, listCasts = 0, collects = 0;
    static inline KzVector3 from, to, centre;
    static inline f32 radius = 0.0f;
    static inline u32 kind = 0;
    static inline u32 listEntries = 0;
    static bool cast(const KzVector3& f, const KzVector3& t, const sCollision::Param&, const sCollision::TriangleInfo*,
                     sCollision::TriangleInfo* hit) {
        ++casts;
        from = f, to = t;
        if (!(f.y >= 1.0f && t.y <= 1.0f)) return false;
        hit->mPosition = KzVector3(f.x, 1.0f, f.z, 0.0f);
        hit->mNormal = KzVector3(0, 1, 0, 0);
        return true;
    }
    static bool castInList(const KzVector3& f, const KzVector3& t, const sCollision::PoolArray& list,
                           const sCollision::Param& p, sCollision::TriangleInfo* hit) {
        ++listCasts;
        return list.mCount == 1 && cast(f, t, p, nullptr, hit);
    }
    static void collect(const KzVector3& c, f32 r, f32, const sCollision::Param& p, sCollision::PoolArray* list) {
        ++collects;
        centre = c, radius = r, kind = p.mKindMask;
        list->mCount = listEntries;
    }
};
const nCnsGround::Queries kTikQueries{&TikGround::cast, &TikGround::castInList, &TikGround::collect};

TEST(TinyIKGround, AFixedGroundLevelRaisesTargetsBelowItAndGradesTheBand) {
    uCnsTinyIK ik;
    ik.mCollisionMode = 1;
    ik.mGroundLevel = 3.0f, ik.mGroundOffset = 0.5f, ik.mGroundBlendDist = 1.0f;
    struct Case {
        f32 height;
        u32 state;
        f32 after, distance;
    };
    const Case cases[] = {{2, 2, 3.5f, 0}, {3.2f, 2, 3.5f, 0}, {4, 1, 4, 0.5f}, {6, 0, 6, 2.5f}, {4.5f, 1, 4.5f, 1}};
    for (const Case& c : cases) {
        KzVector3 t(0, c.height, 0, 0);
        EXPECT_EQ(ik.checkGround(t), c.state) << c.height;
        EXPECT_FLOAT_EQ(t.y, c.after) << c.height;
        EXPECT_FLOAT_EQ(ik.mGroundDistance, c.distance) << c.height;
    }
}

TEST(TinyIKGround, QueriesFindNothingWithoutACollisionSystemAndCastBelowTheTarget) {
    nCnsGround::install(&kTikQueries);
    uCnsTinyIK ik;
    ik.mGroundOffset = 0.5f;
    KzVector3 t(1, 2, 2, 0);
    TikGround::casts = 0;
    EXPECT_EQ(ik.checkGround(t), 0u);
    EXPECT_EQ(TikGround::casts, 0);
    sCollision* col = new sCollision;
    ik.checkGround(t);
    tikNear(TikGround::from, KzVector3(1, 101.5f, 2, 0), "segment start");
    tikNear(TikGround::to, KzVector3(1, -98.5f, 2, 0), "segment end");
    EXPECT_EQ(ik.mGroundState, 1u);
    EXPECT_FLOAT_EQ(t.y, 2.0f);
    t = KzVector3(1, 1.2f, 2, 0);
    EXPECT_EQ(ik.checkGround(t), 2u);
    EXPECT_FLOAT_EQ(t.y, 1.5f);
    // Exactly the band above the ground: outside it for a query (inside for the fixed level).
    ik.mGroundBlendDist = 1.0f;
    t = KzVector3(1, 2.5f, 2, 0);
    EXPECT_EQ(ik.checkGround(t), 0u);
    t = KzVector3(1, 2.4f, 2, 0);
    EXPECT_EQ(ik.checkGround(t), 1u);
    EXPECT_NEAR(ik.mGroundDistance, 0.9f, 1e-5f);
    delete col;
    nCnsGround::install(nullptr);
}

TEST_F(TinyIKTest, ASharedCacheIsRefreshedWithItsOwnersSettingsOnAMiss) {
    nCnsGround::install(&kTikQueries);
    sCollision* col = new sCollision;
    chain({10, 11, 12});
    pass();
    uCnsTinyIK other;
    other.mCollisionMode = 3;
    other.mpCashShareIK = &ik;
    ik.mCashTargetJntNo = 12;
    ik.mCashRange = 7.0f;
    ik.mCollisionParam.mKindMask = 9;
    unit.mScale = KzVector3(2, 2, 2, 0);
    TikGround::collects = 0;
    TikGround::listEntries = 1;
    KzVector3 t(0, 30, 0, 0);
    other.checkGround(t);
    EXPECT_EQ(TikGround::collects, 1);
    tikNear(TikGround::centre, KzVector3(at(2).x, 0, at(2).z, 0), "the owner's joint, the model's height");
    EXPECT_FLOAT_EQ(TikGround::radius, 14.0f);
    EXPECT_EQ(TikGround::kind, 9u);
    EXPECT_TRUE(ik.mState & uCnsTinyIK::STATE_CACHE_REFRESHED);
    EXPECT_FALSE(other.mState & uCnsTinyIK::STATE_CACHE_REFRESHED);
    EXPECT_EQ(other.mGroundState, 0u) << "far above the ground";
    // A hit in the cache needs no refresh.
    t = KzVector3(0, 12, 0, 0);
    other.checkGround(t);
    EXPECT_EQ(TikGround::collects, 1);
    EXPECT_EQ(other.mGroundState, 1u);
    // An owner without a model is not refreshed.
    uCnsTinyIK modelless;
    other.mpCashShareIK = &modelless;
    t = KzVector3(0, 30, 0, 0);
    other.checkGround(t);
    EXPECT_EQ(TikGround::collects, 1);
    EXPECT_FALSE(modelless.mState & uCnsTinyIK::STATE_CACHE_REFRESHED);
    unit.mScale = KzVector3(1, 1, 1, 0);
    ik.mGroundCache.mCount = 0;
    delete col;
    nCnsGround::install(nullptr);
}

TEST_F(TinyIKTest, TheGroundFitTurnsTheEndByTheBlendRate) {
    nCnsGround::install(&kTikQueries);
    sCollision* col = new sCollision;
    chain({10, 11, 12});
    // The ankle over flat ground at 1: with the offset 0.5 and the band 1 it
    // stands 0.5 into the band, so the fit weighs one half.
    ik.setAttr(uCnsTinyIK::ATTR_EFF_POS | uCnsTinyIK::ATTR_GROUND | uCnsTinyIK::ATTR_FIT);
    ik.mEffPos = KzVector3(0, 2, 1, 0);
    ik.mGroundOffset = 0.5f, ik.mGroundBlendDist = 1.0f;
    ik.setEffRotMode(0);
    pass();
    EXPECT_EQ(ik.mGroundState, 1u);
    EXPECT_NEAR(ik.mFitBlendRate, 0.5f, 1e-5f);
    // Mode 1 at full rate: the fit axis (+Y) stands on the ground's normal.
    ik.setFitBlendMode(1);
    ik.mFitBlendRate = 1.0f;
    unit.mJoint[2].mQuat = KzVector3(0.3826834f, 0, 0, 0.9238795f);  // the ankle tilted
    pass();
    EXPECT_TRUE(cnstest::rowIs(unit.mJoint[2].mWmat, 1, 0, 1, 0, 1e-5f));
    tikNear(at(2), KzVector3(0, 2, 1, 0), "on the target");
    delete col;
    nCnsGround::install(nullptr);
}

f32 tikRotationAngle(const KzMatrix& m) {
    const f32 c = (m.m[0][0] + m.m[1][1] + m.m[2][2] - 1.0f) * 0.5f;
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

TEST_F(TinyIKTest, BlendingTheResultHalvesTheRootsSolvedTurn) {
    chain({10, 11, 12});
    aim(KzVector3(0, 4, 2, 0));
    ik.setBlendMode(0);
    pass();
    const f32 full = tikRotationAngle(unit.mJoint[0].mWmat);
    ASSERT_GT(full, 0.1f);
    ik.mBlendWeight = 0.5f;
    pass();
    EXPECT_NEAR(tikRotationAngle(unit.mJoint[0].mWmat), 0.5f * full, 1e-4f);
}

TEST_F(TinyIKTest, AScaledModelsGroundFitKeepsTheEndsRotationOnFlatGround) {
    // Fit mode 2 on flat ground at full weight gives back the end's rotation
    // from before the solve; the model's scale is divided out first.
    unit.mScale = KzVector3(2, 2, 2, 0);
    unit.mJoint[2].mQuat = KzVector3(0.3826834f, 0, 0, 0.9238795f);
    chain({10, 11, 12});
    ik.setEnable(false);
    pass();
    const KzMatrix before = unit.mJoint[2].mWmat;
    ik.setEnable(true);
    aim(KzVector3(0, 6, 2, 0));
    ik.setAttr(ik.getAttr() | uCnsTinyIK::ATTR_GROUND | uCnsTinyIK::ATTR_FIT);
    ik.mCollisionMode = 1;
    ik.mGroundLevel = 8.0f, ik.mGroundOffset = 0.0f;
    ik.setEffRotMode(0);
    ik.setFitMode(2);
    pass();
    EXPECT_EQ(ik.mGroundState, 2u);
    for (u32 r = 0; r < 3; ++r)
        EXPECT_TRUE(cnstest::rowIs(unit.mJoint[2].mWmat, r, before.m[r][0], before.m[r][1], before.m[r][2], 1e-4f)) << r;
    tikNear(at(2), KzVector3(0, 8, 2, 0), "raised onto the ground");
    unit.mScale = KzVector3(1, 1, 1, 0);
}

}  // namespace

namespace {

TEST(IKReflection, BothKindsAreMadeByNameAndEditedThroughTheirFields) {
    cnstest::SmallModel m;
    for (const char* name : {"uCnsTinyIK", "uCnsIK"}) {
        KzDTI* dti = KzDTI::find(name);
        ASSERT_NE(dti, nullptr) << name;
        KzObject* object = dti->newInstance();
        ASSERT_NE(object, nullptr) << name;
        EXPECT_TRUE(object->isKindOf(uConstraint::DTI)) << name;
        delete object;
    }
    EXPECT_TRUE(KzDTI::find("rCnsIK")->isKindOf(&rConstraint::DTI));
    EXPECT_FALSE(KzDTI::find("rCnsTinyIK")->isKindOf(&rConstraint::DTI)) << "filed under the resource base";

    uCnsTinyIK tik;
    tik.setModel(&m.unit);
    KzPropertyList list;
    tik.createProperty(&list);
    list.findByName("mIKUp")->setU32(9);  // the low three bits: +X
    EXPECT_EQ(tik.getIKUp(), 1u);
    EXPECT_EQ(tik.getIKSide(), 7u);
    KzProperty* joints = list.findByName("mJointNo");
    const u8 numbers[3] = {10, 11, 12};
    for (u32 i = 0; i < 3; ++i) {
        joints->mIndex = i;
        joints->setU32(numbers[i]);
    }
    EXPECT_EQ(tik.mpParentJnt, &m.joint(12)) << "linked to the chain's last joint";
    tik.setModel(nullptr);

    uCnsIK ik;
    ik.setModel(&m.unit);
    KzPropertyList ikList;
    ik.createProperty(&ikList);
    KzProperty* entries = ikList.findByName("mJointInfo");
    uCnsIK::JointInfo other;
    other.mJntNo = 13;
    entries->mIndex = 2;
    entries->setObject(&other);
    EXPECT_EQ(ik.mJointInfo[2].mJntNo, 13);
    EXPECT_EQ(ik.mJointInfo[2].mCnsJoint.mpParentJnt, &m.joint(13));
    ik.mStatus = uCnsIK::STATUS_OUT_OF_REACH;
    EXPECT_EQ(ikList.findByName("IK Status")->getU32(), 2u);
    KzPropertyList entryList;
    ik.mJointInfo[0].createProperty(&entryList);
    entryList.findByName("mJntNo")->setU32(11);
    EXPECT_EQ(ik.mpParentJnt, &m.joint(11)) << "the unit itself leads at entry 0";
    ik.setModel(nullptr);
}

}  // namespace
