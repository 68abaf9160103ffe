#pragma once
// Requests of the engine network's objects and the queue they are posted on.
//
// A request carries its code, a serial number from one process-wide counter
// (never 0), up to eight argument words and its flags; the queue keeps at
// most eight requests and offers each new one to its listener (the code that
// runs the requests), which may refuse it:
//
//   u32 serial = 0;
//   KzNetRequestQueue::post(&queue, &serial, 1025, 1, 0);
#include <memory>

#include "engine/core/KzTypes.h"
#include "engine/network/KzNetObject.h"

// What a failed request reports to its listener.
struct KzNetFailure {
    s32 code = 0;
};

class KzNetRequest {
public:
    static constexpr u32 ARG_MAX = 8;
    enum State : s32 { STATE_NONE = 0, STATE_POSTED = 1, STATE_FAILED = -1 };

    KzNetRequest(u32 code, u32 flags, u32 argCount, const uintptr_t* args);

    bool wantsNotify() const { return mNotify != 0; }
    u32 getSerial() const { return mSerial; }
    u32 getCode() const { return mCode; }
    s32 getState() const { return mState; }
    void setState(s32 state) { mState = state; }
    u32 getArgCount() const { return mArgCount; }
    uintptr_t getArg(u32 index) const { return index < mArgCount ? mArgs[index] : 0; }
    KzNetFailure& getFailure() { return mFailure; }

private:
    u32 mCode;
    u32 mSerial;
    s32 mState = STATE_POSTED;
    u32 mArgCount;
    uintptr_t mArgs[ARG_MAX] = {};
    u8 mNotify;
    u8 mFlag1;
    u8 mFlag2;
    KzNetFailure mFailure;
};

// The code that runs a queue's requests. A negative answer refuses the
// request, which is then marked failed.
class KzNetRequestQueueListener {
public:
    virtual ~KzNetRequestQueueListener() = default;
    virtual s32 offer(KzNetRequest* request) = 0;
};

class KzNetRequestQueue : public KzNetObject {
public:
    static constexpr u32 SLOT_MAX = 8;

    KzNetRequestQueue() = default;

    // Makes a request and puts it into the first free slot; with no slot free
    // the request is dropped. Returns the listener's answer (0 without one).
    static s32 post(KzNetRequestQueue* queue, u32* outSerial, u32 code, u32 flags, u32 argCount,
                    const uintptr_t* args = nullptr);

    void setListener(KzNetRequestQueueListener* listener);
    // The request of a slot, or null.
    KzNetRequest* getSlot(u32 index);
    // Frees the slot that holds the request (the request is deleted).
    void release(KzNetRequest* request);

private:
    std::unique_ptr<KzNetRequest> mSlot[SLOT_MAX];
    KzNetRequestQueueListener* mpListener = nullptr;
};
