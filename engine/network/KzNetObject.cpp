#include "engine/network/KzNetObject.h"

void KzNetObject::lock() {
    if (!mThreadSafe) return;
    mCriticalSection.lock();
    ++mLockCount;
}

void KzNetObject::unlock() {
    if (!mThreadSafe) return;
    --mLockCount;
    mCriticalSection.unlock();
}
