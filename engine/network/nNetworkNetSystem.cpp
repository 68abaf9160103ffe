#include "engine/network/nNetworkNetSystem.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzStream.h"
#include "engine/network/nNetworkPacket.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"

KZ_DTI_DEFINE_NAMED(nNetwork::NetSystemMessage, "nNetwork::NetSystemMessage", cRemoteCall, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_TryConnect, "nNetwork::RpcNetSystem_TryConnect", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_ReqDetour, "nNetwork::RpcNetSystem_ReqDetour", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_AnsDetour, "nNetwork::RpcNetSystem_AnsDetour", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_RouteKey, "nNetwork::RpcNetSystem_RouteKey", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_RouteKeyAck, "nNetwork::RpcNetSystem_RouteKeyAck", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_LinkState, "nNetwork::RpcNetSystem_LinkState", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_Core, "nNetwork::RpcNetSystem_Core", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_HealthCheck, "nNetwork::RpcNetSystem_HealthCheck", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_Entry, "nNetwork::RpcNetSystem_Entry", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_Leave, "nNetwork::RpcNetSystem_Leave", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_Match, "nNetwork::RpcNetSystem_Match", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::RpcNetSystem_Terminate, "nNetwork::RpcNetSystem_Terminate", nNetwork::RpcNetSystem_Match, 0, 0, true);

namespace nNetwork {

namespace {

void writeId(PacketWriter& w, const KzNetUniqueId& id) {
    u8 block[KzNetUniqueId::SIZE] = {};
    id.copyTo(block, sizeof(block));
    for (u8 b : block) w.write8(b);
}

void readId(PacketReader& r, KzNetUniqueId* id) {
    u8 block[KzNetUniqueId::SIZE];
    for (u8& b : block) b = r.read8();
    *id = KzNetUniqueId();
    // An empty kind leaves the id empty; anything else is copied as it came.
    if (block[0] != 0) id->copyFrom(block, sizeof(block));
}

}  // namespace

// ---- the base ----

void NetSystemMessage::writeBody(PacketWriter&) const {}

bool NetSystemMessage::readBody(PacketReader& reader) { return !reader.isError(); }

u32 NetSystemMessage::fromUnits(u32 units) {
    const u64 ms = (static_cast<u64>(units) + 1) * 16;
    return ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(ms);
}

void NetSystemMessage::write(KzStream* stream) const {
    PacketWriter writer(stream);
    writeBody(writer);
    writer.finish();
    mIsCut = writer.isOverflow();
}

void NetSystemMessage::read(KzStream* stream) {
    PacketReader reader(stream);
    mIsMalformed = !readBody(reader) || reader.isError();
}

u32 NetSystemMessage::writeMessage(void* buffer, u32 size, const NetSystemMessage* message) {
    if (!buffer || !message) return 0;
    KzMemoryStream stream(buffer, size, KzMemoryStream::MODE_WRITE);
    message->mIsCut = false;
    if (!cRemoteCall::writeMessage(&stream, message) || message->mIsCut) return 0;
    return stream.tell();
}

NetSystemMessage* NetSystemMessage::readMessage(const void* data, u32 length, const char** reason) {
    const char* why = nullptr;
    NetSystemMessage* message = nullptr;
    if (!data || length < 4) {
        why = "net-system message shorter than its class id";
    } else {
        KzMemoryStream stream(const_cast<void*>(data), length, KzMemoryStream::MODE_READ);
        // Only net-system message classes are made from these peer bytes.
        message = static_cast<NetSystemMessage*>(cRemoteCall::readMessage(&stream, &NetSystemMessage::DTI));
        if (!message) {
            why = "class id names no net-system message that can be made";
        } else if (message->mIsMalformed) {
            why = "malformed net-system message body";
            delete message;
            message = nullptr;
        }
    }
    if (reason) *reason = why;
    return message;
}

// ---- bodies ----

void RpcNetSystem_ReqDetour::writeBody(PacketWriter& w) const { writeId(w, mId); }

bool RpcNetSystem_ReqDetour::readBody(PacketReader& r) {
    readId(r, &mId);
    return !r.isError();
}

void RpcNetSystem_AnsDetour::writeBody(PacketWriter& w) const {
    writeId(w, mId);
    const u32 n = std::min(mHopCount, HOP_MAX);
    w.write8(static_cast<u8>(n));
    w.writeVarUInt(toUnits(mInterval));
    for (u32 i = 0; i < n; ++i) w.write8(mHop[i]);
}

bool RpcNetSystem_AnsDetour::readBody(PacketReader& r) {
    readId(r, &mId);
    mHopCount = r.read8();
    mInterval = fromUnits(r.readVarUInt());
    // A longer path than a route holds, or a hop that is no member index,
    // cannot be taken.
    if (mHopCount > HOP_MAX) return false;
    for (u32 i = 0; i < mHopCount; ++i) {
        mHop[i] = r.read8();
        if (mHop[i] >= SessionDatabase::MEMBER_MAX) return false;
    }
    return !r.isError();
}

void RpcNetSystem_RouteKey::writeBody(PacketWriter& w) const {
    w.write32(mKey);
    for (u8 b : mAddress) w.write8(b);
}

bool RpcNetSystem_RouteKey::readBody(PacketReader& r) {
    mKey = r.read32();
    for (u8& b : mAddress) b = r.read8();
    return !r.isError();
}

void RpcNetSystem_LinkState::writeBody(PacketWriter& w) const {
    for (const Link& link : mLink) {
        w.writeVarUInt(toUnits(link.mInterval));
        w.writeVarUInt(toUnits(link.mRoundTrip));
        w.write8(link.mState);
    }
    const u32 c = std::min(mForwardCount, FORWARD_MAX);
    w.write8(static_cast<u8>(c));
    for (u32 i = 0; i < c; ++i) {
        w.write32(mForward[i].mKey);
        w.writeVarUInt(toUnits(mForward[i].mInterval));
    }
}

bool RpcNetSystem_LinkState::readBody(PacketReader& r) {
    for (Link& link : mLink) {
        link.mInterval = fromUnits(r.readVarUInt());
        link.mRoundTrip = fromUnits(r.readVarUInt());
        link.mState = r.read8();
    }
    mForwardCount = r.read8();
    if (mForwardCount > FORWARD_MAX) return false;
    for (u32 i = 0; i < mForwardCount; ++i) {
        mForward[i].mKey = r.read32();
        mForward[i].mInterval = fromUnits(r.readVarUInt());
    }
    return !r.isError();
}

void RpcNetSystem_LinkState::fill(Session& session) {
    SessionDatabase* db = session.getDatabase();
    Transport* transport = session.getTransport();
    for (Link& link : mLink) link = Link();
    for (Forward& forward : mForward) forward = Forward();
    mForwardCount = 0;
    if (!db) return;
    for (u32 i = 0; i < MEMBER_NUM; ++i) {
        Link& link = mLink[i];
        if (!db->isMemberValid(i)) continue;
        const s32 index = db->getMember(i).RouteIndex;
        if (index < 0 || index >= static_cast<s32>(SessionDatabase::ROUTE_MAX)) continue;
        const Route& route = db->getRoute(static_cast<u32>(index));
        link.mInterval = route.mIntervalAverage;
        link.mRoundTrip = route.RttQ3;
        if (std::max(route.mRecvIdle, route.mHeardIdle) <= IDLE_LIMIT)
            link.mState = static_cast<u8>(std::min<u32>(route.mForwardNum + 1, 0xFF));
    }
    if (!transport) return;
    for (u32 q = 0; q < Transport::FORWARD_NUM && mForwardCount < FORWARD_MAX; ++q) {
        s32 routeIndex = -1;
        u32 key = 0, interval = 0;
        transport->forwardQueueInfo(q, &routeIndex, &key, &interval);
        if (routeIndex < 0 || routeIndex >= static_cast<s32>(SessionDatabase::ROUTE_MAX)) continue;
        if (interval < db->getRoute(static_cast<u32>(routeIndex)).mIntervalAverage) continue;
        mForward[mForwardCount++] = {key, interval};
    }
}

void RpcNetSystem_Core::writeBody(PacketWriter& w) const {
    const u32 n = std::min(mLength, DATA_MAX);
    w.write32(n);
    for (u32 i = 0; i < n; ++i) w.write8(mData[i]);
}

bool RpcNetSystem_Core::readBody(PacketReader& r) {
    mLength = r.read32();
    if (mLength > DATA_MAX) return false;
    for (u32 i = 0; i < mLength && !r.isError(); ++i) mData[i] = r.read8();
    return !r.isError();
}

void RpcNetSystem_HealthCheck::writeBody(PacketWriter& w) const { w.write8(mLoss); }

bool RpcNetSystem_HealthCheck::readBody(PacketReader& r) {
    mLoss = r.read8();
    return !r.isError();
}

void RpcNetSystem_HealthCheck::setLoss(f32 loss) {
    const f32 clamped = std::clamp(loss, 0.0f, 1.0f);
    mLoss = static_cast<u8>(clamped * 255.0f);
}

void RpcNetSystem_Entry::writeBody(PacketWriter& w) const { w.writeBits(mEntered ? 1 : 0, 1); }

bool RpcNetSystem_Entry::readBody(PacketReader& r) {
    mEntered = r.readBits(1) != 0;
    return !r.isError();
}

void RpcNetSystem_Match::writeBody(PacketWriter& w) const {
    w.writeBits(mFlag ? 1 : 0, 1);
    w.writeBits(mMask, 16);
}

bool RpcNetSystem_Match::readBody(PacketReader& r) {
    mFlag = r.readBits(1) != 0;
    mMask = static_cast<u16>(r.readBits(16));
    return !r.isError();
}

void RpcNetSystem_Match::fill(SessionDatabase& db) {
    const bool matched = (db.getState() & SessionDatabase::STATE_MATCH) != 0;
    mFlag = matched;
    mMask = 0;
    for (u32 i = 0; i < SessionDatabase::MEMBER_MAX; ++i) {
        const Member& m = db.getMember(i);
        if (m.getFlag(matched ? Member::FLAG_MATCH : Member::FLAG_ENTRY)) mMask = static_cast<u16>(mMask | (1u << i));
    }
}

void RpcNetSystem_Terminate::fill(SessionDatabase& db) {
    const bool terminated = (db.getState() & SessionDatabase::STATE_TERMINATED) != 0;
    mFlag = terminated;
    mMask = 0;
    for (u32 i = 0; i < SessionDatabase::MEMBER_MAX; ++i) {
        const Member& m = db.getMember(i);
        if (m.getFlag(terminated ? Member::FLAG_TERMINATE : Member::FLAG_MATCH))
            mMask = static_cast<u16>(mMask | (1u << i));
    }
}

}  // namespace nNetwork
