#include "engine/system/cSystem.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/core/KzAllocator.h"

KZ_DTI_DEFINE(cSystem, KzObject, 0, 0);

namespace {
std::atomic<bool> gGlobalLock{false};
}  // namespace

struct cSystem::Lock {
    std::recursive_mutex mutex;
    std::atomic<std::thread::id> owner{};
    u32 depth = 0;
};

cSystem::cSystem() : mpLock(new Lock) {}

cSystem::~cSystem() { delete mpLock; }

void cSystem::cleanup() {}

void cSystem::move() {}

void cSystem::createMenu(KzPropertyList*) {}

void cSystem::shiftOrigin(const KzVector3&, const KzVector3&) {}

void cSystem::lock() {
    // A thread that already holds the lock enters it again, so nested pairs
    // stay balanced whatever the switch does in between.
    if (!mLockFlag && !gGlobalLock.load(std::memory_order_relaxed) &&
        mpLock->owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    mpLock->mutex.lock();
    mpLock->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++mpLock->depth;
}

void cSystem::unlock() {
    // Only the thread that entered the lock may see itself as the owner.
    if (mpLock->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
    if (--mpLock->depth == 0) mpLock->owner.store(std::thread::id(), std::memory_order_relaxed);
    mpLock->mutex.unlock();
}

void cSystem::setGlobalLock(bool on) {
    gGlobalLock.store(on, std::memory_order_relaxed);
    setAllocatorMultiThread(on);
}

bool cSystem::getGlobalLock() { return gGlobalLock.load(std::memory_order_relaxed); }
