#include "engine/network_service/KzNetRoot.h"

#include <gtest/gtest.h>

#include <cstring>

#include "NetTestPeer.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/KzNetUserStats.h"

namespace {

class KzNetRootTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    void frame(KzNetRoot& root) {
        peer.use();
        SteamAPI_RunCallbacks();
        root.tick(&root);
    }
};

TEST_F(KzNetRootTest, MakesTheLayersObjectsAndPublishesThem) {
    KzNetStartParams params;
    params.mTitle[7] = 2;
    params.mFirstAchievement = 1;
    params.mAchievementCount = 50;
    KzNetRoot root(&params);
    EXPECT_EQ(KzNetRoot::getInstance(), &root);
    ASSERT_NE(KzNetPlatformState::getInstance(), nullptr);
    EXPECT_NE(KzNetServiceError::getInstance(), nullptr);
    EXPECT_NE(KzNetUserStats::getInstance(), nullptr);
    EXPECT_EQ(winsock::headless::startupDepth(), 1);
    KzNetPlatformState& platform = *root.getPlatformState();
    EXPECT_STREQ(platform.getAchievementFormat(), "%d");
    EXPECT_EQ(platform.getTitleHash(), 2u);

    // The loopback machine: one address, its adapter, the link up.
    EXPECT_TRUE(platform.hasAddress());
    EXPECT_TRUE(platform.isLinkUp());
    u32 address = 0;
    ASSERT_TRUE(platform.getAddress(0, &address));
    EXPECT_EQ(reinterpret_cast<u8*>(&address)[0], 127);
    EXPECT_FALSE(platform.getAddress(1, &address));
    EXPECT_EQ(platform.getAdapterCount(), 1);
    EXPECT_EQ(platform.getLocalId(), 0x7F00000100000000ull);  // no window: process id 0

    EXPECT_EQ(root.createContext(0, 7), nullptr);
    KzNetContext* context = root.createContext(0, KzNetRoot::SERVICE_SOCKET);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(root.getContext(0), context);
    EXPECT_EQ(peer.set.mpPrimaryContext, context);
    delete context;
    EXPECT_EQ(root.getContext(0), nullptr);
    EXPECT_EQ(peer.set.mpPrimaryContext, nullptr);
}

TEST_F(KzNetRootTest, TheRootGoesWithWinsockAndItsObjects) {
    {
        KzNetRoot root;
    }
    EXPECT_EQ(winsock::headless::startupDepth(), 0);
    EXPECT_EQ(KzNetRoot::getInstance(), nullptr);
    EXPECT_EQ(KzNetPlatformState::getInstance(), nullptr);
    EXPECT_EQ(KzNetServiceError::getInstance(), nullptr);
    EXPECT_EQ(KzNetUserStats::getInstance(), nullptr);
}

TEST_F(KzNetRootTest, WithoutWinsockTwoPointTwoThereIsNoPlatformState) {
    winsock::headless::setGrantedVersion(MAKEWORD(1, 1));
    {
        KzNetRoot root;
        EXPECT_FALSE(root.isWinsockStarted());
        EXPECT_EQ(root.getPlatformState(), nullptr);
        root.acceptLobbyInvitation(0x0180000400000001ull);  // nothing to do it with
        const u64 before = KzNetClock::currentTime();
        clock.advanceMs(40);
        root.tick(&root);
        EXPECT_EQ(KzNetClock::currentTime(), before + 40);  // the clock still runs
        EXPECT_FALSE(root.isFatal());
    }
    EXPECT_EQ(winsock::headless::startupDepth(), 0);  // cleaned up all the same
    winsock::headless::setGrantedVersion(MAKEWORD(2, 2));
}

TEST_F(KzNetRootTest, AMachineWithoutAddressHasNoLinkAndAdaptersFollowTheirQuery) {
    winsock::headless::setMachine({});
    {
        KzNetRoot root;
        EXPECT_FALSE(root.getPlatformState()->hasAddress());
        EXPECT_FALSE(root.getPlatformState()->isLinkUp());
    }
    winsock::headless::setLoopbackMachine();
    winsock::headless::setAdapterQueryFails(true);
    {
        KzNetRoot root;
        EXPECT_TRUE(root.getPlatformState()->hasAddress());
        EXPECT_EQ(root.getPlatformState()->getAdapterCount(), 0);
        EXPECT_FALSE(root.getPlatformState()->isLinkUp());
    }
    winsock::headless::setAdapterQueryFails(false);
}

TEST_F(KzNetRootTest, TheLinkIsCheckedEveryTenSeconds) {
    KzNetRoot root;
    KzNetPlatformState& platform = *root.getPlatformState();
    std::uint32_t loopback;
    std::memcpy(&loopback, "\x7F\0\0\x01", 4);
    winsock::headless::setMachine({{1, loopback, {}, false}});  // the cable is pulled
    clock.advanceMs(10000);
    root.tick(&root);
    EXPECT_TRUE(platform.isLinkUp());  // not more than 10 s yet
    clock.advanceMs(1);
    root.tick(&root);
    EXPECT_FALSE(platform.isLinkUp());
}

TEST_F(KzNetRootTest, ATickHandsAFatalPlatformStateOn) {
    KzNetRoot root;
    KzNetObject service;
    root.getPlatformState()->setFatal(static_cast<s32>(0x80000099u), 1, 2);
    root.tick(&service);
    KzNetErrorRecord got;
    service.getFatal(&got);
    EXPECT_EQ(got.mNo, static_cast<s32>(0x80000099u));
    root.tick(&root);
    EXPECT_TRUE(root.isFatal());
    root.clearAllFatal();
    EXPECT_FALSE(root.isFatal());
    EXPECT_FALSE(root.getPlatformState()->isFatal());
}

TEST_F(KzNetRootTest, CountsRelationshipChangesOnly) {
    KzNetRoot root;
    StorePersonaChangeNotice change{bob, 0x201};
    peer.client.raise(change);
    change.m_nChangeFlags = 0x200;
    peer.client.raise(change);
    frame(root);
    EXPECT_EQ(root.getPlatformState()->getFriendChanges(), 1u);
    hub.setFriends(alice, {bob, 0x0110000100000777ull});  // two relationships change
    frame(root);
    EXPECT_EQ(root.getPlatformState()->getFriendChanges(), 3u);
}

TEST_F(KzNetRootTest, StatisticsAreAskedForUntilTheyArriveAndStoredUntilAccepted) {
    KzNetStartParams params;
    params.mFirstAchievement = 1;
    params.mAchievementCount = 50;
    KzNetRoot root(&params);
    KzNetPlatformState& platform = *root.getPlatformState();
    // A notice for another game, or a failed one, changes nothing.
    peer.client.raise(StoreStatsReceivedNotice{hub.appId() + 1, store::kResultOK, alice});
    peer.client.raise(StoreStatsReceivedNotice{hub.appId(), 2, alice});
    SteamAPI_RunCallbacks();
    EXPECT_FALSE(platform.isStatsReceived());
    root.tick(&root);  // asks the store
    frame(root);       // the request reaches the hub
    frame(root);       // the answer arrives
    EXPECT_TRUE(platform.isStatsReceived());

    platform.setStorePending();
    SteamUserStats()->SetAchievement("7");
    root.tick(&root);
    EXPECT_FALSE(platform.isStorePending());
    frame(root);
    EXPECT_TRUE(hub.achieved(alice, "7"));
}

TEST_F(KzNetRootTest, InvitationsAskForTheLobbysDataAndDeliverTheRecordOnce) {
    KzNetRoot root;
    KzNetPlatformState& platform = *root.getPlatformState();
    KzNetSessionRecord record;

    // A refused request (a user's id is no lobby) is ready at once and not ok.
    platform.startInvitation(0x0110000100000001ull, 0);
    EXPECT_TRUE(platform.takePendingInvitation());
    ASSERT_TRUE(platform.takeInvitationRecord(&record));
    EXPECT_FALSE(platform.isRecordOk());
    EXPECT_FALSE(platform.takeInvitationRecord(&record));  // delivered once

    // Two invitations in a row: the second replaces the first.
    const u64 first = hub.createLobby(bob), second = hub.createLobby(bob);
    root.acceptLobbyInvitation(first);
    root.acceptLobbyInvitation(second);
    EXPECT_FALSE(platform.takeInvitationRecord(&record));  // the data is asked for
    frame(root);
    frame(root);
    ASSERT_TRUE(platform.takeInvitationRecord(&record));
    EXPECT_EQ(record.mLobbyId, second);
    EXPECT_EQ(record.mPrivateJoin, 0);  // no friend: a public slot
    EXPECT_FALSE(platform.isRecordOk());  // nothing read the lobby's data
    EXPECT_TRUE(platform.takePendingInvitation());
    EXPECT_FALSE(platform.takePendingInvitation());
}

bool gReaderCalled = false;
bool readLobby(u64 lobby, KzNetSessionRecord* record) {
    gReaderCalled = true;
    record->mMemberLimit = 4;
    return lobby != 0;
}

TEST_F(KzNetRootTest, AFriendsInvitationAsksForAPrivateSlot) {
    const KzNetPlatformState::LobbyDataReader storeReader = KzNetPlatformState::getLobbyDataReader();
    KzNetPlatformState::setLobbyDataReader(&readLobby);
    KzNetRoot root;
    KzNetPlatformState& platform = *root.getPlatformState();
    const u64 lobby = hub.createLobby(bob, {{"OwnerId", "x"}});
    hub.inviteToLobby(bob, alice, lobby);
    frame(root);  // the join request arrives and asks for the data
    EXPECT_TRUE(platform.takePendingInvitation());
    frame(root);
    frame(root);
    KzNetSessionRecord record;
    ASSERT_TRUE(platform.takeInvitationRecord(&record));
    EXPECT_TRUE(gReaderCalled);
    EXPECT_TRUE(platform.isRecordOk());
    EXPECT_EQ(record.mLobbyId, lobby);
    EXPECT_EQ(record.mPrivateJoin, 1);
    EXPECT_EQ(record.mMemberLimit, 4u);
    KzNetPlatformState::setLobbyDataReader(storeReader);
}

TEST(KzNetStoreId, ValidityFollowsTheStoresRule) {
    const std::pair<u64, bool> cases[] = {
        {store::makeId(5, 1, 1, 1), true},        {store::makeId(0, 1, 1, 1), false},
        {store::makeId(5, 5, 1, 1), false},       {store::makeId(5, 0x40000, 8, 1), true},
        {store::makeId(5, 0, 7, 1), true},        {store::makeId(5, 1, 7, 1), false},
        {store::makeId(0, 0, 3, 1), false},       {store::makeId(0, 0, 4, 1), true},
        {store::makeId(5, 1, 1, 0), false},       {store::makeId(5, 1, 1, 5), false},
        {store::makeId(5, 1, 11, 1), false},      {0, false},
    };
    for (auto& [id, valid] : cases) EXPECT_EQ(kzNetIsValidStoreId(id), valid) << std::hex << id;
}

}  // namespace
