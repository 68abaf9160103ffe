#include "platform/d3d9/AdapterProfile.h"

#include <mutex>

namespace {

constexpr DWORD bit(D3DRESOURCETYPE type) { return 1u << type; }
constexpr DWORD kTextures = bit(D3DRTYPE_TEXTURE) | bit(D3DRTYPE_CUBETEXTURE) | bit(D3DRTYPE_VOLUMETEXTURE);
constexpr DWORD kEverything = kTextures | bit(D3DRTYPE_SURFACE);
constexpr DWORD kQueryUsages = D3DUSAGE_QUERY_LEGACYBUMPMAP | D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_FILTER |
                               D3DUSAGE_QUERY_SRGBWRITE | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING |
                               D3DUSAGE_QUERY_VERTEXTEXTURE | D3DUSAGE_QUERY_WRAPANDMIP;

std::mutex gProfileLock;

d3d9::AdapterProfile& current() {
    static d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    return profile;
}

}  // namespace

const d3d9::AdapterProfile::Format* d3d9::AdapterProfile::find(D3DFORMAT format) const {
    for (const Format& f : formats) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

DWORD d3d9::AdapterProfile::multiSampleLevels(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, bool windowed) const {
    if (type == D3DMULTISAMPLE_NONE) return find(format) ? 1 : 0;
    for (const MultiSample& m : multiSamples) {
        if (m.format == format && m.type == type) return windowed ? m.windowedLevels : m.fullScreenLevels;
    }
    return 0;
}

bool d3d9::AdapterProfile::creates(D3DFORMAT format, D3DRESOURCETYPE type, DWORD usage) const {
    const Format* f = find(format);
    if (!f || !(f->resourceTypes & bit(type))) return false;
    // Write-only and software processing are hints every format takes.
    const DWORD asked = usage & ~kQueryUsages & ~(D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_AUTOGENMIPMAP);
    return (asked & ~f->usage) == 0;
}

d3d9::AdapterProfile d3d9::defaultAdapterProfile() {
    AdapterProfile p;
    p.devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    p.textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                    D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP |
                    D3DPTEXTURECAPS_MIPCUBEMAP;
    const struct {
        UINT width, height, rate;
    } modes[] = {
        {640, 480, 60},    {632, 480, 60},   {600, 400, 60},    {800, 600, 60},   {1024, 768, 60},
        {1280, 720, 59},   {1280, 720, 60},  {1280, 768, 60},   {1280, 800, 60},  {1280, 1024, 60},
        {1360, 768, 60},   {1366, 768, 60},  {1600, 900, 60},   {1680, 1050, 60}, {1920, 1080, 50},
        {1920, 1080, 60},  {1920, 1200, 60},
    };
    for (const auto& m : modes) p.modes.push_back({m.width, m.height, m.rate, D3DFMT_X8R8G8B8});
    p.modes.push_back({1280, 720, 60, D3DFMT_R5G6B5});

    const DWORD sampled = D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_WRAPANDMIP;
    const DWORD target = D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP;
    const DWORD blended = target | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
    const DWORD srgb = D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE;
    const struct {
        D3DFORMAT format;
        DWORD usage;
    } colours[] = {
        {D3DFMT_A8R8G8B8, sampled | blended | srgb},
        {D3DFMT_X8R8G8B8, sampled | blended | srgb},
        {D3DFMT_A8B8G8R8, sampled | blended | srgb},
        {D3DFMT_X8B8G8R8, sampled | blended},
        {D3DFMT_A2R10G10B10, sampled | blended},
        {D3DFMT_A2B10G10R10, sampled | blended},
        {D3DFMT_R5G6B5, sampled | blended},
        {D3DFMT_X1R5G5B5, sampled | blended},
        {D3DFMT_A1R5G5B5, sampled | blended},
        {D3DFMT_A4R4G4B4, sampled | blended},
        {D3DFMT_A8, sampled | blended},
        {D3DFMT_L8, sampled | blended},
        {D3DFMT_A8L8, sampled},
        {D3DFMT_L16, sampled | target},
        {D3DFMT_V8U8, sampled},
        {D3DFMT_V16U16, sampled},
        {D3DFMT_Q8W8V8U8, sampled},
        {D3DFMT_Q16W16V16U16, sampled},
        {D3DFMT_G16R16, sampled | blended},
        {D3DFMT_A16B16G16R16, sampled | blended},
        {D3DFMT_R16F, sampled | blended | D3DUSAGE_QUERY_VERTEXTEXTURE},
        {D3DFMT_G16R16F, sampled | blended},
        {D3DFMT_A16B16G16R16F, sampled | blended | D3DUSAGE_QUERY_VERTEXTEXTURE},
        // 32-bit float targets are neither filtered nor blended.
        {D3DFMT_R32F, D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_VERTEXTEXTURE},
        {D3DFMT_G32R32F, D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET},
        {D3DFMT_A32B32G32R32F, D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_VERTEXTEXTURE},
    };
    for (const auto& c : colours) p.formats.push_back({c.format, kEverything, c.usage});
    for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}) {
        p.formats.push_back({f, kTextures | bit(D3DRTYPE_SURFACE), D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER | srgb});
    }
    for (D3DFORMAT f : {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16_LOCKABLE}) {
        p.formats.push_back({f, bit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL});
    }
    p.formats.push_back({D3DFMT_INDEX16, bit(D3DRTYPE_INDEXBUFFER), D3DUSAGE_DYNAMIC});
    p.formats.push_back({D3DFMT_INDEX32, bit(D3DRTYPE_INDEXBUFFER), D3DUSAGE_DYNAMIC});

    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16F, D3DFMT_D24S8,
                        D3DFMT_D24X8, D3DFMT_D16}) {
        for (D3DMULTISAMPLE_TYPE t : {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES}) {
            p.multiSamples.push_back({f, t, 1, 1});
        }
        p.multiSamples.push_back({f, D3DMULTISAMPLE_NONMASKABLE, 4, 4});
    }
    return p;
}

void d3d9::headless::setAdapterProfile(const d3d9::AdapterProfile& profile) {
    std::lock_guard<std::mutex> lock(gProfileLock);
    current() = profile;
}

d3d9::AdapterProfile d3d9::headless::adapterProfile() {
    std::lock_guard<std::mutex> lock(gProfileLock);
    return current();
}

void d3d9::headless::resetAdapterProfile() { setAdapterProfile(d3d9::defaultAdapterProfile()); }
