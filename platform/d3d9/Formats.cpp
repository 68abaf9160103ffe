#include "platform/d3d9/Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::uint16_t toHalf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const std::int32_t exponent = static_cast<std::int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent <= 0) return static_cast<std::uint16_t>(sign);
    if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00);
    return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

d3d9::FormatInfo colour(UINT bytes) { return {d3d9::FormatKind::Colour, bytes, 1, false, false}; }
d3d9::FormatInfo depth(UINT bytes, bool stencil, bool lockable = false) {
    return {d3d9::FormatKind::Depth, bytes, 1, stencil, lockable};
}

}  // namespace

d3d9::FormatInfo d3d9::formatInfo(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8:
        case D3DFMT_L8:
        case D3DFMT_A4L4:
        case D3DFMT_R3G3B2:
            return colour(1);
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_L16:
        case D3DFMT_R16F:
            return colour(2);
        case D3DFMT_R8G8B8:
            return colour(3);
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_G16R16:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_V16U16:
        case D3DFMT_Q8W8V8U8:
        case D3DFMT_G16R16F:
        case D3DFMT_R32F:
            return colour(4);
        case D3DFMT_A16B16G16R16:
        case D3DFMT_Q16W16V16U16:
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_G32R32F:
            return colour(8);
        case D3DFMT_A32B32G32R32F:
            return colour(16);
        case D3DFMT_DXT1:
            return {FormatKind::Compressed, 8, 4, false, false};
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return {FormatKind::Compressed, 16, 4, false, false};
        case D3DFMT_D16_LOCKABLE:
            return depth(2, false, true);
        case D3DFMT_D16:
            return depth(2, false);
        case D3DFMT_D32:
        case D3DFMT_D24X8:
            return depth(4, false);
        case D3DFMT_D24S8:
        case D3DFMT_D24FS8:
            return depth(4, true);
        case D3DFMT_D32F_LOCKABLE:
            return depth(4, false, true);
        case D3DFMT_INDEX16:
            return {FormatKind::Index, 2, 1, false, false};
        case D3DFMT_INDEX32:
            return {FormatKind::Index, 4, 1, false, false};
        default:
            return {};
    }
}

UINT d3dFormatBytes(D3DFORMAT format) {
    const d3d9::FormatInfo info = d3d9::formatInfo(format);
    return info.kind == d3d9::FormatKind::Colour || info.kind == d3d9::FormatKind::Depth ? info.blockBytes : 0;
}

d3d9::LevelLayout d3d9::levelLayout(D3DFORMAT format, UINT width, UINT height) {
    const FormatInfo info = formatInfo(format);
    if (info.blockBytes == 0) return {};
    if (info.blockSide > 1) {
        const UINT across = std::max(1u, (width + 3) / 4);
        const UINT down = std::max(1u, (height + 3) / 4);
        return {across * info.blockBytes, down};
    }
    return {(width * info.blockBytes + 3) & ~3u, height};
}

bool d3d9::isDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A2R10G10B10;
}

bool d3d9::isRenderTargetFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R3G3B2:
        case D3DFMT_A4L4:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_V16U16:
        case D3DFMT_Q8W8V8U8:
        case D3DFMT_Q16W16V16U16:
        case D3DFMT_R8G8B8:
        case D3DFMT_A8R3G3B2:
            return false;
        default:
            return formatInfo(format).kind == FormatKind::Colour;
    }
}

UINT d3d9::fullChain(UINT width, UINT height, UINT depth) {
    const UINT largest = std::max({width, height, depth, 1u});
    UINT levels = 1;
    while ((largest >> levels) > 0) ++levels;
    return levels;
}

bool d3d9::packColor(D3DFORMAT format, D3DCOLOR color, std::uint8_t* pixel) {
    const std::uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    auto put16 = [&](std::uint32_t v) {
        const std::uint16_t h = static_cast<std::uint16_t>(v);
        std::memcpy(pixel, &h, 2);
    };
    auto put32 = [&](std::uint32_t v) { std::memcpy(pixel, &v, 4); };
    auto ten = [](std::uint32_t c) { return c * 1023 / 255; };
    auto unit = [](std::uint32_t c) { return static_cast<float>(c) / 255.0f; };
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            put32(color);
            return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            put32((a << 24) | (b << 16) | (g << 8) | r);
            return true;
        case D3DFMT_A2B10G10R10:
            put32(((a * 3 / 255) << 30) | (ten(b) << 20) | (ten(g) << 10) | ten(r));
            return true;
        case D3DFMT_A2R10G10B10:
            put32(((a * 3 / 255) << 30) | (ten(r) << 20) | (ten(g) << 10) | ten(b));
            return true;
        case D3DFMT_R5G6B5:
            put16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            return true;
        case D3DFMT_X1R5G5B5:
            put16(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            return true;
        case D3DFMT_A1R5G5B5:
            put16(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            return true;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            put16(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
            return true;
        case D3DFMT_G16R16:
            put32((g * 257) << 16 | (r * 257));
            return true;
        case D3DFMT_A16B16G16R16: {
            const std::uint16_t w[4] = {static_cast<std::uint16_t>(r * 257), static_cast<std::uint16_t>(g * 257),
                                        static_cast<std::uint16_t>(b * 257), static_cast<std::uint16_t>(a * 257)};
            std::memcpy(pixel, w, 8);
            return true;
        }
        case D3DFMT_L16:
            put16(r * 257);
            return true;
        case D3DFMT_R16F:
            put16(toHalf(unit(r)));
            return true;
        case D3DFMT_G16R16F: {
            const std::uint16_t h[2] = {toHalf(unit(r)), toHalf(unit(g))};
            std::memcpy(pixel, h, 4);
            return true;
        }
        case D3DFMT_A16B16G16R16F: {
            const std::uint16_t h[4] = {toHalf(unit(r)), toHalf(unit(g)), toHalf(unit(b)), toHalf(unit(a))};
            std::memcpy(pixel, h, 8);
            return true;
        }
        case D3DFMT_R32F: {
            const float f = unit(r);
            std::memcpy(pixel, &f, 4);
            return true;
        }
        case D3DFMT_G32R32F: {
            const float f[2] = {unit(r), unit(g)};
            std::memcpy(pixel, f, 8);
            return true;
        }
        case D3DFMT_A32B32G32R32F: {
            const float f[4] = {unit(r), unit(g), unit(b), unit(a)};
            std::memcpy(pixel, f, 16);
            return true;
        }
        case D3DFMT_A8:
            pixel[0] = static_cast<std::uint8_t>(a);
            return true;
        case D3DFMT_L8:
            pixel[0] = static_cast<std::uint8_t>(r);
            return true;
        case D3DFMT_A8L8:
            put16((a << 8) | r);
            return true;
        default:
            return false;
    }
}

bool d3d9::packDepth(D3DFORMAT format, float depth, DWORD stencil, bool writeDepth, bool writeStencil,
                     std::uint8_t* pixel) {
    const double z = std::clamp(static_cast<double>(depth), 0.0, 1.0);
    switch (format) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
            if (writeDepth) {
                const std::uint16_t v = static_cast<std::uint16_t>(std::lround(z * 0xFFFF));
                std::memcpy(pixel, &v, 2);
            }
            return true;
        case D3DFMT_D32: {
            if (writeDepth) {
                const std::uint32_t v = static_cast<std::uint32_t>(std::llround(z * 0xFFFFFFFFu));
                std::memcpy(pixel, &v, 4);
            }
            return true;
        }
        case D3DFMT_D32F_LOCKABLE: {
            if (writeDepth) {
                const float v = static_cast<float>(z);
                std::memcpy(pixel, &v, 4);
            }
            return true;
        }
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24FS8: {
            // Depth in the high 24 bits, stencil in the low byte.
            std::uint32_t v;
            std::memcpy(&v, pixel, 4);
            if (writeDepth) v = (v & 0xFFu) | (static_cast<std::uint32_t>(std::lround(z * 0xFFFFFF)) << 8);
            if (writeStencil && format != D3DFMT_D24X8) v = (v & ~0xFFu) | (stencil & 0xFF);
            std::memcpy(pixel, &v, 4);
            return true;
        }
        default:
            return false;
    }
}
