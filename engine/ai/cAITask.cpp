#include "engine/ai/cAITask.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cJobQueue.h"
#include "platform/win32/Clock.h"

KZ_DTI_DEFINE(cAITaskJobPrim, cAIObject, 0, 0);
KZ_DTI_DEFINE(cAITaskJobPrimList, cAIObject, 0, 0);
KZ_DTI_DEFINE(cAITask, cAIObject, 0, 0);

u64 aiBudgetTicks(u64 clock, f32 seconds) {
    constexpr u64 kIndefinite = 0x8000000000000000ull;
    double product = static_cast<double>(clock) * static_cast<double>(seconds);
    // Beyond the signed 64-bit range (or not a number) the conversion has no
    // value; the machine's indefinite integer is practically unlimited.
    if (!(product > -9223372036854775808.0 && product < 9223372036854775808.0)) return kIndefinite;
    return static_cast<u64>(static_cast<s64>(product));
}

// ---- job list ----

cAITaskJobPrimList::~cAITaskJobPrimList() { clear(); }

void cAITaskJobPrimList::append(cAITaskJobPrim* job) {
    if (!job || job->mpNext) return;
    if (mpLast) {
        mpLast->mpNext = job;
    } else {
        mpFirst = job;
    }
    mpLast = job;
    job->mpNext = nullptr;
}

void cAITaskJobPrimList::clear() {
    cAITaskJobPrim* job = mpFirst;
    while (job) {
        cAITaskJobPrim* next = job->mpNext;
        delete job;
        job = next;
    }
    mpFirst = mpLast = nullptr;
}

// ---- task ----

cAITask::cAITask() = default;

cAITask::~cAITask() {
    waitForWorker();
    if (sAI* ai = sAI::getInstance()) ai->removeTask(this);
}

void cAITask::waitForWorker() {
    std::unique_lock<std::mutex> guard(mWorkerMutex);
    mWorkerIdle.wait(guard, [this] { return !mWorkerBusy; });
}

void cAITask::createJobs(cAITaskJobPrimList* /*list*/) {}

void cAITask::nextJob() {
    cAITaskJobPrim* job = mpCurrentJob.load(std::memory_order_acquire);
    cAITaskJobPrim* next = job ? job->mpNext : nullptr;
    mpCurrentJob.store(next, std::memory_order_release);
    if (!next) finish();
}

void cAITask::complete() {
    mTaskStatus = STATUS_FINISHED;
    if (mpCallbackObject && mCallback) mCallback(mpCallbackObject);
}

bool cAITask::runUnmanaged() {
    while (!isDone()) {
        cAITaskJobPrim* job = getCurrentJob();
        // A step that cannot be called would be current for ever.
        if (!job || !job->isCallable()) {
            finish();
            break;
        }
        job->call();
    }
    complete();
    return true;
}

bool cAITask::run() {
    mTaskStatus = STATUS_PREPARING;
    if (!mJobList.getFirst()) createJobs(&mJobList);
    mpCurrentJob.store(mJobList.getFirst(), std::memory_order_release);
    mDone.store(false, std::memory_order_release);
    mTaskStatus = STATUS_RUNNING;
    // Nothing to run: the task is complete as it stands.
    if (!mJobList.getFirst()) {
        finish();
        complete();
        return true;
    }

    sAI* ai = sAI::getInstance();
    if (mEnablePerformanceManage && !mpPerformanceInfo && ai) mpPerformanceInfo = ai->findPerformanceInfo(getDTI());
    if (mLODLevel != -1 && mpPerformanceInfo && mLODLevel >= 0) {
        if (const nAI::TaskPerformanceInfo::LOD* lod = mpPerformanceInfo->getLOD(static_cast<u32>(mLODLevel))) {
            mEnablePerformanceManage = lod->mEnablePerformanceManage;
            mOverloadManageType = lod->mOverloadManageType;
            mPerformanceIndicator = lod->mPerformanceIndicator;
        }
    }
    if (!mEnablePerformanceManage) return runUnmanaged();
    if (!mpPerformanceInfo && ai) mpPerformanceInfo = ai->findPerformanceInfo(getDTI());
    // Without a budget record of its class (or without the system) the task
    // has no budget to keep, so it runs through.
    if (!mpPerformanceInfo || !ai) return runUnmanaged();

    const nAI::TaskPerformanceInfo& info = *mpPerformanceInfo;
    mTaskAllowTime = info.mPerformanceIndicator * ai->getPerformanceIndicator();
    mTaskAllowTime = mTaskAllowTime * mPerformanceIndicator;
    mTaskAllowTime = mTaskAllowTime * info.mAllowTime;
    u32 overload = mOverloadManageType != 0 ? mOverloadManageType : info.mOverloadManageType;
    if (runForTime()) {
        complete();
        return true;
    }
    switch (overload) {
        case 1:
            mRunMode = RUN_FRAME;
            ai->addTask(this);
            return false;
        case 2:
            mRunMode = RUN_WORKER;
            ai->addTask(this);
            postWorker();
            return false;
        case 3:
            for (cAITaskJobPrim* job = mJobList.getFirst(); job; job = job->mpNext) {
                if (job->mKind != 1) continue;
                job->call();
                break;
            }
            finish();
            complete();
            return false;
        default:
            return false;
    }
}

bool cAITask::runForTime() {
    u64 start = ReadTimeStampCounter();
    sAI* ai = sAI::getInstance();
    u64 budget = aiBudgetTicks(ai ? ai->getProcessorClock() : 0, mTaskAllowTime);
    if (isDone()) return true;
    for (;;) {
        if (cAITaskJobPrim* job = getCurrentJob()) job->call();
        u64 now = ReadTimeStampCounter();
        if (now - start >= budget) return isDone();
        if (isDone()) return true;
    }
}

void cAITask::frameJob(void* argument) {
    auto* task = static_cast<cAITask*>(argument);
    sAI* ai = sAI::getInstance();
    if (task->mRunMode == RUN_FRAME) {
        if (!task->runForTime()) return;
    } else if (task->mRunMode == RUN_WORKER) {
        if (!task->isDone()) return;
    } else {
        return;
    }
    task->complete();
    if (ai) ai->removeTask(task);
}

void cAITask::postWorker() {
    cJobQueue* jobs = cJobQueue::getInstance();
    {
        std::lock_guard<std::mutex> guard(mWorkerMutex);
        mWorkerBusy = true;
    }
    if (jobs) {
        jobs->postBackgroundJob(this, &cAITask::workerJob, 0);
    } else {
        workerJob(this, 0);
    }
}

void cAITask::workerJob(void* argument, uintptr_t second) {
    auto* task = static_cast<cAITask*>(argument);
    if (cAITaskJobPrim* job = task->getCurrentJob()) job->call();
    if (!task->isDone()) {
        cJobQueue* jobs = cJobQueue::getInstance();
        if (jobs) {
            jobs->postBackgroundJob(task, &cAITask::workerJob, second);
            return;
        }
        // No workers: keep going on this thread.
        while (!task->isDone()) {
            cAITaskJobPrim* job = task->getCurrentJob();
            if (!job || !job->isCallable()) {
                task->finish();
                break;
            }
            job->call();
        }
    }
    std::lock_guard<std::mutex> guard(task->mWorkerMutex);
    task->mWorkerBusy = false;
    task->mWorkerIdle.notify_all();
}

void cAITask::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(KzProperty::group("AI Task"));
    list->add(KzProperty::field("mTaskStatus", 0x0001, this, &mTaskStatus));
    list->add(KzProperty::field("mEnablePerformanceManage", 0, this, &mEnablePerformanceManage));
    list->add(KzProperty::field("mOverloadManageType", 0, this, &mOverloadManageType));
    list->add(KzProperty::field("mPerformanceIndicator", 0, this, &mPerformanceIndicator));
    list->add(KzProperty::field("mLODLevel", 0, this, &mLODLevel));
    list->add(KzProperty::field("mTaskAllowTime", 0x0001, this, &mTaskAllowTime));
    list->add(KzProperty::groupEnd());
}
