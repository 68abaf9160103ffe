#pragma once
// What the Direct3D 9 stand-in knows of each format: its kind, how its pixels
// are laid out in memory (uncompressed pixels, or 4 x 4 blocks of 8 or 16
// bytes) and how a colour is written into one pixel of it.
#include <cstdint>

#include "platform/d3d9/Types.h"

namespace d3d9 {

enum class FormatKind : std::uint8_t {
    Unknown,
    Colour,      // uncompressed colour, luminance, alpha, signed and float formats
    Compressed,  // DXT1 to DXT5
    Depth,       // depth and depth-stencil formats
    Index,       // INDEX16 and INDEX32
};

struct FormatInfo {
    FormatKind kind = FormatKind::Unknown;
    UINT blockBytes = 0;  // bytes of one pixel, or of one 4 x 4 block
    UINT blockSide = 1;   // 1 for pixels, 4 for compressed blocks
    bool stencil = false;  // a depth format with stencil bits
    bool lockable = false;  // a depth format that may be locked
};

FormatInfo formatInfo(D3DFORMAT format);

// Row pitch (bytes) and row count of a level: rows of blocks for compressed
// formats, each at least one block; uncompressed rows round up to 4 bytes.
struct LevelLayout {
    UINT pitch = 0;
    UINT rows = 0;
};
LevelLayout levelLayout(D3DFORMAT format, UINT width, UINT height);

// Formats the display can show: back buffers and adapter modes.
bool isDisplayFormat(D3DFORMAT format);
// Formats a render target may have (every uncompressed colour format).
bool isRenderTargetFormat(D3DFORMAT format);

// Levels of a full mip chain down to 1 x 1 (x 1).
UINT fullChain(UINT width, UINT height, UINT depth = 1);

// Packs a colour into one pixel of the format as Clear writes it; false for
// formats Clear does not fill with a colour.
bool packColor(D3DFORMAT format, D3DCOLOR color, std::uint8_t* pixel);
// Packs a depth (0..1) and stencil value into one pixel of a depth format;
// false for other formats.
bool packDepth(D3DFORMAT format, float depth, DWORD stencil, bool writeDepth, bool writeStencil, std::uint8_t* pixel);

}  // namespace d3d9
