#include "engine/collision/sCollision.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/system/cJobQueue.h"
#include "platform/win32/Kernel.h"

namespace {

// A job queue that says which job thread or worker the calling thread is.
class SlotQueue : public cJobQueue {
public:
    SlotQueue() { install(this); }
    ~SlotQueue() { uninstall(this); }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {}
    s32 getJobThreadIndex() const override { return sJob; }
    s32 getWorkerIndex() const override { return sWorker; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }
    static thread_local s32 sJob;
    static thread_local s32 sWorker;
};
thread_local s32 SlotQueue::sJob = -1;
thread_local s32 SlotQueue::sWorker = -1;

// Runs `f` on a thread of its own and returns its slot.
template <class F>
u32 slotOn(F f) {
    u32 slot = 99;
    std::thread t([&] { slot = f(); });
    t.join();
    return slot;
}

TEST(sCollision, ThreadSlotsByKindOfThread) {
    sCollision::clearRegisteredThreadIds();
    EXPECT_EQ(sCollision::getThreadSlot(), 40u);  // no queue installed
    SlotQueue queue;
    SlotQueue::sJob = 0;
    EXPECT_EQ(sCollision::getThreadSlot(), 0u);  // the game thread
    SlotQueue::sJob = -1;
    EXPECT_EQ(slotOn([] {
                  SlotQueue::sJob = 15;
                  return sCollision::getThreadSlot();
              }),
              15u);
    EXPECT_EQ(slotOn([] {
                  SlotQueue::sWorker = 7;
                  return sCollision::getThreadSlot();
              }),
              23u);
    EXPECT_EQ(slotOn([] { return sCollision::getThreadSlot(); }), 40u);

    // Registered threads by position: the first 24, the sixteenth 39, any
    // further one shares slot 40.
    EXPECT_EQ(slotOn([] {
                  EXPECT_EQ(sCollision::registerThreadId(static_cast<u32>(GetCurrentThreadId())), 0);
                  return sCollision::getThreadSlot();
              }),
              24u);
    sCollision::clearRegisteredThreadIds();
    for (u32 i = 0; i < 20; ++i) sCollision::registerThreadId(0xF0000000u + i);
    const s32 at = sCollision::registerThreadId(static_cast<u32>(GetCurrentThreadId()));
    EXPECT_EQ(at, 20);
    EXPECT_EQ(sCollision::getThreadSlot(), 40u);
    sCollision::clearRegisteredThreadIds();
    for (u32 i = 0; i < 15; ++i) sCollision::registerThreadId(0xF0000000u + i);
    EXPECT_EQ(sCollision::registerThreadId(static_cast<u32>(GetCurrentThreadId())), 15);
    EXPECT_EQ(sCollision::getThreadSlot(), 39u);
    sCollision::clearRegisteredThreadIds();
    for (u32 i = 0; i < sCollision::REGISTERED_THREAD_MAX; ++i) sCollision::registerThreadId(0xE0000000u + i);
    EXPECT_EQ(sCollision::registerThreadId(1), -1);
    sCollision::clearRegisteredThreadIds();
}

}  // namespace
