#pragma once
// nNetwork::Callback: a session's callback dispatcher, where received
// payloads reach the code that wants them. A payload comes with a channel
// (0..15), the route it arrived on (0..15, or -1 for one the session sent to
// itself), a tag (the sender's member index) and its bytes. The channel's
// receiver gets it at once, or it waits in the route's queue (the self
// queue for payloads to oneself) for a later frame: all at once, smoothed at
// the rate the route's payloads have been arriving, or, to oneself, after a
// fixed delay. Payloads of one route are never reordered.
//
// Channels: 0 remote procedures, 1 session driver, 2 connection upkeep,
// 3 the session's own system messages, 4 voice, 5 and 6 shared memory.
#include <mutex>

#include "engine/network/nNetworkBlockPool.h"
#include "engine/network/nNetworkCallbackTarget.h"

namespace nNetwork {

class Callback : public KzObject {
public:
    static constexpr u32 CHANNEL_MAX = 16;
    static constexpr u32 ROUTE_MAX = 16;
    static constexpr u32 QUEUE_SLOTS = 32;

    class Entry : public KzObject {
    public:
        void createProperty(KzPropertyList* list) override;
        CallbackTarget* mpTarget = nullptr;
        bool mBuffering = false;
        bool mRoute = false;
    };

    class Queue : public BlockQueue {
    public:
        void createProperty(KzPropertyList* list) override;
        void* mSlot[QUEUE_SLOTS] = {};
        u32 mReceived = 0;
        f32 mRate = 1.0f;
        f32 mCall = 1.0f;
    };

    // The pool supplies the queues' blocks (the session's).
    explicit Callback(BlockPool* pool = nullptr);
    ~Callback() override;

    void createProperty(KzPropertyList* list) override;
    void setPool(BlockPool* pool) { mpPool = pool; }

    void registerEntry(u32 channel, CallbackTarget* target, bool buffering, bool route);
    void unregisterEntry(u32 channel);
    // False when the payload could not be queued (no room, empty pool, or a
    // channel or route out of range).
    bool receive(u32 channel, s32 route, s32 tag, const void* data, u32 length);
    void update();
    void updateRates();
    void clearQueue(u32 route);

    const Entry& getEntry(u32 channel) const { return mEntry[channel < CHANNEL_MAX ? channel : 0]; }
    Queue& getQueue(u32 route) { return mQueue[route < ROUTE_MAX ? route : 0]; }
    BlockQueue& getSelfQueue() { return mSelfQueue; }

    bool mBuffering = false;
    bool mSmoothing = false;
    bool mSelfBuffering = false;
    u32 mSelfDelay = 0;
    u32 mSelfBufferSize = 512;

private:
    static constexpr u32 ROUTE_HEADER = 5;   // channel, value
    static constexpr u32 SELF_HEADER = 13;   // channel, value, time
    void setupQueue(BlockQueue& queue, void** slots);
    bool deliverOne(BlockQueue& queue, u32 headerSize);
    void invoke(u32 channel, s32 value, const void* data, u32 length);

    BlockPool* mpPool;
    Entry mEntry[CHANNEL_MAX];
    Queue mQueue[ROUTE_MAX];
    BlockQueue mSelfQueue;
    void* mSelfSlot[QUEUE_SLOTS] = {};
    std::recursive_mutex mSelfLock;
};

}  // namespace nNetwork
