// sRender: the frame flow, the render thread and deferred releases; the
// frame memory it forwards to is cRenderFrameMemory.
//
// Threaded, frame N is recorded into half h while the render thread executes
// half 1 - h, recorded in frame N - 1; endFrame waits for it and presents, so
// the image on screen is one frame behind. Unthreaded, endFrame executes the
// half recorded in this frame. The three temporary buffer slots rotate with
// the frame number: one written by the game thread, one read by the render
// thread, one the GPU may still read.
#include <algorithm>

#include "engine/core/KzFatalError.h"
#include "engine/render/cDrawExecutor.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/sPrimitive.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/system/cFrameClock.h"
#include "engine/system/sSyncPoint.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Kernel.h"

void sRender::initFrame(u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes) {
    mpDraw = new cDraw;
    mFrameMemory.init(DTI, drawBufferBytes, tempVertexBytes, tempIndexBytes, mpDevice != nullptr, SORT_LIST_SIZE);
}

void sRender::releaseFrame() {
    mFrameMemory.release(DTI);
    mResult[0] = mResult[1] = FrameResult{};
    delete mpDraw;
    mpDraw = nullptr;
    delete mpExecutor;
    mpExecutor = nullptr;
}

// ---- the render thread ----

void sRender::startRenderThread() {
    mStartEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    mDoneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    if (mStartEvent && mDoneEvent)
        mRenderThread = CreateThread(nullptr, 0, &sRender::renderThreadMain, this, CREATE_SUSPENDED, &id);
    // Without the thread every frame is executed inside endFrame.
    if (!mRenderThread) {
        mParallelRendering = false;
        return;
    }
    ResumeThread(mRenderThread);
}

void sRender::stopRenderThread() {
    if (mRenderThread) {
        mQuit = true;
        ResetEvent(mDoneEvent);
        SetEvent(mStartEvent);
        WaitForSingleObject(mRenderThread, INFINITE);
        CloseHandle(mRenderThread);
        mRenderThread = nullptr;
    }
    if (mStartEvent) CloseHandle(mStartEvent);
    if (mDoneEvent) CloseHandle(mDoneEvent);
    mStartEvent = mDoneEvent = nullptr;
}

DWORD sRender::renderThreadMain(void* system) {
    sRender* self = static_cast<sRender*>(system);
    for (;;) {
        while (WaitForSingleObject(self->mStartEvent, INFINITE) != WAIT_OBJECT_0) {
        }
        ResetEvent(self->mStartEvent);
        if (self->mQuit) return 0;
        // No device work while a reset is pending.
        if (self->mResetFlags.load() == 0) self->renderHalf(self->mFrameHalf ^ 1);
        SetEvent(self->mDoneEvent);
    }
}

void sRender::renderHalf(u32 half) {
    const s64 start = KzPerformanceCounter::getCount();
    mRenderStart = start;
    executeCommands(mResult[half & 1]);
    waitForGpu();
    mRenderDuration = KzPerformanceCounter::getCount() - start;
}

void sRender::executeCommands(const FrameResult& frame) {
    if (!mpDevice) return;
    // Made by the thread that executes, which is the only one to use it.
    if (!mpExecutor) mpExecutor = new cDrawExecutor(mpDevice);
    mpExecutor->execute(frame.list, frame.count, mConnectDrawCall, mSRGBRead);
}

void sRender::waitForGpu() {
    if (!mpDevice) return;
    IDirect3DQuery9* query = nullptr;
    const HRESULT result = mpDevice->CreateQuery(D3DQUERYTYPE_EVENT, &query);
    if (result != D3D_OK || !query) return;
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) Sleep(0);
    query->Release();
}

f32 sRender::getRenderFps() const {
    const s64 duration = mRenderDuration.load();
    if (duration <= 0) return 0.01f;
    return static_cast<f32>(static_cast<f64>(KzPerformanceCounter::getFrequency()) / static_cast<f64>(duration));
}

// ---- the three frame steps ----

void sRender::beginFrame() {
    mFrameTimer.reset();
    cSceneBase* scene = cSceneBase::get();
    if (scene) scene->clearPaletteWrites();
    if (sSyncPoint* sync = sSyncPoint::getInstance()) sync->runRow(5);
    // The render thread is still on the previous half: this frame records
    // into the same half again and replaces that recording.
    if (mKicked) return;
    if (mGammaDirty) {
        mGammaDirty = false;
        setGammaRamp(1.0f / mGamma);
    }
    mFrameNumber.fetch_add(1);
    mFrameHalf ^= 1;
    if (scene) scene->beginPaletteFrame();
    mKicked = true;
    mThreadedThisFrame = mParallelRendering && mRenderThread;
    if (mThreadedThisFrame) {
        ResetEvent(mDoneEvent);
        SetEvent(mStartEvent);
    }
    lockTempBuffers();
}

void sRender::drawUnits(const char* tag, u8 view) {
    mpDraw->state().viewNumber = view;
    mpDraw->beginTag(mpDraw->state().drawMode, tag);
    if (spUnitDraw) spUnitDraw(mpDraw);
    mpDraw->endTag();
}

void sRender::move() {
    if (mResetFlags.load()) return;
    if (sShader2* shaders = sShader2::getInstance()) shaders->move();
    const u32 half = mFrameHalf;
    // The last 131,072 of every pool are kept for the overlay steps.
    mFrameMemory.beginMainPass(OVERLAY_RESERVE);

    cDraw* draw = mpDraw;
    cDraw::SortEntry* sortList = mFrameMemory.getSortList(half);
    draw->begin(sortList, sortList ? SORT_LIST_SIZE : 0);
    if (cSceneBase* scene = cSceneBase::get()) scene->setSceneConstants(draw);
    draw->selectRenderTarget(0);
    draw->setPriority(0);
    drawUnits("Common", 9);
    if (spViewportDraw) spViewportDraw(draw, mpPrimaryScene, 0);

    // A pool that overflowed stops at the reserve.
    mFrameMemory.endMainPass();

    draw->selectRenderTarget(23);
    draw->setPriority(0);
    bindPictureTarget(draw);
    const s32 screen[4] = {0, 0, mScreenSize[0], mScreenSize[1]};
    if (spScreenClear) spScreenClear(draw, screen);
    draw->setViewport(screen);
    captureFrameCache(draw);
    drawUnits("Overlay", 8);
    // The tool system's menu draw is empty in this program; it draws inside
    // a primitive layer of its own.
    draw->beginTag(draw->state().drawMode, "SysMenu");
    primBeginLayer(draw, nullptr, 0, 1);
    primEndLayer(draw, nullptr, 0);
    draw->endTag();

    // The scene's picture onto every display.
    nDraw::Texture* picture = mpPrimaryScene ? mpPrimaryScene->getPassTexture(23) : nullptr;
    draw->copyWholeTexture(picture, 0, 0);
    drawToDisplay(draw, 0);
    for (u32 i = 1; i < mDisplayCount; ++i) {
        // The camera system draws the display's viewports into the scene.
        draw->beginTag(draw->state().drawMode, "SubDisplay");
        if (spViewportDraw) spViewportDraw(draw, mpPrimaryScene, i);
        draw->endTag();
        bindPictureTarget(draw);
        draw->copyWholeTexture(picture, 0, 0);
        drawToDisplay(draw, i);
    }

    const u32 count = draw->sortCommands();
    mResult[half] = FrameResult{draw->getList(), count};
    mTotalEntries = draw->getTotal();
}

void sRender::bindPictureTarget(cDraw* draw) {
    if (!mpPrimaryScene) return;
    nDraw::Texture* color = mpPrimaryScene->getPassColorTarget(23, 0);
    nDraw::Texture* depth = mpPrimaryScene->getPassDepthTarget(23);
    draw->setRenderTarget(color ? color->getColorView(0) : nullptr, depth ? depth->getDepthView(0) : nullptr, 0);
}

void sRender::endFrame() {
    mFrameTimer.update();
    if (mParallelRendering && mKicked && mThreadedThisFrame && mFrameSkip) {
        const cFrameClock* clock = cFrameClock::getInstance();
        const f32 fps = clock ? clock->getFrameRate() : 60.0f;
        const f32 budget = fps > 0.0f ? 1000.0f / fps : 0.0f;
        const f32 elapsed = mFrameTimer.mElapsed * 1000.0f;
        // Waiting out the budget blocks on the event instead of polling it.
        const DWORD wait = budget > elapsed ? static_cast<DWORD>(budget - elapsed) : 0;
        if (WaitForSingleObject(mDoneEvent, wait) != WAIT_OBJECT_0) {
            // Late: nothing is presented; the buffers stay locked and the
            // next frame records over this one.
            return;
        }
        mKicked = false;
    }
    finishFrame();

    if (mpDevice) {
        ++mFramePresentCount;
        const HRESULT result = devicePresent();
        if (result == D3DERR_DEVICELOST) {
            mDeviceLost = true;
            mResetFlags |= RESET_DEVICE_LOST;
        } else {
            checkResult(result, "present_result");
        }
        for (u32 i = 1; i < mDisplayCount; ++i) {
            if (mDisplay[i].pSwapChain) mDisplay[i].pSwapChain->Present(nullptr, nullptr, mDisplay[i].window, nullptr, 0);
        }
    }
    unlockTempBuffers();
    if (cSceneBase* scene = cSceneBase::get()) scene->endPaletteFrame();
    {
        // External regions copy their image out.
        std::lock_guard<std::recursive_mutex> guard(mListLock);
        for (nDraw::Buffer* b : mPresenters) b->present();
    }
    flushReleases();
}

void sRender::finishFrame() {
    if (!mKicked) return;
    if (mThreadedThisFrame) {
        WaitForSingleObject(mDoneEvent, INFINITE);
    } else if (mResetFlags.load() == 0) {
        renderHalf(mFrameHalf);
    }
    mKicked = false;
}

void sRender::cleanup() {
    if (mKicked) endFrame();
    mResult[0] = mResult[1] = FrameResult{};
    mTotalEntries = 0;
    std::vector<nDraw::Resource*> all;
    {
        std::lock_guard<std::recursive_mutex> guard(mListLock);
        for (const Deferred& d : mDeferred) all.push_back(d.resource);
        mDeferred.clear();
    }
    for (nDraw::Resource* r : all) delete r;
}

// ---- deferred releases ----

void sRender::deferRelease(nDraw::Resource* resource) {
    std::unique_lock<std::recursive_mutex> guard(mListLock);
    if (mDeferred.size() >= DEFERRED_MAX) {
        // Full: finish the frame in flight, after which everything used up
        // to the frame number may go, and make room.
        guard.unlock();
        finishFrame();
        guard.lock();
        const s32 done = static_cast<s32>(mFrameNumber.load());
        std::vector<nDraw::Resource*> finished;
        auto keep = std::stable_partition(mDeferred.begin(), mDeferred.end(),
                                          [done](const Deferred& d) { return d.frame > done; });
        for (auto it = keep; it != mDeferred.end(); ++it) finished.push_back(it->resource);
        mDeferred.erase(keep, mDeferred.end());
        guard.unlock();
        for (nDraw::Resource* r : finished) delete r;
        guard.lock();
        // Still full: every entry is used by the frame being recorded, and
        // so is this object. It is kept past the cap until that frame ends;
        // deleting it now would pull it from under the render thread.
    }
    mDeferred.push_back(Deferred{resource, resource->getRefFrame()});
}

void sRender::flushReleases() {
    std::vector<nDraw::Resource*> done;
    {
        std::lock_guard<std::recursive_mutex> guard(mListLock);
        const s32 frame = static_cast<s32>(mFrameNumber.load());
        auto keep = std::stable_partition(mDeferred.begin(), mDeferred.end(),
                                          [frame](const Deferred& d) { return d.frame >= frame; });
        for (auto it = keep; it != mDeferred.end(); ++it) done.push_back(it->resource);
        mDeferred.erase(keep, mDeferred.end());
    }
    for (nDraw::Resource* r : done) delete r;
}

u32 sRender::getDeferredCount() {
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    return static_cast<u32>(mDeferred.size());
}
