#pragma once
// nNetwork::nRanking::Object: the network system's ranking object. It owns
// one leaderboards service (KzNetRanking) while open, runs one state per
// kind of query and fans the answers out to up to 16 listeners.
//
// States: 0 closed, 1 open and idle, 2 upload, 3 download a range, 4
// download given users, 5 download the user's friends, 6 query. A user
// fills a state's arguments and changes to it; the state pushes its request
// once, and the answer (done or error) goes to every listener and returns
// the machine to state 1:
//
//   ranking->init();                                   // state 1 with a service
//   ranking->rangeState().mLeaderboard = 3; ... ranking->changeState(3);
//   ... listener->onRankingDownload(list, nullptr)
#include "engine/network_service/KzNetRanking.h"
#include "engine/system/cStateMachineBase.h"

namespace nNetwork {
struct PeerSet;

namespace nRanking {

class Listener {
public:
    virtual ~Listener() = default;
    virtual void onRankingClosed() {}
    virtual void onRankingReserved() {}
    virtual void onRankingError(const KzNetErrorRecord* error) {}
    // Null error: done.
    virtual void onRankingUpload(const KzNetErrorRecord* error) {}
    virtual void onRankingDownload(const KzNetRanking::ScoreList* list, const KzNetErrorRecord* error) {}
    virtual void onRankingQuery(const u32* words, const KzNetErrorRecord* error) {}
};

class Object : public KzNetObject {
    KZ_DTI_DECLARE(Object)
public:
    enum : s32 {
        STATE_CLOSED = 0,
        STATE_OPEN = 1,
        STATE_UPLOAD = 2,
        STATE_RANGE = 3,
        STATE_USERS = 4,
        STATE_FRIENDS = 5,
        STATE_QUERY = 6,
        STATE_COUNT = 7,
    };
    static constexpr u32 LISTENER_MAX = 16;

    class StateBase : public cStateMachineBase::StateBase {
    public:
        explicit StateBase(Object* owner) : mpObject(owner) {}
        u32 mSequence = 0;
        bool mIssued = false;

    protected:
        Object* mpObject;
    };
    struct UploadArgs {
        const KzNetRanking::UploadRecord* mRecords = nullptr;
        s32 mCount = 0;
    };
    struct RangeArgs {
        s32 mLeaderboard = 0;
        s32 mFirst = 1;
        s32 mLast = 10;
    };
    struct UsersArgs {
        s32 mLeaderboard = 0;
        const KzNetUniqueId* mIds = nullptr;
        s32 mCount = 0;
    };
    struct FriendsArgs {
        s32 mLeaderboard = 0;
        bool mIncludeSelf = false;
        KzNetUniqueId mIds[KzNetRanking::SCORE_MAX];
    };
    struct QueryArgs {
        u32 mWord[4] = {};
    };

    // Registers the seven states and starts closed.
    Object();
    ~Object() override;

    void createProperty(KzPropertyList* list) override;

    // The "init" event: user 0; from state 0 opens (state 1 with a service).
    void init();
    // The "kill" event: state 0.
    void kill();
    void update();
    // The machine's change by state number; false when nothing changed.
    bool changeState(s32 state);

    // A query state (2 to 6) of that user: its request is pushed, or is
    // pushed on the next update.
    bool isRequestRunning(u32 userIndex) const;
    // The phase of that request: 0 before its first step (also while it is
    // not pushed yet), -1 outside a query state.
    s32 getRequestPhase() const;
    // Abandons the running request. One in its first phase has not asked the
    // store anything: it is dropped, every listener gets the operation of its
    // kind with the closing error, and the machine is open and idle again.
    // A later one runs on to its answer.
    void abortRequest();
    // The service context goes away: a service made on it cannot outlive it
    // and is closed (state 0).
    void onContextGone(KzNetContext* context);

    bool addListener(Listener* listener);
    void removeListener(Listener* listener);

    UploadArgs& uploadArgs() { return mUpload; }
    RangeArgs& rangeArgs() { return mRange; }
    UsersArgs& usersArgs() { return mUsers; }
    FriendsArgs& friendsArgs() { return mFriends; }
    QueryArgs& queryArgs() { return mQuery; }

    KzNetRanking* getDriver() const { return mpDriver; }
    s32 mState = STATE_CLOSED;
    u32 mUserIndex = 0;

private:
    class DriverListener : public KzNetRanking::Listener {
    public:
        explicit DriverListener(Object* owner) : mOwner(owner) {}
        void onClosed() override;
        void onError(const KzNetErrorRecord* error) override;
        void onUploadDone(u32) override;
        void onUploadError(u32, const KzNetErrorRecord* error) override;
        void onDownloadDone(u32, const KzNetRanking::ScoreList* list) override;
        void onDownloadError(u32, const KzNetErrorRecord* error) override;
        void onQueryDone(u32, u32 word0, u32 word1) override;
        void onQueryError(u32, const KzNetErrorRecord* error) override;

    private:
        Object* mOwner;
    };
    friend class States;

    template <class Call>
    void each(Call call);
    // Opens the service; false when it cannot be made.
    bool open();
    void closeDriver();
    // The request of the state, pushed once.
    void issue(s32 state, StateBase* s);
    void answered(const KzNetErrorRecord* error);
    // State 1, or state 0 when no service can be opened.
    void returnToOpen();
    // The failure operation of the state's kind on every listener.
    void tellFailed(s32 state, const KzNetErrorRecord* error);
    // A request that could not be pushed: reported, answered with the failure
    // record, and the machine is idle again.
    void refused(s32 state);
    // The state's own part while in a query state, else null.
    StateBase* queryState() const;

    nNetwork::PeerSet* mpSet;
    cStateMachineBase mMachine;
    KzNetRanking* mpDriver = nullptr;
    DriverListener mDriverListener{this};
    Listener* mpListener[LISTENER_MAX] = {};
    bool mUsed[LISTENER_MAX] = {};
    bool mDriverClosed = false;
    UploadArgs mUpload;
    RangeArgs mRange;
    UsersArgs mUsers;
    FriendsArgs mFriends;
    QueryArgs mQuery;
};

}  // namespace nRanking
}  // namespace nNetwork
