#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/render/cDraw.h"
#include "engine/render/nDrawResource.h"
#include "engine/render/sRender.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/Wait.h"

namespace {

// The names of the groups a recorded half holds, in replay order.
std::vector<std::string> groupNames(const sRender::FrameResult& frame) {
    std::vector<const u32*> records;
    testsupport::walk(frame.list, frame.count, &records);
    std::vector<std::string> names;
    for (const u32* r : records)
        if (cDraw::kindOf(r) == cDraw::KIND_BRANCH) names.push_back(reinterpret_cast<const cDraw::BranchRecord*>(r)->name);
    return names;
}

// A render system whose executor notes the group the unit draw pass made in
// each half it executes; it can be held back to play a slow render thread.
class RecordingRender : public sRender {
public:
    RecordingRender(IDirect3DDevice9* device, u32 drawBytes) : sRender(device, drawBytes, 512u << 10, 256u << 10) {}
    ~RecordingRender() override {
        release();
        // No frame may be executing while this class goes.
        finishFrame();
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mLock);
        mHeld = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mHeld = false;
        }
        mWake.notify_all();
    }
    std::vector<std::string> executed() {
        std::lock_guard<std::mutex> lock(mLock);
        return mExecuted;
    }

protected:
    void executeCommands(const FrameResult& frame) override {
        std::string marker = "-";
        for (const std::string& name : groupNames(frame))
            if (name.rfind("frame", 0) == 0) marker = name;
        std::unique_lock<std::mutex> lock(mLock);
        mExecuted.push_back(marker);
        mWake.wait_for(lock, testsupport::kWaitBound, [&] { return !mHeld; });
    }

private:
    std::mutex mLock;
    std::condition_variable mWake;
    bool mHeld = false;
    std::vector<std::string> mExecuted;
};

// The unit draw pass of the tests: in the "Common" step a group named after
// the frame being recorded.
const char* const kFrameNames[] = {"frame0", "frame1", "frame2", "frame3", "frame4", "frame5"};
std::atomic<u32> gRecording{0};
void drawFrameGroup(cDraw* draw) {
    if (draw->state().viewNumber != 9) return;
    draw->beginTag(1, kFrameNames[gRecording.load() % 6]);
    draw->endTag();
}

class FrameTest : public ::testing::Test {
protected:
    FrameTest() {
        // One render system at a time: the fixture's gives way to this one,
        // which the fixture deletes.
        delete fixture.render;
        fixture.render = render = new RecordingRender(fixture.device, 1u << 20);
        sRender::setUnitDraw(&drawFrameGroup);
    }
    ~FrameTest() override { sRender::setUnitDraw(nullptr); }
    // One frame of the main object: begin, record, end.
    void frame(u32 n) {
        gRecording = n;
        render->beginFrame();
        render->move();
        render->endFrame();
    }

    testsupport::RenderFixture fixture{64, 32, false};
    RecordingRender* render = nullptr;
};

TEST_F(FrameTest, ThreadedTheImageOfFrameNIsPresentedAtTheEndOfFrameNPlusOne) {
    ASSERT_TRUE(render->hasRenderThread());
    render->setParallelRendering(true);
    frame(1);
    // The first hand-over executes the half nothing was recorded into.
    EXPECT_EQ(render->executed(), (std::vector<std::string>{"-"}));
    frame(2);
    frame(3);
    EXPECT_EQ(render->executed(), (std::vector<std::string>{"-", "frame1", "frame2"}));
    // The recording of a half: the frame's tags in their order.
    EXPECT_EQ(groupNames(render->getResult(render->getFrameHalf())),
              (std::vector<std::string>{"Common", "frame3", "Overlay", "SysMenu"}));
    EXPECT_GT(render->getRenderFps(), 0.01f);
}

TEST_F(FrameTest, UnthreadedTheImageOfFrameNIsPresentedAtItsEnd) {
    EXPECT_EQ(render->getRenderFps(), 0.01f);  // nothing rendered yet
    render->setParallelRendering(false);
    frame(1);
    frame(2);
    EXPECT_EQ(render->executed(), (std::vector<std::string>{"frame1", "frame2"}));
    EXPECT_EQ(render->getFrameNumber(), 2u);
}

TEST_F(FrameTest, ALateRenderThreadSkipsThePresentAndTheNextRecordingReplacesTheOld) {
    render->setParallelRendering(true);
    frame(1);
    frame(2);
    // From now on a late render thread is not waited for.
    render->setFrameSkip(true);
    render->hold();
    frame(3);  // starts executing frame 2's half, which does not finish in time
    EXPECT_TRUE(render->isKicked());
    const u32 number = render->getFrameNumber();
    const u32 half = render->getFrameHalf();
    frame(4);  // no flip, no count: frame 4 records over frame 3
    EXPECT_EQ(render->getFrameNumber(), number);
    EXPECT_EQ(render->getFrameHalf(), half);
    EXPECT_EQ(groupNames(render->getResult(half))[1], "frame4");
    render->release();
    render->finishFrame();
    frame(5);
    // Frame 3's recording was never executed: frame 4's replaced it.
    EXPECT_EQ(render->executed(), (std::vector<std::string>{"-", "frame1", "frame2", "frame4"}));
}

TEST_F(FrameTest, WhileAResetIsPendingNothingIsRecordedOrExecuted) {
    render->setParallelRendering(true);
    frame(1);
    render->requestReset(sRender::RESET_PRESENT_INTERVAL);
    frame(2);
    frame(3);
    // The render thread answered each start at once, and nothing new was
    // recorded: frame 1's recording is still the last one.
    EXPECT_EQ(render->executed().size(), 1u);
    EXPECT_EQ(groupNames(render->getResult(1))[1], "frame1");
    EXPECT_EQ(render->getResult(0).count, 0u);
    EXPECT_FALSE(render->isKicked());
}

// Frame memory: an overflowing request answers null, and the overlay steps
// still find the reserve kept back while the scene recorded.
std::vector<u32> gOverlayPages;
void exhaustThenUseTheReserve(cDraw* draw) {
    sRender* render = sRender::getInstance();
    if (draw->state().viewNumber == 9) {
        while (render->allocCommandMemory(4096)) {
        }
        while (render->allocVertexMemory(4096)) {
        }
        return;
    }
    u32 pages = 0, vertexPages = 0;
    while (render->allocCommandMemory(4096)) ++pages;
    while (render->allocVertexMemory(4096)) ++vertexPages;
    gOverlayPages = {pages, vertexPages};
}

TEST_F(FrameTest, TheOverlayStepsKeepTheirReserve) {
    render->setParallelRendering(false);
    sRender::setUnitDraw(&exhaustThenUseTheReserve);
    render->beginFrame();
    render->move();
    render->endFrame();
    // 131,072 bytes: 31 pages of 4,096 stay strictly below the end.
    EXPECT_EQ(gOverlayPages, (std::vector<u32>{31, 31}));
    EXPECT_EQ(render->allocCommandMemory(1u << 30), nullptr);
}

// ---- deferred releases ----

class FrameProbe : public nDraw::Resource {
    KZ_DTI_DECLARE(FrameProbe)
public:
    static inline int sAlive = 0;
    FrameProbe() { ++sAlive; }
    ~FrameProbe() override { --sAlive; }
    void useIn(s32 frame) { mRefFrame = frame; }
};
KZ_DTI_DEFINE(FrameProbe, nDraw::Resource, 0, 0);

TEST_F(FrameTest, ADeferredObjectGoesAtTheFirstFlushAfterItsFrame) {
    render->setParallelRendering(false);
    frame(1);
    auto* probe = new FrameProbe;
    probe->useIn(static_cast<s32>(render->getFrameNumber()) + 1);
    render->beginFrame();  // its last-use frame is now the current one
    probe->release();
    EXPECT_EQ(render->getDeferredCount(), 1u);
    render->move();
    render->endFrame();
    EXPECT_EQ(FrameProbe::sAlive, 1);
    frame(3);
    EXPECT_EQ(FrameProbe::sAlive, 0);
    EXPECT_EQ(render->getDeferredCount(), 0u);
}

TEST_F(FrameTest, AFullDeferredListFinishesTheFrameInFlightBeforeDeleting) {
    render->setParallelRendering(true);
    frame(1);
    render->hold();
    render->beginFrame();  // the render thread now executes frame 1's half and waits
    const s32 current = static_cast<s32>(render->getFrameNumber());
    for (u32 i = 0; i < sRender::DEFERRED_MAX; ++i) {
        auto* probe = new FrameProbe;
        probe->useIn(current);  // used by the frame being rendered
        probe->release();
    }
    EXPECT_EQ(render->getDeferredCount(), sRender::DEFERRED_MAX);
    auto* recorded = new FrameProbe;
    recorded->useIn(current + 1);  // used by the frame being recorded
    // One more: the frame in flight is finished first (the held executor is
    // let go from another thread), then what it used goes.
    testsupport::TestThread releaser([&] {
        testsupport::waitUntil([&] { return render->executed().size() == 2; });
        render->release();
    });
    recorded->release();
    EXPECT_TRUE(releaser.join());
    EXPECT_FALSE(render->isKicked());
    EXPECT_EQ(render->getDeferredCount(), 1u);
    EXPECT_EQ(FrameProbe::sAlive, 1);
    render->cleanup();  // deletes every deferred object at once
    EXPECT_EQ(FrameProbe::sAlive, 0);
}

TEST_F(FrameTest, AListFullOfTheRecordingFramesObjectsKeepsOneMoreUntilThatFrameEnds) {
    render->setParallelRendering(false);
    frame(1);
    const s32 recording = static_cast<s32>(render->getFrameNumber()) + 1;
    for (u32 i = 0; i <= sRender::DEFERRED_MAX; ++i) {
        auto* probe = new FrameProbe;
        probe->useIn(recording);
        probe->release();
    }
    EXPECT_EQ(render->getDeferredCount(), sRender::DEFERRED_MAX + 1);
    EXPECT_EQ(FrameProbe::sAlive, static_cast<s32>(sRender::DEFERRED_MAX + 1));
    frame(2);  // the frame that uses them
    EXPECT_EQ(FrameProbe::sAlive, static_cast<s32>(sRender::DEFERRED_MAX + 1));
    frame(3);
    EXPECT_EQ(FrameProbe::sAlive, 0);
    EXPECT_EQ(render->getDeferredCount(), 0u);
}

}  // namespace
