#include "engine/sound/rSoundSpeakerSetXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/engine/sound/SoundFileWriter.h"

namespace {

using SpeakerSet = rSoundSpeakerSetXml::SpeakerSet;
using Speaker = rSoundSpeakerSetXml::Speaker;
using Curve = rSoundSpeakerSetXml::DirectionalCurve;
using Point = rSoundSpeakerSetXml::CurvePoint;

KzMatrix speakerTranslation(f32 x, f32 y, f32 z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A quarter turn about y: x goes to -z (row vectors).
KzMatrix speakerYaw90() {
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0.0f;
    m.m[0][2] = -1.0f;
    m.m[2][0] = 1.0f;
    m.m[2][2] = 0.0f;
    return m;
}

}  // namespace

TEST(rSoundSpeakerSetXml, DirectionalLevels) {
    const Point points[] = {{0.25f, 0.0f}, {0.75f, -96.0f}};
    const Curve bare{0, -6.0f, -20.0f, nullptr};
    const Curve shaped{2, -6.0f, -20.0f, points};
    const f32 front = std::pow(10.0f, -0.3f);
    const f32 back = 0.1f;
    struct Case {
        const char* name;
        const Curve* curve;
        f32 cosine;
        f32 level;
    };
    const Case cases[] = {
        {"facing", &bare, 1.0f, front},
        {"beyond facing", &bare, 1.5f, front},
        {"away", &bare, -1.0f, back},
        {"right angle, no points: mean of the gains", &bare, 0.0f, (front + back) * 0.5f},
        {"before the first point", &shaped, std::cos(0.125f * 3.14159265f), (front + 1.0f) * 0.5f},
        {"between points, one at -96 dB is silence", &shaped, 0.0f, 0.5f},
        {"past the -96 dB point", &shaped, std::cos(0.875f * 3.14159265f), back * 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rSoundSpeakerSetXml::getDirectionalLevel(c.curve, c.cosine), c.level, 2e-4f) << c.name;
    EXPECT_EQ(rSoundSpeakerSetXml::toLinear(-96.0f), 0.0f);
    EXPECT_EQ(rSoundSpeakerSetXml::toLinear(-120.0f), 0.0f);
    EXPECT_GT(rSoundSpeakerSetXml::toLinear(-95.9f), 0.0f);
}

TEST(rSoundSpeakerSetXml, PlacementByCoordinateMode) {
    const Curve curve{0, 0.0f, -96.0f, nullptr};
    // Speaker 0 faces +z (no rotation); speaker 1 faces -z (half turn about y).
    const Speaker speakers[2] = {
        {{0.0f, 0.0f, -4.0f}, {1.0f, 0.0f, 2.0f}, &curve},
        {{2.0f, 0.0f, 0.0f}, {0.0f, 3.14159265f, 0.0f}, nullptr},
    };
    const KzMatrix listener = speakerTranslation(0.0f, 0.0f, 4.0f);
    const KzMatrix emitter = speakerYaw90();
    struct Case {
        const char* name;
        u32 mode;
        u32 speaker;
        f32 expected[4];
    };
    const Case cases[] = {
        // Listener space: only the y angle turns the speaker, so it still
        // faces the listener at the origin from -z.
        {"listener space", 0, 0, {0.0f, 0.0f, -4.0f, 1.0f}},
        {"world space: at the listener", 1, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"emitter space, no curve", 2, 1, {0.0f, 0.0f, 2.0f, 1.0f}},
        {"speaker number past the set", 0, 2, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"unknown coordinate mode", 3, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const SpeakerSet set{c.mode, 2, speakers};
        f32 result[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        rSoundSpeakerSetXml::getSpeakerPlacement(result, &set, c.speaker, listener, emitter);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(result[i], c.expected[i], 1e-5f) << c.name << " " << i;
    }
    f32 result[4];
    rSoundSpeakerSetXml::getSpeakerPlacement(result, nullptr, 0, listener, emitter);
    EXPECT_EQ(result[3], 1.0f);

    // In world space the x and z angles count: turned a quarter about x the
    // speaker faces -y and is heard at the mean level from the side.
    const Speaker tilted[1] = {{{0.0f, 0.0f, -4.0f}, {1.5707964f, 0.0f, 0.0f}, &curve}};
    const SpeakerSet world{1, 1, tilted};
    rSoundSpeakerSetXml::getSpeakerPlacement(result, &world, 0, KzMatrix::identity(), emitter);
    EXPECT_NEAR(result[2], -4.0f, 1e-5f);
    EXPECT_NEAR(result[3], 0.5f, 1e-4f);
    // The same angles in listener space are ignored: it faces the listener.
    const SpeakerSet local{0, 1, tilted};
    rSoundSpeakerSetXml::getSpeakerPlacement(result, &local, 0, KzMatrix::identity(), emitter);
    EXPECT_NEAR(result[3], 1.0f, 1e-5f);
    // Emitter space turns the facing with the emitter: a quarter turn about y
    // makes a speaker at -x facing +z face +x, toward the listener.
    const Speaker side[1] = {{{0.0f, 0.0f, 3.0f}, {0.0f, 3.14159265f, 0.0f}, &curve}};
    const SpeakerSet fromEmitter{2, 1, side};
    rSoundSpeakerSetXml::getSpeakerPlacement(result, &fromEmitter, 0, KzMatrix::identity(), emitter);
    EXPECT_NEAR(result[0], 3.0f, 1e-5f);
    EXPECT_NEAR(result[2], 0.0f, 1e-5f);
    EXPECT_NEAR(result[3], 1.0f, 1e-4f);
}

TEST(rSoundSpeakerSetXml, XmlRoundTrip) {
    rSoundSpeakerSetXml source;
    EXPECT_EQ(source.getAttr(), 6u);
    EXPECT_STREQ(source.getExtension(), "sssr.xml");
    source.mCoordinate = 2;
    source.mSpeakerSetting = 77;
    source.mSpeakerPosition[5] = KzVector3(1.0f, 2.0f, 3.0f);
    source.mSpeakerOrientation[1] = KzVector3(0.5f, -0.25f, 0.0f);
    const std::vector<u8> saved = soundtest::saveBytes(source);
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("<class name=\"SoundSpeakerSet\""), std::string::npos) << text;
    rSoundSpeakerSetXml loaded;
    ASSERT_TRUE(soundtest::loadBytes(loaded, saved));
    EXPECT_EQ(loaded.mCoordinate, 2u);
    EXPECT_EQ(loaded.mSpeakerSetting, 77u);
    EXPECT_EQ(loaded.mSpeakerPosition[5].y, 2.0f);
    EXPECT_EQ(loaded.mSpeakerOrientation[1].y, -0.25f);
    EXPECT_EQ(loaded.mpDirectionalCurve[0], nullptr);
}
