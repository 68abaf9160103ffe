#include "engine/network/nNetworkSessionDriver.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network/nNetworkConnect.h"
#include "engine/network/nNetworkMatch.h"
#include "engine/network/nNetworkNetSystem.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"

KZ_DTI_DEFINE_NAMED(nNetwork::SessionDriver, "nNetwork::SessionDriver", KzObject, 0, 0, true);

namespace nNetwork {

SessionDriver::SessionDriver() { mServiceReceiver.set(this, &SessionDriver::receiveService); }

SessionDriver::~SessionDriver() { reset(); }

void SessionDriver::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mState", 0, this, &mState));
    list->add(P::field("mCanHost", 0, this, &mCanHost));
    list->add(P::group("CREATE OPTION"));
    list->add(P::groupEnd());
    list->add(P::group("SEARCH OPTION"));
    list->add(P::groupEnd());
}

void SessionDriver::attach(Session* owner) {
    mpOwner = owner;
    if (owner) owner->mCallback.registerEntry(SERVICE_CHANNEL, &mServiceReceiver, false, true);
}

void SessionDriver::setService(KzNetSession* service) {
    if (mpDriver == service) return;
    delete mpDriver;
    mpDriver = service;
    if (mpDriver) mpDriver->setListener(this);
}

void SessionDriver::receiveService(s32 route, const void* data, u32 length) {
    if (mpDriver) mpDriver->onReceive(route, data, length);
}

bool SessionDriver::inSession() const {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    return db && (db->getState() & SessionDatabase::STATE_IN_SESSION) != 0;
}

void SessionDriver::drawOwnKey() {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    if (!db) return;
    u32 key = 0;
    while (key == 0) key = mpOwner->nextRandom();
    db->mSelfKey = key;
    db->clearUsedKeys(key);
}

// ---- requests ----

bool SessionDriver::start() {
    if (mState != STATE_NONE) return false;
    if (!mpDriver && mpOwner) mpOwner->open();
    if (!mpDriver) return false;
    mState = STATE_IDLE;
    return true;
}

bool SessionDriver::create() {
    if (mState != STATE_IDLE || !mpDriver) return false;
    drawOwnKey();
    mState = STATE_CREATING;
    mpDriver->create(&mRequest, &mCreateAttributes, mSessionData, mSessionDataSize, mMemberLimit, mPrivateSlots);
    return true;
}

bool SessionDriver::search() {
    if ((mState != STATE_IDLE && mState != STATE_SESSION) || !mpDriver) return false;
    if (SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr) db->clearSearchResults();
    mState = STATE_SEARCHING;
    mpDriver->search(&mRequest, &mSearchOption, mResultLimit, mSearchFlags);
    return true;
}

bool SessionDriver::join() {
    if (mState != STATE_IDLE || !mpDriver) return false;
    drawOwnKey();
    mState = STATE_JOINING;
    mpDriver->join(&mRequest, &mJoinTarget);
    return true;
}

bool SessionDriver::leave() {
    if (!mpDriver || mState == STATE_LEAVING) return false;
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    mLeaveTime = KzNetClock::currentTime();
    mLeaveCountdown = 0;
    if (db && db->getSessionRecord().mMemberCount > 1) {
        // The others hear of the leave first; the request waits for the
        // message to go out.
        RpcNetSystem_Leave message;
        mpOwner->sendSystem(Session::TARGET_OTHERS, &message);
        mLeaveTime += LEAVE_WAIT_MS;
        mLeaveCountdown = LEAVE_WAIT_FRAMES;
    }
    if (db) db->setStateBits(SessionDatabase::STATE_IN_SESSION, false);
    mState = STATE_LEAVING;
    return true;
}

bool SessionDriver::setClosed(bool closed) {
    if (mState != STATE_SESSION || !mpDriver) return false;
    mState = closed ? STATE_CLOSING : STATE_OPENING;
    mpDriver->setClosed(&mRequest, closed);
    return true;
}

bool SessionDriver::mark() {
    if (mState != STATE_SESSION || !mpDriver) return false;
    mState = STATE_MARKING;
    mpDriver->mark(&mRequest);
    return true;
}

bool SessionDriver::unmark() {
    if (mState != STATE_SESSION || !mpDriver) return false;
    mState = STATE_UNMARKING;
    mpDriver->unmark(&mRequest);
    return true;
}

bool SessionDriver::showInvite() {
    if (mState != STATE_SESSION || !mpDriver) return false;
    mpDriver->showInvite(&mRequest);
    mState = STATE_INVITING;
    return true;
}

void SessionDriver::setSessionData(const void* data, u32 size) {
    const u32 n = size < DATA_SIZE ? size : DATA_SIZE;
    std::memset(mSessionData, 0, sizeof(mSessionData));
    if (data && n) std::memcpy(mSessionData, data, n);
    mSessionDataSize = data ? n : 0;
    if (mpDriver) mpDriver->setSessionData(mSessionData, mSessionDataSize);
}

void SessionDriver::reset() {
    KzNetSession* service = mpDriver;
    mpDriver = nullptr;
    delete service;
    mIsFatalPending = false;
    mIsLeavePending = false;
    mFailedConnectCount = 0;
    mState = STATE_NONE;
}

void SessionDriver::update() {
    const u32 failed = mFailedConnectCount;
    mFailedConnectCount = 0;
    for (u32 i = 0; i < failed && mpDriver; ++i) mpDriver->onConnectFailed(mFailedConnect[i]);
    if (mpDriver) {
        if (mCanHost != mAppliedHostFlag) {
            mpDriver->setHostCapable(mCanHost);
            mAppliedHostFlag = mCanHost;
        }
        mpDriver->update();
    }
    if (mState != STATE_LEAVING) return;
    if (mLeaveTime != 0) {
        if (mLeaveCountdown > 0) --mLeaveCountdown;
        if (KzNetClock::currentTime() >= mLeaveTime && mLeaveCountdown <= 0) {
            if (mpDriver) mpDriver->leave(&mRequest);
            mLeaveTime = 0;
            mIsLeavePending = mpDriver != nullptr;
        }
    }
    Connect* connect = mpOwner ? mpOwner->getConnect() : nullptr;
    const bool routesReleased = !connect || connect->shutdown();
    if (routesReleased && mLeaveTime == 0 && !mIsLeavePending && !mIsFatalPending && mpOwner) mpOwner->close();
}

// ---- what the service reports ----

void SessionDriver::onDead() { mIsFatalPending = false; }

void SessionDriver::onFatal(const KzNetErrorRecord* error) {
    mIsFatalPending = true;
    mLeaveTime = 0;
    mLeaveCountdown = 0;
    if (SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr)
        db->setStateBits(SessionDatabase::STATE_IN_SESSION, false);
    if (mpOwner) mpOwner->onServiceFatal(error);
    mState = STATE_LEAVING;
}

void SessionDriver::onMemberJoined(u32 order, const KzNetUserRecord* user) {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    if (!db || !user) return;
    db->addMember(order, *user);
    if (Match* match = mpOwner->getMatch()) match->onMemberJoined(static_cast<s32>(order));
    mpOwner->notify([&](SessionListener* l) { l->onMemberJoin(static_cast<s32>(order), user); });
}

void SessionDriver::onMemberLeft(u32 order, const KzNetUserRecord* user) {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    if (!db || !user || static_cast<s32>(order) == db->getSelfIndex()) return;
    mpOwner->getTagChecker().onMemberJoined(static_cast<s32>(order));
    mpOwner->notify([&](SessionListener* l) { l->onMemberLeave(static_cast<s32>(order), user); });
    if (Connect* connect = mpOwner->getConnect(); connect && db->isMemberValid(order))
        connect->dropRoute(db->getMember(order).RouteIndex, nullptr);
    db->removeMember(order, *user);
}

void SessionDriver::onHostChanged(u32 order, const KzNetUserRecord* user) {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    if (!db) return;
    db->setHost(order);
    if (Match* match = mpOwner->getMatch()) match->onHostChanged(static_cast<s32>(order));
    mpOwner->refreshOwnId();
    mpOwner->notify([&](SessionListener* l) { l->onHostChange(static_cast<s32>(order), user); });
}

void SessionDriver::onClosedChanged(bool closed) {
    if (SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr)
        db->setStateBits(SessionDatabase::STATE_CLOSED, closed);
}

void SessionDriver::onSearchResults(const KzNetSearchResultList* list) {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    if (!db) return;
    db->setSearchResults(list);
    mpOwner->notify([&](SessionListener* l) { l->onSearchList(list); });
}

void SessionDriver::onSearchResultData(u32 index, const void* data, u32 size) {
    if (SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr) db->setSearchResultData(index, data, size);
}

void SessionDriver::onSearchResultQuality(u32 index, u64 roundTripMs) {
    if (SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr)
        db->setSearchResultQuality(index, &roundTripMs);
}

void SessionDriver::deferConnectFailed(u32 handle) {
    if (mFailedConnectCount < CONNECT_PENDING_MAX) mFailedConnect[mFailedConnectCount++] = handle;
}

void SessionDriver::connectMember(u32* handle, const KzNetUniqueId* id, const u8* peerRecord) {
    const u32 given = mNextConnectHandle++;
    if (mNextConnectHandle == 0) mNextConnectHandle = 1;
    if (handle) *handle = given;
    if (mpOwner) mpOwner->refreshOwnId();
    Connect* connect = mpOwner ? mpOwner->getConnect() : nullptr;
    // While leaving (or without connection upkeep) the connect fails rather
    // than leaving the service waiting for an answer that never comes.
    if (mState == STATE_LEAVING || !connect || !id) {
        deferConnectFailed(given);
        return;
    }
    connect->addRoute(given, *id, peerRecord);
}

void SessionDriver::send(s32 route, const void* bytes, u32 length) {
    if (mpOwner && route >= 0) mpOwner->send(bytes, length, static_cast<u32>(route), SERVICE_SEND_FLAGS, SERVICE_CHANNEL);
}

void SessionDriver::closeRoute(s32 route) {
    if (Connect* connect = mpOwner ? mpOwner->getConnect() : nullptr) connect->dropRoute(route, nullptr);
}

void SessionDriver::finishCreateOrJoin(bool join, u32 order, const KzNetUserRecord* self,
                                       const KzNetSessionRecord* record) {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    if (!db) return;
    if (join && mpDriver) {
        mpDriver->setHostCapable(mCanHost);
        mAppliedHostFlag = mCanHost;
    }
    db->setStateBits(SessionDatabase::STATE_IN_SESSION, true);
    if (record) db->setSessionRecord(*record);
    KzNetUserRecord own;
    if (self) own = *self;
    db->addSelf(order, own);
    if (mState == (join ? STATE_JOINING : STATE_CREATING)) mState = STATE_SESSION;
    mpOwner->noteResult(nullptr);
    const KzNetErrorRecord& none = mpOwner->getLastError();
    if (join) {
        mpOwner->notify([&](SessionListener* l) { l->onJoin(true, &none); });
    } else {
        mpOwner->notify([&](SessionListener* l) { l->onCreate(true, &none); });
    }
    const s32 index = db->getSelfIndex();
    mpOwner->notify([&](SessionListener* l) { l->onMemberJoin(index, &own); });
}

void SessionDriver::onCreateDone(u32, u32 order, const KzNetUserRecord* self, const KzNetSessionRecord* record) {
    finishCreateOrJoin(false, order, self, record);
}

void SessionDriver::onJoinDone(u32, u32 order, const KzNetUserRecord* self, const KzNetSessionRecord* record) {
    finishCreateOrJoin(true, order, self, record);
}

void SessionDriver::onCreateFailed(u32, const KzNetErrorRecord* error) {
    if (mState == STATE_CREATING) mState = STATE_IDLE;
    if (!mpOwner) return;
    mpOwner->noteResult(error);
    mpOwner->notify([&](SessionListener* l) { l->onCreate(false, &mpOwner->getLastError()); });
}

void SessionDriver::onJoinFailed(u32, const KzNetErrorRecord* error) {
    if (Connect* connect = mpOwner ? mpOwner->getConnect() : nullptr) connect->dropAllRoutes();
    if (mState == STATE_JOINING) mState = STATE_IDLE;
    if (!mpOwner) return;
    mpOwner->noteResult(error);
    mpOwner->notify([&](SessionListener* l) { l->onJoin(false, &mpOwner->getLastError()); });
}

void SessionDriver::onSearchDone(u32) {
    if (mState == STATE_SEARCHING) mState = inSession() ? STATE_SESSION : STATE_IDLE;
    if (!mpOwner) return;
    mpOwner->noteResult(nullptr);
    mpOwner->notify([&](SessionListener* l) { l->onSearch(true, &mpOwner->getLastError()); });
}

void SessionDriver::onSearchFailed(u32, const KzNetErrorRecord* error) {
    if (mState == STATE_SEARCHING) mState = inSession() ? STATE_SESSION : STATE_IDLE;
    if (!mpOwner) return;
    mpOwner->noteResult(error);
    mpOwner->notify([&](SessionListener* l) { l->onSearch(false, &mpOwner->getLastError()); });
}

void SessionDriver::onLeaveDone(u32) { mIsLeavePending = false; }

void SessionDriver::onSetClosedDone(u32, bool closed) {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    if (db) db->setStateBits(SessionDatabase::STATE_CLOSED, closed);
    if (mState == STATE_CLOSING || mState == STATE_OPENING) mState = STATE_SESSION;
    if (!mpOwner) return;
    mpOwner->noteResult(nullptr);
    mpOwner->notify([&](SessionListener* l) { l->onSetClosed(true, closed, &mpOwner->getLastError()); });
}

void SessionDriver::onSetClosedFailed(u32, const KzNetErrorRecord* error) {
    SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr;
    const bool closed = db && (db->getState() & SessionDatabase::STATE_CLOSED) != 0;
    if (mState == STATE_CLOSING || mState == STATE_OPENING) mState = STATE_SESSION;
    if (!mpOwner) return;
    mpOwner->noteResult(error);
    mpOwner->notify([&](SessionListener* l) { l->onSetClosed(false, closed, &mpOwner->getLastError()); });
}

void SessionDriver::onShowInviteDone(u32) {
    if (mState == STATE_INVITING) mState = STATE_SESSION;
    if (mpOwner) mpOwner->notify([](SessionListener* l) { l->onShowInvite(); });
}

void SessionDriver::onMarkDone(u32) {
    if (SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr)
        db->setStateBits(SessionDatabase::STATE_MARKED, true);
    if (mState == STATE_MARKING) mState = STATE_SESSION;
    if (mpOwner) mpOwner->notify([](SessionListener* l) { l->onMark(); });
}

void SessionDriver::onUnmarkDone(u32) {
    if (SessionDatabase* db = mpOwner ? mpOwner->getDatabase() : nullptr)
        db->setStateBits(SessionDatabase::STATE_MARKED, false);
    if (mState == STATE_UNMARKING) mState = STATE_SESSION;
    if (mpOwner) mpOwner->notify([](SessionListener* l) { l->onUnmark(); });
}

}  // namespace nNetwork
