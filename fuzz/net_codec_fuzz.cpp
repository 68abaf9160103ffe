// Feeds arbitrary text to the Base64 decoder (with outputs of every size up
// to the decoded length) and arbitrary bytes to the Blowfish decipherer
// (key from the first bytes, any length, in place and copying).
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/network_service/KzNetBase64.h"
#include "engine/network_service/KzNetBlowfish.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const u32 length = static_cast<u32>(size - 1);
    const s32 decoded = base64Decode(text, length, nullptr, 0);
    if (decoded >= 0) {
        // Room for a chosen part of the answer: stores must stay inside it.
        const u32 room = decoded ? data[0] % (static_cast<u32>(decoded) + 1) : 0;
        std::vector<u8> out(room);
        if (base64Decode(text, length, out.data(), room) != decoded) __builtin_trap();
        std::vector<char> again(static_cast<size_t>(decoded) * 2 + 8);
        if (decoded > 0) base64Encode(out.data(), room, again.data(), static_cast<u32>(again.size()));
    }

    const u32 keyLength = data[0] % 57;
    if (size - 1 < keyLength) return 0;
    KzNetBlowfish cipher(data + 1, keyLength);
    std::vector<u8> body(data + 1 + keyLength, data + size);
    std::vector<u8> copy(body.size());
    cipher.decrypt(body.data(), copy.data(), static_cast<u32>(body.size()));
    cipher.decrypt(body.data(), body.data(), static_cast<u32>(body.size()));
    std::vector<u8> padded(KzNetBlowfish::paddedSize(static_cast<u32>(body.size())));
    cipher.encrypt(body.data(), padded.data(), static_cast<u32>(body.size()), static_cast<u32>(padded.size()));
    return 0;
}
