#include "engine/network/KzNetRequest.h"

#include <atomic>

namespace {
std::atomic<u32> gSerial{0};

u32 nextSerial() {
    u32 serial;
    do serial = gSerial.fetch_add(1) + 1;
    while (serial == 0);
    return serial;
}
}  // namespace

KzNetRequest::KzNetRequest(u32 code, u32 flags, u32 argCount, const uintptr_t* args)
    : mCode(code),
      mSerial(nextSerial()),
      mArgCount(argCount > ARG_MAX ? ARG_MAX : argCount),
      mNotify(flags & 1),
      mFlag1((flags >> 1) & 1),
      mFlag2((flags >> 2) & 1) {
    for (u32 i = 0; i < mArgCount && args; ++i) mArgs[i] = args[i];
}

s32 KzNetRequestQueue::post(KzNetRequestQueue* queue, u32* outSerial, u32 code, u32 flags, u32 argCount,
                            const uintptr_t* args) {
    auto request = std::make_unique<KzNetRequest>(code, flags, argCount, args);
    KzNetRequest* posted = request.get();
    const u32 serial = request->getSerial();
    s32 answer = 0;
    queue->lock();
    for (auto& slot : queue->mSlot) {
        if (!slot) {
            slot = std::move(request);
            break;
        }
    }
    if (request) posted = nullptr;  // no free slot: dropped
    if (posted && queue->mpListener) {
        answer = queue->mpListener->offer(posted);
        if (answer < 0) posted->setState(KzNetRequest::STATE_FAILED);
    }
    queue->unlock();
    if (outSerial) *outSerial = serial;
    return answer;
}

void KzNetRequestQueue::setListener(KzNetRequestQueueListener* listener) {
    lock();
    mpListener = listener;
    unlock();
}

KzNetRequest* KzNetRequestQueue::getSlot(u32 index) { return index < SLOT_MAX ? mSlot[index].get() : nullptr; }

void KzNetRequestQueue::release(KzNetRequest* request) {
    lock();
    for (auto& slot : mSlot)
        if (slot.get() == request) slot.reset();
    unlock();
}
