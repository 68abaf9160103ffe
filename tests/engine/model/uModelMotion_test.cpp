// Motion layers on a skeletal model: starting motions, the frame step with
// its end and sequence bits, cross-fades, root motion and layer blending,
// on models and motion lists written by the tests.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using lmttest::Motion;
using skeltest::LoadedList;
using Layer = uModel::Motion;

// A unit bound to a chain of joints, playing from one motion list.
class MotionTest : public ::testing::Test {
protected:
    void bind(const lmttest::File& file, uint32_t joints = 3) { bind(file, skeltest::chainModel(joints)); }
    void bind(const lmttest::File& file, const modtest::Model& description) {
        model = std::make_unique<modtest::LoadedModel>(description);
        ASSERT_TRUE(model->loaded);
        list = std::make_unique<LoadedList>(file);
        ASSERT_TRUE(list->loaded);
        unit.setModel(model->get());
        ASSERT_TRUE(unit.setMotionList(list->get(), 0));
        unit.setState(cUnit::STATE_ACTIVE);
    }
    void TearDown() override { unit.setModel(nullptr); }

    std::unique_ptr<modtest::LoadedModel> model;
    std::unique_ptr<LoadedList> list;
    uModel unit;
};

// A looping motion of `frames` frames whose root walks along z.
Motion walk(uint32_t frames, float distance) {
    Motion m;
    m.frames = frames + 1;
    m.loop = 0;
    const float from[3] = {0, 0, 0}, to[3] = {0, 0, distance};
    m.tracks.push_back(skeltest::linearTrack(rMotionList::USAGE_ROOT_TRANSLATION, 0, from, to, frames));
    return m;
}

TEST_F(MotionTest, ALoopingMotionWrapsAndReportsTheEndForOneUpdate) {
    lmttest::File file;
    Motion m = walk(30, 300.0f);
    m.sequences = true;
    // Bits 1 on frames 0..28, 2 on 29, 4 on 30.
    m.sequence[0] = {{1u, 29}, {2u, 1}, {4u, 1}};
    file.motions.push_back(m);
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 29.2f, 1.0f, 0));
    Layer& layer = *unit.getMotion(0);
    EXPECT_FLOAT_EQ(layer.mFrameMax, 30.0f);
    unit.move();
    EXPECT_NEAR(layer.mFrame, 0.2f, 1e-4f);
    EXPECT_TRUE(layer.isEnd());
    // The passed frames: 30..30 limited to 29, and frame 0 after the wrap.
    EXPECT_EQ(layer.mSequence[0], 3u);
    unit.move();
    EXPECT_NEAR(layer.mFrame, 1.2f, 1e-4f);
    EXPECT_FALSE(layer.isEnd());
}

TEST_F(MotionTest, AOneShotMotionHoldsItsLastFrameAndCarriesItsOverrun) {
    lmttest::File file;
    Motion m = walk(30, 300.0f);
    m.loop = -1;
    file.motions.push_back(m);
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 29.5f, 1.0f, 0));
    Layer& layer = *unit.getMotion(0);
    EXPECT_TRUE(layer.mAttr & Layer::ATTR_ONESHOT);
    for (int i = 0; i < 3; ++i) {
        unit.move();
        EXPECT_FLOAT_EQ(layer.mFrame, 30.0f);
        EXPECT_TRUE(layer.isEnd()) << i;
    }
    // Stepping by 1 from 29.5 (the step before warned of the end) runs 0.5
    // past it; a motion started from the overrun begins there.
    uModel other;
    other.setModel(model->get());
    other.setMotionList(list->get(), 0);
    other.setMotion(0, 0x000, 0.0f, 28.5f, 1.0f, 0);
    other.move();
    EXPECT_TRUE(other.getMotion(0)->isEnding());
    other.move();
    EXPECT_FLOAT_EQ(other.getMotion(0)->mOverFrame, 0.5f);
    ASSERT_TRUE(other.setMotion(0, 0x001, 0.0f, 0.0f, 1.0f, Layer::ATTR_FROM_OVER_FRAME));
    EXPECT_FLOAT_EQ(other.getMotion(0)->mFrame, 0.5f);
    other.setModel(nullptr);
}

TEST_F(MotionTest, AMotionOfTwoFramesAlwaysReportsTheEndAhead) {
    lmttest::File file;
    Motion m;
    m.frames = 2;
    m.loop = 0;
    file.motions.push_back(m);
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 0.25f, 0));
    for (int i = 0; i < 6; ++i) {
        unit.move();
        EXPECT_TRUE(unit.getMotion(0)->isEnding()) << i;
        EXPECT_TRUE(unit.getMotion(0)->mState & Layer::STATE_ENDING) << i;
    }
}

TEST_F(MotionTest, StartFramesAreClampedAtTheEndButNotAtZero) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 50.0f, 1.0f, 0));
    EXPECT_FLOAT_EQ(unit.getMotion(0)->mFrame, 30.0f);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, -2.0f, 1.0f, 0));
    EXPECT_FLOAT_EQ(unit.getMotion(0)->mFrame, -2.0f);
    unit.move();
    // The pose holds frame 0 while the counter is below it.
    EXPECT_FLOAT_EQ(unit.getMotion(0)->mSampleFrame, 0.0f);
}

TEST_F(MotionTest, OnlyTheFirstMotionOfLayerZeroStartsWithoutACrossFade) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 10.0f, 0.0f, 1.0f, 0));
    EXPECT_FLOAT_EQ(unit.getMotion(0)->mInterCount, 0.0f);
    EXPECT_FALSE(unit.getMotion(0)->mState & Layer::STATE_FADING);
    ASSERT_TRUE(unit.setMotion(1, 0x000, 10.0f, 0.0f, 1.0f, 0));
    EXPECT_FLOAT_EQ(unit.getMotion(1)->mInterCount, 10.0f);
    EXPECT_TRUE(unit.getMotion(1)->mState & Layer::STATE_FADING);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 10.0f, 0.0f, 1.0f, 0));
    EXPECT_TRUE(unit.getMotion(0)->mState & Layer::STATE_FADING);
}

TEST_F(MotionTest, IndicesOutsideTheArraysAreRefused) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    const Layer before = *unit.getMotion(4);
    EXPECT_FALSE(unit.setMotion(4, 0x000, 0.0f, 0.0f, 1.0f, 0));  // mBlendNum is 4
    EXPECT_EQ(unit.getMotion(4)->mState, before.mState);
    EXPECT_EQ(unit.getMotion(4)->mMotionNo, before.mMotionNo);
    EXPECT_FALSE(unit.setMotionList(list->get(), 16));
    EXPECT_FALSE(unit.setBlendNum(9));
    EXPECT_EQ(unit.getBlendNum(), 4u);
    EXPECT_EQ(unit.getMotion(0)->getSequence(4, 0, 100), 0u);
    EXPECT_FALSE(unit.setMotion(0, 0x005, 0.0f, 0.0f, 1.0f, 0));  // no such motion: the layer empties
    EXPECT_FALSE(unit.getMotion(0)->hasMotion());
    unit.move();
    EXPECT_TRUE(unit.getMotion(0)->isEnd());
}

TEST_F(MotionTest, ALayerWithoutAMotionMatchesSlotFifteen) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    unit.move();
    for (u32 i = 0; i < 4; ++i) unit.getMotion(i)->mState = 0;
    EXPECT_TRUE(unit.setMotionList(list->get(), 15));
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(unit.getMotion(i)->mState, Layer::STATE_PENDING) << i;
    // The same list in its slot keeps one more reference each time it is set.
    EXPECT_TRUE(unit.setMotionList(nullptr, 15));
}

TEST_F(MotionTest, RootMotionWalksTenAFrameAcrossTheWrap) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();  // the first update shows the start frame and does not move
    EXPECT_FLOAT_EQ(unit.mPos.z, 0.0f);
    for (int i = 1; i <= 45; ++i) {
        const f32 before = unit.mPos.z;
        unit.move();
        EXPECT_NEAR(unit.mPos.z - before, 10.0f, 1e-3f) << "update " << i;
        EXPECT_NEAR(unit.mDeltaPos.z, 10.0f, 1e-3f);
    }
}

TEST_F(MotionTest, RootMotionFollowsTheUnitsFacingAndItsMirror) {
    lmttest::File file;
    Motion m = walk(30, 0.0f);
    const float from[3] = {0, 0, 0}, to[3] = {30, 0, 30};
    m.tracks[0] = skeltest::linearTrack(rMotionList::USAGE_ROOT_TRANSLATION, 0, from, to, 30);
    file.motions.push_back(m);
    bind(file);
    float q[4];
    skeltest::yRotation(1.5707964f, q);
    unit.mQuat = KzVector3(q[0], q[1], q[2], q[3]);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    unit.move();
    // (1, 0, 1) in the unit's frame, turned a quarter about y: (1, 0, -1).
    EXPECT_NEAR(unit.mPos.x, 1.0f, 1e-4f);
    EXPECT_NEAR(unit.mPos.z, -1.0f, 1e-4f);
    unit.mPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    unit.mQuat = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, Layer::ATTR_MIRROR));
    unit.move();
    unit.move();
    EXPECT_NEAR(unit.mPos.x, -1.0f, 1e-4f);
    EXPECT_NEAR(unit.mPos.z, 1.0f, 1e-4f);
}

TEST_F(MotionTest, RootStartOptionsChooseTheFirstDelta) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    struct Case {
        u32 flags;
        f32 start;
        f32 firstDelta;
    } cases[] = {{0, 5.0f, 0.0f}, {Layer::ATTR_ROOT_FROM_ZERO, 5.0f, 50.0f}, {Layer::ATTR_ROOT_PREV_STEP, 5.0f, 10.0f}};
    for (const Case& c : cases) {
        unit.mPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, c.start, 1.0f, c.flags));
        unit.move();
        EXPECT_NEAR(unit.mPos.z, c.firstDelta, 1e-3f) << c.flags;
    }
}

TEST_F(MotionTest, NullTransScaleDropsAnAxisOfRelativeRootMotion) {
    lmttest::File file;
    Motion m = walk(30, 0.0f);
    const float from[3] = {0, 0, 0}, to[3] = {0, 30, 30};
    m.tracks[0] = skeltest::linearTrack(rMotionList::USAGE_ROOT_TRANSLATION, 0, from, to, 30);
    file.motions.push_back(m);
    bind(file);
    unit.mNullTransScale = KzVector3(1.0f, 0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    unit.move();
    EXPECT_FLOAT_EQ(unit.mPos.y, 0.0f);
    EXPECT_NEAR(unit.mPos.z, 1.0f, 1e-4f);
    // An absolute layer sets the position from the track itself.
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 6.0f, 1.0f, Layer::ATTR_ABS_TRANS));
    unit.move();
    EXPECT_NEAR(unit.mPos.y, 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(unit.mDeltaPos.y, 0.0f);
}

TEST_F(MotionTest, TwoLayersAverageOrAddTheirRootDeltas) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));  // 10 a frame
    file.motions.push_back(walk(30, 60.0f));   // 2 a frame
    bind(file);
    for (const bool additive : {false, true}) {
        unit.mPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
        ASSERT_TRUE(unit.setMotion(1, 0x001, 0.0f, 0.0f, 1.0f, additive ? u32{Layer::ATTR_ADDITIVE} : 0u));
        unit.getMotion(1)->mBlend = 0.5f;
        unit.move();
        unit.move();
        EXPECT_NEAR(unit.mPos.z, additive ? 11.0f : 6.0f, 1e-3f) << additive;
    }
}

TEST_F(MotionTest, JointsWithoutTracksTakeTheirBindPoseOrTheIdentityRest) {
    lmttest::File file;
    Motion m = walk(30, 300.0f);
    m.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 11, 4, 5, 6, 0));
    file.motions.push_back(m);
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    EXPECT_FLOAT_EQ(unit.mJoint[1].mTrans.x, 4.0f);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mTrans.y, 1.0f);  // the bind offset
    unit.mMotionCalcFlag |= uModel::CALC_REST_IDENTITY;
    unit.move();
    EXPECT_FLOAT_EQ(unit.mJoint[2].mTrans.y, 0.0f);
    EXPECT_FLOAT_EQ(unit.mJoint[1].mTrans.x, 4.0f);
}

TEST_F(MotionTest, LaterLayersBlendAddOrOverwriteOnlyTheJointsTheyDrive) {
    lmttest::File file;
    Motion base = walk(30, 0.0f);
    base.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 11, 2, 0, 0, 0));
    base.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 12, 0, 0, 8, 0));
    file.motions.push_back(base);
    Motion upper = walk(30, 0.0f);
    upper.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 11, 6, 1, 0, 0, 0.5f));
    file.motions.push_back(upper);
    bind(file);
    struct Case {
        u32 flags;
        f32 blend;
        f32 x, y;
    } cases[] = {
        {0, 1.0f, 4.0f, 0.5f},                               // halfway by the track weight
        {Layer::ATTR_ADDITIVE, 1.0f, 5.0f, 0.0f},            // + (sample - offset (0, 1, 0)) x 0.5
        {Layer::ATTR_OVERWRITE, 0.25f, 6.0f, 1.0f},          // weights ignored
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
        ASSERT_TRUE(unit.setMotion(1, 0x001, 0.0f, 0.0f, 1.0f, c.flags));
        unit.getMotion(1)->mBlend = c.blend;
        unit.move();
        EXPECT_NEAR(unit.mJoint[1].mTrans.x, c.x, 1e-5f) << c.flags;
        EXPECT_NEAR(unit.mJoint[1].mTrans.y, c.y, 1e-5f) << c.flags;
        EXPECT_FLOAT_EQ(unit.mJoint[2].mTrans.z, 8.0f) << c.flags;  // not driven by layer 1
    }
}

TEST_F(MotionTest, AnAdditiveScaleMultipliesByTheWeightedFactor) {
    lmttest::File file;
    Motion base = walk(30, 0.0f);
    file.motions.push_back(base);
    Motion add = walk(30, 0.0f);
    add.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_SCALE, 11, 2, 2, 2, 0, 0.5f));
    file.motions.push_back(add);
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    ASSERT_TRUE(unit.setMotion(1, 0x001, 0.0f, 0.0f, 1.0f, Layer::ATTR_ADDITIVE));
    unit.move();
    EXPECT_FLOAT_EQ(unit.mJoint[1].mScale.x, 1.5f);
    EXPECT_FLOAT_EQ(unit.mJoint[1].mScale.z, 1.5f);
    EXPECT_FLOAT_EQ(unit.mJoint[2].mScale.x, 1.0f);
}

TEST_F(MotionTest, ACrossFadeFadesTheCapturedPoseByTheCubeOfTheRest) {
    lmttest::File file;
    Motion base = walk(30, 0.0f);
    base.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 11, 0, 0, 0, 0));
    file.motions.push_back(base);
    Motion next = walk(30, 0.0f);
    next.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 11, 10, 0, 0, 0));
    file.motions.push_back(next);
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    EXPECT_FLOAT_EQ(unit.mJoint[1].mTrans.x, 0.0f);
    ASSERT_TRUE(unit.setMotion(1, 0x001, 10.0f, 0.0f, 1.0f, 0));
    // Update k shows the new pose faded by ((10 - k) / 10)^3 toward the old.
    for (int k = 1; k <= 10; ++k) {
        unit.move();
        const f32 rest = static_cast<f32>(10 - k) / 10.0f;
        const f32 w = rest * rest * rest;
        EXPECT_NEAR(unit.mJoint[1].mTrans.x, 10.0f * (1.0f - w), 1e-4f) << k;
    }
    EXPECT_EQ(unit.mpPoseSnapshot[1].mLayer, -1);
    EXPECT_FALSE(unit.getMotion(1)->mState & Layer::STATE_FADING);
}

TEST_F(MotionTest, EmptyingTheOnlyLayerFadesToTheRestPose) {
    lmttest::File file;
    Motion base = walk(30, 0.0f);
    base.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 11, 10, 0, 0, 0));
    file.motions.push_back(base);
    bind(file);
    unit.mMotionCalcFlag |= uModel::CALC_REST_IDENTITY;
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    EXPECT_FALSE(unit.setMotion(0, 0xFFFF, 10.0f, 0.0f, 1.0f, 0));
    unit.move();
    EXPECT_NEAR(unit.mJoint[1].mTrans.x, 10.0f * 0.729f, 1e-3f);
    for (int k = 0; k < 9; ++k) unit.move();
    EXPECT_NEAR(unit.mJoint[1].mTrans.x, 0.0f, 1e-5f);
}

TEST_F(MotionTest, AFrozenLayerKeepsItsFrameWhileItsFadeCounts) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    ASSERT_TRUE(unit.setMotion(1, 0x000, 4.0f, 7.0f, 1.0f, Layer::ATTR_FROZEN));
    for (int i = 0; i < 3; ++i) unit.move();
    EXPECT_FLOAT_EQ(unit.getMotion(1)->mFrame, 7.0f);
    EXPECT_FLOAT_EQ(unit.getMotion(1)->mInterCount, 1.0f);
}

TEST_F(MotionTest, KeyFrameChannelsInterpolateAndTruncate) {
    lmttest::File file;
    Motion m = walk(30, 0.0f);
    lmttest::KeyFrameTrack f;
    f.kind = 1;
    f.keys = {{1, 0, lmttest::floatBits(0.0f)}, {1, 10, lmttest::floatBits(4.0f)}};
    lmttest::KeyFrameTrack i;
    i.kind = 0;
    i.keys = {{1, 0, static_cast<uint32_t>(-3)}, {1, 10, 0u}};
    m.keyFrames = {f, i};
    file.motions.push_back(m);
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 5.0f, 1.0f, 0));
    EXPECT_FLOAT_EQ(unit.getMotion(0)->getKeyFrameFloat(0), 2.0f);
    EXPECT_EQ(unit.getMotion(0)->getKeyFrameInt(1), -2);  // -3 + trunc(1.5)
    unit.move();
    EXPECT_FLOAT_EQ(unit.getMotion(0)->getKeyFrameFloat(0), 2.4f);
    EXPECT_EQ(unit.getMotion(0)->mpKeyFrameWork[0].mPrev, lmttest::floatBits(2.0f));
}

TEST_F(MotionTest, SettingTheBlendNumberRebuildsTheWorkAndRestartsEveryLayer) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    unit.move();
    ASSERT_TRUE(unit.setBlendNum(0));
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(unit.getMotion(i)->mpJointWork, nullptr);
    ASSERT_TRUE(unit.setBlendNum(8));
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_NE(unit.getMotion(i)->mpJointWork, nullptr) << i;
        EXPECT_TRUE(unit.getMotion(i)->mState & Layer::STATE_PENDING) << i;
    }
    EXPECT_TRUE(unit.setMotion(7, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
}

TEST_F(MotionTest, AMirroredLayerPlaysThePartnersTracksReflected) {
    // Joints 11 and 12 mirror each other under the root 10, which has no partner.
    modtest::Model description = skeltest::chainModel(3);
    description.joints[2].parent = 0;
    description.joints[1].symmetry = 2;
    description.joints[2].symmetry = 1;
    lmttest::File file;
    Motion m = walk(30, 0.0f);
    float q[4];
    skeltest::yRotation(0.4f, q);
    m.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_ROTATION, 12, q[0], q[1], q[2], q[3]));
    m.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 12, 3, 1, 0, 0));
    m.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 10, 5, 0, 0, 0));
    file.motions.push_back(m);
    bind(file, description);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, Layer::ATTR_MIRROR));
    unit.move();
    const uModel::Joint& left = unit.mJoint[1];
    EXPECT_NEAR(left.mTrans.x, -3.0f, 1e-5f);
    EXPECT_NEAR(left.mTrans.y, 1.0f, 1e-5f);
    const f32 sign = left.mQuat.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(left.mQuat.y * sign, -q[1], 1e-5f);
    EXPECT_NEAR(left.mQuat.w * sign, q[3], 1e-5f);
    // The partner takes this joint's (absent) tracks: its bind offset.
    EXPECT_NEAR(unit.mJoint[2].mTrans.x, 0.0f, 1e-5f);
    EXPECT_NEAR(unit.mJoint[2].mTrans.y, 1.0f, 1e-5f);
    // Without a partner the joint plays its own track unmirrored.
    EXPECT_NEAR(unit.mJoint[0].mTrans.x, 5.0f, 1e-5f);
}

TEST_F(MotionTest, AChainEndBecomesADirectionFromItsAnchorAndALength) {
    // The control values are read as the motion wrote them: the hinge limb
    // solver, which would consume them, is held off for this test.
    struct HingeSolverOff {
        HingeSolverOff() { uModel::setLimbSolver(uModel::SOLVER_TYPE5, nullptr); }
        ~HingeSolverOff() { uModel::registerLimbSolvers(); }
    } hingeOff;
    lmttest::File file;
    Motion m = walk(30, 0.0f);
    lmttest::Track root = skeltest::constantTrack(rMotionList::USAGE_JOINT_ROTATION, 11, 0, 0, 0, 1);
    root.jointType = 5;
    m.tracks.push_back(root);
    m.tracks.push_back(skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 13, 3, 4, 0, 0));
    file.motions.push_back(m);
    Motion still = m;
    still.tracks.back() = skeltest::constantTrack(rMotionList::USAGE_JOINT_TRANSLATION, 13, 0, 0, 0, 0);
    file.motions.push_back(still);
    bind(file, 4);
    unit.mPos = KzVector3(100.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    EXPECT_EQ(unit.mJoint[2].mType, 2);
    EXPECT_EQ(unit.mJoint[3].mType, 20);
    EXPECT_NEAR(unit.mJoint[3].mTrans.x, 0.6f, 1e-5f);
    EXPECT_NEAR(unit.mJoint[3].mTrans.y, 0.8f, 1e-5f);
    EXPECT_NEAR(unit.mJoint[3].mLength, 5.0f, 1e-5f);
    EXPECT_TRUE(unit.mSolverEnable);
    // Sampled at the anchor: the zero direction and length 0.
    ASSERT_TRUE(unit.setMotion(0, 0x001, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    EXPECT_FLOAT_EQ(unit.mJoint[3].mTrans.x, 0.0f);
    EXPECT_FLOAT_EQ(unit.mJoint[3].mTrans.y, 0.0f);
    EXPECT_FLOAT_EQ(unit.mJoint[3].mLength, 0.0f);
}

TEST_F(MotionTest, SequenceSpansTakeEverySegmentTheyTouch) {
    lmttest::File file;
    Motion m = walk(30, 0.0f);
    m.sequences = true;
    m.sequence[1] = {{1u, 10}, {2u, 10}, {4u, 11}};
    file.motions.push_back(m);
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    const Layer& layer = *unit.getMotion(0);
    struct Case {
        s32 from, to;
        u32 bits;
    } cases[] = {{2, 5, 1u}, {8, 12, 3u}, {9, 10, 3u}, {12, 11, 2u}, {12, 5, 0u}, {25, 40, 4u}};
    for (const Case& c : cases) EXPECT_EQ(layer.getSequence(1, c.from, c.to), c.bits) << c.from << ".." << c.to;
    EXPECT_EQ(layer.getSequence(0, 0, 30), 0u);  // a track without segments
}

TEST_F(MotionTest, PlayingBackwardsWrapsAndMovesTheRootTheOtherWay) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 1.0f, -1.0f, 0));
    unit.move();
    const Layer& layer = *unit.getMotion(0);
    EXPECT_FLOAT_EQ(layer.mFrame, 0.0f);
    EXPECT_TRUE(layer.isEnding());  // the next step passes the start
    for (int i = 0; i < 3; ++i) {
        const f32 before = unit.mPos.z;
        unit.move();
        EXPECT_NEAR(unit.mPos.z - before, -10.0f, 1e-3f) << i;
        if (i == 0) {
            EXPECT_TRUE(layer.isEnd());
        }
    }
}

TEST_F(MotionTest, ReplacingAListRestartsItsLayersAndKeepsTheCount) {
    lmttest::File file;
    file.motions.push_back(walk(30, 300.0f));
    bind(file);
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.move();
    const s32 refs = list->get()->getRefCount();
    EXPECT_TRUE(unit.setMotionList(list->get(), 0));
    EXPECT_EQ(list->get()->getRefCount(), refs);
    EXPECT_EQ(unit.getMotion(0)->mState, Layer::STATE_PENDING);
    EXPECT_TRUE(unit.getMotion(0)->hasMotion());
    EXPECT_TRUE(unit.setMotionList(nullptr, 0));
    EXPECT_EQ(list->get()->getRefCount(), refs - 1);
    unit.move();  // the pending layer finds no motion and starts with no tracks
    EXPECT_EQ(unit.getMotion(0)->getSequence(0, 0, 30), 0u);
}

TEST_F(MotionTest, ALayerCountSetBeforeBindingSizesTheKeyFrameBlock) {
    lmttest::File file;
    Motion m = walk(30, 0.0f);
    lmttest::KeyFrameTrack f;
    f.kind = 1;
    f.keys = {{1, 0, lmttest::floatBits(1.0f)}, {1, 30, lmttest::floatBits(31.0f)}};
    m.keyFrames = {f, f, f, f};
    file.motions.push_back(m);
    // The block made for four layers at the first binding is not reused
    // after the count grows while unbound.
    modtest::LoadedModel first(skeltest::chainModel(3));
    unit.setModel(first.get());
    unit.setModel(nullptr);
    ASSERT_TRUE(unit.setBlendNum(8));
    bind(file);
    ASSERT_TRUE(unit.setMotion(7, 0x000, 0.0f, 3.0f, 1.0f, 0));
    EXPECT_FLOAT_EQ(unit.getMotion(7)->getKeyFrameFloat(3), 4.0f);
    unit.move();
    EXPECT_FLOAT_EQ(unit.getMotion(7)->getKeyFrameFloat(3), 5.0f);
}

TEST_F(MotionTest, AStepOfCountlessLoopsEndsInsideTheLoop) {
    // Stepping 1e9 frames over a loop of 2 frames: one wrap at a time would
    // never end (the frame no longer changes in single precision).
    lmttest::File file;
    file.motions.push_back(walk(2, 20.0f));
    bind(file);
    for (const f32 speed : {1e9f, -1e9f}) {
        ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, speed, 0));
        unit.move();
        unit.move();
        const Layer& layer = *unit.getMotion(0);
        EXPECT_GE(layer.mFrame, 0.0f) << speed;
        EXPECT_LE(layer.mFrame, 2.0f) << speed;
        EXPECT_TRUE(layer.isEnd()) << speed;
    }
}

}  // namespace
