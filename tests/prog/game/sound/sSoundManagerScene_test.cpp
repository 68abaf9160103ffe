#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/sound_unit/uSoundGenerator.h"
#include "engine/sound_unit/uSoundOcclusion.h"
#include "engine/sound_unit/uSoundTrigger.h"
#include "engine/unit/sUnit.h"
#include "prog/game/sound/GameSoundTables.h"
#include "tests/prog/game/sound/GameSoundFixture.h"

namespace {

// A resource manager that knows the paths it is given and hands out
// resources already loaded; it notes what is released for good.
class KnownResources : public sResource {
public:
    cResource* create(KzDTI* dti, const char* path, u32 flags) override {
        if (!known.count(path)) return nullptr;
        auto found = live.find(path);
        if (found != live.end()) {
            found->second->addRef();
            return found->second;
        }
        auto* r = static_cast<cResource*>(dti->newInstance());
        if (flags & FLAG_LOOKUP) return r;  // asked whether it exists: a copy that goes at once
        r->setState(cResource::STATE_LOADED);
        live[path] = r;
        ++created[path];
        return r;
    }
    void release(cResource* r) override {
        if (r->getRefCount() == 1) {
            for (auto it = live.begin(); it != live.end(); ++it)
                if (it->second == r) {
                    gone.insert(it->first);
                    live.erase(it);
                    break;
                }
        }
        sResource::release(r);
    }
    std::set<std::string> known, gone;
    std::map<std::string, cResource*> live;
    std::map<std::string, int> created;
};

std::string motionArchive(u32 n) {
    char path[64];
    sSoundManager::motionArchivePath(path, sizeof path, n);
    return path;
}
std::string motionBank(u32 n) {
    char path[64];
    sSoundManager::motionBankPath(path, sizeof path, n);
    return path;
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (u32 n = 0; n < 16; ++n) {
            resources.known.insert(motionArchive(n));
            resources.known.insert(motionBank(n));
        }
    }
    gamesoundtest::RecordingOutput out;
    KnownResources resources;
    gamesoundtest::TestSoundManager manager;
};

TEST_F(SceneTest, MotionBanksSharedByTwoScenesStayLoaded) {
    using game_sound::sceneId;
    ASSERT_TRUE(manager.loadScene(sceneId(1, 1, 0)));  // 323b
    rSoundRequest* kept = manager.getMotionSeBank(0);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(manager.loadScene(sceneId(1, 2, 0)));  // d53b
    for (u32 n : {0u, 1u, 3u, 4u, 5u, 12u}) {
        EXPECT_NE(manager.getMotionSeBank(n), nullptr) << n;
        EXPECT_EQ(manager.getMotionSeBankRefs(n), 1u) << n;
        EXPECT_EQ(resources.created[motionBank(n)], 1) << n;
    }
    EXPECT_EQ(manager.getMotionSeBank(0), kept);
    EXPECT_EQ(kept->getRefCount(), 1);
    for (u32 n : {9u, 13u}) {
        EXPECT_EQ(manager.getMotionSeBank(n), nullptr) << n;
        EXPECT_TRUE(resources.gone.count(motionBank(n))) << n;
        EXPECT_TRUE(resources.gone.count(motionArchive(n))) << n;
    }
    for (u32 n : {8u, 10u, 14u, 15u}) EXPECT_NE(manager.getMotionSeBank(n), nullptr) << n;
    for (u32 n : {2u, 6u, 7u, 11u}) EXPECT_EQ(manager.getMotionSeBank(n), nullptr) << n;
    // The scene's reverb preset and the dry EQ entries.
    ASSERT_FALSE(out.of("reverb").empty());
    EXPECT_EQ(out.of("reverb").back().no, 101);
    EXPECT_EQ(manager.getReverbPreset(), 101);
    EXPECT_EQ(out.of("eq").size(), 6u);

    // A scene without motion banks lets the previous ones go.
    ASSERT_TRUE(manager.loadScene(sceneId(0xb, 1, 0x14)));
    for (u32 n = 0; n < 16; ++n) EXPECT_EQ(manager.getMotionSeBank(n), nullptr) << n;
}

TEST_F(SceneTest, WaterRestoresTheScenePresetAndReleaseSceneTheDefault) {
    using game_sound::sceneId;
    ASSERT_TRUE(manager.loadScene(sceneId(1, 1, 0)));
    EXPECT_EQ(manager.getReverbPreset(), 100);
    manager.onCameraEnterWater();
    EXPECT_EQ(manager.getReverbPreset(), 90);
    manager.onCameraLeaveWater();
    EXPECT_EQ(manager.getReverbPreset(), 100);
    EXPECT_EQ(out.of("reverb").back().no, 100);
    manager.releaseScene();
    EXPECT_EQ(manager.getReverbPreset(), 0);
    // The motion banks stay until their scene lets them go.
    EXPECT_NE(manager.getMotionSeBank(0), nullptr);
    manager.releaseMotionBanks();
    EXPECT_EQ(manager.getMotionSeBank(0), nullptr);
    EXPECT_TRUE(resources.gone.count(motionBank(0)));
}

}  // namespace

namespace {

TEST_F(SceneTest, InGameSetupSwapsTheCoreSetAndTakesTheVoiceBanksAgain) {
    for (const char* p : {"archive\\sound\\se\\core_gqr\\core_gqr_menu", "sound\\se\\core_gqr\\core_gqr_menu",
                          "archive\\sound\\se\\core_gqr\\core_gqr_ingame", "sound\\se\\core_gqr\\core_gqr_ingame",
                          "sound\\stream\\event\\event_ENG", "sound\\stream\\voice\\ENG\\em1060_ENG"})
        resources.known.insert(p);
    ASSERT_TRUE(manager.setupMenu());
    EXPECT_TRUE(manager.isSetUp());
    EXPECT_EQ(resources.created["sound\\se\\core_gqr\\core_gqr_menu"], 1);
    EXPECT_TRUE(out.of("stopStream").empty());  // nothing was in use yet

    ASSERT_TRUE(manager.setupInGame());
    EXPECT_TRUE(resources.gone.count("sound\\se\\core_gqr\\core_gqr_menu"));
    EXPECT_TRUE(resources.gone.count("archive\\sound\\se\\core_gqr\\core_gqr_menu"));
    EXPECT_EQ(resources.created["sound\\se\\core_gqr\\core_gqr_ingame"], 1);
    // The event and first enemy banks are stopped and taken again; the second
    // enemy bank is not known and leaves its channel without one.
    ASSERT_EQ(out.of("stopStream").size(), 2u);
    EXPECT_EQ(resources.created["sound\\stream\\event\\event_ENG"], 1);
    EXPECT_FALSE(resources.gone.count("sound\\stream\\event\\event_ENG"));
    manager.playEnemyVoice(0, 3, 10);
    manager.playEnemyVoice(1, 4, 10);
    ASSERT_EQ(out.of("requestStream").size(), 1u);
    EXPECT_EQ(out.of("requestStream")[0].no, 3);
    // The fixture's manager leaves the core and enemy banks to the test.
    manager.releaseCoreSe();
    manager.releaseLanguageBanks();
}

}  // namespace

TEST(GameSoundZones, TheThreeZoneListenersJoinTheirLineAndGroup) {
    gamesoundtest::TestSoundManager manager;
    manager.createZoneListeners();  // no unit system: nothing is made
    sUnit units;
    manager.createZoneListeners();
    sUnit::MoveLine* line = units.getLine(11);
    ASSERT_EQ(line->getUnitNum(), 3u);
    const KzDTI* kinds[3] = {&uSoundGenerator::DTI, &uSoundTrigger::DTI, &uSoundOcclusion::DTI};
    cUnit* unit = line->mpHead;
    for (u32 i = 0; i < 3; ++i, unit = unit->mpNext) {
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(unit->isKindOf(*kinds[i])) << i;
        EXPECT_TRUE(unit->isUnitGroup(27)) << i;
    }
    // Without its layout the generator has no occlusion line.
    EXPECT_EQ(static_cast<uSoundGenerator*>(line->mpHead)->mOcclusionMoveLine, -1);
}
