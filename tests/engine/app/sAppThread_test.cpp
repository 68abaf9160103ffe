#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/app/sApp.h"
#include "engine/app/sKeyboard.h"
#include "engine/render/sRender.h"
#include "tests/engine/app/AppTestSupport.h"
#include "tests/support/PlainWindow.h"
#include "tests/support/Wait.h"

namespace {

// The main object of the loop tests. Its frame ends the run after a few
// frames the way the main object does (WM_DESTROY sent to the window from the
// game thread); its destructor still needs the UI thread.
class LoopTestMain : public cSystem {
    KZ_DTI_DECLARE(LoopTestMain)
public:
    LoopTestMain() { sCreated.fetch_add(1); }
    ~LoopTestMain() override {
        if (spDevice) sLastAnswer.store(sApp::getInstance()->requestTestCooperativeLevel(spDevice));
        sDestroyed.fetch_add(1);
    }
    void move() override {
        // The game thread runs frames from the application's creation on; a
        // test that hands the frames a device holds them until it has one.
        if (sHoldFrames.load()) return;
        const int frame = sFrames.fetch_add(1) + 1;
        // Requests from the game thread while the UI loop has nothing else
        // to do, so it is waiting on its queue when they arrive.
        if (IDirect3DDevice9* device = spAskDevice.load()) {
            for (int i = 0; i < 20; ++i) {
                if (sApp::getInstance()->requestTestCooperativeLevel(device) == D3D_OK) sAnswered.fetch_add(1);
            }
        }
        if (frame == sCloseAfter) SendMessageA(sApp::getInstance()->getMainWindow(), WM_DESTROY, 0, 0);
    }

    static void reset(int closeAfter) {
        sCreated = 0;
        sDestroyed = 0;
        sFrames = 0;
        sCloseAfter = closeAfter;
        sLastAnswer = 1;
        spDevice = nullptr;
        spAskDevice = nullptr;
        sHoldFrames = false;
        sAnswered = 0;
    }
    static std::atomic<int> sCreated;
    static std::atomic<int> sDestroyed;
    static std::atomic<int> sFrames;
    static int sCloseAfter;
    static std::atomic<HRESULT> sLastAnswer;
    static IDirect3DDevice9* spDevice;
    static std::atomic<IDirect3DDevice9*> spAskDevice;
    static std::atomic<bool> sHoldFrames;
    static std::atomic<int> sAnswered;
};
KZ_DTI_DEFINE(LoopTestMain, cSystem, 0, 0);
std::atomic<int> LoopTestMain::sCreated{0};
std::atomic<int> LoopTestMain::sDestroyed{0};
std::atomic<int> LoopTestMain::sFrames{0};
int LoopTestMain::sCloseAfter = 0;
std::atomic<HRESULT> LoopTestMain::sLastAnswer{1};
IDirect3DDevice9* LoopTestMain::spDevice = nullptr;
std::atomic<IDirect3DDevice9*> LoopTestMain::spAskDevice{nullptr};
std::atomic<bool> LoopTestMain::sHoldFrames{false};
std::atomic<int> LoopTestMain::sAnswered{0};

HWND makePlainWindow() { return testsupport::createPlainWindow(WS_CAPTION, 320, 240); }

D3DPRESENT_PARAMETERS windowedParameters(HWND window) {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    return pp;
}

class MailboxTest : public apptest::AppFixture {
protected:
    void SetUp() override {
        apptest::AppFixture::SetUp();
        win32::headless::setCommandLine("quenvar");
        LoopTestMain::reset(0);
    }
    void TearDown() override {
        win32::headless::setCommandLine(nullptr);
        apptest::AppFixture::TearDown();
    }
    // Serves the mailbox on this (the window's) thread until `done`; false
    // when the poster never got there.
    [[nodiscard]] static bool serveUntil(sApp& app, const std::atomic<bool>& done) {
        return testsupport::waitUntil([&] {
            if (done.load()) return true;
            app.serveRequest();
            return done.load();
        });
    }
    bool create(sApp& app) {
        return app.create(L"Quenvar test", L"QuenvarLoopTest", &LoopTestMain::DTI, GetModuleHandleA(nullptr), "",
                          SW_SHOWNORMAL, 105, {});
    }
};

TEST_F(MailboxTest, DeviceRequestsRunOnTheWindowsThread) {
    sApp app;
    HWND window = makePlainWindow();
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    HRESULT created = 1, ok = 1, lost = 1, notReset = 1, reset = 1;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        D3DPRESENT_PARAMETERS pp = windowedParameters(window);
        sApp::D3DCreateDeviceParam param{D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device};
        created = app.requestCreateDevice(d3d, &param);
        if (device) {
            ok = app.requestTestCooperativeLevel(device);
            d3d9::headless::loseDevice(device);
            lost = app.requestTestCooperativeLevel(device);
            d3d9::headless::makeResettable(device);
            notReset = app.requestTestCooperativeLevel(device);
            reset = app.requestResetDevice(device, &pp);
        }
        done = true;
    });
    ASSERT_TRUE(serveUntil(app, done)) << "the poster never got its answers";
    poster.join();
    EXPECT_EQ(created, D3D_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(ok, D3D_OK);
    EXPECT_EQ(lost, D3DERR_DEVICELOST);
    EXPECT_EQ(notReset, D3DERR_DEVICENOTRESET);
    EXPECT_EQ(reset, D3D_OK);
    EXPECT_EQ(device->resetCount(), 1u);
    EXPECT_EQ(app.getRequestKind(), sApp::REQUEST_IDLE);
    device->Release();
    d3d->Release();
    DestroyWindow(window);
}

TEST_F(MailboxTest, DestroyRequestDoesNotWaitAndTheNextPosterWaitsOnlyForItsTaking) {
    sApp app;
    HWND window = makePlainWindow();
    ASSERT_NE(window, nullptr);
    SetPropA(window, "ExtRgnHandle", &app);
    // Nobody serves yet: the call still returns.
    app.requestDestroyExternalWindow(window);
    EXPECT_EQ(app.getRequestKind(), sApp::REQUEST_DESTROY_EXTERNAL_WINDOW);
    EXPECT_TRUE(IsWindow(window));

    std::atomic<bool> done{false};
    HRESULT answer = 1;
    std::thread poster([&] {
        answer = app.requestTestCooperativeLevel(nullptr);
        done = true;
    });
    ASSERT_TRUE(serveUntil(app, done)) << "the poster never got its answers";
    poster.join();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(answer, D3DERR_INVALIDCALL);
    EXPECT_EQ(app.getRequestKind(), sApp::REQUEST_IDLE);
}

TEST_F(MailboxTest, ExternalWindowIsMadeOnTheUIThreadUnderTheMainWindow) {
    sApp app;
    ASSERT_TRUE(create(app));
    const RECT wanted{10, 20, 110, 220};
    HWND region = reinterpret_cast<HWND>(1);
    std::atomic<bool> done{false};

    // Without the external region's window procedure no window can be made.
    std::thread first([&] {
        app.requestExternalWindow(&region, wanted, false);
        done = true;
    });
    ASSERT_TRUE(serveUntil(app, done)) << "the first request never got its answer";
    first.join();
    EXPECT_EQ(region, nullptr);

    app.setExternalRegionProc(DefWindowProcW);
    done = false;
    std::thread second([&] {
        app.requestExternalWindow(&region, wanted, false);
        done = true;
    });
    ASSERT_TRUE(serveUntil(app, done)) << "the second request never got its answer";
    second.join();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(GetParent(region), app.getMainWindow());
    EXPECT_EQ(GetPropA(region, "ExtRgnHandle"), static_cast<HANDLE>(&app));
    EXPECT_TRUE(IsWindowVisible(region));
    EXPECT_NE(GetActiveWindow(), region);  // shown without activation
    RECT client{};
    GetClientRect(region, &client);
    EXPECT_EQ(client.right - client.left, 100);
    EXPECT_EQ(client.bottom - client.top, 200);

    app.requestDestroyExternalWindow(region);
    app.serveRequest();
    EXPECT_FALSE(IsWindow(region));
}

TEST_F(MailboxTest, CursorRequestIsCarriedOutByTheNextServe) {
    sApp app;
    const int base = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    app.requestShowCursor(false);
    EXPECT_EQ(ShowCursor(TRUE), base + 1);  // not carried out yet
    ShowCursor(FALSE);
    app.serveRequest();
    EXPECT_EQ(ShowCursor(TRUE), base);
    app.serveRequest();  // nothing pending: no second call
    EXPECT_EQ(ShowCursor(FALSE), base - 1);
    ShowCursor(TRUE);
}

TEST_F(MailboxTest, TwoPostersEachGetTheirOwnAnswer) {
    sApp app;
    HWND window = makePlainWindow();
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* devices[2] = {};
    for (IDirect3DDevice9*& device : devices) {
        D3DPRESENT_PARAMETERS pp = windowedParameters(window);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &pp, &device),
                  D3D_OK);
    }
    d3d9::headless::loseDevice(devices[1]);

    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    auto post = [&](IDirect3DDevice9* device, HRESULT expected) {
        for (int i = 0; i < 200; ++i) {
            if (app.requestTestCooperativeLevel(device) != expected) wrong.fetch_add(1);
        }
        finished.fetch_add(1);
    };
    std::thread a(post, devices[0], D3D_OK);
    std::thread b(post, devices[1], D3DERR_DEVICELOST);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        app.serveRequest();
        return finished.load() == 2;
    })) << "the posters never got all their answers";
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    for (IDirect3DDevice9* device : devices) device->Release();
    d3d->Release();
    DestroyWindow(window);
}

// ---- the UI loop and the game thread --------------------------------------------------

TEST_F(MailboxTest, RunEndsCleanlyAfterTheGameThreadAndServesItToTheEnd) {
    LoopTestMain::reset(5);
    const int threadsBefore = win32::liveThreadCount();
    s32 level = 2;
    s32 result = -1;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    {
        sApp app;
        ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME,
                                   KzProperty::field("Level", 0, &level, &level), 0, 5, nullptr));
        ASSERT_TRUE(create(app));
        D3DPRESENT_PARAMETERS pp = windowedParameters(app.getMainWindow());
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, app.getMainWindow(),
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        LoopTestMain::spDevice = device;
        level = 4;  // changed during the run: saved when the window has closed
        result = app.run();
        EXPECT_TRUE(app.isQuit());
        EXPECT_EQ(app.getItemCount(), 0u);
        EXPECT_EQ(app.getRequestKind(), sApp::REQUEST_IDLE);
    }
    EXPECT_EQ(result, 0);
    EXPECT_GE(LoopTestMain::sFrames.load(), 5);
    EXPECT_EQ(LoopTestMain::sCreated.load(), 1);
    EXPECT_EQ(LoopTestMain::sDestroyed.load(), 1);
    EXPECT_EQ(LoopTestMain::sLastAnswer.load(), D3D_OK);  // served after the loop had ended
    EXPECT_EQ(win32::liveThreadCount(), threadsBefore);
    const std::string text = readConfig();
    EXPECT_NE(text.find("[GAME]\nLevel=4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MainX=32\nMainY=32\n"), std::string::npos) << text;
    device->Release();
    d3d->Release();
}

TEST_F(MailboxTest, RunServesRequestsPostedWhileItWaits) {
    LoopTestMain::reset(3);
    LoopTestMain::sHoldFrames = true;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    {
        sApp app;
        ASSERT_TRUE(create(app));
        D3DPRESENT_PARAMETERS pp = windowedParameters(app.getMainWindow());
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, app.getMainWindow(),
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        LoopTestMain::spAskDevice = device;
        LoopTestMain::sHoldFrames = false;
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(app.getRequestKind(), sApp::REQUEST_IDLE);
    }
    EXPECT_GE(LoopTestMain::sFrames.load(), 3);
    // At least the first frame's requests, all posted while the loop waited,
    // were answered (later frames may ask after the window has gone).
    EXPECT_GE(LoopTestMain::sAnswered.load(), 20);
    device->Release();
    d3d->Release();
}

TEST_F(MailboxTest, CloseBeforeAnyMainObjectEndsTheRun) {
    sApp app;
    ASSERT_TRUE(create(app));
    HWND main = app.getMainWindow();
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(MailboxTest, InactiveWindowRunsFramesOnlyWithBackgroundMove) {
    win32::ManualClock clock;
    sApp app;
    ASSERT_TRUE(create(app));
    ASSERT_TRUE(testsupport::waitUntil([] { return LoopTestMain::sFrames.load() > 0; })) << "no frame ever ran";

    win32::headless::activateOtherApplication();
    ASSERT_FALSE(app.isActive());
    // Once the game thread has been seen sleeping, no frame runs any more
    // while it keeps waking up.
    const std::int64_t slept = clock.sleptMs();
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.sleptMs() >= slept + 2; })) << "the game thread never slept";
    const int frames = LoopTestMain::sFrames.load();
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.sleptMs() >= slept + 50; }))
        << "the game thread stopped waking up";
    EXPECT_EQ(LoopTestMain::sFrames.load(), frames);

    app.setBackgroundMove(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return LoopTestMain::sFrames.load() >= frames + 3; }))
        << "no frame ran with background move on";
    EXPECT_FALSE(app.isActive());
}

// A main object with a render system and a keyboard: its first frame holds
// Alt and presses Enter, its second notes the render system's state, its
// third ends the run.
class AltEnterMain : public cSystem {
    KZ_DTI_DECLARE(AltEnterMain)
public:
    AltEnterMain() : mRender(new sRender()), mKeyboard(new sKeyboard()) {}
    ~AltEnterMain() override {
        delete mKeyboard;
        delete mRender;
    }
    void move() override {
        const int frame = ++mFrames;
        auto set = [](u32 (&bits)[sKeyboard::WORDS], u32 vk, bool on) {
            if (on) {
                bits[vk >> 5] |= 1u << (vk & 31);
            } else {
                bits[vk >> 5] &= ~(1u << (vk & 31));
            }
        };
        if (frame == 1) {
            sWindowedAtStart.store(!mRender->isFullScreen());
            set(mKeyboard->mHeld, 0xA4, true);
            set(mKeyboard->mPressed, 0x0D, true);
        } else if (frame == 2) {
            set(mKeyboard->mHeld, 0xA4, false);
            set(mKeyboard->mPressed, 0x0D, false);
            sFullScreenAfter.store(mRender->isFullScreen());
            sResetsAfter.store(mRender->getResetCount());
        } else if (frame == 3) {
            SendMessageA(sApp::getInstance()->getMainWindow(), WM_DESTROY, 0, 0);
        }
    }
    static std::atomic<bool> sWindowedAtStart;
    static std::atomic<bool> sFullScreenAfter;
    static std::atomic<u32> sResetsAfter;

private:
    sRender* mRender;
    sKeyboard* mKeyboard;
    int mFrames = 0;
};
KZ_DTI_DEFINE(AltEnterMain, cSystem, 0, 0);
std::atomic<bool> AltEnterMain::sWindowedAtStart{false};
std::atomic<bool> AltEnterMain::sFullScreenAfter{false};
std::atomic<u32> AltEnterMain::sResetsAfter{0};

TEST_F(MailboxTest, AltEnterSwitchesToFullScreenOnlyWhenAllowed) {
    for (bool allowed : {true, false}) {
        AltEnterMain::sWindowedAtStart = false;
        AltEnterMain::sFullScreenAfter = !allowed;
        sApp app;
        writeConfig("[DISPLAY]\nFullScreen=OFF\n");
        app.setFullScreenSwitchEnable(allowed);
        ASSERT_TRUE(app.create(L"Quenvar test", L"QuenvarAltEnterTest", &AltEnterMain::DTI,
                               GetModuleHandleA(nullptr), "", SW_SHOWNORMAL, 105, {}));
        EXPECT_EQ(app.run(), 0);
        EXPECT_TRUE(AltEnterMain::sWindowedAtStart.load()) << allowed;
        EXPECT_EQ(AltEnterMain::sFullScreenAfter.load(), allowed);
        // The switch is applied by the check of the same frame: the first
        // check after creation and the switch's own are one reset.
        EXPECT_GE(AltEnterMain::sResetsAfter.load(), 1u) << allowed;
    }
}

}  // namespace
