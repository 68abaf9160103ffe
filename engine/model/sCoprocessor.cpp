// The coprocessor job system.
#include "engine/model/sCoprocessor.h"

#include <chrono>
#include <cstring>
#include <thread>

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
    return true;
}

bool sCoprocessor::resetQueue(u32 queue) {
    if (queue - 1 >= QUEUE_NUM) return false;
    const u32 q = queue - 1;
    std::lock_guard<std::mutex> hold(mTakeLock);
    if (mPending[q].load() != 0) return false;
    mPosted[q] = 0;
    mNext[q] = 0;
    return true;
}

sCoprocessor::Job* sCoprocessor::take(u32 kind) {
    if (kind - 1 >= QUEUE_NUM) return nullptr;
    const u32 q = kind - 1;
    std::lock_guard<std::mutex> hold(mTakeLock);
    if (mPosted[q] <= mNext[q] || mNext[q] >= QUEUE_SIZE) return nullptr;
    return &mJobs[q * QUEUE_SIZE + mNext[q]++];
}

s32 sCoprocessor::workerMain(Worker* worker) {
    for (;;) {
        if (worker->stop.load()) return 0;
        Job* job = take(worker->kind.load());
        if (!job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Callback callback;
        void* user;
        u32 argument;
        {
            std::lock_guard<std::mutex> hold(mTakeLock);
            callback = job->callback;
            job->callback = nullptr;
            user = job->user;
            argument = job->argument;
        }
        if (callback) callback(user, argument);
        const u32 kind = worker->kind.load();
        if (kind - 1 < QUEUE_NUM) mPending[kind - 1].fetch_sub(1);
    }
}
