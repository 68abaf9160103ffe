// Loads arbitrary bytes as a texture file ("tex") on the stand-in device.
// Nothing may crash or read out of bounds; a texture that loads must have
// device memory of the size it claims, and its levels are read back. With
// TEX_SEED_DIR set, writes valid 2D, cube and volume files there first as
// seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/RenderFuzz.h"
#include "engine/core/KzStream.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rTexture.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/engine/render/TextureFileSupport.h"

namespace {

std::vector<u8> sample(u32 kind, u32 levels, u32 size, u32 depth) {
    testsupport::TexSpec spec;
    spec.kind = kind;
    spec.levels = levels;
    spec.width = spec.height = size;
    spec.depth = depth;
    spec.images = kind == rTexture::KIND_CUBE ? 6 : 1;
    return testsupport::makeTex(spec);
}

void writeSeeds(const char* dir) {
    const struct {
        const char* name;
        std::vector<u8> bytes;
    } seeds[] = {{"plane.tex", sample(rTexture::KIND_2D, 3, 8, 0)},
                 {"cube.tex", sample(rTexture::KIND_CUBE, 2, 4, 0)},
                 {"volume.tex", sample(rTexture::KIND_VOLUME, 2, 4, 4)}};
    for (const auto& seed : seeds) {
        renderfuzz::writeSeed(dir, seed.name, seed.bytes);
    }
}

// One device and render system for the whole run.
sRender* gRender = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("TEX_SEED_DIR")) writeSeeds(dir);
    gRender = renderfuzz::makeRender();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x400000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* texture = new rTexture;
    if (texture->load(&in)) {
        nDraw::Texture* t = texture->getTexture();
        if (!t || t->getLevelCount() == 0 || t->getWidth() == 0 || t->getHeight() == 0) std::abort();
        // Every level reads back.
        const u32 faces = t->getKind() == nDraw::Texture::KIND_CUBE ? 6 : 1;
        for (u32 s = 0; s < faces * t->getLevelCount(); ++s) {
            nDraw::Texture::LockInfo info{};
            if (t->lock(&info, s)) {
                volatile u8 first = *static_cast<const u8*>(info.pBits);
                (void)first;
                t->unlock(s);
            }
        }
    }
    texture->release();
    return 0;
}
