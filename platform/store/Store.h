#pragma once
// Store-platform stand-in, the client side: start-up and shut-down, callback
// records that the program registers for the platform's notices, the
// dispatch of waiting notices on the thread that runs the callbacks, and the
// user, friends, matchmaking, user-statistics and utility interfaces.
//
// Every call goes to the current store client (store::Client, StoreClient.h),
// which talks to a store hub (store::Hub, StoreHub.h) in this process or in
// another one over loopback. A process that makes no client of its own gets
// a default one with a private hub and one signed-on user, so the program
// runs headless as a signed-on store user. Tests raise notices through
// store::headless and steer users through the hub.
#include <cstddef>
#include <cstdint>

#include "platform/store/StoreServices.h"

namespace store {
class Client;
}

// Notices keep the platform's callback ids; the first byte of the overlay
// notice is its active flag.
struct StoreShutdownNotice {
    static constexpr int k_iCallback = 704;
    std::uint8_t m_unused;
};
struct StoreOverlayNotice {
    static constexpr int k_iCallback = 331;
    std::uint8_t m_bActive;
};
static_assert(offsetof(StoreOverlayNotice, m_bActive) == 0);

// The persona of a user changed; m_nChangeFlags tells what (0x200: the
// relationship with the user, e.g. a friend added or removed).
struct StorePersonaChangeNotice {
    static constexpr int k_iCallback = 304;
    static constexpr int kRelationshipChanged = 0x200;
    static constexpr int kNameChanged = 0x001;
    std::uint64_t m_ulSteamID;
    int m_nChangeFlags;
};
// The current user's statistics and achievements arrived (m_eResult 1: OK).
struct StoreStatsReceivedNotice {
    static constexpr int k_iCallback = 1101;
    std::uint64_t m_nGameID;
    int m_eResult;
    std::uint64_t m_steamIDUser;
};
// The data of a lobby (or of one of its members) arrived.
struct StoreLobbyDataNotice {
    static constexpr int k_iCallback = 505;
    std::uint64_t m_ulSteamIDLobby;
    std::uint64_t m_ulSteamIDMember;
    std::uint8_t m_bSuccess;
};
// The user accepted a friend's invitation to a lobby.
struct StoreLobbyJoinRequestNotice {
    static constexpr int k_iCallback = 333;
    std::uint64_t m_steamIDLobby;
    std::uint64_t m_steamIDFriend;
};

// Another user sent this user a peer packet; the session opens once the
// user accepts it (or sends to that user itself).
struct StoreP2PSessionRequestNotice {
    static constexpr int k_iCallback = 1202;
    std::uint64_t m_steamIDRemote;
};
// A peer session could not be opened or was lost; m_eP2PSessionError says why.
struct StoreP2PSessionConnectFailNotice {
    static constexpr int k_iCallback = 1203;
    std::uint64_t m_steamIDRemote;
    std::uint8_t m_eP2PSessionError;
};

// Answers to this client's own lobby calls (create, enter, list).
struct StoreLobbyCreatedNotice {
    static constexpr int k_iCallback = 513;
    int m_eResult;  // 1 OK
    std::uint64_t m_ulSteamIDLobby;
};
struct StoreLobbyEnterNotice {
    static constexpr int k_iCallback = 504;
    std::uint64_t m_ulSteamIDLobby;
    std::uint32_t m_rgfChatPermissions;
    std::uint8_t m_bLocked;
    std::uint32_t m_EChatRoomEnterResponse;  // 1 success, 2 no such lobby, 4 full, 5 error
};
struct StoreLobbyMatchListNotice {
    static constexpr int k_iCallback = 510;
    std::uint32_t m_nLobbiesMatching;
};
// A user entered (1) or left (2) a lobby this client is in.
struct StoreLobbyChatUpdateNotice {
    static constexpr int k_iCallback = 506;
    static constexpr std::uint32_t kEntered = 1;
    static constexpr std::uint32_t kLeft = 2;
    std::uint64_t m_ulSteamIDLobby;
    std::uint64_t m_ulSteamIDUserChanged;
    std::uint64_t m_ulSteamIDMakingChange;
    std::uint32_t m_rgfChatMemberStateChange;
};
// The store's verdict on a ticket this client began a session with (0 OK).
struct StoreValidateAuthTicketNotice {
    static constexpr int k_iCallback = 143;
    std::uint64_t m_SteamID;
    int m_eAuthSessionResponse;
    std::uint64_t m_OwnerSteamID;
};

class StoreCallbackBase;
void SteamAPI_UnregisterCallback(StoreCallbackBase* callback);

// A registered callback record. Destroying a record unregisters it, so a
// notice can never reach a record that is gone. A derived record unregisters
// in its own destructor: by the time the base destructor runs, the derived
// part (its run and noticeSize) is already gone while another thread may
// still be dispatching to it.
class StoreCallbackBase {
public:
    StoreCallbackBase() = default;
    StoreCallbackBase(const StoreCallbackBase&) = delete;
    StoreCallbackBase& operator=(const StoreCallbackBase&) = delete;
    virtual ~StoreCallbackBase();
    virtual void run(void* notice) = 0;
    virtual int noticeSize() const = 0;
    int callbackId() const { return mCallbackId; }
    bool isRegistered() const { return mRegistered; }

private:
    friend class store::Client;
    friend void SteamAPI_UnregisterCallback(StoreCallbackBase*);
    int mCallbackId = 0;
    bool mRegistered = false;
    store::Client* mpClient = nullptr;  // the client the record is registered with
};

// A record that holds an owner object and its handler for one notice type.
template <class Owner, class Notice>
class StoreCallback final : public StoreCallbackBase {
public:
    using Handler = void (Owner::*)(Notice*);
    StoreCallback(Owner* owner, Handler handler) : mOwner(owner), mHandler(handler) {}
    // Leaves the dispatch before anything of the record is torn down, so a
    // dispatch on another thread never sees a record half destroyed.
    ~StoreCallback() override { SteamAPI_UnregisterCallback(this); }
    void run(void* notice) override { (mOwner->*mHandler)(static_cast<Notice*>(notice)); }
    int noticeSize() const override { return static_cast<int>(sizeof(Notice)); }

private:
    Owner* mOwner;
    Handler mHandler;
};

// True unless a test made start-up fail or the client's hub cannot be
// reached; connects the current client to its hub.
bool SteamAPI_Init();
// Ends the API: waiting notices are dropped and the interfaces give null
// until the next start-up. Registrations stay.
void SteamAPI_Shutdown();
// True while the API is started and its hub runs.
bool SteamAPI_IsSteamRunning();
// Moves the hub's messages that are due, then hands every waiting notice, in
// the order raised, to the records registered for its id. Nothing runs
// before start-up.
void SteamAPI_RunCallbacks();
// The record joins the current client. A record registered again moves to
// the new id. Registration may happen on any thread, also while callbacks
// run; unregistering waits for a running dispatch to finish.
void SteamAPI_RegisterCallback(StoreCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(StoreCallbackBase* callback);

// A 64-bit store id: account number in the low word; instance (bits 0-19),
// account type (20-23) and universe (24-31) in the high word.
namespace store {
constexpr std::uint64_t makeId(std::uint32_t account, std::uint32_t instance, std::uint32_t type,
                               std::uint32_t universe) {
    return static_cast<std::uint64_t>(account) |
           static_cast<std::uint64_t>((instance & 0xFFFFF) | (type & 0xF) << 20 | (universe & 0xFF) << 24) << 32;
}
constexpr std::uint32_t kTypeIndividual = 1;
constexpr std::uint32_t kTypeChat = 8;
constexpr std::uint32_t kInstanceDesktop = 1;
constexpr std::uint32_t kInstanceLobby = 0x40000;
constexpr std::uint32_t kUniversePublic = 1;
constexpr int kResultOK = 1;
}  // namespace store

class ISteamUser {
public:
    virtual ~ISteamUser() = default;
    // Signed on to the store's servers.
    virtual bool BLoggedOn() = 0;
    virtual std::uint64_t GetSteamID() = 0;
    // A session ticket for another user to check: its handle (0 when the
    // buffer is too small or the user is not signed on).
    virtual std::uint32_t GetAuthSessionTicket(void* ticket, int capacity, std::uint32_t* length) = 0;
    // 0 when the ticket is well formed and names the user (the verdict comes
    // later as a StoreValidateAuthTicketNotice), 1 invalid, 2 a session with
    // that user has begun already.
    virtual int BeginAuthSession(const void* ticket, int length, std::uint64_t user) = 0;
    virtual void EndAuthSession(std::uint64_t user) = 0;
    virtual void CancelAuthTicket(std::uint32_t handle) = 0;
    // Voice: the microphone is a PCM source the test feeds
    // (Client::feedVoice); the compressed form is StoreVoice.h's.
    virtual void StartVoiceRecording() = 0;
    virtual void StopVoiceRecording() = 0;
    // The compressed size of what was recorded and not yet taken.
    virtual int GetAvailableVoice(std::uint32_t* compressed) = 0;
    // Takes what was recorded, compressed, as much as fits.
    virtual int GetVoice(void* buffer, std::uint32_t capacity, std::uint32_t* written) = 0;
    // 16-bit mono samples at the given rate (the stand-in knows 11,025 Hz).
    virtual int DecompressVoice(const void* data, std::uint32_t size, void* out, std::uint32_t capacity,
                                std::uint32_t* written, std::uint32_t sampleRate) = 0;
};
constexpr int k_EVoiceResultOK = 0;
constexpr int k_EVoiceResultNotInitialized = 1;
constexpr int k_EVoiceResultNotRecording = 2;
constexpr int k_EVoiceResultNoData = 3;
constexpr int k_EVoiceResultBufferTooSmall = 4;
constexpr int k_EVoiceResultDataCorrupted = 5;
constexpr int k_EBeginAuthSessionResultOK = 0;
constexpr int k_EAuthSessionResponseOK = 0;

constexpr int k_EFriendFlagImmediate = 4;
class ISteamFriends {
public:
    virtual ~ISteamFriends() = default;
    virtual const char* GetPersonaName() = 0;
    // The friends that match the flags (only immediate friends exist here).
    virtual int GetFriendCount(int flags) = 0;
    // 0 for an index out of range.
    virtual std::uint64_t GetFriendByIndex(int index, int flags) = 0;
    // The name of any user the store told this client about; "" for others.
    virtual const char* GetFriendPersonaName(std::uint64_t user) = 0;
    // Opens the overlay's invite dialog (recorded: store::headless).
    virtual void ActivateGameOverlayInviteDialog(std::uint64_t lobby) = 0;
};

class ISteamMatchmaking {
public:
    virtual ~ISteamMatchmaking() = default;
    // Asks for a lobby's data; a StoreLobbyDataNotice answers later. False
    // when the id is no lobby's or the user is not signed on.
    virtual bool RequestLobbyData(std::uint64_t lobby) = 0;
    // The cached value of a key of a lobby's data; "" when unknown.
    virtual const char* GetLobbyData(std::uint64_t lobby, const char* key) = 0;
    // Lobby calls answer with a nonzero call handle; the outcome arrives as a
    // StoreLobbyCreatedNotice, StoreLobbyEnterNotice or
    // StoreLobbyMatchListNotice on this client. Types: 0 private, 1 friends,
    // 2 public, 3 invisible; only public, joinable lobbies with a free place
    // are listed.
    virtual std::uint64_t CreateLobby(int type, int maxMembers) = 0;
    virtual std::uint64_t JoinLobby(std::uint64_t lobby) = 0;
    virtual void LeaveLobby(std::uint64_t lobby) = 0;
    // The filters apply to the next RequestLobbyList only. Comparisons: -2
    // <=, -1 <, 0 ==, 1 >, 2 >=, 3 != (the lobby's value against the given).
    virtual void AddRequestLobbyListResultCountFilter(int count) = 0;
    virtual void AddRequestLobbyListNumericalFilter(const char* key, int value, int comparison) = 0;
    virtual void AddRequestLobbyListDistanceFilter(int distance) = 0;
    virtual std::uint64_t RequestLobbyList() = 0;
    // Lobby i of the last match list (0 outside it).
    virtual std::uint64_t GetLobbyByIndex(int index) = 0;
    // Only the owner may set data, the owner, the type and joinability.
    virtual bool SetLobbyData(std::uint64_t lobby, const char* key, const char* value) = 0;
    virtual int GetNumLobbyMembers(std::uint64_t lobby) = 0;
    virtual int GetLobbyMemberLimit(std::uint64_t lobby) = 0;
    virtual std::uint64_t GetLobbyOwner(std::uint64_t lobby) = 0;
    virtual bool SetLobbyOwner(std::uint64_t lobby, std::uint64_t owner) = 0;
    virtual bool SetLobbyType(std::uint64_t lobby, int type) = 0;
    virtual bool SetLobbyJoinable(std::uint64_t lobby, bool joinable) = 0;
};

class ISteamUserStats {
public:
    virtual ~ISteamUserStats() = default;
    // Asks for the user's statistics; a StoreStatsReceivedNotice answers.
    // False while not signed on.
    virtual bool RequestCurrentStats() = 0;
    // Sends the changed statistics to the store; false while not signed on.
    virtual bool StoreStats() = 0;
    // False until the statistics arrived, or for a null name.
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    // Leaderboards (StoreServices.h): call handles, 0 when not signed on or
    // for a null name. A board must exist at the store to be found.
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    // Up to kMaxDetails details; method kUploadKeepBest keeps the higher score.
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int method, int score,
                                                  const std::int32_t* details, int detailCount) = 0;
    // Global ranks first..last (from 1).
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int type, int first, int last) = 0;
    // The entries of up to kMaxUsersPerDownload users.
    virtual SteamAPICall_t DownloadLeaderboardEntriesForUsers(SteamLeaderboard_t board, const std::uint64_t* users,
                                                              int count) = 0;
    // Entry `index` of a download and up to detailsMax of its details; false
    // outside the download.
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                               std::int32_t* details, int detailsMax) = 0;
    // The board's number of entries as of its last download.
    virtual int GetLeaderboardEntryCount(SteamLeaderboard_t board) = 0;
};

class ISteamUtils {
public:
    virtual ~ISteamUtils() = default;
    // Two upper-case letters.
    virtual const char* GetIPCountry() = 0;
    virtual std::uint32_t GetAppID() = 0;
    // Seconds since 1970 on the store's clock.
    virtual std::uint32_t GetServerRealTime() = 0;
};

// Peer-to-peer packets between users, through the hub, with the latency and
// loss of both legs. A session with a user opens when this user sends to it
// (connecting until the other side accepts or sends back) or accepts its
// request. Packets of a user whose request is not yet accepted wait.
constexpr int k_EP2PSendUnreliable = 0;
constexpr int k_EP2PSessionErrorNone = 0;
constexpr int k_EP2PSessionErrorNotRunningApp = 1;
constexpr int k_EP2PSessionErrorDestinationNotLoggedIn = 3;
constexpr int k_EP2PSessionErrorTimeout = 4;
constexpr std::uint32_t kP2PPacketMax = 1200;
struct P2PSessionState_t {
    std::uint8_t m_bConnectionActive;
    std::uint8_t m_bConnecting;
    std::uint8_t m_eP2PSessionError;
    std::uint8_t m_bUsingRelay;
    std::int32_t m_nBytesQueuedForSend;
    std::int32_t m_nPacketsQueuedForSend;
    std::uint32_t m_nRemoteIP;
    std::uint16_t m_nRemotePort;
};
class ISteamNetworking {
public:
    virtual ~ISteamNetworking() = default;
    // False while not signed on, for more than kP2PPacketMax bytes, or when
    // the session with the user failed.
    virtual bool SendP2PPacket(std::uint64_t user, const void* data, std::uint32_t size, int sendType,
                               int channel) = 0;
    virtual bool IsP2PPacketAvailable(std::uint32_t* size, int channel) = 0;
    // A packet longer than the buffer is cut to it.
    virtual bool ReadP2PPacket(void* buffer, std::uint32_t capacity, std::uint32_t* size, std::uint64_t* user,
                               int channel) = 0;
    // False when there is no session with the user.
    virtual bool GetP2PSessionState(std::uint64_t user, P2PSessionState_t* state) = 0;
    virtual bool AcceptP2PSessionWithUser(std::uint64_t user) = 0;
    virtual bool CloseP2PSessionWithUser(std::uint64_t user) = 0;
    // Drops the waiting packets of that user on one channel.
    virtual bool CloseP2PChannelWithUser(std::uint64_t user, int channel) = 0;
};

// Null until SteamAPI_Init has succeeded.
ISteamUser* SteamUser();
ISteamFriends* SteamFriends();
ISteamMatchmaking* SteamMatchmaking();
ISteamUserStats* SteamUserStats();
ISteamUtils* SteamUtils();
ISteamNetworking* SteamNetworking();

namespace store::headless {

// These act on the current client.
void raiseShutdown();
void raiseOverlay(bool active);
// The country defaults to the territory of the user's locale, else "US".
void setCountry(const char* twoLetters);
void setInitResult(bool succeeds);
bool isInitialised();
int registeredCount(int callbackId);
// The invite dialogs the current client opened, and the lobby of the last.
int inviteDialogCount();
std::uint64_t inviteDialogLobby();

}  // namespace store::headless
