// The adapter's answers: identifier, capabilities, modes, formats and
// multisampling, all from the adapter profile.
#include <string>

#include "tests/platform/d3d9/DeviceFixture.h"

namespace {

using d3d9test::DeviceFixture;
using AdapterTest = DeviceFixture;

TEST_F(AdapterTest, IdentifierAndCapsComeFromTheProfile) {
    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    profile.description = std::string(600, 'x');
    profile.vendorId = 0x10DE;
    profile.pixelShaderVersion = 0x0200;
    profile.vertexShaderVersion = 0;
    profile.devCaps = 0;
    profile.textureCaps = D3DPTEXTURECAPS_POW2;
    d3d9::headless::setAdapterProfile(profile);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // The object keeps the profile it was made with.
    d3d9::headless::resetAdapterProfile();

    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(std::string(id.Description), std::string(511, 'x'));  // cut, terminated
    EXPECT_EQ(id.VendorId, 0x10DEu);
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);

    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0x0200u);
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0u);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_PUREDEVICE, 0u);
    EXPECT_EQ(caps.TextureCaps, D3DPTEXTURECAPS_POW2);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

    // Without vertex shaders only software vertex processing makes a device.
    D3DPRESENT_PARAMETERS p = windowed();
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    // Non-power-of-two textures are refused on this adapter.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(48, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateTexture(64, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->Release();
}

TEST_F(AdapterTest, DefaultProfilePassesTheRenderSystemsChecks) {
    makeDevice();
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_GE(caps.PixelShaderVersion & 0xFFFF, 0x0300u);
    EXPECT_GE(caps.VertexShaderVersion & 0xFFFF, 0x0300u);
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE, 0u);
    EXPECT_NE(caps.TextureCaps, 0u);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_GT(device->GetAvailableTextureMem(), 0u);

    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desktop.RefreshRate, 60u);
}

TEST_F(AdapterTest, ModesAreListedPerFormat) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    const UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(count, 0u);
    bool hd = false, fullHd = false, oddWidth = false, tooNarrow = false;
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE m{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
        EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
        hd |= m.Width == 1280 && m.Height == 720 && m.RefreshRate == 60;
        fullHd |= m.Width == 1920 && m.Height == 1080 && m.RefreshRate == 60;
        oddWidth |= m.Width % 8 != 0;
        tooNarrow |= m.Width < 640;
    }
    EXPECT_TRUE(hd && fullHd);
    // Modes that the render system's table leaves out are offered too.
    EXPECT_TRUE(oddWidth && tooNarrow);
    D3DDISPLAYMODE m{};
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), 0u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
}

TEST_F(AdapterTest, FullScreenDevicesTakeOnlyListedModes) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = windowed();
    p.Windowed = FALSE;
    p.BackBufferWidth = 1366;
    p.BackBufferHeight = 700;
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_INVALIDCALL);
    p.BackBufferWidth = 1280;
    p.BackBufferHeight = 720;
    p.FullScreen_RefreshRateInHz = 75;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_INVALIDCALL);
    p.FullScreen_RefreshRateInHz = 59;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.RefreshRate, 59u);
}

TEST_F(AdapterTest, FormatChecksAnswerPerUsage) {
    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    profile.formats.push_back({D3DFMT_R2VB, 1u << D3DRTYPE_SURFACE, D3DUSAGE_QUERY_VERTEXTEXTURE});
    d3d9::headless::setAdapterProfile(profile);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    struct Case {
        const char* label;
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    };
    const Case cases[] = {
        {"half float blends", D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {"half float filters", D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {"float does not filter", D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3DERR_NOTAVAILABLE},
        {"float does not blend", D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F,
         D3DERR_NOTAVAILABLE},
        {"float vertex texture", D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
        {"render-target surface", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_A2R10G10B10, D3D_OK},
        {"compressed target", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3DERR_NOTAVAILABLE},
        {"depth as texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {"depth surface", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {"R2VB surface", D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_SURFACE, D3DFMT_R2VB, D3D_OK},
        {"R2VB texture", D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R2VB, D3DERR_NOTAVAILABLE},
        {"no mip generation", D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DOK_NOAUTOGEN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
            << c.label;
    }
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);  // not an adapter format
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);

    // The default adapter has no R2VB.
    release(d3d);
    d3d9::headless::resetAdapterProfile();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_SURFACE,
                                     D3DFMT_R2VB),
              D3DERR_NOTAVAILABLE);
}

TEST_F(AdapterTest, MultisamplingDiffersWindowedAndFullScreen) {
    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    profile.multiSamples.push_back({D3DFMT_A8R8G8B8, D3DMULTISAMPLE_16_SAMPLES, 0, 3});
    profile.multiSamples.push_back({D3DFMT_D24S8, D3DMULTISAMPLE_16_SAMPLES, 2, 2});
    d3d9::headless::setAdapterProfile(profile);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    DWORD levels = 99;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_16_SAMPLES,
                                              &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, FALSE, D3DMULTISAMPLE_16_SAMPLES,
                                              &levels),
              D3D_OK);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                              &levels),
              D3D_OK);
    EXPECT_EQ(levels, 4u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, nullptr),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE,
                                              static_cast<D3DMULTISAMPLE_TYPE>(17), nullptr),
              D3DERR_INVALIDCALL);

    // Creation follows the same table; the device is windowed.
    D3DPRESENT_PARAMETERS p = windowed();
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_16_SAMPLES, 0, FALSE, &surface, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 1, FALSE, &surface, nullptr),
              D3DERR_INVALIDCALL);  // quality past the levels
    EXPECT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, TRUE, &surface, nullptr),
              D3DERR_INVALIDCALL);  // multisampled targets are never lockable
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &surface, nullptr),
              D3D_OK);
    EXPECT_EQ(surface->desc().MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    surface->Release();
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_16_SAMPLES, 1, FALSE, &surface, nullptr),
              D3D_OK);
    surface->Release();
}

}  // namespace
