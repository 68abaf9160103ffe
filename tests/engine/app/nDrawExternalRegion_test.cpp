#include "engine/app/nDrawExternalRegion.h"

#include <gtest/gtest.h>

#include "engine/app/sApp.h"
#include "engine/app/sKeyboard.h"
#include "tests/engine/app/AppTestSupport.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/Wait.h"

namespace {

class ExternalRegionTest : public apptest::AppFixture {
protected:
    void SetUp() override {
        apptest::AppFixture::SetUp();
        win32::headless::setCommandLine("quenvar");
    }
    void TearDown() override {
        win32::headless::setCommandLine(nullptr);
        apptest::AppFixture::TearDown();
    }
    // Makes a region on another thread, as the game thread does, while this
    // (the windows') thread serves the mailbox.
    nDraw::ExternalRegion* makeRegion(sApp& app, const RECT* rect) {
        nDraw::ExternalRegion* region = nullptr;
        testsupport::TestThread game([&] {
            region = rect ? new nDraw::ExternalRegion(*rect, false)
                          : static_cast<nDraw::ExternalRegion*>(nDraw::ExternalRegion::DTI.newInstance());
        });
        EXPECT_TRUE(testsupport::waitUntil([&] {
            if (game.finished()) return true;
            app.serveRequest();
            return game.finished();
        })) << "the region was never made";
        EXPECT_TRUE(game.join());
        return region;
    }
    void destroy(sApp& app, nDraw::ExternalRegion* region) {
        HWND window = region->getWindow();
        delete region;
        app.serveRequest();  // the UI thread destroys the window later
        if (window) {
            EXPECT_FALSE(IsWindow(window));
        }
    }
};

TEST_F(ExternalRegionTest, PresentsItsSwapChainAndSurvivesDeviceLoss) {
    sApp app;
    testsupport::RenderFixture render;
    const RECT rect{10, 20, 50, 40};
    nDraw::ExternalRegion* region = makeRegion(app, &rect);
    ASSERT_NE(region->getWindow(), nullptr);
    ASSERT_NE(region->getSwapChain(), nullptr);
    D3DPRESENT_PARAMETERS p{};
    region->getSwapChain()->GetPresentParameters(&p);
    EXPECT_EQ(p.BackBufferWidth, 40u);
    EXPECT_EQ(p.BackBufferHeight, 20u);
    EXPECT_EQ(p.hDeviceWindow, region->getWindow());
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    ASSERT_NE(region->getTarget(), nullptr);
    EXPECT_EQ(region->getTarget()->getWidth(), 40u);
    EXPECT_EQ(region->getTarget()->getSurface(), region->getBackBuffer());
    EXPECT_EQ(render.render->getBufferCount(), 1u);

    const unsigned frames = win32::headless::frameCount(region->getWindow());
    ASSERT_EQ(render.render->present(), D3D_OK);
    EXPECT_EQ(win32::headless::frameCount(region->getWindow()), frames + 1);
    EXPECT_EQ(region->getSwapChain()->presentCount(), 1u);

    // Before a reset the region lets go of its device objects; after it, it makes them again.
    render.render->releaseDeviceObjects();
    EXPECT_EQ(region->getSwapChain(), nullptr);
    EXPECT_EQ(region->getTarget(), nullptr);
    EXPECT_EQ(render.device->defaultPoolObjects(), 0);
    D3DPRESENT_PARAMETERS again = render.device->presentParameters();
    ASSERT_EQ(render.device->Reset(&again), D3D_OK);
    render.render->restoreDeviceObjects();
    ASSERT_NE(region->getSwapChain(), nullptr);
    render.render->present();
    EXPECT_EQ(region->getSwapChain()->presentCount(), 1u);

    destroy(app, region);
    EXPECT_EQ(render.render->getBufferCount(), 0u);
}

TEST_F(ExternalRegionTest, EmptyOrMissingWindowGivesNoSwapChain) {
    sApp app;
    testsupport::RenderFixture render;
    nDraw::ExternalRegion* empty = makeRegion(app, nullptr);  // the descriptor's: empty rectangle
    EXPECT_NE(empty->getWindow(), nullptr);
    EXPECT_EQ(empty->getSwapChain(), nullptr);
    render.render->present();  // nothing to present into
    destroy(app, empty);

    win32::headless::failNextWindowCreation();
    const RECT rect{0, 0, 8, 8};
    nDraw::ExternalRegion* windowless = makeRegion(app, &rect);
    EXPECT_EQ(windowless->getWindow(), nullptr);
    EXPECT_EQ(windowless->getSwapChain(), nullptr);
    render.render->present();
    destroy(app, windowless);
}

TEST_F(ExternalRegionTest, WindowRefusesToCloseAndMutesTheKeyboardWhileComposing) {
    sApp app;
    testsupport::RenderFixture render;
    sKeyboard keyboard;
    const RECT rect{0, 0, 8, 8};
    nDraw::ExternalRegion* region = makeRegion(app, &rect);
    HWND window = region->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    win32::headless::clickClose(window);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_TRUE(IsWindow(window));

    keyboard.mActive = true;
    SendMessageA(window, WM_IME_STARTCOMPOSITION, 0, 0);
    EXPECT_FALSE(keyboard.mActive);
    EXPECT_EQ(nDraw::ExternalRegion::getImeWord(), 3u);
    SendMessageA(window, WM_IME_STARTCOMPOSITION, 0, 0);  // a second start changes nothing
    SendMessageA(window, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_TRUE(keyboard.mActive);
    EXPECT_EQ(nDraw::ExternalRegion::getImeWord() & 1, 0u);
    keyboard.mActive = false;
    SendMessageA(window, WM_IME_ENDCOMPOSITION, 0, 0);  // none running: nothing
    EXPECT_FALSE(keyboard.mActive);
    destroy(app, region);
}

}  // namespace
