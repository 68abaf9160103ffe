// Loads arbitrary bytes as a deform weight map ("dwm") on the stand-in
// device, and saves a map that loads. Nothing may crash or read out of
// bounds; a loaded map must hold its lists and entries in full. With
// DWM_SEED_DIR set, writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/RenderFuzz.h"
#include "engine/core/KzStream.h"
#include "engine/model/rDeformWeightMap.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/engine/model/DwmFileWriter.h"

namespace {

void dwmWriteSeeds(const char* dir) {
    dwmtest::File zero;
    zero.entryCount = 0;
    dwmtest::File two;
    two.entryCount = 2;
    two.entries = {dwmtest::Entry{}, dwmtest::Entry{1, 2, 3, 16}};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"one.dwm", dwmtest::write(dwmtest::File{})}, {"zero.dwm", dwmtest::write(zero)},
                 {"two.dwm", dwmtest::write(two)}};
    for (const auto& seed : seeds) {
        renderfuzz::writeSeed(dir, seed.name, seed.bytes);
    }
}

sRender* gDwmRender = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("DWM_SEED_DIR")) dwmWriteSeeds(dir);
    gDwmRender = renderfuzz::makeRender();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x400000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* map = new rDeformWeightMap;
    if (map->load(&in)) {
        volatile u32 sink = 0;
        for (u32 i = 0; i < map->mListANum; ++i) sink = sink + map->mpListA[i];
        for (u32 i = 0; i < map->mListBNum; ++i) sink = sink + map->mpListB1[i] + map->mpListB2[i];
        for (u32 e = 0; e < map->heldEntryNum(); ++e) sink = sink + map->mpEntries[e].mRowNum;
        std::vector<u8> out(size + 64);
        KzMemoryStream save(out.data(), static_cast<u32>(out.size()), KzMemoryStream::MODE_WRITE);
        map->save(&save);
    }
    map->release();
    return 0;
}
