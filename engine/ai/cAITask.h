#pragma once
// cAITask: AI work that may be too long for one frame (a path search). Its
// work is a list of job steps; each step calls a member function of an object,
// and that function advances the task (nextJob) or ends it (finish). A task
// that is performance managed runs for the time budget of its class and
// leaves the rest to the job threads (overload type 1) or to a background
// worker (type 2); type 3 runs its kind-1 step once and gives up.
//
//   job->setMember<cMySearch, &cMySearch::step>(search);
//   list->append(job);                   // in createJobs
//   if (!task->run()) ...                // continues on later frames
#include <atomic>
#include <cfloat>
#include <condition_variable>
#include <mutex>

#include "engine/ai/cAIObject.h"
#include "engine/ai/sAI.h"

class cAITaskJobPrim : public cAIObject {
    KZ_DTI_DECLARE(cAITaskJobPrim)
public:
    using Function = void (*)(KzObject* argument);

    // Calls T::Member on `object` when the job runs.
    template <class T, void (T::*Member)()>
    void setMember(T* object) {
        mpArgument = object;
        mFunction = [](KzObject* argument) { (static_cast<T*>(argument)->*Member)(); };
    }
    // Calls the function (when both it and the argument are set).
    void call() const {
        if (mFunction && mpArgument) mFunction(mpArgument);
    }
    bool isCallable() const { return mFunction && mpArgument; }

    u32 mKind = 0;  // 1: the step overload type 3 runs
    u32 mStep = 0;
    KzObject* mpArgument = nullptr;
    Function mFunction = nullptr;
    cAITaskJobPrim* mpNext = nullptr;
};

class cAITaskJobPrimList : public cAIObject {
    KZ_DTI_DECLARE(cAITaskJobPrimList)
public:
    ~cAITaskJobPrimList() override;
    // Links the job at the end; a null job or one with a successor is refused.
    void append(cAITaskJobPrim* job);
    void clear();
    cAITaskJobPrim* getFirst() const { return mpFirst; }
    cAITaskJobPrim* getLast() const { return mpLast; }

private:
    cAITaskJobPrim* mpFirst = nullptr;
    cAITaskJobPrim* mpLast = nullptr;
};

class cAITask : public cAIObject {
    KZ_DTI_DECLARE(cAITask)
public:
    enum : u32 { STATUS_NEW = 0, STATUS_PREPARING = 1, STATUS_RUNNING = 2, STATUS_FINISHED = 3 };
    enum : u32 { RUN_FRAME = 0, RUN_WORKER = 1 };
    using Callback = void (*)(KzObject* object);

    cAITask();
    // Waits for a posted worker call, then unlinks the task from the pending
    // list. A subclass whose jobs use its own members calls waitForWorker in
    // its destructor, before those members go.
    ~cAITask() override;
    void waitForWorker();

    // Fills the job list; empty in the base.
    virtual void createJobs(cAITaskJobPrimList* list);

    // Starts (or restarts) the task: true when it finished within the call.
    bool run();
    // Runs jobs until the budget is used up or the task is done; true when done.
    bool runForTime();
    void finish() { mDone.store(true, std::memory_order_release); }
    void nextJob();
    bool isDone() const { return mDone.load(std::memory_order_acquire); }

    template <class T, void (T::*Member)()>
    void setCallback(T* object) {
        mpCallbackObject = object;
        mCallback = [](KzObject* o) { (static_cast<T*>(o)->*Member)(); };
    }

    // The frame job sAI::move queues for each pending task, and the job the
    // background workers run for overload type 2.
    static void frameJob(void* task);
    static void workerJob(void* task, uintptr_t second);

    cAITaskJobPrimList* getJobList() { return &mJobList; }
    cAITaskJobPrim* getCurrentJob() const { return mpCurrentJob.load(std::memory_order_acquire); }
    u32 getRunMode() const { return mRunMode; }

    void createProperty(KzPropertyList* list) override;

    u32 mResult = 0;
    u32 mTaskStatus = STATUS_NEW;
    bool mEnablePerformanceManage = false;
    u32 mOverloadManageType = 0;
    f32 mPerformanceIndicator = 1.0f;
    f32 mTaskAllowTime = FLT_MAX;
    s32 mLODLevel = -1;
    nAI::TaskPerformanceInfo* mpPerformanceInfo = nullptr;

private:
    friend class sAI;
    void complete();
    bool runUnmanaged();
    void postWorker();

    cAITaskJobPrimList mJobList;
    std::atomic<cAITaskJobPrim*> mpCurrentJob{nullptr};
    std::atomic<bool> mDone{false};
    cAITask* mpPrevTask = nullptr;
    cAITask* mpNextTask = nullptr;
    bool mLinked = false;
    u32 mRunMode = RUN_FRAME;
    KzObject* mpCallbackObject = nullptr;
    Callback mCallback = nullptr;
    // Set while a worker call is posted or running; the destructor waits on it.
    std::mutex mWorkerMutex;
    std::condition_variable mWorkerIdle;
    bool mWorkerBusy = false;
};

// The budget in counter ticks for `clock` counts per second and `seconds`:
// a product beyond the signed 64-bit range gives 0x8000000000000000.
u64 aiBudgetTicks(u64 clock, f32 seconds);
