#pragma once
// sCoprocessor: two fixed job queues of 256 records each and the worker loop
// that drains one of them. Its frame operations do nothing; the chain units
// solve on the thread that moves them, so the program posts no job and runs
// no worker. A poster fills a queue with post() and may set it back with
// resetQueue() once its pending count is 0:
//
//   sCoprocessor::Worker worker;          // kind 1: queue 1
//   worker.kind = 1;
//   std::thread t([&] { sys->workerMain(&worker); });
//   sys->post(1, routine, user, argument);
//   ... wait for getPending(1) == 0 ...
//   sys->stopWorker(&worker); t.join();
//
// A record is always taken under the system's own lock, so two workers on
// one queue never take the same record; its callback runs outside the lock
// and the queue's pending count falls after it, also for a null callback.
// An idle worker sleeps until a post, a queue reset or a change of its own
// settings wakes it.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/system/cSystem.h"

class sCoprocessor : public cSystem {
    KZ_DTI_DECLARE(sCoprocessor)
public:
    static constexpr u32 QUEUE_SIZE = 256;
    static constexpr u32 QUEUE_NUM = 2;

    using Callback = void (*)(void* user, u32 argument);
    struct Job {
        Callback callback;
        u32 reserved;
        void* user;
        u32 argument;
    };
    // What one worker loop runs for: kind 1 or 2 selects a queue, 0 idles.
    // Set before the loop starts, or later through setWorkerKind and
    // stopWorker, which wake the loop.
    struct Worker {
        std::atomic<u32> kind{0};
        std::atomic<bool> stop{false};
    };

    sCoprocessor();
    ~sCoprocessor() override;
    static sCoprocessor* getInstance();

    // Runs until the worker's stop flag is set; answers 0.
    s32 workerMain(Worker* worker);
    void setWorkerKind(Worker* worker, u32 kind);
    void stopWorker(Worker* worker);

    // Fills the queue's next record and counts it posted and pending; false
    // for a queue other than 1 and 2 or a full queue.
    bool post(u32 queue, Callback callback, void* user, u32 argument);
    // Posted count and next index back to 0; false while jobs are pending.
    bool resetQueue(u32 queue);
    s32 getPending(u32 queue) const { return queue - 1 < QUEUE_NUM ? mPending[queue - 1].load() : 0; }
    u32 getPosted(u32 queue) const;
    u32 getNext(u32 queue) const;

private:
    // One record of the kind's queue, or null; called under mTakeLock.
    Job* takeLocked(u32 kind);

    Job mJobs[QUEUE_SIZE * QUEUE_NUM];
    u32 mPosted[QUEUE_NUM];
    u32 mNext[QUEUE_NUM];
    std::atomic<s32> mPending[QUEUE_NUM];
    mutable std::mutex mTakeLock;
    std::condition_variable mWake;
};
