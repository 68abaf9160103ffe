#pragma once
// nNetwork::SessionDriver: the part of a session that owns the platform's
// session service (KzNetSession), posts its requests and listens to it. It
// keeps the session's state machine and turns every report of the service
// into changes of the session database and notifications of the session's
// listeners.
//
// States: 0 no service session, 1 idle, 2 in a session, 3 creating,
// 4 searching, 5 joining, 6 leaving (or the service failed), 7 marking,
// 8 unmarking, 9 closing to new members, 10 opening again, 11 invite dialog.
// Each request answers false when the state does not allow it.
#include "engine/network_service/KzNetSession.h"
#include "engine/network/nNetworkCallbackTarget.h"

namespace nNetwork {

class Session;

class SessionDriver : public KzObject, public KzNetSession::Listener {
    KZ_DTI_DECLARE(SessionDriver)
public:
    enum State : s32 {
        STATE_NONE = 0,
        STATE_IDLE = 1,
        STATE_SESSION = 2,
        STATE_CREATING = 3,
        STATE_SEARCHING = 4,
        STATE_JOINING = 5,
        STATE_LEAVING = 6,
        STATE_MARKING = 7,
        STATE_UNMARKING = 8,
        STATE_CLOSING = 9,
        STATE_OPENING = 10,
        STATE_INVITING = 11,
    };
    static constexpr u32 DATA_SIZE = KzNetSessionRecord::DATA_SIZE;
    static constexpr u64 LEAVE_WAIT_MS = 200;
    static constexpr s32 LEAVE_WAIT_FRAMES = 10;
    // Route sends of the service: protocol slot 3, reliable, to a route.
    static constexpr u32 SERVICE_SEND_FLAGS = 0x30030;
    static constexpr u32 SERVICE_CHANNEL = 1;

    SessionDriver();
    ~SessionDriver() override;
    void createProperty(KzPropertyList* list) override;

    // The session it belongs to; registers the channel-1 receiver there.
    void attach(Session* owner);

    bool start();
    bool create();
    bool search();
    bool join();
    bool leave();
    bool setClosed(bool closed);
    bool mark();
    bool unmark();
    bool showInvite();
    // A 256-byte block and its size (at most 256 are kept).
    void setSessionData(const void* data, u32 size);
    void reset();
    void update();

    // Takes over a service session (owned from now on) and listens to it.
    void setService(KzNetSession* service);
    KzNetSession* getService() const { return mpDriver; }
    // Tells the service in the next update that a connect failed: the
    // service records a connect's handle only once connectMember returned.
    void deferConnectFailed(u32 handle);
    s32 getState() const { return mState; }
    bool isFatalPending() const { return mIsFatalPending; }
    bool isLeavePending() const { return mIsLeavePending; }
    u64 getLeaveTime() const { return mLeaveTime; }

    // What create, search and join hand the service.
    KzNetSearchKeyList& getCreateAttributes() { return mCreateAttributes; }
    KzNetSearchFilterList& getSearchOption() { return mSearchOption; }
    // The join target: the found session's record (with its name and id when
    // it came from a search result).
    KzNetSearchResult& getJoinTarget() { return mJoinTarget; }

    // ---- KzNetSession::Listener ----
    void onDetach() override {}
    void onDead() override;
    void onFatal(const KzNetErrorRecord* error) override;
    void onMemberJoined(u32 order, const KzNetUserRecord* user) override;
    void onMemberLeft(u32 order, const KzNetUserRecord* user) override;
    void onHostChanged(u32 order, const KzNetUserRecord* user) override;
    void onClosedChanged(bool closed) override;
    void onSearchResults(const KzNetSearchResultList* list) override;
    void onSearchResultData(u32 index, const void* data, u32 size) override;
    void onSearchResultQuality(u32 index, u64 roundTripMs) override;
    void connectMember(u32* handle, const KzNetUniqueId* id, const u8* peerRecord) override;
    void send(s32 route, const void* bytes, u32 length) override;
    void closeRoute(s32 route) override;
    void onCreateDone(u32 sequence, u32 order, const KzNetUserRecord* self, const KzNetSessionRecord* record) override;
    void onCreateFailed(u32 sequence, const KzNetErrorRecord* error) override;
    void onSearchDone(u32 sequence) override;
    void onSearchFailed(u32 sequence, const KzNetErrorRecord* error) override;
    void onJoinDone(u32 sequence, u32 order, const KzNetUserRecord* self, const KzNetSessionRecord* record) override;
    void onJoinFailed(u32 sequence, const KzNetErrorRecord* error) override;
    void onLeaveDone(u32 sequence) override;
    void onSetClosedDone(u32 sequence, bool closed) override;
    void onSetClosedFailed(u32 sequence, const KzNetErrorRecord* error) override;
    void onShowInviteDone(u32 sequence) override;
    void onMarkDone(u32 sequence) override;
    void onUnmarkDone(u32 sequence) override;

    s32 mState = STATE_NONE;
    bool mCanHost = true;
    u32 mMemberLimit = 8;
    u32 mPrivateSlots = 4;
    u32 mResultLimit = 8;
    u32 mSearchFlags = 0;

private:
    // The channel-1 receiver: a payload of the service from a route.
    void receiveService(s32 route, const void* data, u32 length);
    void drawOwnKey();
    bool inSession() const;
    void finishCreateOrJoin(bool join, u32 order, const KzNetUserRecord* self, const KzNetSessionRecord* record);

    bool mIsFatalPending = false;
    bool mIsLeavePending = false;
    bool mAppliedHostFlag = true;
    Session* mpOwner = nullptr;
    KzNetSession* mpDriver = nullptr;
    u32 mRequest = 0;
    KzNetSearchKeyList mCreateAttributes = {};
    u8 mSessionData[DATA_SIZE] = {};
    u32 mSessionDataSize = 0;
    KzNetSearchFilterList mSearchOption = {};
    KzNetSearchResult mJoinTarget;
    CallbackTarget mServiceReceiver;
    u64 mLeaveTime = 0;
    s32 mLeaveCountdown = 0;
    u32 mNextConnectHandle = 1;
    static constexpr u32 CONNECT_PENDING_MAX = 16;
    u32 mFailedConnect[CONNECT_PENDING_MAX] = {};
    u32 mFailedConnectCount = 0;
};

}  // namespace nNetwork
