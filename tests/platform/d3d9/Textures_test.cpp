// Texture kinds and their level layouts, buffers, depth buffers, clears
// inside the viewport, and creations made to fail.
#include <functional>

#include "tests/platform/d3d9/DeviceFixture.h"

namespace {

class TexturesTest : public d3d9test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        makeDevice();
    }
};

TEST_F(TexturesTest, LevelLayoutsFollowTheFormat) {
    struct Case {
        const char* label;
        D3DFORMAT format;
        UINT width, height;
        INT pitch;
    };
    const Case cases[] = {
        {"DXT5 13 x 5", D3DFMT_DXT5, 13, 5, 64},
        {"DXT1 2 x 2", D3DFMT_DXT1, 2, 2, 8},
        {"A8R8G8B8 3 wide", D3DFMT_A8R8G8B8, 3, 1, 12},
        {"L8 3 wide", D3DFMT_L8, 3, 1, 4},
        {"half float 3 wide", D3DFMT_A16B16G16R16F, 3, 1, 24},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK)
            << c.label;
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK) << c.label;
        EXPECT_EQ(locked.Pitch, c.pitch) << c.label;
        texture->UnlockRect(0);
        texture->Release();
    }
    EXPECT_EQ(d3d9::levelLayout(D3DFMT_DXT5, 13, 5).rows, 2u);
    EXPECT_EQ(d3d9::levelLayout(D3DFMT_DXT1, 2, 2).rows, 1u);

    // Compressed levels lock whole blocks; a rectangle points at its block.
    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    dxt->UnlockRect(0);
    const RECT aligned{8, 4, 16, 8};
    ASSERT_EQ(dxt->LockRect(0, &part, &aligned, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(part.pBits) - static_cast<std::uint8_t*>(whole.pBits), 32 + 16);
    dxt->UnlockRect(0);
    const RECT unaligned{2, 0, 8, 4};
    EXPECT_EQ(dxt->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
    dxt->Release();
}

TEST_F(TexturesTest, FullChainsAndCubeFaces) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 9u);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(8, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(texture->GetLevelDesc(9, &desc), D3DERR_INVALIDCALL);
    texture->Release();

    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(32, 3, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 1, &face), D3D_OK);
    EXPECT_EQ(face->desc().Width, 16u);
    EXPECT_EQ(face->desc().Height, 16u);
    EXPECT_EQ(face->desc().Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_NE(face, cube->face(D3DCUBEMAP_FACE_NEGATIVE_Y, 1));
    // A face can be a render target and is cleared like one.
    ASSERT_EQ(device->SetRenderTarget(0, face), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
    std::uint32_t pixel;
    std::memcpy(&pixel, face->pixels() + 15 * face->pitch() + 15 * 4, 4);
    EXPECT_EQ(pixel, 0xFF123456u);
    EXPECT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(6), 0, &face), D3DERR_INVALIDCALL);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    cube->face(D3DCUBEMAP_FACE_POSITIVE_Y, 1)->Release();
    cube->Release();

    // A managed cube locks face by face.
    ASSERT_EQ(device->CreateCubeTexture(8, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 3, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);
    EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 3), D3D_OK);
    cube->Release();
}

TEST_F(TexturesTest, VolumesLockBoxesSliceBySlice) {
    IDirect3DVolumeTexture9* volume = nullptr;
    EXPECT_EQ(device->CreateVolumeTexture(8, 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &volume,
                                          nullptr),
              D3DERR_INVALIDCALL);  // volumes are never targets
    ASSERT_EQ(device->CreateVolumeTexture(8, 4, 16, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &volume,
                                          nullptr),
              D3D_OK);
    EXPECT_EQ(volume->GetLevelCount(), 5u);  // the depth is the largest side
    D3DVOLUME_DESC desc{};
    ASSERT_EQ(volume->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Depth, 4u);
    D3DLOCKED_BOX whole{}, part{};
    ASSERT_EQ(volume->LockBox(0, &whole, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(whole.RowPitch, 32);
    EXPECT_EQ(whole.SlicePitch, 128);
    EXPECT_EQ(volume->LockBox(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    const D3DBOX box{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(volume->LockBox(0, &part, &box, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(part.pBits) - static_cast<std::uint8_t*>(whole.pBits), 5 * 128 + 2 * 32 + 4);
    volume->UnlockBox(0);
    const D3DBOX deep{0, 0, 8, 4, 15, 17};
    EXPECT_EQ(volume->LockBox(0, &part, &deep, 0), D3DERR_INVALIDCALL);
    IDirect3DVolume9* level = nullptr;
    ASSERT_EQ(volume->GetVolumeLevel(4, &level), D3D_OK);
    EXPECT_EQ(level->desc().Depth, 1u);
    level->Release();
    volume->Release();
}

TEST_F(TexturesTest, BuffersLockRangesAndDiscardOnlyWhenDynamic) {
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        &indices, nullptr),
              D3D_OK);
    D3DINDEXBUFFER_DESC desc{};
    ASSERT_EQ(indices->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(desc.Size, 64u);
    void* whole = nullptr;
    void* part = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &whole, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), D3D_OK);
    // Locks nest: the buffer stays locked until each is undone.
    ASSERT_EQ(indices->Lock(16, 48, &part, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(part) - static_cast<std::uint8_t*>(whole), 16);
    EXPECT_EQ(indices->Lock(16, 49, &part, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Lock(0, 0, &part, D3DLOCK_DISCARD | D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Unlock(), D3D_OK);
    EXPECT_TRUE(indices->isLocked());
    EXPECT_EQ(indices->Unlock(), D3D_OK);
    EXPECT_EQ(indices->Unlock(), D3DERR_INVALIDCALL);
    indices->Release();

    // Static buffers of any pool lock without discarding, and keep their bytes.
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertices, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
    std::memset(data, 0xAB, 8);
    vertices->Unlock();
    EXPECT_EQ(vertices->bytes()[7], 0xAB);
    EXPECT_EQ(vertices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    vertices->Release();
}

TEST_F(TexturesTest, ClearsFillDepthAndStayInsideTheViewport) {
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // depth buffers are not lockable
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    const D3DVIEWPORT9 corner{32, 16, 32, 16, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF, 1.0f, 0x5A),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    auto word = [](IDirect3DSurface9* s, UINT x, UINT y) {
        std::uint32_t v;
        std::memcpy(&v, s->pixels() + y * s->pitch() + x * 4, 4);
        return v;
    };
    EXPECT_EQ(word(back, 63, 31), 0xFF0000FFu);
    EXPECT_EQ(word(back, 31, 31), 0u);  // outside the viewport
    EXPECT_EQ(word(depth, 40, 20), 0xFFFFFF5Au);
    // Stencil alone keeps the depth; the scissor rectangle narrows it further.
    ASSERT_EQ(device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    const RECT scissor{0, 0, 40, 32};
    ASSERT_EQ(device->SetScissorRect(&scissor), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.0f, 0x11), D3D_OK);
    EXPECT_EQ(word(depth, 39, 20), 0xFFFFFF11u);
    EXPECT_EQ(word(depth, 40, 20), 0xFFFFFF5Au);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.0f, 0), D3DERR_INVALIDCALL);

    // A depth copy outside a scene copies the whole buffer.
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr),
              D3D_OK);
    const RECT part{0, 0, 8, 8};
    EXPECT_EQ(device->StretchRect(depth, &part, copy, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(depth, nullptr, copy, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->StretchRect(depth, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(word(copy, 39, 20), 0xFFFFFF11u);
    EXPECT_EQ(device->StretchRect(depth, nullptr, back, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);

    // Without stencil bits there is no stencil to clear.
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 32, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, FALSE, &plain, nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(plain);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3DERR_INVALIDCALL);
    plain->Release();
    copy->Release();
    depth->Release();
    back->Release();
}

TEST_F(TexturesTest, AnyCreationCanBeMadeToFail) {
    using Create = std::function<HRESULT(IDirect3DDevice9*, IUnknown**)>;
    struct Row {
        d3d9::Call call;
        Create create;
    };
    const Row rows[] = {
        {d3d9::Call::CreateTexture,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, reinterpret_cast<IDirect3DTexture9**>(o), nullptr);
         }},
        {d3d9::Call::CreateVolumeTexture,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           reinterpret_cast<IDirect3DVolumeTexture9**>(o), nullptr);
         }},
        {d3d9::Call::CreateCubeTexture,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         reinterpret_cast<IDirect3DCubeTexture9**>(o), nullptr);
         }},
        {d3d9::Call::CreateVertexBuffer,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, reinterpret_cast<IDirect3DVertexBuffer9**>(o), nullptr);
         }},
        {d3d9::Call::CreateIndexBuffer,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         reinterpret_cast<IDirect3DIndexBuffer9**>(o), nullptr);
         }},
        {d3d9::Call::CreateRenderTarget,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          reinterpret_cast<IDirect3DSurface9**>(o), nullptr);
         }},
        {d3d9::Call::CreateDepthStencilSurface,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateDepthStencilSurface(4, 4, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 reinterpret_cast<IDirect3DSurface9**>(o), nullptr);
         }},
        {d3d9::Call::CreateOffscreenPlainSurface,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                   reinterpret_cast<IDirect3DSurface9**>(o), nullptr);
         }},
        {d3d9::Call::CreateQuery,
         [](IDirect3DDevice9* d, IUnknown** o) {
             return d->CreateQuery(D3DQUERYTYPE_OCCLUSION, reinterpret_cast<IDirect3DQuery9**>(o));
         }},
    };
    for (const HRESULT failure : {E_OUTOFMEMORY, D3DERR_OUTOFVIDEOMEMORY}) {
        for (const Row& row : rows) {
            d3d9::headless::failNext(device, row.call, failure);
            IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
            EXPECT_EQ(row.create(device, &object), failure) << d3d9::callName(row.call);
            EXPECT_EQ(object, nullptr) << d3d9::callName(row.call);
            ASSERT_EQ(row.create(device, &object), D3D_OK) << d3d9::callName(row.call);  // once only
            object->Release();
        }
    }
    EXPECT_EQ(device->liveChildren(), 0u);
}

}  // namespace
