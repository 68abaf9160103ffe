// AI tasks against plain code doing the same work in the same run:
//  - a managed task of 10,000 job steps (about 50 ns of work each) under an
//    unlimited budget, against the same member function called in a loop
//    (goal: ours/loop <= 1.15; the task reads the clock once per step);
//  - cAIUserProcess::invoke against a std::function calling the same member
//    (goal: <= 1.5);
//  - sAI::move with 64 pending tasks, inline and on 2 job threads (reported).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/ai/cAITask.h"
#include "engine/ai/cAIUserProcess.h"
#include "engine/ai/sAI.h"
#include "engine/system/cJobQueue.h"

namespace {

constexpr u32 kSteps = 10000;

// About 50 ns of dependent arithmetic.
u64 benchWork(u64 x) {
    for (int i = 0; i < 40; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

class cBenchAITask : public cAITask {
    KZ_DTI_DECLARE(cBenchAITask)
public:
    void createJobs(cAITaskJobPrimList* list) override {
        for (u32 i = 0; i < kSteps; ++i) {
            auto* job = new cAITaskJobPrim;
            job->mStep = i;
            job->setMember<cBenchAITask, &cBenchAITask::step>(this);
            list->append(job);
        }
    }
    void step() {
        value = benchWork(value);
        nextJob();
    }
    u64 value = 1;
};

class cBenchAIActor : public KzObject {
    KZ_DTI_DECLARE(cBenchAIActor)
public:
    s32 update(KzObject*, KzObject*) { return static_cast<s32>(++count); }
    u64 count = 0;
};

}  // namespace

KZ_DTI_DEFINE(cBenchAITask, cAITask, 0, 0);
KZ_DTI_DEFINE(cBenchAIActor, KzObject, 0, 0);

namespace {

sAI& benchAI() {
    static sAI* ai = new sAI;
    return *ai;
}

void BM_ManagedTask(benchmark::State& state) {
    benchAI().findPerformanceInfo(&cBenchAITask::DTI)->mAllowTime = FLT_MAX;
    cBenchAITask task;
    task.mEnablePerformanceManage = true;
    for (auto _ : state) {
        if (!task.run()) state.SkipWithError("the task did not finish");
        benchmark::DoNotOptimize(task.value);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_PlainLoop(benchmark::State& state) {
    u64 value = 1;
    for (auto _ : state) {
        for (u32 i = 0; i < kSteps; ++i) {
            value = benchWork(value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_Invoke(benchmark::State& state) {
    cAIFSMProcessContainer container("Bench", &cBenchAIActor::DTI,
                                     cAIUserProcessCallback::member<cBenchAIActor, &cBenchAIActor::update>(), nullptr,
                                     nullptr, nullptr);
    cAIUserProcess* process = container.findProcess("update");
    cBenchAIActor actor;
    for (auto _ : state) benchmark::DoNotOptimize(process->invoke(&actor, nullptr, nullptr, 1));
}

void BM_StdFunction(benchmark::State& state) {
    cBenchAIActor actor;
    std::function<s32(cBenchAIActor*, KzObject*, KzObject*)> call = &cBenchAIActor::update;
    benchmark::DoNotOptimize(call);
    for (auto _ : state) benchmark::DoNotOptimize(call(&actor, nullptr, nullptr));
}

// Runs each batch on `threads` threads (the caller is one of them).
class BenchAIJobs : public cJobQueue {
public:
    explicit BenchAIJobs(u32 threads) : mThreads(threads) { install(this); }
    ~BenchAIJobs() { uninstall(this); }
    bool queueJob(void* a, JobFunction f) override {
        mJobs.push_back({a, f});
        return true;
    }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {
        std::atomic<size_t> next{0};
        auto help = [&] {
            for (size_t i; (i = next.fetch_add(1)) < mJobs.size();) mJobs[i].function(mJobs[i].argument);
        };
        std::vector<std::thread> helpers;
        for (u32 t = 1; t < mThreads; ++t) helpers.emplace_back(help);
        help();
        for (auto& h : helpers) h.join();
        mJobs.clear();
    }
    s32 getJobThreadIndex() const override { return 0; }
    u32 getJobThreadCount() const override { return mThreads; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }

private:
    struct Job {
        void* argument;
        JobFunction function;
    };
    u32 mThreads;
    std::vector<Job> mJobs;
};

void BM_Move64Pending(benchmark::State& state) {
    sAI& ai = benchAI();
    BenchAIJobs jobs(static_cast<u32>(state.range(0)));
    std::vector<cBenchAITask> tasks(64);
    for (auto _ : state) {
        state.PauseTiming();
        ai.findPerformanceInfo(&cBenchAITask::DTI)->mAllowTime = 0.0f;  // one step per attempt
        for (cBenchAITask& t : tasks) {
            t.mEnablePerformanceManage = true;
            t.run();
        }
        ai.findPerformanceInfo(&cBenchAITask::DTI)->mAllowTime = FLT_MAX;  // the frame jobs finish them
        state.ResumeTiming();
        ai.move();
    }
}

class AiTaskRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("managed task / plain loop", ratio("BM_ManagedTask", "BM_PlainLoop"), 1.15);
        printAtMost("invoke / std::function", ratio("BM_Invoke", "BM_StdFunction"), 1.5);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_ManagedTask", BM_ManagedTask);
    benchmark::RegisterBenchmark("BM_PlainLoop", BM_PlainLoop);
    benchmark::RegisterBenchmark("BM_Invoke", BM_Invoke);
    benchmark::RegisterBenchmark("BM_StdFunction", BM_StdFunction);
    benchmark::RegisterBenchmark("BM_Move64Pending", BM_Move64Pending)->Arg(1)->Arg(2)->UseRealTime();
    AiTaskRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
