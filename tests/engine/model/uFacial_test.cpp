#include "engine/model/uFacial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/rFacialAnimation.h"
#include "tests/engine/model/FcaFileWriter.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

class rFacialTestPattern : public rFacialPattern {
    KZ_DTI_DECLARE(rFacialTestPattern)
public:
    struct Entry {
        u8 kind, usage, jointNo;
        std::vector<KzVector3> data;
    };
    explicit rFacialTestPattern(std::vector<Entry> entries = {}) : mEntries(std::move(entries)) {
        for (const Entry& e : mEntries) {
            mRecords.push_back(Record{e.kind, e.usage, e.jointNo, e.data.data(), static_cast<u32>(e.data.size())});
        }
    }
    u32 getRecordNum() const override { return static_cast<u32>(mRecords.size()); }
    const Record* getRecord(u32 i) const override { return i < mRecords.size() ? &mRecords[i] : nullptr; }

    std::vector<Entry> mEntries;
    std::vector<Record> mRecords;
};
KZ_DTI_DEFINE(rFacialTestPattern, rFacialPattern, 0, 0);

class rFacialOther : public cResource {
    KZ_DTI_DECLARE(rFacialOther)
};
KZ_DTI_DEFINE(rFacialOther, cResource, 0, 0);

KzVector3 v3(float x, float y, float z, float w = 0.0f) { return KzVector3(x, y, z, w); }

rFacialAnimation* loadFca(const fcatest::File& file, const char* path = "face\\anim\\smile") {
    fcatest::Bytes bytes = fcatest::write(file);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* a = new rFacialAnimation;
    a->setPath(path);
    EXPECT_TRUE(a->load(&in));
    return a;
}

// Tracks that hold one value each (no keys: the default value).
fcatest::File constantTracks(std::vector<float> values, int eyeRight = 200, int eyeLeft = 201) {
    fcatest::File f;
    f.frames = 100;
    f.eyeRight = eyeRight, f.eyeLeft = eyeLeft;
    for (float v : values) {
        fcatest::Track t;
        t.defaultValue = v;
        f.tracks.push_back(t);
    }
    return f;
}

::testing::AssertionResult near4(const KzVector3& a, const KzVector3& b, float eps = 1e-5f) {
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps &&
        std::fabs(a.w - b.w) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// Joints 10..13 in a chain; joint 10 is the root.
struct FacialFixture : ::testing::Test {
    FacialFixture() {
        unit.setModel(model.get());
        unit.setState(cUnit::STATE_ACTIVE);
        facial.mpModel = &unit;
    }
    ~FacialFixture() override {
        facial.setPattern(nullptr);
        facial.setAnimation(nullptr);
        unit.setModel(nullptr);
    }
    uModel::Joint& joint(u32 no) { return unit.mJoint[unit.getJointNoMap()[no]]; }
    void bind(rFacialTestPattern* pattern, rFacialAnimation* animation) {
        facial.setPattern(pattern);
        facial.setAnimation(animation);
        pattern->release();
        animation->release();
    }

    modtest::LoadedModel model{skeltest::chainModel(4)};
    uModel unit;
    uFacial facial;
};

TEST_F(FacialFixture, BasePoseThenWeightedPoses) {
    using E = rFacialTestPattern::Entry;
    auto* pattern = new rFacialTestPattern({
        // Channels 4, 5, 6 weigh 0.5, 1 and 5e-10.
        E{1, 1, 11, {v3(1, 0, 0), v3(3, 0, 0), v3(1, 0, 0), v3(100, 0, 0)}},
        E{1, 1, 10, {v3(0, 2, 0), v3(0, 9, 0)}},               // root: base pose only
        E{0, 2, 12, {v3(2, 2, 2)}},                            // one scale for every channel
        E{1, 1, 13, {v3(0, 0, 1), v3(0, 0, 3)}},               // channel 5 lies past its data
        E{3, 0, 11, {v3(0, 0, 0, -1), v3(0.2f, 0, 0, 1), v3(0, 0, 0, 1)}},  // base negated toward the joint
        E{1, 1, 99, {v3(7, 7, 7)}},                            // no such joint
        E{1, 5, 11, {v3(7, 7, 7)}},                            // unknown usage
    });
    bind(pattern, loadFca(constantTracks({0, 0, 0, 0, 0.5f, 1.0f, 5e-10f})));
    facial.move();
    EXPECT_TRUE(near4(joint(11).mTrans, v3(2, 0, 0)));
    EXPECT_TRUE(near4(joint(10).mTrans, v3(0, 2, 0)));
    EXPECT_TRUE(near4(joint(12).mScale, v3(2, 2, 2)));
    EXPECT_TRUE(near4(joint(13).mTrans, v3(0, 0, 2)));
    EXPECT_TRUE(near4(joint(11).mQuat, v3(0.1f, 0, 0, 1)));
    ASSERT_EQ(facial.getWorkNum(), 7u);
    EXPECT_TRUE(near4(facial.getWork()[4].mQuat, v3(0, 0, 0, 1)));
    // The joint matrices were rebuilt from the new pose.
    EXPECT_NEAR(joint(10).mWmat.m[3][1], 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(facial.mFrame, 1.0f);
}

TEST_F(FacialFixture, EyesReadOnlyTheChannelsTheAnimationHas) {
    using E = rFacialTestPattern::Entry;
    auto* pattern = new rFacialTestPattern({E{3, 0, 12, {v3(0, 0, 0, 1)}}, E{3, 0, 13, {v3(0, 0, 0, 1)}}});
    joint(13).mQuat = v3(0, 1, 0, 0);
    // Two tracks: the right eye turns, the left eye's channels 2 and 3 read 0.
    bind(pattern, loadFca(constantTracks({0.5f, 0.25f}, 12, 13)));
    facial.move();
    KzMatrix r;
    r.setRotationXYZ(v3(0.5f, 0.25f, 0), v3(0, 0, 0));
    KzVector3 expected = matrixToQuaternion(r);
    EXPECT_TRUE(near4(joint(12).mQuat, expected));
    EXPECT_TRUE(near4(joint(13).mQuat, v3(0, 0, 0, 1)));  // base pose, no turn

    // The eye switch leaves both eyes alone.
    fcatest::File off = constantTracks({0.5f, 0.25f}, 12, 13);
    off.eyeOff = 1;
    facial.setAnimation(nullptr);
    rFacialAnimation* animation = loadFca(off);
    facial.setAnimation(animation);
    animation->release();
    joint(12).mQuat = v3(0, 0, 1, 0);
    facial.move();
    EXPECT_TRUE(near4(joint(12).mQuat, v3(0, 0, 1, 0)));
}

TEST_F(FacialFixture, FrameEndsLoopsAndStops) {
    auto* pattern = new rFacialTestPattern;
    fcatest::File f = constantTracks({0, 0});
    f.tracks[0].keys = {fcatest::key(0, 2, 0), fcatest::key(50, 2, 1), fcatest::key(90, 2, 0)};
    bind(pattern, loadFca(f));
    struct Case {
        bool loop;
        float start, speed, frame;
        s32 key;
    };
    const Case cases[] = {
        {false, 99.0f, 1.0f, 99.0f, 2},  // reaches 100: held at 99
        {true, 99.0f, 1.5f, 0.5f, 0},    // 100.5 wraps to 0.5, keys restart
        {true, 49.5f, 1.0f, 50.5f, 0},   // integer part 50 is not past key 1's frame
        {true, 50.5f, 1.0f, 51.5f, 1},
    };
    for (const Case& c : cases) {
        facial.mLoop = c.loop;
        facial.mSpeed = c.speed;
        facial.setFrame(c.start);
        facial.move();
        EXPECT_FLOAT_EQ(facial.mFrame, c.frame) << c.start;
        EXPECT_EQ(facial.getKeyIndex(0), c.key) << c.start;
    }
    // Paused: the frame holds.
    facial.mPause = true;
    facial.move();
    EXPECT_FLOAT_EQ(facial.mFrame, 51.5f);
}

TEST_F(FacialFixture, MissingPiecesAndResourceRules) {
    EXPECT_EQ(facial.getEyeJointNumRight(), -1);
    EXPECT_EQ(facial.getEyeJointNumLeft(), 0);
    EXPECT_STREQ(facial.getName(), "uFacial");
    // Without a pattern nothing runs.
    rFacialAnimation* animation = loadFca(constantTracks({0, 0, 0, 0, 1}, 12, 13));
    facial.setAnimation(animation);
    animation->release();
    facial.move();
    EXPECT_EQ(facial.mFrame, 0.0f);
    EXPECT_EQ(facial.getEyeJointNumRight(), 12);
    EXPECT_STREQ(facial.getName(), "smile");

    // A resource that is not a pattern is refused.
    rFacialOther other;
    facial.setPattern(&other);
    EXPECT_EQ(facial.getPattern(), nullptr);
    using E = rFacialTestPattern::Entry;
    auto* one = new rFacialTestPattern({E{1, 1, 11, {v3(1, 0, 0)}}});
    facial.setPattern(one);
    EXPECT_EQ(one->getRefCount(), 2);
    facial.setPattern(one);  // the same again: no second reference
    EXPECT_EQ(one->getRefCount(), 2);
    EXPECT_EQ(facial.getWorkNum(), 1u);
    auto* two = new rFacialTestPattern({E{1, 1, 11, {v3(1, 0, 0)}}, E{1, 1, 12, {v3(1, 0, 0)}}});
    facial.setPattern(two);
    EXPECT_EQ(facial.getWorkNum(), 2u);
    EXPECT_EQ(one->getRefCount(), 1);
    one->release();
    two->release();

    // A model that leaves service is dropped.
    unit.setState(cUnit::STATE_DYING);
    facial.move();
    EXPECT_EQ(facial.mpModel, nullptr);
    EXPECT_EQ(facial.mFrame, 0.0f);
}

}  // namespace
