#pragma once
// KzNetSteamSession: the session service on the store's matchmaking lobbies.
// The host creates a public lobby and publishes the session's attributes as
// lobby data; a search is a lobby list query with numeric filters on that
// data (with optional quality probes on store channel 0x389); a join enters
// the lobby and then asks the host, over a peer route, to be admitted.
// Membership, host migration and the protocol run over the routes the
// session driver opens; the lobby serves discovery, the owner and the slot
// counts. Members check each other with the store's session tickets. The
// control messages between members are the base's; this service gives their
// ids, its 16-byte session key (lobby and owner, big-endian) and the bare
// network id in member info.
//
// Lobby data keys: "OwnerId" ("%016llX"), "Name", "SlotPublicMax",
// "SlotPublicOpen", "SlotPrivateMax", "SlotPrivateOpen", "SearchKey%d",
// "SearchKeyNum", "BinaryData" (Base64), "BinarySize".
#include "engine/network_service/KzNetSession.h"
#include "engine/network_service/KzNetSessionMessage.h"
#include "platform/store/Store.h"

class KzNetSteamSession : public KzNetSession {
public:
    enum : s32 {
        ERROR_CREATE_FAILED = static_cast<s32>(0x80050152u),
        ERROR_CREATE_TIMEOUT = static_cast<s32>(0x8005018fu),
        ERROR_ENTER_FAILED = static_cast<s32>(0x80050252u),
        ERROR_SEARCH_TIMEOUT = static_cast<s32>(0x8005028fu),
        ERROR_HOST_AUTH = static_cast<s32>(0x80050088u),
    };
    enum : u16 {
        MESSAGE_JOIN_REQUEST = 1,
        MESSAGE_JOIN_ANSWER = 2,
        MESSAGE_MEMBER_INFO = 3,
        MESSAGE_MEMBER_LEFT = 4,
        MESSAGE_SESSION_KEY = 5,
        MESSAGE_INTRODUCED = 6,
        MESSAGE_CLOSED = 7,
        MESSAGE_HOST_CAPABLE = 8,
        MESSAGE_TICKET = 9,
    };
    static constexpr u32 TICKET_MAX = 2048;
    static constexpr u32 PROBE_CHANNEL = 905;
    static constexpr u32 RECEIVE_SIZE = 1200;
    static constexpr u64 CREATE_LIMIT_MS = 10000;
    static constexpr u64 SEARCH_LIMIT_MS = 10000;
    static constexpr u64 JOIN_LIMIT_MS = 20000;
    static constexpr u64 AUTH_LIMIT_MS = 30000;

    explicit KzNetSteamSession(KzNetContext* context);
    ~KzNetSteamSession() override;

    // Fills a result from a lobby's data; false (after the lobby id and the
    // member counts) when "OwnerId" is not a valid store id.
    static bool readLobbyData(u64 lobby, KzNetSearchResult* out);
    // The session record of a lobby the user was invited to: the platform
    // state's lobby-data reader.
    static bool readLobbyRecord(u64 lobby, KzNetSessionRecord* record);
    // The protocol signature a join carries.
    static u32 protocolSignature();
    // The layout of a message id; null for an id this session does not speak.
    static const KzNetSessionMessage::Layout* messageLayout(u16 id);

    void setSessionData(const void* data, u32 size) override;
    void onConnected(u32 handle, s32 route) override;
    void onConnectFailed(u32 handle) override;
    void onDisconnected(s32 route, const KzNetErrorRecord* error) override;
    void onReceive(s32 route, const void* bytes, u32 length) override;

    s32 stepCreate(KzNetRequest* request) override;
    s32 stepSearch(KzNetRequest* request) override;
    s32 stepJoin(KzNetRequest* request) override;
    s32 stepLeave(KzNetRequest* request) override;
    s32 stepShowInvite(KzNetRequest* request) override;

    u64 getLobbyId() const { return mLobbyId; }
    u64 getOwnerId() const { return mOwnerId; }
    s32 getLobbyType() const { return mLobbyType; }

protected:
    void updateService() override;
    bool claimHost() override;
    void makeHostKey(const Member* candidate, KzNetSessionKey* key) override;
    void putSessionKey(KzNetBuffer& out, const KzNetSessionKey& key) override;
    void getSessionKey(KzNetSessionMessage::Reader& in, KzNetSessionKey* key) override;
    void putMemberInfo(KzNetBuffer& out, const Member& about) override;
    void getMemberInfo(KzNetSessionMessage::Reader& in, Member* member) override;
    void buildOwnRecord() override;
    void publishCounts() override;
    void onClosedSet() override { applyLobbyType(); }
    void onMemberRemoved(Member* member) override;

private:
    struct Probe {
        s32 mState = 0;  // 0 none, 1 waiting, 2 sent, 3 answered, 4 failed
        u64 mLobby = 0;
        u64 mOwner = 0;
        u64 mSendTime = 0;
        u64 mRoundTrip = 0;
    };
    // Per member record: its tickets and authentication.
    struct Auth {
        u32 mTicketHandle = 0;
        u32 mTicketLength = 0;
        u8 mTicket[TICKET_MAX] = {};
        bool mTicketSent = false;
        u64 mTicketTime = 0;
        bool mBegun = false;
        s32 mBeginResult = 0;
        bool mReceived = false;
        bool mValidated = false;
        s32 mResponse = 0;
    };

    void onLobbyCreated(StoreLobbyCreatedNotice* notice);
    void onLobbyEnter(StoreLobbyEnterNotice* notice);
    void onLobbyMatchList(StoreLobbyMatchListNotice* notice);
    void onLobbyDataUpdate(StoreLobbyDataNotice*) {}
    void onLobbyChatUpdate(StoreLobbyChatUpdateNotice* notice);
    void onP2PSessionRequest(StoreP2PSessionRequestNotice* notice);
    void onP2PSessionConnectFail(StoreP2PSessionConnectFailNotice* notice);
    void onValidateAuthTicket(StoreValidateAuthTicketNotice* notice);
    void onPersonaStateChange(StorePersonaChangeNotice* notice);

    void publishLobbyData();
    void writeLobbyCount(const char* key, u32 value);
    void applyLobbyType();
    void sendOnRoute(s32 route, KzNetSessionMessage& message);
    void sendTicket(Member* to);
    void beginAuth(Member* from, const u8* ticket, u32 length);
    void handleJoinRequest(s32 route, KzNetSessionMessage& message);
    void handleJoinAnswer(KzNetSessionMessage& message);
    void serveProbes();
    void stepProbes(u64 now);
    void checkAuthentication(u64 now);
    Auth& authOf(const Member* member) { return mAuth[member - mMember]; }
    u64 userOf(const Member& member) const { return member.mUser.mId.getStoreId(); }

    u64 mLobbyId = 0;
    u64 mOwnerId = 0;
    s32 mLobbyType = 2;
    // Search.
    KzNetSearchFilterList mSearchOption = {};
    u32 mSearchMax = 0;
    u32 mSearchFlags = 0;
    Probe mProbe[KzNetSearchResultList::RESULT_MAX];
    // Join.
    u32 mJoinHandle = 0;
    s32 mJoinRoute = -1;
    s32 mJoinConnect = CONNECT_NONE;
    bool mJoinConnectFailed = false;
    u64 mJoinHostUser = 0;
    // What the store's calls answered (set on the callback thread).
    s32 mCallResult = 0;
    u64 mCallLobby = 0;
    u32 mMatchCount = 0;
    u8 mReceive[RECEIVE_SIZE] = {};
    Auth mAuth[MEMBER_MAX];

    StoreCallback<KzNetSteamSession, StoreLobbyCreatedNotice> mCreatedCall{this, &KzNetSteamSession::onLobbyCreated};
    StoreCallback<KzNetSteamSession, StoreLobbyEnterNotice> mEnterCall{this, &KzNetSteamSession::onLobbyEnter};
    StoreCallback<KzNetSteamSession, StoreLobbyMatchListNotice> mListCall{this, &KzNetSteamSession::onLobbyMatchList};
    StoreCallback<KzNetSteamSession, StoreLobbyDataNotice> mDataCallback{this, &KzNetSteamSession::onLobbyDataUpdate};
    StoreCallback<KzNetSteamSession, StoreLobbyChatUpdateNotice> mChatCallback{this,
                                                                                &KzNetSteamSession::onLobbyChatUpdate};
    StoreCallback<KzNetSteamSession, StoreP2PSessionRequestNotice> mRequestCallback{
        this, &KzNetSteamSession::onP2PSessionRequest};
    StoreCallback<KzNetSteamSession, StoreP2PSessionConnectFailNotice> mFailCallback{
        this, &KzNetSteamSession::onP2PSessionConnectFail};
    StoreCallback<KzNetSteamSession, StoreValidateAuthTicketNotice> mAuthCallback{
        this, &KzNetSteamSession::onValidateAuthTicket};
    StoreCallback<KzNetSteamSession, StorePersonaChangeNotice> mPersonaCallback{
        this, &KzNetSteamSession::onPersonaStateChange};
};
