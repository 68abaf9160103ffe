#include "engine/network/nNetworkRanking.h"

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzPropertyCall.h"
#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE_NAMED(nNetwork::nRanking::Object, "nNetwork::nRanking::Object", KzNetObject, 0, 0, true);

namespace nNetwork::nRanking {

// The states: closed and open have their own enter; the query states share
// one that pushes the state's request on its first update.
class States {
public:
    class Closed : public Object::StateBase {
    public:
        using Object::StateBase::StateBase;
        bool enter() override {
            mpObject->closeDriver();
            mpObject->mDriverClosed = false;
            mpObject->each([](Listener* l) { l->onRankingClosed(); });
            mpObject->mState = Object::STATE_CLOSED;
            return true;
        }
    };
    class Open : public Object::StateBase {
    public:
        using Object::StateBase::StateBase;
        bool enter() override {
            if (!mpObject->mpDriver && !mpObject->open()) return false;
            mpObject->mState = Object::STATE_OPEN;
            return true;
        }
    };
    class Query : public Object::StateBase {
    public:
        Query(Object* owner, s32 number) : Object::StateBase(owner), mNumber(number) {}
        bool enter() override {
            mpObject->mState = mNumber;
            mIssued = false;
            return true;
        }
        void update() override {
            if (mIssued) return;
            mIssued = true;
            mpObject->issue(mNumber, this);
        }

    private:
        s32 mNumber;
    };
};

Object::Object() : mpSet(&PeerSet::current()) {
    mMachine.registerState(STATE_CLOSED, new States::Closed(this));
    mMachine.registerState(STATE_OPEN, new States::Open(this));
    for (s32 s = STATE_UPLOAD; s < STATE_COUNT; ++s) mMachine.registerState(s, new States::Query(this, s));
    mMachine.changeStateById(STATE_CLOSED, 0.0f);
}

Object::~Object() {
    closeDriver();
    mMachine.deleteStates();
}

void Object::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzNetObject::createProperty(list);
    list->add(P::objectField("mpDriver", P::ATTR_NOSAVE, this, &mpDriver, &KzNetObject::DTI));
    list->add(P::group("COMPONENT"));
    list->add(P::event<&Object::init>("init", this));
    list->add(P::event<&Object::kill>("kill", this));
    list->add(P::groupEnd());
    list->add(P::field("mState", 0, this, &mState));
}

template <class Call>
void Object::each(Call call) {
    for (u32 i = 0; i < LISTENER_MAX; ++i)
        if (mUsed[i] && mpListener[i]) call(mpListener[i]);
}

bool Object::addListener(Listener* listener) {
    for (u32 i = 0; i < LISTENER_MAX; ++i) {
        if (!mUsed[i]) {
            mUsed[i] = true;
            mpListener[i] = listener;
            return true;
        }
    }
    return false;
}

void Object::removeListener(Listener* listener) {
    for (u32 i = 0; i < LISTENER_MAX; ++i) {
        if (mUsed[i] && mpListener[i] == listener) {
            mUsed[i] = false;
            mpListener[i] = nullptr;
        }
    }
}

bool Object::open() {
    sNetwork* network = mpSet->mpNetwork;
    KzNetRoot* root = mpSet->mpRoot;
    if (!network || !root || root->isFatal()) return false;
    if (network->getActiveUserIndex() != mUserIndex) return false;
    KzNetContext* context = network->getActiveContext();
    if (!context) return false;
    mpDriver = root->createRanking(context);
    if (!mpDriver) return false;
    mpDriver->setListener(&mDriverListener);
    return true;
}

void Object::closeDriver() {
    if (!mpDriver) return;
    mpDriver->clearListener();
    delete mpDriver;  // its orderly close
    mpDriver = nullptr;
}

void Object::init() {
    mUserIndex = 0;
    if (mState == STATE_CLOSED) mMachine.changeStateById(STATE_OPEN, 0.0f);
}

void Object::kill() { mMachine.changeStateById(STATE_CLOSED, 0.0f); }

bool Object::changeState(s32 state) { return mMachine.changeStateById(state, 0.0f) != nullptr; }

void Object::update() {
    if (mpDriver) mpDriver->update();
    if (mDriverClosed && mState == STATE_OPEN) mMachine.changeStateById(STATE_CLOSED, 0.0f);
    mMachine.update();
}

Object::StateBase* Object::queryState() const {
    if (mState < STATE_UPLOAD || mState >= STATE_COUNT) return nullptr;
    cStateMachineBase::StateBase* current = mMachine.getCurrent();
    if (!current || current->getId() != mState) return nullptr;
    return static_cast<StateBase*>(current);
}

bool Object::isRequestRunning(u32 userIndex) const { return userIndex == mUserIndex && queryState() != nullptr; }

s32 Object::getRequestPhase() const {
    const StateBase* s = queryState();
    if (!s) return -1;
    if (!s->mIssued || !mpDriver) return 0;
    const s32 phase = mpDriver->getRequestPhase(s->mSequence);
    return phase < 0 ? 0 : phase;
}

void Object::abortRequest() {
    StateBase* s = queryState();
    if (!s) return;
    if (s->mIssued && mpDriver && s->mSequence != 0) mpDriver->abort(s->mSequence);
    if (getRequestPhase() != 0) return;
    // Nobody answers a dropped request: the listeners hear it ended.
    const KzNetErrorRecord error{KzNetRanking::ERROR_CLOSING, 0, KZ_NET_NO_NATIVE};
    const s32 state = mState;
    returnToOpen();
    tellFailed(state, &error);
}

void Object::returnToOpen() {
    // Without a service to stay open on, the machine closes instead.
    if (!mMachine.changeStateById(STATE_OPEN, 0.0f)) mMachine.changeStateById(STATE_CLOSED, 0.0f);
}

void Object::tellFailed(s32 state, const KzNetErrorRecord* error) {
    switch (state) {
        case STATE_UPLOAD:
            each([&](Listener* l) { l->onRankingUpload(error); });
            break;
        case STATE_QUERY:
            each([&](Listener* l) { l->onRankingQuery(nullptr, error); });
            break;
        default:
            each([&](Listener* l) { l->onRankingDownload(nullptr, error); });
            break;
    }
}

void Object::refused(s32 state) {
    // The request never reached a service (none open, or its queue is full),
    // so no answer would ever come: the listeners hear the failure now.
    const KzNetErrorRecord error{static_cast<s32>(0x80000000u), 0, 0};
    if (sNetwork* network = mpSet->mpNetwork) network->reportError(&error);
    tellFailed(state, &error);
    returnToOpen();
}

void Object::onContextGone(KzNetContext* context) {
    if (mpDriver && context && mpDriver->getParent() == context) mMachine.changeStateById(STATE_CLOSED, 0.0f);
}

void Object::issue(s32 state, StateBase* s) {
    if (!mpDriver) {
        refused(state);
        return;
    }
    s->mSequence = 0;
    switch (state) {
        case STATE_UPLOAD:
            mpDriver->upload(&s->mSequence, mUpload.mRecords, mUpload.mCount);
            break;
        case STATE_RANGE:
            mpDriver->downloadRange(&s->mSequence, mRange.mLeaderboard, mRange.mFirst, mRange.mLast);
            break;
        case STATE_USERS:
            mpDriver->downloadUsers(&s->mSequence, mUsers.mLeaderboard, mUsers.mIds, mUsers.mCount);
            break;
        case STATE_FRIENDS: {
            sNetwork* network = mpSet->mpNetwork;
            KzNetUniqueIdList* friends = network ? network->getFriendList() : nullptr;
            s32 count = 0;
            if (friends) {
                // A users query carries at most 100 ids, the own one included.
                const s32 room = static_cast<s32>(KzNetRanking::USER_MAX) - (mFriends.mIncludeSelf ? 1 : 0);
                for (s32 i = 0; i < friends->getCount() && count < room; ++i) mFriends.mIds[count++] = friends->getId(i);
            }
            if (count == 0) {
                const KzNetErrorRecord error{static_cast<s32>(0x80000000u), 0, 0};
                each([&](Listener* l) { l->onRankingDownload(nullptr, &error); });
                mMachine.changeStateById(STATE_OPEN, 0.0f);
                return;
            }
            if (mFriends.mIncludeSelf) {
                if (KzNetContext* context = network->getActiveContext()) context->getLocalId(&mFriends.mIds[count++]);
            }
            mpDriver->downloadUsers(&s->mSequence, mFriends.mLeaderboard, mFriends.mIds, count);
            break;
        }
        case STATE_QUERY:
            mpDriver->query(&s->mSequence, mQuery.mWord[0], mQuery.mWord[1], mQuery.mWord[2], mQuery.mWord[3]);
            break;
        default:
            return;
    }
    if (s->mSequence == 0) refused(state);
}

void Object::answered(const KzNetErrorRecord* error) {
    if (error)
        if (sNetwork* network = mpSet->mpNetwork) network->reportError(error);
    mMachine.changeStateById(STATE_OPEN, 0.0f);
}

void Object::DriverListener::onClosed() { mOwner->mDriverClosed = true; }

void Object::DriverListener::onError(const KzNetErrorRecord* error) {
    mOwner->each([&](nRanking::Listener* l) { l->onRankingError(error); });
}

void Object::DriverListener::onUploadDone(u32) {
    mOwner->each([&](nRanking::Listener* l) { l->onRankingUpload(nullptr); });
    mOwner->answered(nullptr);
}

void Object::DriverListener::onUploadError(u32, const KzNetErrorRecord* error) {
    if (sNetwork* network = mOwner->mpSet->mpNetwork) network->reportError(error);
    mOwner->each([&](nRanking::Listener* l) { l->onRankingUpload(error); });
    mOwner->answered(nullptr);
}

void Object::DriverListener::onDownloadDone(u32, const KzNetRanking::ScoreList* list) {
    mOwner->each([&](nRanking::Listener* l) { l->onRankingDownload(list, nullptr); });
    mOwner->answered(nullptr);
}

void Object::DriverListener::onDownloadError(u32, const KzNetErrorRecord* error) {
    if (sNetwork* network = mOwner->mpSet->mpNetwork) network->reportError(error);
    mOwner->each([&](nRanking::Listener* l) { l->onRankingDownload(nullptr, error); });
    mOwner->answered(nullptr);
}

void Object::DriverListener::onQueryDone(u32, u32 word0, u32 word1) {
    const u32 words[2] = {word0, word1};
    mOwner->each([&](nRanking::Listener* l) { l->onRankingQuery(words, nullptr); });
    mOwner->answered(nullptr);
}

void Object::DriverListener::onQueryError(u32, const KzNetErrorRecord* error) {
    if (sNetwork* network = mOwner->mpSet->mpNetwork) network->reportError(error);
    mOwner->each([&](nRanking::Listener* l) { l->onRankingQuery(nullptr, error); });
    mOwner->answered(nullptr);
}

}  // namespace nNetwork::nRanking
