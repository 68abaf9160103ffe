#include "engine/model/sCoprocessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Waits (bounded) until the condition holds.
template <class F>
bool coprocWaitFor(F condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

struct CoprocWorkerThread {
    CoprocWorkerThread(sCoprocessor& sys, u32 kind) : system(sys) {
        worker.kind = kind;
        thread = std::thread([this] { result = system.workerMain(&worker); });
    }
    ~CoprocWorkerThread() { stop(); }
    void stop() {
        system.stopWorker(&worker);
        if (thread.joinable()) thread.join();
    }
    sCoprocessor& system;
    sCoprocessor::Worker worker;
    std::thread thread;
    s32 result = -1;
};

void coprocCountCall(void* user, u32 argument) { static_cast<std::atomic<u32>*>(user)[argument].fetch_add(1); }

TEST(CoprocessorTest, StartsWithEmptyQueuesAndIsTheInstance) {
    auto* sys = new sCoprocessor;
    EXPECT_EQ(sCoprocessor::getInstance(), sys);
    for (u32 q : {1u, 2u}) {
        EXPECT_EQ(sys->getPosted(q), 0u);
        EXPECT_EQ(sys->getNext(q), 0u);
        EXPECT_EQ(sys->getPending(q), 0);
    }
    EXPECT_FALSE(sys->post(3, nullptr, nullptr, 0));
    delete sys;
    EXPECT_EQ(sCoprocessor::getInstance(), nullptr);
}

TEST(CoprocessorTest, TwoWorkersTakeEveryRecordOnceAndNoMoreThan256) {
    sCoprocessor sys;
    std::vector<std::atomic<u32>> calls(256);
    for (u32 i = 0; i < 256; ++i) ASSERT_TRUE(sys.post(1, &coprocCountCall, calls.data(), i));
    EXPECT_FALSE(sys.post(1, &coprocCountCall, calls.data(), 0));  // the queue is full
    {
        CoprocWorkerThread a(sys, 1), b(sys, 1);
        ASSERT_TRUE(coprocWaitFor([&] { return sys.getPending(1) == 0; }));
        a.stop();
        b.stop();
        EXPECT_EQ(a.result, 0);
    }
    for (u32 i = 0; i < 256; ++i) EXPECT_EQ(calls[i].load(), 1u) << i;
    EXPECT_EQ(sys.getNext(1), 256u);
    // Nothing more is taken until the queue is set back.
    EXPECT_FALSE(sys.post(1, &coprocCountCall, calls.data(), 0));
    ASSERT_TRUE(sys.resetQueue(1));
    ASSERT_TRUE(sys.post(2, &coprocCountCall, calls.data(), 5));
    CoprocWorkerThread c(sys, 2);
    ASSERT_TRUE(coprocWaitFor([&] { return sys.getPending(2) == 0; }));
    EXPECT_EQ(calls[5].load(), 2u);
}

TEST(CoprocessorTest, NullCallbackIsTakenAndCounted) {
    sCoprocessor sys;
    ASSERT_TRUE(sys.post(2, nullptr, nullptr, 0));
    EXPECT_EQ(sys.getPending(2), 1);
    EXPECT_FALSE(sys.resetQueue(2));  // pending
    CoprocWorkerThread w(sys, 2);
    ASSERT_TRUE(coprocWaitFor([&] { return sys.getPending(2) == 0; }));
    EXPECT_EQ(sys.getNext(2), 1u);
}

TEST(CoprocessorTest, IdleWorkerTakesNothingAndStops) {
    sCoprocessor sys;
    std::vector<std::atomic<u32>> calls(1);
    ASSERT_TRUE(sys.post(1, &coprocCountCall, calls.data(), 0));
    CoprocWorkerThread idle(sys, 0);
    CoprocWorkerThread other(sys, 2);
    std::this_thread::yield();
    idle.stop();
    other.stop();
    EXPECT_EQ(idle.result, 0);
    EXPECT_EQ(calls[0].load(), 0u);
    EXPECT_EQ(sys.getPending(1), 1);
    EXPECT_EQ(sys.getNext(1), 0u);
}

}  // namespace
