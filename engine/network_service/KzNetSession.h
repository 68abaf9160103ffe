#pragma once
// KzNetSession: the session service base. A session service hosts, finds,
// joins and leaves one multiplayer session on one network service and keeps
// the table of its members. Everything it does for its owner (the session
// driver) is a request on its own queue that runs as a phase machine over
// several updates and ends with exactly one report to the listener:
//
//   769 create, 770 search, 771 join, 772 leave, 773 setClosed,
//   774 showInvite, 775 mark, 776 unmark
//
// The base runs the queue and its conflict table, the fatal state (the
// automatic leave after the first fatal error, onDead once drained), member
// admission, host election and host migration, and the route events the
// connection upkeep reports. It also runs the control messages that every
// service exchanges between members (member info, member left, session key,
// introductions done, closed, host capable) and the shared parts of the join
// exchange; a service names its own message set (ControlMessages) and
// writes the parts whose form is its own (the session key, a member's
// description). The concrete services (the store lobby session, the socket
// session) implement the request handlers and claim the host role in their
// service.
#include "engine/core/KzRandom.h"
#include "engine/network_service/KzNetRequest.h"
#include "engine/network_service/KzNetSessionMessage.h"
#include "engine/network_service/KzNetSessionRecord.h"
#include "engine/network_service/KzNetUniqueId.h"
#include "engine/network_service/KzNetUserRecord.h"

class KzNetContext;
namespace nNetwork {
struct PeerSet;
}


struct KzNetMemberList {
    static constexpr u32 MEMBER_MAX = 16;
    u32 mCount = 0;  // members in use
    KzNetUserRecord mUser[MEMBER_MAX];
};

struct KzNetSearchResult {
    KzNetSessionRecord mRecord = {};
    char mName[KzNetUserRecord::NAME_SIZE] = {};
    KzNetUniqueId mId;
};

struct KzNetSearchResultList {
    static constexpr u32 RESULT_MAX = 32;
    u32 mCount = 0;
    KzNetSearchResult mResult[RESULT_MAX];
};

// The key that names a session in its service; host migration hands it on.
struct KzNetSessionKey {
    u32 mSocketKey = 0;
    u32 mSocketAddress = 0;
    u16 mSocketPort = 0;
    u64 mLobbyId = 0;
    u64 mOwnerId = 0;

    bool operator==(const KzNetSessionKey& o) const {
        return mSocketKey == o.mSocketKey && mSocketAddress == o.mSocketAddress && mSocketPort == o.mSocketPort &&
               mLobbyId == o.mLobbyId && mOwnerId == o.mOwnerId;
    }
    void fromRecord(const KzNetSessionRecord& r);
    void toRecord(KzNetSessionRecord* r) const;
};

class KzNetSession : public KzNetObject, public KzNetRequestHandler {
public:
    enum : s32 {
        REQUEST_CREATE = 769,
        REQUEST_SEARCH = 770,
        REQUEST_JOIN = 771,
        REQUEST_LEAVE = 772,
        REQUEST_SET_CLOSED = 773,
        REQUEST_SHOW_INVITE = 774,
        REQUEST_MARK = 775,
        REQUEST_UNMARK = 776,
    };
    enum : s32 {
        ERROR_DESTROYED = static_cast<s32>(0x80050016u),
        ERROR_NO_CONTEXT = static_cast<s32>(0x80050018u),
        ERROR_NO_OBJECT = static_cast<s32>(0x80050051u),
        ERROR_NO_HOST = static_cast<s32>(0x80050083u),
        ERROR_FULL = static_cast<s32>(0x80050384u),
        ERROR_PRESENT = static_cast<s32>(0x80050389u),
        ERROR_CLOSED = static_cast<s32>(0x80050385u),
        ERROR_PROTOCOL = static_cast<s32>(0x8005038cu),
        ERROR_NOT_HOSTING = static_cast<s32>(0x80050581u),
        // Raised by every service's requests.
        ERROR_CREATE_ARGUMENT = static_cast<s32>(0x80050112u),
        ERROR_CREATE_ENTER = static_cast<s32>(0x8005011fu),
        ERROR_SEARCH_ARGUMENT = static_cast<s32>(0x80050212u),
        ERROR_JOIN_ARGUMENT = static_cast<s32>(0x80050312u),
        ERROR_JOIN_ENTER = static_cast<s32>(0x8005031fu),
        ERROR_NO_ROUTE = static_cast<s32>(0x80050382u),
        ERROR_HOST_DROPPED = static_cast<s32>(0x80050383u),
        ERROR_NO_ANSWER = static_cast<s32>(0x8005038fu),
    };
    enum FatalState : s32 { FATAL_NONE = 0, FATAL_SEEN = 1, FATAL_REPORTED = 2, FATAL_DRAINED = 3 };
    enum ConnectState : s32 { CONNECT_NONE = 0, CONNECT_CONNECTING = 1, CONNECT_CONNECTED = 2 };
    static constexpr u32 MEMBER_MAX = 16;
    static constexpr u32 FREE_ORDER = 0xFFFFFFFFu;
    static constexpr u32 PEER_RECORD_SIZE = 32;
    static constexpr u64 MIGRATION_WAIT_MS = 3000;

    struct Member {
        u32 mOrder = FREE_ORDER;
        bool mIsSelf = false;
        bool mIsHost = false;
        bool mIsHostCapable = true;
        bool mIsPrivate = false;
        u32 mKey = 0;
        KzNetUserRecord mUser;
        bool mInUse = false;
        bool mReported = false;
        u64 mJoinTime = 0;
        s32 mRoute = -1;
        u32 mConnectHandle = 0;
        s32 mConnectState = CONNECT_NONE;
        KzNetSessionKey mAnnouncedKey;
        bool mClaimedHost = false;  // the member announced it holds the host role
        // This peer's host capability as the member last heard it from us:
        // 0 not yet, 1 capable, -1 not.
        s8 mKnownCapable = 0;
        u8 mPeerRecord[PEER_RECORD_SIZE] = {};

        void reset();
    };

    // What create hands its request: a copy the session owns until the
    // request finishes, so the caller's memory may go at once.
    struct CreateArguments {
        KzNetSearchKeyList mAttributes = {};
        u8 mData[KzNetSessionRecord::DATA_SIZE] = {};
        u32 mDataSize = 0;
        u32 mMemberLimit = 0;
        u32 mPrivateSlots = 0;
    };
    static const CreateArguments* createArguments(KzNetRequest* request);
    // Join's copy of the search result.
    static const KzNetSearchResult* joinArguments(KzNetRequest* request);

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onDetach() = 0;
        virtual void onDead() = 0;
        virtual void onFatal(const KzNetErrorRecord* error) = 0;
        virtual void onMemberJoined(u32 order, const KzNetUserRecord* user) = 0;
        virtual void onMemberLeft(u32 order, const KzNetUserRecord* user) = 0;
        virtual void onHostChanged(u32 order, const KzNetUserRecord* user) = 0;
        virtual void onClosedChanged(bool closed) = 0;
        virtual void onSearchResults(const KzNetSearchResultList* list) = 0;
        virtual void onSearchResultData(u32 index, const void* data, u32 size) = 0;
        virtual void onSearchResultQuality(u32 index, u64 roundTripMs) = 0;
        // Opens a route to the member; the handle comes back with
        // onConnected or onConnectFailed.
        virtual void connectMember(u32* handle, const KzNetUniqueId* id, const u8* peerRecord) = 0;
        virtual void send(s32 route, const void* bytes, u32 length) = 0;
        virtual void closeRoute(s32 route) = 0;
        virtual void onCreateDone(u32 sequence, u32 order, const KzNetUserRecord* self,
                                  const KzNetSessionRecord* record) = 0;
        virtual void onCreateFailed(u32 sequence, const KzNetErrorRecord* error) = 0;
        virtual void onSearchDone(u32 sequence) = 0;
        virtual void onSearchFailed(u32 sequence, const KzNetErrorRecord* error) = 0;
        virtual void onJoinDone(u32 sequence, u32 order, const KzNetUserRecord* self,
                                const KzNetSessionRecord* record) = 0;
        virtual void onJoinFailed(u32 sequence, const KzNetErrorRecord* error) = 0;
        virtual void onLeaveDone(u32 sequence) = 0;
        virtual void onSetClosedDone(u32 sequence, bool closed) = 0;
        virtual void onSetClosedFailed(u32 sequence, const KzNetErrorRecord* error) = 0;
        virtual void onShowInviteDone(u32 sequence) = 0;
        virtual void onMarkDone(u32 sequence) = 0;
        virtual void onUnmarkDone(u32 sequence) = 0;
    };

    // The control messages every service exchanges between members, in the
    // service's own numbering (see mpControl).
    struct ControlMessages {
        const KzNetSessionMessage::Layout* mMemberInfo;
        const KzNetSessionMessage::Layout* mMemberLeft;
        const KzNetSessionMessage::Layout* mSessionKey;
        const KzNetSessionMessage::Layout* mIntroduced;
        const KzNetSessionMessage::Layout* mClosed;
        const KzNetSessionMessage::Layout* mHostCapable;
    };

    // Registers with the context (which may be null: every request and
    // update then makes the session fatal).
    explicit KzNetSession(KzNetContext* context);
    ~KzNetSession() override;

    void setListener(Listener* listener);
    // The context is going away: the session lets go of it and turns fatal
    // (its listener hears it in the next update, then that it is dead).
    void releaseParent(KzNetObject* parent) override;

    // ---- posted requests (the sequence number, 0 when nothing was queued) ----
    s32 create(u32* sequence, const KzNetSearchKeyList* attributes, const void* data, u32 dataSize, u32 memberLimit,
               u32 privateSlots);
    s32 search(u32* sequence, const void* filter, u32 maxResults, u32 flags);
    s32 join(u32* sequence, const KzNetSearchResult* result);
    s32 leave(u32* sequence);
    s32 setClosed(u32* sequence, bool closed);
    s32 showInvite(u32* sequence);
    s32 mark(u32* sequence);
    s32 unmark(u32* sequence);

    // ---- synchronous operations ----
    virtual void update();
    virtual bool sameResult(const KzNetSearchResult& a, const KzNetSearchResult& b);
    virtual bool isInSession();
    virtual void setAttributes(const KzNetSearchKeyList* attributes);
    virtual void setSessionData(const void* data, u32 size);
    virtual void getSearchResults(KzNetSearchResultList* out);
    virtual void getSessionRecord(KzNetSessionRecord* out);
    virtual void getMembers(KzNetMemberList* out);
    virtual void getAttributes(KzNetSearchKeyList* out);
    virtual void getSessionData(void* data, u32* size);
    virtual void getName(char* buffer, u32 size);
    virtual bool isClosed();
    virtual void setHostCapable(bool capable);
    virtual void onConnected(u32 handle, s32 route);
    virtual void onConnectFailed(u32 handle);
    virtual void onReceive(s32 route, const void* bytes, u32 length) = 0;
    virtual void onDisconnected(s32 route, const KzNetErrorRecord* error);
    // The record's error, or 0x80050051 without one.
    virtual void setFatalFrom(const KzNetErrorRecord* error);

    // ---- the request handlers: 1 when finished ----
    virtual s32 stepCreate(KzNetRequest* request) = 0;
    virtual s32 stepSearch(KzNetRequest* request) = 0;
    virtual s32 stepJoin(KzNetRequest* request) = 0;
    virtual s32 stepLeave(KzNetRequest* request) = 0;
    virtual s32 stepSetClosed(KzNetRequest* request);
    virtual s32 stepShowInvite(KzNetRequest* request);
    virtual s32 stepMark(KzNetRequest* request);
    virtual s32 stepUnmark(KzNetRequest* request);
    virtual s32 beforeLeave() { return 0; }

    // ---- KzNetRequestHandler ----
    bool canStart(KzNetRequest* request) override;
    s32 onStart(KzNetRequest* request) override;
    s32 step(KzNetRequest* request) override;
    void onFinish(KzNetRequest* request) override;
    void notify(KzNetRequest* request) override;

    // ---- state ----
    bool isHosting() const { return mIsHosting; }
    bool isMarked() const { return mIsMarked; }
    bool isLeaveOwed() const { return mIsLeaveOwed; }
    s32 getFatalState() const { return mFatalState; }
    const Member& getMember(u32 index) const { return mMember[index < MEMBER_MAX ? index : 0]; }
    const Member* getHost() const { return mpHost; }
    const Member* getCandidate() const { return mpCandidate; }
    const Member* getSelf() const { return mpSelf; }
    KzNetRequestQueue& getRequestQueue() { return mQueue; }
    KzNetContext* getContext() const { return mpContext; }

protected:
    // Runs the destructor's shutdown; the concrete service's destructor calls
    // it first, while its handlers still exist. Safe to call twice.
    void shutdown();
    // The service's own part of the update (after the queue, before the
    // migration step).
    virtual void updateService() {}

    // ---- member table ----
    // Admits a member (host side): 0 or the refusal code. The member gets
    // the lowest free index below the member limit and a fresh key; a wish
    // for a private slot falls back to a public one.
    s32 admitMember(Member* member, bool wantsPrivate);
    // Puts a member into the table at its order number (the host's choice);
    // false for an index out of range or a taken slot.
    bool placeMember(const Member& member);
    // Undoes the counts, tells the listener when the member was reported,
    // resets the record.
    void removeMember(Member* member);
    Member* findByKey(u32 key);
    Member* findByRoute(s32 route);
    Member* findById(const KzNetUniqueId& id);
    u32 drawMemberKey();
    // Asks the listener for a route to the member.
    void connect(Member* member);
    // Marks the own record reported and reports every connected member.
    void reportSelfAndConnected();
    // Reports a member that is connected while the own record is reported.
    void reportIfReady(Member* member);
    void electHost();
    // The member-left message handling (after the service parsed it).
    void onMemberLeftMessage(u32 key);
    // A member announced the session key (its reply in host migration).
    void onKeyAnnounced(Member* member, const KzNetSessionKey& key);
    void clearMembers();
    // Host side: closes the member's route, tells every other connected
    // member (only those that confirmed the session key, when asked) with
    // the member-left message, and removes it.
    void expelMember(Member* member, bool toConfirmedOnly);
    // Leave waits while a host migration runs or a member is connecting
    // (not once the session is fatal).
    bool mustLeaveWait();
    // Leave: every member's route closed (the service hearing of each
    // member first), the session state left, the table emptied.
    void leaveSession();

    // ---- request steps both services share ----
    // Ends a request with its failed report; 1 (finished).
    s32 fail(KzNetRequest* request, s32 no, s32 cause, s32 native);
    // Create: the session record from the arguments, the own record built,
    // the table emptied; hosting, in session, introduced, open.
    void startHosting(const CreateArguments& arguments);
    // Create: enters the own record as the host (private when there are no
    // public slots) under the session key; false when it cannot.
    bool enterAsHost();
    // Create done: the report, then the own record as host and the closed flag.
    void reportHosting(KzNetRequest* request);
    // Search: the option after the argument checks, or null after the
    // failed report.
    const KzNetSearchFilterList* searchOption(KzNetRequest* request);
    // Join: the session record and name from the found session, the own
    // record built, the table emptied; in session, not hosting, not
    // introduced, and no answer yet.
    void startJoining(const KzNetSearchResult& result);

    // ---- the join exchange ----
    // Host side: join requests are taken while hosting a session that no
    // create or leave is changing.
    bool takesJoinRequests();
    // Host side: 0 when the joiner is admitted, else why not (protocol,
    // closed, or the admission's refusal).
    s32 answerJoin(Member* joiner, bool wantsPrivate, bool sameProtocol);
    // Host side: the answer's fields that every service sends first.
    void putJoinAnswer(KzNetBuffer& out, s32 result, const Member& joiner);
    // Joiner side: those fields (the host's order, key and private flag go
    // into `host`).
    struct JoinAnswer {
        u32 mResult = 0;
        u32 mOrder = FREE_ORDER;
        u32 mKey = 0;
        bool mIsPrivate = false;
    };
    void getJoinAnswer(KzNetSessionMessage::Reader& in, JoinAnswer* answer, Member* host);
    // Joiner side: takes the first answer to the running join and, when it
    // admits this peer, enters the host (with what the service filled in)
    // and the own record at the orders it gives. False when the join does
    // not go on from here; mAnswerCode then says why.
    bool enterJoinAnswer(const JoinAnswer& answer, Member* host);
    // Joiner side, in the join's step: true once the answer has entered this
    // peer and its host; else `*step` is what the step answers (0 while the
    // answer is awaited, 1 when the join failed: no answer in time, a
    // refusal, or no entry).
    bool joinEntered(KzNetRequest* request, s32* step);

    // ---- the control messages ----
    // Handles a message of the set that came over a member route; false
    // for a layout outside the set.
    bool handleControl(s32 route, const KzNetSessionMessage::Layout* layout, KzNetSessionMessage& message);
    void sendControl(Member* to, KzNetSessionMessage& message) { sendTo(to, message.data(), message.size()); }
    void sendMemberInfo(Member* to, const Member& about, bool toNewcomer);
    // Host side: a newcomer learns every other connected member, they learn
    // the newcomer; then the newcomer hears that the introductions are done.
    void introduce(Member* newcomer);
    // Host side: the closed flag to every admitted member.
    void sendClosed(bool closed);
    // Non-host: once every member is connected and no migration runs, this
    // peer's host capability to every member whose copy differs.
    void sendHostCapable();

    // ---- what the concrete service does for the base ----
    // Tells a connected member that the member with `leftKey` has left.
    virtual void sendMemberLeft(Member* to, u32 leftKey);
    // Claims the host role in the service; false when refused.
    virtual bool claimHost() { return true; }
    // Sends the new session key to a connected member.
    virtual void sendSessionKey(Member* to, const KzNetSessionKey& key);
    // The session key in the service's own form.
    virtual void putSessionKey(KzNetBuffer&, const KzNetSessionKey&) {}
    virtual void getSessionKey(KzNetSessionMessage::Reader&, KzNetSessionKey*) {}
    // A member info's fields after direction, order, key and private flag,
    // in the service's own form; reading also sets the peer record.
    virtual void putMemberInfo(KzNetBuffer&, const Member&) {}
    virtual void getMemberInfo(KzNetSessionMessage::Reader&, Member*) {}
    // The own record before it enters a table (create and join).
    virtual void buildOwnRecord() {}
    // A malformed message was dropped.
    virtual void onDropped(const char*) {}
    // setClosed changed the closed flag (the service shows it in its lobby).
    virtual void onClosedSet() {}
    // The session key under the new host.
    virtual void makeHostKey(const Member* candidate, KzNetSessionKey* key);
    // The service's open counts changed.
    virtual void publishCounts() {}
    // A member is about to be removed from the table.
    virtual void onMemberRemoved(Member*) {}

    // ---- reports (under the lock) ----
    void raiseFatal(s32 no);
    void reportFailed(KzNetRequest* request, const KzNetErrorRecord* error);
    // create/search/join/setClosed done; becomes the failed report while fatal.
    void reportDone(KzNetRequest* request);
    void reportSearchResults();
    void sendTo(Member* member, const void* bytes, u32 length);

    nNetwork::PeerSet* mpSet;
    KzNetRequestQueue mQueue;
    KzNetContext* mpContext;
    bool mIsShuttingDown = false;
    bool mIsShutDown = false;
    Listener* mpListener = nullptr;
    s32 mFatalState = FATAL_NONE;
    bool mIsLeaveOwed = false;
    KzNetSessionRecord mRecord = {};
    char mName[KzNetUserRecord::NAME_SIZE] = {};
    bool mIsClosed = false;
    bool mIsMarked = false;
    bool mIsInSession = false;
    bool mIsHosting = false;
    bool mIsIntroduced = false;
    Member mOwn;
    Member mMember[MEMBER_MAX];
    Member* mpSelf = nullptr;
    Member* mpHost = nullptr;
    Member* mpCandidate = nullptr;
    KzNetSearchResultList mResults;
    bool mIsHostCapable = true;
    KzNetSessionKey mSessionKey;
    KzRandom mRandom;
    // The service's message set (set in its constructor). Without one the
    // service sends and reads its control messages itself.
    const ControlMessages* mpControl = nullptr;

    // Join: the host's answer.
    bool mAnswerReceived = false;
    s32 mAnswerCode = 0;

    // Host migration.
    s32 mMigrationPhase = 0;
    u64 mMigrationTime = 0;

private:
    void checkFatal();
    void stepMigration();
    void finishMigration();
    void pump();
};
