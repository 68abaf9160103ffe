#include "engine/network_service/KzNetRanking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetWinsockContext.h"

namespace {

struct NetRankingHeard : KzNetRanking::Listener {
    std::vector<std::string> calls;
    KzNetRanking::ScoreList list;
    void onClosed() override { calls.push_back("closed"); }
    void onError(const KzNetErrorRecord* e) override { calls.push_back("error " + std::to_string(static_cast<u32>(e->mNo))); }
    void onUploadDone(u32) override { calls.push_back("uploaded"); }
    void onUploadError(u32, const KzNetErrorRecord* e) override {
        calls.push_back("upload error " + std::to_string(static_cast<u32>(e->mNo)));
    }
    void onDownloadDone(u32, const KzNetRanking::ScoreList* l) override {
        calls.push_back("downloaded " + std::to_string(l->mReceived));
        list.mReceived = l->mReceived;
        list.mTotal = l->mTotal;
        for (u32 i = 0; i < l->mReceived; ++i) {
            KzNetRanking::Score& s = list.mScore[i];
            s.mUniqueId = l->mScore[i].mUniqueId;
            s.mRank = l->mScore[i].mRank;
            s.mScore = l->mScore[i].mScore;
            s.mOptionNum = l->mScore[i].mOptionNum;
            for (u32 j = 0; j < KzNetRanking::OPTION_MAX; ++j) s.mOption[j] = l->mScore[i].mOption[j];
            std::memcpy(s.mName, l->mScore[i].mName, sizeof(s.mName));
        }
    }
    void onDownloadError(u32, const KzNetErrorRecord* e) override {
        calls.push_back("download error " + std::to_string(static_cast<u32>(e->mNo)));
    }
    void onQueryDone(u32, u32 a, u32 b) override { calls.push_back("query " + std::to_string(a) + " " + std::to_string(b)); }
    void onQueryError(u32, const KzNetErrorRecord* e) override {
        calls.push_back("query error " + std::to_string(static_cast<u32>(e->mNo)));
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

KzNetRanking::Option option(u8 kind, s64 value) {
    KzNetRanking::Option o;
    o.mKind = kind;
    o.mValue.mInt64 = 0;
    switch (kind) {
        case KzNetRanking::KIND_S32:
            o.mValue.mS32 = static_cast<s32>(value);
            break;
        case KzNetRanking::KIND_F64:
            o.mValue.mF64 = static_cast<f64>(value) + 0.75;
            break;
        default:
            o.mValue.mInt64 = value;
            break;
    }
    return o;
}

class RankingTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    KzNetRoot root;
    KzNetWinsockContext context{0};
    std::unique_ptr<KzNetRanking> ranking{root.createRanking(&context)};
    NetRankingHeard heard;

    RankingTest() { ranking->setListener(&heard); }
    ~RankingTest() override {
        peer.use();
        ranking.reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            peer.use();
            SteamAPI_RunCallbacks();
            root.tick(&context);
            ranking->update();
        }
    }
};

TEST(KzNetRankingDetails, OptionsPackIntoNibblesAndWords) {
    KzNetRanking::UploadRecord record;
    record.mOptionNum = 1;
    record.mOption[0] = option(KzNetRanking::KIND_S32, -5);
    s32 details[KzNetRanking::DETAIL_MAX];
    ASSERT_EQ(KzNetRanking::packDetails(record, details), 3u);
    EXPECT_EQ(static_cast<u32>(details[0]), 0x30u);
    EXPECT_EQ(static_cast<u32>(details[1]), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<u32>(details[2]), 0xFFFFFFFBu);
    KzNetRanking::Option back = KzNetRanking::unpackOption(details, 3, 1, 0);
    EXPECT_EQ(back.mKind, KzNetRanking::KIND_S32);
    EXPECT_EQ(back.mValue.mInt64, -5);

    // Counts outside 0..8: negative uploads none, more than eight is cut.
    record.mOptionNum = -3;
    EXPECT_EQ(KzNetRanking::packDetails(record, details), 1u);
    EXPECT_EQ(details[0], 0);
    record.mOptionNum = 1000;
    for (auto& o : record.mOption) o = option(KzNetRanking::KIND_U32, 7);
    EXPECT_EQ(KzNetRanking::packDetails(record, details), KzNetRanking::DETAIL_MAX);
    // The eighth and last option still reads back; the first one's nibble
    // is beyond the word and reads as kind 0 (value 0).
    EXPECT_EQ(KzNetRanking::unpackOption(details, 17, 8, 7).mKind, KzNetRanking::KIND_U32);
    EXPECT_EQ(KzNetRanking::unpackOption(details, 17, 8, 0).mKind, 0);
    // A detail list shorter than its options reads nothing past its end.
    EXPECT_EQ(KzNetRanking::unpackOption(details, 3, 8, 1).mKind, 0);

    // A downloaded s64 whose low word has its top bit set keeps its value.
    const s32 wide[3] = {0x40, 0x00000001, static_cast<s32>(0x80000000u)};
    back = KzNetRanking::unpackOption(wide, 3, 1, 0);
    EXPECT_EQ(back.mKind, KzNetRanking::KIND_S64);
    EXPECT_EQ(back.mValue.mInt64, 0x180000000ll);
}

TEST_F(RankingTest, UploadsRecordByRecordThenDownloads) {
    const std::uint64_t board1 = hub.createLeaderboard("1");
    hub.createLeaderboard("2");
    KzNetRanking::UploadRecord records[3];
    records[0].mLeaderboard = 1;
    records[0].mScore = 300;
    records[0].mOptionNum = 2;
    records[0].mOption[0] = option(KzNetRanking::KIND_S32, -5);
    records[0].mOption[1] = option(KzNetRanking::KIND_F64, 12);
    records[1].mLeaderboard = 9;  // no such board: skipped
    records[2].mLeaderboard = 2;
    records[2].mScore = 50;
    u32 sequence = 0;
    ranking->upload(&sequence, records, 3);
    EXPECT_NE(sequence, 0u);
    frames(12);
    EXPECT_EQ(heard.take(), (Calls{"uploaded"}));

    // Bob's better score on board 1, through the store directly.
    {
        store::Client bobClient(hub, bob);
        bobClient.makeCurrent();
        ASSERT_TRUE(SteamAPI_Init());
        ISteamUserStats* stats = SteamUserStats();
        ASSERT_NE(stats->UploadLeaderboardScore(board1, store::kUploadKeepBest, 900, nullptr, 0), 0u);
        for (int i = 0; i < 3; ++i) SteamAPI_RunCallbacks();
        SteamAPI_Shutdown();
    }

    ranking->downloadRange(nullptr, 1, 1, 10);
    frames(8);
    EXPECT_EQ(heard.take(), (Calls{"downloaded 2"}));
    EXPECT_EQ(heard.list.mTotal, 2);
    const KzNetRanking::Score& top = heard.list.mScore[0];
    EXPECT_EQ(top.mRank, 1);
    EXPECT_EQ(top.mScore, 900);
    EXPECT_STREQ(top.mName, "Bob");
    EXPECT_EQ(top.mUniqueId.getStoreId(), bob);
    const KzNetRanking::Score& mine = heard.list.mScore[1];
    EXPECT_EQ(mine.mScore, 300);
    ASSERT_EQ(mine.mOptionNum, 2);
    EXPECT_EQ(mine.mOption[0].mKind, KzNetRanking::KIND_S32);
    EXPECT_EQ(mine.mOption[0].mValue.mInt64, -5);
    EXPECT_EQ(mine.mOption[1].mKind, KzNetRanking::KIND_F64);
    EXPECT_EQ(mine.mOption[1].mValue.mF64, 12.0);  // truncated on the way up

    KzNetUniqueId ids[2];
    ids[0].setStoreId(alice);
    ids[1].setStoreId(12345);
    ranking->downloadUsers(nullptr, 1, ids, 2);
    ranking->downloadRange(nullptr, 7, 1, 10);  // a board the store lacks: empty
    ranking->query(nullptr, 1, 2, 3, 4);
    frames(16);
    EXPECT_EQ(heard.take(), (Calls{"query 0 0", "downloaded 1", "downloaded 0"}));
}

TEST_F(RankingTest, AFatalParentIsReportedOnceThenClosed) {
    context.setFatal(static_cast<s32>(0x80000077u), 0, KZ_NET_NO_NATIVE);
    ranking->downloadRange(nullptr, 1, 1, 10);
    frames(3);
    // The queued download fails with the copied record before the close.
    const std::string no = std::to_string(0x80000077u);
    EXPECT_EQ(heard.take(), (Calls{"error " + no, "download error " + no, "closed"}));
    // Refused from now on, reported as the kind's error.
    ranking->query(nullptr, 0, 0, 0, 0);
    frames(2);
    EXPECT_EQ(heard.take(), (Calls{"query error " + no}));
}

}  // namespace
