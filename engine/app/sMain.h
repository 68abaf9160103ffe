#pragma once
// sMain: the engine's main object, the one system that owns the frame clock.
//
// Constructed on the game thread before every other system (the game derives
// its main object from it and creates it through its class descriptor). The
// constructor refuses processors without SSE2, reads the processor's features
// and core count, starts the background workers and sets the frame rate. The
// frame operation move() paces the frame against the target rate and leaves
// the frame's length in mDeltaTime, counted in target frames (1.0 is one frame
// at mFps), then runs sync-point row 0.
//
// It also owns two kinds of worker threads:
// - job threads run one batch of short, independent jobs together with the
//   calling (game) thread and return before the frame goes on:
//
//     main->queueJob(&line, &moveLine);     // kind 0: moveLine(&line)
//     ...
//     main->runJobs(sMain::JOB_PLAIN);      // returns when every job has run
//
// - background workers take jobs from a ring that any thread may post to and
//   finish them whenever they get to them (postBackgroundJob).
//
// Pausable work of other systems is skipped while isPaused() answers true.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/system/cFrameClock.h"
#include "engine/system/cJobQueue.h"
#include "engine/system/cSystem.h"
#include "engine/core/KzPerformance.h"
#include "engine/core/KzString.h"
#include "platform/win32/Types.h"

class KzStream;


class sMain : public cSystem, public cFrameClock, public cJobQueue {
    KZ_DTI_DECLARE(sMain)
public:
    // mCPUCaps bits.
    enum : u32 {
        CPU_MMX = 0x01,
        CPU_MMX_EXT = 0x02,  // AMD's MMX extensions
        CPU_SSE = 0x04,
        CPU_SSE2 = 0x08,
        CPU_SSE3 = 0x10,
        CPU_3DNOW = 0x20,
        CPU_3DNOW_EXT = 0x40,
    };

    // ---- Job batches ----
    // The kinds and function types of a batch are cJobQueue's.

    static constexpr u32 JOB_THREAD_MAX = 16;  // record 0 is the calling thread
    static constexpr u32 WORKER_MAX = 8;
    // The job array holds 16,192 words: 8,096 two-word jobs (kinds 0 and 1)
    // or 5,397 three-word jobs (kinds 2 and 3).
    static constexpr u32 JOB_ARRAY_WORDS = 16192;
    static constexpr u32 JOB_CAPACITY_TWO_WORD = JOB_ARRAY_WORDS / 2;
    static constexpr u32 JOB_CAPACITY_THREE_WORD = JOB_ARRAY_WORDS / 3;
    static constexpr u32 BACKGROUND_RING_SIZE = 4096;
    static constexpr u32 BACKGROUND_RING_MASK = BACKGROUND_RING_SIZE - 1;

    // One thread of either pool.
    struct ThreadRecord {
        HANDLE mThread;
        DWORD mThreadId;
        HANDLE mStartEvent;
        HANDLE mDoneEvent;
        // Job threads: a word the caller of a batch may set per thread; kinds
        // 1 and 3 pass it to their jobs.
        uintptr_t mUserValue;
        // Job threads 1-15, workers 0-7; also the thread's ideal processor.
        u32 mIndex;
        bool mEnabled;
        std::atomic<bool> mQuit;
        sMain* mpOwner;
    };

    struct Job {
        void* mArgument;
        void* mFunction;
        uintptr_t mSecond;
    };

    sMain();
    ~sMain() override;

    // The main object alive now, or null.
    static sMain* getInstance();

    // ---- Frame ----
    // The pacing (slot 6).
    void move() override;
    void resetFrame();
    void resetTimer();
    void setFrameWait(bool on);
    bool getFrameWait() const { return mFrameWait; }
    // True while pausable work is to be skipped: paused and no single step left.
    bool isPaused() const override { return mPause && mStepCount == 0; }
    f32 getDeltaTime() const override { return mDeltaTime; }
    u32 getFrameTimer() const override { return mFrameTimer; }
    f32 getFrameRate() const override { return mFps; }
    // Lets one frame of pausable work run while paused ("Skip").
    void skipFrame() { mStepCount = 2; }

    // ---- Ending ----
    // Slot 9: false while something refuses to let the program close.
    virtual bool canRun();
    // Marks the main object as ending; the game's frame then does nothing.
    void sendDestroy();
    bool isEnding() const override { return mEnding.load(); }
    KzObject* getMainObject() override { return this; }

    // ---- Threads ----
    // Slot 10: stops the background workers and the job threads, once.
    virtual void stopThreads();

    // ---- Scene and configuration documents ----
    // The main object and the systems its fields reach, as XML documents
    // "Oxlund Scene 1.0" (everything but config-only values) and "Oxlund
    // Config 1.0" (config values only). Loading answers false for an
    // unreadable stream or a malformed document.
    virtual bool saveScene(KzStream* stream);   // slot 11
    virtual bool loadScene(KzStream* stream);   // slot 12
    virtual bool saveConfig(KzStream* stream);  // slot 13
    virtual bool loadConfig(KzStream* stream);  // slot 14

    // Slots 15 and 16: the loops of a job thread and of a background worker.
    virtual DWORD jobThreadMain(ThreadRecord* record);
    virtual DWORD workerThreadMain(ThreadRecord* record);
    // Whether the store platform's overlay is over the game; the game's main
    // object follows the overlay's notices, the engine's has none.
    virtual bool isOverlayActive() const { return false; }

    void createProperty(KzPropertyList* list) override;
    void createMenu(KzPropertyList* list) override;

    // Switches locking on in the allocators shared between threads.
    void enableAllocatorLocks();

    // Queues one job for the next runJobs (game thread only). A batch holds
    // jobs of one kind; false when the batch holds jobs of another kind or
    // the job array is full (the caller runs the batch and queues again).
    bool queueJob(void* argument, JobFunction function) override;
    bool queueJob(void* argument, JobFunctionUser function) override;
    bool queueJob(void* argument, JobFunctionSecond function, uintptr_t second) override;
    bool queueJob(void* argument, JobFunctionUserSecond function, uintptr_t second) override;
    s32 getJobCount() const { return mJobCount; }
    // Runs and empties the batch; returns after every job has finished. The
    // kind must be the one the jobs were queued with.
    void runJobs(s32 kind) override;
    // The claim loop of one thread.
    void helpRunJobs(ThreadRecord* record);
    void setJobUserValue(u32 index, uintptr_t value) override;
    u32 getJobThreadCount() const override { return mJobThreadNum; }

    // 0 on the game thread, 1-15 on a job thread, -1 elsewhere.
    s32 getJobThreadIndex() const override;
    // 0 on the game thread, 0-7 on a background worker, -1 elsewhere.
    s32 getWorkerIndex() const override;

    // The configured job-thread count (the JobThread setting): at least 1, at
    // most the logical processors and 16. Copied to mJobThreadNum at the start
    // of every frame.
    void setJobThreadNum(s32 n);
    void setJobThreadNumU32(u32 n);
    u32 getJobThreadNum() const { return mConfiguredJobThreadNum; }
    bool areJobThreadsCreated() const { return mThreadsCreated; }

    // Hands a job to the background workers: function(argument, second) runs
    // on one of them later. Returns the write counter before the post, or 0
    // when the ring is full (nothing is overwritten) or there are no workers.
    u64 postBackgroundJob(void* argument, BackgroundFunction function, uintptr_t second) override;

    u64 getDelayJobWritePt() const { return std::atomic_ref<u64>(const_cast<u64&>(mDelayJobWritePt)).load(); }
    u64 getDelayJobReadPt() const { return std::atomic_ref<u64>(const_cast<u64&>(mDelayJobReadPt)).load(); }

    void readCpuInfo();
    void createJobThreads();
    void createWorkerThreads(u32 count);

    const char* getCpuName() const { return mCpuName; }
    bool isHyperThreading() const { return mHyperThreading; }
    const ThreadRecord& getJobThreadRecord(u32 index) const { return mJobThread[index]; }
    const ThreadRecord& getWorkerRecord(u32 index) const { return mWorker[index]; }

    // ---- Reflected fields (read by other systems during the frame) ----
    f32 mFps = 60.0f;
    f32 mActualFps = 0.0f;
    f32 mMaxFps = 3000.0f;
    u64 mTimer = 0;
    u32 mFrameTimer = 0;
    f32 mDeltaTime = 1.0f;
    f32 mDeltaTimeLimite = 16.0f;
    f32 mDeltaTimeBorder = 100.0f;
    f32 mDelayFrame = 0.0f;
    f32 mGlobalSpeed = 1.0f;
    bool mPause = false;
    u32 mJobThreadNum = 1;
    u32 mDelayJobThreadNum = 0;
    u64 mDelayJobWritePt = 1;
    u64 mDelayJobReadPt = 1;
    KzString mBuildVersion;
    u32 mCPUCaps = 0;
    u32 mCPUCoreNum = 1;
    u32 mCPULogicalProcessorNum = 1;

private:
    static DWORD jobThreadEntry(void* record);
    static DWORD workerThreadEntry(void* record);
    // Lets the background workers into their loop (once).
    void openWorkerGate();
    // Wakes one idle worker (a job was posted) or all of them (stopping).
    void wakeWorkers(bool all);
    bool queue(s32 kind, void* argument, void* function, uintptr_t second);
    // Reads the counter and adds the frames since the last reading to the
    // frame time; returns the reading.
    s64 readFrameCounter();

    bool mFrameWait = false;
    // Set from the UI thread's window procedure, read on the game thread.
    std::atomic<bool> mEnding{false};
    u32 mStepCount = 0;
    s64 mFrameTime = 0;
    s64 mFrameTarget = 0;
    s64 mLastCount = 0;
    s64 mTimerBase = 0;
    s64 mFrequency = 1;
    DWORD mGameThreadId = 0;
    KzPerformance mFrameClock;
    u32 mFpsFrames = 0;
    s64 mFpsWindowStart = 0;
    char mCpuName[256] = {};
    bool mHyperThreading = false;

    // Job batch.
    s32 mJobCount = 0;
    std::atomic<s32> mJobClaim{0};
    s32 mJobKind = JOB_PLAIN;
    s32 mQueuedKind = -1;
    u32 mConfiguredJobThreadNum = 1;
    bool mThreadsCreated = false;
    // Workers started; mDelayJobThreadNum reports it but is reflected, so a
    // document may change it.
    u32 mWorkerCount = 0;
    bool mStopped = false;
    // The workers start inside this constructor, while a derived main object
    // is still being built; they enter their loop (a virtual operation) only
    // when the gate opens: at the first post, or when they are stopped.
    HANDLE mWorkerGate = nullptr;
    std::atomic<bool> mWorkerGateOpen{false};
    // Idle workers sleep here until a job is posted or they are stopped.
    std::mutex mWorkerWaitLock;
    std::condition_variable mWorkerWake;
    ThreadRecord mJobThread[JOB_THREAD_MAX] = {};
    ThreadRecord mWorker[WORKER_MAX] = {};
    Job mJob[JOB_CAPACITY_TWO_WORD] = {};
    Job mBackground[BACKGROUND_RING_SIZE] = {};
};
