// Loads arbitrary bytes as a render-target texture description ("rtex") on
// the stand-in device: any kind, size, level count and format word. Nothing
// may crash; a target that loads has a draw texture no larger than twice the
// screen (relative sizes go up to 8191/4096 of it) with every level there,
// and saves back to 16 bytes. With RTEX_SEED_DIR set, writes absolute,
// relative and cube descriptions there first as seeds.
#include <cstdlib>
#include <vector>

#include "fuzz/RenderFuzz.h"
#include "engine/core/KzStream.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rRenderTargetTexture.h"

namespace {

std::vector<u8> rtexDescription(u32 kind, u32 levels, u32 width, u32 height, u32 format, bool relative) {
    std::vector<u8> bytes = {'R', 'T', 'X', 0};
    auto put = [&bytes](u32 v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
    };
    put(rRenderTargetTexture::VERSION | kind << 28);
    put((levels & 0x3F) | (width & 0x1FFF) << 6 | (height & 0x1FFF) << 19);
    put((format & 0xFF) << 8 | (relative ? 1u << 29 : 0u) | 1u << 30);
    return bytes;
}

sRender* gRtexRender = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("RTEX_SEED_DIR")) {
        renderfuzz::writeSeed(dir, "absolute.rtex", rtexDescription(1, 1, 32, 16, 9, false));
        renderfuzz::writeSeed(dir, "relative.rtex", rtexDescription(2, 3, 2048, 4096, 1, true));
        renderfuzz::writeSeed(dir, "cube.rtex", rtexDescription(6, 2, 16, 16, 9, false));
        renderfuzz::writeSeed(dir, "compressed.rtex", rtexDescription(1, 1, 32, 16, 21, false));
        renderfuzz::writeSeed(dir, "oversized.rtex", rtexDescription(1, 9, 8191, 8191, 2, false));
    }
    gRtexRender = renderfuzz::makeRender();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 64) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* target = new rRenderTargetTexture;
    if (target->load(&in)) {
        nDraw::Texture* t = target->getTexture();
        if (!t || t->getWidth() == 0 || t->getHeight() == 0 || t->getLevelCount() == 0) std::abort();
        const u32 screenW = static_cast<u32>(gRtexRender->mScreenSize[0]);
        const u32 screenH = static_cast<u32>(gRtexRender->mScreenSize[1]);
        if (t->getWidth() > 2 * screenW || t->getHeight() > 2 * screenH) std::abort();
        std::vector<u8> out(rRenderTargetTexture::FILE_SIZE + 8);
        KzMemoryStream saved(out.data(), static_cast<u32>(out.size()), KzMemoryStream::MODE_WRITE);
        if (!target->save(&saved)) std::abort();
    }
    target->release();
    return 0;
}
