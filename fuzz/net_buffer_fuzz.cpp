// Feeds arbitrary bytes to the network layer's packet readers: the first
// bytes choose a sequence of reads (integers, blobs with capacities, blocks
// into ids, scrambles and checks) over a buffer filled with the rest. Reads
// must stay inside the filled bytes whatever lengths the data claims.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/network_service/KzNetBuffer.h"
#include "engine/network_service/KzNetUniqueId.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t opCount = data[0] % 32;
    if (size < 1 + opCount) return 0;
    const uint8_t* ops = data + 1;
    std::vector<u8> bytes(data + 1 + opCount, data + size);
    // The buffer's memory is exactly the packet: ASan sees any read past it.
    std::vector<u8> memory(bytes);
    KzNetBuffer buffer;
    buffer.attachFilled(memory.empty() ? nullptr : memory.data(), static_cast<u32>(memory.size()));
    KzNetUniqueId id, other;
    for (size_t i = 0; i < opCount; ++i) {
        const u8 op = ops[i];
        switch (op % 10) {
            case 0: { u8 v; buffer.getU8(&v); break; }
            case 1: { u16 v; buffer.getU16(&v); break; }
            case 2: { u32 v; buffer.getU32OrZero(&v); break; }
            case 3: { u64 v; buffer.getU64(&v); break; }
            case 4: {
                u8 out[64];
                u16 length = 0;
                buffer.getBlob((op & 0x10) ? nullptr : out, static_cast<u16>(op >> 2), &length);
                if (length > (op >> 2)) __builtin_trap();
                break;
            }
            case 5: {
                buffer.getBlock(&id);
                char text[64];
                id.toText(text, 1 + (op >> 3));
                u8 value[60];
                id.get(value, 16 + (op >> 6));
                (void)id.equals(other);
                other = id;
                break;
            }
            case 6: buffer.scramble(op, op >> 4, op); break;
            case 7: buffer.unscramble(op, op >> 3, 1000); break;
            case 8: (void)buffer.crc16(op * 3); break;
            case 9: { bool v; buffer.getBool(&v); break; }
        }
        if (buffer.getDataLength() > memory.size()) __builtin_trap();
    }
    return 0;
}
