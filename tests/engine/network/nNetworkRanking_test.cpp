#include "engine/network/nNetworkRanking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestPeer.h"

namespace {

struct NetworkRankingHeard : nNetwork::nRanking::Listener {
    std::vector<std::string> calls;
    static std::string err(const KzNetErrorRecord* e) { return e ? " e" + std::to_string(static_cast<u32>(e->mNo)) : ""; }
    void onRankingClosed() override { calls.push_back("closed"); }
    void onRankingUpload(const KzNetErrorRecord* e) override { calls.push_back("upload" + err(e)); }
    void onRankingDownload(const KzNetRanking::ScoreList* list, const KzNetErrorRecord* e) override {
        calls.push_back("download " + (list ? std::to_string(list->mReceived) : std::string("none")) + err(e));
    }
    void onRankingQuery(const u32* words, const KzNetErrorRecord* e) override {
        calls.push_back("query " + (words ? std::to_string(words[0]) + std::to_string(words[1]) : std::string("none")) +
                        err(e));
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

class RankingObjectTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    NetworkRankingHeard heard;
    nNetwork::nRanking::Object* ranking = nullptr;

    RankingObjectTest() {
        net.bootup(0, 2, 0, 0);
        frames(3);
        EXPECT_TRUE(net.isSignedIn());
        net.createRanking();
        ranking = net.getRanking();
        ranking->addListener(&heard);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) peer.frame();
    }
};

TEST_F(RankingObjectTest, QueriesRunFromTheirStateAndReturnToOpen) {
    EXPECT_EQ(ranking->mState, 0);
    EXPECT_EQ(ranking->getDriver(), nullptr);
    ranking->init();
    ASSERT_NE(ranking->getDriver(), nullptr);
    EXPECT_EQ(ranking->mState, 1);

    hub.createLeaderboard("4");
    static KzNetRanking::UploadRecord record;
    record.mLeaderboard = 4;
    record.mScore = 77;
    ranking->uploadArgs() = {&record, 1};
    EXPECT_TRUE(ranking->changeState(2));
    EXPECT_EQ(ranking->mState, 2);
    frames(10);
    EXPECT_EQ(ranking->mState, 1);

    ranking->rangeArgs() = {4, 1, 10};
    ranking->changeState(3);
    frames(8);
    ranking->queryArgs() = {};
    ranking->changeState(6);
    frames(3);
    // Without friends the friends query fails at once with the plain record.
    ranking->friendsArgs().mLeaderboard = 4;
    ranking->changeState(5);
    frames(2);
    EXPECT_EQ(heard.take(), (Calls{"upload", "download 1", "query 00", "download none e" + std::to_string(0x80000000u)}));
    EXPECT_EQ(ranking->mState, 1);

    // kill deletes the service and tells every listener.
    ranking->kill();
    EXPECT_EQ(ranking->getDriver(), nullptr);
    EXPECT_EQ(ranking->mState, 0);
    EXPECT_EQ(heard.take(), (Calls{"closed"}));
    net.destroyRanking();
    EXPECT_EQ(net.getRanking(), nullptr);
}

TEST_F(RankingObjectTest, ItOpensOnlyForTheActiveUser) {
    ranking->init();
    ranking->kill();
    heard.take();
    ranking->mUserIndex = 2;  // not the active user: no service, the machine stays closed
    EXPECT_FALSE(ranking->changeState(1));
    EXPECT_EQ(ranking->mState, 0);
    EXPECT_EQ(ranking->getDriver(), nullptr);
}

// The user's context shutting down: a request that has not asked the store
// anything is dropped, one that has holds the sign-out until its answer.
const std::string kNetworkRankingClosing = " e" + std::to_string(static_cast<u32>(KzNetRanking::ERROR_CLOSING));

TEST_F(RankingObjectTest, ShutdownDropsRequestsThatHaveNotAskedTheStore) {
    ranking->init();
    hub.createLeaderboard("4");
    ranking->rangeArgs() = {4, 1, 10};
    ranking->changeState(3);
    frames(1);  // pushed, not stepped yet
    ASSERT_TRUE(ranking->isRequestRunning(0));
    EXPECT_FALSE(ranking->isRequestRunning(1));
    EXPECT_EQ(ranking->getRequestPhase(), 0);

    nNetwork::Context& c = net.mContext[0];
    net.shutdown(0);
    EXPECT_EQ(c.mState, 5);
    EXPECT_EQ(heard.take(), (Calls{"download none" + kNetworkRankingClosing}));
    EXPECT_EQ(ranking->mState, 1);

    // A query entered after the shutdown, not even pushed: the step drops it
    // and signs out in the same update.
    ranking->changeState(6);
    frames(1);
    EXPECT_EQ(heard.take(), (Calls{"query none" + kNetworkRankingClosing}));
    EXPECT_NE(c.mSignOutRequest, 0u);
    ASSERT_NE(ranking->getDriver(), nullptr);
    EXPECT_FALSE(ranking->getDriver()->getRequestQueue().isBusy());  // the dropped download ended unanswered

    // Signed off: the ranking's service goes with the service context.
    frames(1);
    EXPECT_EQ(c.mState, 0);
    EXPECT_EQ(ranking->getDriver(), nullptr);
    EXPECT_EQ(ranking->mState, 0);
    frames(2);
    EXPECT_EQ(heard.take(), (Calls{"closed"}));
}

TEST_F(RankingObjectTest, ARequestWaitingForTheStoreHoldsTheSignOut) {
    ranking->init();
    hub.createLeaderboard("4");
    ranking->rangeArgs() = {4, 1, 10};
    ranking->changeState(3);
    frames(2);  // the board is asked for
    ASSERT_EQ(ranking->getRequestPhase(), 1);

    nNetwork::Context& c = net.mContext[0];
    net.shutdown(0);
    EXPECT_EQ(ranking->mState, 3);  // not dropped
    for (int i = 0; i < 3; ++i) net.move();  // the store does not answer meanwhile
    EXPECT_EQ(c.mState, 5);
    EXPECT_EQ(c.mSignOutRequest, 0u);

    frames(2);  // found, then downloaded
    EXPECT_EQ(heard.take(), (Calls{"download 0"}));
    EXPECT_EQ(c.mSignOutRequest, 0u);
    frames(1);
    EXPECT_NE(c.mSignOutRequest, 0u);
    frames(1);
    EXPECT_EQ(c.mState, 0);
    EXPECT_EQ(heard.take(), (Calls{"closed"}));
}

// A request that cannot be pushed (no service open, or the service's eight
// request slots taken) is answered at once with the failure record, and the
// object is open and idle again instead of waiting for an answer that never
// comes.
TEST_F(RankingObjectTest, ARequestThatCannotBePushedFailsAtOnce) {
    const std::string failed = " e" + std::to_string(0x80000000u);

    // No service: the object was never opened.
    ASSERT_EQ(ranking->getDriver(), nullptr);
    ranking->changeState(6);
    frames(1);
    EXPECT_EQ(heard.take(), (Calls{"query none" + failed}));
    EXPECT_EQ(ranking->mState, 1);
    ASSERT_NE(ranking->getDriver(), nullptr);

    // A full queue: eight downloads wait one behind the other.
    KzNetRanking* driver = ranking->getDriver();
    driver->clearListener();  // their answers are not the object's
    for (int i = 0; i < 8; ++i) EXPECT_NE(driver->downloadRange(nullptr, 4, 1, 10), 0);
    EXPECT_EQ(driver->downloadRange(nullptr, 4, 1, 10), 0);
    ranking->rangeArgs() = {4, 1, 10};
    ranking->changeState(3);
    frames(1);
    EXPECT_EQ(heard.take(), (Calls{"download none" + failed}));
    EXPECT_EQ(ranking->mState, 1);
    EXPECT_FALSE(ranking->isRequestRunning(0));
}

}  // namespace
