#pragma once
// Texture files ("tex") written at test time: a header, cube data for
// cubes, the level offset table and every level of every image, each level
// filled with the byte (image * 16 + level + 1).
#include <vector>

#include "engine/render/nDrawTexture.h"
#include "engine/render/rTexture.h"

namespace testsupport {

struct TexSpec {
    u32 kind = rTexture::KIND_2D;
    u32 levels = 1;
    u32 width = 4;
    u32 height = 4;
    u32 depth = 0;
    u32 images = 1;
    u32 format = 39;  // A8R8G8B8
    u32 version = rTexture::VERSION_SRGB;
    u32 shift = 0;
};

inline void putU32(std::vector<u8>& out, size_t at, u32 v) {
    for (u32 i = 0; i < 4; ++i) out[at + i] = static_cast<u8>(v >> (8 * i));
}

inline u8 levelFill(u32 image, u32 level) { return static_cast<u8>(image * 16 + level + 1); }

inline std::vector<u8> makeTex(const TexSpec& s) {
    std::vector<u8> out(16);
    putU32(out, 0, rTexture::MAGIC);
    putU32(out, 4, (s.version & 0xFFFF) | (s.shift & 0xF) << 24 | (s.kind & 0xF) << 28);
    putU32(out, 8, (s.levels & 0x3F) | (s.width & 0x1FFF) << 6 | (s.height & 0x1FFF) << 19);
    putU32(out, 12, (s.images & 0xFF) | (s.format & 0xFF) << 8 | (s.depth & 0x1FFF) << 16);
    if (s.kind == rTexture::KIND_CUBE) {
        const size_t at = out.size();
        out.resize(at + 108);
        for (u32 i = 0; i < 27; ++i) putU32(out, at + 4 * i, 0xC0BE0000u + i);
    }
    const size_t table = out.size();
    out.resize(table + 4 * static_cast<size_t>(s.images) * s.levels);
    for (u32 f = 0; f < s.images; ++f) {
        for (u32 l = 0; l < s.levels; ++l) {
            putU32(out, table + 4 * (static_cast<size_t>(f) * s.levels + l), static_cast<u32>(out.size()));
            u32 pitch = 0, rows = 0;
            nDraw::Texture::levelLayout(s.format, s.width, s.height, l, &pitch, &rows);
            const u32 slices = s.kind == rTexture::KIND_VOLUME && (s.depth >> l) ? s.depth >> l : 1;
            out.resize(out.size() + static_cast<size_t>(pitch) * rows * slices, levelFill(f, l));
        }
    }
    return out;
}

}  // namespace testsupport
