#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/unit/sUnit.h"
#include "prog/system/utility/KzDataRWHelper.h"
#include "prog/system/utility/angle.h"
#include "prog/system/utility/cBitSet.h"
#include "prog/system/utility/cFormatVersion.h"
#include "prog/system/utility/cInputRepeat.h"
#include "prog/system/utility/cMoveLineIterator.h"
#include "prog/system/utility/cPosInterpolate.h"
#include "prog/system/utility/float16.h"
#include "prog/system/utility/game_random.h"
#include "prog/system/utility/tiny_timer.h"
#include "tests/support/Stops.h"

using namespace testsupport;

namespace {

constexpr f32 kPi = 3.1415927f;

TEST(UtilityFloat16, PacksAndUnpacks) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct {
        f32 value;
        u16 word;
        f32 back;
    } cases[] = {
        {1.0f, 0x001E, 1.0f},          {3.14159274f, 0x9220, 3.140625f}, {-2.5f, 0x4021, -2.5f},
        {65504.0f, 0xFFFC, 65504.0f},  {-1e-5f, 0x0000, 0.0f},           {inf, 0x003E, inf},
        {0.0f, 0x0000, 0.0f},          {-0.0f, 0x0001, -0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packFloat16(c.value), c.word) << c.value;
        EXPECT_EQ(unpackFloat16(c.word), c.back) << c.value;
    }
    EXPECT_TRUE(std::signbit(unpackFloat16(packFloat16(-0.0f))));
    EXPECT_TRUE(std::isnan(unpackFloat16(packFloat16(70000.0f))));
    // Beyond the exponent field: saturated, never a small number.
    EXPECT_FALSE(std::isfinite(unpackFloat16(packFloat16(1.0e9f))));
    EXPECT_FALSE(std::isfinite(unpackFloat16(packFloat16(-3.0e38f))));
}

TEST(UtilityAngle, WrapNormaliseAndSubtract) {
    EXPECT_FLOAT_EQ(normalizeAngle(kPi), kPi);
    EXPECT_NEAR(normalizeAngle(3 * kPi + 0.5f), -kPi + 0.5f, 1e-5f);
    EXPECT_EQ(normalizeAngle(std::numeric_limits<f32>::quiet_NaN()), 0.0f);
    EXPECT_EQ(normalizeAngle(std::numeric_limits<f32>::infinity()), 0.0f);
    EXPECT_FLOAT_EQ(wrapAngle(kPi), -kPi);
    EXPECT_NEAR(wrapAngle(-2 * kPi), 0.0f, 1e-6f);
    EXPECT_NEAR(wrapAngle(7.0f), 7.0f - 2 * kPi, 1e-5f);
    EXPECT_NEAR(wrapAngle(-4.0f), -4.0f + 2 * kPi, 1e-5f);
    EXPECT_NEAR(subAngle(kPi - 0.1f, -kPi + 0.1f), -0.2f, 1e-5f);
    EXPECT_NEAR(subAngle(0.5f, 0.2f), 0.3f, 1e-6f);
    EXPECT_NEAR(calcAngleY({1, 5, 1}, {1, 0, 4}), 0.0f, 1e-6f);
    EXPECT_NEAR(calcAngleY({0, 0, 0}, {2, 0, 0}), kPi / 2, 1e-6f);
    EXPECT_TRUE(isZeroVector3(1e-4f, 0, 0));
    EXPECT_FALSE(isZeroVector2(1e-3f, 0));
    f32 out = -1;
    EXPECT_FALSE(approachValue(&out, 0.0f, 1.0f, 0.25f));
    EXPECT_FLOAT_EQ(out, 0.25f);
    EXPECT_TRUE(approachValue(&out, 0.9f, 1.0f, 0.25f));
    EXPECT_FLOAT_EQ(out, 1.0f);
    EXPECT_FALSE(approachValue(&out, 1.0f, 0.0f, 0.25f));
    EXPECT_FLOAT_EQ(out, 0.75f);
    EXPECT_FALSE(approachValue(&out, 0.3f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(out, 0.3f);
    EXPECT_TRUE(approachValue(nullptr, 2.0f, 2.0f, 1.0f));
    KzVector3 q;
    setQuatAxisAngle(&q, {0, 2, 0}, kPi);
    EXPECT_NEAR(q.y, 2.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);
    EXPECT_NEAR(easeReturn(0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR(easeReturn(1.0f), 1.0f, 1e-6f);
}

TEST(UtilityBitSet, Operations) {
    cBitSet fresh;
    EXPECT_FALSE(fresh.test(0));
    EXPECT_FALSE(fresh.any());
    fresh.set(3, true);  // no table yet: nothing happens

    cBitSet s;
    s.init(33);
    EXPECT_EQ(s.getWordCount(), 2u);
    s.setAll();
    EXPECT_TRUE(s.any());
    s.clearAll();
    EXPECT_FALSE(s.any());
    s.set(5, true);
    s.set(32, true);
    s.invert(5);
    EXPECT_FALSE(s.test(5));
    EXPECT_TRUE(s.test(32));
    for (u32 i = 0; i < 32; ++i) EXPECT_FALSE(s.test(i)) << i;
    s.clear(32);
    EXPECT_FALSE(s.any());

    cBitSet one;
    one.init(1);
    one.invertAll();
    EXPECT_TRUE(one.any());
    EXPECT_TRUE(one.test(0));
    one.init(64);  // frees the old words first
    EXPECT_EQ(one.getCount(), 64u);
    EXPECT_EQ(one.getWordCount(), 2u);
    EXPECT_FALSE(one.any());
    one.release();
    EXPECT_EQ(one.getCount(), 0u);
    EXPECT_EQ(one.getWords(), nullptr);
    // Without words the bit operations keep off the null pointer.
    one.set(3, true);
    one.invert(3);
    EXPECT_FALSE(one.test(3));
}

TEST(UtilityTimer, CountsDownAndReportsTheRate) {
    tiny_timer t;
    t.set(0.0f, true);
    EXPECT_TRUE(t.update(0.0f));
    EXPECT_FLOAT_EQ(t.getRate(), 1.0f);

    t.set(2.0f, true);
    EXPECT_FALSE(t.update(0.5f));
    EXPECT_FLOAT_EQ(t.getRate(), 0.25f);
    EXPECT_FLOAT_EQ(t.getElapsed(), 0.5f);
    t.setPause(true);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(t.update(1.0f));
    EXPECT_FALSE(t.isFinished());
    t.setPause(false);
    EXPECT_TRUE(t.update(5.0f));
    EXPECT_TRUE(t.isFinished());
    EXPECT_EQ(t.getRemaining(), 0.0f);

    tiny_timer idle;
    EXPECT_TRUE(idle.update(1.0f));  // not active
    EXPECT_FLOAT_EQ(idle.getRate(), 1.0f);

    EXPECT_TRUE(stoppedWith(stopMessage([&] { t.set(-1.0f, true); }), "tiny_timer", 40,
                            "time >= 0.0f && \"set time is illegal\""));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { t.update(-1.0f); }), "tiny_timer", 52,
                            "time >= 0.0f && \"update time is illegal\""));

    // No main object: a frame is 1.0, a second 60 frames.
    cGameTimer g;
    g.set(2.0f, true);
    EXPECT_FALSE(g.update());
    EXPECT_FLOAT_EQ(g.getRemaining(), 1.0f);
    g.updateSeconds();
    EXPECT_NEAR(g.getRemaining(), 1.0f - 1.0f / 60.0f, 1e-6f);
}

TEST(UtilityPosInterpolate, TurnsTheShortWayRound) {
    cPosInterpolate p;
    p.set({0, 1, 0}, 3.0f, {10, 5, 20}, -3.0f, 4.0f, true);
    EXPECT_FLOAT_EQ(p.mEndPos.y, 1.0f);
    KzVector3 pos;
    f32 angle;
    EXPECT_FALSE(p.update(2.0f, &pos, &angle));
    EXPECT_FLOAT_EQ(pos.x, 5.0f);
    EXPECT_FLOAT_EQ(pos.z, 10.0f);
    // Halfway through the 0.283 radian turn across pi: beyond pi, wrapped.
    const f32 turn = 2 * kPi - 6.0f;
    EXPECT_NEAR(angle, normalizeAngle(3.0f + turn / 2), 1e-5f);
    EXPECT_GT(std::fabs(angle), 3.0f);
    EXPECT_TRUE(p.update(2.0f, nullptr, &angle));
    EXPECT_FLOAT_EQ(angle, -3.0f);
}

TEST(UtilityDataRWHelper, ByteFormsAndChecks) {
    u8 bytes[32] = {};
    KzMemoryStream stream(bytes, sizeof(bytes), KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE);
    {
        KzBufferedWriter w(stream);
        KzDataRWHelper::writeFixedFloat(&w, -1.25f);
        KzDataRWHelper::writeUnitFloat(&w, -0.5f);
        KzDataRWHelper::writeFixedFloat(&w, 32768.5f);
        KzDataRWHelper::writeHalfVector3(&w, {1.0f, -2.5f, 0.0f});
    }
    ASSERT_EQ(stream.tell(), 13u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xE7);
    EXPECT_EQ(bytes[3], static_cast<u8>(-50));
    stream.seek(0, 0);
    KzBufferedReader r(stream);
    EXPECT_FLOAT_EQ(KzDataRWHelper::readFixedFloat(&r), -1.25f);
    EXPECT_FLOAT_EQ(KzDataRWHelper::readUnitFloat(&r), -0.5f);
    EXPECT_FLOAT_EQ(KzDataRWHelper::readFixedFloat(&r), -32767.5f);  // wraps in 16 bits
    const KzVector3 v = KzDataRWHelper::readHalfVector3(&r);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.5f);
    EXPECT_EQ(v.w, 0.0f);

    u8 spare[16];
    KzMemoryStream sink(spare, sizeof(spare), KzMemoryStream::MODE_WRITE);
    KzBufferedWriter w(sink);
    EXPECT_TRUE(stoppedWith(stopMessage([&] { KzDataRWHelper::writeUnitFloat(&w, 1.5f); }), "KzDataRWHelper", 20,
                            "KzMath::absf(d.v_) <= 1.0"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { KzDataRWHelper::writeFixedFloat(&w, 40000.0f); }), "KzDataRWHelper",
                            40, "KzMath::absf(d.v_) < 32769.0f"));
}

TEST(UtilityRandom, RangesDrawFromTheGameGenerator) {
    std::set<s32> seen;
    for (int i = 0; i < 400; ++i) {
        const s32 v = randIntRange(5, 2);
        ASSERT_GE(v, 2);
        ASSERT_LE(v, 5);
        seen.insert(v);
        ASSERT_LE(randInt(3), 3u);
        const f32 f = randFloatRange(2.0f, -1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LT(f, 2.0f);
    }
    EXPECT_EQ(seen.size(), 4u);
    // The helpers advance the one game generator.
    KzRandom copy = getGameRandom();
    const u32 expected = copy.next() % 11;
    EXPECT_EQ(randInt(10), expected);
}

TEST(UtilitySmallTypes, FormatVersionAndLineIterator) {
    const cFormatVersion packed(0x00020005u);
    EXPECT_EQ(packed.mMajor, 2);
    EXPECT_EQ(packed.mMinor, 5);
    EXPECT_FALSE(packed != cFormatVersion(2, 5));
    EXPECT_TRUE(packed != cFormatVersion(2, 6));
    EXPECT_TRUE(packed != cFormatVersion(3, 5));

    EXPECT_EQ(cMoveLineIterator(3).get(), nullptr);  // no unit system
    sUnit units;
    cUnit a, b;
    units.addUnit(3, &a, 0);
    units.addUnit(3, &b, 0);
    cMoveLineIterator it(3);
    EXPECT_EQ(it.get(), &a);
    it.next();
    EXPECT_EQ(it.get(), &b);
    it.next();
    EXPECT_EQ(it.get(), nullptr);
    EXPECT_EQ(cMoveLineIterator(64).get(), nullptr);
    units.removeUnit(&a);
    units.removeUnit(&b);

    cSaveAchievementMutex m;
    EXPECT_EQ(m.mWord0 + m.mWord1, 0u);
}

TEST(UtilityInputRepeat, WheelValueStepsBackByItsStage) {
    cInputRepeat r;
    // From 480 (two steps) the value steps back every 3.0 frames.
    r.update(true, 480, 1.0f);
    EXPECT_EQ(r.mFlags, 0x10u);
    EXPECT_EQ(r.getHoldSteps(), 2);
    r.update(true, 0, 1.0f);
    r.update(true, 0, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, 480.0f);
    r.update(true, 0, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, 240.0f);
    // From 1440 (six steps) every 0.5 frames: each frame.
    r.update(true, 1200, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, 1440.0f);
    r.update(true, 0, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, 1200.0f);
    // Clamped; a reversal starts from zero.
    r.update(true, 5000, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, 2400.0f);
    r.update(true, -100, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, -100.0f);
    EXPECT_EQ(r.mFlags, 0x20u);
    r.update(true, -5000, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, -2400.0f);
    // Small values stop at zero.
    r.update(true, 2500, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, 2400.0f);
    r.mValue = 100.0f;
    r.update(true, 0, 1.0f);
    EXPECT_FLOAT_EQ(r.mValue, 0.0f);
    EXPECT_EQ(r.mFlags, 0u);
    // Without the mouse driving the menus everything clears.
    r.update(true, 300, 1.0f);
    r.update(false, 300, 1.0f);
    EXPECT_EQ(r.mFlags, 0u);
    EXPECT_EQ(r.mValue, 0.0f);
    r.update(true, 300, 1.0f);
    r.update();  // no mode query installed
    EXPECT_EQ(r.mValue, 0.0f);
}

}  // namespace
