#pragma once
// cJobQueue: the main object's job batches and background workers as the
// systems below it see them. The main object implements it and installs itself
// for its lifetime; while none exists, callers run their work inline.
//
//   cJobQueue* jobs = cJobQueue::getInstance();
//   jobs->queueJob(&line, &moveLine);     // kind JOB_PLAIN: moveLine(&line)
//   jobs->runJobs(cJobQueue::JOB_PLAIN);  // returns when every job has run
#include <cstdint>

#include "engine/core/KzTypes.h"

class cJobQueue {
public:
    // How the jobs of a batch are called.
    enum JobKind : s32 {
        JOB_PLAIN = 0,        // function(argument)
        JOB_USER = 1,         // function(argument, user value of the running thread)
        JOB_SECOND = 2,       // function(argument, second argument)
        JOB_USER_SECOND = 3,  // function(argument, user value, second argument)
    };
    using JobFunction = void (*)(void* argument);
    using JobFunctionUser = void (*)(void* argument, uintptr_t userValue);
    using JobFunctionSecond = void (*)(void* argument, uintptr_t second);
    using JobFunctionUserSecond = void (*)(void* argument, uintptr_t userValue, uintptr_t second);
    using BackgroundFunction = void (*)(void* argument, uintptr_t second);

    // Queues one job for the next runJobs (game thread only). A batch holds
    // jobs of one kind; false when the batch holds jobs of another kind or
    // the job array is full (the caller runs the batch and queues again).
    virtual bool queueJob(void* argument, JobFunction function) = 0;
    virtual bool queueJob(void* argument, JobFunctionUser function) = 0;
    virtual bool queueJob(void* argument, JobFunctionSecond function, uintptr_t second) = 0;
    virtual bool queueJob(void* argument, JobFunctionUserSecond function, uintptr_t second) = 0;
    // Runs and empties the batch; returns after every job has finished.
    virtual void runJobs(s32 kind) = 0;
    // 0 on the game thread, 1-15 on a job thread, -1 elsewhere.
    virtual s32 getJobThreadIndex() const = 0;
    // 0-7 on a background worker, -1 elsewhere (queues without workers).
    virtual s32 getWorkerIndex() const { return -1; }
    // The threads that run this frame's batches (the game thread included).
    virtual u32 getJobThreadCount() const { return 1; }
    // The word kinds 1 and 3 hand the jobs that thread `index` runs.
    virtual void setJobUserValue(u32 /*index*/, uintptr_t /*value*/) {}
    // Hands a job to the background workers; returns its ticket.
    virtual u64 postBackgroundJob(void* argument, BackgroundFunction function, uintptr_t second) = 0;

    // The installed queue, or null.
    static cJobQueue* getInstance();

protected:
    cJobQueue() = default;
    ~cJobQueue() = default;
    static void install(cJobQueue* queue);
    static void uninstall(cJobQueue* queue);
};
