#include "engine/ai/sAI.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <deque>
#include <string>

#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/cAITask.h"
#include "engine/core/KzCrc.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cFrameClock.h"
#include "platform/win32/Clock.h"
#include "platform/win32/System.h"
#include "tests/support/JobThreads.h"
#include "tests/support/Wait.h"

namespace {

// Services that count their steps.
class cTestAISvCounting : public cAIService {
    KZ_DTI_DECLARE(cTestAISvCounting)
public:
    void move() override { ++moves; }
    void cleanup() override { ++cleanups; }
    void setTestFlags(u32 flags) { setFlags(flags); }
    int moves = 0;
    int cleanups = 0;
};
class cTestAISvWay : public cTestAISvCounting {
    KZ_DTI_DECLARE(cTestAISvWay)
};

// A task of `steps` job steps; step `kindOneStep` is the kind-1 step.
class cTestAITaskSteps : public cAITask {
    KZ_DTI_DECLARE(cTestAITaskSteps)
public:
    ~cTestAITaskSteps() override { waitForWorker(); }
    void createJobs(cAITaskJobPrimList* list) override {
        for (u32 i = 0; i < steps; ++i) {
            auto* job = new cAITaskJobPrim;
            job->mStep = i;
            job->mKind = i == kindOneStep ? 1 : 0;
            if (i == kindOneStep) {
                job->setMember<cTestAITaskSteps, &cTestAITaskSteps::kindOne>(this);
            } else {
                job->setMember<cTestAITaskSteps, &cTestAITaskSteps::step>(this);
            }
            list->append(job);
        }
    }
    void step() {
        ++calls;
        nextJob();
    }
    void kindOne() {
        ++kindOneCalls;
        nextJob();
    }
    void done() { ++callbacks; }
    u32 steps = 10;
    u32 kindOneStep = 1000;
    std::atomic<int> calls{0};
    std::atomic<int> kindOneCalls{0};
    std::atomic<int> callbacks{0};
};
class cTestAITaskChild : public cTestAITaskSteps {
    KZ_DTI_DECLARE(cTestAITaskChild)
};
class cTestAITaskAbstract : public cAITask {
    KZ_DTI_DECLARE(cTestAITaskAbstract)
};
class cTestAITaskUnderAbstract : public cTestAITaskAbstract {
    KZ_DTI_DECLARE(cTestAITaskUnderAbstract)
};
// A task whose only job has no function.
class cTestAITaskBroken : public cAITask {
    KZ_DTI_DECLARE(cTestAITaskBroken)
public:
    void createJobs(cAITaskJobPrimList* list) override { list->append(new cAITaskJobPrim); }
};

}  // namespace

KZ_DTI_DEFINE(cTestAISvCounting, cAIService, 0, 0);
KZ_DTI_DEFINE(cTestAISvWay, cTestAISvCounting, 0, 0);
KZ_DTI_DEFINE(cTestAITaskSteps, cAITask, 0, 0);
KZ_DTI_DEFINE(cTestAITaskChild, cTestAITaskSteps, 0, 0);
KZ_DTI_DEFINE(cTestAITaskAbstract, cAITask, 0, KzDTI::FLAG_ABSTRACT);
KZ_DTI_DEFINE(cTestAITaskUnderAbstract, cTestAITaskAbstract, 0, 0);
KZ_DTI_DEFINE(cTestAITaskBroken, cAITask, 0, 0);

namespace {

class TestAIPauseClock : public cFrameClock {
public:
    TestAIPauseClock() { install(this); }
    ~TestAIPauseClock() { uninstall(this); }
    f32 getDeltaTime() const override { return 1.0f; }
    bool isPaused() const override { return paused; }
    bool isEnding() const override { return false; }
    bool paused = false;
};

// Two job threads and one background worker that runs what was posted when
// the test lets it, on a thread of its own.
class TestAIJobs : public testsupport::JobThreads {
public:
    TestAIJobs() : JobThreads(2) {}
    u64 postBackgroundJob(void* argument, BackgroundFunction function, uintptr_t second) override {
        std::lock_guard<std::mutex> guard(mMutex);
        mPosted.push_back({argument, function, second});
        return ++mTickets;
    }
    // Runs the calls posted so far (not those they post) on the worker thread.
    void runWorkerOnce() {
        std::deque<Posted> now;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            now.swap(mPosted);
        }
        testsupport::TestThread worker([&] {
            for (Posted& p : now) p.function(p.argument, p.second);
        });
        EXPECT_TRUE(worker.join());
    }
    size_t posted() {
        std::lock_guard<std::mutex> guard(mMutex);
        return mPosted.size();
    }

private:
    struct Posted {
        void* argument;
        BackgroundFunction function;
        uintptr_t second;
    };
    std::mutex mMutex;
    std::deque<Posted> mPosted;
    u64 mTickets = 0;
};

class AISystemTest : public ::testing::Test {
protected:
    void SetUp() override { win32::headless::setProcessorMhz(10); }
    void TearDown() override { win32::headless::setProcessorMhz(10); }
};

TEST_F(AISystemTest, RegistersOnlyTheUserProcessServiceAndRefusesWhatItCannotRegister) {
    sAI ai;
    EXPECT_EQ(sAI::getInstance(), &ai);
    ASSERT_EQ(ai.getServiceCount(), 1u);
    cAIService* user = ai.findService(&cAIService::DTI, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->getDTI()->isKindOf(&cAISvUserProcess::DTI));
    EXPECT_STREQ(user->getName(), "UserProcess");
    EXPECT_EQ(ai.findServiceByName("UserProcess"), user);
    EXPECT_EQ(ai.findServiceByName("DynamicEnum"), nullptr);

    ai.addService("cNoSuchAIService", "X");   // unknown class
    ai.addService("cAITaskJobPrim", "Job");   // not a service
    ai.addService("cAISvUserProcess", "UserProcess");  // already there
    ai.addService("cAISvUserProcess", nullptr);        // any of the class is there
    EXPECT_EQ(ai.getServiceCount(), 1u);
    EXPECT_FALSE(ai.registerService(nullptr, "Null"));
    EXPECT_FALSE(ai.registerService(user, "Again"));
}

TEST_F(AISystemTest, ServiceIdsNamesAndOrder) {
    sAI ai;
    ai.addService("cTestAISvCounting", nullptr);
    ai.addService("cTestAISvWay", "WayPathFinding");
    ai.addService("cTestAISvWay", "WayPathFindingScene");
    // Without a name any service of the class or below it is a duplicate.
    ai.addService("cTestAISvCounting", nullptr);
    ai.addService("cTestAISvWay", nullptr);
    ASSERT_EQ(ai.getServiceCount(), 4u);
    cAIService* plain = ai.getService(1);
    cAIService* way = ai.getService(2);
    cAIService* scene = ai.getService(3);
    EXPECT_EQ(ai.getService(4), nullptr);
    EXPECT_EQ(way->getID(), crc32Text("cTestAISvWay-WayPathFinding", 0xFFFFFFFFu));
    EXPECT_NE(way->getID(), ~crc32Text("cTestAISvWay-WayPathFinding", 0xFFFFFFFFu));
    EXPECT_STREQ(plain->getName(), "cTestAISvCounting");
    EXPECT_EQ(ai.findServiceByName("WayPathFinding"), way);
    EXPECT_EQ(ai.findService(&cTestAISvWay::DTI, "WayPathFindingScene"), scene);
    // A base class finds the first of its kind in registration order.
    EXPECT_EQ(ai.findService(&cTestAISvCounting::DTI, nullptr), plain);
    EXPECT_EQ(ai.findService(&cTestAISvCounting::DTI, "WayPathFinding"), way);
    EXPECT_EQ(ai.findService(&cTestAISvCounting::DTI, ""), nullptr);
}

TEST_F(AISystemTest, ServiceFlagsChooseTheStepAndThePauseHold) {
    TestAIPauseClock clock;
    sAI ai;
    ai.addService("cTestAISvCounting", "Early");
    ai.addService("cTestAISvWay", "Late");
    auto* early = static_cast<cTestAISvCounting*>(ai.findServiceByName("Early"));
    auto* late = static_cast<cTestAISvCounting*>(ai.findServiceByName("Late"));
    late->setTestFlags(cAIService::FLAG_LATE_MOVE | cAIService::FLAG_PAUSE_HOLD);

    ai.move();
    ai.lateMove();
    EXPECT_EQ(early->moves, 1);
    EXPECT_EQ(late->moves, 1);
    clock.paused = true;
    ai.move();
    ai.lateMove();
    EXPECT_EQ(early->moves, 2);  // not held: its hold bit is clear
    EXPECT_EQ(late->moves, 1);
    ai.cleanup();
    EXPECT_EQ(early->cleanups, 1);
    EXPECT_EQ(late->cleanups, 1);
}

TEST_F(AISystemTest, PerformanceRecordsCoverConcreteTaskClassesDepthFirst) {
    sAI ai;
    nAI::TaskPerformanceInfo* steps = ai.findPerformanceInfo(&cTestAITaskSteps::DTI);
    nAI::TaskPerformanceInfo* child = ai.findPerformanceInfo(&cTestAITaskChild::DTI);
    ASSERT_NE(steps, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ai.findPerformanceInfo(&cTestAITaskAbstract::DTI), nullptr);
    EXPECT_NE(ai.findPerformanceInfo(&cTestAITaskUnderAbstract::DTI), nullptr);
    EXPECT_EQ(ai.findPerformanceInfo(&cAITask::DTI), nullptr);
    u32 stepsAt = 0, childAt = 0;
    for (u32 i = 0; i < ai.getPerformanceInfoCount(); ++i) {
        if (ai.getPerformanceInfo(i) == steps) stepsAt = i;
        if (ai.getPerformanceInfo(i) == child) childAt = i;
    }
    EXPECT_EQ(childAt, stepsAt + 1);  // a class's own subtree follows it
    EXPECT_STREQ(steps->getName(), "cTestAITaskSteps");
    EXPECT_EQ(steps->mOverloadManageType, 1u);
    EXPECT_EQ(steps->mAllowTime, FLT_MAX);
    EXPECT_EQ(steps->getLOD(0), nullptr);
}

TEST_F(AISystemTest, ProcessorClockComesFromTheRegistry) {
    {
        sAI ai;
        EXPECT_EQ(ai.getProcessorClock(), 10'000'000u);
    }
    win32::headless::setProcessorMhz(0, false);
    sAI ai;
    EXPECT_EQ(ai.getProcessorClock(), 0u);
}

TEST(AIBudget, TicksFromClockAndSeconds) {
    struct Case {
        u64 clock;
        f32 seconds;
        u64 ticks;
    } cases[] = {
        {10'000'000, 0.001f, 10'000},
        {0, 0.5f, 0},
        {10'000'000, FLT_MAX, 0x8000000000000000ull},
        {~0ull, 1.0f, 0x8000000000000000ull},
        {10'000'000, std::numeric_limits<f32>::infinity(), 0x8000000000000000ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aiBudgetTicks(c.clock, c.seconds), c.ticks) << c.clock << " x " << c.seconds;
    }
}

// A managed task of ten steps on a clock that moves 4,000 counts per read,
// against a budget of 10,000 counts (1 ms at 10 counts a microsecond).
class AITaskBudgetTest : public AISystemTest {
protected:
    void SetUp() override {
        AISystemTest::SetUp();
        ai = std::make_unique<sAI>();
        clock.setReadStep(4000);
        task.mEnablePerformanceManage = true;
        task.setCallback<cTestAITaskSteps, &cTestAITaskSteps::done>(&task);
        ai->findPerformanceInfo(&cTestAITaskSteps::DTI)->mAllowTime = 0.001f;
    }
    win32::ManualClock clock;
    std::unique_ptr<sAI> ai;
    TestAIJobs jobs;
    cTestAITaskSteps task;
};

TEST_F(AITaskBudgetTest, FrameJobsFinishAQueuedTask) {
    task.mOverloadManageType = 1;
    EXPECT_FALSE(task.run());
    EXPECT_EQ(task.calls, 3);
    EXPECT_EQ(task.mTaskStatus, cAITask::STATUS_RUNNING);
    EXPECT_TRUE(ai->isTaskPending(&task));
    for (int frame = 0; frame < 10 && ai->isTaskPending(&task); ++frame) ai->move();
    EXPECT_FALSE(ai->isTaskPending(&task));
    EXPECT_EQ(task.calls, 10);
    EXPECT_EQ(task.mTaskStatus, cAITask::STATUS_FINISHED);
    EXPECT_EQ(task.callbacks, 1);
    EXPECT_FALSE(jobs.batches.empty());
}

TEST_F(AITaskBudgetTest, AWorkerRunsTheRestAndAFrameJobFinishesIt) {
    task.mOverloadManageType = 2;
    EXPECT_FALSE(task.run());
    EXPECT_EQ(task.calls, 3);
    EXPECT_EQ(task.getRunMode(), cAITask::RUN_WORKER);
    ai->move();  // the worker has not run: the frame job only looks
    EXPECT_EQ(task.calls, 3);
    EXPECT_TRUE(ai->isTaskPending(&task));
    while (jobs.posted() > 0) jobs.runWorkerOnce();
    EXPECT_EQ(task.calls, 10);
    EXPECT_EQ(task.callbacks, 0);  // finished on the job threads, not the worker
    ai->move();
    EXPECT_FALSE(ai->isTaskPending(&task));
    EXPECT_EQ(task.mTaskStatus, cAITask::STATUS_FINISHED);
    EXPECT_EQ(task.callbacks, 1);
}

TEST_F(AITaskBudgetTest, OverloadTypesWhenTheBudgetRunsOut) {
    task.kindOneStep = 7;
    // The class record's type stands in for a task type of 0; here it is 0 too.
    ai->findPerformanceInfo(&cTestAITaskSteps::DTI)->mOverloadManageType = 0;
    struct Case {
        u32 type;
        u32 status;
        bool pending;
        int kindOneCalls;
        int callbacks;
    } cases[] = {
        {0, cAITask::STATUS_RUNNING, false, 0, 0},
        {1, cAITask::STATUS_RUNNING, true, 0, 0},
        {3, cAITask::STATUS_FINISHED, false, 1, 1},
        {9, cAITask::STATUS_RUNNING, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cTestAITaskSteps t;
        t.kindOneStep = 7;
        t.mEnablePerformanceManage = true;
        t.mOverloadManageType = c.type;
        t.setCallback<cTestAITaskSteps, &cTestAITaskSteps::done>(&t);
        EXPECT_FALSE(t.run());
        EXPECT_EQ(t.calls, 3);
        EXPECT_EQ(t.mTaskStatus, c.status);
        EXPECT_EQ(ai->isTaskPending(&t), c.pending);
        EXPECT_EQ(t.kindOneCalls, c.kindOneCalls);
        EXPECT_EQ(t.callbacks, c.callbacks);
        // Destroying a queued task takes it out of the pending list.
    }
    ai->move();
}

TEST_F(AITaskBudgetTest, TheClassRecordGivesTheTypeAndLevelsOfDetailOverrideIt) {
    nAI::TaskPerformanceInfo* info = ai->findPerformanceInfo(&cTestAITaskSteps::DTI);
    auto* lod = new nAI::TaskPerformanceInfo::LOD;
    lod->mEnablePerformanceManage = false;
    info->addLOD(lod);
    // Type 0 on the task takes the record's type 1.
    EXPECT_FALSE(task.run());
    EXPECT_TRUE(ai->isTaskPending(&task));
    ai->removeTask(&task);
    // A level beyond the list changes nothing; level 0 turns management off.
    task.mLODLevel = 5;
    EXPECT_FALSE(task.run());
    ai->removeTask(&task);
    task.mLODLevel = 0;
    task.calls = 0;
    EXPECT_TRUE(task.run());
    EXPECT_EQ(task.calls, 10);
}

TEST_F(AITaskBudgetTest, AnUnknownClockRunsOneJobPerAttempt) {
    ai.reset();
    win32::headless::setProcessorMhz(0, false);
    ai = std::make_unique<sAI>();
    ai->findPerformanceInfo(&cTestAITaskSteps::DTI)->mAllowTime = 1.0f;
    task.mOverloadManageType = 1;
    EXPECT_FALSE(task.run());
    EXPECT_EQ(task.calls, 1);
    ai->move();
    EXPECT_EQ(task.calls, 2);
}

TEST_F(AITaskBudgetTest, TheDefaultAllowTimeRunsTheTaskThrough) {
    ai->findPerformanceInfo(&cTestAITaskSteps::DTI)->mAllowTime = FLT_MAX;
    EXPECT_TRUE(task.run());
    EXPECT_EQ(task.calls, 10);
    EXPECT_EQ(task.mTaskStatus, cAITask::STATUS_FINISHED);
    EXPECT_EQ(task.callbacks, 1);
    // Run again: the list is kept and rewound.
    EXPECT_TRUE(task.run());
    EXPECT_EQ(task.calls, 20);
}

TEST_F(AITaskBudgetTest, TasksThatWouldNeverEndAreEnded) {
    // No jobs at all.
    cAITask empty;
    empty.mEnablePerformanceManage = true;
    EXPECT_TRUE(empty.run());
    EXPECT_EQ(empty.mTaskStatus, cAITask::STATUS_FINISHED);
    // A current job that cannot be called, unmanaged.
    cTestAITaskBroken broken;
    EXPECT_TRUE(broken.run());
    EXPECT_EQ(broken.mTaskStatus, cAITask::STATUS_FINISHED);
    // Managed without the system: nothing to measure the budget against.
    ai.reset();
    cTestAITaskSteps lone;
    lone.mEnablePerformanceManage = true;
    EXPECT_TRUE(lone.run());
    EXPECT_EQ(lone.calls, 10);
}

TEST_F(AITaskBudgetTest, ATaskDestroyedWithItsWorkerPostedWaitsForIt) {
    auto* t = new cTestAITaskSteps;
    t->mEnablePerformanceManage = true;
    t->mOverloadManageType = 2;
    EXPECT_FALSE(t->run());
    ASSERT_EQ(jobs.posted(), 1u);
    testsupport::TestThread destroyer([t] { delete t; });
    // The worker chain runs to its end on a task that must still be alive.
    while (jobs.posted() > 0) jobs.runWorkerOnce();
    EXPECT_TRUE(destroyer.join());
}

TEST(AIJobList, AppendRefusesNullAndLinkedJobs) {
    cAITaskJobPrimList list;
    auto* a = new cAITaskJobPrim;
    auto* b = new cAITaskJobPrim;
    list.append(a);
    list.append(nullptr);
    list.append(b);
    cAITaskJobPrim other;
    cAITaskJobPrim tail;
    other.mpNext = &tail;
    list.append(&other);
    EXPECT_EQ(list.getFirst(), a);
    EXPECT_EQ(list.getLast(), b);
    EXPECT_EQ(a->mpNext, b);
    EXPECT_EQ(b->mpNext, nullptr);
}

}  // namespace

namespace {

TEST_F(AISystemTest, ReflectedListsShowServicesAndTaskRecords) {
    sAI ai;
    ai.addService("cTestAISvWay", "WayPathFinding");
    KzPropertyList list;
    ai.createProperty(&list);
    KzProperty* services = list.findByName("ServiceList");
    ASSERT_NE(services, nullptr);
    ASSERT_EQ(services->getCount(), 2u);
    services->mIndex = 1;
    EXPECT_EQ(services->getObject(), ai.findServiceByName("WayPathFinding"));
    KzProperty* records = list.findByName("TaskPerformanceInfoList");
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->getCount(), ai.getPerformanceInfoCount());

    KzPropertyList infoList;
    ai.findPerformanceInfo(&cTestAITaskSteps::DTI)->createProperty(&infoList);
    KzProperty* name = infoList.findByName("mName");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->getString(), "cTestAITaskSteps");
}

}  // namespace
