#include "platform/win32/Kernel.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Wait.h"

namespace {

std::atomic<int> gRuns{0};

DWORD countRun(void* parameter) {
    gRuns.fetch_add(1);
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

TEST(KernelThread, SuspendedThreadStartsOnlyWhenResumed) {
    gRuns = 0;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 4096, countRun, reinterpret_cast<void*>(7), CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(GetThreadId(thread), id);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(gRuns.load(), 0);

    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, testsupport::kWaitMs), WAIT_OBJECT_0) << "the resumed thread never ended";
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(gRuns.load(), 1);
    EXPECT_EQ(ResumeThread(thread), 0u);  // already running: nothing to lower
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(KernelThread, ClosingANeverResumedThreadEndsItWithoutRunning) {
    gRuns = 0;
    int live = win32::liveThreadCount();
    HANDLE thread = CreateThread(nullptr, 0, countRun, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(win32::liveThreadCount(), live + 1);
    CloseHandle(thread);
    EXPECT_TRUE(testsupport::waitUntil([&] { return win32::liveThreadCount() == live; }))
        << "the closed, never resumed thread is still alive";
    EXPECT_EQ(gRuns.load(), 0);
}

TEST(KernelThread, FailedCreationIsReported) {
    win32::failNextThreadCreation();
    HANDLE thread = CreateThread(nullptr, 0, countRun, nullptr, 0, nullptr);
    EXPECT_EQ(thread, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
}

TEST(KernelThread, PriorityAndIdealProcessorAreCheckedAndKept) {
    HANDLE thread = CreateThread(nullptr, 0, countRun, nullptr, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_FALSE(SetThreadPriority(thread, 7));
    EXPECT_EQ(SetThreadIdealProcessor(thread, 3), 0u);
    EXPECT_EQ(SetThreadIdealProcessor(thread, 5), 3u);
    EXPECT_EQ(SetThreadIdealProcessor(thread, 64), static_cast<DWORD>(-1));
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, testsupport::kWaitMs), WAIT_OBJECT_0) << "the thread never ended";
    CloseHandle(thread);
}

TEST(KernelEvent, AutoResetReleasesOneWaitManualResetStays) {
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    CloseHandle(automatic);
    CloseHandle(manual);
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(KernelEvent, WaitAnyTakesTheLowestSignalledWaitAllTakesAllOrNone) {
    HANDLE e[3];
    for (HANDLE& h : e) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);

    SetEvent(e[0]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);  // the failed wait-all took nothing
    SetEvent(e[0]);
    SetEvent(e[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

    HANDLE twice[2] = {e[0], e[0]};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    HANDLE stale = e[2];
    for (HANDLE h : e) CloseHandle(h);
    EXPECT_EQ(WaitForSingleObject(stale, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The job-thread pattern: workers block on their start events and report on
// their done events; the caller waits for all of them at once.
struct Worker {
    HANDLE start;
    HANDLE done;
    std::atomic<bool> quit{false};
    int passes = 0;
};

DWORD workerMain(void* parameter) {
    auto* w = static_cast<Worker*>(parameter);
    for (;;) {
        SetEvent(w->done);
        if (w->quit) return 0;
        if (WaitForSingleObject(w->start, INFINITE) != WAIT_OBJECT_0) continue;
        if (w->quit) return 0;
        ++w->passes;
    }
}

TEST(KernelEvent, StartAndDoneEventsDriveWorkerThreads) {
    constexpr int kWorkers = 3;
    Worker workers[kWorkers];
    HANDLE threads[kWorkers];
    HANDLE done[kWorkers];
    for (int i = 0; i < kWorkers; ++i) {
        workers[i].start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        workers[i].done = done[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        threads[i] = CreateThread(nullptr, 0, workerMain, &workers[i], 0, nullptr);
    }
    ASSERT_EQ(WaitForMultipleObjects(kWorkers, done, TRUE, testsupport::kWaitMs), WAIT_OBJECT_0)
        << "the workers never reported ready";
    for (int round = 0; round < 5; ++round) {
        for (Worker& w : workers) SetEvent(w.start);
        ASSERT_EQ(WaitForMultipleObjects(kWorkers, done, TRUE, testsupport::kWaitMs), WAIT_OBJECT_0)
            << "round " << round << " never finished";
    }
    for (Worker& w : workers) {
        w.quit = true;
        SetEvent(w.start);
    }
    ASSERT_EQ(WaitForMultipleObjects(kWorkers, threads, TRUE, testsupport::kWaitMs), WAIT_OBJECT_0)
        << "the workers never ended";
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(workers[i].passes, 5);
        CloseHandle(threads[i]);
        CloseHandle(workers[i].start);
        CloseHandle(workers[i].done);
    }
}

class NamedMutex : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar-mutex-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadOld = old != nullptr;
        if (old) oldValue = old;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld) {
            setenv("XDG_RUNTIME_DIR", oldValue.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Runs CreateMutexA in a child process and gives back its last error.
    DWORD lastErrorInChild(const char* name) {
        pid_t child = fork();
        if (child == 0) {
            HANDLE h = CreateMutexA(nullptr, TRUE, name);
            _exit(h == nullptr ? 99 : (GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 98;
    }
    std::string folder;
    std::string oldValue;
    bool hadOld = false;
};

TEST_F(NamedMutex, LocksLiveOnlyInAFolderOfThisUserAlone) {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedData = oldData ? oldData : "";
    const std::string data = folder + "/data/share";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // A runtime folder others may write to is not used; neither is a
    // missing one. The data folder is made and used instead, never /tmp.
    const std::string shared = folder + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    for (const std::string& runtime : {shared, folder + "/missing", std::string("relative")}) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        EXPECT_EQ(std::string(win32::runtimeFolder()), data) << runtime;
    }
    HANDLE h = CreateMutexA(nullptr, TRUE, "sSkeletonMain");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    struct stat st{};
    EXPECT_EQ(stat((data + "/win32-mutex-" + std::to_string(getuid()) + "-sSkeletonMain.lock").c_str(), &st), 0);
    ReleaseMutex(h);
    CloseHandle(h);

    // A data folder others may write to leaves no place for a lock at all.
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    EXPECT_STREQ(win32::runtimeFolder(), "");
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, "OtherName"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    if (oldData) setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST_F(NamedMutex, SecondCreationInThisOrAnotherProcessFindsTheName) {
    SetLastError(12345);
    HANDLE first = CreateMutexA(nullptr, TRUE, "sSkeletonMain");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(std::string(win32::runtimeFolder()), folder);

    HANDLE second = CreateMutexA(nullptr, TRUE, "sSkeletonMain");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(lastErrorInChild("sSkeletonMain"), 1u);
    EXPECT_EQ(lastErrorInChild("OtherName"), 0u);

    EXPECT_TRUE(ReleaseMutex(first));
    CloseHandle(second);
    CloseHandle(first);
    EXPECT_EQ(lastErrorInChild("sSkeletonMain"), 0u);  // the name is free again
}

TEST_F(NamedMutex, NameCannotLeaveTheRuntimeFolder) {
    HANDLE h = CreateMutexA(nullptr, TRUE, "../x/y");
    ASSERT_NE(h, nullptr);
    std::string expected = folder + "/win32-mutex-" + std::to_string(getuid()) + "-.._x_y.lock";
    EXPECT_EQ(access(expected.c_str(), F_OK), 0) << expected;
    CloseHandle(h);
}

TEST(KernelMutex, OnlyTheOwnerReleases) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    BOOL released = TRUE;
    std::thread other([&] { released = ReleaseMutex(m); });
    other.join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(m);
}

TEST(KernelCriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    BOOL otherGot = TRUE;
    std::thread([&] { otherGot = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherGot);
    LeaveCriticalSection(&section);
    std::thread([&] { otherGot = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherGot);
    LeaveCriticalSection(&section);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&section);
        if (otherGot) LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&section);
}

TEST(KernelInterlocked, IncrementsFromManyThreadsAreNotLost) {
    LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(InterlockedDecrement(&counter), 39999);
    EXPECT_EQ(InterlockedExchangeAdd(&counter, 1), 39999);

    LONG kind = 0;
    EXPECT_EQ(InterlockedCompareExchange(&kind, 3, 0), 0);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(InterlockedCompareExchange(&kind, 4, 0), 3);  // not idle: left alone
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(InterlockedExchange(&kind, 0), 3);
}

}  // namespace
