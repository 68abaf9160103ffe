// Loads arbitrary bytes as attach-model parameters ("amp") and saves them
// again. Nothing may crash or read out of bounds. With AMP_SEED_DIR set,
// writes a valid file there first as a seed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/unit/rAttachModelParam.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("AMP_SEED_DIR")) {
        rAttachModelParam param;
        param.mData.mParentNo = 4;
        KzMemoryStream out(128, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
        param.save(&out);
        const std::string path = std::string(dir) + "/default.amp";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(out.getBuffer(), 1, out.tell(), file);
            std::fclose(file);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x10000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* param = new rAttachModelParam;
    if (param->load(&in)) {
        KzMemoryStream out(128, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
        param->save(&out);
    }
    param->release();
    return 0;
}
