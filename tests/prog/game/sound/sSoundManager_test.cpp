#include <gtest/gtest.h>

#include "prog/game/system/sAccountManager.h"
#include "tests/prog/game/sound/GameSoundFixture.h"

using gamesoundtest::RecordingOutput;
using gamesoundtest::TestSoundManager;

namespace {

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gamesoundtest::loadFromBytes(
            bgm, gamesoundtest::musicBankBytes(
                     {{20, 0, 30, 0}, {83, 4, 30, 0}, {84, 6, 30, 0}, {85, 6, 0, 0}, {55, 0, 30, 0}, {195, 0, 30, 1}})));
        manager.mpBgmBank = &bgm;
        manager.mIsSetUp = true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) manager.move();
    }
    intptr_t self() const { return manager.selfOwner(); }

    RecordingOutput out;
    gamesoundtest::ThirtyHzClock clock;
    rSoundStreamRequest bgm;
    TestSoundManager manager;
};

TEST_F(SoundManagerTest, OptionAndLevelFadeMultiply) {
    manager.setSeVolume(0.5f);
    EXPECT_FLOAT_EQ(out.master[sSoundManager::SE], 0.5f);
    manager.fadeVolume(sSoundManager::SE, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(out.master[sSoundManager::SE], 0.25f);
    manager.applyCategory(6);  // no such category: nothing sent
    for (int c = 0; c < 6; ++c) EXPECT_LE(out.applied[c], 2);
}

TEST_F(SoundManagerTest, LevelFadeRampsOverItsTimeApplyingEveryFrame) {
    manager.fadeVolume(sSoundManager::SE, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(out.master[sSoundManager::SE], 0.0f);
    manager.fadeVolume(sSoundManager::SE, 1.0f, 2.0f);
    const int before = out.applied[sSoundManager::SE];
    frames(30);
    EXPECT_NEAR(out.master[sSoundManager::SE], 0.5f, 1e-4f);
    EXPECT_EQ(out.applied[sSoundManager::SE] - before, 30);
    frames(31);  // thirty frames of 1/30 s fall a rounding short of two seconds
    EXPECT_FLOAT_EQ(out.master[sSoundManager::SE], 1.0f);
    // The target reached, the category is left alone.
    const int done = out.applied[sSoundManager::SE];
    frames(3);
    EXPECT_EQ(out.applied[sSoundManager::SE], done);
    // A fade to the present factor does nothing, even with a duration.
    manager.fadeVolume(sSoundManager::SE, 1.0f, 5.0f);
    frames(3);
    EXPECT_EQ(out.applied[sSoundManager::SE], done);
}

TEST_F(SoundManagerTest, NothingMovesBeforeSetup) {
    manager.mIsSetUp = false;
    manager.fadeVolume(sSoundManager::ENV, 0.0f, 1.0f);
    frames(60);
    EXPECT_FLOAT_EQ(manager.getFactor(sSoundManager::LEVEL_FADE, sSoundManager::ENV), 1.0f);
    manager.mIsSetUp = true;
    frames(30);
    EXPECT_FLOAT_EQ(manager.getFactor(sSoundManager::LEVEL_FADE, sSoundManager::ENV), 0.0f);
}

TEST_F(SoundManagerTest, StopFadeEndsTheMusicAndComesBackWhole) {
    manager.playBgm(1, 0.5f, 0, 0.0f);
    ASSERT_EQ(manager.getBgmIndex(), 1u);
    manager.fadeOutBgmAndStop(3.0f);
    frames(45);
    EXPECT_NEAR(out.master[sSoundManager::BGM], 0.5f, 1e-4f);
    EXPECT_TRUE(out.of("stopStreamNow").empty());
    frames(46);
    ASSERT_EQ(out.of("stopStreamNow").size(), 1u);
    EXPECT_EQ(out.of("stopStreamNow")[0].res, nullptr);
    EXPECT_EQ(out.of("stopStreamNow")[0].no, -1);
    EXPECT_FLOAT_EQ(out.master[sSoundManager::BGM], 0.0f);
    EXPECT_EQ(manager.getBgmIndex(), 0u);
    EXPECT_FLOAT_EQ(manager.getFactor(sSoundManager::STOP_FADE, sSoundManager::BGM), 1.0f);
    frames(1);
    EXPECT_FLOAT_EQ(out.master[sSoundManager::BGM], 1.0f);
    EXPECT_EQ(out.of("stopStreamNow").size(), 1u);
}

TEST_F(SoundManagerTest, NewMusicFadesTheOldOutAndSameIndexIsKept) {
    manager.playBgm(1, 1.0f, 0, 0.0f);
    ASSERT_EQ(out.of("requestStream").size(), 1u);
    EXPECT_EQ(out.of("requestStream")[0].no, 20);
    EXPECT_EQ(out.of("requestStream")[0].owner, self());
    manager.playBgm(1, 1.0f, 0, 2.0f);
    EXPECT_EQ(out.of("requestStream").size(), 1u);

    manager.playBgm(57, 1.0f, 0, 1.0f);
    ASSERT_EQ(out.of("requestStream").size(), 2u);
    EXPECT_EQ(out.of("requestStream")[1].no, 83);
    EXPECT_FLOAT_EQ(out.lastFactor(83), 0.0f);  // ramped from silence
    frames(15);
    EXPECT_NEAR(out.lastFactor(20), 0.5f, 1e-4f);
    EXPECT_NEAR(out.lastFactor(83), 0.5f, 1e-4f);
    EXPECT_TRUE(out.of("stopStream").empty());
    frames(15);
    ASSERT_EQ(out.of("stopStream").size(), 1u);
    EXPECT_EQ(out.of("stopStream")[0].no, 20);
    EXPECT_FLOAT_EQ(out.lastFactor(83), 1.0f);
}

TEST_F(SoundManagerTest, KeptPositionResumesTheTrack) {
    manager.playBgm(1, 0.5f, 0, 0.0f);
    out.streamPosition = 48000;
    manager.stopBgm(0.5f, false, true);
    EXPECT_EQ(manager.getBgmIndex(), 0u);
    frames(20);
    manager.playBgm(1, 0.5f, 2, 0.0f);
    ASSERT_EQ(out.of("startPos").size(), 1u);
    EXPECT_FLOAT_EQ(out.of("startPos")[0].value, 48000.0f);
}

TEST_F(SoundManagerTest, RequestBgmClearsTheStateOnlyForItsResetNumbers) {
    manager.playBgm(1, 0.5f, 0, 0.0f);
    manager.requestBgm(5);
    ASSERT_FALSE(out.of("requestStream").empty());
    EXPECT_EQ(out.of("requestStream").back().no, 5);
    EXPECT_EQ(manager.getBgmIndex(), 1u);
    manager.requestBgm(1);
    EXPECT_EQ(manager.getBgmIndex(), 0u);
}

TEST_F(SoundManagerTest, MusicOutsideTheTableDoesNothing) {
    for (u32 index : {0u, 130u, 131u, 0xFFFFFFFFu, 2u /* no entry in this bank */}) {
        manager.playBgm(index, 0.5f, 0, 0.0f);
        manager.playBgmOneShot(index);
        EXPECT_EQ(manager.getBgmStatus(index), 0u);
        EXPECT_FALSE(manager.isAltTrackCapable(index));
    }
    EXPECT_TRUE(out.of("requestStream").empty());
    EXPECT_EQ(manager.getBgmIndex(), 0u);
}

TEST_F(SoundManagerTest, EpisodeTitleMusicByEpisode) {
    struct Row {
        u32 episode;
        u32 index;
    } rows[] = {{0x90010000u, 57}, {0x90020000u, 64}, {0x900C0000u, 74}, {0x90070000u, 69}, {0x900D0000u, 57},
                {0x12345678u, 57}};
    for (const Row& r : rows) {
        manager.resetMusic();
        manager.playEpisodeTitleBgm(r.episode);
        // Only 57 and 64 have entries in this bank; the others stay silent.
        if (r.index == 57 || r.index == 64) {
            EXPECT_EQ(manager.getBgmIndex(), r.index) << std::hex << r.episode;
            EXPECT_TRUE(manager.isEpisodeTitleBgm());
        } else {
            EXPECT_EQ(manager.getBgmIndex(), 0u) << std::hex << r.episode;
        }
    }
}

TEST_F(SoundManagerTest, SecondaryStreamPlaysBesideTheMusic) {
    manager.playBgm(1, 0.5f, 0, 0.0f);
    ASSERT_TRUE(manager.isSubStream(129));
    manager.playBgm(129, 0.5f, 0, 0.0f);
    EXPECT_EQ(manager.getBgmIndex(), 1u);
    EXPECT_EQ(manager.getSubStreamIndex(), 129u);
    // Once its voice stands paused it is stopped and forgotten.
    out.foundNo = 195;
    out.foundState = 2;
    frames(1);
    EXPECT_EQ(manager.getSubStreamIndex(), 0u);
    ASSERT_FALSE(out.of("stopStream").empty());
    EXPECT_EQ(out.of("stopStream").back().no, 195);
}

// The music proximity logic against a player and enemies the test places.
class MusicHooks : public cSoundManagerHooks {
public:
    MusicHooks() { sSoundManager::installHooks(this); }
    ~MusicHooks() override { sSoundManager::installHooks(nullptr); }
    bool getCameraView(KzMatrix*, f32*) override { return false; }
    bool getLocalPlayerPosition(KzVector3* p) override {
        *p = KzVector3(0, 0, 0);
        return hasPlayer;
    }
    void forEachEnemy(void (*fn)(const Enemy&, void*), void* user) override {
        for (const Enemy& e : enemies) fn(e, user);
    }
    void linkWaterListener(sSoundManager*) override {}
    void unlinkWaterListener(sSoundManager*) override {}
    bool hasPlayer = true;
    std::vector<Enemy> enemies;
};

TEST_F(SoundManagerTest, PresenceFallsWithNoEnemyNearAndHoldsItsState) {
    MusicHooks hooks;
    manager.playBgm(57, 0.5f, 0, 0.0f);  // kind 4: 1000 units, no target needed
    frames(1);
    EXPECT_EQ(manager.getDangerState(), 2);
    frames(14);  // half a second of a one-second ramp
    EXPECT_NEAR(manager.getFactor(sSoundManager::PRESENCE, sSoundManager::BGM), 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(manager.getEnvDuckTarget(), 1.0f);
    // An enemy close by: no new state until the three-second hold is over.
    cSoundManagerHooks::Enemy e;
    e.classId = 0x80030000u;
    e.position = KzVector3(500, 0, 0);
    hooks.enemies.push_back(e);
    frames(30);
    EXPECT_EQ(manager.getFactor(sSoundManager::PRESENCE, sSoundManager::BGM), sSoundManager::PRESENCE_FLOOR);
    EXPECT_NE(manager.getDangerState(), 1);
    frames(60);
    EXPECT_EQ(manager.getDangerState(), 1);
}

TEST_F(SoundManagerTest, ProximityDecidesTheTrackByEnemyKind) {
    struct Row {
        const char* what;
        u32 classId;
        bool hasTarget;
        u32 flags;
        f32 distance;
        bool near;
    } rows[] = {
        {"targeting enemy in range", 0x80030000u, true, 0, 900, true},
        {"enemy without target", 0x80030000u, false, 0, 900, false},
        {"out of range", 0x80030000u, true, 0, 1100, false},
        {"left out by its flag", 0x80030000u, true, 1, 100, false},
        {"zombie", 0x80031000u, true, 0, 100, false},
        {"crow", 0x80031920u, true, 0, 100, false},
    };
    for (const Row& r : rows) {
        MusicHooks hooks;
        cSoundManagerHooks::Enemy e;
        e.classId = r.classId;
        e.hasTarget = r.hasTarget;
        e.flags = r.flags;
        e.position = KzVector3(r.distance, 0, 0);
        hooks.enemies.push_back(e);
        manager.resetMusic();
        out.calls.clear();
        manager.playBgm(64, 0.5f, 0, 0.0f);  // kind 6: 1000 units, targets only
        frames(1);
        // Near keeps the main track; otherwise the alternate track is asked for.
        const bool altAsked = !out.of("requestStream").empty() && out.of("requestStream").back().no == 55;
        EXPECT_EQ(altAsked, !r.near) << r.what;
        EXPECT_EQ(manager.getDangerState(), r.near ? 0 : 6) << r.what;
    }
}

TEST_F(SoundManagerTest, AlternateTrackCrossFadesAndComesBack) {
    MusicHooks hooks;
    out.streamPosition = 1234;  // where the main track stands when it is left
    manager.playBgm(64, 0.5f, 0, 0.0f);
    frames(1);
    ASSERT_EQ(manager.getDangerState(), 6);
    frames(31);
    EXPECT_FLOAT_EQ(manager.getTrackMix(), 0.0f);
    EXPECT_FLOAT_EQ(out.lastFactor(55), 1.0f);
    ASSERT_FALSE(out.of("stopStream").empty());
    EXPECT_EQ(out.of("stopStream").back().no, 84);
    // Request 55 is of kind 0: ENV is no longer ducked.
    EXPECT_FLOAT_EQ(manager.getEnvDuckTarget(), 1.0f);
    cSoundManagerHooks::Enemy e;
    e.hasTarget = true;
    e.position = KzVector3(10, 0, 0);
    hooks.enemies.push_back(e);
    frames(120);
    EXPECT_FLOAT_EQ(manager.getTrackMix(), 1.0f);
    ASSERT_FALSE(out.of("stopStream").empty());
    EXPECT_EQ(out.of("stopStream").back().no, 55);
    // The main track comes back where it was left.
    ASSERT_FALSE(out.of("startPos").empty());
    EXPECT_EQ(out.of("startPos").back().no, 84);
    EXPECT_FLOAT_EQ(out.of("startPos").back().value, 1234.0f);
}

TEST_F(SoundManagerTest, ZeroRampEndsInOneStep) {
    MusicHooks hooks;
    manager.playBgm(65, 0.5f, 0, 0.0f);  // request 85: kind 6, ramp 0
    frames(2);
    EXPECT_FLOAT_EQ(manager.getTrackMix(), 0.0f);
}

TEST_F(SoundManagerTest, NoPlayerNoProximity) {
    MusicHooks hooks;
    hooks.hasPlayer = false;
    manager.playBgm(57, 0.5f, 0, 0.0f);
    frames(40);
    EXPECT_EQ(manager.getDangerState(), 0);
    EXPECT_FLOAT_EQ(manager.getFactor(sSoundManager::PRESENCE, sSoundManager::BGM), 1.0f);
}

// ---- request operations -----------------------------------------------------------

TEST_F(SoundManagerTest, CoreSoundEffectsMapThroughTheTable) {
    rSoundRequest core;
    manager.mpCoreSeBank = &core;
    manager.playSe(9, 77);
    manager.playSe(17, 77);
    manager.playSe(57, 77);
    manager.stopSe(56);
    manager.stopSe(1000);
    ASSERT_EQ(out.of("requestSe").size(), 2u);
    EXPECT_EQ(out.of("requestSe")[0].no, 13);
    EXPECT_EQ(out.of("requestSe")[1].no, 9);
    EXPECT_EQ(out.of("requestSe")[1].owner, 77);
    ASSERT_EQ(out.of("stopSe").size(), 1u);
    EXPECT_EQ(out.of("stopSe")[0].no, 54);
}

TEST_F(SoundManagerTest, EnemyVoiceChannelsByPriority) {
    rSoundStreamRequest voices;
    manager.mpEnemyVoiceBank[0] = &voices;
    manager.playEnemyVoice(0, 12, 50);
    manager.playEnemyVoice(0, 13, 60);
    manager.playEnemyVoice(0, 14, 40);
    manager.playEnemyVoice(2, 15, 0);
    manager.playEnemyVoice(1, 16, 0);  // channel 1 has no bank
    ASSERT_EQ(out.of("requestStream").size(), 2u);
    EXPECT_EQ(out.of("requestStream")[0].no, 12);
    EXPECT_EQ(out.of("requestStream")[1].no, 14);
    ASSERT_EQ(out.of("stopStream").size(), 1u);
    EXPECT_EQ(out.of("stopStream")[0].no, 12);
    EXPECT_EQ(manager.getEnemyVoiceRequest(0), 14);

    // Never seen playing: the channel stays taken.
    frames(3);
    EXPECT_FALSE(manager.isEnemyVoiceFree(0));
    out.foundNo = 14;
    out.foundState = 1;
    frames(1);
    out.foundState = 0;
    frames(1);
    EXPECT_TRUE(manager.isEnemyVoiceFree(0));
}

TEST(SoundManagerPaths, BanksByLanguageEpisodeAndScene) {
    char path[64];
    ASSERT_TRUE(sSoundManager::episodeVoicePath(path, sizeof path, 0, 0x90010200u, false));
    EXPECT_STREQ(path, "sound\\stream\\voice\\JPN\\12_JPN");
    ASSERT_TRUE(sSoundManager::episodeVoicePath(path, sizeof path, 1, 0x90010200u, true));
    EXPECT_STREQ(path, "sound\\stream\\voice\\ENG\\cp_ENG");
    ASSERT_TRUE(sSoundManager::enemyVoicePath(path, sizeof path, 1, 1));
    EXPECT_STREQ(path, "sound\\stream\\voice\\ENG\\em1400_ENG");
    ASSERT_TRUE(sSoundManager::eventVoicePath(path, sizeof path, 0));
    EXPECT_STREQ(path, "sound\\stream\\event\\event_JPN");
    ASSERT_TRUE(sSoundManager::motionBankPath(path, sizeof path, 7));
    EXPECT_STREQ(path, "sound\\se\\kz_gqr\\kz07\\kz07");
    ASSERT_TRUE(sSoundManager::sceneArchivePath(path, sizeof path, 0x92010203u));
    EXPECT_STREQ(path, "archive\\sound\\se\\scene\\12\\12_03");
    ASSERT_TRUE(sSoundManager::sceneBankPath(path, sizeof path, 0x920a0b1cu));
    EXPECT_STREQ(path, "sound\\se\\scene\\ab\\ab_1c\\ab_1c");
    // A path that does not fit loads nothing rather than a cut name.
    char small[16];
    EXPECT_FALSE(sSoundManager::episodeBankPath(small, sizeof small, 0x92010200u));
    EXPECT_STREQ(small, "");
}

}  // namespace

namespace {

struct AccountProbe : sAccountManager {
    using sAccountManager::resetSoundVolumes;
};

TEST(SoundManagerLifetime, AccountResetRestoresEveryCategoryButMusicAtOnce) {
    RecordingOutput out;
    TestSoundManager manager;
    for (u32 c = 0; c < 6; ++c) manager.fadeVolume(c, 0.2f, 0.0f);
    AccountProbe account;
    account.resetSoundVolumes();
    EXPECT_FLOAT_EQ(out.master[sSoundManager::BGM], 0.2f);
    for (u32 c = sSoundManager::SYSTEM; c < 6; ++c) EXPECT_FLOAT_EQ(out.master[c], 1.0f) << c;
}

}  // namespace
