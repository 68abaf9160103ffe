// The stand-in's leaderboards, stored-statistics notices and remote storage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "platform/win32/Clock.h"
#include "tests/support/TempFolder.h"

namespace {

struct Answers {
    std::vector<StoreLeaderboardFoundNotice> found;
    std::vector<StoreScoreUploadedNotice> uploaded;
    std::vector<StoreScoresDownloadedNotice> downloaded;
    std::vector<StoreStatsStoredNotice> stored;
    std::vector<std::string> achieved;
    StoreCallback<Answers, StoreLeaderboardFoundNotice> r1{this, &Answers::onFound};
    StoreCallback<Answers, StoreScoreUploadedNotice> r2{this, &Answers::onUploaded};
    StoreCallback<Answers, StoreScoresDownloadedNotice> r3{this, &Answers::onDownloaded};
    StoreCallback<Answers, StoreStatsStoredNotice> r4{this, &Answers::onStored};
    StoreCallback<Answers, StoreAchievementStoredNotice> r5{this, &Answers::onAchieved};
    void onFound(StoreLeaderboardFoundNotice* n) { found.push_back(*n); }
    void onUploaded(StoreScoreUploadedNotice* n) { uploaded.push_back(*n); }
    void onDownloaded(StoreScoresDownloadedNotice* n) { downloaded.push_back(*n); }
    void onStored(StoreStatsStoredNotice* n) { stored.push_back(*n); }
    void onAchieved(StoreAchievementStoredNotice* n) { achieved.push_back(n->m_rgchAchievementName); }
    void listen() {
        SteamAPI_RegisterCallback(&r1, StoreLeaderboardFoundNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r2, StoreScoreUploadedNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r3, StoreScoresDownloadedNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r4, StoreStatsStoredNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r5, StoreAchievementStoredNotice::k_iCallback);
    }
};

class StoreServicesTest : public ::testing::Test {
protected:
    win32::ManualClock clock;
    store::Hub hub;
    std::uint64_t alice = hub.addUser("Alice");
    std::uint64_t bob = hub.addUser("Bob");
    store::Client a{hub, alice};
    store::Client b{hub, bob};
    Answers aAnswers, bAnswers;

    StoreServicesTest() {
        for (auto [client, answers] : {std::pair{&a, &aAnswers}, std::pair{&b, &bAnswers}}) {
            client->makeCurrent();
            EXPECT_TRUE(SteamAPI_Init());
            answers->listen();
        }
    }
    void frame(store::Client& client) {
        client.makeCurrent();
        SteamAPI_RunCallbacks();
    }
    // One round trip for both clients (the hub answers within the frame).
    void frames() {
        for (int i = 0; i < 2; ++i) {
            frame(a);
            frame(b);
        }
    }
    SteamLeaderboard_t find(store::Client& client, Answers& answers, const char* name) {
        client.makeCurrent();
        const SteamAPICall_t call = SteamUserStats()->FindLeaderboard(name);
        EXPECT_NE(call, 0u);
        frames();
        EXPECT_FALSE(answers.found.empty());
        if (answers.found.empty()) return 0;
        EXPECT_EQ(answers.found.back().m_hCall, call);
        return answers.found.back().m_hSteamLeaderboard;
    }
    void upload(store::Client& client, SteamLeaderboard_t board, int score, std::vector<std::int32_t> details = {}) {
        client.makeCurrent();
        EXPECT_NE(SteamUserStats()->UploadLeaderboardScore(board, store::kUploadKeepBest, score, details.data(),
                                                           static_cast<int>(details.size())),
                  0u);
        frames();
    }
};

}  // namespace

TEST_F(StoreServicesTest, LeaderboardsKeepTheBestAndDownloadByRangeAndUsers) {
    EXPECT_EQ(find(a, aAnswers, "7"), 0u);  // not made at the store
    EXPECT_EQ(aAnswers.found.back().m_bLeaderboardFound, 0);
    const std::uint64_t made = hub.createLeaderboard("7");
    const SteamLeaderboard_t board = find(a, aAnswers, "7");
    EXPECT_EQ(board, made);

    upload(a, board, 50, {0x30, -1, -5});
    upload(b, board, 70);
    upload(a, board, 40);  // worse: kept at 50
    ASSERT_EQ(aAnswers.uploaded.size(), 2u);
    EXPECT_EQ(aAnswers.uploaded[0].m_bScoreChanged, 1);
    EXPECT_EQ(aAnswers.uploaded[1].m_bSuccess, 1);
    EXPECT_EQ(aAnswers.uploaded[1].m_bScoreChanged, 0);

    a.makeCurrent();
    ISteamUserStats* stats = SteamUserStats();
    EXPECT_NE(stats->DownloadLeaderboardEntries(board, store::kDownloadGlobal, 1, 10), 0u);
    frames();
    ASSERT_EQ(aAnswers.downloaded.size(), 1u);
    const StoreScoresDownloadedNotice range = aAnswers.downloaded[0];
    EXPECT_EQ(range.m_cEntryCount, 2);
    a.makeCurrent();
    EXPECT_EQ(stats->GetLeaderboardEntryCount(board), 2);
    LeaderboardEntry_t entry{};
    std::int32_t details[4] = {};
    ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(range.m_hSteamLeaderboardEntries, 0, &entry, details, 4));
    EXPECT_EQ(entry.m_steamIDUser, bob);
    EXPECT_EQ(entry.m_nGlobalRank, 1);
    ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(range.m_hSteamLeaderboardEntries, 1, &entry, details, 4));
    EXPECT_EQ(entry.m_nScore, 50);
    EXPECT_EQ(entry.m_cDetails, 3);
    EXPECT_EQ(details[2], -5);
    EXPECT_FALSE(stats->GetDownloadedLeaderboardEntry(range.m_hSteamLeaderboardEntries, 2, &entry, details, 4));
    EXPECT_FALSE(stats->GetDownloadedLeaderboardEntry(range.m_hSteamLeaderboardEntries, -1, &entry, details, 4));

    const std::uint64_t users[] = {alice, 12345};
    EXPECT_NE(stats->DownloadLeaderboardEntriesForUsers(board, users, 2), 0u);
    frames();
    ASSERT_EQ(aAnswers.downloaded.size(), 2u);
    EXPECT_EQ(aAnswers.downloaded[1].m_cEntryCount, 1);

    // The store's limits are refused at the call.
    a.makeCurrent();
    std::vector<std::uint64_t> many(store::kMaxUsersPerDownload + 1, alice);
    EXPECT_EQ(stats->DownloadLeaderboardEntriesForUsers(board, many.data(), static_cast<int>(many.size())), 0u);
    std::vector<std::int32_t> tooMany(store::kMaxDetails + 1, 0);
    EXPECT_EQ(stats->UploadLeaderboardScore(board, store::kUploadKeepBest, 1, tooMany.data(),
                                            static_cast<int>(tooMany.size())),
              0u);
}

TEST_F(StoreServicesTest, StoringStatisticsRaisesStoredAndAchievementNotices) {
    a.makeCurrent();
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    frames();
    a.makeCurrent();
    ASSERT_TRUE(SteamUserStats()->SetAchievement("3"));
    ASSERT_TRUE(SteamUserStats()->SetAchievement("9"));
    ASSERT_TRUE(SteamUserStats()->StoreStats());
    frames();
    ASSERT_EQ(aAnswers.stored.size(), 1u);
    EXPECT_EQ(aAnswers.stored[0].m_eResult, store::kResultOK);
    EXPECT_EQ(aAnswers.achieved, (std::vector<std::string>{"3", "9"}));
    EXPECT_TRUE(hub.achieved(alice, "9"));
}

TEST_F(StoreServicesTest, RemoteStorageIsAFolderPerUserAndRefusesPaths) {
    TempFolder folder;
    hub.setStorageFolder(folder.str());
    a.makeCurrent();
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    ASSERT_NE(storage, nullptr);
    const char data[] = "save";
    EXPECT_TRUE(storage->FileWrite("DATA0.DAT", data, 4));
    EXPECT_TRUE(storage->FileExists("DATA0.DAT"));
    EXPECT_EQ(storage->GetFileSize("DATA0.DAT"), 4);
    char back[8] = {};
    EXPECT_EQ(storage->FileRead("DATA0.DAT", back, 2), 2);
    EXPECT_EQ(storage->FileRead("DATA0.DAT", back, 8), 4);
    EXPECT_EQ(std::string(back, 4), "save");
    EXPECT_TRUE(std::filesystem::exists(folder.path / std::to_string(static_cast<std::uint32_t>(alice)) / "DATA0.DAT"));

    // Another user does not see it.
    b.makeCurrent();
    EXPECT_FALSE(SteamRemoteStorage()->FileExists("DATA0.DAT"));

    // Names that would leave the user's folder are refused.
    a.makeCurrent();
    std::ofstream(folder.path / "outside") << "keep";
    for (const char* name : {"../outside", "..", ".", "", "a/b", "a\\b"}) {
        EXPECT_FALSE(storage->FileWrite(name, data, 4)) << name;
        EXPECT_FALSE(storage->FileExists(name)) << name;
        EXPECT_FALSE(storage->FileDelete(name)) << name;
        EXPECT_EQ(storage->FileRead(name, back, 8), 0) << name;
    }
    EXPECT_FALSE(storage->FileWrite(nullptr, data, 4));
    EXPECT_FALSE(storage->FileWrite(std::string(store::kMaxFileName + 1, 'x').c_str(), data, 4));
    EXPECT_FALSE(storage->FileWrite("zero", data, 0));
    EXPECT_TRUE(std::filesystem::exists(folder.path / "outside"));

    EXPECT_TRUE(storage->FileDelete("DATA0.DAT"));
    EXPECT_FALSE(storage->FileExists("DATA0.DAT"));
    EXPECT_FALSE(storage->FileDelete("DATA0.DAT"));
    EXPECT_EQ(storage->GetFileSize("DATA0.DAT"), 0);
}
