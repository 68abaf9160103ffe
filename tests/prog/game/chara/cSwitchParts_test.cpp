// Switch motion and switch parts: the switch bits and their value tables,
// the allow mask, the request stacks with their deferred removals, the
// sequence stack and the "swmt" and "swp" files.
#include "prog/game/chara/cSwitchParts.h"

#include <gtest/gtest.h>

#include "prog/game/chara/cSwitchMotion.h"
#include "tests/prog/game/chara/JointFixture.h"

namespace joint_test {
namespace {

u32 partsWord(const uModel& model, u32 w) { return model.getPartsWord(w); }

TEST(SwitchMotion, PicksTheFirstAllowedSwitchBitFromTheTop) {
    JointModel m;
    SequenceTable table;
    table.set(30, 4);
    table.set(25, 2);
    uModel::Motion* src = m.unit.getMotion(0);
    src->mSequence[1] = 1u << 30 | 1u << 25;
    src->mpSequenceTrack[1] = &table.track;

    auto* res = new rSwitchMotion;
    res->getRecord(0).mAllowMask[0] = 1u << 2;
    cSwitchMotion sw;
    sw.setModel(&m.unit);
    sw.setResource(res);
    res->release();
    sw.request(7, 0, 1, 2, 6.0f, 0.75f, 10, 0xFFFF);
    sw.update();
    ASSERT_EQ(m.unit.starts.size(), 1u);
    EXPECT_EQ(m.unit.starts[0].id, 0x10Cu);
    EXPECT_EQ(m.unit.starts[0].layer, 2u);
    EXPECT_FLOAT_EQ(m.unit.starts[0].frames, 6.0f);
    EXPECT_FLOAT_EQ(m.unit.getMotion(2)->mBlend, 0.75f);

    // The same choice starts nothing again; the blend is still kept.
    m.unit.getMotion(2)->mBlend = 0.1f;
    sw.update();
    EXPECT_EQ(m.unit.starts.size(), 1u);
    EXPECT_FLOAT_EQ(m.unit.getMotion(2)->mBlend, 0.75f);

    // No usable bit, or a value of 128 and more even with every bit allowed: no motion.
    for (u32 w = 0; w < 4; ++w) res->getRecord(0).mAllowMask[w] = w == 0 ? 0u : ~0u;
    sw.update();
    EXPECT_EQ(m.unit.starts.back().id, 0xFFFFu);
    res->getRecord(0).mAllowMask[0] = ~0u;
    table.set(30, 128);
    table.set(25, 200);
    m.unit.getMotion(2)->mMotionNo = 0x10C;
    sw.update();
    EXPECT_EQ(m.unit.starts.back().id, 0xFFFFu);

    // An inactive slot drives nothing.
    sw.setActive(7, false);
    const size_t before = m.unit.starts.size();
    m.unit.getMotion(2)->mMotionNo = 0x10C;
    sw.update();
    EXPECT_EQ(m.unit.starts.size(), before);
}

TEST(SwitchMotion, RequestsFillSlotsByKeyThenFreeSlotsAndDropTheRest) {
    cSwitchMotion sw;
    for (u32 k = 1; k <= 8; ++k) sw.request(k, 0, 0, 1, 10.0f, 1.0f, 0, 0xFFFF);
    sw.request(3, 2, 5, 4, 1.0f, 0.5f, 1, 9);  // the slot of key 3 again
    EXPECT_EQ(sw.getSlot(2).mListNo, 5);
    sw.request(99, 0, 0, 1, 10.0f, 1.0f, 0, 0xFFFF);  // all eight busy: dropped
    for (u32 i = 0; i < 8; ++i) EXPECT_NE(sw.getSlot(i).mKey, 99u);
    sw.setActive(5, false);
    sw.request(99, 0, 0, 1, 10.0f, 1.0f, 0, 0xFFFF);
    EXPECT_EQ(sw.getSlot(4).mKey, 99u);
    sw.setSourceLayer(99, 3);
    EXPECT_EQ(sw.getSlot(4).mSrcLayer, 3);
}

class SwitchPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        res = new rSwitchParts;
        const u32 one[4] = {1u << 1, 0, 0, 0};
        const u32 five[4] = {1u << 5, 0, 0, 0};
        const u32 seven[4] = {1u << 7, 0, 0, 0};
        const u32 nine[4] = {1u << 9, 0, 0, 0};
        res->addParam("One", one);
        res->addParam("Five", five);
        res->addParam("Seven", seven);
        res->addParam("Nine", nine);
        parts.setResource(res);
        res->release();
        parts.setModel(&m.unit);
    }
    static u32 key(const char* name) { return rSwitchParts::keyOf(name); }

    JointModel m;
    rSwitchParts* res = nullptr;
    cSwitchParts parts;
};

TEST_F(SwitchPartsTest, ShownPartsAreTheUnionOfTheGroupTops) {
    for (u32 w = 0; w < 16; ++w) EXPECT_EQ(partsWord(m.unit, w), w < 4 ? ~0u : 0u) << w;
    parts.setParts(key("One"), 0);
    parts.pushParts(key("Five"), 1);
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1 | 1u << 5);
    parts.removeParts(key("Five"), 1);
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1);
    // A key without a set adds nothing.
    parts.pushParts(0x1234, 1);
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1);
    EXPECT_FALSE(parts.hasParts(0x1234));
    EXPECT_TRUE(parts.hasParts(key("Default")));
}

TEST_F(SwitchPartsTest, RemovalBelowTheTopWaitsUntilItComesUp) {
    parts.setParts(key("One"), 0);
    parts.pushParts(key("Five"), 1);
    parts.pushParts(key("Nine"), 1);
    parts.removeParts(key("Five"), 1);  // below the top: marked only
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1 | 1u << 9);
    EXPECT_TRUE(parts.getStack(cSwitchParts::STACK_GROUP1).mEntries[0].mRemove);
    parts.removeParts(key("Nine"), 1);  // the top: popped, the marked one shows again
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1 | 1u << 5);
    parts.update();
    EXPECT_TRUE(parts.getStack(cSwitchParts::STACK_GROUP1).empty());
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1);
}

TEST_F(SwitchPartsTest, SeventhPushReplacesTheSixthKey) {
    const char* names[7] = {"One", "Five", "Seven", "Nine", "One", "Five", "Nine"};
    for (const char* n : names) parts.pushParts(key(n), 1);
    const cSwitchParts::PartsRequestStack& s = parts.getStack(cSwitchParts::STACK_GROUP1);
    EXPECT_EQ(s.mTop, 5);
    EXPECT_EQ(s.mEntries[5].mKey, key("Nine"));
    EXPECT_EQ(s.mEntries[4].mKey, key("One"));
}

TEST_F(SwitchPartsTest, SequenceSetShowsOnlyThePartsItsSwitchBitsName) {
    SequenceTable table;
    table.set(31, 3);
    table.set(26, 7);
    uModel::Motion* layer = m.unit.getMotion(0);
    layer->mpSequenceTrack[1] = &table.track;
    parts.setParts(key("One"), 0);
    parts.pushSequence(key("Seven"));
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1);  // no switch bits: part 7 hidden

    layer->mSequence[1] = 1u << 31 | 1u << 26;
    parts.update();
    EXPECT_EQ(partsWord(m.unit, 0), 1u << 1 | 1u << 7);  // part 3 is not in the set

    // Values of 128 and more are never parts, even for a set of every part.
    table.set(26, 128);
    parts.pushSequence(key("Default"));
    for (u32 w = 0; w < 4; ++w) EXPECT_EQ(partsWord(m.unit, w), w == 0 ? 1u << 3 : 0u) << w;
}

Bytes swpFile(u32 count, const char* names[], u32 lengthBias = 0, bool zero = true) {
    Bytes b;
    putU32(b, rSwitchParts::TAG);
    putU32(b, rSwitchParts::VERSION);
    putU32(b, count);
    for (u32 i = 0; i < count; ++i) {
        for (u32 w = 0; w < 4; ++w) putU32(b, w == 0 ? 1u << i : 0u);
        const u32 n = static_cast<u32>(std::strlen(names[i]));
        putU32(b, n + lengthBias);
        for (u32 c = 0; c < n; ++c) b.push_back(static_cast<u8>(names[i][c]));
        b.push_back(zero ? 0 : 'x');
    }
    return b;
}

TEST(SwitchPartsFile, LoadsNamedSetsAndRefusesBrokenOnes) {
    const char* names[2] = {"Arm", "Hat"};
    rSwitchParts r;
    ASSERT_TRUE(loadBytes(r, swpFile(2, names)));
    ASSERT_EQ(r.getCount(), 2u);  // the two built-in sets are gone
    const u32* hat = r.findParts(rSwitchParts::keyOf("Hat"));
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat[0], 2u);
    EXPECT_EQ(r.findParts(rSwitchParts::keyOf("Default")), nullptr);
    EXPECT_EQ(saveBytes(r), swpFile(2, names));

    Bytes wrongTag = swpFile(2, names);
    wrongTag[0] ^= 1;
    Bytes wrongVersion = swpFile(2, names);
    wrongVersion[4] = 16;
    Bytes countPast = swpFile(2, names);
    countPast[8] = 3;
    Bytes huge = swpFile(2, names);
    for (int i = 8; i < 12; ++i) huge[i] = 0xFF;
    struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"tag", wrongTag},
        {"version", wrongVersion},
        {"count past the stream", countPast},
        {"huge count", huge},
        {"name length past the stream", swpFile(2, names, 1000)},
        {"name without its zero byte", swpFile(2, names, 0, false)},
        {"length off by one", swpFile(1, names, 1)},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(loadBytes(r, c.bytes)) << c.what;
        EXPECT_EQ(r.getCount(), 0u) << c.what;
    }
}

TEST(SwitchMotionFile, LoadsEightRecordsAndRefusesShortOrForeignFiles) {
    Bytes good;
    putU32(good, rSwitchMotion::TAG);
    putU32(good, rSwitchMotion::VERSION);
    for (u32 r = 0; r < 8; ++r) {
        for (u32 w = 0; w < 4; ++w) putU32(good, r * 4 + w);
        putU32(good, 100 + r);
    }
    rSwitchMotion res;
    ASSERT_TRUE(loadBytes(res, good));
    EXPECT_EQ(res.getRecord(3).mAllowMask[2], 14u);
    ASSERT_NE(res.findRecord(105), nullptr);
    EXPECT_EQ(res.findRecord(105)->mAllowMask[0], 20u);
    EXPECT_EQ(res.findRecord(7), nullptr);
    EXPECT_EQ(saveBytes(res), good);

    Bytes shortFile(good.begin(), good.end() - 1);
    Bytes wrongVersion = good;
    wrongVersion[4] = 17;
    for (const Bytes& b : {shortFile, wrongVersion}) {
        EXPECT_FALSE(loadBytes(res, b));
        EXPECT_EQ(res.findRecord(105), nullptr);
    }
}

}  // namespace
}  // namespace joint_test
