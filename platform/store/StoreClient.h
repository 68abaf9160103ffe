#pragma once
// A store client: what one program instance (one peer) sees of the store.
// It holds the callback records registered with it, its waiting notices,
// its cache of what the hub told it (own user, signed-on state, friends,
// names, statistics, lobby data) and its link to the hub, with the latency
// and loss of each direction.
//
// The Steam-style calls of Store.h act on the current client. Several peers
// in one process each have their own client; a test makes a peer's client
// current while it runs that peer's frame and callbacks:
//
//   store::Client a(hub, alice), b(hub, bob);
//   a.makeCurrent();  SteamAPI_Init();  ... A's frame ...
//   b.makeCurrent();  SteamAPI_Init();  ... B's frame ...
//
// Leaderboard calls are in StoreClientServices.cpp.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/store/Store.h"
#include "platform/store/StoreWire.h"

namespace store {

class Hub;
struct HubCore;

class Client {
public:
    // A client of a hub in this process, signing on as `user` (an id the hub
    // gave).
    Client(Hub& hub, std::uint64_t user);
    // A client of a hub that another process serves on 127.0.0.1:port, as
    // the user with that id, or (id 0) the user of that name, made when new.
    Client(std::uint16_t port, std::uint64_t user, const std::string& name = {});
    // A client of a private hub with one signed-on user "Player".
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The client the Steam-style calls go to: the one made current last
    // (while it lives), else the process's default client.
    static Client* current();
    void makeCurrent();

    // Latency and loss toward the hub (up) and from it (down); set before
    // start-up.
    void setQuality(const wire::Quality& up, const wire::Quality& down);

    bool init();
    void shutdown();
    bool isInitialised() const;
    bool isRunning() const;
    void runCallbacks();
    void registerCallback(StoreCallbackBase* callback, int callbackId);
    void unregisterCallback(StoreCallbackBase* callback);
    int registeredCount(int callbackId);
    int inviteDialogCount();
    std::uint64_t inviteDialogLobby();

    // Queues a notice for the next dispatch.
    void raise(int callbackId, const void* notice, std::size_t size);
    template <class Notice>
    void raise(const Notice& notice) {
        raise(Notice::k_iCallback, &notice, sizeof(Notice));
    }
    void setCountry(const char* twoLetters);
    void setInitResult(bool succeeds);

    // Samples for the microphone (16-bit mono, 11,025 Hz); kept only while
    // recording.
    void feedVoice(const std::int16_t* samples, std::size_t count);
    bool isVoiceRecording() const;

    // The user this client signs on as (0 until known for a client by name).
    std::uint64_t userId() const;

    // The interfaces (null before start-up).
    ISteamUser* user();
    ISteamFriends* friends();
    ISteamMatchmaking* matchmaking();
    ISteamUserStats* userStats();
    ISteamUtils* utils();
    ISteamNetworking* networking();
    ISteamRemoteStorage* remoteStorage();

    // The folder of the remote storage's user folders; unset, a client of a
    // hub in this process uses the hub's (Hub::setStorageFolder), a client
    // of another process's hub has no remote storage.
    void setStorageFolder(const std::string& folder);
    // The folder of this client's user's files; "" when there is none.
    std::string userStorageFolder() const;

    // Applies one message as the hub sent it: the link calls it for every
    // frame that arrives. A message that does not parse is dropped.
    void handle(const std::vector<std::uint8_t>& bytes);

private:
    class UserApi;
    class FriendsApi;
    class MatchmakingApi;
    class UserStatsApi;
    class UtilsApi;
    class NetworkingApi;
    friend class NetworkingApi;
    friend class UserApi;
    friend class FriendsApi;
    friend class MatchmakingApi;
    friend class UserStatsApi;
    friend class UtilsApi;
    class RemoteStorageApi;

    // Leaderboard calls and their answers (StoreClientServices.cpp).
    SteamAPICall_t findLeaderboard(const char* name);
    SteamAPICall_t uploadScore(SteamLeaderboard_t board, int method, int score, const std::int32_t* details,
                               int detailCount);
    SteamAPICall_t downloadRange(SteamLeaderboard_t board, int type, int first, int last);
    SteamAPICall_t downloadUsers(SteamLeaderboard_t board, const std::uint64_t* users, int count);
    bool downloadedEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                         std::int32_t* details, int detailsMax);
    int boardEntryCount(SteamLeaderboard_t board);
    // False for a kind it does not serve.
    bool handleService(std::uint8_t kind, wire::Reader& in);

    bool connect();
    void disconnect();
    // Moves due messages both ways and handles what arrived.
    void pump();
    void send(wire::Writer& message, bool lossy = false);
    void linkLost(bool storeStopped);
    bool signedOn() const;

    // State, guarded by mLock.
    mutable std::recursive_mutex mLock;
    bool mInitialised = false;
    bool mInitSucceeds = true;
    bool mConnected = false;
    bool mHubRunning = true;
    std::shared_ptr<HubCore> mHub;  // a hub in this process
    std::unique_ptr<Hub> mOwnHub;   // the default client's private hub
    std::uint64_t mConnection = 0;
    std::uint16_t mPort = 0;  // a hub of another process
    int mFd = -1;
    std::vector<std::uint8_t> mReadBuffer;
    wire::Quality mUp, mDown;
    wire::DelayQueue mToHub;

    std::uint64_t mUser = 0;
    std::string mUserName;
    std::string mName;
    bool mLoggedOn = false;
    std::uint32_t mAppId = 0;
    std::vector<std::uint64_t> mFriends;
    std::map<std::uint64_t, std::string> mDirectory;
    bool mStatsReceived = false;
    std::map<std::string, bool> mAchievements;
    std::map<std::string, bool> mChanged;
    std::map<std::uint64_t, std::map<std::string, std::string>> mLobbyData;
    std::string mCountry;
    bool mCountrySet = false;
    std::string mScratch;  // text handed out by GetLobbyData

    // Peer sessions by remote user, and the packets ready to read.
    struct PeerSession {
        bool requested = false;  // this user sent first: connecting until accepted
        bool active = false;     // the other side accepted or answered
        bool accepted = false;   // this user accepted the other side's request
        bool requestRaised = false;
        std::uint8_t error = 0;
        std::uint64_t since = 0;
        std::vector<std::pair<std::uint32_t, std::string>> held;  // waiting for accept
    };
    struct PeerPacket {
        std::uint64_t from;
        std::uint32_t channel;
        std::string bytes;
    };
    std::map<std::uint64_t, PeerSession> mPeers;
    // Lobbies as the hub last showed them, the last match list and the
    // filters of the next list request.
    struct LobbyInfo {
        std::uint64_t owner = 0;
        std::uint32_t limit = 0;
        std::uint32_t type = 0;
        bool joinable = false;
        std::vector<std::uint64_t> members;
    };
    std::map<std::uint64_t, LobbyInfo> mLobbyInfo;
    std::vector<std::uint64_t> mMatches;
    std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> mListFilters;
    std::uint32_t mListMax = 0;
    std::uint64_t mNextCall = 1;
    // Tickets and authentication sessions.
    std::uint32_t mNextTicket = 1;
    // Voice: the microphone's samples not yet taken, and whether it records.
    bool mVoiceRecording = false;
    std::deque<std::int16_t> mVoice;
    std::map<std::uint64_t, bool> mAuthSessions;
    int mInviteDialogs = 0;
    std::uint64_t mInviteLobby = 0;
    std::deque<PeerPacket> mPackets;
    void acceptPeer(std::uint64_t user, PeerSession& session);
    void checkPeerTimeouts(std::uint64_t now);

    struct Pending {
        int callbackId;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Pending> mPending;

    // Registrations and dispatch, guarded by mDispatchLock (held while the
    // records run, so unregistering waits for a running dispatch).
    std::recursive_mutex mDispatchLock;
    std::vector<StoreCallbackBase*> mCallbacks;

    std::unique_ptr<UserApi> mUserApi;
    std::unique_ptr<FriendsApi> mFriendsApi;
    std::unique_ptr<MatchmakingApi> mMatchmakingApi;
    std::unique_ptr<UserStatsApi> mUserStatsApi;
    std::unique_ptr<UtilsApi> mUtilsApi;
    std::unique_ptr<NetworkingApi> mNetworkingApi;
    std::shared_ptr<ISteamRemoteStorage> mRemoteStorageApi;  // made at first use

    std::string mStorageFolder;
    std::uint64_t mNextEntries = 1;
    struct Download {
        std::vector<LeaderboardEntry_t> entries;
        std::vector<std::vector<std::int32_t>> details;
    };
    std::map<SteamLeaderboardEntries_t, Download> mDownloads;  // the latest few
    std::map<SteamLeaderboard_t, int> mBoardCounts;
};

}  // namespace store
