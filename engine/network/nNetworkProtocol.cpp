#include "engine/network/nNetworkProtocol.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetByteOrder.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network/nNetworkDatagram.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"

KZ_DTI_DEFINE_NAMED(nNetwork::Protocol, "nNetwork::Protocol", KzObject, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(nNetwork::ProtocolStandard, "nNetwork::ProtocolStandard", nNetwork::Protocol, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::ProtocolStandard::Queue, "nNetwork::ProtocolStandard::Queue", KzObject, 0, 0, false);
KZ_DTI_DEFINE_NAMED(nNetwork::ProtocolMinimum, "nNetwork::ProtocolMinimum", nNetwork::Protocol, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::ProtocolBroadcast, "nNetwork::ProtocolBroadcast", nNetwork::Protocol, 0, 0, true);

namespace nNetwork {

namespace {
u16 distance(u16 from, u16 to) { return static_cast<u16>(to - from); }
}  // namespace

// ---- base ----

Route* Protocol::route(s32 index) const {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db || index < 0 || index >= static_cast<s32>(ROUTE_MAX)) return nullptr;
    return &db->getRoute(static_cast<u32>(index));
}

void Protocol::deliverMessage(u32 channel, s32 routeIndex, const void* data, u32 length) {
    if (!mpSession) return;
    if (mpSession->deliver(channel, routeIndex, data, length)) return;
    if (Route* r = route(routeIndex)) r->setError({ERROR_REFUSED, 0, KZ_NET_NO_NATIVE});
}

// ---- standard ----

void ProtocolStandard::Descriptor::store(u8* out) const {
    out[0] = mFlags;
    out[1] = mLength;
    out[2] = mPriority;
    out[3] = mSendCount;
    std::memcpy(out + 4, &mAgeLast, 2);
    std::memcpy(out + 6, &mAgeFirst, 2);
    std::memcpy(out + 8, &mEnqueueTime, 4);
}

void ProtocolStandard::Descriptor::load(const u8* in) {
    mFlags = in[0];
    mLength = in[1];
    mPriority = in[2];
    mSendCount = in[3];
    std::memcpy(&mAgeLast, in + 4, 2);
    std::memcpy(&mAgeFirst, in + 6, 2);
    std::memcpy(&mEnqueueTime, in + 8, 4);
}

void ProtocolStandard::Queue::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    BlockQueue::createProperty(list);
    list->add(P::field("mHeadSequence", 0, this, &mHeadSequence));
    list->add(P::field("mTailSequence", 0, this, &mTailSequence));
    list->add(P::field("mSendSequence", 0, this, &mSendSequence));
    list->add(P::field("mRecvSequence", 0, this, &mRecvSequence));
}

void ProtocolStandard::Queue::reset() {
    clear();
    mHeadSequence = mTailSequence = 1;
    mSendSequence = mRecvSequence = 0;
    mAckDue = 0;
    mDropThreshold = 0;
    mAverageWrite = 256;
    std::memset(mChannelBytes, 0, sizeof(mChannelBytes));
}

ProtocolStandard::ProtocolStandard(const char*, bool system) { mSystem = system ? 1 : 0; }

ProtocolStandard::~ProtocolStandard() {
    for (s32 r = 0; r < static_cast<s32>(ROUTE_MAX); ++r) closeRoute(r);
}

void ProtocolStandard::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mRedundancy", 0, this, &mRedundancy));
    list->add(P::group("QUEUE"));
    list->add(P::array("mQueue", 0, this, mQueue, ROUTE_MAX));
    list->add(P::groupEnd());
}

void ProtocolStandard::openRoute(s32 r) {
    if (r < 0 || r >= static_cast<s32>(ROUTE_MAX)) return;
    BlockPool* pool = mpSession ? mpSession->getPool() : nullptr;
    Queue& queue = mQueue[r];
    if (!queue.isSetup() && pool) queue.setup(pool, QUEUE_SLOTS, queue.mSlot);
    Reassembly& re = mReassembly[r];
    if (!re.mpBlock && pool) re.mpBlock = static_cast<u8*>(pool->takeBlock());
    re.mOverflow = false;
}

void ProtocolStandard::closeRoute(s32 r) {
    if (r < 0 || r >= static_cast<s32>(ROUTE_MAX)) return;
    mQueue[r].reset();
    Reassembly& re = mReassembly[r];
    clearReassembly(re);
    if (re.mpBlock && mpSession && mpSession->getPool()) mpSession->getPool()->giveBlock(re.mpBlock);
    re.mpBlock = nullptr;
    re.mOverflow = false;
}

bool ProtocolStandard::pushRecord(Queue& queue, const Descriptor& d, const void* payload, u32 length) {
    if (!queue.prepareRecords(Descriptor::SIZE + length, 2)) return false;
    u8 bytes[Descriptor::SIZE];
    d.store(bytes);
    return queue.push(bytes, Descriptor::SIZE) && queue.push(payload, length);
}

bool ProtocolStandard::send(const void* data, u32 length, s32 r, u32 flags, u32 channel, u32 value) {
    if (r < 0 || r >= static_cast<s32>(ROUTE_MAX) || (length && !data)) return false;
    Queue& queue = mQueue[r];
    if (!queue.isSetup()) return false;
    const bool reliable = (flags & SEND_RELIABLE) != 0;
    const u32 priority = flags & SEND_PRIORITY;
    if (!reliable && priority * 1024 + 960 <= queue.mDropThreshold) return true;
    Descriptor d;
    d.mPriority = static_cast<u8>(priority);
    d.mEnqueueTime = static_cast<u32>(KzNetClock::currentTime());
    const u8 c = static_cast<u8>(channel & 0x0F);
    u8 marker[4];
    if ((flags & SEND_START) && reliable) {
        d.mFlags = static_cast<u8>(c | REC_RELIABLE | REC_FIRST);
        d.mLength = LENGTH_START;
        putBig32(marker, value);
        ++queue.mTailSequence;
        if (!pushRecord(queue, d, marker, 4)) return false;
    }
    u8 dataFlags = static_cast<u8>(c | REC_FIRST);
    if (length > PIECE_MAX) dataFlags |= REC_FRAGMENT;
    if (reliable) dataFlags |= REC_RELIABLE;
    if (flags & SEND_MARK) dataFlags |= REC_MARK;
    const u8* bytes = static_cast<const u8*>(data);
    u32 offset = 0;
    do {
        const u32 piece = std::min(length - offset, PIECE_MAX);
        d.mFlags = dataFlags;
        d.mLength = static_cast<u8>(piece);
        if (reliable) {
            ++queue.mTailSequence;
        } else {
            queue.mChannelBytes[priority] += piece;
        }
        if (!pushRecord(queue, d, bytes + offset, piece)) {
            if (!reliable) queue.mChannelBytes[priority] -= piece;
            return false;
        }
        offset += piece;
    } while (offset < length);
    if (length > PIECE_MAX) {
        d.mFlags = static_cast<u8>(c | REC_RELIABLE | REC_FIRST);
        d.mLength = LENGTH_END;
        putBig32(marker, length);
        ++queue.mTailSequence;
        if (!pushRecord(queue, d, marker, 4)) return false;
    }
    return true;
}

bool ProtocolStandard::write(s32 r, SendBuilder& builder, u32 limit, Route* record) {
    if (r < 0 || r >= static_cast<s32>(ROUTE_MAX)) return false;
    Queue& queue = mQueue[r];
    const u64 now = KzNetClock::currentTime();

    // The drop threshold: how much of the unreliable backlog the average
    // write leaves no room for, lowest priorities first.
    u32 threshold = 16384;
    u32 budget = queue.mAverageWrite;
    for (s32 p = 15; p >= 0; --p) {
        const u32 bytes = queue.mChannelBytes[p];
        if (budget >= bytes) {
            budget -= bytes;
            threshold -= 1024;
        } else {
            threshold -= static_cast<u32>(static_cast<u64>(budget) * 1024 / bytes);
            break;
        }
    }
    queue.mDropThreshold = threshold;

    const u32 resendDelay = record ? std::min<u32>(record->RttQ3, 1024) : 1024;
    u32 extra = 0;
    if (record) {
        s32 level = static_cast<s32>(record->SendLoss * 16.0f + static_cast<f32>(resendDelay) / 256.0f);
        level = std::max(level, static_cast<s32>(mRedundancy));
        const f32 usage = record->mUsage;
        extra = (level >= 1 && usage < 0.9f) + (level >= 2 && usage < 0.7f) + (level >= 3 && usage < 0.5f);
    }

    const s32 space = std::min<s32>(builder.spaceLeft(), static_cast<s32>(std::min<u32>(limit, 0x7FFFFFFF)));
    if (space < 6) return false;
    u32 room = static_cast<u32>(space - 6);

    struct Pick {
        s32 index;
        u8 flags;
        u8 length;
        u32 payload;
    };
    Pick picks[RECORD_MAX];
    u32 pickCount = 0;
    u32 reliableBytes = 0;
    u16 firstSequence = 0;
    u16 s = queue.mHeadSequence;
    const s32 pairs = queue.getCount() / 2;
    for (s32 k = 0; k < pairs && k < static_cast<s32>(WALK_MAX) && pickCount < RECORD_MAX; ++k) {
        const s32 descIndex = 2 * k;
        if (queue.seek(descIndex) != static_cast<s32>(Descriptor::SIZE)) break;
        u8 raw[Descriptor::SIZE];
        u32 rawLength = Descriptor::SIZE;
        queue.peek(raw, &rawLength);
        Descriptor d;
        d.load(raw);
        const bool reliable = (d.mFlags & REC_RELIABLE) != 0;
        const u16 sequence = s;
        if (reliable) ++s;
        if (distance(queue.mHeadSequence, sequence) > distance(queue.mHeadSequence, queue.mSendSequence)) break;
        const u32 age = static_cast<u32>(now - d.mEnqueueTime) & 0xFFFFFFFFu;
        const u32 payload = (d.mLength == LENGTH_START || d.mLength == LENGTH_END) ? 4u : d.mLength;
        bool picked = false;
        bool changed = false;
        if (reliable) {
            picked = d.mSendCount <= extra || age >= static_cast<u32>(d.mAgeLast) + resendDelay;
        } else if (d.mSendCount == 0 && d.mPriority < 16) {
            mRandom ^= mRandom << 13;
            mRandom ^= mRandom >> 17;
            mRandom ^= mRandom << 5;
            const u32 draw = mRandom % 1024 + d.mPriority * 1024u;
            if (!(d.mFlags & REC_FRAGMENT) && (draw <= queue.mDropThreshold || age > 512)) {
                queue.mChannelBytes[d.mPriority] -= std::min(queue.mChannelBytes[d.mPriority], payload);
                d.mPriority = 16;
                d.mSendCount = 1;
                changed = true;
            } else {
                picked = true;
            }
        }
        if (picked) {
            if (payload + 2 > room) break;
            room -= payload + 2;
            if (pickCount == 0) firstSequence = sequence;
            picks[pickCount++] = {descIndex, d.mFlags, d.mLength, payload};
            if (reliable) {
                queue.mSendSequence = static_cast<u16>(sequence + 1);
                reliableBytes += payload + 2;
            } else {
                queue.mSendSequence = sequence;
                queue.mChannelBytes[d.mPriority] -= std::min(queue.mChannelBytes[d.mPriority], payload);
            }
            d.mAgeLast = static_cast<u16>(std::min<u32>(age, 0xFFFF));
            if (d.mSendCount == 0) {
                d.mSendCount = 1;
                d.mAgeFirst = d.mAgeLast;
            } else {
                d.mSendCount = d.mSendCount == 255 ? 16 : static_cast<u8>(d.mSendCount + 1);
            }
            d.mFlags = static_cast<u8>(d.mFlags & ~REC_FIRST);
            changed = true;
        }
        if (changed) {
            d.store(raw);
            u32 n = Descriptor::SIZE;
            queue.seek(descIndex);
            queue.poke(raw, &n);
        }
    }
    const s64 unused = static_cast<s64>(limit) - static_cast<s64>(reliableBytes);
    queue.mAverageWrite = static_cast<u32>((static_cast<u64>(queue.mAverageWrite) * 15 + static_cast<u64>(std::max<s64>(unused, 0))) / 16);
    if (pickCount == 0 && queue.mAckDue == 0) return false;

    KzMemoryStream& out = builder.first();
    u8 head[6];
    head[0] = static_cast<u8>(firstSequence >> 8);
    head[1] = static_cast<u8>(firstSequence);
    head[2] = static_cast<u8>(queue.mRecvSequence >> 8);
    head[3] = static_cast<u8>(queue.mRecvSequence);
    const u64 owed = now - queue.mAckDue;
    head[4] = static_cast<u8>(queue.mAckDue > 1 && owed < 4064 ? owed / 16 : 255);
    head[5] = static_cast<u8>(pickCount);
    out.write(head, 6);
    for (u32 i = 0; i < pickCount; ++i) {
        const u8 recordHead[2] = {picks[i].flags, picks[i].length};
        out.write(recordHead, 2);
        queue.seek(picks[i].index + 1);
        queue.peekTo(&out);
    }
    queue.mAckDue = 0;
    return true;
}

void ProtocolStandard::clearReassembly(Reassembly& re) {
    if (re.mpHeap) {
        if (KzAllocator* heap = getAllocator(KzMemoryAllocator::NETWORK)) heap->free(re.mpHeap);
        re.mpHeap = nullptr;
    }
    re.mLength = 0;
    re.mTag = 0;
    re.mStart = 0;
    re.mTooLong = false;
}

void ProtocolStandard::append(s32, Reassembly& re, u16 tag, ReceiveBuilder& in, u32 n) {
    if (re.mOverflow || !re.mpBlock) {
        in.skip(n);
        return;
    }
    if (re.mTag != 0 && tag != re.mTag) clearReassembly(re);
    re.mTag = tag;
    if (re.mTooLong || re.mLength + n > REASSEMBLY_MAX) {
        // A message longer than the reassembly buffer is dropped whole.
        re.mLength = 0;
        re.mTooLong = true;
        in.skip(n);
        return;
    }
    if (!re.mpHeap && re.mLength + n > BlockPool::BLOCK_SIZE) {
        KzAllocator* heap = getAllocator(KzMemoryAllocator::NETWORK);
        re.mpHeap = heap ? static_cast<u8*>(heap->alloc(REASSEMBLY_MAX, 16)) : nullptr;
        if (!re.mpHeap) {
            re.mOverflow = true;
            in.skip(n);
            return;
        }
        std::memcpy(re.mpHeap, re.mpBlock, re.mLength);
    }
    u8* target = re.mpHeap ? re.mpHeap : re.mpBlock;
    if (in.read(target + re.mLength, n)) re.mLength += n;
}

void ProtocolStandard::complete(s32 r, Reassembly& re, u32 channel) {
    if (!re.mTooLong) {
        if (re.mStart != 0) {
            Route* rec = route(r);
            SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
            if (rec && db && rec->mMemberIndex >= 0 && rec->mMemberIndex < 16)
                db->getMember(static_cast<u32>(rec->mMemberIndex)).Tag = re.mStart;
        }
        deliverMessage(channel, r, gathered(re), re.mLength);
    }
    clearReassembly(re);
}

void ProtocolStandard::read(s32 r, ReceiveBuilder& in) {
    if (r < 0 || r >= static_cast<s32>(ROUTE_MAX)) return;
    Queue& queue = mQueue[r];
    Reassembly& re = mReassembly[r];
    const u64 now = KzNetClock::currentTime();
    u16 q = in.read16();
    const u16 ack = in.read16();
    const u8 delay = in.read8();
    const u8 count = in.read8();
    if (in.isFailed() || count > RECORD_MAX) return;

    // Acknowledgement: everything up to `ack` has arrived.
    const u16 head = queue.mHeadSequence;
    if (queue.getCount() > 0 && distance(head, ack) < distance(head, queue.mTailSequence)) {
        if (!(delay == 255 && distance(head, queue.mSendSequence) > distance(head, ack)))
            queue.mSendSequence = queue.mTailSequence;
        Route* rec = route(r);
        while (queue.getCount() >= 2) {
            if (queue.seek(0) != static_cast<s32>(Descriptor::SIZE)) break;
            u8 raw[Descriptor::SIZE];
            u32 n = Descriptor::SIZE;
            queue.peek(raw, &n);
            Descriptor d;
            d.load(raw);
            queue.drop();
            queue.drop();
            if (!(d.mFlags & REC_RELIABLE) && d.mSendCount == 0 && d.mPriority < 16)
                queue.mChannelBytes[d.mPriority] -= std::min<u32>(queue.mChannelBytes[d.mPriority], d.mLength);
            bool stop = d.mSendCount == 0;
            if (d.mFlags & REC_RELIABLE) {
                const u16 sequence = queue.mHeadSequence++;
                if (delay != 255 && rec && d.mSendCount != 0) {
                    // The descriptor keeps the low 32 bits of the enqueue
                    // time: the time since is taken modulo 2^32 too.
                    const u32 sinceEnqueue = static_cast<u32>(now) - d.mEnqueueTime;
                    const s64 sample = static_cast<s64>(sinceEnqueue) - d.mAgeFirst - 16 * static_cast<s64>(delay);
                    if (sample > 0) rec->addRttSample(static_cast<u32>(std::min<s64>(sample, 0xFFFFFFFF)));
                }
                if (sequence == ack) stop = true;
            }
            if (stop) break;
        }
    }

    for (u32 i = 0; i < count && !in.isFailed(); ++i) {
        const u8 flags = in.read8();
        const u8 length = in.read8();
        if (in.isFailed()) break;
        const bool reliable = (flags & REC_RELIABLE) != 0;
        u32 payload = length;
        if (length == LENGTH_START || length == LENGTH_END) {
            payload = 4;
        } else if (length > PIECE_MAX) {
            // No record is that long: the rest of the frame cannot be read.
            in.fail();
            break;
        }
        if (reliable && queue.mAckDue == 0) queue.mAckDue = 1;
        const bool inOrder = q == static_cast<u16>(queue.mRecvSequence + 1);
        if (!inOrder) {
            in.skip(payload);
        } else if (length == LENGTH_START) {
            re.mStart = in.read32();
        } else if (length == LENGTH_END) {
            const u32 total = in.read32();
            if (!in.isFailed() && !re.mTooLong && total == re.mLength && (re.mTag == q || re.mTag == 0)) {
                complete(r, re, flags & 0x0F);
            } else {
                clearReassembly(re);
            }
        } else {
            append(r, re, reliable ? 0 : q, in, payload);
            if (!in.isFailed() && !(flags & REC_FRAGMENT)) complete(r, re, flags & 0x0F);
        }
        if (in.isFailed()) break;
        if (inOrder && reliable) {
            queue.mAckDue = (flags & REC_FIRST) ? (now > 1 ? now : 2) : 1;
            ++queue.mRecvSequence;
        }
        if (reliable) ++q;
    }
}

void ProtocolStandard::update() {
    const u64 now = KzNetClock::currentTime();
    for (s32 r = 0; r < static_cast<s32>(ROUTE_MAX); ++r) {
        Queue& queue = mQueue[r];
        if (!queue.isSetup()) continue;
        u32 age = 0;
        while (queue.getCount() >= 2) {
            if (queue.seek(0) != static_cast<s32>(Descriptor::SIZE)) break;
            u8 raw[Descriptor::SIZE];
            u32 n = Descriptor::SIZE;
            queue.peek(raw, &n);
            Descriptor d;
            d.load(raw);
            if (!(d.mFlags & REC_RELIABLE) && d.mSendCount != 0) {
                queue.drop();
                queue.drop();
                continue;
            }
            age = static_cast<u32>(static_cast<u32>(now) - d.mEnqueueTime);
            break;
        }
        if (Route* rec = route(r)) rec->noteQueueDelay(age);
    }
}

// ---- minimum ----

void ProtocolMinimum::closeRoute(s32 r) {
    if (r >= 0 && r < static_cast<s32>(ROUTE_MAX)) mSlot[r].mLength = 0;
}

bool ProtocolMinimum::send(const void* data, u32 length, s32 r, u32, u32 channel, u32) {
    if (r < 0 || r >= static_cast<s32>(ROUTE_MAX) || length > DATA_MAX || (length && !data)) return false;
    Slot& slot = mSlot[r];
    slot.mChannel = static_cast<u8>(channel & 0x0F);
    slot.mLength = static_cast<u8>(length);
    if (length) std::memcpy(slot.mData, data, length);
    return true;
}

bool ProtocolMinimum::write(s32 r, SendBuilder& builder, u32, Route*) {
    if (r < 0 || r >= static_cast<s32>(ROUTE_MAX)) return false;
    Slot& slot = mSlot[r];
    if (slot.mLength == 0) return false;
    if (builder.spaceLeft() < static_cast<s32>(slot.mLength) + 2) {
        slot.mLength = 0;
        return false;
    }
    const u8 head[2] = {slot.mChannel, slot.mLength};
    builder.first().write(head, 2);
    builder.first().write(slot.mData, slot.mLength);
    slot.mLength = 0;
    return true;
}

void ProtocolMinimum::read(s32 r, ReceiveBuilder& in) {
    const u8 channel = in.read8();
    const u8 length = in.read8();
    u8 data[DATA_MAX];
    if (!in.read(data, length)) return;
    deliverMessage(channel & 0x0F, r, data, length);
}

// ---- broadcast ----

bool ProtocolBroadcast::send(const void* data, u32 length, s32, u32, u32 channel, u32) {
    if (length > 255 || (length && !data) || mLength + 2 + length > BUFFER_SIZE) return true;
    mLast = mLength;
    mBuffer[mLength++] = static_cast<u8>(channel & 0x0F);
    mBuffer[mLength++] = static_cast<u8>(length);
    if (length) std::memcpy(mBuffer + mLength, data, length);
    mLength += length;
    return true;
}

bool ProtocolBroadcast::write(s32, SendBuilder& builder, u32, Route*) {
    if (mLength == 0) return false;
    if (builder.spaceLeft() < static_cast<s32>(mLength)) {
        mLength = 0;
        return false;
    }
    mBuffer[mLast] |= LAST_RECORD;
    builder.first().write(mBuffer, mLength);
    mLength = 0;
    return true;
}

void ProtocolBroadcast::read(s32 r, ReceiveBuilder& in) {
    for (;;) {
        const u8 channel = in.read8();
        const u8 length = in.read8();
        u8 data[256];
        if (!in.read(data, length)) return;
        deliverMessage(channel & 0x0F, r, data, length);
        if (channel & LAST_RECORD) return;
    }
}

}  // namespace nNetwork
