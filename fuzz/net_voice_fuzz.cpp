// Feeds a voice frame as it arrives on channel 4 to the store stand-in's
// voice decoder with the voice chat's 22,050-byte output buffer: it must be
// refused or decoded within that buffer.
#include <cstdint>
#include <vector>

#include "platform/store/StoreVoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::uint8_t> frame(data, data + size);
    std::vector<std::int16_t> out(22050 / 2);
    std::size_t written = 0;
    const int result = store::voice::decode(frame.empty() ? nullptr : frame.data(), frame.size(), out.data(),
                                            out.size() * 2, &written);
    if (result == 0 && written > out.size() * 2) __builtin_trap();
    if (result == 0 && written) {
        std::vector<std::uint8_t> again(written / 2 * 3 + 2);
        std::size_t n = 0;
        store::voice::encode(out.data(), written / 2, again.data(), again.size(), &n);
    }
    return 0;
}
