// gen_texture <folder>: writes the system textures the scene loads at
// start-up into <folder> (the program's nativePC\system\texture):
// compare_BM_NOMIP.tex, sysfont_AM_NOMIP.tex and DefaultCube_CM.tex. They
// carry the linear version word, since the game reads textures without
// sRGB conversion.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

constexpr u32 MAGIC = 0x00584554;  // "TEX\0"
constexpr u32 VERSION_LINEAR = 0xA09D;
constexpr u32 FORMAT_COLOR = 39;  // A8R8G8B8, four bytes a texel
constexpr u32 KIND_2D = 2;
constexpr u32 KIND_CUBE = 6;

void put(std::vector<u8>& out, u32 v) {
    for (u32 i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

// A square colour texture of `levels` levels and `images` images; texel
// (image, level, x, y) from `texel`.
template <class Texel>
std::vector<u8> texture(u32 kind, u32 size, u32 levels, Texel texel) {
    const u32 images = kind == KIND_CUBE ? 6 : 1;
    std::vector<u8> out;
    put(out, MAGIC);
    put(out, VERSION_LINEAR | kind << 28);
    put(out, levels | size << 6 | size << 19);
    put(out, images | FORMAT_COLOR << 8);
    if (kind == KIND_CUBE)
        for (u32 i = 0; i < 27; ++i) put(out, 0);  // cube data: none of its users needs any here
    const size_t table = out.size();
    out.resize(table + 4 * static_cast<size_t>(images) * levels);
    for (u32 f = 0; f < images; ++f) {
        for (u32 l = 0; l < levels; ++l) {
            const u32 at = static_cast<u32>(out.size());
            for (u32 i = 0; i < 4; ++i) out[table + 4 * (f * levels + l) + i] = static_cast<u8>(at >> (8 * i));
            const u32 s = size >> l ? size >> l : 1;
            for (u32 y = 0; y < s; ++y)
                for (u32 x = 0; x < s; ++x) put(out, texel(f, l, x, y));
        }
    }
    return out;
}

bool write(const std::string& path, const std::vector<u8>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "gen_texture: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_texture <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The shadow compare lookup: a ramp from 0 to 255 across the texture.
    const std::vector<u8> compare =
        texture(KIND_2D, 16, 1, [](u32, u32, u32 x, u32) { return 0xFF000000u | (x * 17) * 0x010101u; });
    // The debug font: an empty white atlas (alpha 0).
    const std::vector<u8> font = texture(KIND_2D, 16, 1, [](u32, u32, u32, u32) { return 0x00FFFFFFu; });
    // The default environment: a neutral grey cube with its mip chain.
    const std::vector<u8> cube = texture(KIND_CUBE, 8, 4, [](u32, u32, u32, u32) { return 0xFF808080u; });
    const bool ok = write(folder + "/compare_BM_NOMIP.tex", compare) && write(folder + "/sysfont_AM_NOMIP.tex", font) &&
                    write(folder + "/DefaultCube_CM.tex", cube);
    return ok ? 0 : 1;
}
