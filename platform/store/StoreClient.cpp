#include "platform/store/StoreClient.h"

#include "platform/store/StoreVoice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <ctime>

#include "platform/store/StoreHub.h"
#include "platform/store/StoreHubCore.h"
#include "platform/win32/System.h"

namespace store {

namespace {
std::atomic<Client*> gCurrent{nullptr};
constexpr int kConnectTimeoutMs = 5000;
}  // namespace

// ---- the interfaces ----------------------------------------------------------------

class Client::UserApi final : public ISteamUser {
public:
    explicit UserApi(Client& c) : mClient(c) {}
    bool BLoggedOn() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        return mClient.signedOn();
    }
    std::uint64_t GetSteamID() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        return mClient.mUser;
    }
    // A ticket is 24 bytes: "QTKT", the user id, the handle and 8 random
    // bytes; the hub remembers which user issued it.
    std::uint32_t GetAuthSessionTicket(void* ticket, int capacity, std::uint32_t* length) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (length) *length = 0;
        if (!ticket || capacity < kTicketSize || !mClient.signedOn()) return 0;
        const std::uint32_t handle = mClient.mNextTicket++;
        std::uint8_t bytes[kTicketSize] = {'Q', 'T', 'K', 'T'};
        std::memcpy(bytes + 4, &mClient.mUser, 8);
        std::memcpy(bytes + 12, &handle, 4);
        const std::uint64_t noise = (static_cast<std::uint64_t>(std::rand()) << 32) ^
                                    static_cast<std::uint64_t>(std::rand()) ^ wire::nowMs() * 0x9E3779B97F4A7C15ull;
        std::memcpy(bytes + 16, &noise, 8);
        std::memcpy(ticket, bytes, kTicketSize);
        if (length) *length = kTicketSize;
        wire::Writer issue(wire::TICKET_ISSUE);
        issue.u32(handle).text(std::string(reinterpret_cast<const char*>(bytes), kTicketSize));
        mClient.send(issue);
        return handle;
    }
    int BeginAuthSession(const void* ticket, int length, std::uint64_t user) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!ticket || length != kTicketSize || std::memcmp(ticket, "QTKT", 4) != 0) return 1;
        std::uint64_t named = 0;
        std::memcpy(&named, static_cast<const std::uint8_t*>(ticket) + 4, 8);
        if (named != user) return 1;
        if (mClient.mAuthSessions.count(user)) return 2;
        mClient.mAuthSessions[user] = true;
        wire::Writer validate(wire::TICKET_VALIDATE);
        validate.u64(user).text(std::string(static_cast<const char*>(ticket), kTicketSize));
        mClient.send(validate);
        return 0;
    }
    void EndAuthSession(std::uint64_t user) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        mClient.mAuthSessions.erase(user);
    }
    void CancelAuthTicket(std::uint32_t handle) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        wire::Writer cancel(wire::TICKET_CANCEL);
        cancel.u32(handle);
        mClient.send(cancel);
    }
    void StartVoiceRecording() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        mClient.mVoiceRecording = true;
    }
    void StopVoiceRecording() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        mClient.mVoiceRecording = false;
        mClient.mVoice.clear();
    }
    int GetAvailableVoice(std::uint32_t* compressed) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (compressed) *compressed = 0;
        if (!mClient.mVoiceRecording) return k_EVoiceResultNotRecording;
        if (mClient.mVoice.empty()) return k_EVoiceResultNoData;
        const std::vector<std::int16_t> pcm(mClient.mVoice.begin(), mClient.mVoice.end());
        if (compressed) *compressed = static_cast<std::uint32_t>(voice::encodedSize(pcm.data(), pcm.size()));
        return k_EVoiceResultOK;
    }
    int GetVoice(void* buffer, std::uint32_t capacity, std::uint32_t* written) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (written) *written = 0;
        if (!mClient.mVoiceRecording) return k_EVoiceResultNotRecording;
        if (mClient.mVoice.empty()) return k_EVoiceResultNoData;
        const std::vector<std::int16_t> pcm(mClient.mVoice.begin(), mClient.mVoice.end());
        std::size_t bytes = 0;
        const std::size_t taken =
            voice::encode(pcm.data(), pcm.size(), static_cast<std::uint8_t*>(buffer), capacity, &bytes);
        if (taken == 0) return k_EVoiceResultBufferTooSmall;
        mClient.mVoice.erase(mClient.mVoice.begin(), mClient.mVoice.begin() + static_cast<std::ptrdiff_t>(taken));
        if (written) *written = static_cast<std::uint32_t>(bytes);
        return k_EVoiceResultOK;
    }
    int DecompressVoice(const void* data, std::uint32_t size, void* out, std::uint32_t capacity, std::uint32_t* written,
                        std::uint32_t) override {
        std::size_t bytes = 0;
        const int result = voice::decode(static_cast<const std::uint8_t*>(data), size, static_cast<std::int16_t*>(out),
                                         capacity, &bytes);
        if (written) *written = static_cast<std::uint32_t>(bytes);
        return result;
    }

private:
    static constexpr int kTicketSize = 24;

public:

private:
    Client& mClient;
};

class Client::FriendsApi final : public ISteamFriends {
public:
    explicit FriendsApi(Client& c) : mClient(c) {}
    const char* GetPersonaName() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        return mClient.mUserName.c_str();
    }
    int GetFriendCount(int flags) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        return (flags & k_EFriendFlagImmediate) ? static_cast<int>(mClient.mFriends.size()) : 0;
    }
    std::uint64_t GetFriendByIndex(int index, int flags) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!(flags & k_EFriendFlagImmediate) || index < 0 || index >= static_cast<int>(mClient.mFriends.size()))
            return 0;
        return mClient.mFriends[static_cast<std::size_t>(index)];
    }
    const char* GetFriendPersonaName(std::uint64_t user) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        auto it = mClient.mDirectory.find(user);
        return it == mClient.mDirectory.end() ? "" : it->second.c_str();
    }
    void ActivateGameOverlayInviteDialog(std::uint64_t lobby) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        ++mClient.mInviteDialogs;
        mClient.mInviteLobby = lobby;
    }

private:
    Client& mClient;
};

class Client::MatchmakingApi final : public ISteamMatchmaking {
    bool owns(std::uint64_t lobby) {
        auto it = mClient.mLobbyInfo.find(lobby);
        return mClient.signedOn() && it != mClient.mLobbyInfo.end() && it->second.owner == mClient.mUser;
    }
    bool setting(wire::Kind kind, std::uint64_t lobby, std::uint64_t value) {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!owns(lobby)) return false;
        LobbyInfo& info = mClient.mLobbyInfo[lobby];
        wire::Writer set(kind);
        set.u64(lobby);
        if (kind == wire::LOBBY_SET_OWNER) {
            if (std::find(info.members.begin(), info.members.end(), value) == info.members.end()) return false;
            set.u64(value);
            info.owner = value;
        } else if (kind == wire::LOBBY_SET_TYPE) {
            set.u32(static_cast<std::uint32_t>(value));
            info.type = static_cast<std::uint32_t>(value);
        } else {
            set.u8(static_cast<std::uint8_t>(value));
            info.joinable = value != 0;
        }
        mClient.send(set);
        return true;
    }

public:
    explicit MatchmakingApi(Client& c) : mClient(c) {}
    bool RequestLobbyData(std::uint64_t lobby) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        const std::uint32_t type = static_cast<std::uint32_t>(lobby >> 52) & 0xF;
        if (!mClient.signedOn() || type != kTypeChat || static_cast<std::uint32_t>(lobby) == 0) return false;
        wire::Writer request(wire::REQUEST_LOBBY);
        request.u64(lobby);
        mClient.send(request);
        return true;
    }
    const char* GetLobbyData(std::uint64_t lobby, const char* key) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        auto data = mClient.mLobbyData.find(lobby);
        if (!key || data == mClient.mLobbyData.end()) return "";
        auto value = data->second.find(key);
        if (value == data->second.end()) return "";
        mClient.mScratch = value->second;
        return mClient.mScratch.c_str();
    }
    std::uint64_t CreateLobby(int type, int maxMembers) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!mClient.signedOn() || type < 0 || type > 3 || maxMembers < 1) return 0;
        wire::Writer create(wire::LOBBY_CREATE);
        create.u32(static_cast<std::uint32_t>(type)).u32(static_cast<std::uint32_t>(maxMembers));
        mClient.send(create);
        return mClient.mNextCall++;
    }
    std::uint64_t JoinLobby(std::uint64_t lobby) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!mClient.signedOn()) return 0;
        wire::Writer join(wire::LOBBY_JOIN);
        join.u64(lobby);
        mClient.send(join);
        return mClient.mNextCall++;
    }
    void LeaveLobby(std::uint64_t lobby) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        wire::Writer leave(wire::LOBBY_LEAVE);
        leave.u64(lobby);
        mClient.send(leave);
        mClient.mLobbyInfo.erase(lobby);
    }
    void AddRequestLobbyListResultCountFilter(int count) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        mClient.mListMax = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    }
    void AddRequestLobbyListNumericalFilter(const char* key, int value, int comparison) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (key && mClient.mListFilters.size() < 64) mClient.mListFilters.emplace_back(key, value, comparison);
    }
    void AddRequestLobbyListDistanceFilter(int) override {}  // one region here
    std::uint64_t RequestLobbyList() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!mClient.signedOn()) return 0;
        wire::Writer list(wire::LOBBY_LIST);
        list.u32(mClient.mListMax).u32(static_cast<std::uint32_t>(mClient.mListFilters.size()));
        for (auto& [key, value, comparison] : mClient.mListFilters) list.text(key).s32(value).s32(comparison);
        mClient.send(list);
        mClient.mListFilters.clear();
        mClient.mListMax = 0;
        return mClient.mNextCall++;
    }
    std::uint64_t GetLobbyByIndex(int index) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (index < 0 || static_cast<std::size_t>(index) >= mClient.mMatches.size()) return 0;
        return mClient.mMatches[static_cast<std::size_t>(index)];
    }
    bool SetLobbyData(std::uint64_t lobby, const char* key, const char* value) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!key || !value || !owns(lobby)) return false;
        mClient.mLobbyData[lobby][key] = value;
        wire::Writer set(wire::LOBBY_SET_DATA);
        set.u64(lobby).text(key).text(value);
        mClient.send(set);
        return true;
    }
    int GetNumLobbyMembers(std::uint64_t lobby) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        auto it = mClient.mLobbyInfo.find(lobby);
        return it == mClient.mLobbyInfo.end() ? 0 : static_cast<int>(it->second.members.size());
    }
    int GetLobbyMemberLimit(std::uint64_t lobby) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        auto it = mClient.mLobbyInfo.find(lobby);
        return it == mClient.mLobbyInfo.end() ? 0 : static_cast<int>(it->second.limit);
    }
    std::uint64_t GetLobbyOwner(std::uint64_t lobby) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        auto it = mClient.mLobbyInfo.find(lobby);
        return it == mClient.mLobbyInfo.end() ? 0 : it->second.owner;
    }
    bool SetLobbyOwner(std::uint64_t lobby, std::uint64_t owner) override { return setting(wire::LOBBY_SET_OWNER, lobby, owner); }
    bool SetLobbyType(std::uint64_t lobby, int type) override {
        return type >= 0 && type <= 3 && setting(wire::LOBBY_SET_TYPE, lobby, static_cast<std::uint64_t>(type));
    }
    bool SetLobbyJoinable(std::uint64_t lobby, bool joinable) override {
        return setting(wire::LOBBY_SET_JOINABLE, lobby, joinable ? 1 : 0);
    }

private:
    Client& mClient;
};

class Client::UserStatsApi final : public ISteamUserStats {
public:
    explicit UserStatsApi(Client& c) : mClient(c) {}
    bool RequestCurrentStats() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!mClient.signedOn()) return false;
        wire::Writer request(wire::REQUEST_STATS);
        mClient.send(request);
        return true;
    }
    bool StoreStats() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!mClient.signedOn() || !mClient.mStatsReceived) return false;
        wire::Writer stored(wire::STORE_STATS);
        stored.u32(static_cast<std::uint32_t>(mClient.mChanged.size()));
        for (auto& [name, on] : mClient.mChanged) stored.text(name).u8(on);
        mClient.mChanged.clear();
        mClient.send(stored);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!name || !mClient.mStatsReceived) return false;
        auto it = mClient.mAchievements.find(name);
        if (achieved) *achieved = it != mClient.mAchievements.end() && it->second;
        return true;
    }
    bool SetAchievement(const char* name) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!name || !mClient.mStatsReceived) return false;
        mClient.mAchievements[name] = true;
        mClient.mChanged[name] = true;
        return true;
    }
    SteamAPICall_t FindLeaderboard(const char* name) override { return mClient.findLeaderboard(name); }
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int method, int score, const std::int32_t* details,
                                          int detailCount) override {
        return mClient.uploadScore(board, method, score, details, detailCount);
    }
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int type, int first, int last) override {
        return mClient.downloadRange(board, type, first, last);
    }
    SteamAPICall_t DownloadLeaderboardEntriesForUsers(SteamLeaderboard_t board, const std::uint64_t* users,
                                                      int count) override {
        return mClient.downloadUsers(board, users, count);
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                       std::int32_t* details, int detailsMax) override {
        return mClient.downloadedEntry(entries, index, entry, details, detailsMax);
    }
    int GetLeaderboardEntryCount(SteamLeaderboard_t board) override { return mClient.boardEntryCount(board); }

private:
    Client& mClient;
};

class Client::UtilsApi final : public ISteamUtils {
public:
    explicit UtilsApi(Client& c) : mClient(c) {}
    const char* GetIPCountry() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!mClient.mCountrySet) {
            std::string territory = win32::localeTerritory();
            mClient.mCountry = territory.size() == 2 ? territory : "US";
            mClient.mCountrySet = true;
        }
        return mClient.mCountry.c_str();
    }
    std::uint32_t GetAppID() override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        return mClient.mAppId;
    }
    std::uint32_t GetServerRealTime() override { return static_cast<std::uint32_t>(std::time(nullptr)); }

private:
    Client& mClient;
};

class Client::NetworkingApi final : public ISteamNetworking {
public:
    explicit NetworkingApi(Client& c) : mClient(c) {}
    bool SendP2PPacket(std::uint64_t user, const void* data, std::uint32_t size, int, int channel) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        if (!mClient.signedOn() || !mClient.mConnected || size > kP2PPacketMax || (!data && size) || user == 0)
            return false;
        PeerSession& session = mClient.mPeers[user];
        if (session.error) return false;
        if (!session.requested && !session.accepted) {
            if (session.requestRaised) {
                mClient.acceptPeer(user, session);  // answering a request accepts it
            } else {
                session.requested = true;
                session.since = wire::nowMs();
                wire::Writer connect(wire::P2P_CONNECT);
                connect.u64(user);
                mClient.send(connect);
            }
        }
        wire::Writer packet(wire::P2P_SEND);
        packet.u64(user).u32(static_cast<std::uint32_t>(channel))
            .text(std::string(static_cast<const char*>(data), static_cast<const char*>(data) + size));
        mClient.send(packet, true);
        return true;
    }
    bool IsP2PPacketAvailable(std::uint32_t* size, int channel) override {
        mClient.pump();
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        for (const PeerPacket& p : mClient.mPackets) {
            if (p.channel != static_cast<std::uint32_t>(channel)) continue;
            if (size) *size = static_cast<std::uint32_t>(p.bytes.size());
            return true;
        }
        return false;
    }
    bool ReadP2PPacket(void* buffer, std::uint32_t capacity, std::uint32_t* size, std::uint64_t* user,
                       int channel) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        for (auto it = mClient.mPackets.begin(); it != mClient.mPackets.end(); ++it) {
            if (it->channel != static_cast<std::uint32_t>(channel)) continue;
            const std::uint32_t n = std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>(it->bytes.size()));
            if (buffer && n) std::memcpy(buffer, it->bytes.data(), n);
            if (size) *size = buffer ? n : 0;
            if (user) *user = it->from;
            mClient.mPackets.erase(it);
            return true;
        }
        return false;
    }
    bool GetP2PSessionState(std::uint64_t user, P2PSessionState_t* state) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        auto it = mClient.mPeers.find(user);
        if (!state) return false;
        std::memset(state, 0, sizeof(*state));
        if (it == mClient.mPeers.end()) return false;
        const PeerSession& session = it->second;
        state->m_eP2PSessionError = session.error;
        state->m_bConnectionActive = !session.error && (session.active || session.accepted);
        state->m_bConnecting = !session.error && session.requested && !state->m_bConnectionActive;
        return true;
    }
    bool AcceptP2PSessionWithUser(std::uint64_t user) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        auto it = mClient.mPeers.find(user);
        if (it == mClient.mPeers.end() || !mClient.signedOn()) return false;
        mClient.acceptPeer(user, it->second);
        return true;
    }
    bool CloseP2PChannelWithUser(std::uint64_t user, int channel) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        std::erase_if(mClient.mPackets, [user, channel](const PeerPacket& p) {
            return p.from == user && p.channel == static_cast<std::uint32_t>(channel);
        });
        return mClient.mPeers.count(user) != 0;
    }
    bool CloseP2PSessionWithUser(std::uint64_t user) override {
        std::lock_guard<std::recursive_mutex> lock(mClient.mLock);
        const bool had = mClient.mPeers.erase(user) != 0;
        std::erase_if(mClient.mPackets, [user](const PeerPacket& p) { return p.from == user; });
        return had;
    }

private:
    Client& mClient;
};

// ---- the client ------------------------------------------------------------------------

Client::Client(Hub& hub, std::uint64_t user) : mHub(hub.core()), mUser(user) {
    mUserApi = std::make_unique<UserApi>(*this);
    mFriendsApi = std::make_unique<FriendsApi>(*this);
    mMatchmakingApi = std::make_unique<MatchmakingApi>(*this);
    mUserStatsApi = std::make_unique<UserStatsApi>(*this);
    mUtilsApi = std::make_unique<UtilsApi>(*this);
    mNetworkingApi = std::make_unique<NetworkingApi>(*this);
}

Client::Client(std::uint16_t port, std::uint64_t user, const std::string& name)
    : mPort(port), mUser(user), mName(name) {
    mUserApi = std::make_unique<UserApi>(*this);
    mFriendsApi = std::make_unique<FriendsApi>(*this);
    mMatchmakingApi = std::make_unique<MatchmakingApi>(*this);
    mUserStatsApi = std::make_unique<UserStatsApi>(*this);
    mUtilsApi = std::make_unique<UtilsApi>(*this);
    mNetworkingApi = std::make_unique<NetworkingApi>(*this);
}

Client::Client() : mOwnHub(std::make_unique<Hub>()) {
    mHub = mOwnHub->core();
    mUser = mOwnHub->addUser("Player");
    mUserApi = std::make_unique<UserApi>(*this);
    mFriendsApi = std::make_unique<FriendsApi>(*this);
    mMatchmakingApi = std::make_unique<MatchmakingApi>(*this);
    mUserStatsApi = std::make_unique<UserStatsApi>(*this);
    mUtilsApi = std::make_unique<UtilsApi>(*this);
    mNetworkingApi = std::make_unique<NetworkingApi>(*this);
}

Client::~Client() {
    {
        std::lock_guard<std::recursive_mutex> dispatch(mDispatchLock);
        for (StoreCallbackBase* callback : mCallbacks) {
            callback->mRegistered = false;
            callback->mpClient = nullptr;
        }
        mCallbacks.clear();
    }
    Client* self = this;
    gCurrent.compare_exchange_strong(self, nullptr);
    std::lock_guard<std::recursive_mutex> lock(mLock);
    disconnect();
}

Client* Client::current() {
    if (Client* c = gCurrent.load()) return c;
    static Client* fallback = new Client();
    return fallback;
}

void Client::makeCurrent() { gCurrent.store(this); }

void Client::setQuality(const wire::Quality& up, const wire::Quality& down) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mUp = up;
    mDown = down;
}

bool Client::init() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!mInitSucceeds) {
        mInitialised = false;
        return false;
    }
    if (!mInitialised || (!mConnected && mHubRunning)) {
        if (!connect()) return false;
    }
    mInitialised = true;
    return true;
}

bool Client::connect() {
    disconnect();
    mToHub.clear();
    mToHub.setQuality(mUp);
    mHubRunning = true;
    if (mHub) {
        std::vector<std::vector<std::uint8_t>> greeting;
        {
            std::lock_guard<std::mutex> hubLock(mHub->lock);
            mConnection = mHub->connectLocal(mUser, mName, mDown, greeting);
        }
        if (mConnection == 0) return false;
        for (auto& message : greeting) handle(message);
        return mConnected;
    }
    mFd = wire::connectLoopback(mPort);
    if (mFd < 0) return false;
    wire::Writer hello(wire::HELLO);
    hello.u64(mUser).text(mName).quality(mDown);
    if (!wire::writeFrame(mFd, hello.bytes())) {
        disconnect();
        return false;
    }
    // Start-up waits for the hub's greeting, as a real start-up blocks.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    while (mFd >= 0 && !mConnected && std::chrono::steady_clock::now() < until) {
        if (!wire::waitReadable(mFd, 50)) continue;
        std::vector<std::vector<std::uint8_t>> frames;
        const bool open = wire::readFrames(mFd, mReadBuffer, frames);
        for (auto& frame : frames) handle(frame);
        if (!open) disconnect();
    }
    if (!mConnected) disconnect();
    return mConnected;
}

void Client::disconnect() {
    if (mHub && mConnection) {
        std::lock_guard<std::mutex> hubLock(mHub->lock);
        mHub->disconnect(mConnection);
    }
    mConnection = 0;
    wire::closeSocket(mFd);
    mFd = -1;
    mReadBuffer.clear();
    mConnected = false;
    mPeers.clear();
    mPackets.clear();
    mLobbyInfo.clear();
    mMatches.clear();
    mAuthSessions.clear();
}

void Client::shutdown() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mInitialised = false;
    mPending.clear();
    disconnect();
}

bool Client::isInitialised() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mInitialised;
}

bool Client::isRunning() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!mInitialised || !mHubRunning) return false;
    if (mHub) {
        std::lock_guard<std::mutex> hubLock(mHub->lock);
        return mHub->running;
    }
    return true;
}

bool Client::signedOn() const { return mInitialised && mConnected && mLoggedOn; }

std::uint64_t Client::userId() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mUser;
}

void Client::send(wire::Writer& message, bool lossy) {
    if (!mConnected) return;
    mToHub.push(std::move(message.bytes()), lossy, wire::nowMs());
}

void Client::linkLost(bool storeStopped) {
    mConnected = false;
    if (storeStopped) mHubRunning = false;
    mConnection = 0;  // the hub forgets the connection itself
    wire::closeSocket(mFd);
    mFd = -1;
    mReadBuffer.clear();
    mToHub.clear();
}

void Client::pump() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const std::uint64_t now = wire::nowMs();
    std::vector<std::uint8_t> bytes;
    while (mConnected && mToHub.popDue(now, bytes)) {
        if (mHub) {
            std::lock_guard<std::mutex> hubLock(mHub->lock);
            mHub->receiveLocal(mConnection, bytes);
        } else if (!wire::writeFrame(mFd, bytes)) {
            linkLost(true);
        }
    }
    if (mHub) {
        while (mConnection) {
            bool gone = false, got = false;
            {
                std::lock_guard<std::mutex> hubLock(mHub->lock);
                got = mHub->takeDue(mConnection, now, bytes, &gone);
            }
            if (got) {
                handle(bytes);
            } else {
                if (gone) linkLost(!mHub->running);
                break;
            }
        }
    } else if (mFd >= 0) {
        std::vector<std::vector<std::uint8_t>> frames;
        const bool open = wire::readFrames(mFd, mReadBuffer, frames);
        for (auto& frame : frames) handle(frame);
        // A hub that goes away without a word has stopped.
        if (!open && mFd >= 0) linkLost(true);
    }
    checkPeerTimeouts(now);
}

void Client::handle(const std::vector<std::uint8_t>& bytes) {
    wire::Reader in(bytes.data(), bytes.size());
    const std::uint8_t kind = in.u8();
    switch (kind) {
        case wire::WELCOME: {
            const std::uint64_t user = in.u64();
            std::string name = in.text();
            const bool loggedOn = in.u8() != 0;
            const std::uint32_t app = in.u32();
            std::vector<std::uint64_t> friends(in.count(8));
            for (std::uint64_t& f : friends) f = in.u64();
            if (in.failed()) return;
            mUser = user;
            mUserName = std::move(name);
            mLoggedOn = loggedOn;
            mAppId = app;
            mFriends = std::move(friends);
            mConnected = true;
            break;
        }
        case wire::DIRECTORY: {
            std::map<std::uint64_t, std::string> entries;
            const std::uint32_t n = in.count(12);
            for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
                const std::uint64_t id = in.u64();
                entries[id] = in.text();
            }
            if (in.failed()) return;
            for (auto& [id, name] : entries) {
                mDirectory[id] = name;
                if (id == mUser) mUserName = name;
            }
            break;
        }
        case wire::USER_STATE: {
            const bool loggedOn = in.u8() != 0;
            if (!in.failed()) mLoggedOn = loggedOn;
            break;
        }
        case wire::FRIENDS: {
            std::vector<std::uint64_t> friends(in.count(8));
            for (std::uint64_t& f : friends) f = in.u64();
            if (!in.failed()) mFriends = std::move(friends);
            break;
        }
        case wire::PERSONA: {
            StorePersonaChangeNotice notice{};
            notice.m_ulSteamID = in.u64();
            notice.m_nChangeFlags = in.s32();
            if (!in.failed()) raise(notice);
            break;
        }
        case wire::STATS: {
            StoreStatsReceivedNotice notice{};
            notice.m_nGameID = in.u64();
            notice.m_eResult = in.s32();
            notice.m_steamIDUser = in.u64();
            std::map<std::string, bool> achievements;
            const std::uint32_t n = in.count(5);
            for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
                std::string name = in.text();
                achievements[name] = in.u8() != 0;
            }
            if (in.failed()) return;
            if (notice.m_eResult == kResultOK) {
                mStatsReceived = true;
                mAchievements = std::move(achievements);
                for (auto& [name, on] : mChanged) mAchievements[name] = on;
            }
            raise(notice);
            break;
        }
        case wire::LOBBY_CREATED: {
            StoreLobbyCreatedNotice notice{};
            notice.m_eResult = in.s32();
            notice.m_ulSteamIDLobby = in.u64();
            if (!in.failed()) raise(notice);
            break;
        }
        case wire::LOBBY_ENTERED: {
            StoreLobbyEnterNotice notice{};
            notice.m_ulSteamIDLobby = in.u64();
            notice.m_EChatRoomEnterResponse = in.u32();
            if (!in.failed()) raise(notice);
            break;
        }
        case wire::LOBBY_INFO: {
            const std::uint64_t lobby = in.u64();
            LobbyInfo info;
            info.owner = in.u64();
            info.limit = in.u32();
            info.type = in.u32();
            info.joinable = in.u8() != 0;
            info.members.resize(in.count(8));
            for (std::uint64_t& m : info.members) m = in.u64();
            if (!in.failed()) mLobbyInfo[lobby] = std::move(info);
            break;
        }
        case wire::LOBBY_MATCHES: {
            std::vector<std::uint64_t> found(in.count(8));
            for (std::uint64_t& id : found) id = in.u64();
            if (in.failed()) return;
            mMatches = std::move(found);
            raise(StoreLobbyMatchListNotice{static_cast<std::uint32_t>(mMatches.size())});
            break;
        }
        case wire::LOBBY_CHAT: {
            StoreLobbyChatUpdateNotice notice{};
            notice.m_ulSteamIDLobby = in.u64();
            notice.m_ulSteamIDUserChanged = in.u64();
            notice.m_ulSteamIDMakingChange = in.u64();
            notice.m_rgfChatMemberStateChange = in.u32();
            if (!in.failed()) raise(notice);
            break;
        }
        case wire::TICKET_RESULT: {
            StoreValidateAuthTicketNotice notice{};
            notice.m_SteamID = in.u64();
            notice.m_eAuthSessionResponse = in.s32();
            notice.m_OwnerSteamID = notice.m_SteamID;
            if (!in.failed() && mAuthSessions.count(notice.m_SteamID)) raise(notice);
            break;
        }
        case wire::P2P_REQUEST: {
            const std::uint64_t from = in.u64();
            if (in.failed() || from == 0) return;
            PeerSession& session = mPeers[from];
            if (session.requested) {
                acceptPeer(from, session);  // both sides asked: the session opens
            } else if (!session.requestRaised && !session.accepted) {
                session.requestRaised = true;
                raise(StoreP2PSessionRequestNotice{from});
            }
            break;
        }
        case wire::P2P_PACKET: {
            const std::uint64_t from = in.u64();
            const std::uint32_t channel = in.u32();
            std::string payload = in.text();
            if (in.failed() || payload.size() > kP2PPacketMax) return;
            auto it = mPeers.find(from);
            if (it == mPeers.end()) {
                // Ahead of its request (ordered and lossy messages may cross).
                it = mPeers.emplace(from, PeerSession()).first;
            }
            PeerSession& session = it->second;
            if (session.error) return;
            if (session.accepted || session.requested) {
                session.active = true;
                mPackets.push_back({from, channel, std::move(payload)});
            } else if (session.held.size() < 64) {
                session.held.emplace_back(channel, std::move(payload));
            }
            break;
        }
        case wire::P2P_ACCEPTED: {
            const std::uint64_t from = in.u64();
            auto it = mPeers.find(from);
            if (!in.failed() && it != mPeers.end() && it->second.requested) it->second.active = true;
            break;
        }
        case wire::P2P_FAIL: {
            const std::uint64_t user = in.u64();
            const std::uint8_t error = in.u8();
            auto it = mPeers.find(user);
            if (in.failed() || it == mPeers.end() || error == 0) return;
            it->second.error = error;
            raise(StoreP2PSessionConnectFailNotice{user, error});
            break;
        }
        case wire::LOBBY_DATA: {
            StoreLobbyDataNotice notice{};
            notice.m_ulSteamIDLobby = in.u64();
            notice.m_ulSteamIDMember = notice.m_ulSteamIDLobby;
            notice.m_bSuccess = in.u8();
            std::map<std::string, std::string> data;
            const std::uint32_t n = in.count(8);
            for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
                std::string key = in.text();
                data[key] = in.text();
            }
            if (in.failed()) return;
            if (notice.m_bSuccess) mLobbyData[notice.m_ulSteamIDLobby] = std::move(data);
            raise(notice);
            break;
        }
        case wire::JOIN_REQUEST: {
            StoreLobbyJoinRequestNotice notice{};
            notice.m_steamIDLobby = in.u64();
            notice.m_steamIDFriend = in.u64();
            if (!in.failed()) raise(notice);
            break;
        }
        case wire::DROPPED:
        case wire::REFUSED:
            linkLost(false);
            break;
        case wire::STOPPED:
            linkLost(true);
            break;
        default:
            handleService(kind, in);  // other kinds are dropped there
            break;
    }
}

void Client::runCallbacks() {
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (!mInitialised) return;
    }
    pump();
    std::lock_guard<std::recursive_mutex> dispatch(mDispatchLock);
    std::vector<Pending> notices;
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (!mInitialised) return;
        notices.swap(mPending);
    }
    for (Pending& notice : notices) {
        std::vector<StoreCallbackBase*> targets = mCallbacks;
        for (StoreCallbackBase* callback : targets) {
            // A handler may have unregistered a later record.
            const bool still = std::find(mCallbacks.begin(), mCallbacks.end(), callback) != mCallbacks.end();
            if (still && callback->callbackId() == notice.callbackId &&
                callback->noticeSize() == static_cast<int>(notice.bytes.size())) {
                callback->run(notice.bytes.data());
            }
        }
    }
}

void Client::registerCallback(StoreCallbackBase* callback, int callbackId) {
    if (!callback) return;
    if (callback->mpClient && callback->mpClient != this) callback->mpClient->unregisterCallback(callback);
    std::lock_guard<std::recursive_mutex> dispatch(mDispatchLock);
    callback->mCallbackId = callbackId;
    if (!callback->mRegistered) {
        mCallbacks.push_back(callback);
        callback->mRegistered = true;
        callback->mpClient = this;
    }
}

void Client::unregisterCallback(StoreCallbackBase* callback) {
    if (!callback) return;
    std::lock_guard<std::recursive_mutex> dispatch(mDispatchLock);
    if (!callback->mRegistered || callback->mpClient != this) return;
    mCallbacks.erase(std::remove(mCallbacks.begin(), mCallbacks.end(), callback), mCallbacks.end());
    callback->mRegistered = false;
    callback->mpClient = nullptr;
}

int Client::registeredCount(int callbackId) {
    std::lock_guard<std::recursive_mutex> dispatch(mDispatchLock);
    return static_cast<int>(std::count_if(mCallbacks.begin(), mCallbacks.end(),
                                          [&](StoreCallbackBase* c) { return c->callbackId() == callbackId; }));
}

void Client::raise(int callbackId, const void* notice, std::size_t size) {
    Pending p{callbackId, std::vector<std::uint8_t>(size)};
    std::memcpy(p.bytes.data(), notice, size);
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mPending.push_back(std::move(p));
}

void Client::setCountry(const char* twoLetters) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mCountrySet = twoLetters != nullptr;
    mCountry = twoLetters ? twoLetters : "";
}

void Client::setInitResult(bool succeeds) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mInitSucceeds = succeeds;
}

void Client::feedVoice(const std::int16_t* samples, std::size_t count) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!mVoiceRecording || !samples) return;
    mVoice.insert(mVoice.end(), samples, samples + count);
}

bool Client::isVoiceRecording() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mVoiceRecording;
}

ISteamUser* Client::user() { return isInitialised() ? mUserApi.get() : nullptr; }
ISteamFriends* Client::friends() { return isInitialised() ? mFriendsApi.get() : nullptr; }
ISteamMatchmaking* Client::matchmaking() { return isInitialised() ? mMatchmakingApi.get() : nullptr; }
ISteamUserStats* Client::userStats() { return isInitialised() ? mUserStatsApi.get() : nullptr; }
ISteamUtils* Client::utils() { return isInitialised() ? mUtilsApi.get() : nullptr; }
int Client::inviteDialogCount() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mInviteDialogs;
}

std::uint64_t Client::inviteDialogLobby() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mInviteLobby;
}

ISteamNetworking* Client::networking() { return isInitialised() ? mNetworkingApi.get() : nullptr; }

void Client::acceptPeer(std::uint64_t user, PeerSession& session) {
    if (!session.accepted) {
        wire::Writer accept(wire::P2P_ACCEPT);
        accept.u64(user);
        send(accept);
    }
    session.accepted = true;
    session.active = true;
    for (auto& [channel, bytes] : session.held) mPackets.push_back({user, channel, std::move(bytes)});
    session.held.clear();
}

void Client::checkPeerTimeouts(std::uint64_t now) {
    // A session nobody answers fails after the platform's 20 seconds.
    for (auto& [user, session] : mPeers) {
        if (!session.requested || session.active || session.accepted || session.error) continue;
        if (now - session.since < 20000) continue;
        session.error = k_EP2PSessionErrorTimeout;
        raise(StoreP2PSessionConnectFailNotice{user, session.error});
    }
}

}  // namespace store
