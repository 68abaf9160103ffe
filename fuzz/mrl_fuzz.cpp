// Loads arbitrary bytes as a material file ("mrl") with postLoad, then uses
// what loaded: no crash, no read out of bounds, no endless walk.
//
// The first byte chooses the input's form: even, the rest is the file; odd,
// the rest patches a well-formed file (pairs of position and byte), so that
// the deep paths (parameters of every kind, curve textures, animation blocks
// of every kind) are reached from the first run.
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KzCrc.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzStream.h"
#include "engine/render/nDrawAnimation.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/rMaterial.h"
#include "engine/render/sShader2.h"
#include "engine/resource/sResource.h"
#include "tools/gen_shader/MfxBuilder.h"

namespace {

using mfx::u8;

enum : u32 { BLOCK = 1, TEXTURE = 2, BLEND = 3, DEPTH = 4, RASTER = 5, SAMPLER = 6, CHOICE = 7, SLOT = 8, COUNT = 9 };
const char* const kNames[COUNT] = {"", "CBBlock", "TTex", "BS", "DSS", "RS", "SS", "FChoice", "FSlot"};
constexpr u32 kVersion = 77;

u32 fileId(u32 index) { return mfx::crcHalf(kNames[index]) << 12 | 0xFFF; }
u32 bits(float f) { return std::bit_cast<u32>(f); }

std::vector<u8> description() {
    mfx::Builder b(COUNT, kVersion);
    b.object(BLOCK, kNames[BLOCK], rShader2::KIND_CONSTANT_BUFFER,
             mfx::Builder::bytes({8, 0, 0, b.words(std::vector<u32>(8, 0))}));
    b.object(TEXTURE, kNames[TEXTURE], rShader2::KIND_OPTION, {});
    const std::vector<u8> state(32, 0);
    b.object(BLEND, kNames[BLEND], rShader2::KIND_BLEND, state);
    b.object(DEPTH, kNames[DEPTH], rShader2::KIND_DEPTH_STENCIL, state);
    b.object(RASTER, kNames[RASTER], rShader2::KIND_RASTERIZER, state);
    b.object(SAMPLER, kNames[SAMPLER], rShader2::KIND_SAMPLER, state);
    b.object(CHOICE, kNames[CHOICE], rShader2::KIND_FUNCTION, mfx::Builder::bytes(std::vector<u32>(15, 0)));
    b.object(SLOT, kNames[SLOT], rShader2::KIND_FUNCTION, mfx::Builder::bytes(std::vector<u32>(15, 0)));
    return b.finish();
}

void setUp() {
    static bool done = [] {
        static std::string folder = "/tmp/quenvar_mrl_fuzz_" + std::to_string(getpid());
        std::string command = "mkdir -p " + folder + "/resource " + folder + "/nativePC/system/shader";
        if (std::system(command.c_str()) != 0) std::abort();
        const std::vector<u8> bytes = description();
        std::ofstream(folder + "/nativePC/system/shader/ShaderPackage.mfx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        setCurrentFolder(folder.c_str());
        new sResource;
        new sShader2(nullptr, false);
        return true;
    }();
    (void)done;
}

// A well-formed file: a curve texture, one material with parameters of
// kinds 0-3 and 9 and an animation with a block of every kind.
std::vector<u8> wellFormed() {
    std::vector<u32> w(7, 0);
    auto at = [&] { return static_cast<u32>(4 * w.size()); };
    w[0] = 0x004C524D;
    w[1] = 32;
    w[2] = 1;
    w[3] = 1;
    w[4] = kVersion;
    w[5] = at();
    // Kind 5 through (0, 0), (0.5, 0.25) and (1, 1).
    const std::vector<u32> texture = {0, 0, 0, 5, 14, 16, 1, bits(0), bits(1), bits(0.5f), 0,
                                      0x80000000u, 0xFFFF, 0, 0, 0x40000000u, 0xFFFF, 0, 0};
    w.insert(w.end(), texture.begin(), texture.end());
    w[6] = at();
    const u32 record = static_cast<u32>(w.size());
    w.resize(w.size() + 15, 0);
    const u32 list = at();
    const std::vector<u32> params = {1, 72, fileId(BLOCK), 3,  1, fileId(TEXTURE), 3, 0,
                                     fileId(TEXTURE), 2, fileId(SAMPLER), fileId(SAMPLER), 0, fileId(CHOICE), fileId(SLOT),
                                     9, 5, fileId(CHOICE)};
    w.insert(w.end(), params.begin(), params.end());
    w.resize(w.size() + 8, 0);  // the block of the kind-1 entry at 72
    const u32 listSize = at() - list;
    const u32 animation = at();
    std::vector<u32> a = {1, 8, 40, 1u | 2u | 7u << 2 | 1u << 18, 0, crc32Text("A", 0xFFFFFFFFu)};
    a.resize(6 + 7 + 1, 0);
    a[4] = 4 * 13;
    a[13] = fileId(BLOCK);
    const std::vector<std::vector<u32>> blocks = {
        {fileId(BLOCK), 0u | 2u << 4 | 2u << 8, 0, 0, bits(1), 10, bits(2)},
        {fileId(BLOCK), 1u | 4u << 4 | 1u << 8, 3u << 10, 0, bits(1), bits(2), bits(3), bits(4)},
        {fileId(BLOCK), 2u | 1u << 8, 1u << 12, 0, 5},
        {fileId(TEXTURE), 3u | 2u << 8, 0, 0, 5, 1},
        {fileId(BLOCK), 4u | 1u << 8, 3u << 10, 0x1E41, 0, bits(1), bits(2), 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0,
         0, 0x3F800000, 0, 0, 0, 0, 0, 0},
        {fileId(SAMPLER), 5u | 1u << 8, 0, fileId(SAMPLER)},
        {fileId(BLOCK), 7u | 1u << 4 | 2u << 8, 1u << 8 | 3u << 10, 0, 0, 0, bits(1), bits(1), bits(0.5f), 10,
         bits(1), 0, bits(2), bits(1), 0},
    };
    for (size_t b = 0; b < blocks.size(); ++b) {
        a[6 + b] = 4 * static_cast<u32>(a.size());
        a.insert(a.end(), blocks[b].begin(), blocks[b].end());
    }
    w.insert(w.end(), a.begin(), a.end());
    const std::vector<u32> material = {nDraw::MaterialStd::DTI.getID(), crc32Text("m", 0xFFFFFFFFu), listSize,
                                       fileId(BLEND), fileId(DEPTH), fileId(RASTER), 6, 1u << 20 | 11u << 24,
                                       bits(1), bits(1), bits(1), bits(1), 0, list, animation};
    std::copy(material.begin(), material.end(), w.begin() + record);
    std::vector<u8> out(4 * w.size());
    std::memcpy(out.data(), w.data(), out.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    if (size == 0 || size > (1u << 20)) return 0;
    std::vector<u8> bytes;
    if (data[0] & 1) {
        static const std::vector<u8> base = wellFormed();
        bytes = base;
        for (size_t i = 1; i + 2 < size; i += 3) bytes[(data[i] | data[i + 1] << 8) % bytes.size()] = data[i + 2];
    } else {
        bytes.assign(data + 1, data + size);
    }
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    rMaterial file;
    if (!file.load(&stream) || !file.postLoad()) return 0;
    // Use what loaded: draw-free operations of every material.
    for (u32 i = 0; i < file.getMaterialNum(); ++i) {
        nDraw::Material* m = file.getMaterial(i);
        if (!m) std::abort();
        f32 color[4];
        m->getBaseColor(color);
        for (u32 step = 0; step < 3; ++step) m->update(7.5f);
        nDraw::Material* copy = m->clone();
        if (copy) copy->release();
    }
    if (!file.findMaterial("m")) std::abort();
    return 0;
}
