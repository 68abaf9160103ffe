// The records the save data holds: the configuration, common data, campaign
// bookkeeping, checkpoints, header records and the players' records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "prog/game/save/cPlayerSaveParam.h"
#include "prog/game/system/sGameAchievement.h"
#include "tests/prog/game/pad/GameInputFixture.h"
#include "tests/prog/game/save/SaveFixture.h"
#include "tests/support/Stops.h"

namespace {

std::vector<u8> saveOf(cSaveProcBase* proc, s32 kind, u32 options = 0) {
    KzMemoryStream stream(64, KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW,
                          nullptr);
    u32 length = 0;
    {
        KzBufferedWriter writer(&stream);
        EXPECT_TRUE(proc->save(kind, &writer, options));
        writer.flush();
        length = writer.tell();
    }
    return std::vector<u8>(stream.getBuffer(), stream.getBuffer() + length);
}

// Loads and answers how many bytes the load consumed.
u32 loadInto(cSaveProcBase* proc, std::vector<u8> bytes, s32 kind, u32 options = 0) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&stream);
    EXPECT_TRUE(proc->load(kind, &reader, options));
    return reader.tell();
}

cSaveProcBase* procOf(const char* name) { return cSaveProcBase::findInstance(name, 0); }

class RecordTest : public savetest::GameFixture {};

}  // namespace

// ---- configuration ------------------------------------------------------------------------

TEST(GameConfigTest, BrightnessGivesItsGamma) {
    const struct {
        s32 brightness;
        f32 gamma;
    } table[] = {{1, 0.84f}, {9, 0.9822222f}, {10, 1.0f}, {11, 1.016f}, {19, 1.144f}, {20, 1.16f}};
    for (const auto& row : table) EXPECT_NEAR(sGameConfig::gammaOfBrightness(row.brightness), row.gamma, 1e-6f) << row.brightness;
}

TEST(GameConfigTest, CountriesGiveRegionsAndVoiceLanguagesPassOrFallBack) {
    EXPECT_EQ(sGameConfig::regionOfCountry("US"), 0);
    EXPECT_EQ(sGameConfig::regionOfCountry("IS"), 3);
    EXPECT_EQ(sGameConfig::regionOfCountry("SI"), 3);
    EXPECT_EQ(sGameConfig::regionOfCountry("JP"), 1);
    EXPECT_EQ(sGameConfig::regionOfCountry(nullptr), 0);
    const s32 minusOne = -1, three = 3, six = 6;
    EXPECT_EQ(sGameConfig::getVoiceLanguageForSound(&minusOne), 1);
    EXPECT_EQ(sGameConfig::getVoiceLanguageForSound(&three), 3);
    EXPECT_EQ(sGameConfig::getVoiceLanguageForSound(&six), 1);
    EXPECT_EQ(sGameConfig::frameRateOfIndex(0), 120.0f);
    EXPECT_EQ(sGameConfig::frameRateOfIndex(2), 30.0f);
}

TEST(GameConfigTest, TheStoreCountryDecidesTheRegion) {
    store::Client client;
    client.makeCurrent();
    client.setCountry("IS");
    ASSERT_TRUE(SteamAPI_Init());
    sGameConfig config;
    EXPECT_EQ(config.getRegion(), 3);
    SteamAPI_Shutdown();
    EXPECT_EQ(config.getRegion(), 0);  // no store interface
}

TEST(GameConfigTest, BrightnessOutsideItsRangeStopsAndACacheLoadStops) {
    sGameConfig config;
    EXPECT_NE(testsupport::stopMessage([&] { config.setDisplayBrightness(21); })
                  .find("value >= 1 && value <= DisplayBrightnessMax"),
              std::string::npos);
    std::vector<u8> bytes(56, 1);
    EXPECT_NE(testsupport::stopMessage([&] { loadInto(procOf("sGameConfig::cSaveProc"), bytes, 0, Attr::Cache); })
                  .find("(attr&Attr::Cache) == Attr::None"),
              std::string::npos);
}

TEST(GameConfigTest, AResetWithoutTheNewGameFlagChangesNothing) {
    sGameConfig config;
    config.mBgmVolume = 3;
    config.mFlag = 0;
    cSaveProcBase* proc = procOf("sGameConfig::cSaveProc");
    proc->reset(0, Attr::FlowReset);
    EXPECT_EQ(config.mBgmVolume, 3u);
    proc->reset(0, Attr::NewData | Attr::FlowReset);
    EXPECT_EQ(config.mBgmVolume, 20u);
    EXPECT_EQ(config.mFlag, 0xFu);
}

class GameConfigInputTest : public gameinputtest::GameInputFixture {};

TEST_F(GameConfigInputTest, SavingAndLoadingReproducesPadKeysAndMouse) {
    createPad();
    sGameConfig config;
    sGamePad::PadData& data = pad->current();
    data.mAimStickType = 1;
    data.mAimSpeedType = 4;
    pad->setControlType(2);
    data.mSwimStickType = 1;
    data.mSurveyStickType = 1;
    for (s32 i = 0; i < 42; ++i) keyboard->setBinding(i, 100 - i);
    mouse->mMouseData.mMouseSensitivity = 7;
    mouse->mMouseData.mMouseReverse = 1;
    config.mChatVolume = 9;
    config.setDisplayBrightness(14);
    cSaveProcBase* proc = procOf("sGameConfig::cSaveProc");
    const std::vector<u8> bytes = saveOf(proc, 0);
    ASSERT_EQ(bytes.size(), sGameConfig::SAVE_SIZE);

    data.mAimStickType = data.mAimSpeedType = data.mSwimStickType = data.mSurveyStickType = 0;
    pad->setControlType(0);
    for (s32 i = 0; i < 42; ++i) keyboard->setBinding(i, 0);
    mouse->mMouseData.mMouseSensitivity = 0;
    mouse->mMouseData.mMouseReverse = 0;
    config.mChatVolume = 20;
    config.setDisplayBrightness(10);
    EXPECT_EQ(loadInto(proc, bytes, 0), sGameConfig::SAVE_SIZE);
    EXPECT_EQ(data.mAimStickType, 1);
    EXPECT_EQ(data.mAimSpeedType, 4);
    EXPECT_EQ(pad->getControlType(), 2);
    EXPECT_EQ(data.mSwimStickType, 1);
    EXPECT_EQ(data.mSurveyStickType, 1);
    for (s32 i = 0; i < 42; ++i) EXPECT_EQ(keyboard->getBinding(i), 100 - i) << i;
    EXPECT_EQ(mouse->mMouseData.mMouseSensitivity, 7u);
    EXPECT_EQ(mouse->mMouseData.mMouseReverse, 1);
    EXPECT_EQ(config.mChatVolume, 9u);
    EXPECT_EQ(config.getDisplayBrightness(), 14);
    EXPECT_EQ(saveOf(proc, 0), bytes);

    // A stored brightness outside 1..20 is outside input: the default, no stop.
    std::vector<u8> damaged = bytes;
    damaged[55] = 0;
    loadInto(proc, damaged, 0);
    EXPECT_EQ(config.getDisplayBrightness(), 10);
}

// ---- common data ----------------------------------------------------------------------------

TEST(GameCommonTest, NamesAreCutToSixteenAndWideLettersReplaced) {
    sGameCommon common;
    const std::u16string sixteen = u"ABCDEFGHIJKLMNOP";
    common.setPlayerName(sixteen.data(), 16);
    EXPECT_EQ(std::u16string(common.getPlayerName()), sixteen);
    const std::u16string seventeen = u"ABCDEFGHIJKLMNOPQ";
    common.setPlayerName(seventeen.data(), 17);
    EXPECT_EQ(std::u16string(common.getPlayerName()), u"ABCDEFGHIJKLM...");
    const std::u16string wide = u"a\u3042b\u4E00c\uFF21d\u00E9";
    common.setPlayerName(wide.data(), static_cast<u32>(wide.size()));
    EXPECT_EQ(std::u16string(common.getPlayerName()), u"a\\b\\c\\d\u00E9");
}

TEST(GameCommonTest, ThePersonaNameComesFromTheStore) {
    store::Hub hub;
    store::Client client{hub, hub.addUser("A seventeen chars")};
    client.makeCurrent();
    ASSERT_TRUE(SteamAPI_Init());
    sGameCommon common;
    common.updatePlayerName();
    EXPECT_EQ(std::u16string(common.getPlayerName()), u"A seventeen c...");
    SteamAPI_Shutdown();
}

TEST(GameCommonTest, PlayTimeStopsAtItsLimit) {
    sGameCommon common;
    common.setPlayTime(3599998.0f, 0);
    EXPECT_EQ(common.addPlayTime(0, 1.5f), 1u);
    EXPECT_EQ(common.getPlayTime(0), 3599999.0f);
    EXPECT_EQ(common.addPlayTime(0, 1.0f), 0u);
    EXPECT_EQ(common.getPlayTime(0), 3599999.0f);
    u32 h, m, s;
    common.splitPlayTime(0, &h, &m, &s);
    EXPECT_EQ(h, 999u);
    EXPECT_EQ(m, 59u);
    EXPECT_EQ(s, 59u);
}

TEST(GameCommonTest, ProgressMarksNeedAStrictlyGreaterScene) {
    sGameCommon common;
    common.updateProgress(0x91030200u);  // equal to mark 0's threshold
    EXPECT_EQ(common.getProgressMark(0), 0u);
    EXPECT_EQ(common.getProgress(), 0x91030200u);
    common.updateProgress(0x91050100u);
    EXPECT_EQ(common.getProgressMark(0), 1u);
    EXPECT_EQ(common.getProgressMark(2), 1u);
    EXPECT_EQ(common.getProgressMark(1), 0u);
    common.updateProgress(0x91010100u);  // never lowered
    EXPECT_EQ(common.getProgress(), 0x91050100u);
}

TEST(GameCommonTest, SelectionsTakeOnlyPlayerCharacters) {
    sGameCommon common;
    common.setSelection(0x80021010u, 5);  // an NPC
    EXPECT_EQ(common.getSelection(0x80021010u), static_cast<s32>(0x80000000u));
    EXPECT_EQ(common.getSelectionBySlot(1), static_cast<s32>(0x80000000u));
    common.setSelection(0x80011010u, static_cast<s32>(0x80011020u));
    EXPECT_EQ(common.getSelection(0x80011010u), static_cast<s32>(0x80011020u));
    EXPECT_EQ(common.getSelectionBySlot(6), static_cast<s32>(0x80000000u));
}

TEST(GameCommonTest, CleanupAndTheNewGameResetKeepTheirFlagSets) {
    sGameCommon common;
    common.setFlagB(1, true);
    common.setOnlineSwitch(true);
    common.setPlayTime(50.0f, 1);
    common.cleanup();
    EXPECT_TRUE(common.testFlagB(1));
    EXPECT_TRUE(common.getOnlineSwitch());
    EXPECT_EQ(common.getPlayTime(1), 0.0f);
    procOf("sGameCommon::cSaveProc")->reset(0, Attr::NewData);
    EXPECT_EQ(common.getFlagB(), 0u);
    EXPECT_EQ(common.getFlagC(), 3u);
}

TEST(GameCommonTest, TheRecordIsTwentyEightBytesAndLoadsWithinItsRanges) {
    sGameConfig config;
    sGameCommon common;
    config.mTextLanguage = 2;
    config.mVoiceLanguage = -1;
    common.setSelection(0x80011030u, static_cast<s32>(0x80011030u));
    common.raiseLevel(2);
    cSaveProcBase* proc = procOf("sGameCommon::cSaveProc");
    std::vector<u8> bytes = saveOf(proc, 0);
    ASSERT_EQ(bytes.size(), sGameCommon::SAVE_SIZE);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 0xFF);
    bytes[2] = 13;  // first slot
    bytes[3] = 12;  // current slot
    bytes[8] = 9;   // clear count above 5: ignored
    config.mTextLanguage = 0;
    EXPECT_EQ(loadInto(proc, bytes, 0), sGameCommon::SAVE_SIZE);
    EXPECT_EQ(config.mTextLanguage, 2);
    EXPECT_EQ(config.mVoiceLanguage, -1);
    EXPECT_EQ(common.getFirstSlot(), 0u);
    EXPECT_EQ(common.getCurrentSlot(), 12u);
    EXPECT_EQ(common.getLevel(), 2u);
    EXPECT_EQ(common.getSelectionBySlot(3), static_cast<s32>(0x80011030u));
    EXPECT_EQ(common.getSelectionBySlot(0), static_cast<s32>(0x80000000u));
}

// ---- campaign -------------------------------------------------------------------------------

namespace {
std::vector<u32> gCampaignNotices;
std::vector<u32> gCampaignStats;
}  // namespace

class CampaignTest : public RecordTest {
protected:
    sGameAchievement achievements;
    CampaignTest() {
        gCampaignNotices.clear();
        gCampaignStats.clear();
        sCampaignManager::setAchievementNotice([](u32 n) { gCampaignNotices.push_back(n); });
        sCampaignManager::setStatisticNotice([](u32 k) { gCampaignStats.push_back(k); });
    }
    ~CampaignTest() override {
        sCampaignManager::setAchievementNotice(nullptr);
        sCampaignManager::setStatisticNotice(nullptr);
    }
};

TEST_F(CampaignTest, CountersStopAtTheirLimitsAndStillNotify) {
    for (int i = 0; i < 100; ++i) campaign()->addAvoidCount();
    gCampaignNotices.clear();
    EXPECT_EQ(campaign()->addAvoidCount(), 100);
    EXPECT_EQ(gCampaignNotices, std::vector<u32>{3});
    EXPECT_EQ(gCampaignStats.back(), sCampaignManager::STAT_AVOID);
    for (int i = 0; i < 200; ++i) campaign()->addKillCount();
    EXPECT_EQ(campaign()->getKillCount(), 150);
    for (int i = 0; i < 9; ++i) campaign()->addClearNum();
    EXPECT_EQ(campaign()->getClearNum(), 5);
    EXPECT_EQ(common()->getLevel(), 5u);
}

TEST_F(CampaignTest, CoopReportsChangeNothingAndStillAnswer) {
    campaign()->addTechCount();
    setCoop(true);
    gCampaignNotices.clear();
    EXPECT_EQ(campaign()->addTechCount(), 1);
    campaign()->reportArrowHit();
    EXPECT_EQ(campaign()->getCampaignFlags(), 0u);
    EXPECT_TRUE(gCampaignNotices.empty());
    setCoop(false);
    campaign()->reportArrowHit();
    EXPECT_EQ(campaign()->getCampaignFlags(), 0x10u);
    EXPECT_EQ(gCampaignNotices, std::vector<u32>{9});
}

TEST_F(CampaignTest, ScanFlagsAndWeapons) {
    campaign()->setScanFlag(17);
    EXPECT_EQ(campaign()->getScanFlags(), 0u);
    EXPECT_TRUE(gCampaignNotices.empty());
    campaign()->setScanFlag(4);
    campaign()->setScanFlag(4);
    EXPECT_EQ(gCampaignNotices, (std::vector<u32>{2, 2}));
    for (u32 i = 0; i < 17; ++i) campaign()->setScanFlag(i);
    EXPECT_TRUE(campaign()->isScanComplete());
    EXPECT_EQ(sCampaignManager::getWeaponIndex(0x80051610u), 16);
    EXPECT_EQ(sCampaignManager::getWeaponIndex(0x80041000u), -1);
    EXPECT_EQ(sCampaignManager::getWeaponIndex(0x80051020u), -1);
    procOf("sCampaignManager::cSaveProc")->reset(2, Attr::NewData);
    for (s32 i = 0; i < 17; ++i) EXPECT_EQ(campaign()->isWeaponObtained(i), i == 0) << i;
}

TEST_F(CampaignTest, TheRecordIsFortyFiveBytesAndAPeekTakesLittle) {
    campaign()->addAvoidCount();
    campaign()->addClearNum();
    campaign()->setCampaignFlag(1, true);
    common()->setPlayTime(77.0f, 0);
    campaign()->setTipIndex(6);
    cSaveProcBase* proc = procOf("sCampaignManager::cSaveProc");
    const std::vector<u8> bytes = saveOf(proc, 2);
    ASSERT_EQ(bytes.size(), sCampaignManager::SAVE_SIZE);
    campaign()->cleanup();
    common()->setPlayTime(0.0f, 0);
    EXPECT_EQ(loadInto(proc, bytes, 2, Attr::Peek | Attr::Cache), sCampaignManager::SAVE_SIZE);
    EXPECT_EQ(campaign()->getClearNum(), 1);
    EXPECT_EQ(campaign()->getAvoidCount(), 0);
    EXPECT_EQ(campaign()->getCampaignFlags(), 0u);
    EXPECT_EQ(campaign()->getTipIndex(), 0u);
    EXPECT_EQ(common()->getPlayTime(0), 0.0f);
    loadInto(proc, bytes, 2, 0);
    EXPECT_EQ(campaign()->getAvoidCount(), 1);
    EXPECT_TRUE(campaign()->testCampaignFlag(1));
    EXPECT_EQ(campaign()->getTipIndex(), 6u);
    EXPECT_EQ(common()->getPlayTime(0), 77.0f);
}

// ---- checkpoints ----------------------------------------------------------------------------

TEST_F(RecordTest, PassingTheSameCheckpointAgainChangesNothing) {
    sCheckPoint::Params params;
    params.number = 3;
    params.positionA = 1;
    checkpoint()->passCheckpoint(params);
    ASSERT_TRUE(run());
    sCheckPoint::cData& data = checkpoint()->getData(0);
    EXPECT_EQ(data.mLastCheckpoint, 3);
    EXPECT_EQ(data.mPassedMask, 8u);
    params.positionA = 9;
    checkpoint()->passCheckpoint(params);  // the same number
    EXPECT_EQ(data.mPositionA, 1);
    params.number = 4;
    checkpoint()->passCheckpoint(params);
    ASSERT_TRUE(run());
    params.number = 3;
    checkpoint()->passCheckpoint(params);  // passed before, flags bit 0 clear
    EXPECT_EQ(data.mLastCheckpoint, 4);
    params.flags = 1;
    checkpoint()->passCheckpoint(params);
    EXPECT_EQ(data.mLastCheckpoint, 3);
}

TEST_F(RecordTest, CheckpointZeroPacksIntoMemoryWithoutANotice) {
    manager()->setFileReady(true);
    sCheckPoint::Params params;
    params.number = 0;
    checkpoint()->passCheckpoint(params);
    EXPECT_EQ(checkpoint()->getState() & sCheckPoint::STATE_NOTICE, 0u);
    EXPECT_EQ(checkpoint()->getSaveFlow(), nullptr);
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getCacheSlot(), 0);
    EXPECT_FALSE(SteamRemoteStorage()->FileExists(GreSaveData::FILE_NAME));
    params.number = 2;  // a later one with the file ready writes an auto-save
    checkpoint()->passCheckpoint(params);
    EXPECT_NE(checkpoint()->getState() & sCheckPoint::STATE_NOTICE, 0u);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        manager()->move();
        checkpoint()->move();
        return !(checkpoint()->getState() & sCheckPoint::STATE_SAVE);
    }));
    EXPECT_EQ(checkpoint()->getOutcome(), sCheckPoint::OUTCOME_DONE);
    EXPECT_TRUE(SteamRemoteStorage()->FileExists(GreSaveData::FILE_NAME));
    EXPECT_TRUE(manager()->isCampaignSlotValid(0));
}

TEST_F(RecordTest, ARestartLoadsTheMemoryCopyBack) {
    sCheckPoint::setAreaQuery([]() -> u32 { return 0x92010100u; });  // a stage area
    campaign()->addClearNum();
    sCheckPoint::Params params;
    params.number = 0;
    checkpoint()->passCheckpoint(params);
    ASSERT_TRUE(run());
    campaign()->cleanup();
    manager()->getCampaignHeader(0)->setState(0);
    ASSERT_TRUE(checkpoint()->restartFromCheckpoint(false));
    EXPECT_FALSE(checkpoint()->restartFromCheckpoint(false));  // one at a time
    ASSERT_TRUE(testsupport::waitUntil([&] {
        manager()->move();
        checkpoint()->move();
        return !(checkpoint()->getState() & sCheckPoint::STATE_RESTART);
    }));
    EXPECT_EQ(checkpoint()->getOutcome(), sCheckPoint::OUTCOME_DONE);
    EXPECT_EQ(campaign()->getClearNum(), 1);  // a peek takes the clear count
    sCheckPoint::setAreaQuery(nullptr);
}

TEST_F(RecordTest, ARestartOutsideAStageDependsOnTheLastOperation) {
    sCheckPoint::Params params;
    params.number = 0;
    checkpoint()->passCheckpoint(params);
    ASSERT_TRUE(run());
    campaign()->addClearNum();
    // After a save: done at once, nothing loaded.
    ASSERT_TRUE(checkpoint()->restartFromCheckpoint(false));
    EXPECT_EQ(checkpoint()->getOutcome(), sCheckPoint::OUTCOME_DONE);
    EXPECT_EQ(checkpoint()->getState() & sCheckPoint::STATE_RESTART, 0u);
    EXPECT_EQ(campaign()->getClearNum(), 1);
    // After a header read: refused.
    ASSERT_TRUE(manager()->loadHeaders());
    ASSERT_TRUE(run());
    EXPECT_FALSE(checkpoint()->restartFromCheckpoint(false));
    EXPECT_EQ(checkpoint()->getOutcome(), sCheckPoint::OUTCOME_FAILED);
}

TEST_F(RecordTest, TheCheckpointRecordIsNineBytesAndItsResetTakesBoth) {
    sCheckPoint::cData& campaignData = checkpoint()->getData(0);
    campaignData.mFlags = 1;
    campaignData.mPassedMask = 0x1000Fu;  // bit 16 is not kept
    campaignData.mLastCheckpoint = 5;
    campaignData.mPositionA = -1;
    campaignData.mPositionB = 300;
    cSaveProcBase* proc = procOf("sCheckPoint::cSaveProc");
    const std::vector<u8> bytes = saveOf(proc, save::NewCampaign);
    ASSERT_EQ(bytes.size(), sCheckPoint::cData::SAVE_SIZE);
    checkpoint()->getData(1).mLastCheckpoint = 7;
    proc->reset(save::System, 0);
    EXPECT_EQ(checkpoint()->getData(1).mLastCheckpoint, -1);
    EXPECT_EQ(campaignData.mLocation, sCheckPoint::LOCATION_NONE);
    loadInto(proc, bytes, save::NewCampaign);
    EXPECT_EQ(campaignData.mPassedMask, 0xFu);
    EXPECT_EQ(campaignData.mPositionA, -1);
    EXPECT_EQ(campaignData.mPositionB, 300);
    EXPECT_EQ(campaignData.mLastCheckpoint, 5);
}

// ---- header records -------------------------------------------------------------------------

TEST(HeaderRecordTest, AFreshCampaignRecordAndItsPlayTimeLimit) {
    cUserHeaderData record;
    EXPECT_EQ(record.getState(), 5);
    EXPECT_EQ(record.getStatus(), 0);
    EXPECT_EQ(record.getLocation(), 0x91FF0000u);
    const std::vector<u8> bytes = saveOf(&record, save::NewCampaign);
    EXPECT_EQ(bytes.size(), 30u);
    record.setPlayTime(4000000.0f);
    EXPECT_EQ(record.getPlayTime(), 3599999.0f);
    record.setPlayTime(-3.0f);
    EXPECT_EQ(record.getPlayTime(), 0.0f);
}

TEST(HeaderRecordTest, ACacheLoadSkipsExactlyTheRecord) {
    cSystemHeaderData system;
    cUserHeaderData user;
    std::vector<u8> bytes(64, 0xEE);
    EXPECT_EQ(loadInto(&system, bytes, -1, Attr::Cache), 20u);
    EXPECT_EQ(loadInto(&user, bytes, -1, Attr::Cache), 30u);
    EXPECT_EQ(system.getStatus(), 0);
    EXPECT_EQ(user.getState(), 5);
}

TEST(HeaderRecordTest, TagAndVersionDecideTheStatus) {
    cCoopHeaderData writer;
    writer.stamp(12);
    std::vector<u8> bytes = saveOf(&writer, save::Coop);
    cCoopHeaderData reader;
    loadInto(&reader, bytes, -1);
    EXPECT_EQ(reader.getStatus(), 0);
    EXPECT_EQ(reader.getDataSize(), 12u);
    bytes[4] = 0x11;  // another version
    loadInto(&reader, bytes, -1);
    EXPECT_EQ(reader.getStatus(), 3);
    bytes[0] = 'X';  // another tag
    loadInto(&reader, bytes, -1);
    EXPECT_EQ(reader.getStatus(), 2);
}

// ---- the players' records -------------------------------------------------------------------

namespace {
class FakePlayers : public cPlayerSaveParam::Players {
public:
    struct One {
        bool local;
        f32 vitality, life;
        u8 status;
        bool water = false;
    };
    std::vector<One> players;
    u32 getCount() override { return static_cast<u32>(players.size()); }
    bool isLocal(u32 i) override { return players[i].local; }
    f32 getVitality(u32 i) override { return players[i].vitality; }
    f32 getLifePoint(u32 i) override { return players[i].life; }
    u8 getActiveStatus(u32 i) override { return players[i].status; }
    void setVitality(u32 i, f32 v, f32 l) override {
        players[i].vitality = v;
        players[i].life = l;
    }
    void putIntoWater(u32 i) override { players[i].water = true; }
    void collectPartnerThink(u32, cPlayerSaveParam::PartnerThink* out) override { out->mKind = 7; }
    void applyPartnerThink(u32, const cPlayerSaveParam::PartnerThink&) override {}
};
}  // namespace

TEST_F(RecordTest, PlayerRecordsCollectRoundTripAndApply) {
    FakePlayers players;
    players.players = {{true, 123.75f, 80.0f, 4}, {false, 50.0f, 40.0f, 0}};
    cPlayerSaveParam::setPlayers(&players);
    cMiscData* misc = manager()->getMiscData(0);
    const std::vector<u8> bytes = saveOf(misc, save::NewCampaign);
    EXPECT_EQ(bytes.size(), 33u);
    cPlayerSaveParam* record = misc->getPlayerParam();
    EXPECT_EQ(record->getPartnerThink().mKind, 7);
    record->reset();
    loadInto(misc, bytes, save::NewCampaign);
    EXPECT_NEAR(record->getOwnVitality(), 123.75f, 0.01f);
    players.players[0].vitality = 1.0f;
    record->apply();
    EXPECT_EQ(players.players[0].vitality, 123.0f);  // whole
    EXPECT_TRUE(players.players[0].water);
    EXPECT_TRUE(players.players[1].water);  // follows the local player's status
    EXPECT_EQ(players.players[1].vitality, 50.0f);  // the campaign record keeps no partner vitality

    // A saved vitality of 0 leaves the player alone.
    record->setOwnVitality(0.0f);
    players.players[0].vitality = 9.0f;
    record->apply();
    EXPECT_EQ(players.players[0].vitality, 9.0f);

    // Collected in co-op the campaign record stays as it was.
    setCoop(true);
    record->reset();
    record->collect();
    EXPECT_EQ(record->getOwnVitality(), 0.0f);
    cPlayerSaveParam::setPlayers(nullptr);
}

TEST_F(RecordTest, TheCoopRecordWritesWhatItWasGiven) {
    cMiscData* misc = manager()->getMiscData(1);
    cPlayerSaveParam* record = misc->getPlayerParam();
    record->setOwnVitality(10.5f);
    record->setPartnerVitality(20.25f);
    record->setPartnerActiveStatus(3);
    const std::vector<u8> bytes = saveOf(misc, save::Coop);
    EXPECT_EQ(bytes.size(), 14u);
    manager()->reset(SaveFlag::Coop, 0);
    EXPECT_EQ(record->getPartnerVitality(), 0.0f);
    loadInto(misc, bytes, save::Coop);
    EXPECT_NEAR(record->getPartnerVitality(), 20.25f, 0.01f);
    EXPECT_EQ(record->getPartnerActiveStatus(), 3);
}
