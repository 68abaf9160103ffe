#include "engine/app/sMain.h"

#include <gtest/gtest.h>

#include "MainTestSupport.h"
#include "engine/system/sSyncPoint.h"
#include "engine/core/KzDefaultAllocator.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzPropertyList.h"

#include <string>
#include <vector>

using maintest::CpuModel;
using maintest::FatalStop;
using maintest::installCpu;
using maintest::MainFixture;

namespace {

constexpr u32 kHtt = 1u << 28;

}  // namespace

// ---- Processor -------------------------------------------------------------

TEST_F(MainFixture, ProcessorFeaturesAndCoreCounts) {
    CpuModel intelHt;
    intelHt.leaf1Edx |= kHtt;
    intelHt.leaf1Ebx = 8u << 16;  // 8 logical per package
    intelHt.leaf4Eax = 3u << 26;  // 4 cores per package

    CpuModel amd;
    amd.vendor = "AuthenticAMD";
    amd.highest = 1;
    amd.leaf1Ecx = 0;
    amd.highestExt = 0x80000008u;
    amd.ext1Ecx = 1;                                          // logical = cores per package
    amd.ext1Edx = (1u << 22) | (1u << 31) | (1u << 30);       // MMX ext, 3DNow!, ext 3DNow!
    amd.ext8Ecx = 5;                                          // 6 cores per package

    struct Case {
        const char* what;
        CpuModel cpu;
        DWORD logical;
        u32 caps;
        u32 cores;
        bool ht;
    };
    const Case cases[] = {
        {"8 logical, 8 per package, 4 cores per package", intelHt, 8, 0x1D, 4, true},
        {"12 logical, 8 per package: no even division", intelHt, 12, 0x1D, 1, true},
        {"16 logical, 8 per package: two packages", intelHt, 16, 0x1D, 8, true},
        {"no hyper-threading: one logical per package", CpuModel{}, 4, 0x1D, 4, false},
        {"AMD extended leaves", amd, 6, 0x6F, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installCpu(c.cpu);
        win32::headless::setProcessorCount(c.logical);
        sMain* main = makeMain();
        EXPECT_EQ(main->mCPULogicalProcessorNum, c.logical);
        EXPECT_EQ(main->mCPUCaps, c.caps);
        EXPECT_EQ(main->mCPUCoreNum, c.cores);
        EXPECT_EQ(main->isHyperThreading(), c.ht);
    }
}

TEST_F(MainFixture, ProcessorWithoutSse2IsRefused) {
    CpuModel noSse2;
    noSse2.leaf1Edx = (1u << 23) | (1u << 25);
    for (bool hasCpuid : {true, false}) {
        SCOPED_TRACE(hasCpuid);
        installCpu(noSse2, hasCpuid);
        // The message box is only shown once the main object exists.
        static sMain* seen;
        seen = nullptr;
        setFatalErrorHandler(
            [](const char* message, void*) {
                seen = sMain::getInstance();
                throw FatalStop(message);
            },
            nullptr);
        try {
            new sMain();
            FAIL() << "constructed without SSE2";
        } catch (const FatalStop& stop) {
            EXPECT_STREQ(stop.what(), "ERR02 : Could not use SSE2 instructions.");
        }
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(sMain::getInstance(), nullptr);
    }
}

TEST_F(MainFixture, ProcessorNameHasItsBlanksTidied) {
    win32::headless::setProcessorName("   Model  X   CPU @ 2.0GHz");
    EXPECT_STREQ(makeMain()->getCpuName(), "Model X CPU @ 2.0GHz");
}

TEST_F(MainFixture, CreatedThroughItsDescriptorAndReachableGlobally) {
    KzDTI* dti = KzDTI::find("sMain");
    ASSERT_EQ(dti, &sMain::DTI);
    KzObject* object = dti->newInstance();
    ASSERT_NE(object, nullptr);
    mMain = static_cast<sMain*>(object);
    EXPECT_EQ(sMain::getInstance(), mMain);
    EXPECT_TRUE(mMain->getLockFlag());
    EXPECT_TRUE(mMain->canRun());
    EXPECT_FALSE(mMain->isEnding());
    mMain->sendDestroy();
    EXPECT_TRUE(mMain->isEnding());
    EXPECT_EQ(std::strncmp(mMain->mBuildVersion.c_str(), "Debug ", 6) == 0 ||
                  std::strncmp(mMain->mBuildVersion.c_str(), "Release ", 8) == 0,
              true);
    delete mMain;
    mMain = nullptr;
    EXPECT_EQ(sMain::getInstance(), nullptr);
}

// ---- Pacing ------------------------------------------------------------------

namespace {

class PacingTest : public MainFixture {
protected:
    void SetUp() override {
        MainFixture::SetUp();
        clock = &useManualClock();
        main = makeMain();
        main->mFps = 30.0f;
        main->mMaxFps = 30.0f;
        main->setFrameWait(false);
        main->move();  // the first frame settles the pacing
    }
    // Lets `ms` pass, runs one frame; gives the milliseconds it slept.
    s64 frameAfter(s64 ms) {
        clock->advanceMs(ms);
        const s64 slept = clock->sleptMs();
        main->move();
        return clock->sleptMs() - slept;
    }
    s64 nowMs() const { return clock->counts() / win32::kCountsPerMs; }

    win32::ManualClock* clock = nullptr;
    sMain* main = nullptr;
};

constexpr float kTol = 0.01f;

}  // namespace

TEST_F(PacingTest, VariableStepDeltaFollowsTheFrameLength) {
    // A short frame sleeps to the end of one target frame (23.3 ms, noted
    // rounded up), without spinning.
    const s64 start = nowMs();
    EXPECT_EQ(frameAfter(10), 24);
    EXPECT_NEAR(main->mDeltaTime, 1.0f, kTol);
    EXPECT_NEAR(static_cast<double>(nowMs() - start), 33.3, 0.5);

    EXPECT_EQ(frameAfter(50), 0);
    EXPECT_NEAR(main->mDeltaTime, 1.5f, kTol);

    // 700 ms is 21 frames: limited to 16, the 5 cut off go to the next frame.
    EXPECT_EQ(frameAfter(700), 0);
    EXPECT_NEAR(main->mDeltaTime, 16.0f, kTol);
    EXPECT_EQ(frameAfter(10), 0);
    EXPECT_NEAR(main->mDeltaTime, 5.3f, 0.05f);
    EXPECT_FLOAT_EQ(main->mDelayFrame, 0.0f);
}

TEST_F(PacingTest, StallCountsAsOneFrameAndIsDropped) {
    frameAfter(40);
    const s64 slept = frameAfter(4000);  // 120 target frames, above the border
    EXPECT_EQ(slept, 0);
    EXPECT_NEAR(main->mDeltaTime, 1.0f, kTol);
    EXPECT_NEAR(main->mDelayFrame, 119.0f, 0.05f);
    // The target now stands one frame ahead: the next frame ends two target
    // frames after the stall's pacing.
    const s64 start = nowMs();
    frameAfter(0);
    EXPECT_NEAR(static_cast<double>(nowMs() - start), 66.7, 0.5);
    EXPECT_NEAR(main->mDeltaTime, 1.0f, kTol);
}

TEST_F(PacingTest, GlobalSpeedScalesDeltaNotPacing) {
    main->mGlobalSpeed = 0.5f;
    EXPECT_EQ(frameAfter(10), 24);
    EXPECT_NEAR(main->mDeltaTime, 0.5f, kTol);
    EXPECT_EQ(frameAfter(50), 0);
    EXPECT_NEAR(main->mDeltaTime, 0.75f, kTol);
}

TEST_F(PacingTest, MaxFpsAboveTheRateLetsShortFramesThrough) {
    main->mMaxFps = 60.0f;  // shortest frame half a target frame
    EXPECT_EQ(frameAfter(20), 0);
    EXPECT_NEAR(main->mDeltaTime, 0.6f, kTol);
    frameAfter(5);  // waits up to half a frame
    EXPECT_NEAR(main->mDeltaTime, 0.5f, kTol);
}

TEST_F(PacingTest, FixedStepGivesWholeFramesAndCatchesUpOneFrame) {
    main->setFrameWait(true);
    EXPECT_TRUE(main->getFrameWait());
    main->mGlobalSpeed = 2.0f;
    frameAfter(0);
    for (s64 ms : {0, 5, 50}) {
        frameAfter(ms);
        EXPECT_FLOAT_EQ(main->mDeltaTime, 2.0f);
    }
    // Paced: a frame right after another waits for exactly one target frame
    // (the clock moves 0.01 ms at each reading; a millisecond at a time
    // would end late).
    frameAfter(0);
    const s64 startCounts = clock->counts();
    frameAfter(0);
    EXPECT_NEAR(static_cast<double>(clock->counts() - startCounts) / win32::kCountsPerMs, 33.3333, 0.01);
    // 100 ms late (three frames): one frame follows at once, then pacing resumes.
    EXPECT_EQ(frameAfter(100), 0);
    EXPECT_EQ(frameAfter(0), 0);
    EXPECT_GT(frameAfter(0), 30);
    EXPECT_FLOAT_EQ(main->mDeltaTime, 2.0f);
}

TEST_F(PacingTest, TimersCountFromTheLastReset) {
    main->resetTimer();
    frameAfter(1500);
    EXPECT_NEAR(static_cast<double>(main->mTimer), 1500.0, 1.0);
    EXPECT_EQ(main->mFrameTimer, static_cast<u32>(30 * main->mTimer / 1000));
    main->resetTimer();
    EXPECT_EQ(main->mTimer, 0u);
    EXPECT_EQ(main->mFrameTimer, 0u);
}

TEST_F(PacingTest, ResetFrameStartsTheDeltaAfresh) {
    frameAfter(4000);
    ASSERT_GT(main->mDelayFrame, 0.0f);
    main->resetFrame();
    EXPECT_FLOAT_EQ(main->mDeltaTime, 1.0f);
    EXPECT_FLOAT_EQ(main->mDelayFrame, 0.0f);
}

TEST_F(PacingTest, ActualFpsIsMeasuredOverAboutASecond) {
    for (int i = 0; i < 40; ++i) frameAfter(0);
    EXPECT_NEAR(main->mActualFps, 30.0f, 1.0f);
}

TEST_F(PacingTest, SkipLetsExactlyOneFrameOfPausableWorkRun) {
    main->mPause = true;
    frameAfter(0);
    EXPECT_TRUE(main->isPaused());
    main->skipFrame();
    frameAfter(0);
    EXPECT_FALSE(main->isPaused());
    frameAfter(0);
    EXPECT_TRUE(main->isPaused());
    main->mPause = false;
    EXPECT_FALSE(main->isPaused());
}

TEST_F(PacingTest, FrameEndsWithSyncPointRowZero) {
    static int runs;
    runs = 0;
    sSyncPoint* sp = sSyncPoint::create(0x6000);
    ASSERT_NE(sp, nullptr);
    ASSERT_TRUE(sp->post(0, [](uintptr_t) { ++runs; }, 1));
    ASSERT_TRUE(sp->post(1, [](uintptr_t) { runs += 100; }, 1));
    frameAfter(40);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sp->getCurrentRow(), 0);
    delete sp;
}

// ---- Allocator locks -------------------------------------------------------

TEST_F(MainFixture, AllocatorLocksAreSwitchedOnInSharedHeapsOnly) {
    sMain* main = makeMain();
    // Heaps that lock only while the multi-thread switch is on.
    KzDefaultAllocator temp, global, string, system, unit;
    KzDefaultAllocator* all[] = {&temp, &global, &string, &system, &unit};
    for (KzDefaultAllocator* a : all) a->create("test", 0, 0, KzAllocator::ATTR_LOCK_MT);

    KzAllocator* saved[] = {getAllocator(KzMemoryAllocator::TEMPORARY), getAllocator(KzMemoryAllocator::GLOBAL),
                            getAllocator(KzMemoryAllocator::SYSTEM), getAllocator(KzMemoryAllocator::UNIT)};
    KzAllocator* savedString = getStringAllocator();
    const u32 savedIndex = cSystem::DTI.getAllocatorIndex();
    setAllocator(KzMemoryAllocator::TEMPORARY, &temp);
    setAllocator(KzMemoryAllocator::GLOBAL, &global);
    setAllocator(KzMemoryAllocator::SYSTEM, &system);
    setAllocator(KzMemoryAllocator::UNIT, &unit);
    setStringAllocator(&string);
    cSystem::DTI.setAllocatorIndex(KzMemoryAllocator::SYSTEM);

    main->enableAllocatorLocks();

    cSystem::DTI.setAllocatorIndex(savedIndex);
    setStringAllocator(savedString);
    setAllocator(KzMemoryAllocator::TEMPORARY, saved[0]);
    setAllocator(KzMemoryAllocator::GLOBAL, saved[1]);
    setAllocator(KzMemoryAllocator::SYSTEM, saved[2]);
    setAllocator(KzMemoryAllocator::UNIT, saved[3]);

    for (KzAllocator* a : {&temp, &global, &string, &system})
        EXPECT_EQ(a->getAttr(), KzAllocator::ATTR_LOCK | KzAllocator::ATTR_LOCK_MT);
    EXPECT_EQ(unit.getAttr(), KzAllocator::ATTR_LOCK_MT);  // not shared: unchanged
}

// ---- Reflected fields and the debug menu ----------------------------------

TEST_F(MainFixture, OnlyTheRatesAndTheModeAreConfigValues) {
    sMain* main = makeMain();
    KzPropertyList list;
    main->createProperty(&list);
    std::vector<std::string> config;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext)
        if (p->mAttr & KzProperty::ATTR_CONFIG) config.push_back(p->mName);
    EXPECT_EQ(config, (std::vector<std::string>{"mFps", "mMaxFps", "mFrameWait"}));

    // The accessors go through the operations with their rules.
    KzProperty* jobs = list.findTyped(KzProperty::TYPE_U32, "mJobThreadNum");
    ASSERT_NE(jobs, nullptr);
    jobs->setU32(0);
    EXPECT_EQ(main->getJobThreadNum(), 1u);
    jobs->setU32(99);
    EXPECT_EQ(jobs->getU32(), 4u);  // the modelled machine has 4 logical processors

    KzProperty* wait = list.findTyped(KzProperty::TYPE_BOOL, "mFrameWait");
    ASSERT_NE(wait, nullptr);
    main->mDelayFrame = 5.0f;
    wait->setU8(1);
    EXPECT_TRUE(main->getFrameWait());
    EXPECT_FLOAT_EQ(main->mDelayFrame, 0.0f);  // the frame was reset

    // Ring counters can be read but not set from a document.
    KzProperty* writePt = list.findTyped(KzProperty::TYPE_U64, "mDelayJobWritePt");
    ASSERT_NE(writePt, nullptr);
    writePt->setU64(77);
    EXPECT_EQ(writePt->getU64(), 1u);
    EXPECT_EQ(main->mDelayJobWritePt, 1u);

    main->mTimer = 123;
    KzProperty* resetTimer = list.findTyped(KzProperty::TYPE_EVENT, "ResetTimer");
    ASSERT_NE(resetTimer, nullptr);
    resetTimer->fireEvent();
    EXPECT_EQ(main->mTimer, 0u);
}

TEST_F(MainFixture, DebugMenuPausesSkipsAndExits) {
    sMain* main = makeMain();
    KzPropertyList menu;
    main->createMenu(&menu);
    std::vector<std::string> names;
    for (KzProperty* p = menu.getOldest(); p; p = p->mpNext) names.push_back(p->mName);
    EXPECT_EQ(names, (std::vector<std::string>{"mPause", "Skip", "", "", "Exit"}));

    useManualClock();
    menu.findTyped(KzProperty::TYPE_BOOL, "mPause")->setU8(1);
    main->move();
    EXPECT_TRUE(main->isPaused());
    menu.findTyped(KzProperty::TYPE_EVENT, "Skip")->fireEvent();
    main->move();
    EXPECT_FALSE(main->isPaused());
    menu.findTyped(KzProperty::TYPE_EVENT, "Exit")->fireEvent();
    EXPECT_TRUE(main->isEnding());
}

TEST_F(MainFixture, BadRatesFromADocumentFallBackInsteadOfStallingThePacing) {
    useManualClock();
    sMain* main = makeMain();
    main->mFps = 0.0f;
    main->mMaxFps = -1.0f;
    main->move();
    main->move();
    EXPECT_FLOAT_EQ(main->mFps, 60.0f);
    EXPECT_FLOAT_EQ(main->mMaxFps, 3000.0f);
}

// ---- Scene and configuration documents ------------------------------------

namespace {

std::string written(KzMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.getBuffer()), stream.tell());
}

}  // namespace

TEST_F(MainFixture, ConfigDocumentCarriesOnlyTheConfigValues) {
    sMain* main = makeMain();
    main->mFps = 45.0f;
    main->mMaxFps = 90.0f;
    main->setFrameWait(true);
    main->mGlobalSpeed = 0.25f;
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(main->saveConfig(&out));
    const std::string doc = written(out);
    EXPECT_NE(doc.find("Oxlund Config 1.0"), std::string::npos);
    EXPECT_NE(doc.find("mMaxFps"), std::string::npos);
    EXPECT_EQ(doc.find("mGlobalSpeed"), std::string::npos);

    main->mFps = 30.0f;
    main->mMaxFps = 30.0f;
    main->setFrameWait(false);
    main->mGlobalSpeed = 1.0f;
    KzMemoryStream in(out.getBuffer(), out.tell(), KzMemoryStream::MODE_READ);
    ASSERT_TRUE(main->loadConfig(&in));
    EXPECT_FLOAT_EQ(main->mFps, 45.0f);
    EXPECT_FLOAT_EQ(main->mMaxFps, 90.0f);
    EXPECT_TRUE(main->getFrameWait());
    EXPECT_FLOAT_EQ(main->mGlobalSpeed, 1.0f);
}

TEST_F(MainFixture, SceneDocumentLeavesTheConfigValuesOut) {
    sMain* main = makeMain();
    main->mFps = 45.0f;
    main->mGlobalSpeed = 0.25f;
    main->mDeltaTimeLimite = 8.0f;
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(main->saveScene(&out));
    const std::string doc = written(out);
    EXPECT_NE(doc.find("Oxlund Scene 1.0"), std::string::npos);
    EXPECT_EQ(doc.find("\"mFps\""), std::string::npos);

    main->mFps = 30.0f;
    main->mGlobalSpeed = 1.0f;
    main->mDeltaTimeLimite = 16.0f;
    KzMemoryStream in(out.getBuffer(), out.tell(), KzMemoryStream::MODE_READ);
    ASSERT_TRUE(main->loadScene(&in));
    EXPECT_FLOAT_EQ(main->mGlobalSpeed, 0.25f);
    EXPECT_FLOAT_EQ(main->mDeltaTimeLimite, 8.0f);
    EXPECT_FLOAT_EQ(main->mFps, 30.0f);

    KzMemoryStream unreadable;
    EXPECT_FALSE(main->loadScene(&unreadable));
    EXPECT_FALSE(main->saveScene(&unreadable));
    const char broken[] = "<?xml version=\"1.0\"?><nothing/>";
    KzMemoryStream bad(const_cast<char*>(broken), sizeof(broken) - 1, KzMemoryStream::MODE_READ);
    EXPECT_FALSE(main->loadConfig(&bad));
}
