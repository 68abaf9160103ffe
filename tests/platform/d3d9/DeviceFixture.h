#pragma once
// A headless window and a Direct3D 9 stand-in device on it, made on the
// test's thread; the adapter profile goes back to the default afterwards and
// every object must be gone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/Direct3D9.h"
#include "tests/support/PlainWindow.h"

namespace d3d9test {

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = testsupport::createPlainWindow(WS_POPUP, 64, 32);
        baseline = d3d9::headless::liveObjects();
    }
    void TearDown() override {
        release(device);
        release(d3d);
        EXPECT_EQ(d3d9::headless::liveObjects(), baseline);
        d3d9::headless::resetAdapterProfile();
        d3d9::headless::takeLeaks();
        DestroyWindow(window);
    }
    template <class T>
    static void release(T*& object) {
        if (object) object->Release();
        object = nullptr;
    }
    D3DPRESENT_PARAMETERS windowed() const {
        D3DPRESENT_PARAMETERS p{};
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return p;
    }
    // A device on the current adapter profile.
    void makeDevice(DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = windowed();
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, flags, &p, &device), D3D_OK);
    }
    // A vertex buffer of `vertices` float3 positions and a declaration
    // reading them from stream 0, bound.
    void bindPositions(UINT vertices, IDirect3DVertexBuffer9** buffer, IDirect3DVertexDeclaration9** declaration) {
        ASSERT_EQ(device->CreateVertexBuffer(vertices * 12, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer, nullptr),
                  D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                              D3DDECL_END()};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, declaration), D3D_OK);
        ASSERT_EQ(device->SetVertexDeclaration(*declaration), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, *buffer, 0, 12), D3D_OK);
    }
    // A 16-bit index buffer holding the indices, bound.
    void bindIndices(const std::vector<WORD>& indices, IDirect3DIndexBuffer9** buffer) {
        const UINT bytes = static_cast<UINT>(indices.size() * sizeof(WORD));
        ASSERT_EQ(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, buffer, nullptr),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ((*buffer)->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices.data(), bytes);
        ASSERT_EQ((*buffer)->Unlock(), D3D_OK);
        ASSERT_EQ(device->SetIndices(*buffer), D3D_OK);
    }
    // The calls of a frame of the log, by kind.
    static std::vector<d3d9::Call> kinds(const d3d9::Frame& frame) {
        std::vector<d3d9::Call> out;
        for (const d3d9::LoggedCall& c : frame.calls) out.push_back(c.call);
        return out;
    }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    int baseline = 0;
};

}  // namespace d3d9test
