// The coprocessor job system.
#include "engine/model/sCoprocessor.h"

#include <cstring>

KZ_DTI_DEFINE(sCoprocessor, cSystem, 0, 0);

namespace {
sCoprocessor* gCoprocessor = nullptr;
}

sCoprocessor::sCoprocessor() {
    std::memset(static_cast<void*>(mJobs), 0, sizeof(mJobs));
    for (u32 q = 0; q < QUEUE_NUM; ++q) {
        mPosted[q] = 0;
        mNext[q] = 0;
        mPending[q].store(0);
    }
    gCoprocessor = this;
}

sCoprocessor::~sCoprocessor() {
    if (gCoprocessor == this) gCoprocessor = nullptr;
}

sCoprocessor* sCoprocessor::getInstance() { return gCoprocessor; }

u32 sCoprocessor::getPosted(u32 queue) const {
    std::lock_guard<std::mutex> hold(mTakeLock);
    return queue - 1 < QUEUE_NUM ? mPosted[queue - 1] : 0;
}

u32 sCoprocessor::getNext(u32 queue) const {
    std::lock_guard<std::mutex> hold(mTakeLock);
    return queue - 1 < QUEUE_NUM ? mNext[queue - 1] : 0;
}

bool sCoprocessor::post(u32 queue, Callback callback, void* user, u32 argument) {
    if (queue - 1 >= QUEUE_NUM) return false;
    const u32 q = queue - 1;
    std::lock_guard<std::mutex> hold(mTakeLock);
    if (mPosted[q] >= QUEUE_SIZE) return false;
    Job& job = mJobs[q * QUEUE_SIZE + mPosted[q]];
    job.callback = callback;
    job.user = user;
    job.argument = argument;
    mPending[q].fetch_add(1);
    ++mPosted[q];
    mWake.notify_all();
    return true;
}

bool sCoprocessor::resetQueue(u32 queue) {
    if (queue - 1 >= QUEUE_NUM) return false;
    const u32 q = queue - 1;
    std::lock_guard<std::mutex> hold(mTakeLock);
    if (mPending[q].load() != 0) return false;
    mPosted[q] = 0;
    mNext[q] = 0;
    mWake.notify_all();
    return true;
}

sCoprocessor::Job* sCoprocessor::takeLocked(u32 kind) {
    if (kind - 1 >= QUEUE_NUM) return nullptr;
    const u32 q = kind - 1;
    if (mPosted[q] <= mNext[q] || mNext[q] >= QUEUE_SIZE) return nullptr;
    return &mJobs[q * QUEUE_SIZE + mNext[q]++];
}

void sCoprocessor::setWorkerKind(Worker* worker, u32 kind) {
    {
        std::lock_guard<std::mutex> hold(mTakeLock);
        worker->kind.store(kind);
    }
    mWake.notify_all();
}

void sCoprocessor::stopWorker(Worker* worker) {
    {
        std::lock_guard<std::mutex> hold(mTakeLock);
        worker->stop.store(true);
    }
    mWake.notify_all();
}

s32 sCoprocessor::workerMain(Worker* worker) {
    for (;;) {
        Callback callback;
        void* user;
        u32 argument;
        u32 kind;
        {
            std::unique_lock<std::mutex> hold(mTakeLock);
            Job* job = nullptr;
            kind = 0;
            mWake.wait(hold, [&] {
                if (worker->stop.load()) return true;
                kind = worker->kind.load();
                job = takeLocked(kind);
                return job != nullptr;
            });
            if (!job) return 0;  // stopped
            callback = job->callback;
            job->callback = nullptr;
            user = job->user;
            argument = job->argument;
        }
        if (callback) callback(user, argument);
        mPending[kind - 1].fetch_sub(1);
    }
}
