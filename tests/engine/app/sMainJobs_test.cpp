#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "MainTestSupport.h"
#include "engine/app/sMain.h"
#include "engine/core/KzAllocator.h"
#include "platform/win32/Kernel.h"
#include "tests/support/Wait.h"

using maintest::MainFixture;
using maintest::Signal;

namespace {

struct JobSeen {
    s32 thread = -99;
    uintptr_t user = 0;
    uintptr_t second = 0;
    int runs = 0;
    bool globalLock = false;
};

void plainJob(void* arg) {
    auto* seen = static_cast<JobSeen*>(arg);
    seen->thread = sMain::getInstance()->getJobThreadIndex();
    seen->globalLock = cSystem::getGlobalLock();
    ++seen->runs;
}
void userJob(void* arg, uintptr_t user) {
    plainJob(arg);
    static_cast<JobSeen*>(arg)->user = user;
}
void userSecondJob(void* arg, uintptr_t user, uintptr_t second) {
    userJob(arg, user);
    static_cast<JobSeen*>(arg)->second = second;
}

// All of a batch's participants meet here before any goes on: a batch of N
// such jobs ends only when N threads run it at once.
struct Meeting {
    int expected = 0;
    std::mutex lock;
    std::condition_variable cond;
    int arrived = 0;
    bool timedOut = false;
};
struct MeetingJob {
    Meeting* meeting;
    s32 thread;
};
void meetJob(void* arg) {
    auto* job = static_cast<MeetingJob*>(arg);
    job->thread = sMain::getInstance()->getJobThreadIndex();
    Meeting& m = *job->meeting;
    std::unique_lock<std::mutex> lock(m.lock);
    ++m.arrived;
    m.cond.notify_all();
    if (!m.cond.wait_for(lock, testsupport::kWaitBound, [&] { return m.arrived >= m.expected; })) m.timedOut = true;
}

}  // namespace

TEST_F(MainFixture, JobThreadCountFollowsTheLogicalProcessors) {
    struct Case {
        DWORD logical;
        u32 jobThreads;
        u32 workers;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 2}, Case{3, 3, 3}, Case{4, 3, 4}, Case{8, 7, 8}, Case{16, 15, 8},
                          Case{32, 15, 8}}) {
        SCOPED_TRACE(c.logical);
        win32::headless::setProcessorCount(c.logical);
        sMain* main = makeMain();
        EXPECT_EQ(main->getJobThreadNum(), c.jobThreads);
        EXPECT_EQ(main->mJobThreadNum, c.jobThreads);
        EXPECT_EQ(main->mDelayJobThreadNum, c.workers);
        for (u32 i = 0; i < c.workers; ++i) {
            const sMain::ThreadRecord& w = main->getWorkerRecord(i);
            EXPECT_TRUE(w.mEnabled);
            EXPECT_EQ(w.mIndex, i);
            EXPECT_EQ(GetThreadPriority(w.mThread), THREAD_PRIORITY_BELOW_NORMAL);
        }
        EXPECT_FALSE(main->areJobThreadsCreated());
    }
}

TEST_F(MainFixture, JobThreadSettingIsClampedAndTakenAtTheNextFrame) {
    win32::headless::setProcessorCount(32);
    sMain* main = makeMain();
    struct Case {
        s32 asked;
        u32 got;
    };
    for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{5, 5}, Case{20, 16}}) {
        main->setJobThreadNum(c.asked);
        EXPECT_EQ(main->getJobThreadNum(), c.got) << c.asked;
    }
    main->setJobThreadNum(5);
    EXPECT_EQ(main->mJobThreadNum, 15u);  // unchanged until the frame starts
    useManualClock();
    main->move();
    EXPECT_EQ(main->mJobThreadNum, 5u);

    win32::headless::setProcessorCount(2);
    main = makeMain();
    main->setJobThreadNum(8);
    EXPECT_EQ(main->getJobThreadNum(), 2u);  // no more than the logical processors
}

TEST_F(MainFixture, SmallBatchesRunOnTheCallingThreadButCreateTheJobThreads) {
    win32::headless::setProcessorCount(8);
    sMain* main = makeMain();
    main->runJobs(sMain::JOB_PLAIN);  // empty: nothing happens
    EXPECT_FALSE(main->areJobThreadsCreated());

    JobSeen one;
    ASSERT_TRUE(main->queueJob(&one, &plainJob));
    main->runJobs(sMain::JOB_PLAIN);
    EXPECT_EQ(one.runs, 1);
    EXPECT_EQ(one.thread, 0);
    EXPECT_FALSE(one.globalLock);
    EXPECT_EQ(main->getJobCount(), 0);
    EXPECT_TRUE(main->areJobThreadsCreated());
    for (u32 i = 1; i < sMain::JOB_THREAD_MAX; ++i) EXPECT_TRUE(main->getJobThreadRecord(i).mEnabled) << i;

    main->setJobThreadNum(1);
    useManualClock();
    main->move();
    std::vector<JobSeen> seen(50);
    for (JobSeen& s : seen) ASSERT_TRUE(main->queueJob(&s, &plainJob));
    main->runJobs(sMain::JOB_PLAIN);
    for (const JobSeen& s : seen) {
        EXPECT_EQ(s.runs, 1);
        EXPECT_EQ(s.thread, 0);
    }
}

TEST_F(MainFixture, BatchUsesTheGameThreadAndTheFirstJobThreadsOnly) {
    win32::headless::setProcessorCount(8);  // 7 threads a batch
    sMain* main = makeMain();
    Meeting meeting;
    meeting.expected = 7;
    std::vector<MeetingJob> jobs(7, MeetingJob{&meeting, -99});
    for (MeetingJob& j : jobs) ASSERT_TRUE(main->queueJob(&j, &meetJob));
    main->runJobs(sMain::JOB_PLAIN);
    EXPECT_FALSE(meeting.timedOut);
    std::set<s32> threads;
    for (const MeetingJob& j : jobs) threads.insert(j.thread);
    EXPECT_EQ(threads, (std::set<s32>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(MainFixture, EveryJobRunsOnceUnderTheGlobalLockWithItsThreadsValues) {
    win32::headless::setProcessorCount(4);
    sMain* main = makeMain();
    for (u32 i = 0; i < sMain::JOB_THREAD_MAX; ++i) main->setJobUserValue(i, 1000 + i);

    std::vector<JobSeen> seen(3000);
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_TRUE(main->queueJob(&seen[i], &userSecondJob, 7 * i));
    main->runJobs(sMain::JOB_USER_SECOND);
    EXPECT_FALSE(cSystem::getGlobalLock());
    EXPECT_FALSE(isAllocatorMultiThread());
    for (size_t i = 0; i < seen.size(); ++i) {
        const JobSeen& s = seen[i];
        ASSERT_EQ(s.runs, 1) << i;
        ASSERT_GE(s.thread, 0);
        ASSERT_LE(s.thread, 2);
        EXPECT_EQ(s.user, 1000u + s.thread);
        EXPECT_EQ(s.second, 7 * i);
        EXPECT_TRUE(s.globalLock);
    }

    // Kind 1 passes the user value, kind 2 the second argument.
    JobSeen a, b;
    ASSERT_TRUE(main->queueJob(&a, &userJob));
    main->runJobs(sMain::JOB_USER);
    EXPECT_EQ(a.user, 1000u);
    ASSERT_TRUE(main->queueJob(&b, static_cast<sMain::JobFunctionSecond>([](void* arg, uintptr_t second) {
                                   static_cast<JobSeen*>(arg)->second = second;
                               }),
                               uintptr_t{42}));
    main->runJobs(sMain::JOB_SECOND);
    EXPECT_EQ(b.second, 42u);
}

TEST_F(MainFixture, FullJobArrayRefusesInsteadOfOverwriting) {
    sMain* main = makeMain();
    static std::vector<int> runs;
    runs.assign(sMain::JOB_CAPACITY_TWO_WORD + 1, 0);
    auto count = [](void* arg) { ++runs[reinterpret_cast<uintptr_t>(arg)]; };
    for (uintptr_t i = 0; i < sMain::JOB_CAPACITY_TWO_WORD; ++i)
        ASSERT_TRUE(main->queueJob(reinterpret_cast<void*>(i), static_cast<sMain::JobFunction>(count)));
    EXPECT_FALSE(main->queueJob(reinterpret_cast<void*>(uintptr_t{sMain::JOB_CAPACITY_TWO_WORD}),
                                static_cast<sMain::JobFunction>(count)));
    EXPECT_EQ(main->getJobCount(), 8096);
    main->runJobs(sMain::JOB_PLAIN);
    for (u32 i = 0; i < sMain::JOB_CAPACITY_TWO_WORD; ++i) ASSERT_EQ(runs[i], 1) << i;
    EXPECT_EQ(runs[sMain::JOB_CAPACITY_TWO_WORD], 0);

    // Three-word jobs: 5,397 fit.
    auto second = [](void*, uintptr_t) {};
    for (u32 i = 0; i < sMain::JOB_CAPACITY_THREE_WORD; ++i)
        ASSERT_TRUE(main->queueJob(nullptr, static_cast<sMain::JobFunctionSecond>(second), i));
    EXPECT_FALSE(main->queueJob(nullptr, static_cast<sMain::JobFunctionSecond>(second), 0));
    EXPECT_EQ(main->getJobCount(), 5397);
    // A batch holds one kind of job.
    EXPECT_FALSE(main->queueJob(nullptr, static_cast<sMain::JobFunction>([](void*) {})));
    main->runJobs(sMain::JOB_SECOND);
    EXPECT_EQ(main->getJobCount(), 0);
}

// ---- Background workers ----------------------------------------------------

namespace {

struct WorkerProbe {
    Signal* done;
    s32 worker = -99;
    s32 job = -99;
    uintptr_t second = 0;
};

void probeJob(void* arg, uintptr_t second) {
    auto* p = static_cast<WorkerProbe*>(arg);
    p->worker = sMain::getInstance()->getWorkerIndex();
    p->job = sMain::getInstance()->getJobThreadIndex();
    p->second = second;
    p->done->notify();
}

}  // namespace

TEST_F(MainFixture, BackgroundJobsRunOnWorkersStartingAtSlotOne) {
    win32::headless::setProcessorCount(4);
    sMain* main = makeMain();
    EXPECT_EQ(main->getWorkerIndex(), 0);
    EXPECT_EQ(main->getJobThreadIndex(), 0);
    s32 foreign[2] = {0, 0};
    std::thread([&] {
        foreign[0] = main->getWorkerIndex();
        foreign[1] = main->getJobThreadIndex();
    }).join();
    EXPECT_EQ(foreign[0], -1);
    EXPECT_EQ(foreign[1], -1);

    Signal done;
    std::vector<WorkerProbe> probes(20, WorkerProbe{&done});
    EXPECT_EQ(main->mDelayJobWritePt, 1u);
    EXPECT_EQ(main->mDelayJobReadPt, 1u);
    for (size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(main->postBackgroundJob(&probes[i], &probeJob, i), 1 + i);
    ASSERT_TRUE(done.waitFor(20));
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_GE(probes[i].worker, 0);
        EXPECT_LT(probes[i].worker, 4);
        EXPECT_EQ(probes[i].job, -1);  // a worker is no job thread
        EXPECT_EQ(probes[i].second, i);
    }
}

TEST_F(MainFixture, FullBackgroundRingRefusesInsteadOfOverwriting) {
    win32::headless::setProcessorCount(1);  // one worker
    sMain* main = makeMain();
    ASSERT_EQ(main->mDelayJobThreadNum, 1u);

    // Hold the worker inside a job so that nothing more is taken.
    static std::atomic<bool> release;
    release = false;
    struct ReleaseAtEnd {
        ~ReleaseAtEnd() { release = true; }
    } releaseAtEnd;
    Signal started;
    main->postBackgroundJob(&started, [](void* arg, uintptr_t) {
        static_cast<Signal*>(arg)->notify();
        EXPECT_TRUE(testsupport::waitUntil([] { return release.load(); })) << "the held worker was never released";
    }, 0);
    ASSERT_TRUE(started.waitFor(1));

    static std::atomic<int> ran;
    static std::vector<uintptr_t> order;
    ran = 0;
    order.clear();
    auto count = [](void*, uintptr_t i) {
        order.push_back(i);
        ++ran;
    };
    for (uintptr_t i = 0; i < sMain::BACKGROUND_RING_SIZE; ++i) ASSERT_NE(main->postBackgroundJob(nullptr, count, i), 0u) << i;
    EXPECT_EQ(main->postBackgroundJob(nullptr, count, 99999), 0u);
    release = true;

    Signal drained;
    // The worker takes jobs in order; a last job tells when all have run.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return main->postBackgroundJob(&drained, [](void* arg, uintptr_t) { static_cast<Signal*>(arg)->notify(); }, 0) != 0;
    })) << "the worker never made room in the ring";
    ASSERT_TRUE(drained.waitFor(1));
    EXPECT_EQ(ran.load(), static_cast<int>(sMain::BACKGROUND_RING_SIZE));
    for (uintptr_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
}

TEST_F(MainFixture, StopThreadsEndsEveryThreadOnce) {
    const int before = win32::liveThreadCount();
    win32::headless::setProcessorCount(8);
    sMain* main = makeMain();
    JobSeen seen[2];
    main->queueJob(&seen[0], &plainJob);
    main->queueJob(&seen[1], &plainJob);
    main->runJobs(sMain::JOB_PLAIN);
    EXPECT_EQ(win32::liveThreadCount(), before + 15 + 8);
    main->stopThreads();
    EXPECT_EQ(win32::liveThreadCount(), before);
    main->stopThreads();  // a second call does nothing
    EXPECT_EQ(main->postBackgroundJob(nullptr, [](void*, uintptr_t) {}, 0), 0u);
}
