// Loads arbitrary bytes as an attack-parameter table ("atp"), saves what
// loaded and loads that again, and asks a holder for records around the
// count. Nothing may crash or read out of bounds; a refused count makes no
// records; a table that loaded saves as version 8 and loads back with the
// same count. With ATP_SEED_DIR set, writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/rAttackParam.h"

namespace {

void atpSeed(const char* dir, const char* name, u32 version, u32 count) {
    std::vector<u8> bytes;
    auto word = [&](u32 v) {
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
    };
    word(rAttackParam::MAGIC);
    word(version);
    word(count);
    static const u32 words[9] = {15, 16, 16, 19, 27, 29, 35, 47, 49};
    for (u32 r = 0; r < count; ++r)
        for (u32 w = 0; w < words[version]; ++w) word(w == 14 ? 4 : 0x3F800000u);
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("ATP_SEED_DIR")) {
        atpSeed(dir, "v8.atp", 8, 2);
        atpSeed(dir, "v0.atp", 0, 1);
        atpSeed(dir, "v5.atp", 5, 3);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* table = new rAttackParam;
    const bool loaded = table->load(&in);
    if (table->getNum() > rAttackParam::MAX_RECORDS || table->getListCount() != table->getNum()) std::abort();
    cAttackParam holder;
    holder.setResource(table);
    table->release();
    const u32 num = table->getNum();
    for (u32 n : {0u, num ? num - 1 : 0u, num, num + 1}) {
        const rAttackParam::AttackParam* p = holder.getParam(n);
        if ((p != nullptr) != (n < num)) std::abort();
    }
    if (loaded) {
        KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
        if (!table->save(&out)) std::abort();
        KzMemoryStream back(out.getBuffer(), out.tell(), KzMemoryStream::MODE_READ);
        auto* again = new rAttackParam;
        if (!again->load(&back) || again->getNum() != num || again->version != 8) std::abort();
        again->release();
    }
    return 0;
}
