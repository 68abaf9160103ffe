#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzRegistry.h"
#include "engine/render/nDrawResource.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/SettingsFolder.h"
#include "tests/support/PlainWindow.h"
#include "tests/support/Stops.h"
#include "tests/support/Wait.h"

namespace {

// The application's part played on the test's thread, which owns the
// windows: every request runs at once.
struct RenderDirectHost : sRender::Host {
    HWND main = nullptr;
    HWND second = nullptr;
    std::vector<UINT> resetRates;
    int tests = 0;
    std::atomic<int> served{0};

    HRESULT createDevice(IDirect3D9* d3d, sRender::CreateDeviceParam* p) override {
        return d3d->CreateDevice(p->Adapter, p->DeviceType, p->hFocusWindow, p->BehaviorFlags,
                                 p->pPresentationParameters, p->ppReturnedDeviceInterface);
    }
    HRESULT resetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* pp) override {
        resetRates.push_back(pp->FullScreen_RefreshRateInHz);
        return device->Reset(pp);
    }
    HRESULT testCooperativeLevel(IDirect3DDevice9* device) override {
        ++tests;
        return device->TestCooperativeLevel();
    }
    void serveRequest() override { ++served; }
    HWND getMainWindow() override { return main; }
    HWND getSecondWindow() override { return second; }
    DWORD getWindowStyle() override { return 0x00CA0000; }
    u32 getLogicalProcessorCount() override { return 4; }
};

// config.ini in a folder of its own while the fixture lives.
class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d9::headless::resetAdapterProfile();
        host.main = testsupport::createPlainWindow(WS_POPUP, 1280, 720);
        sRender::setHost(&host);
    }
    void TearDown() override {
        render.reset();
        sRender::setHost(nullptr);
        if (host.second) DestroyWindow(host.second);
        DestroyWindow(host.main);
        d3d9::headless::resetAdapterProfile();
    }
    void make(u32 flags = 2) { render.reset(new sRender(flags, 2u << 20, 4u << 20, 1u << 20, 2, 0, 0x23E)); }

    RenderDirectHost host;
    std::unique_ptr<sRender> render;
    SettingsFolder mSettings;
    const std::string mFolder = mSettings.str();
};

TEST_F(RenderDeviceTest, AdapterProfileDecidesCreation) {
    struct Case {
        WORD vs, ps;
        const char* message;
        DWORD behavior;
    };
    const Case cases[] = {
        {0x0300, 0x0200, "ERR06 : Unsupported pixel shader version detected. 2.0", 0},
        {0x0200, 0x0300, "ERR07 : Unsupported vertex shader version detected. 2.0", 0},
        {0x0000, 0x0300, "", 0x26},
        {0x0300, 0x0300, "", 0x46},
    };
    for (const Case& c : cases) {
        d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
        profile.vertexShaderVersion = c.vs;
        profile.pixelShaderVersion = c.ps;
        d3d9::headless::setAdapterProfile(profile);
        const int before = d3d9::headless::liveObjects();
        EXPECT_EQ(testsupport::stopMessage([&] { make(); }), c.message) << std::hex << c.vs << " " << c.ps;
        if (c.message[0]) {
            EXPECT_EQ(sRender::getInstance(), nullptr);
            EXPECT_EQ(d3d9::headless::liveObjects(), before);  // the stop left nothing behind
            continue;
        }
        ASSERT_NE(render->getDevice(), nullptr);
        D3DDEVICE_CREATION_PARAMETERS created{};
        render->getDevice()->GetCreationParameters(&created);
        EXPECT_EQ(created.BehaviorFlags, c.behavior);
        EXPECT_EQ(render->getBehaviorFlags(), c.behavior);
        render.reset();
    }
}

TEST_F(RenderDeviceTest, CreationThenTheFirstCheckBuildsTheViewsAndScene) {
    make(0x302);
    ASSERT_NE(render->getDevice(), nullptr);
    EXPECT_EQ(render->getPresentInterval(), 0u);  // bit 3 clear: VSYNC off
    EXPECT_TRUE(render->isParallelRendering());   // bit 7 clear, 4 processors
    EXPECT_FALSE(render->isSRGBRead());           // bit 9 set
    EXPECT_EQ(render->getResetFlags(), 0x14u);
    const D3DPRESENT_PARAMETERS& pp = render->getDevice()->presentParameters();
    EXPECT_EQ(pp.BackBufferWidth, 1280u);
    EXPECT_EQ(pp.BackBufferHeight, 720u);
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_FALSE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(render->getDisplayCount(), 1u);
    EXPECT_EQ(render->getPrimaryScene(), nullptr);
    EXPECT_STREQ(render->getCaps().description, "Quenvar Headless Adapter");

    render->checkDevice();
    EXPECT_EQ(render->getResetFlags(), 0u);
    EXPECT_EQ(render->getDevice()->resetCount(), 1u);
    ASSERT_NE(render->getDisplay(0).pView, nullptr);
    EXPECT_EQ(render->getDisplay(0).pView->getWidth(), 1280u);
    ASSERT_NE(render->getPrimaryScene(), nullptr);
    ASSERT_NE(render->getPrimaryScene()->getColorTarget(), nullptr);
    EXPECT_EQ(render->getPrimaryScene()->getColorTarget()->getWidth(), 1280u);
    ASSERT_NE(render->getFrameCacheBuffer(), nullptr);
    EXPECT_EQ(render->getFrameCacheBuffer()->getFormat(), 39u);
    const RECT& r = render->getPresentRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 720);

    render->checkDevice();  // nothing pending: no reset
    EXPECT_EQ(render->getDevice()->resetCount(), 1u);
}

TEST_F(RenderDeviceTest, FullScreenSettingTakesTheClosestModeAndThePopupStyle) {
    DestroyWindow(host.main);
    host.main = testsupport::createPlainWindow(WS_POPUP, 1270, 700);
    KzRegistry::instance().writeString("DISPLAY", "FullScreen", "ON");
    make();
    ASSERT_NE(render->getDevice(), nullptr);
    const D3DPRESENT_PARAMETERS& pp = render->getDevice()->presentParameters();
    EXPECT_FALSE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 1280u);
    EXPECT_EQ(pp.BackBufferHeight, 720u);
    EXPECT_EQ(render->getResetFlags() & 0x15u, 0x15u);
    render->checkDevice();
    EXPECT_TRUE(render->isFullScreen());
    // Shown as well (SWP_SHOWWINDOW).
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host.main, GWL_STYLE)), 0x80880000u | WS_VISIBLE);
    EXPECT_FALSE(render->getDevice()->presentParameters().Windowed);
    EXPECT_EQ(render->getDevice()->presentParameters().FullScreen_RefreshRateInHz, 60u);
}

TEST_F(RenderDeviceTest, ModeTableAndClosestMode) {
    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    profile.modes = {{632, 480, 60, D3DFMT_X8R8G8B8},  {640, 400, 60, D3DFMT_X8R8G8B8},
                     {1280, 720, 59, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8},
                     {1280, 768, 60, D3DFMT_X8R8G8B8}, {1360, 768, 60, D3DFMT_X8R8G8B8}};
    d3d9::headless::setAdapterProfile(profile);
    make();
    ASSERT_EQ(render->getModeCount(), 4u);  // too narrow or not a multiple of 8 dropped
    EXPECT_STREQ(render->getMode(0)->resolution, "1280x720");
    EXPECT_STREQ(render->getMode(0)->refresh, "59.00Hz");
    const sRender::Mode* exact = render->findMode(1280, 720);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->rate, 60.0f);
    const sRender::Mode* near = render->findMode(1300, 760);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->width, 1280u);
    EXPECT_EQ(near->height, 768u);
}

// Records what a reset does to it.
class OrderBuffer : public nDraw::Buffer {
public:
    explicit OrderBuffer(std::vector<std::string>* log, nDraw::Texture** pooled)
        : nDraw::Buffer(USAGE_DYNAMIC), mLog(log), mPooled(pooled) {}
    void onDeviceLost() override { mLog->push_back("lost"); }
    s32 onDeviceReset() override {
        // The pool's textures come back first.
        mLog->push_back(*mPooled && (*mPooled)->getBaseTexture() ? "reset after pool" : "reset before pool");
        return nDraw::Buffer::onDeviceReset();
    }

private:
    std::vector<std::string>* mLog;
    nDraw::Texture** mPooled;
};

TEST_F(RenderDeviceTest, LostDeviceWaitsThenResetsInOrder) {
    make();
    render->checkDevice();
    const u32 scenePooled = render->getSharedCount();  // the primary scene's named targets
    IDirect3DDevice9* device = render->getDevice();
    std::vector<std::string> log;
    nDraw::Texture* pooled = nullptr;
    OrderBuffer buffer(&log, &pooled);
    nDraw::Texture::NamedParam named{"group", "name", 16, 16, 1, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET, 0};
    pooled = new nDraw::Texture(named);
    ASSERT_NE(pooled->getBaseTexture(), nullptr);

    d3d9::headless::loseDevice(device);
    EXPECT_EQ(render->present(), D3DERR_DEVICELOST);
    EXPECT_EQ(render->getResetFlags(), 0x10u);
    render->checkDevice();
    EXPECT_EQ(render->getResetFlags(), 0x10u);  // still lost: nothing changed
    EXPECT_EQ(device->resetCount(), 1u);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(render->testDevice());

    d3d9::headless::makeResettable(device);
    EXPECT_TRUE(render->testDevice());
    render->checkDevice();
    EXPECT_EQ(render->getResetFlags(), 0u);
    EXPECT_EQ(device->resetCount(), 2u);  // the stand-in refuses a Reset while default-pool objects live
    EXPECT_EQ(log, (std::vector<std::string>{"lost", "reset after pool"}));
    EXPECT_FALSE(buffer.isLost());
    EXPECT_NE(pooled->getBaseTexture(), nullptr);
    pooled->release();
    EXPECT_EQ(render->getSharedCount(), scenePooled);
}

TEST_F(RenderDeviceTest, RefreshRateChangeInFullScreenResetsTwice) {
    KzRegistry::instance().writeString("DISPLAY", "FullScreen", "ON");
    make();
    render->checkDevice();
    host.resetRates.clear();
    render->requestReset(sRender::RESET_REFRESH_RATE);
    render->checkDevice();
    EXPECT_EQ(host.resetRates, (std::vector<UINT>{0, 60}));

    // Windowed, the flag makes one reset.
    const u32 size[2] = {1280, 720};
    render->applyDisplayMode(false, size, false);
    EXPECT_EQ(render->getResetFlags() & sRender::RESET_FULLSCREEN, sRender::RESET_FULLSCREEN);
    render->checkDevice();
    host.resetRates.clear();
    render->requestReset(sRender::RESET_REFRESH_RATE);
    render->checkDevice();
    EXPECT_EQ(host.resetRates, (std::vector<UINT>{0}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host.main, GWL_STYLE)), 0x00CA0000u | WS_VISIBLE);
}

TEST_F(RenderDeviceTest, PresentRectangleCentresTheScreenInTheBackBuffer) {
    make();
    render->setAspect(2);  // 16:9 in 1280 x 1024
    const u32 size[2] = {1280, 1024};
    render->applyDisplayMode(false, size, false);
    EXPECT_EQ(render->mScreenSize[0], 1280);
    EXPECT_EQ(render->mScreenSize[1], 720);
    render->checkDevice();
    const RECT& r = render->getPresentRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 152);
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 872);
    EXPECT_EQ(render->getDevice()->presentParameters().BackBufferHeight, 1024u);
}

TEST_F(RenderDeviceTest, SecondDisplayGetsItsSwapChainBackAfterAReset) {
    host.second = testsupport::createPlainWindow(WS_POPUP, 640, 480);
    make();
    ASSERT_EQ(render->getDisplayCount(), 2u);
    ASSERT_NE(render->getDisplay(1).pSwapChain, nullptr);
    render->checkDevice();
    EXPECT_NE(render->getDisplay(1).pSwapChain, nullptr);
    EXPECT_NE(render->getDisplay(1).pView, nullptr);
    const unsigned presents = render->getDevice()->presentCount();
    render->repaint();
    EXPECT_EQ(render->getDevice()->presentCount(), presents + 1);
}

std::vector<u32> gViewportDisplays;

TEST_F(RenderDeviceTest, TheCameraStepDrawsEveryDisplaysViewports) {
    host.second = testsupport::createPlainWindow(WS_POPUP, 640, 480);
    make();
    ASSERT_EQ(render->getDisplayCount(), 2u);
    render->checkDevice();
    gViewportDisplays.clear();
    sRender::setCameraSteps([](cDraw*, nDraw::Scene*, u32 display) { gViewportDisplays.push_back(display); },
                            nullptr);
    render->beginFrame();
    render->move();
    render->endFrame();
    sRender::setCameraSteps(nullptr, nullptr);
    EXPECT_EQ(gViewportDisplays, (std::vector<u32>{0, 1}));
}

TEST_F(RenderDeviceTest, RepaintServesTheMailboxWhileTheListsAreHeld) {
    make();
    render->checkDevice();
    // The holder lets go only once this thread served the mailbox, as the
    // game thread waits for the UI thread while it holds the lists.
    std::atomic<bool> held{false}, sawService{false};
    testsupport::TestThread holder([&] {
        std::lock_guard<std::recursive_mutex> guard(render->listLock());
        held = true;
        sawService = testsupport::waitUntil([&] { return host.served.load() > 0; });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));
    render->repaint();
    ASSERT_TRUE(holder.join());
    EXPECT_TRUE(sawService.load());
}

// ---- screen output ----

// A frame of the render system (no render thread) with a context that
// always finds its program.
class ScreenOutputTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        make(0x82);
        render->checkDevice();
        render->beginFrame();
        list.begin(&draw);
    }
    void TearDown() override {
        render->endFrame();
        RenderDeviceTest::TearDown();
    }
    std::vector<const u32*> records() const {
        std::vector<const u32*> out;
        testsupport::walk(draw.getList(), draw.getTagNum(), &out);
        return out;
    }
    // The four vertices (x, y, u, v) of a draw.
    std::vector<f32> quad(const u32* record) const {
        const cDraw::DrawRecord* d = testsupport::asDraw(record);
        const f32* v = reinterpret_cast<const f32*>(render->getVertexPoolBase() + d->stream->offset[0] +
                                                    static_cast<size_t>(d->first) * d->stream->stride[0]);
        return std::vector<f32>(v, v + 16);
    }
    const cDraw::TargetGroup& targetOf(const u32* record) const {
        const u32 kind = cDraw::kindOf(record);
        const cDraw::DrawRecord* d =
            kind == cDraw::KIND_CLEAR   ? reinterpret_cast<const cDraw::ClearRecord*>(record)->quad
            : kind == cDraw::KIND_COPY ? reinterpret_cast<const cDraw::CopyRecord*>(record)->quad
                                       : testsupport::asDraw(record);
        return d->target->target;
    }
    f32 firstFloat(u32 entry) const {
        const void* block = draw.getConstant(entry).object;
        return block ? *static_cast<const f32*>(block) : -1.0f;
    }

    testsupport::ProgramDraw draw;
    testsupport::DrawList list{256};
};

TEST_F(ScreenOutputTest, TheScreenQuadMapsTheSourceAndThePresentRectangle) {
    const s32 viewport[4] = {10, 20, 110, 70};
    const s32 source[4] = {0, 0, 320, 180};
    const s32 size[2] = {640, 360};
    render->drawToScreen(&draw, viewport, source, size, false);
    // Top-left, bottom-left, top-right, bottom-right.
    const std::vector<f32> whole = {-1, 1, 0, 0, -1, -1, 0, 0.5f, 1, 1, 0.5f, 0, 1, -1, 0.5f, 0.5f};
    ASSERT_EQ(draw.getTagNum(), 1u);
    EXPECT_EQ(quad(draw.getList()[0].record), whole);
    EXPECT_EQ(std::vector<s32>(targetOf(draw.getList()[0].record).viewport,
                               targetOf(draw.getList()[0].record).viewport + 4),
              std::vector<s32>(viewport, viewport + 4));
    EXPECT_EQ(draw.state().inputLayouts[0], 0xABEE5001u);

    // The present rectangle: the whole back buffer cleared to black first,
    // then the quad over the rectangle only.
    render->setPresentRect(RECT{320, 180, 960, 540});
    render->drawToScreen(&draw, viewport, source, size, true);
    ASSERT_EQ(draw.getTagNum(), 3u);
    const u32* clear = draw.getList()[1].record;
    ASSERT_EQ(cDraw::kindOf(clear), cDraw::KIND_CLEAR);
    const auto* c = reinterpret_cast<const cDraw::ClearRecord*>(clear);
    // Colour views 0-3 only: the display target has no depth view to clear.
    EXPECT_EQ(c->flags, 0xFu);
    EXPECT_EQ(std::vector<f32>(c->color, c->color + 4), (std::vector<f32>{0, 0, 0, 1}));
    EXPECT_EQ(targetOf(clear).viewport[2], 1280);
    EXPECT_EQ(targetOf(clear).viewport[3], 720);
    const std::vector<f32> inner = {-0.5f, 0.5f, 0, 0, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f, -0.5f, 0.5f, 0.5f};
    EXPECT_EQ(quad(draw.getList()[2].record), inner);
    EXPECT_EQ(draw.getConstant(449).extra, 352u);  // back to the plain sampler
}

TEST_F(ScreenOutputTest, AWindowedDisplayCopyCarriesTheGammaAndAFullScreenOneDoesNot) {
    render->setGamma(2.0f);
    render->drawToDisplay(&draw, 1);  // no second display: nothing
    EXPECT_EQ(draw.getTagNum(), 0u);
    render->drawToDisplay(&draw, 0);
    EXPECT_FLOAT_EQ(firstFloat(443), 0.5f);
    EXPECT_EQ(draw.getConstant(990).extra, render->isSRGBRead() ? 991u : 990u);
    EXPECT_EQ(draw.getConstant(784).object, render->getPrimaryScene()->getPassTexture(23));
    const u32* last = draw.getList()[draw.getTagNum() - 1].record;
    ASSERT_EQ(cDraw::kindOf(last), cDraw::KIND_DRAW);
    EXPECT_EQ(targetOf(last).color[0], render->getDisplay(0).pView);
    EXPECT_EQ(targetOf(last).depth, nullptr);
    // After everything else of its pass.
    EXPECT_EQ(draw.getList()[draw.getTagNum() - 1].key & 0x7FFFFFFu, 0x7FFFFFFu);
    render->endFrame();

    render->setFullScreen(true);
    render->checkDevice();
    ASSERT_TRUE(render->isFullScreen());
    render->beginFrame();
    list.begin(&draw);
    render->drawToDisplay(&draw, 0);
    EXPECT_EQ(draw.getConstant(443).object, nullptr);
    EXPECT_EQ(draw.getConstant(990).extra, 990u);
    EXPECT_GT(draw.getTagNum(), 0u);
}

TEST_F(ScreenOutputTest, TheFrameCacheCapturesOnceAskedAndDrawsOnlyWhatItCaptured) {
    nDraw::Texture* cache = render->getFrameCacheBuffer();
    ASSERT_NE(cache, nullptr);
    draw.setRenderTarget(render->getDisplay(0).pView, nullptr, 0);
    render->captureFrameCache(&draw);
    render->drawFrameCache(&draw, nullptr, nullptr);
    EXPECT_EQ(draw.getTagNum(), 0u);

    render->beginFrameCache();
    render->captureFrameCache(&draw);
    EXPECT_EQ(render->getFrameCacheState(), 2u);
    ASSERT_EQ(draw.getTagNum(), 2u);
    const u32* copy = draw.getList()[0].record;
    ASSERT_EQ(cDraw::kindOf(copy), cDraw::KIND_COPY);
    EXPECT_EQ(reinterpret_cast<const cDraw::CopyRecord*>(copy)->source, cache);
    EXPECT_EQ(targetOf(draw.getList()[1].record).color[0], cache->getColorView(0));
    // The capture ran under a pushed state.
    EXPECT_EQ(draw.state().target.color[0], render->getDisplay(0).pView);
    EXPECT_EQ(draw.getConstant(784).object, nullptr);
    render->captureFrameCache(&draw);  // captured already: nothing more
    EXPECT_EQ(draw.getTagNum(), 2u);

    const s32 destination[4] = {8, 8, 72, 40};
    render->drawFrameCache(&draw, destination, nullptr);
    ASSERT_EQ(draw.getTagNum(), 3u);
    EXPECT_EQ(draw.getConstant(784).object, cache);
    EXPECT_EQ(targetOf(draw.getList()[2].record).viewport[2], 72);
    render->endFrameCache();
    render->drawFrameCache(&draw, destination, nullptr);
    EXPECT_EQ(draw.getTagNum(), 3u);
}

TEST_F(ScreenOutputTest, MipChainsDrawEachLevelFromTheOneAboveAndClearTheLastWhenAsked) {
    nDraw::Texture texture(4, 4, 3, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    render->generateMipmaps(&draw, &texture, nullptr, 0x5123, true);
    std::vector<const u32*> r = records();
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(cDraw::kindOf(r[0]), cDraw::KIND_DRAW);
    EXPECT_EQ(targetOf(r[0]).color[0], texture.getColorView(1));
    EXPECT_EQ(targetOf(r[0]).viewport[2], 2);
    EXPECT_FLOAT_EQ(firstFloat(348), 0.0f);
    EXPECT_EQ(draw.getConstant(990).extra & 0xFFFu, 0x123u);
    ASSERT_EQ(cDraw::kindOf(r[1]), cDraw::KIND_CLEAR);
    const auto* c = reinterpret_cast<const cDraw::ClearRecord*>(r[1]);
    EXPECT_EQ(targetOf(r[1]).color[0], texture.getColorView(2));
    EXPECT_EQ(targetOf(r[1]).depth, nullptr);
    EXPECT_EQ(c->flags, 0xFu);  // no depth view: colour only
    EXPECT_EQ(std::vector<f32>(c->color, c->color + 4), (std::vector<f32>{1, 1, 1, 1}));

    // Through a work texture: each level is drawn into its corner, then
    // copied into the level.
    nDraw::Texture work(8, 8, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    list.begin(&draw);
    render->generateMipmaps(&draw, &texture, &work, 0x5123, false);
    r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(targetOf(r[0]).color[0], work.getColorView(0));
    EXPECT_EQ(targetOf(r[1]).color[0], texture.getColorView(1));
    EXPECT_FLOAT_EQ(quad(r[1])[14], 0.25f);  // u of the bottom-right corner: 2 / 8
    EXPECT_EQ(targetOf(r[3]).color[0], texture.getColorView(2));
    EXPECT_FLOAT_EQ(quad(r[3])[14], 0.125f);
    EXPECT_FLOAT_EQ(firstFloat(348), 1.0f);
}

}  // namespace
