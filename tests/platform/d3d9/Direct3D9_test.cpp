#include "platform/d3d9/Direct3D9.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/PlainWindow.h"

namespace {

class Direct3D9Test : public ::testing::Test {
protected:
    void SetUp() override {
        RECT outer{0, 0, 1280, 720};
        AdjustWindowRect(&outer, WS_CAPTION, FALSE);
        window = testsupport::createPlainWindow(WS_CAPTION, outer.right - outer.left, outer.bottom - outer.top);
        baseline = d3d9::headless::liveObjects();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
    }
    void TearDown() override {
        if (device) device->Release();
        d3d->Release();
        EXPECT_EQ(d3d9::headless::liveObjects(), baseline);
        DestroyWindow(window);
    }
    D3DPRESENT_PARAMETERS windowed() {
        D3DPRESENT_PARAMETERS p{};
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return p;
    }
    HRESULT create(D3DPRESENT_PARAMETERS& p, DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING) {
        return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, flags, &p, &device);
    }
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    int baseline = 0;
};

TEST_F(Direct3D9Test, WindowedDeviceTakesItsSizeAndFormatFromTheWindow) {
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    D3DPRESENT_PARAMETERS p = windowed();
    ASSERT_EQ(create(p), D3D_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(p.BackBufferWidth, 1280u);
    EXPECT_EQ(p.BackBufferHeight, 720u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(device->presentParameters().BackBufferWidth, 1280u);
    D3DDEVICE_CREATION_PARAMETERS creation{};
    device->GetCreationParameters(&creation);
    EXPECT_EQ(creation.hFocusWindow, window);

    // The device keeps its Direct3D object alive.
    IDirect3D9* owner = nullptr;
    device->GetDirect3D(&owner);
    EXPECT_EQ(owner, d3d);
    owner->Release();
    EXPECT_EQ(d3d9::headless::liveObjects(), baseline + 2);
}

TEST_F(Direct3D9Test, InvalidCreationsAreRefused) {
    struct Case {
        const char* name;
        void (*change)(D3DPRESENT_PARAMETERS&, UINT&, D3DDEVTYPE&, DWORD&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"second adapter", [](D3DPRESENT_PARAMETERS&, UINT& a, D3DDEVTYPE&, DWORD&) { a = 1; }, D3DERR_INVALIDCALL},
        {"reference device", [](D3DPRESENT_PARAMETERS&, UINT&, D3DDEVTYPE& t, DWORD&) { t = D3DDEVTYPE_REF; },
         D3DERR_NOTAVAILABLE},
        {"no vertex processing", [](D3DPRESENT_PARAMETERS&, UINT&, D3DDEVTYPE&, DWORD& f) { f = 0; },
         D3DERR_INVALIDCALL},
        {"two vertex processings",
         [](D3DPRESENT_PARAMETERS&, UINT&, D3DDEVTYPE&, DWORD& f) {
             f = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
         },
         D3DERR_INVALIDCALL},
        {"four back buffers", [](D3DPRESENT_PARAMETERS& p, UINT&, D3DDEVTYPE&, DWORD&) { p.BackBufferCount = 4; },
         D3DERR_INVALIDCALL},
        {"no swap effect", [](D3DPRESENT_PARAMETERS& p, UINT&, D3DDEVTYPE&, DWORD&) { p.SwapEffect = {}; },
         D3DERR_INVALIDCALL},
        {"refresh rate in a window",
         [](D3DPRESENT_PARAMETERS& p, UINT&, D3DDEVTYPE&, DWORD&) { p.FullScreen_RefreshRateInHz = 60; },
         D3DERR_INVALIDCALL},
        {"full screen without a size", [](D3DPRESENT_PARAMETERS& p, UINT&, D3DDEVTYPE&, DWORD&) { p.Windowed = FALSE; },
         D3DERR_INVALIDCALL},
        {"depth without a format",
         [](D3DPRESENT_PARAMETERS& p, UINT&, D3DDEVTYPE&, DWORD&) { p.EnableAutoDepthStencil = TRUE; },
         D3DERR_INVALIDCALL},
        {"multisampled flip",
         [](D3DPRESENT_PARAMETERS& p, UINT&, D3DDEVTYPE&, DWORD&) {
             p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
             p.SwapEffect = D3DSWAPEFFECT_FLIP;
         },
         D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS p = windowed();
        UINT adapter = D3DADAPTER_DEFAULT;
        D3DDEVTYPE type = D3DDEVTYPE_HAL;
        DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        c.change(p, adapter, type, flags);
        device = reinterpret_cast<IDirect3DDevice9*>(0x1);
        EXPECT_EQ(d3d->CreateDevice(adapter, type, window, flags, &p, &device), c.expected) << c.name;
        EXPECT_EQ(device, nullptr) << c.name;
    }
    D3DPRESENT_PARAMETERS p = windowed();
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, nullptr),
              D3DERR_INVALIDCALL);
}

// Device creation and reset belong to the thread that owns the focus window;
// other threads must ask that thread.
TEST_F(Direct3D9Test, CreateAndResetOnlyOnTheWindowsThread) {
    D3DPRESENT_PARAMETERS p = windowed();
    HRESULT fromOther = D3D_OK;
    std::thread([&] { fromOther = create(p); }).join();
    EXPECT_EQ(fromOther, D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);

    ASSERT_EQ(create(p), D3D_OK);
    std::thread([&] { fromOther = device->Reset(&p); }).join();
    EXPECT_EQ(fromOther, D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->resetCount(), 1u);
}

TEST_F(Direct3D9Test, InjectedCreationFailureIsReturnedOnce) {
    D3DPRESENT_PARAMETERS p = windowed();
    d3d9::headless::failNextCreateDevice(D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(create(p), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(create(p), D3D_OK);
}

TEST_F(Direct3D9Test, LostDeviceMustBeResetWhenItCanBe) {
    D3DPRESENT_PARAMETERS p = windowed();
    ASSERT_EQ(create(p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    d3d9::headless::loseDevice(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);

    d3d9::headless::makeResettable(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    d3d9::headless::failNextReset(D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->Reset(&p), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    p.BackBufferWidth = 640;
    p.BackBufferHeight = 480;
    EXPECT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->presentParameters().BackBufferWidth, 640u);
    EXPECT_EQ(device->resetCount(), 1u);
}

TEST_F(Direct3D9Test, EachPresentIsAFrameOfItsWindow) {
    D3DPRESENT_PARAMETERS p = windowed();
    ASSERT_EQ(create(p), D3D_OK);
    unsigned before = win32::headless::frameCount(window);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->presentCount(), 2u);
    EXPECT_EQ(win32::headless::frameCount(window), before + 2);
    EXPECT_EQ(device->Present(nullptr, nullptr, reinterpret_cast<HWND>(0x5), nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
