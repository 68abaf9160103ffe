#include "engine/sound/rSoundDirectionalSet.h"

#include <gtest/gtest.h>

#include "tests/engine/sound/SoundFileWriter.h"

namespace {

struct DirCurve {
    f32 value0, value1;
    std::vector<std::pair<f32, f32>> points;
};

// Entries name curves by index (-1 none); each curve's points follow the
// records in order.
soundtest::Bytes directionalFile(const std::vector<std::pair<u32, s32>>& entries, const std::vector<DirCurve>& curves,
                                 u32 version = 1) {
    soundtest::Bytes b;
    b.tag("SDSR").u32v(version).u32v(static_cast<u32>(entries.size())).u32v(static_cast<u32>(curves.size()));
    const u32 curveStart = 16 + 8 * static_cast<u32>(entries.size());
    for (const auto& e : entries) b.u32v(e.first).u32v(e.second < 0 ? 0xFFFFFFFFu : curveStart + 16 * e.second);
    u32 at = curveStart + 16 * static_cast<u32>(curves.size());
    for (const DirCurve& c : curves) {
        b.u32v(static_cast<u32>(c.points.size())).f32v(c.value0).f32v(c.value1).u32v(at);
        at += 8 * static_cast<u32>(c.points.size());
    }
    for (const DirCurve& c : curves)
        for (const auto& p : c.points) b.f32v(p.first).f32v(p.second);
    return b;
}

soundtest::Bytes sampleDirectional() {
    return directionalFile({{9, 0}, {2, 1}, {0xFFFF, 1}, {4, -1}}, {{1.0f, 0.0f, {{0.5f, 0.2f}}}, {1.0f, 0.0f, {}}});
}

}  // namespace

TEST(rSoundDirectionalSet, EvaluatesCurvesThroughTheIdMap) {
    rSoundDirectionalSet set;
    ASSERT_TRUE(soundtest::loadBytes(set, sampleDirectional().data()));
    EXPECT_EQ(set.getIdMapLength(), 10u);
    struct Case {
        u32 id;
        f32 x, expected;
    };
    const Case cases[] = {
        {9, 0.25f, 0.6f}, {9, 0.75f, 0.1f}, {9, 0.5f, 0.2f},  {2, 0.25f, 0.75f},
        {2, -3.0f, 1.0f}, {2, 7.0f, 0.0f},  {12, 0.5f, 1.0f}, {4, 0.5f, 1.0f},  // no curve: gain unchanged
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(set.getValue(c.id, c.x), c.expected) << c.id << " " << c.x;
    EXPECT_EQ(soundtest::saveBytes(set), sampleDirectional().data());
}

TEST(rSoundDirectionalSet, RefusesBadFilesAndKeepsTheOldCurves) {
    rSoundDirectionalSet set;
    ASSERT_TRUE(soundtest::loadBytes(set, sampleDirectional().data()));
    soundtest::Bytes misaligned = sampleDirectional();
    misaligned.putU32(20, 16 + 4 * 8 + 4);  // inside a curve record
    soundtest::Bytes pointsOutside = sampleDirectional();
    pointsOutside.putU32(16 + 4 * 8, 1000);
    const std::vector<std::vector<u8>> bad = {
        directionalFile({}, {}, 2).data(),
        directionalFile({{0x10000, -1}}, {}).data(),  // id beyond the map's 16 bits
        misaligned.data(),
        pointsOutside.data(),
        directionalFile({{1, 0}}, {}).data(),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(soundtest::loadBytes(set, bad[i])) << i;
        EXPECT_FLOAT_EQ(set.getValue(9, 0.25f), 0.6f) << i;
    }
    ASSERT_TRUE(soundtest::loadBytes(set, directionalFile({}, {}).data()));
    EXPECT_EQ(set.getIdMapLength(), 1u);
}
