#include "engine/network/nNetworkCallback.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"

namespace nNetwork {

void Callback::Entry::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mBuffering", 0, this, &mBuffering));
    list->add(P::field("mRoute", 0, this, &mRoute));
}

void Callback::Queue::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    BlockQueue::createProperty(list);
    list->add(P::field("mRate", 0, this, &mRate));
    list->add(P::field("mCall", 0, this, &mCall));
}

Callback::Callback(BlockPool* pool) : mpPool(pool) {}

Callback::~Callback() {
    for (u32 i = 0; i < CHANNEL_MAX; ++i) unregisterEntry(i);
    for (Queue& queue : mQueue) queue.clear();
    std::lock_guard<std::recursive_mutex> guard(mSelfLock);
    mSelfQueue.clear();
}

void Callback::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mBuffering", 0, this, &mBuffering));
    list->add(P::field("mSmoothing", 0, this, &mSmoothing));
    list->add(P::field("mSelfBuffering", 0, this, &mSelfBuffering));
    list->add(P::field("mSelfDelay", 0, this, &mSelfDelay));
    list->add(P::field("mSelfBufferSize", 0, this, &mSelfBufferSize));
}

void Callback::registerEntry(u32 channel, CallbackTarget* target, bool buffering, bool route) {
    if (channel >= CHANNEL_MAX) return;
    unregisterEntry(channel);
    if (target) target->addRef();
    mEntry[channel].mpTarget = target;
    mEntry[channel].mBuffering = buffering;
    mEntry[channel].mRoute = route;
}

void Callback::unregisterEntry(u32 channel) {
    if (channel >= CHANNEL_MAX) return;
    Entry& entry = mEntry[channel];
    if (entry.mpTarget) entry.mpTarget->release();
    entry.mpTarget = nullptr;
    entry.mBuffering = false;
    entry.mRoute = false;
}

void Callback::setupQueue(BlockQueue& queue, void** slots) {
    if (!queue.isSetup() && mpPool) queue.setup(mpPool, QUEUE_SLOTS, slots);
}

void Callback::invoke(u32 channel, s32 value, const void* data, u32 length) {
    if (channel >= CHANNEL_MAX) return;
    if (CallbackTarget* target = mEntry[channel].mpTarget) target->invoke(value, data, length);
}

bool Callback::receive(u32 channel, s32 route, s32 tag, const void* data, u32 length) {
    if (channel >= CHANNEL_MAX || route < -1 || route >= static_cast<s32>(ROUTE_MAX)) return false;
    const Entry& entry = mEntry[channel];
    if (!entry.mpTarget) return true;
    const s32 value = entry.mRoute ? route : tag;
    if (route < 0) {
        std::lock_guard<std::recursive_mutex> guard(mSelfLock);
        const bool atOnce = !entry.mBuffering || (!mSelfBuffering && mSelfDelay == 0 && mSelfQueue.getCount() == 0);
        if (atOnce) {
            invoke(channel, value, data, length);
            return true;
        }
        setupQueue(mSelfQueue, mSelfSlot);
        u8 header[SELF_HEADER];
        const u64 now = KzNetClock::currentTime();
        header[0] = static_cast<u8>(channel);
        std::memcpy(header + 1, &value, 4);
        std::memcpy(header + 5, &now, 8);
        if (!mSelfQueue.prepareRecords(SELF_HEADER + length, 2)) return false;
        mSelfQueue.push(header, SELF_HEADER);
        mSelfQueue.push(data, length);
        return true;
    }
    Queue& queue = mQueue[route];
    const bool atOnce = !entry.mBuffering || (!mBuffering && !mSmoothing && queue.getCount() == 0);
    if (atOnce) {
        invoke(channel, value, data, length);
        return true;
    }
    setupQueue(queue, queue.mSlot);
    ++queue.mReceived;
    u8 header[ROUTE_HEADER];
    header[0] = static_cast<u8>(channel);
    std::memcpy(header + 1, &value, 4);
    if (!queue.prepareRecords(ROUTE_HEADER + length, 2)) return false;
    queue.push(header, ROUTE_HEADER);
    queue.push(data, length);
    return true;
}

bool Callback::deliverOne(BlockQueue& queue, u32 headerSize) {
    if (queue.getCount() < 2) return false;
    u8 header[SELF_HEADER] = {};
    if (queue.seek(0) != static_cast<s32>(headerSize)) {
        // Not a pair this dispatcher wrote: drop it rather than misread it.
        queue.drop();
        return false;
    }
    u32 headerLength = headerSize;
    queue.peek(header, &headerLength);
    const s32 payloadLength = queue.seek(1);
    KzAllocator* temporary = getAllocator(KzMemoryAllocator::TEMPORARY);
    void* buffer = temporary ? temporary->alloc(payloadLength > 0 ? static_cast<size_t>(payloadLength) : 1, 16) : nullptr;
    if (!buffer) return false;
    u32 length = static_cast<u32>(payloadLength);
    queue.drop();
    queue.pop(buffer, &length);
    s32 value;
    std::memcpy(&value, header + 1, 4);
    invoke(header[0], value, buffer, length);
    temporary->free(buffer);
    return true;
}

void Callback::update() {
    if (!mBuffering) {
        for (Queue& queue : mQueue) {
            if (mSmoothing) {
                while (queue.mCall >= 1.0f) {
                    if (queue.getCount() == 0) {
                        queue.mCall = 0.0f;
                        break;
                    }
                    if (!deliverOne(queue, ROUTE_HEADER)) break;
                    queue.mCall -= 1.0f;
                }
            } else {
                while (queue.getCount() > 0 && deliverOne(queue, ROUTE_HEADER)) {
                }
            }
        }
    }
    std::lock_guard<std::recursive_mutex> guard(mSelfLock);
    while (mSelfQueue.getCount() >= 2) {
        u8 header[SELF_HEADER] = {};
        u32 length = SELF_HEADER;
        mSelfQueue.seek(0);
        mSelfQueue.peek(header, &length);
        u64 queued;
        std::memcpy(&queued, header + 5, 8);
        if (KzNetClock::currentTime() < queued + mSelfDelay) break;
        if (!deliverOne(mSelfQueue, SELF_HEADER)) break;
    }
    if (mSelfBuffering || mSelfDelay != 0) {
        setupQueue(mSelfQueue, mSelfSlot);
        const u32 held = mSelfQueue.getLength();
        mSelfQueue.prepare(mSelfBufferSize > held ? mSelfBufferSize - held : 0);
    } else {
        mSelfQueue.prepare(0);
    }
}

void Callback::updateRates() {
    for (Queue& queue : mQueue) {
        queue.mRate = (15.0f * queue.mRate + static_cast<f32>(queue.mReceived)) * 0.0625f;
        queue.mReceived = 0;
        queue.mCall += queue.mRate + static_cast<f32>(queue.getCount()) / 16.0f;
    }
}

void Callback::clearQueue(u32 route) {
    if (route < ROUTE_MAX) mQueue[route].clear();
}

}  // namespace nNetwork
