#pragma once
// KzNetObject: base of the engine network's objects. A thread-safe object
// guards itself with a re-entrant lock; a single-threaded one (thread-safe
// flag 0) skips locking altogether.
//
//   object->lock();
//   ... read or change the object ...
//   object->unlock();
#include <mutex>

#include "engine/core/KzTypes.h"

class KzNetObject {
public:
    explicit KzNetObject(bool threadSafe = true) : mThreadSafe(threadSafe ? 1 : 0) {}
    virtual ~KzNetObject() = default;
    KzNetObject(const KzNetObject&) = delete;
    KzNetObject& operator=(const KzNetObject&) = delete;

    void lock();
    void unlock();

    bool isThreadSafe() const { return mThreadSafe != 0; }
    void setThreadSafe(bool on) { mThreadSafe = on ? 1 : 0; }
    s32 getLockCount() const { return mLockCount; }

private:
    std::recursive_mutex mCriticalSection;
    u8 mThreadSafe;
    s32 mLockCount = 0;
};
