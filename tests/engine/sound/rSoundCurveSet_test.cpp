#include "engine/sound/rSoundCurveSet.h"

#include <gtest/gtest.h>

#include "tests/engine/sound/SoundFileWriter.h"

namespace {

struct CurveSpec {
    f32 maxDistance, zero0, zero1, max0, max1;
    std::vector<std::pair<f32, f32>> front, rear;
};

soundtest::Bytes curveSetFile(const std::vector<std::array<s16, 4>>& entries, const std::vector<CurveSpec>& curves,
                              u32 version = 1) {
    soundtest::Bytes b;
    b.tag("SCSR").u32v(version).u32v(static_cast<u32>(entries.size())).u32v(static_cast<u32>(curves.size()));
    for (const auto& e : entries)
        for (s16 v : e) b.u16v(static_cast<u16>(v));
    u32 at = static_cast<u32>(b.size() + 4 * curves.size());
    for (const CurveSpec& c : curves) {
        b.u32v(at);
        at += 28 + 8 * static_cast<u32>(c.front.size() + c.rear.size());
    }
    for (const CurveSpec& c : curves) {
        b.u32v(static_cast<u32>(c.front.size())).u32v(static_cast<u32>(c.rear.size()));
        b.f32v(c.maxDistance).f32v(c.zero0).f32v(c.zero1).f32v(c.max0).f32v(c.max1);
        for (const auto& p : c.front) b.f32v(p.first).f32v(p.second);
        for (const auto& p : c.rear) b.f32v(p.first).f32v(p.second);
    }
    return b;
}

// Curve 0: 100 m, front 1 -> 0 through (0.5, 0.2); rear 0.5 -> 0.25 straight.
// Curve 1: 10 m, 2 -> 4 straight on both sides.
soundtest::Bytes sampleCurveSet() {
    return curveSetFile({{9, 0, -1, 1}, {0, -1, 1, -1}},
                        {{100.0f, 1.0f, 0.5f, 0.0f, 0.25f, {{0.5f, 0.2f}}, {}}, {10.0f, 2.0f, 2.0f, 4.0f, 4.0f, {}, {}}});
}

}  // namespace

TEST(rSoundCurveSet, EvaluatesColumnsElementsAndPoints) {
    rSoundCurveSet set;
    EXPECT_EQ(set.getGain(0, 10.0f, 0), 1.0f);  // nothing loaded
    ASSERT_TRUE(soundtest::loadBytes(set, sampleCurveSet().data()));
    struct Case {
        u32 entry, column;
        f32 distance;
        s32 direction;
        f32 expected;
    };
    const Case cases[] = {
        {0, 0, 0.0f, 1024, 1.0f},     // distance 0: the value at 0
        {0, 0, 25.0f, 1024, 0.6f},    // between 0 and the point
        {0, 0, 50.0f, 1024, 0.2f},    // a point at r is the lower point
        {0, 0, 75.0f, 1024, 0.1f},
        {0, 0, 100.0f, 1024, 0.0f},   // at the maximum: the maximum's value exactly
        {0, 0, 1e9f, 1024, 0.0f},
        {0, 0, 50.0f, 2047, 0.2f},    // still the front element
        {0, 0, 50.0f, 2048, 0.375f},  // the rear: no points, a straight line
        {0, 1, 50.0f, 0, 1.0f},       // column -1
        {0, 2, 5.0f, 0, 3.0f},        // LFE column names curve 1
        {1, 1, 5.0f, 3000, 3.0f},
        {2, 0, 5.0f, 0, 1.0f},        // no such entry
    };
    for (const Case& c : cases) {
        const f32 got = c.column == 0   ? set.getGain(c.entry, c.distance, c.direction)
                        : c.column == 1 ? set.getReverbSend(c.entry, c.distance, c.direction)
                                        : set.getLfeSend(c.entry, c.distance, c.direction);
        EXPECT_FLOAT_EQ(got, c.expected) << c.entry << " " << c.column << " " << c.distance << " " << c.direction;
    }
    EXPECT_EQ(soundtest::saveBytes(set), sampleCurveSet().data());
}

TEST(rSoundCurveSet, PointsOutOfOrderAreWalkedInFileOrder) {
    rSoundCurveSet set;
    ASSERT_TRUE(soundtest::loadBytes(
        set, curveSetFile({{0, 0, -1, -1}}, {{10.0f, 0.0f, 0.0f, 1.0f, 1.0f, {{0.6f, 0.5f}, {0.3f, 0.2f}}, {}}}).data()));
    // The first point above r closes the segment; every point before it opens it.
    EXPECT_FLOAT_EQ(set.getGain(0, 4.0f, 0), 0.5f * 0.4f / 0.6f);
    EXPECT_FLOAT_EQ(set.getGain(0, 8.0f, 0), 0.2f + (0.8f - 0.3f) / 0.7f * 0.8f);
}

TEST(rSoundCurveSet, RefusesBadFilesAndKeepsTheOldCurves) {
    rSoundCurveSet set;
    ASSERT_TRUE(soundtest::loadBytes(set, sampleCurveSet().data()));
    soundtest::Bytes offsetOutside = sampleCurveSet();
    offsetOutside.putU32(16 + 16, 0xFFFFFFF0u);
    soundtest::Bytes pointsOutside = sampleCurveSet();
    pointsOutside.putU32(16 + 16 + 8, 1000);  // first curve's front count
    const std::vector<std::vector<u8>> bad = {
        curveSetFile({}, {}, 2).data(),
        curveSetFile({{0, 2, -1, -1}}, {{1.0f, 0, 0, 0, 0, {}, {}}}).data(),  // curve 2 of 1
        offsetOutside.data(),
        pointsOutside.data(),
        {'S', 'C', 'S', 'R', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(soundtest::loadBytes(set, bad[i])) << i;
        EXPECT_FLOAT_EQ(set.getGain(0, 25.0f, 0), 0.6f) << i;
    }
}
