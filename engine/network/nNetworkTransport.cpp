#include "engine/network/nNetworkTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetP2p.h"
#include "engine/network/nNetworkConnect.h"
#include "engine/network/nNetworkProtocol.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"

KZ_DTI_DEFINE_NAMED(nNetwork::Transport, "nNetwork::Transport", KzObject, 0, 0, true);

namespace nNetwork {

void Transport::ForwardQueue::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    BlockQueue::createProperty(list);
    list->add(P::field("mRouteIndex", 0, this, &mRouteIndex));
    list->add(P::field("mRouteKey", 0, this, &mRouteKey));
    list->add(P::field("mPriority", 0, this, &mPriority));
    list->add(P::field("mInterval", 0, this, &mInterval));
}

void Transport::ForwardQueue::reset() {
    mRouteIndex = -1;
    mRouteKey = 0;
    mPriority = -1;
    mInterval = 0;
    mLastSend = 0;
    clear();
}

Transport::Transport() {
    mLastUpdate = KzNetClock::currentTime();
    setKeyBlock(nullptr);
}

Transport::~Transport() {
    for (Protocol*& protocol : mpProtocol) {
        if (!protocol) continue;
        for (s32 r = 0; r < static_cast<s32>(ROUTE_MAX); ++r) protocol->closeRoute(r);
        delete protocol;
        protocol = nullptr;
    }
    for (ForwardQueue& queue : mForwardQueue) queue.reset();
}

void Transport::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mBandwidthMin", 0, this, &mBandwidthMin));
    list->add(P::field("mBandwidthMax", 0, this, &mBandwidthMax));
    list->add(P::field("mBandwidthStart", 0, this, &mBandwidthStart));
    list->add(P::field("mBandwidthTarget", 0, this, &mBandwidthTarget));
    list->add(P::field("mIntervalMin", 0, this, &mIntervalMin));
    list->add(P::field("mIntervalMax", 0, this, &mIntervalMax));
    list->add(P::field("mBroadcastSendSequence", 0, this, &mBroadcastSendSequence));
}

void Transport::setKeyBlock(const u8* key) {
    if (key) {
        std::memcpy(mKeyBlock, key, Datagram::KEY_SIZE);
    } else {
        Datagram::configuredKeyBlock(mKeyBlock);
    }
}

void Transport::attach(Session* session) {
    mpSession = session;
    for (Protocol* protocol : mpProtocol)
        if (protocol) protocol->attach(session);
}

void Transport::setProtocol(u32 slot, Protocol* protocol) {
    if (slot >= PROTOCOL_NUM) {
        delete protocol;
        return;
    }
    if (mpProtocol[slot] != protocol) delete mpProtocol[slot];
    mpProtocol[slot] = protocol;
    if (protocol && mpSession) protocol->attach(mpSession);
}

void Transport::onRouteOpened(s32 route) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (db && route >= 0 && route < static_cast<s32>(ROUTE_MAX)) db->getRoute(static_cast<u32>(route)).mBandwidth = mBandwidthStart;
    if (route >= 0 && route < static_cast<s32>(ROUTE_MAX)) mRejectCount[route] = 0;
    for (Protocol* protocol : mpProtocol)
        if (protocol) protocol->openRoute(route);
}

void Transport::onRouteClosed(s32 route) {
    for (Protocol* protocol : mpProtocol)
        if (protocol) protocol->closeRoute(route);
    for (ForwardQueue& queue : mForwardQueue)
        if (queue.mRouteIndex == route) queue.reset();
}

void Transport::forwardQueueInfo(u32 index, s32* route, u32* key, u32* interval) const {
    const ForwardQueue& q = mForwardQueue[index < FORWARD_NUM ? index : 0];
    if (route) *route = q.mRouteIndex;
    if (key) *key = q.mRouteKey;
    if (interval) *interval = q.mInterval;
}

void Transport::send(const void* data, u32 length, s32 route, u32 selector, u32 channel, u32 value) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db || route < 0 || route >= static_cast<s32>(ROUTE_MAX)) return;
    Route& r = db->getRoute(static_cast<u32>(route));
    const u32 slot = selector >> 16;
    Protocol* protocol = slot < PROTOCOL_NUM ? mpProtocol[slot] : nullptr;
    if (!protocol) return;
    std::lock_guard<std::recursive_mutex> guard(r.mLock);
    if (!r.isInUse() || r.mError.mNo != 0) return;
    if (!protocol->send(data, length, route, selector & 0xFFFF, channel, value))
        r.setError({ERROR_REFUSED, 0, KZ_NET_NO_NATIVE});
}

// ---- sending ----

void Transport::insert(Schedule* list, const Schedule& entry) {
    u32 at = 0;
    while (at < SCHEDULE_NUM && list[at].mWeight < entry.mWeight) ++at;
    if (at >= SCHEDULE_NUM) return;
    for (u32 i = SCHEDULE_NUM - 1; i > at; --i) list[i] = list[i - 1];
    list[at] = entry;
}

void Transport::update() {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db) return;
    const u64 now = KzNetClock::currentTime();
    const u32 elapsed = static_cast<u32>(std::min<u64>(now - mLastUpdate, 1000));
    mLastUpdate = now;
    db->mBroadcastSend.update(elapsed);
    db->mBroadcastRecv.update(elapsed);
    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        Route& r = db->getRoute(i);
        if (r.isInUse()) r.update(elapsed);
    }
    for (u32 i = 0; i < ROUTE_MAX; ++i) {
        Route& r = db->getRoute(i);
        if (r.isInUse() && r.mEstablished && r.mForwardNum == 0) adaptBandwidth(r);
    }
    sendBroadcast();
    for (u32 i = 0; i < ROUTE_MAX; ++i) sendDatagram(static_cast<s32>(i));
    for (Protocol* protocol : mpProtocol)
        if (protocol) protocol->update();
}

void Transport::finishAndSend(SendBuilder& builder, s32 peer, Route* route) {
    if (route) route->onDatagramSent(builder.usedBytes());
    const u32 padding = mpSession ? mpSession->nextRandom() : 0;
    const u32 length = builder.finish(mKeyBlock, padding);
    if (mpLink) mpLink->send(peer, builder.data(), length);
    builder.end();
}

bool Transport::offerFrames(SendBuilder& builder, Route& r, s32 index, u32 budget) {
    bool any = false;
    const bool forwarded = r.mForwardNum != 0;
    for (s32 slot = PROTOCOL_NUM - 1; slot >= 0; --slot) {
        Protocol* protocol = mpProtocol[slot];
        if (!protocol || protocol->isBroadcast()) continue;
        FrameHeader header;
        header.build(r, *mpSession);
        header.setSlot(static_cast<u32>(slot));
        if (builder.spaceLeft() < static_cast<s32>(header.size())) continue;
        if (!header.reserve(builder.first())) continue;
        builder.mark();
        const u32 used = builder.usedBytes();
        u32 limit = budget > used ? budget - used : 0;
        if (forwarded) limit = std::min<u32>(limit, 256 > header.size() ? 256 - header.size() : 0);
        if (protocol->write(index, builder, limit, &r)) {
            header.setLengths(builder.section1Length(), builder.section2Length());
            r.onFrameSent(builder.section1Length());
            header.mSequence = r.mSendSequence++;
            any = true;
        }
        header.write(builder.first());
    }
    return any;
}

void Transport::sendDatagram(s32 d) {
    SessionDatabase* db = mpSession->getDatabase();
    Route& D = db->getRoute(static_cast<u32>(d));
    if (!D.mLinked || D.mError.mNo != 0 || D.mSendDebt > 0) return;
    const u64 now = KzNetClock::currentTime();
    SendBuilder& builder = mBuilder;
    builder.begin(D.mDatagramSize);
    const u32 perSecond = std::clamp<u32>(mIntervalMax, 1, 1000);
    const u32 budget = std::min<u32>(D.mDatagramSize, (D.mBandwidth / 8) / (1000 / perSecond));

    Schedule list[SCHEDULE_NUM];
    if (D.mForwardNum == 0) {
        for (u32 i = 0; i < ROUTE_MAX; ++i) {
            Route& R = db->getRoute(i);
            if (R.mDirectIndex != d || !R.isInUse()) continue;
            insert(list, {R.mPeerKey, R.mWeight, static_cast<s32>(i), -1});
            R.mWeight = R.mWeight * 15 / 16;
        }
    }
    for (u32 q = 0; q < FORWARD_NUM; ++q) {
        ForwardQueue& queue = mForwardQueue[q];
        if (queue.mRouteIndex != d) continue;
        if (!D.mLinked || D.mForwardNum != 0) {
            queue.reset();
        } else if (queue.getCount() > 0 || queue.mPriority >= 10) {
            insert(list, {queue.mRouteKey, static_cast<u32>(queue.mPriority), -1, static_cast<s32>(q)});
            queue.mPriority = queue.mPriority * 15 / 16;
        } else {
            queue.reset();
        }
    }

    u32 frames = 0;
    for (u32 e = 0; e < SCHEDULE_NUM && list[e].mWeight != 0xFFFFFFFFu; ++e) {
        const Schedule& entry = list[e];
        if (entry.mQueue >= 0) {
            ForwardQueue& queue = mForwardQueue[entry.mQueue];
            if (queue.mLastSend != 0) {
                const u32 since = static_cast<u32>(now - queue.mLastSend);
                queue.mInterval = queue.mInterval == 0 ? since : (since + queue.mInterval * 15) / 16;
                queue.mLastSend = 0;
            }
            if (queue.getCount() >= 3) {
                const s32 a = queue.seek(0), b = queue.seek(1), c = queue.seek(2);
                const s32 bytes = a + b + c;
                if (a >= 0 && b >= 0 && c >= 0 && builder.spaceLeft() >= bytes) {
                    queue.mPriority += bytes;
                    queue.mLastSend = now;
                    for (s32 k = 0; k < 3; ++k) {
                        queue.seek(0);
                        queue.peekTo(&builder.first());
                        queue.drop();
                    }
                    ++frames;
                }
            }
        } else if (entry.mRoute >= 0) {
            Route& R = db->getRoute(static_cast<u32>(entry.mRoute));
            R.sampleInterval();
            bool offer = R.mSendElapse >= mIntervalMin && R.mSendElapse >= (R.mRecvElapse / 4096) * 64;
            if (offer && R.mForwardNum != 0)
                offer = R.mEstablished ? R.mSendElapse >= 2 * R.mIntervalAverage + R.RttQ3 / 4 : R.mSendElapse >= 256;
            if (offer && offerFrames(builder, R, entry.mRoute, budget)) ++frames;
        }
        if (budget < builder.usedBytes()) break;
    }
    if (frames > 0 || D.mSendIdle > 1000) {
        finishAndSend(builder, D.mPeerId, &D);
    } else {
        builder.end();
    }
}

void Transport::sendBroadcast() {
    SessionDatabase* db = mpSession->getDatabase();
    SendBuilder& builder = mBuilder;
    builder.begin(BROADCAST_SIZE);
    bool any = false;
    for (s32 slot = PROTOCOL_NUM - 1; slot >= 0; --slot) {
        Protocol* protocol = mpProtocol[slot];
        if (!protocol || !protocol->isBroadcast()) continue;
        FrameHeader header;
        header.setSlot(static_cast<u32>(slot));
        header.mSenderKey = db->mSelfKey;
        if (builder.spaceLeft() <= 15 || builder.spaceLeft() < static_cast<s32>(header.size())) continue;
        if (!header.reserve(builder.first())) continue;
        builder.mark();
        if (protocol->write(0, builder, BROADCAST_SIZE, nullptr)) {
            header.setLengths(builder.section1Length(), builder.section2Length());
            db->mBroadcastSend.add(builder.section1Length());
            header.mSequence = mBroadcastSendSequence++;
            any = true;
        }
        header.write(builder.first());
    }
    if (any) {
        finishAndSend(builder, -1, nullptr);
    } else {
        builder.end();
    }
}

// ---- bandwidth ----

u32 Transport::adaptBandwidth(Route& r) {
    const f32 excess = r.SendLoss - std::min(r.BaseLoss, 0.15f);
    if (r.mCongestionHold < 0) {
        r.mCongestionStage = 0;
        if (excess > 0.05f || r.Iqr >= 256 || (r.Iqr >= 96 && r.RttQ3 <= 2 * r.Iqr) || (r.Rtt >= 96 && r.RttQ3 < r.Rtt))
            r.mCongestionHold = 8000;
    }
    if (r.mCongestionHold >= 0) {
        u32 b = r.mBandwidth;
        if (r.mCongestionStage == 0) {
            r.mCongestionStage = 1;
            b = static_cast<u32>(static_cast<u64>(b) * 8 / 10);
        }
        if (r.mCongestionStage < 2 && excess > 0.15f) {
            r.mCongestionStage = 2;
            b = static_cast<u32>(static_cast<u64>(b) * 8 / 10);
        }
        b = std::max(b, mBandwidthMin);
        if (b != r.mBandwidth) r.mBandwidth = b;
    } else if (r.mRaiseHold < 0 && r.mRecvIdle < 1000 &&
               r.mUsage > (r.mBandwidth >= mBandwidthTarget ? 0.5f : 0.0f)) {
        u32 b = r.mBandwidth;
        if (excess <= 0.0f && r.RttQ3 >= r.Rtt && r.RttQ3 / 2 > r.Iqr) b = b + b / 8;
        b = std::min(b, mBandwidthMax);
        if (b != r.mBandwidth) {
            r.mRaiseHold = 4000;
            r.mBandwidth = b;
        }
    }
    return r.mBandwidth;
}

// ---- receiving ----

s32 Transport::memberRoute(u32 member) const {
    SessionDatabase* db = mpSession->getDatabase();
    if (member >= SessionDatabase::MEMBER_MAX || !db->isMemberValid(member)) return -1;
    const s32 route = db->getMember(member).RouteIndex;
    return route >= 0 && route < static_cast<s32>(ROUTE_MAX) ? route : -1;
}

s32 Transport::originRoute(const FrameHeader& h) const {
    SessionDatabase* db = mpSession->getDatabase();
    if (h.mFlags & FrameHeader::FLAG_SENDER_ID) {
        KzNetUniqueId id;
        h.getSenderId(&id);
        return db->findRouteById(id);
    }
    return db->findRouteByKey(h.mSenderKey);
}

s32 Transport::destinationRoute(const FrameHeader& h) const {
    SessionDatabase* db = mpSession->getDatabase();
    if (h.mFlags & FrameHeader::FLAG_DEST_ID) {
        KzNetUniqueId id;
        h.getDestId(&id);
        return db->findRouteById(id);
    }
    return db->findRouteByKey(h.mDestKey);
}

bool Transport::isForMe(const FrameHeader& h) const {
    if (h.mFlags & FrameHeader::FLAG_DEST_ID) {
        KzNetUniqueId id;
        h.getDestId(&id);
        return id.isSet() && id.equals(mpSession->getOwnId());
    }
    return h.mDestKey == mpSession->getDatabase()->mSelfKey;
}

void Transport::reject(s32 physical) {
    ++mRejected;
    if (physical < 0 || physical >= static_cast<s32>(ROUTE_MAX)) return;
    // Once per route: a peer that keeps sending bad datagrams does not fill
    // the log, and the link stays up for its good ones.
    if (++mRejectCount[physical] != REJECT_REPORT) return;
    std::fprintf(stderr, "network: dropping forged or malformed datagrams on route %d\n", static_cast<int>(physical));
}

void Transport::receive(const void* bytes, u32 length, s32 peer) {
    if (!mpSession || !mpSession->getDatabase()) return;
    if (mpSession->mDriver.getState() == SessionDriver::STATE_LEAVING) return;
    SessionDatabase* db = mpSession->getDatabase();
    // A datagram from a peer no route knows is not looked at further.
    const s32 physical = db->findRouteByPeer(peer);
    if (physical < 0 || physical >= static_cast<s32>(ROUTE_MAX)) return;
    ReceiveBuilder& in = mReceiver;
    if (!in.begin(bytes, length) || !in.unpack(mKeyBlock)) {
        reject(physical);
        return;
    }
    db->getRoute(static_cast<u32>(physical)).mRecvIdle = 0;
    while (in.remaining() > Datagram::PAD_RESERVE) {
        const u32 frameStart = in.position();
        FrameHeader h;
        if (!h.read(in)) {
            reject(physical);
            break;
        }
        const u32 bodyStart = in.position();
        const u32 frameEnd = bodyStart + h.mLength1 + h.mLength2;
        bool goOn;
        if (h.mHopsLeft != 0) {
            goOn = receiveTransit(h, physical, in, frameStart);
        } else {
            Protocol* protocol = mpProtocol[h.getSlot()];
            if (!protocol) break;
            in.setEnd(bodyStart + h.mLength1);
            goOn = protocol->isBroadcast() ? receiveBroadcast(h, physical, in) : receiveUnicast(h, physical, in);
        }
        if (!goOn) {
            reject(physical);
            break;
        }
        // Whatever the reader took, the next frame starts behind both sections.
        if (!in.resume(frameEnd)) break;
    }
}

// A frame names its originator and the members it passed through; both are
// checked against the link it came in on, so that no member can pass its
// frames off as another's. Without hops the originator is the physical
// sender. With hops the last hop is a bound member whose route is the
// physical sender, and no hop is this peer, the originator or a member
// named twice.
bool Transport::pathHolds(const FrameHeader& h, s32 sender, s32 physical) const {
    if (h.mHopCount == 0) return sender == physical;
    if (sender == physical || h.mHopCount > FrameHeader::HOP_MAX) return false;
    SessionDatabase* db = mpSession->getDatabase();
    const s32 self = db->getSelfIndex();
    const s32 senderMember = db->getRoute(static_cast<u32>(sender)).mMemberIndex;
    u32 seen = 0;
    for (u32 i = 0; i < h.mHopCount; ++i) {
        const u32 member = h.mHop[i];
        if (member >= SessionDatabase::MEMBER_MAX || !db->isMemberValid(member)) return false;
        if (static_cast<s32>(member) == self || static_cast<s32>(member) == senderMember) return false;
        if (seen & (1u << member)) return false;
        seen |= 1u << member;
    }
    return memberRoute(h.mHop[h.mHopCount - 1]) == physical;
}

bool Transport::receiveUnicast(const FrameHeader& h, s32 physical, ReceiveBuilder& in) {
    SessionDatabase* db = mpSession->getDatabase();
    s32 s;
    if (h.mFlags & FrameHeader::FLAG_SENDER_ID) {
        KzNetUniqueId id;
        h.getSenderId(&id);
        s = db->findRouteById(id);
        if (s >= 0 && db->getRoute(static_cast<u32>(s)).mEstablished) s = -1;
    } else {
        s = db->findRouteByKey(h.mSenderKey);
    }
    if (s < 0 || s >= static_cast<s32>(ROUTE_MAX)) return false;
    if (!pathHolds(h, s, physical)) return false;
    if (!isForMe(h)) return true;
    Route& S = db->getRoute(static_cast<u32>(s));
    if (h.mSequence <= S.mRecvSequence) return true;
    if (S.mRecvSequence != 0 && h.mSequence - S.mRecvSequence > SEQUENCE_WINDOW) {
        reject(physical);
        return true;
    }
    S.mRecvSequence = h.mSequence;
    S.onFrameReceived(h.mSequence, h.mLength1, h.mHopCount + 1u);
    Protocol* protocol = mpProtocol[h.getSlot()];
    if (!protocol->isSystem() && S.mMemberIndex < 0) return true;
    if (h.mFlags & FrameHeader::FLAG_HEARD) S.mHeardIdle = 0;
    // A frame that found its way over other members while the direct link
    // is silent shows a path back: the route takes it reversed.
    if (h.mHopCount > 0 && S.mForwardNum == 0 && std::max(S.mRecvIdle, S.mHeardIdle) > REVERSE_PATH_IDLE) {
        Connect* connect = mpSession->getConnect();
        const u32 n = std::min<u32>(h.mHopCount, FrameHeader::HOP_MAX);
        u8 reversed[FrameHeader::HOP_MAX];
        for (u32 i = 0; i < n; ++i) reversed[i] = h.mHop[n - 1 - i];
        const Route& P = db->getRoute(static_cast<u32>(physical));
        if (connect && connect->setPath(s, physical, P.mIntervalAverage, reversed, n))
            S.mDetourTime = KzNetClock::currentTime() + REVERSE_PATH_REVIEW;
    }
    protocol->read(s, in);
    return true;
}

bool Transport::receiveBroadcast(const FrameHeader& h, s32 physical, ReceiveBuilder& in) {
    SessionDatabase* db = mpSession->getDatabase();
    if (h.mFlags & FrameHeader::FLAG_SENDER_ID) return false;
    if (db->findRouteByKey(h.mSenderKey) != physical) return false;
    Route& P = db->getRoute(static_cast<u32>(physical));
    if (h.mSequence < P.mBroadcastRecvSequence) return false;
    P.mBroadcastRecvSequence = h.mSequence;
    db->mBroadcastRecv.add(h.mLength1);
    mpProtocol[h.getSlot()]->read(physical, in);
    return true;
}

bool Transport::receiveTransit(const FrameHeader& h, s32 physical, ReceiveBuilder& in, u32) {
    SessionDatabase* db = mpSession->getDatabase();
    const u32 c = h.mHopCount, r = h.mHopsLeft;
    if (r > c || c == 0) return false;
    const s32 previous = r == c ? originRoute(h) : memberRoute(h.mHop[c - r - 1]);
    if (previous != physical) return false;
    if (static_cast<s32>(h.mHop[c - r]) != db->getSelfIndex()) return false;
    const s32 next = r > 1 ? memberRoute(h.mHop[c - r + 1]) : destinationRoute(h);
    if (next < 0 || next >= static_cast<s32>(ROUTE_MAX) || db->getRoute(static_cast<u32>(next)).mForwardNum != 0)
        return true;
    queueFrame(h, next, in);
    return true;
}

bool Transport::queueFrame(const FrameHeader& h, s32 next, ReceiveBuilder& in) {
    const u32 key = h.mSenderKey ^ h.mDestKey;
    ForwardQueue* queue = nullptr;
    for (ForwardQueue& q : mForwardQueue)
        if (q.mRouteIndex == next && q.mRouteKey == key) queue = &q;
    if (!queue) {
        for (ForwardQueue& q : mForwardQueue) {
            if (q.mRouteIndex != -1) continue;
            q.mRouteIndex = next;
            q.mRouteKey = key;
            q.mPriority = 0;
            queue = &q;
            break;
        }
    }
    BlockPool* pool = mpSession->getPool();
    if (queue && !queue->isSetup() && pool) queue->setup(pool, FORWARD_SLOTS, queue->mSlot);
    FrameHeader forward = h;
    if (queue && queue->isSetup() && queue->getCount() <= 17 &&
        queue->prepareRecords(forward.size() + h.mLength1 + h.mLength2, 3)) {
        forward.mHopsLeft = static_cast<u8>(h.mHopsLeft - 1);
        u8 header[1024];
        const u32 n = forward.writeTo(header, sizeof(header));
        u8 section[512];
        const u32 length1 = h.mLength1, length2 = h.mLength2;
        if (n == 0 || !in.read(section, length1)) return false;
        queue->push(header, n);
        queue->push(section, length1);
        if (!in.read(section, length2)) {
            queue->push(nullptr, 0);
            return false;
        }
        queue->push(section, length2);
        return true;
    }
    in.skip(h.mLength1 + h.mLength2);
    return false;
}

}  // namespace nNetwork
