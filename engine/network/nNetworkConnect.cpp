#include "engine/network/nNetworkConnect.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetSession.h"
#include "engine/network/nNetworkNetSystem.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE_NAMED(nNetwork::Connect, "nNetwork::Connect", KzObject, 0, 0, true);

namespace nNetwork {

namespace {

constexpr u32 ROUTE_MAX = SessionDatabase::ROUTE_MAX;

u32 idle(const Route& r) { return std::max(r.mRecvIdle, r.mHeardIdle); }

bool validRoute(s32 index) { return index >= 0 && index < static_cast<s32>(ROUTE_MAX); }

}  // namespace

Connect::Connect() { mEntry.set(this, &Connect::receiveEntry); }

Connect::~Connect() {
    if (mpSession) mpSession->mCallback.unregisterEntry(CHANNEL);
    setP2p(nullptr);
}

void Connect::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mpP2p", P::ATTR_NOSAVE | P::ATTR_READONLY, this, &mpP2p));
}

void Connect::attach(Session* session) {
    if (mpSession) mpSession->mCallback.unregisterEntry(CHANNEL);
    mpSession = session;
    // Unqueued, and handed the route index rather than the member.
    if (mpSession) mpSession->mCallback.registerEntry(CHANNEL, &mEntry, false, true);
}

KzNetSession* Connect::service() const { return mpSession ? mpSession->mDriver.getService() : nullptr; }

SessionDatabase* Connect::database() const { return mpSession ? mpSession->getDatabase() : nullptr; }

void Connect::setP2p(KzNetP2p* link) {
    closeDeferredLinks();
    KzNetP2p* old = mpP2p;
    mpP2p = nullptr;
    if (old && old != link) {
        old->setListener(nullptr);
        delete old;
    }
    mpP2p = link;
    if (mpP2p) mpP2p->setListener(this);
    mPending = 0;
}

void Connect::sendDatagram(s32 peer, const void* bytes, u32 length) {
    if (mpP2p) mpP2p->send(peer, bytes, length);
}

void Connect::sendMessage(s32 route, const NetSystemMessage* message) {
    if (!mpSession || !validRoute(route)) return;
    u8 buffer[NetSystemMessage::BUFFER_SIZE];
    const u32 length = NetSystemMessage::writeMessage(buffer, sizeof(buffer), message);
    if (length) mpSession->send(buffer, length, static_cast<u32>(route), SEND_SELECTOR, CHANNEL);
}

// ---- routes ----

s32 Connect::findRouteByAddress(const KzNetUniqueId& id, bool established) const {
    SessionDatabase* db = database();
    if (!db || !id.isSet()) return -1;
    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        const Route& r = db->getRoute(i);
        if (!r.isInUse() || (established && !r.mEstablished)) continue;
        if (r.mAddress.equals(id)) return static_cast<s32>(i);
    }
    return -1;
}

void Connect::addRoute(u32 handle, const KzNetUniqueId& id, const u8* workArea) {
    SessionDatabase* db = database();
    if (!db) return;
    // The service learns of a refusal in the driver's next update: it keeps
    // the handle only once the connect call has returned.
    if (findRouteByAddress(id, false) >= 0) {
        mpSession->mDriver.deferConnectFailed(handle);
        return;
    }
    s32 slot = -1;
    for (u32 i = 0; i < ROUTE_MAX && slot < 0; ++i) {
        if (db->getRoute(i).isInUse()) continue;
        bool named = false;
        for (u32 m = 0; m < SessionDatabase::MEMBER_MAX && !named; ++m)
            named = db->isMemberValid(m) && db->getMember(m).RouteIndex == static_cast<s32>(i);
        if (!named) slot = static_cast<s32>(i);
    }
    if (slot < 0) {
        mpSession->mDriver.deferConnectFailed(handle);
        return;
    }
    Route& r = db->getRoute(static_cast<u32>(slot));
    r.reset();
    Transport* transport = mpSession->getTransport();
    if (transport) transport->onRouteOpened(slot);
    r.mDirectIndex = slot;
    if (transport) r.mBandwidth = transport->mBandwidthStart;
    r.open(handle, id, workArea);

    RpcNetSystem_RouteKey key;
    key.mKey = db->mSelfKey;
    std::memcpy(key.mAddress, db->mOwnAddress, sizeof(key.mAddress));
    sendMessage(slot, &key);
    r.mReconnectTime = KzNetClock::currentTime();
}

void Connect::dropRoute(s32 index, const KzNetErrorRecord* error) {
    SessionDatabase* db = database();
    if (!db || !validRoute(index)) return;
    Route& r = db->getRoute(static_cast<u32>(index));
    if (!r.isInUse()) return;
    if (error) mLastDrop = *error;
    if (KzNetSession* s = service()) {
        if (!r.mEstablished) {
            s->onConnectFailed(r.mHandle);
        } else if (error) {
            s->onDisconnected(index, error);
        }
    }
    // The service may have dropped the route itself meanwhile.
    if (!r.isInUse()) return;
    // A link request still out is forgotten: its answer finds no route and
    // closes the link.
    if (r.mRequest != 0) r.mReleased = true;
    if (Transport* transport = mpSession->getTransport()) transport->onRouteClosed(index);
    mpSession->mCallback.clearQueue(static_cast<u32>(index));
    if (r.mLinked && mpP2p) closeLinkLater(r.mPeerId);
    r.reset();
}

void Connect::closeLinkLater(s32 peer) {
    for (u32 i = 0; i < mClosingNum; ++i)
        if (mClosing[i] == peer) return;
    if (mClosingNum < KzNetP2p::LINK_MAX) {
        mClosing[mClosingNum++] = peer;
    } else if (mpP2p) {
        mpP2p->close(peer);
    }
}

void Connect::closeDeferredLinks() {
    const u32 n = mClosingNum;
    mClosingNum = 0;
    for (u32 i = 0; i < n && mpP2p; ++i) mpP2p->close(mClosing[i]);
}

void Connect::dropAllRoutes() {
    SessionDatabase* db = database();
    if (!db) return;
    for (u32 i = 0; i < ROUTE_MAX; ++i)
        if (db->getRoute(i).isInUse()) dropRoute(static_cast<s32>(i), nullptr);
}

bool Connect::setPath(s32 route, s32 via, u32 interval, const u8* hops, u32 n) {
    SessionDatabase* db = database();
    if (!mDetours || !db || !validRoute(route) || !validRoute(via) || route == via || (n > 0 && !hops)) return false;
    Route& R = db->getRoute(static_cast<u32>(route));
    const Route& V = db->getRoute(static_cast<u32>(via));
    if (V.mForwardNum > Route::FORWARD_NUM_MAX || V.mForwardNum + n >= Route::FORWARD_MAX) return false;
    for (u32 i = 0; i < n; ++i) {
        // A hop must be a member, and neither this side nor the route's own
        // peer: either would send the frames round in a loop.
        if (hops[i] >= SessionDatabase::MEMBER_MAX) return false;
        if (static_cast<s32>(hops[i]) == db->getSelfIndex() || static_cast<s32>(hops[i]) == R.mMemberIndex) return false;
        for (u32 k = 0; k < V.mForwardNum; ++k)
            if (V.mForward[k] == static_cast<s32>(hops[i])) return false;
    }
    s32 forward[Route::FORWARD_MAX];
    u32 forwardInterval[Route::FORWARD_MAX];
    u32 count = 0;
    for (u32 k = 0; k < V.mForwardNum; ++k, ++count) {
        forward[count] = V.mForward[k];
        forwardInterval[count] = V.mIntervalAverage;
    }
    for (u32 i = 0; i < n; ++i, ++count) {
        forward[count] = hops[i];
        forwardInterval[count] = interval;
    }
    for (u32 k = 0; k < count; ++k) {
        R.mForward[k] = forward[k];
        R.mForwardInterval[k] = forwardInterval[k];
    }
    R.mForwardNum = count;
    R.mDirectIndex = V.mDirectIndex;
    return true;
}

bool Connect::shutdown() {
    SessionDatabase* db = database();
    if (!mpP2p) return true;
    if (db) {
        for (u32 i = 0; i < ROUTE_MAX; ++i) {
            Route& r = db->getRoute(i);
            if (r.mRequest != 0) r.mReleased = true;
            if (r.isInUse() && !r.mEstablished && r.mError.mNo == 0)
                r.setError({ERROR_SHUTDOWN, 0, KZ_NET_NO_NATIVE});
        }
    }
    return mPending <= 0;
}

// ---- the frame step ----

void Connect::update() {
    SessionDatabase* db = database();
    if (!db || !mpP2p) return;
    closeDeferredLinks();
    mpP2p->update();
    const u64 now = KzNetClock::currentTime();
    sNetwork* network = sNetwork::getInstance();
    const u32 limit = network ? network->mUnresponsiveLimit : UNRESPONSIVE_LIMIT;

    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        Route& r = db->getRoute(i);
        if (!r.isInUse() || r.mError.mNo != 0) continue;
        const u32 own = r.mPeerKey == 0 ? std::max(limit, UNKEYED_LIMIT) : limit;
        if (r.mRecvElapse > own) {
            r.setError({ERROR_UNRESPONSIVE, 0, KZ_NET_NO_NATIVE});
            continue;
        }
        if (r.mLinked && r.mRecvIdle > own) {
            r.mReconnectTime = now + RECONNECT_WAIT;
            mpP2p->close(r.mPeerId);
            r.clearPeer();
        }
        if (r.mReconnectTime != 0 && now >= r.mReconnectTime) {
            r.mReconnectTime = 0;
            if (!r.mLinked && r.mRequest == 0) {
                if (r.mEstablished) {
                    RpcNetSystem_TryConnect again;
                    sendMessage(static_cast<s32>(i), &again);
                }
                u32 request = 0;
                mpP2p->openLink(&request, r.mConnectData);
                r.mRequest = request;
                r.mReleased = false;
                ++mPending;
            }
        }
    }

    u32 established = 0, slow = 0, silent = 0, busy = 0;
    s32 relay = -1;
    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        const Route& r = db->getRoute(i);
        if (!r.isInUse()) continue;
        if (r.mEstablished) {
            ++established;
            if (r.mError.mNo == 0) relay = static_cast<s32>(i);
            if (r.mQueueDelay > SLOW_QUEUE_DELAY) ++slow;
            if (r.mRecvElapse > SILENT_RECEIVE) ++silent;
        } else if (r.mRequest != 0 || r.mLinked) {
            ++busy;
        }
    }

    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        Route& r = db->getRoute(i);
        if (!r.isInUse()) continue;
        const s32 index = static_cast<s32>(i);
        if (r.mError.mNo != 0) {
            u32 grace = 0;
            const bool mayBeOurs = r.mError.mNo == ERROR_LINK || r.mError.mNo == ERROR_UNRESPONSIVE;
            if (mTolerant && mayBeOurs && established > 1) {
                // Most routes silent or slow at once points at this side's
                // own connection: the others get time before they go.
                if (slow > established / 2) grace += GRACE_STEP;
                if (silent > established / 2) grace += GRACE_STEP;
            }
            if (r.mRequest == 0 && r.mErrorElapse >= grace) {
                const KzNetErrorRecord error = r.mError;
                dropRoute(index, &error);
            }
            continue;
        }
        if (!r.mEstablished) {
            if (!mDetours) continue;
            if (r.mDetourTime != 0 && now > r.mDetourTime && relay >= 0) {
                RpcNetSystem_ReqDetour ask;
                ask.mId = r.mAddress;
                sendMessage(relay, &ask);
                r.mDetourTime = 0;
            }
            if (relay < 0 && busy == 0) dropRoute(index, nullptr);
            continue;
        }
        if (r.mHealthTimer < 0) {
            RpcNetSystem_HealthCheck health;
            health.setLoss(r.RecvLoss);
            sendMessage(index, &health);
            r.mHealthTimer = HEALTH_INTERVAL;
        }
        if (!mDetours) continue;
        if (r.mLinkStateTimer < 0) {
            RpcNetSystem_LinkState report;
            report.fill(*mpSession);
            sendMessage(index, &report);
            r.mLinkStateTimer = LINK_STATE_INTERVAL;
        }
        reviewPath(index, now);
    }
}

void Connect::reviewPath(s32 index, u64 now) {
    SessionDatabase* db = database();
    Route& r = db->getRoute(static_cast<u32>(index));
    const bool forwarded = r.mForwardNum != 0;
    if (forwarded || r.mDetourTime != 0) {
        if (idle(r) < FRESH_IDLE) {
            r.mDirectIndex = index;
            r.mForwardNum = 0;
            r.mDetourTime = 0;
        }
    } else if (idle(r) > SILENT_IDLE) {
        r.mDetourTime = now;
    }
    const bool viaValid = validRoute(r.mDirectIndex);
    const Route& way = r.mForwardNum != 0 && viaValid ? db->getRoute(static_cast<u32>(r.mDirectIndex)) : r;
    const bool wayPoor = (r.mForwardNum != 0 && (way.mForwardNum != 0 || idle(way) > SILENT_IDLE)) ||
                         (r.mForwardNum == 0 && idle(r) > SILENT_IDLE);
    if (r.mForwardNum != 0 && wayPoor && (r.mDetourTime == 0 || now + DETOUR_RETRY < r.mDetourTime))
        r.mDetourTime = now;
    if (r.mDetourTime == 0 || now < r.mDetourTime) return;
    u32 bound = r.mIntervalAverage + r.RttQ3;
    if (wayPoor) bound += 1000;
    u32 interval = 0;
    s32 via = -1;
    r.bestDetour(&bound, &interval, &via, db->getRoutes(), db->getSessionRecord().mPublicUsed);
    if (validRoute(via)) {
        const Route& W = db->getRoute(static_cast<u32>(via));
        if (W.mMemberIndex >= 0 && W.mMemberIndex < static_cast<s32>(SessionDatabase::MEMBER_MAX)) {
            const u8 hop = static_cast<u8>(W.mMemberIndex);
            setPath(index, via, std::max(interval, W.mIntervalAverage), &hop, 1);
        }
    }
    r.mDetourTime = now + (bound > 1000 ? DETOUR_RETRY : RECONNECT_WAIT);
}

// ---- messages ----

void Connect::receiveEntry(s32 route, const void* data, u32 length) { receiveMessage(route, data, length); }

void Connect::receiveMessage(s32 route, const void* bytes, u32 length) {
    SessionDatabase* db = database();
    if (!db || !validRoute(route)) return;
    const char* reason = nullptr;
    NetSystemMessage* message = NetSystemMessage::readMessage(bytes, length, &reason);
    if (!message) {
        ++mDropped;
        mDropReason = reason;
        return;
    }
    Route& a = db->getRoute(static_cast<u32>(route));
    if (!a.isInUse()) {
        delete message;
        return;
    }
    const u64 now = KzNetClock::currentTime();
    if (message->is<RpcNetSystem_TryConnect>()) {
        a.mReconnectTime = now;
    } else if (message->is<RpcNetSystem_ReqDetour>()) {
        onReqDetour(route, *message);
    } else if (message->is<RpcNetSystem_AnsDetour>()) {
        onAnsDetour(route, *message);
    } else if (message->is<RpcNetSystem_RouteKey>()) {
        onRouteKey(route, *message);
    } else if (message->is<RpcNetSystem_RouteKeyAck>()) {
        onRouteKeyAck(route);
    } else if (message->is<RpcNetSystem_HealthCheck>()) {
        a.addLossReport(static_cast<const RpcNetSystem_HealthCheck*>(message)->getLoss());
    } else if (message->is<RpcNetSystem_LinkState>()) {
        onLinkState(route, *message);
    }
    delete message;
}

void Connect::onReqDetour(s32 from, const NetSystemMessage& message) {
    SessionDatabase* db = database();
    if (!mDetours) return;
    const auto& ask = static_cast<const RpcNetSystem_ReqDetour&>(message);
    RpcNetSystem_AnsDetour answer;
    answer.mId = ask.mId;
    const s32 self = db->getSelfIndex();
    const s32 found = (db->getState() & SessionDatabase::STATE_IN_SESSION) ? findRouteByAddress(ask.mId, true) : -1;
    if (found >= 0 && self >= 0) {
        const Route& r = db->getRoute(static_cast<u32>(found));
        const u32 hops = std::min(r.mForwardNum, RpcNetSystem_AnsDetour::HOP_MAX - 1);
        answer.mHopCount = hops + 1;
        answer.mInterval = r.mIntervalAverage;
        answer.mHop[0] = static_cast<u8>(self);
        for (u32 i = 0; i < hops; ++i) answer.mHop[i + 1] = static_cast<u8>(r.mForward[i]);
    }
    sendMessage(from, &answer);
}

void Connect::onAnsDetour(s32 from, const NetSystemMessage& message) {
    if (!mDetours) return;
    const auto& answer = static_cast<const RpcNetSystem_AnsDetour&>(message);
    const s32 target = findRouteByAddress(answer.mId, false);
    if (target < 0) return;
    if (answer.mHopCount > 0) {
        setPath(target, from, answer.mInterval, answer.mHop, answer.mHopCount);
    } else {
        database()->getRoute(static_cast<u32>(target)).mDetourTime = KzNetClock::currentTime() + DETOUR_RETRY;
    }
}

void Connect::onRouteKey(s32 from, const NetSystemMessage& message) {
    SessionDatabase* db = database();
    const auto& key = static_cast<const RpcNetSystem_RouteKey&>(message);
    Route& a = db->getRoute(static_cast<u32>(from));
    const bool taken = key.mKey == 0 || db->findRouteByKey(key.mKey) >= 0 || db->isUsedKey(key.mKey);
    if (taken) {
        a.setError({ERROR_UNRESPONSIVE, 0, KZ_NET_NO_NATIVE});
        return;
    }
    a.mPeerKey = key.mKey;
    std::memcpy(a.mPeerAddress, key.mAddress, sizeof(a.mPeerAddress));
    RpcNetSystem_RouteKeyAck ack;
    sendMessage(from, &ack);
}

void Connect::onRouteKeyAck(s32 from) {
    SessionDatabase* db = database();
    Route& a = db->getRoute(static_cast<u32>(from));
    if (a.mError.mNo != 0 || a.mEstablished) return;
    a.setEstablished();
    a.mLinkStateTimer = 0;
    a.mHealthTimer = HEALTH_INTERVAL;
    a.mDetourTime = KzNetClock::currentTime() + FIRST_REVIEW;
    if (KzNetSession* s = service()) s->onConnected(a.mHandle, from);
}

void Connect::onLinkState(s32 from, const NetSystemMessage& message) {
    SessionDatabase* db = database();
    const auto& report = static_cast<const RpcNetSystem_LinkState&>(message);
    const Route& A = db->getRoute(static_cast<u32>(from));
    const s32 m = A.mMemberIndex;
    if (m < 0 || m >= static_cast<s32>(SessionDatabase::MEMBER_MAX)) return;
    const u64 now = KzNetClock::currentTime();
    for (u32 c = 0; c < ROUTE_MAX; ++c) {
        Route& C = db->getRoute(c);
        if (!C.isInUse() || !C.mEstablished) continue;
        const u32 n = std::min(C.mForwardNum, Route::FORWARD_MAX);
        for (u32 i = 0; i < n; ++i) {
            if (C.mForward[i] != m) continue;
            const s32 node = i + 1 < n ? C.mForward[i + 1] : C.mMemberIndex;
            const bool known = node >= 0 && node < static_cast<s32>(RpcNetSystem_LinkState::MEMBER_NUM);
            u32 interval = known ? report.mLink[node].mInterval : 0;
            for (u32 f = 0; f < report.mForwardCount && f < RpcNetSystem_LinkState::FORWARD_MAX; ++f)
                if (report.mForward[f].mKey == (db->mSelfKey ^ C.mPeerKey)) interval = report.mForward[f].mInterval;
            C.mForwardInterval[i] = interval;
            if (!known || report.mLink[node].mState != 1) {
                C.mDetourTime = now + DETOUR_RETRY;
                C.mDirectIndex = static_cast<s32>(c);
                C.mForwardNum = 0;
            }
            break;
        }
    }
    for (u32 j = 0; j < SessionDatabase::MEMBER_MAX; ++j) {
        if (!db->isMemberValid(j)) continue;
        const s32 s = db->getMember(j).RouteIndex;
        if (!validRoute(s)) continue;
        Route& S = db->getRoute(static_cast<u32>(s));
        const RpcNetSystem_LinkState::Link& link = report.mLink[j];
        if (link.mState == 1) {
            S.addDetour(from, link.mInterval, link.mRoundTrip, DETOUR_LIFETIME, db->getRoutes());
        } else {
            S.removeDetour(from);
        }
    }
}

// ---- the peer link's reports ----

void Connect::onFatal(const KzNetErrorRecord* error) {
    if (KzNetSession* s = service()) s->setFatalFrom(error);
}

void Connect::onLinkError(s32 peer, const KzNetErrorRecord* error) {
    SessionDatabase* db = database();
    if (!db) return;
    const s32 index = db->findRouteByPeer(peer);
    if (!validRoute(index)) return;
    Route& r = db->getRoute(static_cast<u32>(index));
    r.clearPeer();
    if (!mDetours) {
        if (error) r.setError(*error);
        return;
    }
    const u64 now = KzNetClock::currentTime();
    r.mDetourTime = now;
    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        Route& other = db->getRoute(i);
        other.removeDetour(index);
        if (other.isInUse() && other.mDirectIndex == index) other.mDetourTime = now;
    }
}

void Connect::onReceive(s32 peer, const void* bytes, u32 length) {
    if (mpSession && mpSession->getTransport()) mpSession->getTransport()->receive(bytes, length, peer);
}

void Connect::onLinkOpened(u32 request, s32 peer) {
    --mPending;
    SessionDatabase* db = database();
    Route* found = nullptr;
    if (db && request != 0)
        for (u32 i = 0; i < ROUTE_MAX && !found; ++i)
            if (db->getRoute(i).isInUse() && db->getRoute(i).mRequest == request) found = &db->getRoute(i);
    if (!found || found->mReleased) {
        if (found) {
            found->mRequest = 0;
            found->mReleased = false;
        }
        if (mpP2p) mpP2p->close(peer);
        return;
    }
    found->setPeer(peer);
    if (!found->mEstablished) found->mDetourTime = KzNetClock::currentTime() + DETOUR_RETRY;
}

void Connect::onLinkOpenFailed(u32 request, const KzNetErrorRecord* error) {
    --mPending;
    if (sNetwork* network = sNetwork::getInstance()) network->reportError(error);
    SessionDatabase* db = database();
    if (!db || request == 0) return;
    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        Route& r = db->getRoute(i);
        if (!r.isInUse() || r.mRequest != request) continue;
        r.clearPeer();
        const u64 now = KzNetClock::currentTime();
        if (!r.mEstablished) r.mDetourTime = now;
        r.mReconnectTime = now + RECONNECT_WAIT;
        return;
    }
}

}  // namespace nNetwork
