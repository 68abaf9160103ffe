#include "engine/core/KzThread.h"

#include <cstring>

KZ_DTI_DEFINE(KzThread, KzObject, 0, 0);

KzThread::KzThread(u32 stackSize, u32 userValue, const char* name) : mUserValue(userValue) {
    InitializeCriticalSection(&mLock);
    const char* source = name ? name : "KzThread";
    std::strncpy(mName, source, NAME_SIZE);
    mName[NAME_SIZE - 1] = '\0';
    mThread = CreateThread(nullptr, stackSize, &KzThread::threadEntry, this, CREATE_SUSPENDED, nullptr);
}

KzThread::~KzThread() {
    join();
    if (mThread) CloseHandle(mThread);
    DeleteCriticalSection(&mLock);
}

bool KzThread::start() {
    EnterCriticalSection(&mLock);
    bool started = false;
    // Without a thread nothing would ever run: the state stays as it is, so
    // nobody waits for work that cannot happen.
    if (mState.load() == STATE_CREATED && mThread && !isQuit()) {
        mState.store(STATE_RUNNING);
        started = ResumeThread(mThread) != static_cast<DWORD>(-1);
    }
    LeaveCriticalSection(&mLock);
    return started;
}

void KzThread::join() {
    EnterCriticalSection(&mLock);
    if (isQuit()) {
        LeaveCriticalSection(&mLock);
        return;
    }
    const s32 noted = mState.load();
    mQuit.store(true, std::memory_order_release);
    if (noted == STATE_CREATED && mThread) {
        // Resumed only to end: the entry sees the quit flag and skips run().
        mState.store(STATE_RUNNING);
        ResumeThread(mThread);
    }
    LeaveCriticalSection(&mLock);
    if (mThread) WaitForSingleObject(mThread, INFINITE);
    mState.store(STATE_FINISHED);
}

BOOL KzThread::setPriority(int priority) { return SetThreadPriority(mThread, priority); }

void KzThread::run(u32) {}

DWORD KzThread::threadEntry(void* object) {
    auto* thread = static_cast<KzThread*>(object);
    if (thread->isQuit()) return 0;
    EnterCriticalSection(&thread->mLock);
    thread->mState.store(STATE_RUNNING);
    LeaveCriticalSection(&thread->mLock);
    thread->run(thread->mUserValue);
    EnterCriticalSection(&thread->mLock);
    thread->mState.store(STATE_FINISHED);
    LeaveCriticalSection(&thread->mLock);
    return 0;
}
