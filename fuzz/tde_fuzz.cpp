// Loads arbitrary bytes as texture-detail rules ("tde") and asks them for the
// detail of a few texture paths. Nothing may crash or read out of bounds; a
// failed load leaves no rules. With TDE_SEED_DIR set, writes a valid file
// there first as a seed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/system/rTextureDetailEdit.h"

namespace {

void writeSeed(const char* dir) {
    rTextureDetailEdit rules;
    const char* paths[] = {"stage\\s100", "", "chara"};
    for (u32 i = 0; i < 3; ++i) {
        auto* rule = new rTextureDetailEdit::DetailParam;
        rule->setPath(paths[i]);
        rule->setFormat(1u << i);
        rule->setType(i);
        rules.addParam(rule);
    }
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!rules.save(&out)) return;
    const std::string path = std::string(dir) + "/sample.tde";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("TDE_SEED_DIR")) writeSeed(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* rules = new rTextureDetailEdit;
    const bool loaded = rules->load(&in);
    if (!loaded && rules->getParamNum() != 0) std::abort();
    const char* paths[] = {"stage\\s100\\wall_NM", "wall_BM", "", "\\", "a\\b\\c_CM_LM_MM"};
    for (const char* path : paths) {
        const s32 detail = rules->getDetail(path);
        if (!loaded && detail != -1) std::abort();
    }
    rules->release();
    return 0;
}
