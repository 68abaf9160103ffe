#include "engine/collision/sCollision.h"

#include <atomic>
#include <mutex>

#include "engine/collision/cBVHCollision.h"
#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/system/cJobQueue.h"
#include "platform/win32/Kernel.h"

KZ_DTI_DEFINE(sCollision, cSystem, 0, 0);

namespace {

// The registered thread ids: written rarely (under a lock), read by every
// query thread without one.
std::atomic<u32> gCollisionThreadIds[sCollision::REGISTERED_THREAD_MAX];
std::atomic<u32> gCollisionThreadIdCount{0};
std::mutex gCollisionThreadIdLock;

}  // namespace

sCollision::sCollision() {
    cBVHCollision::createTraverseStacks();
    cDynamicBVHCollision::createTraversalStacks();
}

sCollision::~sCollision() {
    cDynamicBVHCollision::destroyTraversalStacks();
    cBVHCollision::releaseTraverseStacks();
}

u32 sCollision::getThreadSlot() {
    if (cJobQueue* queue = cJobQueue::getInstance()) {
        const s32 job = queue->getJobThreadIndex();
        if (job >= 0 && job < static_cast<s32>(WORKER_SLOT_BASE)) return static_cast<u32>(job);
        const s32 worker = queue->getWorkerIndex();
        if (worker >= 0 && worker < static_cast<s32>(REGISTERED_SLOT_BASE - WORKER_SLOT_BASE)) {
            return WORKER_SLOT_BASE + static_cast<u32>(worker);
        }
    }
    const u32 me = static_cast<u32>(GetCurrentThreadId());
    const u32 count = gCollisionThreadIdCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < count; ++i) {
        if (gCollisionThreadIds[i].load(std::memory_order_relaxed) != me) continue;
        // The table holds more ids than there are slots for them: the ones
        // past the sixteenth share the slot of every other thread.
        return i < REGISTERED_SLOT_NUM ? REGISTERED_SLOT_BASE + i : OTHER_SLOT;
    }
    return OTHER_SLOT;
}

s32 sCollision::registerThreadId(u32 threadId) {
    std::lock_guard<std::mutex> guard(gCollisionThreadIdLock);
    const u32 count = gCollisionThreadIdCount.load(std::memory_order_relaxed);
    for (u32 i = 0; i < count; ++i) {
        if (gCollisionThreadIds[i].load(std::memory_order_relaxed) == threadId) return static_cast<s32>(i);
    }
    if (count >= REGISTERED_THREAD_MAX) return -1;
    gCollisionThreadIds[count].store(threadId, std::memory_order_relaxed);
    gCollisionThreadIdCount.store(count + 1, std::memory_order_release);
    return static_cast<s32>(count);
}

void sCollision::clearRegisteredThreadIds() {
    std::lock_guard<std::mutex> guard(gCollisionThreadIdLock);
    gCollisionThreadIdCount.store(0, std::memory_order_release);
}
