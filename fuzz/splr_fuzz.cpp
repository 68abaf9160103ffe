// Loads arbitrary bytes as an "splr" physics sound list, saves an accepted
// one and loads the saved bytes again, which must save the same. Without a
// resource manager every entry stays null.
#include <cstdlib>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/rSoundPhysicsList.h"

namespace {

std::vector<u8> savedPhysicsList(rSoundPhysicsList& list) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!list.save(&out)) std::abort();
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    std::vector<u8> bytes(data, data + size);
    rSoundPhysicsList list;
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    if (!list.load(&in)) {
        if (list.getEntryNum() != 0) std::abort();
        return 0;
    }
    if (list.getEntryNum() > rSoundPhysicsList::ENTRY_MAX) std::abort();
    std::vector<u8> first = savedPhysicsList(list);
    rSoundPhysicsList again;
    KzMemoryStream back(first.data(), static_cast<u32>(first.size()), KzMemoryStream::MODE_READ);
    if (!again.load(&back)) std::abort();
    if (savedPhysicsList(again) != first) std::abort();
    return 0;
}
