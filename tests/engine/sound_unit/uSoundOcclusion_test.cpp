#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/sound/sSoundVoice.h"
#include "engine/sound_unit/uSoundGenerator.h"
#include "engine/sound_unit/uSoundOcclusion.h"
#include "engine/sound_unit/uSoundTrigger.h"
#include "tests/engine/sound_unit/SoundUnitFixture.h"

namespace {

using soundunittest::SoundZoneBuilder;
using soundunittest::squarePanel;
using soundunittest::v3;

nSoundOcclusion::cBaseContents* occlusionBase(f32 rate, u32 option = 0, s16 hollow = -1, s16 priority = 0) {
    auto* b = new nSoundOcclusion::cBaseContents();
    b->mVolumeRate = rate;
    b->mOption = option;
    b->mHollowID = hollow;
    b->mHollowPriority = priority;
    return b;
}

cSoundOcclusionLayoutInfo* occlusionInfo(s16 hollowManager = -1) {
    auto* info = new cSoundOcclusionLayoutInfo();
    info->mHollowManagerIndex = hollowManager;  // as the zone tool stores it
    info->mContentsIndex[cSoundOcclusionLayoutInfo::KIND_BASE] = 0;
    return info;
}

class SoundOcclusionTest : public soundunittest::SoundUnitTest {
protected:
    uSoundOcclusion* make(SoundZoneBuilder& b) {
        resource = b.load();
        EXPECT_NE(resource, nullptr);
        unit = std::make_unique<uSoundOcclusion>();
        unit->setZone(resource);
        return unit.get();
    }
    void TearDown() override {
        unit.reset();
        if (resource != nullptr) resource->release();
        SoundUnitTest::TearDown();
    }
    rZone* resource = nullptr;
    std::unique_ptr<uSoundOcclusion> unit;
};

// Two walls of rate 0.5 at z = 0 and z = 10, 100 wide, each acting alone.
TEST_F(SoundOcclusionTest, WallsOnThePathMultiplyTheirRates) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    b.addElement(g, squarePanel(0.0f, 50.0f), {occlusionBase(0.5f)}, occlusionInfo());
    b.addElement(g, squarePanel(10.0f, 50.0f), {occlusionBase(0.5f)}, occlusionInfo());
    uSoundOcclusion* o = make(b);
    ASSERT_EQ(o->getPairs(false).size(), 1u);  // the two faces pair up
    struct Case {
        KzVector3 listener, voice;
        f32 factor;
    };
    const Case cases[] = {
        {v3(0, 0, -10), v3(0, 0, -10), 1.0f},  // same point
        {v3(0, 0, -10), v3(0, 0, 20), 0.25f},  // through both walls
        {v3(0, 0, -10), v3(0, 0, 5), 0.5f},    // through one
        {v3(0, 0, -10), v3(0, 0, -5), 1.0f},   // in front of both
        {v3(200, 0, -10), v3(200, 0, 20), 1.0f},  // beside them: misses every box
    };
    for (const Case& c : cases) EXPECT_NEAR(o->calcOcclusion(c.listener, c.voice), c.factor, 1e-5f);
}

TEST_F(SoundOcclusionTest, EdgeFadesNormalAndInverted) {
    struct Case {
        u32 option;
        f32 line01;
        f32 factor;
    };
    // A hit 1 unit from edge 0-1, every other fade 0, rate 0.5.
    const Case cases[] = {
        {0, 4.0f, 0.5f + 0.75f * 0.5f},  // m = 1 / 4
        {0, 0.0f, 0.5f},                 // no fade: full damping
        {0, 1.0f, 0.5f},                 // at the fade's end: full again
        {nSoundOcclusion::cBaseContents::OPTION_INVERT_FADE, 0.0f, 1.0f},
        {nSoundOcclusion::cBaseContents::OPTION_INVERT_FADE, 4.0f, 0.5f + 0.25f * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line01);
        SoundZoneBuilder b;
        const u32 g = b.addGroup(-1);
        nSoundOcclusion::cBaseContents* base = occlusionBase(0.5f, c.option);
        base->mLine[nSoundOcclusion::cBaseContents::LINE_01] = c.line01;
        b.addElement(g, squarePanel(0.0f, 50.0f), {base}, occlusionInfo());
        uSoundOcclusion* o = make(b);
        EXPECT_NEAR(o->calcOcclusion(v3(0, -49, -10), v3(0, -49, 10)), c.factor, 1e-4f);
        unit.reset();
        resource->release();
        resource = nullptr;
    }
}

TEST_F(SoundOcclusionTest, PanelsPairWithin3000) {
    for (f32 gap : {3000.0f, 3001.0f}) {
        SoundZoneBuilder b;
        const u32 g = b.addGroup(-1);
        b.addElement(g, squarePanel(0.0f, 10.0f), {occlusionBase(0.5f)}, occlusionInfo());
        b.addElement(g, squarePanel(gap, 10.0f), {occlusionBase(0.5f)}, occlusionInfo());
        b.addElement(g, squarePanel(0.0f, 10.0f, 0.0f, 20000.0f),
                     {occlusionBase(0.5f, nSoundOcclusion::cBaseContents::OPTION_DYNAMIC)}, occlusionInfo());
        uSoundOcclusion* o = make(b);
        EXPECT_EQ(o->getPairs(false).size(), gap <= 3000.0f ? 1u : 2u);
        EXPECT_EQ(o->getPairs(true).size(), 1u);
        unit.reset();
        resource->release();
        resource = nullptr;
    }
}

// A window (hollow 3, priority 1, rate 0.9) in a wall (hollow 3, priority 0,
// rate 0.5), both in one group with an id.
TEST_F(SoundOcclusionTest, HollowWindowOverridesItsWall) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(7);
    b.addElement(g, squarePanel(0.0f, 100.0f), {occlusionBase(0.5f, 0, 3, 0)}, occlusionInfo(0));
    b.addElement(g, squarePanel(0.0f, 10.0f), {occlusionBase(0.9f, 0, 3, 1)}, occlusionInfo(0));
    uSoundOcclusion* o = make(b);
    ASSERT_EQ(o->getHollowManagerNum(), 1u);
    EXPECT_EQ(o->getHollowManager(0)->mIndexArray, (std::vector<u32>{1, 0}));
    EXPECT_NEAR(o->calcOcclusion(v3(0, 0, -10), v3(0, 0, 10)), 0.9f, 1e-5f);
    EXPECT_NEAR(o->calcOcclusion(v3(60, 60, -10), v3(60, 60, 10)), 0.5f, 1e-5f);
}

TEST_F(SoundOcclusionTest, ForeignLayoutInfoAndNoZoneOccludeNothing) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    auto* foreign = new cSoundTriggerLayoutInfo();
    foreign->mContentsIndex[0] = 0;
    b.addElement(g, squarePanel(0.0f, 50.0f), {occlusionBase(0.5f)}, foreign);
    uSoundOcclusion* o = make(b);
    EXPECT_EQ(o->calcOcclusion(v3(0, 0, -10), v3(0, 0, 10)), 1.0f);
    uSoundOcclusion bare;
    EXPECT_EQ(bare.calcOcclusion(v3(0, 0, -10), v3(0, 0, 10)), 1.0f);
}

// The voice callbacks read the occlusion data on the sound thread while the
// game thread rebuilds it.
TEST_F(SoundOcclusionTest, ReadersSeeWholeRebuilds) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    b.addElement(g, squarePanel(0.0f, 50.0f), {occlusionBase(0.5f)}, occlusionInfo());
    b.addElement(g, squarePanel(10.0f, 50.0f), {occlusionBase(0.5f)}, occlusionInfo());
    uSoundOcclusion* o = make(b);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            const f32 f = o->calcOcclusion(v3(0, 0, -10), v3(0, 0, 20));
            if (std::fabs(f - 0.25f) > 1e-5f) ++wrong;
        }
    });
    for (int i = 0; i < 50; ++i) {
        o->setZone(resource);
        o->move();
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The generator's callback takes its factor from the occlusion units of its
// line, or of every line once the generator is gone.
TEST_F(SoundOcclusionTest, GeneratorCallbackAsksTheOcclusionUnitsOfItsLine) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    b.addElement(g, squarePanel(0.0f, 50.0f), {occlusionBase(0.5f)}, occlusionInfo());
    rZone* zoneResource = b.load();
    auto* o = new uSoundOcclusion();
    ASSERT_TRUE(units.addUnit(11, o, 0));
    o->setZone(zoneResource);
    o->setListenerPosition(v3(0, 0, -10));

    sSound::cVoice& voice = sound.getSeVoice(0);
    voice.mPosition = v3(0, 0, 10);
    auto generator = std::make_unique<uSoundGenerator>();
    for (s32 line : {11, 12, -1}) {
        SCOPED_TRACE(line);
        generator->mOcclusionMoveLine = line;
        voice.mVolumeScale = 1.0f;
        uSoundGenerator::occlusionCallback(sSound::cVoiceHandle(&voice), generator->getRegistryId());
        EXPECT_FLOAT_EQ(voice.mVolumeScale, line == 12 ? 1.0f : 0.5f);
    }
    generator->mOcclusionMoveLine = 12;
    const u32 gone = generator->getRegistryId();
    generator.reset();
    voice.mVolumeScale = 1.0f;
    uSoundGenerator::occlusionCallback(sSound::cVoiceHandle(&voice), gone);
    EXPECT_FLOAT_EQ(voice.mVolumeScale, 0.5f);
    units.killAll();
    units.cleanup();
    zoneResource->release();
}

}  // namespace
