#pragma once
// The adapter the Direct3D 9 stand-in pretends to drive: its name and vendor,
// shader versions and capability bits, display modes, which formats it takes
// for which use, which multisample counts it renders, and whether it has
// occlusion queries. Tests set a profile before Direct3DCreate9; every
// Direct3D object copies the profile current at its creation, and its devices
// validate against that copy.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/Types.h"

namespace d3d9 {

struct AdapterProfile {
    // What a format supports: resource types as bits (1 << D3DRTYPE_...) and
    // the usages (D3DUSAGE_RENDERTARGET, D3DUSAGE_DEPTHSTENCIL,
    // D3DUSAGE_DYNAMIC, D3DUSAGE_AUTOGENMIPMAP and the D3DUSAGE_QUERY_ bits).
    struct Format {
        D3DFORMAT format;
        DWORD resourceTypes;
        DWORD usage;
    };
    // A multisample count a format renders with, and its quality levels
    // windowed and full screen (0: not supported there).
    struct MultiSample {
        D3DFORMAT format;
        D3DMULTISAMPLE_TYPE type;
        DWORD windowedLevels;
        DWORD fullScreenLevels;
    };

    std::string description = "Quenvar Headless Adapter";
    std::string driver = "quenvar_d3d9.dll";
    DWORD vendorId = 0x1002;
    DWORD deviceId = 0x0001;
    // Major version in the high byte, minor in the low byte; 0 for none.
    WORD vertexShaderVersion = 0x0300;
    WORD pixelShaderVersion = 0x0300;
    DWORD devCaps = 0;
    DWORD textureCaps = 0;
    DWORD maxTextureSide = 8192;
    DWORD maxVolumeExtent = 2048;
    UINT availableTextureMem = 512u * 1024 * 1024;
    bool occlusionQueries = true;
    D3DDISPLAYMODE desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<Format> formats;
    std::vector<MultiSample> multiSamples;

    // The formats entry of a format, or null.
    const Format* find(D3DFORMAT format) const;
    // Quality levels of a multisample count (0 when not supported); NONE has
    // one level for every format the adapter knows.
    DWORD multiSampleLevels(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, bool windowed) const;
    // True when the format may be made as this resource type with these
    // usages (the query bits are not creation usages and are ignored here).
    bool creates(D3DFORMAT format, D3DRESOURCETYPE type, DWORD usage) const;
};

// An adapter that passes the render system's checks: shader model 3.0,
// common modes (1280 x 720 and 1920 x 1080 at 60 Hz among them, and some that
// the mode table drops), every colour, depth and compressed format for
// textures, 2, 4 and 8 samples for the usual render-target formats, and
// occlusion queries.
AdapterProfile defaultAdapterProfile();

}  // namespace d3d9

namespace d3d9::headless {

// The profile the next Direct3DCreate9 copies.
void setAdapterProfile(const d3d9::AdapterProfile& profile);
d3d9::AdapterProfile adapterProfile();
// Back to the default profile.
void resetAdapterProfile();

}  // namespace d3d9::headless
