#pragma once
// KzNetPlatformState: what the network layer knows of the machine and the
// store platform: the local IPv4 address and its adapter, whether the link is
// up, the window's process id, the achievement and leaderboard name formats,
// the store's user-statistics state, the friend-list change counter and the
// pending lobby invitation. The network root makes it once WinSock started.
//
// Four store callbacks reach it on the thread that runs the store's callback
// dispatch: persona changes (304) count relationship changes, user stats
// received (1101) marks the statistics as there, lobby data (505) completes
// an invitation's record, and join requests (333) start an invitation.
#include <atomic>
#include <mutex>

#include "engine/network_service/KzNetObject.h"
#include "engine/network_service/KzNetSessionRecord.h"
#include "platform/store/Store.h"
#include "platform/win32/Types.h"

namespace nNetwork {
struct PeerSet;
}

// The store's rule for its 64-bit ids: universe 1-4 and account type 1-10;
// individual accounts (1) need a non-zero account number and instance at most
// 4, clans (7) a non-zero account number and instance 0, game servers (3) a
// non-zero account number.
bool kzNetIsValidStoreId(u64 id);

class KzNetPlatformState : public KzNetObject {
public:
    static constexpr u32 ADDRESS_MAX = 1;
    static constexpr u32 FORMAT_SIZE = 64;
    static constexpr u64 LINK_CHECK_INTERVAL = 10000;
    // Fills an invitation's record from its lobby's data; answers whether it
    // was read.
    using LobbyDataReader = bool (*)(u64 lobby, KzNetSessionRecord* record);

    KzNetPlatformState();
    ~KzNetPlatformState() override;

    static KzNetPlatformState* getInstance();

    // From the network root's tick.
    void update();

    void setWindow(HWND window) { mWindow = window; }
    // The process id of the window's thread; 0 without a window.
    u32 getProcessId() const;
    u16 getPortOverride(s32 index) const { return index >= 0 && index < 4 ? mPortOverride[index] : 0; }
    void setPortOverride(s32 index, u16 port) {
        if (index >= 0 && index < 4) mPortOverride[index] = port;
    }
    // The selected address's octets, then the process id (big-endian): the
    // value of a kind-1 id, read as a big-endian 64-bit number.
    u64 getLocalId();
    bool hasAddress() const { return mHasAddress; }
    bool isLinkUp() const { return mLinkUp; }
    s32 getAddressCount() const { return mAddressCount; }
    s32 getAdapterCount() const { return mAdapterCount; }
    bool getAddress(s32 index, u32* out);
    bool getPhysicalAddress(s32 index, u64* out);
    void selectAddress(s32 index) { mSelected = index; }
    s32 getSelectedAddress() const { return mSelected; }
    // With a time base: the server time plus the clock's advance since, and
    // true; else the current calendar time and false.
    bool getServerTime(u64* out) const;

    u32 getFriendChanges() const { return mFriendChanges.load(); }
    void setTitleHash(const u8 title[8]);
    u32 getTitleHash() const { return mTitleHash; }
    void setAchievements(s32 first, s32 count) {
        mFirstAchievement = first;
        mAchievementCount = count;
    }
    void setFormats(const char* achievement, const char* leaderboard);
    const char* getAchievementFormat() const { return mAchievementFormat; }
    s32 getAchievementCount() const { return mAchievementCount; }
    const char* getLeaderboardFormat() const { return mLeaderboardFormat; }

    bool isStatsReceived() const { return mStatsReceived.load(); }
    // The statistics changed: StoreStats is called until it succeeds.
    void setStorePending() { mStorePending.store(true); }
    bool isStorePending() const { return mStorePending.load(); }

    // An invitation to a lobby (friend 0: none, e.g. from the command line).
    void startInvitation(u64 lobby, u64 friendId);
    bool takePendingInvitation();
    bool takeInvitationRecord(KzNetSessionRecord* out);
    bool isRecordOk() const;

    // The store lobby session's reader is installed from the start; a test
    // may put its own in its place (null: invitations read no record).
    static void setLobbyDataReader(LobbyDataReader reader);
    static LobbyDataReader getLobbyDataReader();

private:
    void findAddresses();
    void checkLink();
    void onPersonaChange(StorePersonaChangeNotice* notice);
    void onStatsReceived(StoreStatsReceivedNotice* notice);
    void onLobbyData(StoreLobbyDataNotice* notice);
    void onJoinRequest(StoreLobbyJoinRequestNotice* notice);

    nNetwork::PeerSet* mpSet;
    HWND mWindow = nullptr;
    u16 mPortOverride[4] = {};
    bool mHasAddress = false;
    bool mLinkUp = false;
    u8 mAddress[ADDRESS_MAX][4] = {};
    s32 mAddressCount = 0;
    u8 mPhysicalAddress[ADDRESS_MAX][8] = {};
    s32 mAdapterCount = 0;
    u32 mInterfaceIndex[ADDRESS_MAX] = {};
    s32 mSelected = 0;
    u64 mLastLinkCheck = 0;
    u32 mTitleHash = 0;
    u64 mServerTimeBase[2] = {};  // network clock, server time
    std::atomic<bool> mStatsReceived{false};
    bool mStatsRequested = false;
    std::atomic<bool> mStorePending{false};
    std::atomic<u32> mFriendChanges{0};
    s32 mFirstAchievement = 0;
    s32 mAchievementCount = 0;
    char mAchievementFormat[FORMAT_SIZE] = "%d";
    char mLeaderboardFormat[FORMAT_SIZE] = "%d";

    // The invitation, shared with the store's callback thread.
    mutable std::mutex mInviteLock;
    u64 mPendingInvitation = 0;
    KzNetSessionRecord mInviteRecord = {};
    bool mRecordReady = false;
    bool mRecordOk = false;

    StoreCallback<KzNetPlatformState, StorePersonaChangeNotice> mPersonaCallback;
    StoreCallback<KzNetPlatformState, StoreStatsReceivedNotice> mStatsCallback;
    StoreCallback<KzNetPlatformState, StoreLobbyDataNotice> mLobbyCallback;
    StoreCallback<KzNetPlatformState, StoreLobbyJoinRequestNotice> mJoinCallback;
};
