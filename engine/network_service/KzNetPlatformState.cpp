#include "engine/network_service/KzNetPlatformState.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/network_service/KzNetCalendar.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetSteamSession.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/win32/Window.h"
#include "platform/winsock/WinSock.h"

namespace {
KzNetPlatformState::LobbyDataReader gLobbyDataReader = &KzNetSteamSession::readLobbyRecord;
}  // namespace

bool kzNetIsValidStoreId(u64 id) {
    const u32 high = static_cast<u32>(id >> 32);
    const u32 account = static_cast<u32>(id);
    const u32 universe = high >> 24;
    const u32 type = (high >> 20) & 0xF;
    const u32 instance = high & 0xFFFFF;
    if (universe < 1 || universe > 4 || type < 1 || type > 10) return false;
    if (type == 1) return account != 0 && instance <= 4;
    if (type == 7) return account != 0 && instance == 0;
    if (type == 3) return account != 0;
    return true;
}

KzNetPlatformState::KzNetPlatformState()
    : mpSet(&nNetwork::PeerSet::current()),
      mPersonaCallback(this, &KzNetPlatformState::onPersonaChange),
      mStatsCallback(this, &KzNetPlatformState::onStatsReceived),
      mLobbyCallback(this, &KzNetPlatformState::onLobbyData),
      mJoinCallback(this, &KzNetPlatformState::onJoinRequest) {
    SteamAPI_RegisterCallback(&mPersonaCallback, StorePersonaChangeNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mStatsCallback, StoreStatsReceivedNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mLobbyCallback, StoreLobbyDataNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mJoinCallback, StoreLobbyJoinRequestNotice::k_iCallback);
    mpSet->mpPlatformState = this;
    mLastLinkCheck = KzNetClock::currentTime();
    findAddresses();
    mHasAddress = mAddressCount > 0;
    checkLink();
}

KzNetPlatformState::~KzNetPlatformState() {
    if (mJoinCallback.isRegistered()) SteamAPI_UnregisterCallback(&mJoinCallback);
    if (mLobbyCallback.isRegistered()) SteamAPI_UnregisterCallback(&mLobbyCallback);
    if (mStatsCallback.isRegistered()) SteamAPI_UnregisterCallback(&mStatsCallback);
    if (mPersonaCallback.isRegistered()) SteamAPI_UnregisterCallback(&mPersonaCallback);
    if (mpSet->mpPlatformState == this) mpSet->mpPlatformState = nullptr;
}

KzNetPlatformState* KzNetPlatformState::getInstance() { return nNetwork::PeerSet::current().mpPlatformState; }

void KzNetPlatformState::findAddresses() {
    mAddressCount = 0;
    mAdapterCount = 0;
    hostent* local = gethostbyname("");
    if (!local) return;
    // Only an IPv4 answer fits the 4-byte address.
    if (local->h_addrtype == AF_INET_WS && local->h_length == 4 && local->h_addr_list && local->h_addr_list[0]) {
        std::memcpy(mAddress[0], local->h_addr_list[0], 4);
        mAddressCount = 1;
    }
    ULONG size = 0;
    if (GetAdaptersAddresses(AF_UNSPEC_WS, 0, nullptr, nullptr, &size) != ERROR_BUFFER_OVERFLOW_WS) return;
    KzAllocator* allocator = getAllocator(KzMemoryAllocator::TEMPORARY);
    if (!allocator) return;
    auto* list = static_cast<IP_ADAPTER_ADDRESSES_WS*>(allocator->alloc(size, 16));
    if (!list) return;
    if (GetAdaptersAddresses(AF_UNSPEC_WS, 0, nullptr, list, &size) == ERROR_SUCCESS_WS) {
        for (s32 i = 0; i < mAddressCount; ++i) {
            bool matched = false;
            for (IP_ADAPTER_ADDRESSES_WS* adapter = list; adapter && !matched; adapter = adapter->Next) {
                for (IP_ADAPTER_UNICAST_ADDRESS_WS* u = adapter->FirstUnicastAddress; u && !matched; u = u->Next) {
                    const SOCKADDR_WS* a = u->Address.lpSockaddr;
                    if (!a || a->sa_family != AF_INET_WS || std::memcmp(a->sa_data + 2, mAddress[i], 4) != 0) continue;
                    const u32 n = adapter->PhysicalAddressLength < 8 ? adapter->PhysicalAddressLength : 8;
                    std::memset(mPhysicalAddress[mAdapterCount], 0, 8);
                    std::memcpy(mPhysicalAddress[mAdapterCount], adapter->PhysicalAddress, n);
                    mInterfaceIndex[mAdapterCount] = adapter->IfIndex;
                    ++mAdapterCount;
                    matched = true;
                }
            }
        }
    }
    allocator->free(list);
}

void KzNetPlatformState::checkLink() {
    if (mAdapterCount == 0) {
        mLinkUp = false;
        return;
    }
    const s32 adapter = mSelected >= 0 && mSelected < mAdapterCount ? mSelected : 0;
    MIB_IFROW_WS row{mInterfaceIndex[adapter], 0};
    if (GetIfEntry(&row) == 0) mLinkUp = row.dwOperStatus == IF_OPER_STATUS_OPERATIONAL_WS;
}

void KzNetPlatformState::update() {
    const u64 now = KzNetClock::currentTime();
    if (now - mLastLinkCheck > LINK_CHECK_INTERVAL) {
        checkLink();
        mLastLinkCheck = now;
    }
    ISteamUserStats* stats = SteamUserStats();
    if (!SteamAPI_IsSteamRunning() || !stats) return;
    if (!mStatsRequested) mStatsRequested = stats->RequestCurrentStats();
    if (mStorePending.load() && stats->StoreStats()) mStorePending.store(false);
}

u32 KzNetPlatformState::getProcessId() const {
    if (!mWindow) return 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(mWindow, &pid);
    return pid;
}

u64 KzNetPlatformState::getLocalId() {
    u32 address = 0;
    if (mSelected >= 0 && mSelected < mAddressCount)
        address = static_cast<u32>(mAddress[mSelected][0]) << 24 | static_cast<u32>(mAddress[mSelected][1]) << 16 |
                  static_cast<u32>(mAddress[mSelected][2]) << 8 | mAddress[mSelected][3];
    return static_cast<u64>(address) << 32 | getProcessId();
}

bool KzNetPlatformState::getAddress(s32 index, u32* out) {
    Lock guard(this);
    if (!out || index < 0 || index >= mAddressCount) return false;
    std::memcpy(out, mAddress[index], 4);
    return true;
}

bool KzNetPlatformState::getPhysicalAddress(s32 index, u64* out) {
    Lock guard(this);
    if (!out || index < 0 || index >= mAdapterCount) return false;
    std::memcpy(out, mPhysicalAddress[index], 8);
    return true;
}

bool KzNetPlatformState::getServerTime(u64* out) const {
    if (!out) return false;
    if (mServerTimeBase[0] == 0 && mServerTimeBase[1] == 0) {
        getTime64(out);
        return false;
    }
    *out = mServerTimeBase[1] + (KzNetClock::currentTime() - mServerTimeBase[0]) / 1000;
    return true;
}

void KzNetPlatformState::setTitleHash(const u8 title[8]) {
    u32 h = 0;
    for (int i = 0; i < 8; ++i) h = h * 37 + title[i];
    mTitleHash = h;
}

void KzNetPlatformState::setFormats(const char* achievement, const char* leaderboard) {
    std::snprintf(mAchievementFormat, FORMAT_SIZE, "%s", achievement ? achievement : "%d");
    std::snprintf(mLeaderboardFormat, FORMAT_SIZE, "%s", leaderboard ? leaderboard : "%d");
}

void KzNetPlatformState::startInvitation(u64 lobby, u64 friendId) {
    std::lock_guard<std::mutex> guard(mInviteLock);
    mPendingInvitation = lobby;
    mInviteRecord = KzNetSessionRecord{};
    mInviteRecord.mLobbyId = lobby;
    mInviteRecord.mPrivateJoin = kzNetIsValidStoreId(friendId) ? 1 : 0;
    mRecordReady = false;
    mRecordOk = false;
    ISteamMatchmaking* matchmaking = SteamMatchmaking();
    if (!matchmaking || !matchmaking->RequestLobbyData(lobby)) mRecordReady = true;
}

bool KzNetPlatformState::takePendingInvitation() {
    std::lock_guard<std::mutex> guard(mInviteLock);
    if (!kzNetIsValidStoreId(mPendingInvitation)) return false;
    mPendingInvitation = 0;
    return true;
}

bool KzNetPlatformState::takeInvitationRecord(KzNetSessionRecord* out) {
    std::lock_guard<std::mutex> guard(mInviteLock);
    if (!mRecordReady) return false;
    if (out) *out = mInviteRecord;
    mInviteRecord = KzNetSessionRecord{};
    mRecordReady = false;
    return true;
}

bool KzNetPlatformState::isRecordOk() const {
    std::lock_guard<std::mutex> guard(mInviteLock);
    return mRecordOk;
}

void KzNetPlatformState::setLobbyDataReader(LobbyDataReader reader) { gLobbyDataReader = reader; }

KzNetPlatformState::LobbyDataReader KzNetPlatformState::getLobbyDataReader() { return gLobbyDataReader; }

void KzNetPlatformState::onPersonaChange(StorePersonaChangeNotice* notice) {
    if (notice->m_nChangeFlags == StorePersonaChangeNotice::kRelationshipChanged) mFriendChanges.fetch_add(1);
}

void KzNetPlatformState::onStatsReceived(StoreStatsReceivedNotice* notice) {
    ISteamUserStats* stats = SteamUserStats();
    ISteamUtils* utils = SteamUtils();
    if (!stats || !utils) return;
    if (notice->m_nGameID != static_cast<u64>(utils->GetAppID()) || notice->m_eResult != store::kResultOK) return;
    mStatsReceived.store(true);
    for (s32 n = mFirstAchievement; n < mFirstAchievement + mAchievementCount; ++n) {
        char name[64];
        std::snprintf(name, sizeof(name), mAchievementFormat, n);
        bool achieved = false;
        stats->GetAchievement(name, &achieved);
    }
}

void KzNetPlatformState::onLobbyData(StoreLobbyDataNotice* notice) {
    std::lock_guard<std::mutex> guard(mInviteLock);
    if (notice->m_ulSteamIDLobby == 0 || notice->m_ulSteamIDLobby != mInviteRecord.mLobbyId) return;
    mRecordReady = true;
    if (notice->m_bSuccess) mRecordOk = gLobbyDataReader && gLobbyDataReader(notice->m_ulSteamIDLobby, &mInviteRecord);
}

void KzNetPlatformState::onJoinRequest(StoreLobbyJoinRequestNotice* notice) {
    startInvitation(notice->m_steamIDLobby, notice->m_steamIDFriend);
}
