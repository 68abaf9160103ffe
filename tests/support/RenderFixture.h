#pragma once
// A headless window, a Direct3D 9 device on it and a render system over that
// device, for tests of the render-side classes. Everything is made on the
// test's thread, which owns the window.
#include <gtest/gtest.h>

#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/PlainWindow.h"

namespace testsupport {

class RenderFixture {
public:
    // With frame memory the render system gets draw buffers of 256 KiB and
    // temporary buffers of 512 KiB vertices and 256 KiB indices.
    explicit RenderFixture(UINT width = 64, UINT height = 32, bool frameMemory = false) {
        window = createPlainWindow(WS_POPUP, static_cast<int>(width), static_cast<int>(height));
        baseline = d3d9::headless::liveObjects();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device = createWindowedDevice(d3d, window, width, height);
        EXPECT_NE(device, nullptr);
        render = frameMemory ? new sRender(device, 256u << 10, 512u << 10, 256u << 10) : new sRender(device);
    }
    ~RenderFixture() {
        delete render;
        if (device) device->Release();
        d3d->Release();
        EXPECT_EQ(d3d9::headless::liveObjects(), baseline);
        DestroyWindow(window);
    }
    RenderFixture(const RenderFixture&) = delete;
    RenderFixture& operator=(const RenderFixture&) = delete;

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    sRender* render = nullptr;
    int baseline = 0;
};

}  // namespace testsupport
