#pragma once
// A modelled machine for main-object tests: a processor answering CPUID as
// described, a logical processor count, a manual clock and a fatal-error stop
// that throws. The main object is deleted (its threads stopped) at the end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/app/sMain.h"
#include "engine/core/KzFatalError.h"
#include "platform/win32/Clock.h"
#include "platform/win32/System.h"
#include "tests/support/Wait.h"

namespace maintest {

struct CpuModel {
    const char* vendor = "GenuineIntel";
    u32 highest = 4;
    u32 leaf1Ebx = 0;
    u32 leaf1Ecx = 0x1;                                      // SSE3
    u32 leaf1Edx = (1u << 23) | (1u << 25) | (1u << 26);     // MMX, SSE, SSE2
    u32 leaf4Eax = 0;                                        // cores per package - 1 in bits 26-31
    u32 highestExt = 0;
    u32 ext1Ecx = 0;
    u32 ext1Edx = 0;
    u32 ext8Ecx = 0;
};

inline void installCpu(const CpuModel& m, bool available = true) {
    win32::headless::setCpuid(
        [m](std::uint32_t leaf, std::uint32_t) {
            win32::CpuidResult r{0, 0, 0, 0};
            if (leaf == 0) {
                r.eax = m.highest;
                std::memcpy(&r.ebx, m.vendor + 0, 4);
                std::memcpy(&r.edx, m.vendor + 4, 4);
                std::memcpy(&r.ecx, m.vendor + 8, 4);
            } else if (leaf == 1) {
                r.ebx = m.leaf1Ebx;
                r.ecx = m.leaf1Ecx;
                r.edx = m.leaf1Edx;
            } else if (leaf == 4) {
                r.eax = m.leaf4Eax;
            } else if (leaf == 0x80000000u) {
                r.eax = m.highestExt;
            } else if (leaf == 0x80000001u) {
                r.ecx = m.ext1Ecx;
                r.edx = m.ext1Edx;
            } else if (leaf == 0x80000008u) {
                r.ecx = m.ext8Ecx;
            }
            return r;
        },
        available);
}

struct FatalStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void throwOnFatal(const char* message, void*) { throw FatalStop(message); }

class MainFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setFatalErrorHandler(&throwOnFatal, nullptr);
        installCpu(CpuModel{});
        win32::headless::setProcessorCount(4);
    }
    void TearDown() override {
        delete mMain;  // stops the main object's threads
        mMain = nullptr;
        mClock.reset();
        win32::headless::setCpuid(nullptr);
        win32::headless::setProcessorCount(0);
        win32::headless::setProcessorName(nullptr);
        setFatalErrorHandler(nullptr, nullptr);
    }
    sMain* makeMain() {
        delete mMain;
        mMain = new sMain();
        return mMain;
    }
    // Installs a manual clock; every counter read moves it by 10 microseconds
    // so that the busy wait of the pacing ends.
    win32::ManualClock& useManualClock() {
        mClock = std::make_unique<win32::ManualClock>(1'000'000'000);
        mClock->setReadStep(100);
        return *mClock;
    }

    sMain* mMain = nullptr;
    std::unique_ptr<win32::ManualClock> mClock;
};

// Waits for a condition that other threads bring about. The bound only keeps
// a broken build from hanging; no result depends on it.
class Signal {
public:
    void notify() {
        std::lock_guard<std::mutex> lock(mLock);
        ++mCount;
        mCond.notify_all();
    }
    bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(mLock);
        return mCond.wait_for(lock, testsupport::kWaitBound, [&] { return mCount >= count; });
    }

private:
    std::mutex mLock;
    std::condition_variable mCond;
    int mCount = 0;
};

}  // namespace maintest
