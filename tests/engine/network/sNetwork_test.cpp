#include "engine/system/cFrameClock.h"
#include "engine/network/sNetwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetPlatformState.h"

namespace {

// The network system with its two hooks recorded.
struct HookedNetwork : sNetwork {
    std::vector<s32> states;
    std::vector<s32> errors;
    void onStateChange(u32 userIndex, s32 state, const KzNetErrorRecord* error) override {
        states.push_back(static_cast<s32>(userIndex) * 100 + state);
    }
    void onServiceError(const KzNetErrorRecord* error) override { errors.push_back(error->mNo); }
    std::vector<s32> takeStates() {
        std::vector<s32> out;
        out.swap(states);
        return out;
    }
};

class sNetworkTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    HookedNetwork& net = peer.start<HookedNetwork>();

    void frames(int n) {
        for (int i = 0; i < n; ++i) peer.frame();
    }
};

TEST_F(sNetworkTest, AFreshSystemServesTheStoreWithOptionZero) {
    EXPECT_EQ(sNetwork::getInstance(), &net);
    EXPECT_EQ(net.getService(), 15);
    EXPECT_EQ(net.getOption(), 0);
    EXPECT_EQ(net.mUnresponsiveLimit, 20000u);
    net.setService(6, 3);
    EXPECT_EQ(net.getService(), 6);
    EXPECT_EQ(net.getOption(), 3);
    net.mContext[2].mOption = 4;  // the contexts disagree
    EXPECT_EQ(net.getService(), 0);
    EXPECT_EQ(net.getOption(), 0);

    EXPECT_EQ(net.getState(), 0);
    net.mContext[2].mState = 4;
    EXPECT_EQ(net.getState(), 4);
    EXPECT_EQ(net.getActiveIndex(), 2u);
    net.mContext[2].mState = 0;
}

TEST_F(sNetworkTest, WithoutARootEveryStateIsSeven) {
    delete net.mpCore;
    net.mpCore = nullptr;
    EXPECT_EQ(net.getState(), 7);
    EXPECT_EQ(net.getUserState(0, 0), 7);
    net.bootup(0, 2, 0, 0);  // no service context can be made
    EXPECT_EQ(net.mContext[0].mState, 6);
    EXPECT_EQ(net.mContext[0].mServiceError.mNo, static_cast<s32>(0x80000013u));
    EXPECT_TRUE(net.takeStates().empty());  // not reported without a root
    net.move();
}

TEST_F(sNetworkTest, AFatalRootIsReportedOnceAsStateSeven) {
    net.mpCore->getPlatformState()->setFatal(static_cast<s32>(0x80000077u), 0, KZ_NET_NO_NATIVE);
    net.move();
    net.move();
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{7}));
    EXPECT_EQ(net.errors, (std::vector<s32>{static_cast<s32>(0x80000077u)}));
    EXPECT_EQ(net.getState(), 7);
    KzNetErrorRecord error;
    net.getServiceError(&error);
    EXPECT_EQ(error.mNo, static_cast<s32>(0x80000077u));
    // A boot clears the fatal errors when every context is idle.
    net.bootup(0, 2, 0, 0);
    EXPECT_FALSE(net.mpCore->isFatal());
}

TEST_F(sNetworkTest, ASignedOnStoreUserBootsToOnline) {
    net.bootup(0, 2, 0, 0);
    nNetwork::Context& c = net.mContext[0];
    EXPECT_EQ(c.mService, 15);
    EXPECT_EQ(c.mOption, 0);
    EXPECT_EQ(c.mReqLevel, 2);
    frames(2);
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{2, 1, 4}));
    EXPECT_TRUE(net.isSignedIn());
    EXPECT_TRUE(net.isUserSignedIn(0, 15));
    EXPECT_FALSE(net.isUserSignedIn(0, 6));
    EXPECT_EQ(net.getUserState(0, 0), 4);
    EXPECT_EQ(net.getUserState(1, 0), 0);
    ASSERT_NE(net.getActiveContext(), nullptr);
    EXPECT_EQ(net.findContext(0, 15), net.getActiveContext());
    EXPECT_EQ(net.getActiveContext()->getUniqueId().getStoreId(), alice);
    EXPECT_NE(net.getFriendList(), nullptr);

    // Booting again with another option changes nothing.
    net.bootup(0, 1, 15, 9);
    EXPECT_EQ(c.mReqLevel, 2);
    EXPECT_EQ(c.mOption, 0);
    frames(1);
    EXPECT_TRUE(net.takeStates().empty());
}

TEST_F(sNetworkTest, ALevelAboveTheRequestIsCutToIt) {
    net.bootup(0, 1, 15, 0);
    frames(2);
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{2, 1, 3}));  // the store answered 2
    EXPECT_EQ(net.mContext[0].mReqLevel, 1);
}

TEST_F(sNetworkTest, BootingWithoutALevelStaysSignedOut) {
    net.bootup(1, 0, 0, 0);
    frames(3);
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{102}));
    EXPECT_EQ(net.getUserState(1, 15), 2);
    EXPECT_FALSE(net.mContext[0].mIsSignedOn);
    // Shut down, a context that never signed in resets in its first update.
    net.shutdownUser(1, 0);
    frames(1);
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{105, 100}));
}

TEST_F(sNetworkTest, ShutdownLeavesTheServiceInOrder) {
    net.shutdown(0);  // nothing runs: nothing to do
    EXPECT_TRUE(net.takeStates().empty());
    net.bootup(0, 2, 0, 0);
    frames(2);
    net.takeStates();
    net.shutdown(15);
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{5}));
    net.bootup(0, 2, 0, 0);  // refused while shutting down
    frames(1);                // asks the service to sign out
    EXPECT_EQ(net.mContext[0].mState, 5);
    EXPECT_NE(net.mContext[0].mSignOutRequest, 0u);
    frames(1);  // signed off: reset
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{0}));
    EXPECT_EQ(net.mContext[0].mpContext, nullptr);
}

TEST_F(sNetworkTest, ALostStoreIsAnErrorUntilShutDown) {
    net.bootup(0, 2, 0, 0);
    frames(2);
    net.takeStates();
    hub.stop();
    frames(1);
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{6}));
    KzNetErrorRecord error;
    net.getServiceError(&error);
    EXPECT_EQ(error.mNo, static_cast<s32>(0x80000083u));
    EXPECT_FALSE(net.isSignedIn());
    net.shutdown(0);
    frames(2);
    EXPECT_EQ(net.takeStates(), (std::vector<s32>{5, 0}));
}

TEST_F(sNetworkTest, InvitationsReachTheUsersContext) {
    KzNetPlatformState::setLobbyDataReader([](u64 lobby, KzNetSessionRecord* r) {
        r->mMemberLimit = 2;
        return true;
    });
    net.bootup(0, 2, 0, 0);
    frames(2);
    u8 data[400];
    std::memset(data, 0xCC, sizeof(data));
    net.getInviteData(3, data);  // no such user: untouched
    EXPECT_EQ(data[0], 0xCC);
    EXPECT_EQ(net.getInviteState(3), 0);

    const u64 lobby = hub.createLobby(bob);
    hub.inviteToLobby(bob, alice, lobby);
    frames(1);
    EXPECT_EQ(net.getInviteState(0), 1);
    net.getInviteData(0, data);  // not here yet: zeros
    EXPECT_EQ(data[0], 0);
    frames(1);
    ASSERT_EQ(net.getInviteState(0), 2);
    net.getInviteData(0, data);
    KzNetSessionRecord record;
    std::memcpy(&record, data, sizeof(record));
    EXPECT_EQ(record.mLobbyId, lobby);
    EXPECT_EQ(record.mMemberLimit, 2u);
    EXPECT_EQ(record.mPrivateJoin, 1);
    net.clearInvite(0);
    EXPECT_EQ(net.getInviteState(0), 0);

    // The user signing off drops a pending invitation.
    hub.inviteToLobby(bob, alice, lobby);
    frames(1);
    EXPECT_EQ(net.getInviteState(0), 1);
    hub.setLoggedOn(alice, false);
    frames(1);
    EXPECT_EQ(net.getInviteState(0), 3);  // the context turned fatal with it
    KzNetErrorRecord why;
    net.getInviteError(0, &why);
    EXPECT_EQ(why.mNo, static_cast<s32>(0x80000083u));
    KzNetPlatformState::setLobbyDataReader(nullptr);
}

struct NetworkReceiver : KzObject {
    std::vector<s32> tags;
    void receive(s32 tag, const void* data, u32 length) { tags.push_back(tag + static_cast<s32>(length)); }
};

TEST_F(sNetworkTest, ReceiversTakeChannelsZeroToFifteenOnly) {
    NetworkReceiver receiver;
    EXPECT_FALSE(net.setReceiver(16, &receiver, &NetworkReceiver::receive));
    EXPECT_FALSE(net.clearReceiver(16));
    EXPECT_EQ(net.getReceiver(16), nullptr);
    ASSERT_TRUE(net.setReceiver(15, &receiver, &NetworkReceiver::receive));
    net.getReceiver(15)->invoke(3, "ab", 2);
    EXPECT_EQ(receiver.tags, (std::vector<s32>{5}));
    EXPECT_TRUE(net.clearReceiver(15));
    net.getReceiver(15)->invoke(3, "ab", 2);
    EXPECT_EQ(receiver.tags.size(), 1u);
}

// A frame clock that says the program is ending, installed while it lives.
struct EndingClock : cFrameClock {
    EndingClock() { install(this); }
    ~EndingClock() { uninstall(this); }
    f32 getDeltaTime() const override { return 1.0f; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return true; }
};

TEST_F(sNetworkTest, ErrorsAreNotReportedWhileTheProgramEnds) {
    const KzNetErrorRecord error{static_cast<s32>(0x80000001u), 0, 0};
    net.reportError(nullptr);
    net.reportError(&error);
    {
        EndingClock ending;
        net.reportError(&error);
    }
    EXPECT_EQ(net.errors.size(), 1u);
}

TEST_F(sNetworkTest, TheLogLevelIsSharedByEverySystem) {
    KzPropertyList list;
    net.createProperty(&list);
    KzProperty* level = list.findByName("LogLevel");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getInteger(), 3);
    level->setInteger(5);
    nNetwork::PeerSet other;
    other.makeCurrent();
    {
        sNetwork second;
        EXPECT_EQ(second.getLogLevel(), 5);
        second.setLogLevel(3);
    }
    peer.use();
    EXPECT_EQ(level->getInteger(), 3);
    ASSERT_NE(list.findByName("mUnresponsiveLimit"), nullptr);
    EXPECT_EQ(list.findByName("mContext")->mpClass, &nNetwork::Context::DTI);
}

// ---- two peers in one process -----------------------------------------------------

TEST_F(NetTest, TwoPeersSignInAsTheirUsersAndKnowEachOthersNames) {
    hub.addFriends(alice, bob);
    NetTestPeer a(hub, alice), b(hub, bob);
    sNetwork& na = a.start();
    sNetwork& nb = b.start();
    a.use();
    na.bootup(0, 2, 0, 0);
    b.use();
    nb.bootup(0, 2, 0, 0);
    for (int i = 0; i < 3; ++i) {
        a.frame();
        b.frame();
    }
    a.use();
    ASSERT_EQ(na.getState(), 4);
    EXPECT_EQ(sNetwork::getInstance(), &na);
    const KzNetUniqueIdList* friendsOfA = na.getFriendList();
    ASSERT_EQ(friendsOfA->getCount(), 1);
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(friendsOfA->getId(0).getStoreId()), "Bob");
    EXPECT_EQ(na.getActiveContext()->getUniqueId().getStoreId(), alice);

    b.use();
    ASSERT_EQ(nb.getState(), 4);
    EXPECT_EQ(sNetwork::getInstance(), &nb);
    const KzNetUniqueIdList* friendsOfB = nb.getFriendList();
    ASSERT_EQ(friendsOfB->getCount(), 1);
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(friendsOfB->getId(0).getStoreId()), "Alice");
    EXPECT_EQ(nb.getActiveContext()->getUniqueId().getStoreId(), bob);

    // Dropping one peer's client signs only that peer off.
    hub.dropClient(bob);
    a.frame();
    b.frame();
    b.frame();
    EXPECT_EQ(nb.getState(), 6);
    a.use();
    EXPECT_EQ(na.getState(), 4);
}

}  // namespace
