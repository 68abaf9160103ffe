// Feeds arbitrary bytes to the save-data reader as a save file read back
// from the remote storage, with a table of every item type registered: reads
// stay inside the bytes given and writes inside the registered variables.
#include <cstdint>
#include <cstring>

#include "engine/network/sSavedata.h"

namespace {

struct Items {
    u8 small = 0;
    u16 half = 0;
    u32 word = 0;
    u64 wide = 0;
    u8 block[24] = {};
    u8 empty[1] = {};
};

sSavedata& table(Items& items) {
    static sSavedata* save = [&] {
        auto* s = new sSavedata();
        s->registerItem(&items.small, 1, 1, "small");
        s->registerItem(&items.half, 1, 3, "half");
        s->registerItem(&items.word, 1, 4, "word");
        s->registerItem(&items.wide, 1, 5, "wide");
        s->registerBlock(items.block, sizeof(items.block), "block");
        s->registerBlock(items.empty, 0, "empty");
        return s;
    }();
    return *save;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Items items;
    if (size > sSavedata::FILE_SIZE_MAX) return 0;
    const u32 result = table(items).parse(data, static_cast<u32>(size));
    if (result != sSavedata::RESULT_OK && result != sSavedata::RESULT_DAMAGED && result != sSavedata::RESULT_BAD_HEADER &&
        result != sSavedata::RESULT_VERSION)
        __builtin_trap();
    return 0;
}
