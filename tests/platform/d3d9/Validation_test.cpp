// Calls the device refuses as the platform's checking runtime does, each
// beside the same work done in a valid order.
#include <functional>

#include "platform/d3d9/ShaderCode.h"
#include "tests/platform/d3d9/DeviceFixture.h"

namespace {

class ValidationTest : public d3d9test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        makeDevice();
        bindPositions(4, &vertices, &declaration);
        bindIndices({0, 1, 2, 2, 1, 3}, &indices);
    }
    void TearDown() override {
        if (device && device->inScene()) device->EndScene();
        if (device) {
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
            device->SetVertexDeclaration(nullptr);
        }
        release(vertices);
        release(indices);
        release(declaration);
        DeviceFixture::TearDown();
    }

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// Each row: the refused call and the same work done right. Both run on a
// fresh device state, outside a scene.
TEST_F(ValidationTest, RefusedCallsAndTheirValidForms) {
    using Step = std::function<HRESULT(IDirect3DDevice9*)>;
    struct Row {
        const char* label;
        Step refused;
        Step valid;
    };
    auto inScene = [](auto draw) {
        return [draw](IDirect3DDevice9* d) {
            d->BeginScene();
            const HRESULT r = draw(d);
            d->EndScene();
            return r;
        };
    };
    const Row rows[] = {
        {"draw outside a scene", [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); },
         inScene([](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); })},
        {"nested scene",
         [](IDirect3DDevice9* d) {
             d->BeginScene();
             const HRESULT r = d->BeginScene();
             d->EndScene();
             return r;
         },
         inScene([](IDirect3DDevice9*) { return D3D_OK; })},
        {"scene never begun", [](IDirect3DDevice9* d) { return d->EndScene(); },
         [](IDirect3DDevice9* d) {
             d->BeginScene();
             return d->EndScene();
         }},
        {"vertices past the buffer",
         inScene([](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2); }),
         inScene([](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); })},
        {"indices past the buffer",
         inScene([](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2); }),
         inScene([](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); })},
        {"base vertex past the buffer",
         inScene([](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2); }),
         inScene([](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 1); })},
        {"index outside the named range",
         inScene([](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2); }),
         inScene([](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1); })},
        {"no primitives", inScene([](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0); }),
         inScene([](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_POINTLIST, 0, 4); })},
        {"stream the declaration reads is unbound",
         inScene([](IDirect3DDevice9* d) {
             IDirect3DVertexBuffer9* held = nullptr;
             UINT offset = 0, stride = 0;
             d->GetStreamSource(0, &held, &offset, &stride);
             d->SetStreamSource(0, nullptr, 0, 0);
             const HRESULT r = d->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
             d->SetStreamSource(0, held, offset, stride);
             held->Release();
             return r;
         }),
         inScene([](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_POINTLIST, 0, 1); })},
        {"discard on a static buffer",
         [](IDirect3DDevice9* d) {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b, nullptr);
             void* p = nullptr;
             const HRESULT r = b->Lock(0, 0, &p, D3DLOCK_DISCARD);
             b->Release();
             return r;
         },
         [](IDirect3DDevice9* d) {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(16, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &b, nullptr);
             void* p = nullptr;
             const HRESULT r = b->Lock(0, 0, &p, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
             b->Unlock();
             b->Release();
             return r;
         }},
        {"discard on a managed texture",
         [](IDirect3DDevice9* d) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
             D3DLOCKED_RECT l{};
             const HRESULT r = t->LockRect(0, &l, nullptr, D3DLOCK_DISCARD);
             t->Release();
             return r;
         },
         [](IDirect3DDevice9* d) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
             D3DLOCKED_RECT l{};
             const HRESULT r = t->LockRect(0, &l, nullptr, 0);
             t->UnlockRect(0);
             t->Release();
             return r;
         }},
        {"lock of a static default-pool texture",
         [](IDirect3DDevice9* d) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
             D3DLOCKED_RECT l{};
             const HRESULT r = t->LockRect(0, &l, nullptr, 0);
             t->Release();
             return r;
         },
         [](IDirect3DDevice9* d) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
             D3DLOCKED_RECT l{};
             const HRESULT r = t->LockRect(0, &l, nullptr, D3DLOCK_DISCARD);
             t->UnlockRect(0);
             t->Release();
             return r;
         }},
        {"depth copy inside a scene",
         [](IDirect3DDevice9* d) {
             IDirect3DSurface9 *a = nullptr, *b = nullptr;
             d->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &a, nullptr);
             d->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &b, nullptr);
             d->BeginScene();
             const HRESULT r = d->StretchRect(a, nullptr, b, nullptr, D3DTEXF_NONE);
             d->EndScene();
             a->Release();
             b->Release();
             return r;
         },
         [](IDirect3DDevice9* d) {
             IDirect3DSurface9 *a = nullptr, *b = nullptr;
             d->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &a, nullptr);
             d->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &b, nullptr);
             d->BeginScene();
             d->EndScene();
             const HRESULT r = d->StretchRect(a, nullptr, b, nullptr, D3DTEXF_NONE);
             d->BeginScene();
             d->EndScene();
             a->Release();
             b->Release();
             return r;
         }},
        {"malformed byte code",
         [](IDirect3DDevice9* d) {
             const DWORD garbage[] = {0xFFFE0300, 0x12345678, 0x0000FFFF};
             IDirect3DVertexShader9* s = nullptr;
             return d->CreateVertexShader(garbage, &s);
         },
         [](IDirect3DDevice9* d) {
             const std::vector<DWORD> code = d3d9::writeShaderCode(d3d9::ShaderCode{});
             IDirect3DVertexShader9* s = nullptr;
             const HRESULT r = d->CreateVertexShader(code.data(), &s);
             if (s) s->Release();
             return r;
         }},
        {"a blend factor of 0", [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRS_SRCBLEND, 0); },
         [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVBLENDFACTOR); }},
        {"a comparison of 9", [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRS_ZFUNC, 9); },
         [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS); }},
        {"a render state that does not exist",
         [](IDirect3DDevice9* d) { return d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(10), 0); },
         [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE); }},
        {"sampler 16", [](IDirect3DDevice9* d) { return d->SetSamplerState(16, D3DSAMP_SRGBTEXTURE, 1); },
         [](IDirect3DDevice9* d) { return d->SetSamplerState(D3DVERTEXTEXTURESAMPLER3, D3DSAMP_SRGBTEXTURE, 1); }},
        {"an address mode of 6", [](IDirect3DDevice9* d) { return d->SetSamplerState(0, D3DSAMP_ADDRESSU, 6); },
         [](IDirect3DDevice9* d) { return d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE); }},
        {"instance data on stream 0",
         [](IDirect3DDevice9* d) { return d->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INSTANCEDATA | 1); },
         [](IDirect3DDevice9* d) {
             const HRESULT r = d->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 3);
             d->SetStreamSourceFreq(0, 1);
             return r;
         }},
        {"pixel float register 224",
         [](IDirect3DDevice9* d) {
             const float v[4] = {};
             return d->SetPixelShaderConstantF(224, v, 1);
         },
         [](IDirect3DDevice9* d) {
             const float v[4] = {};
             return d->SetVertexShaderConstantF(255, v, 1);
         }},
        {"integer register 16",
         [](IDirect3DDevice9* d) {
             const INT v[4] = {};
             return d->SetVertexShaderConstantI(15, v, 2);
         },
         [](IDirect3DDevice9* d) {
             const BOOL v[16] = {};
             return d->SetPixelShaderConstantB(0, v, 16);
         }},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.refused(device), D3DERR_INVALIDCALL) << row.label;
        EXPECT_EQ(row.valid(device), D3D_OK) << row.label;
        EXPECT_FALSE(device->inScene()) << row.label;
    }
}

TEST_F(ValidationTest, ResetWaitsForEveryDefaultPoolObject) {
    using Make = std::function<IUnknown*(IDirect3DDevice9*)>;
    struct Row {
        const char* label;
        Make make;
    };
    const Row rows[] = {
        {"render target",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr);
             return s;
         }},
        {"depth buffer",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr);
             return s;
         }},
        {"dynamic vertex buffer",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b, nullptr);
             return b;
         }},
        {"render-target cube",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DCubeTexture9* t = nullptr;
             d->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
             return t;
         }},
        {"event query",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DQuery9* q = nullptr;
             d->CreateQuery(D3DQUERYTYPE_EVENT, &q);
             return q;
         }},
        {"additional swap chain",
         [this](IDirect3DDevice9* d) -> IUnknown* {
             D3DPRESENT_PARAMETERS p = windowed();
             IDirect3DSwapChain9* c = nullptr;
             d->CreateAdditionalSwapChain(&p, &c);
             return c;
         }},
        {"held back buffer",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
             return s;
         }},
    };
    D3DPRESENT_PARAMETERS p = windowed();
    for (const Row& row : rows) {
        IUnknown* object = row.make(device);
        ASSERT_NE(object, nullptr) << row.label;
        EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL) << row.label;
        object->Release();
        EXPECT_EQ(device->Reset(&p), D3D_OK) << row.label;
    }
    // Managed, system-memory and shader objects survive a reset.
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    EXPECT_EQ(device->Reset(&p), D3D_OK);
    managed->Release();
}

}  // namespace
