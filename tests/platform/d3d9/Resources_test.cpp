#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/d3d9/Direct3D9.h"
#include "tests/support/PlainWindow.h"

namespace {

class D3DResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = testsupport::createPlainWindow(WS_POPUP, 64, 32);
        baseline = d3d9::headless::liveObjects();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                    &device),
                  D3D_OK);
    }
    void TearDown() override {
        if (device) device->Release();
        d3d->Release();
        EXPECT_EQ(d3d9::headless::liveObjects(), baseline);
        DestroyWindow(window);
    }
    // The 32-bit pixel at (x, y) of a surface.
    static std::uint32_t at(IDirect3DSurface9* s, UINT x, UINT y) {
        std::uint32_t v;
        std::memcpy(&v, s->pixels() + y * s->pitch() + x * 4, 4);
        return v;
    }
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    int baseline = 0;
};

TEST_F(D3DResourcesTest, ClearFillsTheTargetInItsFormat) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->desc().Width, 64u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0x80, 0x10, 0x20, 0x30), 1.0f, 0), D3D_OK);
    EXPECT_EQ(at(back, 63, 31), 0x80102030u);  // blue, green, red, alpha in memory
    const RECT corner{60, 28, 100, 100};  // clipped to the target
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(at(back, 63, 31), 0xFF0000FFu);
    EXPECT_EQ(at(back, 59, 31), 0x80102030u);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    back->Release();

    // A render-target texture of another layout: red first.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8B8G8R8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0x80, 0x10, 0x20, 0x30), 1.0f, 0), D3D_OK);
    EXPECT_EQ(at(level, 7, 7), 0x80302010u);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(level->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // default-pool, not dynamic
    IDirect3DSurface9* back2 = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back2);
    device->SetRenderTarget(0, back2);
    back2->Release();
    level->Release();
    texture->Release();
}

// Whole clears are kept as one pixel value and whole copies share their
// source's bytes until something reads or writes the pixels. The same steps
// give the same bytes whether every surface is read after every step (its
// pixels made then) or only at the end.
TEST_F(D3DResourcesTest, PixelsAreTheSameWhetherReadAtEveryStepOrOnlyAtTheEnd) {
    auto run = [&](bool readEveryStep) {
        auto makeTarget = [&](UINT w, UINT h, D3DFORMAT format, BOOL lockable) {
            IDirect3DSurface9* s = nullptr;
            EXPECT_EQ(device->CreateRenderTarget(w, h, format, D3DMULTISAMPLE_NONE, 0, lockable, &s, nullptr), D3D_OK);
            return s;
        };
        auto depthBuffer = [&](UINT w, UINT h, D3DFORMAT format) {
            IDirect3DSurface9* s = nullptr;
            EXPECT_EQ(device->CreateDepthStencilSurface(w, h, format, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr),
                      D3D_OK);
            return s;
        };
        IDirect3DSurface9* a = makeTarget(6, 4, D3DFMT_A8R8G8B8, FALSE);
        IDirect3DSurface9* b = makeTarget(6, 4, D3DFMT_A8R8G8B8, FALSE);
        IDirect3DSurface9* c = makeTarget(3, 2, D3DFMT_A8R8G8B8, FALSE);
        IDirect3DSurface9* never = makeTarget(6, 4, D3DFMT_A8R8G8B8, FALSE);  // only ever read: zero
        // 16-bit rows of 3 pixels: 2 bytes past each row's pixels, which a
        // copy of the pixels leaves alone.
        IDirect3DSurface9* p = makeTarget(3, 2, D3DFMT_R5G6B5, TRUE);
        IDirect3DSurface9* q = makeTarget(3, 2, D3DFMT_R5G6B5, FALSE);
        IDirect3DSurface9* d1 = depthBuffer(6, 4, D3DFMT_D24S8);
        IDirect3DSurface9* d2 = depthBuffer(6, 4, D3DFMT_D24S8);
        IDirect3DSurface9* d3 = depthBuffer(3, 2, D3DFMT_D16_LOCKABLE);
        IDirect3DSurface9* d4 = depthBuffer(3, 2, D3DFMT_D16_LOCKABLE);
        IDirect3DSurface9* kept = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(6, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &kept, nullptr), D3D_OK);
        IDirect3DSurface9* all[] = {a, b, c, never, p, q, d1, d2, d3, d4, kept};
        auto clear = [&](IDirect3DSurface9* target, const RECT* rect, D3DCOLOR colour) {
            EXPECT_EQ(device->SetRenderTarget(0, target), D3D_OK);
            EXPECT_EQ(device->Clear(rect ? 1 : 0, rect, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        };
        // Target 0 of the same size sets the viewport over the whole buffer.
        auto clearDepth = [&](IDirect3DSurface9* depth, IDirect3DSurface9* over, const RECT* rect, DWORD flags, float z,
                              DWORD stencil) {
            EXPECT_EQ(device->SetRenderTarget(0, over), D3D_OK);
            EXPECT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
            EXPECT_EQ(device->Clear(rect ? 1 : 0, rect, flags, 0, z, stencil), D3D_OK);
            EXPECT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
        };
        auto copy = [&](IDirect3DSurface9* from, const RECT* fromRect, IDirect3DSurface9* to, const RECT* toRect,
                        D3DTEXTUREFILTERTYPE filter) {
            EXPECT_EQ(device->StretchRect(from, fromRect, to, toRect, filter), D3D_OK);
        };
        // Every byte of the surface, the bytes past each row's pixels too.
        auto scribble = [&](IDirect3DSurface9* s, std::uint8_t value) {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
            std::memset(locked.pBits, value, static_cast<std::size_t>(locked.Pitch) * s->rows());
            ASSERT_EQ(s->UnlockRect(), D3D_OK);
        };
        const RECT part{1, 1, 4, 3}, corner{0, 0, 2, 1}, into{2, 1, 5, 3}, dot{1, 0, 2, 1};
        const std::function<void()> steps[] = {
            [&] { clear(a, nullptr, 0xFF112233); },
            [&] { copy(a, nullptr, b, nullptr, D3DTEXF_NONE); },  // whole copy of one value
            [&] { clear(a, nullptr, 0xFF445566); },                // the copy keeps the first colour
            [&] { clear(b, &part, 0xFF778899); },
            [&] { copy(a, nullptr, c, nullptr, D3DTEXF_POINT); },  // scaled, whole
            [&] { copy(c, &corner, b, &into, D3DTEXF_POINT); },    // into a part
            [&] { clear(c, nullptr, 0xFFAABBCC); },
            [&] { copy(b, &part, a, &part, D3DTEXF_NONE); },
            // Whole copies of mixed pixels share them; a write to either side
            // leaves the other as it was.
            [&] { copy(b, nullptr, a, nullptr, D3DTEXF_NONE); },
            [&] { clear(a, &corner, 0xFF010203); },
            [&] { clear(b, &into, 0xFF040506); },
            [&] { copy(a, nullptr, c, nullptr, D3DTEXF_POINT); },  // scaled from shared pixels
            [&] { EXPECT_EQ(device->GetRenderTargetData(a, kept), D3D_OK); },
            [&] { clear(a, nullptr, 0xFF070809); },  // the read-back keeps what it took
            [&] { copy(never, nullptr, b, nullptr, D3DTEXF_NONE); },  // a surface never written is zero
            [&] { copy(b, nullptr, a, nullptr, D3DTEXF_NONE); },
            // Bytes past the rows: a copy takes the pixels only.
            [&] { scribble(p, 0xAB); },
            [&] { copy(p, nullptr, q, nullptr, D3DTEXF_NONE); },
            [&] { clear(p, &dot, 0xFF00FF00); },
            [&] { copy(p, nullptr, q, nullptr, D3DTEXF_NONE); },
            [&] { clear(p, nullptr, 0xFFFF0000); },
            [&] { copy(p, nullptr, q, nullptr, D3DTEXF_NONE); },
            // Depth: whole clears of one value, a part, a stencil-only clear
            // that keeps the depth, whole copies.
            [&] { clearDepth(d1, a, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 0x12); },
            [&] { copy(d1, nullptr, d2, nullptr, D3DTEXF_NONE); },
            [&] { clearDepth(d1, a, nullptr, D3DCLEAR_STENCIL, 0.0f, 0x34); },
            [&] { clearDepth(d1, a, &part, D3DCLEAR_ZBUFFER, 0.75f, 0); },
            [&] { copy(d1, nullptr, d2, nullptr, D3DTEXF_NONE); },
            [&] { clearDepth(d1, a, nullptr, D3DCLEAR_ZBUFFER, 1.0f, 0); },
            [&] { clearDepth(d2, b, nullptr, D3DCLEAR_STENCIL, 0.0f, 0x56); },
            [&] { clearDepth(d3, c, nullptr, D3DCLEAR_ZBUFFER, 0.5f, 0); },
            [&] { copy(d3, nullptr, d4, nullptr, D3DTEXF_NONE); },
            [&] { scribble(d3, 0xCD); },
            [&] { clearDepth(d3, c, nullptr, D3DCLEAR_ZBUFFER, 0.125f, 0); },
            [&] { copy(d3, nullptr, d4, nullptr, D3DTEXF_NONE); },
        };
        for (const auto& step : steps) {
            step();
            if (readEveryStep) {
                for (IDirect3DSurface9* s : all) s->pixels();
            }
        }
        std::vector<std::uint8_t> bytes;
        for (IDirect3DSurface9* s : all) bytes.insert(bytes.end(), s->pixels(), s->pixels() + s->pitch() * s->rows());
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(0, back);
        back->Release();
        for (IDirect3DSurface9* s : all) s->Release();
        return bytes;
    };
    const std::vector<std::uint8_t> eager = run(true);
    const std::vector<std::uint8_t> late = run(false);
    ASSERT_EQ(eager.size(), late.size());
    for (std::size_t i = 0; i < eager.size(); ++i) ASSERT_EQ(eager[i], late[i]) << "byte " << i;
    // Spot checks of the outcome, at offsets into the bytes of a, b, c,
    // never, p, q, d1, d2, d3, d4 and kept in that order.
    auto word = [&](std::size_t offset) {
        std::uint32_t v;
        std::memcpy(&v, late.data() + offset, 4);
        return v;
    };
    auto half = [&](std::size_t offset) {
        std::uint16_t v;
        std::memcpy(&v, late.data() + offset, 2);
        return v;
    };
    const std::size_t large = 6 * 4 * 4, small = 3 * 2 * 4, rows16 = 8 * 2;
    const std::size_t atA = 0, atB = large, atNever = 2 * large + small, atP = 3 * large + small, atQ = atP + rows16,
                      atD1 = atQ + rows16, atD2 = atD1 + large, atD3 = atD2 + large, atD4 = atD3 + rows16,
                      atKept = atD4 + rows16;
    EXPECT_EQ(word(atA + 5 * 4), 0u);            // a: the last copy of b, zero
    EXPECT_EQ(word(atB + (2 * 6 + 3) * 4), 0u);  // b: zero from the surface never written
    EXPECT_EQ(word(atNever + 23 * 4), 0u);
    EXPECT_EQ(word(atKept), 0xFF010203u);                // the read-back: a's corner ...
    EXPECT_EQ(word(atKept + (1 * 6 + 1) * 4), 0xFF778899u);  // ... and b's part, copied whole into a
    EXPECT_EQ(half(atP + 2 * 2), 0xF800u);  // p: red
    EXPECT_EQ(half(atQ + 8 + 2 * 2), 0xF800u);
    EXPECT_EQ(half(atP + 6), 0xABABu);  // past p's first row: as written through the lock
    EXPECT_EQ(half(atQ + 6), 0u);       // past q's: never copied
    EXPECT_EQ(word(atD1 + (2 * 6 + 2) * 4), 0xFFFFFF34u);  // whole depth 1.0 over stencil 0x34
    EXPECT_EQ(word(atD2 + (2 * 6 + 2) * 4), 0xBFFFFF56u);  // the copy's part at 0.75, then stencil 0x56
    EXPECT_EQ(word(atD2), 0x40000056u);                     // outside the part: 0.25
    EXPECT_EQ(half(atD4), 0x2000u);                         // 0.125
    EXPECT_EQ(half(atD4 + 6), 0xCDCDu);                     // a depth copy takes every byte
}

TEST_F(D3DResourcesTest, RenderTargetsAreReadBackAndStretched) {
    IDirect3DSurface9* small = nullptr;
    IDirect3DSurface9* large = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(2, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &large, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(small->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // not lockable
    ASSERT_EQ(device->SetRenderTarget(0, small), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000001, 1.0f, 0);
    const RECT right{1, 0, 2, 2};
    device->Clear(1, &right, D3DCLEAR_TARGET, 0xFF000002, 1.0f, 0);
    ASSERT_EQ(device->StretchRect(small, nullptr, large, nullptr, D3DTEXF_POINT), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(large, copy), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* row = static_cast<const std::uint32_t*>(locked.pBits);
    EXPECT_EQ(row[0], 0xFF000001u);
    EXPECT_EQ(row[1], 0xFF000001u);
    EXPECT_EQ(row[2], 0xFF000002u);
    EXPECT_EQ(row[3], 0xFF000002u);
    EXPECT_EQ(copy->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    EXPECT_EQ(device->GetRenderTargetData(large, copy), D3DERR_INVALIDCALL);  // locked destination
    ASSERT_EQ(copy->UnlockRect(), D3D_OK);
    EXPECT_EQ(copy->UnlockRect(), D3DERR_INVALIDCALL);

    // Unscaled between rectangles: the source row lands at the destination
    // rectangle and every other pixel keeps its colour.
    ASSERT_EQ(device->SetRenderTarget(0, large), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000003, 1.0f, 0);
    const RECT from{0, 0, 2, 1}, to{1, 2, 3, 3};
    ASSERT_EQ(device->StretchRect(small, &from, large, &to, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(large, copy), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                  static_cast<std::size_t>(y) * locked.Pitch);
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t want = y == 2 && x == 1 ? 0xFF000001u : y == 2 && x == 2 ? 0xFF000002u : 0xFF000003u;
            EXPECT_EQ(line[x], want) << x << "," << y;
        }
    }
    ASSERT_EQ(copy->UnlockRect(), D3D_OK);

    struct Case {
        const char* label;
        IDirect3DSurface9* source;
        IDirect3DSurface9* dest;
    };
    IDirect3DSurface9* other = nullptr;
    device->CreateRenderTarget(4, 4, D3DFMT_A2B10G10R10, D3DMULTISAMPLE_NONE, 0, FALSE, &other, nullptr);
    const Case refused[] = {
        {"system-memory source", copy, large},
        {"another format", small, other},
        {"same surface", large, large},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(device->StretchRect(c.source, nullptr, c.dest, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL) << c.label;
    }
    const RECT outside{0, 0, 5, 5};
    EXPECT_EQ(device->StretchRect(small, nullptr, large, &outside, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(small, copy), D3DERR_INVALIDCALL);  // sizes differ
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    other->Release();
    copy->Release();
    large->Release();
    small->Release();
}

TEST_F(D3DResourcesTest, ResetWaitsForDefaultPoolObjects) {
    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 4, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_DEFAULT, &dynamic, nullptr), D3D_OK);
    EXPECT_EQ(dynamic->GetLevelCount(), 5u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);
    dynamic->UnlockRect(0);
    IDirect3DTexture9* managed = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_MANAGED, &managed, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 4, 0, D3DFMT_A8, D3DPOOL_MANAGED, &managed, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &managed, nullptr),
              D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS p = device->presentParameters();
    p.BackBufferWidth = 32;
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    dynamic->Release();
    EXPECT_EQ(device->defaultPoolObjects(), 0);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    EXPECT_EQ(back->desc().Width, 32u);
    back->Release();
}

TEST_F(D3DResourcesTest, AdditionalSwapChainPresentsToItsWindow) {
    HWND second = testsupport::createPlainWindow(WS_POPUP, 10, 10);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 20;
    p.BackBufferHeight = 10;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = second;
    p.Windowed = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->CreateAdditionalSwapChain(&p, &chain), D3D_OK);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_A8R8G8B8);  // the display's
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->desc().Width, 20u);
    EXPECT_EQ(back->desc().Usage, D3DUSAGE_RENDERTARGET);
    const unsigned frames = win32::headless::frameCount(second);
    EXPECT_EQ(chain->Present(nullptr, nullptr, second, nullptr, 0), D3D_OK);
    EXPECT_EQ(chain->presentCount(), 1u);
    EXPECT_EQ(win32::headless::frameCount(second), frames + 1);
    d3d9::headless::loseDevice(device);
    EXPECT_EQ(chain->Present(nullptr, nullptr, second, nullptr, 0), D3DERR_DEVICELOST);
    IDirect3DSwapChain9* none = nullptr;
    EXPECT_EQ(device->CreateAdditionalSwapChain(&p, &none), D3DERR_DEVICELOST);
    back->Release();
    chain->Release();
    d3d9::headless::makeResettable(device);
    DestroyWindow(second);
}

TEST(D3DPackTest, ColourPackingByFormat) {
    std::uint8_t px[8] = {};
    ASSERT_TRUE(d3d9::headless::packColor(D3DFMT_A2B10G10R10, 0xFFFF0000, px));
    std::uint32_t word;
    std::memcpy(&word, px, 4);
    EXPECT_EQ(word, 0xC00003FFu);  // red in the low ten bits, alpha 3
    ASSERT_TRUE(d3d9::headless::packColor(D3DFMT_A16B16G16R16F, 0xFF00FF00, px));
    std::uint16_t half[4];
    std::memcpy(half, px, 8);
    EXPECT_EQ(half[0], 0u);
    EXPECT_EQ(half[1], 0x3C00u);  // 1.0
    EXPECT_EQ(half[3], 0x3C00u);
    EXPECT_FALSE(d3d9::headless::packColor(D3DFMT_D24S8, 0, px));
}

}  // namespace
