// Loads arbitrary bytes as a game table ("tbl"), registers it in both
// registries of the table manager and draws every entry of every sheet
// through both kinds of handle. Nothing may crash or read out of bounds; a
// failed load leaves no sheets. With TBL_SEED_DIR set, writes a valid file
// there first as a seed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/table/sTableManager.h"

namespace {

rTable::ValueTable* tblFuzzWords(std::vector<u32> words) {
    auto* t = new rTable::ValueTable;
    t->setCount(static_cast<u32>(words.size()));
    for (u32 i = 0; i < words.size(); ++i) t->setWord(i, words[i]);
    return t;
}

void writeSeed(const char* dir) {
    rTable table;
    table.mMagic = rTable::MAGIC;
    for (s32 type = 0; type < 3; ++type) {
        auto* sheet = new rTable::cSheetData;
        sheet->mSheetNo = type + 1;
        sheet->mValueType = type;
        sheet->mLineNum = 2;
        sheet->mValueNum = 3;
        auto* data = new rTable::cTableData;
        data->mNo = 4;
        data->mDataTable.add(tblFuzzWords({10, 20, 30}));
        data->mValueTable.add(tblFuzzWords({4, 0, 12}));
        data->mValueTable.add(tblFuzzWords({0, 16, 0}));
        sheet->mData.add(data);
        sheet->mDataNum = 1;
        table.addSheet(sheet);
    }
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!table.save(&out)) return;
    const std::string path = std::string(dir) + "/sample.tbl";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("TBL_SEED_DIR")) writeSeed(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* table = new rTable;
    if (!table->load(&in)) {
        if (table->mNum != 0 || table->getSheet(0)) std::abort();
        table->release();
        return 0;
    }
    sTableManager manager;
    manager.addGlobal(table, 1);
    manager.addLocal(table, 1);
    cTableUser global, local;
    global.attach(1, sTableManager::KIND_GLOBAL);
    local.attach(1, sTableManager::KIND_LOCAL);
    for (u32 i = 0; i < table->mNum && i < 64; ++i) {
        const rTable::cSheetData* sheet = table->getSheet(i);
        if (!sheet) continue;
        for (u32 j = 0; j < sheet->mData.mLength && j < 64; ++j) {
            const auto* entry = static_cast<const rTable::cTableData*>(sheet->mData.mpArray[j]);
            if (!entry) continue;
            for (cTableUser* user : {&global, &local}) {
                user->getIndex(sheet->mSheetNo, entry->mNo);
                user->getS32(sheet->mSheetNo, entry->mNo);
                user->getF32(sheet->mSheetNo, entry->mNo);
            }
        }
    }
    table->release();
    return 0;
}
