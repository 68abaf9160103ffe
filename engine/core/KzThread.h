#pragma once
// KzThread: one thread as an engine object. A subclass overrides run(), which
// polls isQuit() and returns once it is set. The thread is created suspended
// by the constructor and begins with start(); join() stops it and waits for
// its end. The destructor joins, but a subclass whose run() uses its own
// members must join in its own destructor, before those members go.
#include <atomic>

#include "engine/core/KzObject.h"
#include "platform/win32/Kernel.h"

class KzThread : public KzObject {
    KZ_DTI_DECLARE(KzThread)

    enum State : s32 {
        STATE_CREATED = 0,   // suspended, never resumed
        STATE_RUNNING = 1,   // resumed
        STATE_FINISHED = 2,
    };
    static constexpr u32 NAME_SIZE = 64;

    // A null name gives "KzThread"; longer names keep their first 63 characters.
    KzThread(u32 stackSize = 4096, u32 userValue = 0, const char* name = nullptr);
    ~KzThread() override;

    // Resumes the thread when it has never run. False when there is no thread
    // to start (its creation failed, or it was stopped already).
    bool start();
    // Sets the quit flag, starts a never-started thread so that it ends without
    // calling run(), waits for the thread's end and leaves the state finished.
    // A second join returns at once.
    void join();
    BOOL setPriority(int priority);
    bool isQuit() const { return mQuit.load(std::memory_order_acquire); }
    // False when the system could not make the thread.
    bool isCreated() const { return mThread != nullptr; }
    s32 getState() const { return mState.load(); }
    const char* getName() const { return mName; }
    u32 getUserValue() const { return mUserValue; }

    // The thread's body; does nothing here.
    virtual void run(u32 userValue);

private:
    static DWORD threadEntry(void* object);

    CRITICAL_SECTION mLock;
    HANDLE mThread = nullptr;
    u32 mUserValue = 0;
    std::atomic<bool> mQuit{false};
    char mName[NAME_SIZE];
    std::atomic<s32> mState{STATE_CREATED};
};
