#pragma once
// A job queue for tests of code that hands batches to the main object's job
// threads: each batch runs on `threads` real threads (the test's thread is
// thread 0), which claim jobs one at a time as the main object's do, each
// passing its own user value to kinds 1 and 3. `capacity` bounds a batch,
// so that callers' handling of a full batch can be seen.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "engine/system/cJobQueue.h"
#include "engine/system/cSystem.h"
#include "tests/support/Wait.h"

namespace testsupport {

class JobThreads : public cJobQueue {
public:
    explicit JobThreads(u32 threads, u32 capacity = 100000) : mThreads(threads), mCapacity(capacity) {
        install(this);
    }
    ~JobThreads() { uninstall(this); }
    JobThreads(const JobThreads&) = delete;
    JobThreads& operator=(const JobThreads&) = delete;

    bool queueJob(void* argument, JobFunction function) override {
        return queue(JOB_PLAIN, argument, reinterpret_cast<void*>(function), 0);
    }
    bool queueJob(void* argument, JobFunctionUser function) override {
        return queue(JOB_USER, argument, reinterpret_cast<void*>(function), 0);
    }
    bool queueJob(void* argument, JobFunctionSecond function, uintptr_t second) override {
        return queue(JOB_SECOND, argument, reinterpret_cast<void*>(function), second);
    }
    bool queueJob(void* argument, JobFunctionUserSecond function, uintptr_t second) override {
        return queue(JOB_USER_SECOND, argument, reinterpret_cast<void*>(function), second);
    }
    void runJobs(s32 kind) override {
        if (mJobs.empty()) return;
        EXPECT_EQ(kind, mKind);
        batches.push_back(static_cast<u32>(mJobs.size()));
        mClaim.store(0);
        // The batch switch, as the main object sets it while threads run.
        cSystem::setGlobalLock(mThreads > 1);
        {
            std::vector<std::unique_ptr<TestThread>> helpers;
            for (u32 t = 1; t < mThreads; ++t) helpers.push_back(std::make_unique<TestThread>([this, t] { help(t); }));
            help(0);
            for (auto& h : helpers) EXPECT_TRUE(h->join()) << "a job thread never finished its batch";
        }
        cSystem::setGlobalLock(false);
        mJobs.clear();
    }
    s32 getJobThreadIndex() const override { return sIndex; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }
    u32 getJobThreadCount() const override { return mThreads; }
    void setJobUserValue(u32 index, uintptr_t value) override {
        if (index < 16) mUser[index] = value;
    }

    // The sizes of the batches run.
    std::vector<u32> batches;

private:
    struct Job {
        void* argument;
        void* function;
        uintptr_t second;
    };
    bool queue(s32 kind, void* argument, void* function, uintptr_t second) {
        if ((!mJobs.empty() && kind != mKind) || mJobs.size() >= mCapacity) return false;
        mKind = kind;
        mJobs.push_back({argument, function, second});
        return true;
    }
    void help(u32 thread) {
        sIndex = static_cast<s32>(thread);
        for (;;) {
            const size_t n = mClaim.fetch_add(1);
            if (n >= mJobs.size()) break;
            const Job& job = mJobs[n];
            switch (mKind) {
                case JOB_PLAIN: reinterpret_cast<JobFunction>(job.function)(job.argument); break;
                case JOB_USER: reinterpret_cast<JobFunctionUser>(job.function)(job.argument, mUser[thread]); break;
                case JOB_SECOND: reinterpret_cast<JobFunctionSecond>(job.function)(job.argument, job.second); break;
                default:
                    reinterpret_cast<JobFunctionUserSecond>(job.function)(job.argument, mUser[thread], job.second);
                    break;
            }
        }
        sIndex = 0;
    }

    static inline thread_local s32 sIndex = 0;
    u32 mThreads;
    size_t mCapacity;
    std::vector<Job> mJobs;
    s32 mKind = JOB_PLAIN;
    std::atomic<size_t> mClaim{0};
    uintptr_t mUser[16] = {};
};

}  // namespace testsupport
