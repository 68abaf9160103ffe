// The device's state, its call log and the lifetime of bound objects.
#include <thread>

#include "tests/platform/d3d9/DeviceFixture.h"

namespace {

using d3d9::Call;

class StateTest : public d3d9test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        makeDevice();
    }
};

TEST_F(StateTest, AFrameReadsBackFromTheLogInOrder) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    bindPositions(4, &vertices, &declaration);
    bindIndices({0, 1, 2, 2, 1, 3}, &indices);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    device->clearLog();

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The next frame has begun, empty.
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);

    const std::vector<d3d9::Frame> frames = device->frames();
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<Call> expected = {Call::BeginScene, Call::Clear, Call::SetRenderState, Call::DrawIndexedPrimitive,
                                        Call::EndScene, Call::Present};
    EXPECT_EQ(kinds(frames[0]), expected);
    EXPECT_EQ(kinds(frames[1]), std::vector<Call>{Call::SetRenderState});

    const d3d9::LoggedCall& draw = frames[0].calls[3];
    EXPECT_EQ(draw.result, D3D_OK);
    EXPECT_EQ(draw.arg[0], static_cast<std::uint32_t>(D3DPT_TRIANGLELIST));
    EXPECT_EQ(draw.arg[5], 2u);
    ASSERT_NE(draw.state, nullptr);
    EXPECT_EQ(draw.state->renderTarget[0], target->serial());
    EXPECT_EQ(draw.state->stream[0].buffer, vertices->serial());
    EXPECT_EQ(draw.state->indices, indices->serial());
    EXPECT_EQ(draw.state->declaration, declaration->serial());
    // The state is the one at the draw, not the one set afterwards.
    EXPECT_EQ(draw.state->renderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    const d3d9::LoggedCall& clear = frames[0].calls[1];
    EXPECT_EQ(clear.arg[2], 0xFF00FF00u);
    EXPECT_EQ(clear.state->renderTarget[0], target->serial());
    EXPECT_EQ(clear.state->renderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));

    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(nullptr);
    target->Release();
    vertices->Release();
    indices->Release();
    declaration->Release();
}

TEST_F(StateTest, TheLogKeepsItsLimitOfFrames) {
    device->setLogLimit(2);
    for (int i = 0; i < 5; ++i) {
        const float v[4] = {static_cast<float>(i), 0, 0, 0};
        device->SetVertexShaderConstantF(static_cast<UINT>(i), v, 1);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    std::vector<d3d9::Frame> frames = device->frames();
    ASSERT_EQ(frames.size(), 3u);  // two finished frames and the open one
    EXPECT_EQ(frames[0].calls[0].arg[0], 3u);
    EXPECT_EQ(frames[1].calls[0].arg[0], 4u);
    EXPECT_TRUE(frames[2].calls.empty());
    device->setLogLimit(0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    frames = device->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].calls.empty());
}

TEST_F(StateTest, StateStartsAtTheDefaultsAndResetRestoresThem) {
    struct Default {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Default defaults[] = {
        {D3DRS_ZENABLE, D3DZB_FALSE},  // no automatic depth buffer
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_COLORWRITEENABLE3, 0xF},
        {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
        {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    };
    for (const Default& d : defaults) device->SetRenderState(d.state, 1);
    device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    const float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    device->SetPixelShaderConstantF(222, f, 2);
    float back[8] = {};
    ASSERT_EQ(device->GetPixelShaderConstantF(222, back, 2), D3D_OK);
    EXPECT_EQ(back[7], 8.0f);

    D3DPRESENT_PARAMETERS p = windowed();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    for (const Default& d : defaults) {
        DWORD value = 0;
        ASSERT_EQ(device->GetRenderState(d.state, &value), D3D_OK);
        EXPECT_EQ(value, d.value) << d.state;
    }
    DWORD filter = 0;
    ASSERT_EQ(device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, &filter), D3D_OK);
    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_POINT));
    ASSERT_EQ(device->GetPixelShaderConstantF(222, back, 2), D3D_OK);
    EXPECT_EQ(back[7], 0.0f);
    // An automatic depth buffer turns depth testing on and is bound.
    release(device);
    release(d3d);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    DWORD z = 0;
    device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, static_cast<DWORD>(D3DZB_TRUE));
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth->desc().Format, D3DFMT_D24S8);
    EXPECT_EQ(depth->desc().Width, 64u);
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);  // the automatic depth buffer is held
    depth->Release();
    EXPECT_EQ(device->Reset(&p), D3D_OK);
}

TEST_F(StateTest, TargetZeroResetsViewportAndScissor) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level1 = nullptr;
    texture->GetSurfaceLevel(1, &level1);
    const D3DVIEWPORT9 small{1, 1, 4, 2, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&small), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, level1), D3D_OK);
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 8u);
    EXPECT_EQ(vp.Height, 4u);
    EXPECT_EQ(vp.X, 0u);
    RECT scissor{};
    device->GetScissorRect(&scissor);
    EXPECT_EQ(scissor.right, 8);
    const D3DVIEWPORT9 tooWide{4, 0, 5, 4, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
    const D3DVIEWPORT9 badDepth{0, 0, 8, 4, 0.0f, 1.5f};
    EXPECT_EQ(device->SetViewport(&badDepth), D3DERR_INVALIDCALL);
    // A second target must match the first in size.
    IDirect3DSurface9* level0 = nullptr;
    texture->GetSurfaceLevel(0, &level0);
    ASSERT_EQ(device->SetRenderTarget(1, level0), D3D_OK);
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    bindPositions(3, &vertices, &declaration);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->SetRenderTarget(1, nullptr);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    level0->Release();
    level1->Release();
    texture->Release();
    vertices->Release();
    declaration->Release();
    // Still bound: the device keeps what it draws with.
    EXPECT_EQ(device->liveChildren(), 3u);
    D3DPRESENT_PARAMETERS p = windowed();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->liveChildren(), 0u);
}

TEST_F(StateTest, ReleasedObjectsLiveWhileBound) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(3, texture), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(device->defaultPoolObjects(), 0);  // the application holds nothing
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(3, &bound), D3D_OK);
    ASSERT_EQ(bound, texture);
    EXPECT_EQ(device->defaultPoolObjects(), 1);  // handed out again
    EXPECT_EQ(bound->GetLevelCount(), 1u);
    bound->Release();
    const int live = d3d9::headless::liveObjects();
    device->SetTexture(3, nullptr);
    EXPECT_EQ(d3d9::headless::liveObjects(), live - 1);

    // System-memory textures are never read by a draw.
    IDirect3DTexture9* system = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    EXPECT_EQ(device->SetTexture(0, system), D3DERR_INVALIDCALL);
    system->Release();
}

TEST_F(StateTest, HeldObjectsAreReportedWhenTheDeviceIsReleased) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    query->Release();
    d3d9::headless::takeLeaks();
    const int live = d3d9::headless::liveObjects();
    release(device);
    const std::vector<d3d9::headless::Leak> leaks = d3d9::headless::takeLeaks();
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].kind, d3d9::ObjectKind::VertexBuffer);
    EXPECT_EQ(leaks[0].serial, buffer->serial());
    EXPECT_EQ(leaks[0].references, 1u);
    // The device lives on for its last object, which still works.
    EXPECT_EQ(d3d9::headless::liveObjects(), live);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    buffer->Release();
    EXPECT_EQ(d3d9::headless::liveObjects(), live - 2);
}

TEST_F(StateTest, InstancedDrawsReadInstanceStreamsPerInstance) {
    IDirect3DVertexBuffer9* geometry = nullptr;
    IDirect3DVertexBuffer9* instances = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(3 * 12, 0, 0, D3DPOOL_MANAGED, &geometry, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(5 * 16, 0, 0, D3DPOOL_MANAGED, &instances, nullptr), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, geometry, 0, 12);
    device->SetStreamSource(1, instances, 0, 16);
    bindIndices({0, 1, 2}, &indices);
    device->BeginScene();
    ASSERT_EQ(device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
    ASSERT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 5), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
    ASSERT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 6), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // Two instances per element: six instances need three elements.
    ASSERT_EQ(device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
    // A draw that is not instanced reads only the first element of an
    // instance stream.
    IDirect3DVertexBuffer9* single = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &single, nullptr), D3D_OK);
    device->SetStreamSource(1, single, 0, 16);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->SetStreamSourceFreq(1, 1);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 2);
    single->Release();
    const std::vector<d3d9::Frame> frames = device->frames();
    const d3d9::LoggedCall* last = nullptr;
    for (const d3d9::LoggedCall& c : frames.back().calls) {
        if (c.call == d3d9::Call::DrawIndexedPrimitive) last = &c;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->state->stream[0].frequency, D3DSTREAMSOURCE_INDEXEDDATA | 6);
    EXPECT_EQ(last->state->stream[1].frequency, D3DSTREAMSOURCE_INSTANCEDATA | 2);
    EXPECT_EQ(last->state->stream[1].buffer, instances->serial());
    device->EndScene();
    D3DPRESENT_PARAMETERS p = windowed();
    geometry->Release();
    instances->Release();
    indices->Release();
    declaration->Release();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
}

// Game, render and UI threads call the device at once; every call is kept.
TEST_F(StateTest, CallsFromSeveralThreadsAreAllKept) {
    device->clearLog();
    constexpr int kThreads = 3, kCalls = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kCalls; ++i) {
                const float v[4] = {static_cast<float>(t), static_cast<float>(i), 0, 0};
                device->SetVertexShaderConstantF(static_cast<UINT>(t), v, 1);
                device->SetRenderState(D3DRS_STENCILREF, static_cast<DWORD>(i));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<d3d9::Frame> frames = device->frames();
    EXPECT_EQ(frames.back().calls.size(), static_cast<std::size_t>(kThreads * kCalls * 2));
    for (int t = 0; t < kThreads; ++t) {
        float v[4] = {};
        device->GetVertexShaderConstantF(static_cast<UINT>(t), v, 1);
        EXPECT_EQ(v[0], static_cast<float>(t));
        EXPECT_EQ(v[1], static_cast<float>(kCalls - 1));
    }
}

}  // namespace
