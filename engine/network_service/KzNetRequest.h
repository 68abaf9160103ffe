#pragma once
// Service requests: every platform service object of the network layer
// (contexts, sessions, peer links, leaderboards, storages, the store's user
// statistics) takes its operations as requests on its own queue. A caller
// gets a sequence number at once; the service carries the request out over
// several updates and reports the outcome to its listener with that number.
//
//   u32 sequence = 0;
//   queue.push(&sequence, 257, FLAG_NEED_ANSWER, {level});   // sign in
//   ... each frame: queue.update();
//
// The service implements KzNetRequestHandler: canStart (its conflict table),
// onStart (refuses what it cannot serve), step (1 done, -1 answered failure,
// 0 not finished), onFinish and notify (the listener report of a refused
// request). A request's error is its own fatal record.
#include <initializer_list>

#include "engine/network_service/KzNetObject.h"

class KzNetRequest : public KzNetObject {
public:
    static constexpr u32 ARGUMENT_MAX = 8;
    enum Status : s32 { STATUS_NONE = 0, STATUS_QUEUED = 1, STATUS_RUNNING = 2, STATUS_FINISHED = 3, STATUS_REFUSED = 4 };

    KzNetRequest(s32 kind, u32 sequence);

    void createProperty(KzPropertyList* list) override;

    // Argument `index`, or 0 outside 0..mArgumentNum-1.
    uintptr_t getArgument(u32 index) const {
        return index < mArgumentNum && index < ARGUMENT_MAX ? mArgument[index] : 0;
    }
    // Starts a time limit of `limit` milliseconds of the network clock.
    void setTimeLimit(u64 limit);
    // True once more than the limit has passed (never without a limit).
    bool isTimedOut();

    s32 mId;
    u32 mSequence;
    s32 mStatus = STATUS_NONE;
    u32 mArgumentNum = 0;
    uintptr_t mArgument[ARGUMENT_MAX] = {};
    s32 mPhase = 0;
    u64 mStartTime = 0;
    u64 mLimitTime = 0;
    bool mIsAbort = false;
    bool mIsNeedAnswer = false;
    bool mIsFinalize = false;
    bool mIsReentrant = false;
    bool mIsMove = false;
};

class KzNetRequestHandler {
public:
    virtual ~KzNetRequestHandler() = default;
    // False while a conflicting request runs.
    virtual bool canStart(KzNetRequest* request) = 0;
    // Called on push; a negative answer refuses the request.
    virtual s32 onStart(KzNetRequest* request) = 0;
    // One step of the work: 0 not finished, anything else finished.
    virtual s32 step(KzNetRequest* request) = 0;
    virtual void onFinish(KzNetRequest* request) = 0;
    // Reports a refused request to the listener.
    virtual void notify(KzNetRequest* request) = 0;
};

class KzNetRequestQueue : public KzNetObject {
public:
    static constexpr u32 SLOT_MAX = 8;
    enum : u32 { FLAG_NEED_ANSWER = 1, FLAG_FINALIZE = 2, FLAG_REENTRANT = 4 };

    explicit KzNetRequestQueue(KzNetRequestHandler* handler = nullptr);
    // Guards the queue with its owner's lock instead of its own. An owner whose
    // steps hold its lock while they reach the queue, and whose handler calls
    // (made under the queue's lock) take it again, needs this: with two locks
    // the two orders could meet on two threads.
    void shareLock(KzNetObject* owner) { mpLockOwner = owner ? owner : this; }
    // Finishes and deletes every request still queued.
    ~KzNetRequestQueue() override;

    void setHandler(KzNetRequestHandler* handler);

    // Makes a request (arguments beyond 8 are cut) and queues it in the first
    // free of the 8 slots, then offers it to the handler's onStart (a
    // negative answer refuses it). With `sequenceOut` the answer is the new
    // sequence number (0 when no slot was free), else onStart's answer (-1
    // when no slot was free). `sequenceOut` gets 0 first, the number on success.
    s32 push(u32* sequenceOut, s32 kind, u32 flags, std::initializer_list<uintptr_t> arguments = {});
    s32 push(u32* sequenceOut, s32 kind, u32 flags, u32 argumentCount, const uintptr_t* arguments);
    // A push whose answer is the sequence number (also through a non-null
    // `sequenceOut`), 0 when nothing was queued: what the services' posting
    // operations hand back.
    s32 post(u32* sequenceOut, s32 kind, u32 flags, std::initializer_list<uintptr_t> arguments = {});
    // One pass over the queue (see the service's update).
    void update();
    bool isBusy();
    // A request of that kind is running.
    bool isRunning(s32 kind);
    // Status 3 and the handler's onFinish.
    void finish(KzNetRequest* request);
    // Marks the queued request with that sequence number to be abandoned.
    bool abort(u32 sequence);
    // The request in slot `index`, or null.
    KzNetRequest* getSlot(u32 index);

private:
    KzNetObject* mpLockOwner = this;
    KzNetRequestHandler* mpHandler;
    KzNetRequest* mpSlot[SLOT_MAX] = {};
};

// The process-wide counter of sequence numbers (never 0).
u32 kzNetNextSequence();
