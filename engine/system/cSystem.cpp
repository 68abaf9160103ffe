#include "engine/system/cSystem.h"

#include "engine/core/KzAllocator.h"

KZ_DTI_DEFINE(cSystem, KzObject, 0, 0);

namespace {
std::atomic<bool> gGlobalLock{false};
}  // namespace

cSystem::cSystem() = default;

cSystem::~cSystem() = default;

void cSystem::cleanup() {}

void cSystem::move() {}

void cSystem::createMenu(KzPropertyList*) {}

void cSystem::shiftOrigin(const KzVector3&, const KzVector3&) {}

void cSystem::lock() {
    // A thread that already holds the lock enters it again, so nested pairs
    // stay balanced whatever the switch does in between.
    if (!mLockFlag && !gGlobalLock.load(std::memory_order_relaxed) &&
        mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    mLock.lock();
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++mDepth;
}

void cSystem::unlock() {
    // Only the thread that entered the lock may see itself as the owner.
    if (mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
    if (--mDepth == 0) mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mLock.unlock();
}

void cSystem::setGlobalLock(bool on) {
    gGlobalLock.store(on, std::memory_order_relaxed);
    setAllocatorMultiThread(on);
}

bool cSystem::getGlobalLock() { return gGlobalLock.load(std::memory_order_relaxed); }
