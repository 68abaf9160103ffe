// Twist joints: the measured twist, its share on the twist joint, the
// continuity across +-pi, sleeping, missing joints and the "jex" file.
#include "prog/game/chara/cJointEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "tests/prog/game/chara/JointFixture.h"

namespace joint_test {
namespace {

constexpr f32 kJexDeg = 0.017453292f;

KzVector3 quatAboutX(f32 a) { return KzVector3(std::sin(a * 0.5f), 0.0f, 0.0f, std::cos(a * 0.5f)); }

class JointExTest : public ::testing::Test {
protected:
    void SetUp() override {
        gbNewTwistCheck0 = true;
        table = new rJointEx;
        cJointTwist t;
        t.mTwistJointNo = 11;
        t.mSourceJointNo = 12;
        t.mAxis = 0;
        t.mRatio = 0.5f;
        table->addTwist(t);
        jex.setModel(&m.unit);
        jex.setResource(table);
        m.joint(11).mTrans = KzVector3(0.0f, 1.0f, 0.0f);
    }
    void TearDown() override {
        jex.setResource(nullptr);
        table->release();
        gbNewTwistCheck0 = true;
    }
    // The twist joint's turn about X after a pass with the source at `a`.
    f32 turnFor(f32 a) {
        m.joint(12).mQuat = quatAboutX(a);
        EXPECT_TRUE(jex.update());
        const KzMatrix& w = m.joint(11).mWmat;
        return std::atan2(w.m[1][2], w.m[1][1]);
    }

    JointModel m;
    rJointEx* table = nullptr;
    cJointEx jex;
};

// Records the tags of the blocks that pass through it; the default
// allocator does the work.
class JexTagAllocator : public KzAllocator {
public:
    void* allocate(size_t size, u32 align, u32 d0, u32 d1) override {
        return getDefaultAllocator()->allocate(size, align, d0, d1);
    }
    void* allocateTagged(size_t size, u32 align, u32 tag) override {
        void* block = getDefaultAllocator()->allocate(size, align, tag, 0);
        if (block) live.push_back({block, tag});
        return block;
    }
    void free(void* block) override {
        for (size_t i = 0; i < live.size(); ++i) {
            if (live[i].first == block) live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        getDefaultAllocator()->free(block);
    }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }
    std::vector<std::pair<void*, u32>> live;
};

TEST_F(JointExTest, ObjectAndAnglesLiveInTheClassHeapUnderItsId) {
    JexTagAllocator heap;
    // The heap the class's descriptor names (the program's table assigns it).
    const u32 slot = cJointEx::DTI.getAllocatorIndex();
    KzAllocator* saved = getAllocator(slot);
    setAllocator(slot, &heap);
    cJointEx* twist = new cJointEx;
    ASSERT_NE(twist, nullptr);
    twist->setResource(table);
    // The object and its one-angle block, both under the class id.
    ASSERT_EQ(heap.live.size(), 2u);
    for (const auto& block : heap.live) EXPECT_EQ(block.second, cJointEx::DTI.getID());
    EXPECT_EQ(heap.live[0].first, static_cast<void*>(twist));
    EXPECT_EQ(twist->getPrevAngleCount(), 1u);
    EXPECT_EQ(twist->getPrevAngle(0), 0.0f);
    twist->setResource(nullptr);
    EXPECT_EQ(heap.live.size(), 1u);
    delete twist;
    EXPECT_TRUE(heap.live.empty());
    setAllocator(slot, saved);
}

TEST_F(JointExTest, TwistJointTakesItsShareOfTheSourceTwist) {
    KzMatrix parent = KzMatrix::identity();
    parent.m[3][0] = 5.0f;
    m.joint(10).mWmat = parent;
    m.joint(12).mQuat = quatAboutX(30 * kJexDeg);
    ASSERT_TRUE(jex.update());
    KzMatrix expected = axisTurn(0, 15 * kJexDeg);
    expected.m[3][0] = 5.0f, expected.m[3][1] = 1.0f;
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, expected));
    EXPECT_NEAR(jex.getPrevAngle(0), 30 * kJexDeg, 1e-5f);

    // Ratio 0: the joint is rebuilt from its local matrix and parent only.
    cJointTwist* zero = const_cast<cJointTwist*>(table->getTwist(0));
    zero->mRatio = 0.0f;
    jex.update();
    KzMatrix plain = KzMatrix::identity();
    plain.m[3][0] = 5.0f, plain.m[3][1] = 1.0f;
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, plain));
}

TEST_F(JointExTest, TwistStaysContinuousAcrossHalfTurn) {
    struct {
        bool newCheck;
        f32 next;      // the source's twist on the second frame
        f32 used;      // the angle the share is taken of
        f32 stored;    // the previous angle afterwards
    } cases[] = {
        {true, -170.0f, 190.0f, 170.0f},
        {true, -60.0f, -60.0f, -60.0f},
        {false, -60.0f, 300.0f, 170.0f},
    };
    for (const auto& c : cases) {
        gbNewTwistCheck0 = c.newCheck;
        jex.reset();
        turnFor(170 * kJexDeg);
        ASSERT_NEAR(jex.getPrevAngle(0), 170 * kJexDeg, 1e-4f);
        const f32 turn = turnFor(c.next * kJexDeg);
        const f32 expected = std::remainder(0.5f * c.used * kJexDeg, 6.2831855f);
        EXPECT_NEAR(turn, expected, 1e-4f) << c.next;
        EXPECT_NEAR(jex.getPrevAngle(0), c.stored * kJexDeg, 1e-4f) << c.next;
    }
}

TEST_F(JointExTest, SleepAndMissingJointsLeaveMatricesAlone) {
    KzMatrix marked = KzMatrix::identity();
    marked.m[3][2] = 7.0f;
    m.joint(11).mWmat = marked;
    m.joint(12).mQuat = quatAboutX(0.4f);
    jex.Sleep = true;
    EXPECT_FALSE(jex.update());
    jex.Sleep = false;
    jex.SleepTwist = true;
    EXPECT_FALSE(jex.update());
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, marked));
    jex.SleepTwist = false;

    const_cast<cJointTwist*>(table->getTwist(0))->mSourceJointNo = 40;  // no such joint
    EXPECT_TRUE(jex.update());
    EXPECT_TRUE(matrixNear(m.joint(11).mWmat, marked));

    cJointEx bare;
    EXPECT_FALSE(bare.update());
}

Bytes jexFile(u32 tag, u32 version, u32 count, u32 dataSize, u32 records) {
    Bytes b;
    putU32(b, tag);
    putU32(b, version);
    putU32(b, count);
    putU32(b, dataSize);
    for (u32 i = 0; i < records; ++i) {
        putU32(b, 11);
        putU32(b, 12 + i);
        putU32(b, 2);
        putF32(b, 0.25f);
        putU32(b, 0xA0 + i);
        putU32(b, 0xB0 + i);
    }
    return b;
}

TEST(JointExFile, LoadsRecordsAndRefusesWhatRunsPastThem) {
    rJointEx r;
    ASSERT_TRUE(loadBytes(r, jexFile(rJointEx::TAG, 16, 2, 64, 2)));
    ASSERT_EQ(r.getEntryCount(0), 2u);
    EXPECT_EQ(r.getEntryCount(1), 0u);
    EXPECT_EQ(r.getEntry(0, 2), nullptr);
    EXPECT_EQ(r.getEntry(1, 0), nullptr);
    const cJointTwist* t = r.getTwist(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mSourceJointNo, 13u);
    EXPECT_EQ(t->mAxis, 2u);
    EXPECT_FLOAT_EQ(t->mRatio, 0.25f);
    EXPECT_EQ(t->mReserved[1], 0xB1u);

    // Written back: data size count x 28 rounded up to 16, reserved words kept.
    const Bytes saved = saveBytes(r);
    EXPECT_EQ(saved, jexFile(rJointEx::TAG, 16, 2, 64, 2));

    struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"tag", jexFile(0x0078656B, 16, 1, 32, 1)},
        {"version", jexFile(rJointEx::TAG, 17, 1, 32, 1)},
        {"data size below the records", jexFile(rJointEx::TAG, 16, 2, 40, 2)},
        {"count past the stream", jexFile(rJointEx::TAG, 16, 3, 96, 2)},
        {"huge count", jexFile(rJointEx::TAG, 16, 0xFFFFFFFF, 0xFFFFFFFF, 1)},
        {"no header", Bytes{0x6A, 0x65}},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(loadBytes(r, c.bytes)) << c.what;
        EXPECT_EQ(r.getEntryCount(0), 0u) << c.what;
    }
}

}  // namespace
}  // namespace joint_test
