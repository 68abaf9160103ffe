#include "engine/core/KzThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/support/Wait.h"

namespace {

class LoopThread : public KzThread {
public:
    explicit LoopThread(u32 userValue = 0, const char* name = nullptr) : KzThread(16384, userValue, name) {
        started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~LoopThread() override {
        join();
        CloseHandle(started);
    }
    void run(u32 userValue) override {
        seenUser = userValue;
        runs.fetch_add(1);
        SetEvent(started);
        EXPECT_TRUE(testsupport::waitUntil([this] { return isQuit(); })) << "the thread was never told to quit";
        finished = true;
        if (returned) *returned = true;
    }
    std::atomic<bool>* returned = nullptr;
    HANDLE started;
    std::atomic<int> runs{0};
    std::atomic<u32> seenUser{0};
    std::atomic<bool> finished{false};
};

TEST(KzThread, StartRunsTheBodyOnceAndJoinEndsIt) {
    LoopThread thread(77);
    ASSERT_TRUE(thread.isCreated());
    EXPECT_EQ(thread.getState(), KzThread::STATE_CREATED);
    EXPECT_TRUE(thread.setPriority(THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_TRUE(thread.start());
    EXPECT_FALSE(thread.start());  // resumed once only
    ASSERT_EQ(WaitForSingleObject(thread.started, testsupport::kWaitMs), WAIT_OBJECT_0) << "the body never ran";
    EXPECT_EQ(thread.getState(), KzThread::STATE_RUNNING);
    thread.join();
    EXPECT_TRUE(thread.finished);
    EXPECT_TRUE(thread.isQuit());
    EXPECT_EQ(thread.getState(), KzThread::STATE_FINISHED);
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.seenUser.load(), 77u);
    thread.join();  // a second join returns at once
    EXPECT_FALSE(thread.start());  // a stopped thread cannot be restarted
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(KzThread, JoiningANeverStartedThreadEndsItWithoutRunning) {
    LoopThread thread;
    thread.join();
    EXPECT_EQ(thread.getState(), KzThread::STATE_FINISHED);
    EXPECT_EQ(thread.runs.load(), 0);
}

TEST(KzThread, DestroyingARunningThreadWaitsForItsBody) {
    std::atomic<bool> returned{false};
    auto* thread = new LoopThread;
    thread->returned = &returned;
    thread->start();
    ASSERT_EQ(WaitForSingleObject(thread->started, testsupport::kWaitMs), WAIT_OBJECT_0) << "the body never ran";
    int live = win32::liveThreadCount();
    delete thread;
    EXPECT_TRUE(returned);
    EXPECT_EQ(win32::liveThreadCount(), live - 1);
}

TEST(KzThread, FailedCreationIsReportedAndNeverWaitedOn) {
    win32::failNextThreadCreation();
    LoopThread thread;
    EXPECT_FALSE(thread.isCreated());
    EXPECT_FALSE(thread.start());
    EXPECT_EQ(thread.getState(), KzThread::STATE_CREATED);
    thread.join();
    EXPECT_EQ(thread.getState(), KzThread::STATE_FINISHED);
    EXPECT_EQ(thread.runs.load(), 0);
}

TEST(KzThread, NamesAreBoundedAndDefaulted) {
    const std::string sixtyFour(64, 'n');
    const std::string sixtyThree(63, 'm');
    LoopThread longName(0, sixtyFour.c_str());
    LoopThread exact(0, sixtyThree.c_str());
    LoopThread unnamed(0, nullptr);
    LoopThread sound(0, "sSound::UpdateThread");
    EXPECT_EQ(std::string(longName.getName()), sixtyFour.substr(0, 63));
    EXPECT_EQ(std::string(exact.getName()), sixtyThree);
    EXPECT_STREQ(unnamed.getName(), "KzThread");
    EXPECT_STREQ(sound.getName(), "sSound::UpdateThread");
}

TEST(KzThread, DescriptorMakesADefaultThread) {
    EXPECT_STREQ(KzThread::DTI.getName(), "KzThread");
    KzObject* object = KzThread::DTI.newInstance();
    ASSERT_NE(object, nullptr);
    auto* thread = static_cast<KzThread*>(object);
    EXPECT_EQ(thread->getDTI(), &KzThread::DTI);
    EXPECT_STREQ(thread->getName(), "KzThread");
    EXPECT_EQ(thread->getUserValue(), 0u);
    EXPECT_TRUE(thread->start());
    delete object;  // joins: the empty body has returned or never runs
}

}  // namespace
