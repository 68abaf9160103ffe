// Feeds arbitrary bytes to the session layer's packet reader: the first byte
// chooses a sequence of reads (bytes, words, variable integers, bit fields)
// over a fixed memory stream of the rest. Reads must stay inside the stream
// and a long variable integer must end after five bytes.
#include <cstdint>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/network/nNetworkPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t plan = data[0];
    std::vector<u8> bytes(data + 1, data + size);
    KzMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()),
                          KzMemoryStream::MODE_READ);
    nNetwork::PacketReader reader(&stream);
    for (u32 i = 0; i < 64 && !reader.isError(); ++i) {
        const u32 before = stream.tell();
        switch ((plan + i) % 6) {
            case 0: reader.read8(); break;
            case 1: reader.read16(); break;
            case 2: reader.read32(); break;
            case 3:
                reader.readVarUInt();
                if (stream.tell() - before > nNetwork::PacketReader::VAR_UINT_MAX_BYTES) __builtin_trap();
                break;
            case 4: reader.readBits((plan >> 3) % 33); break;
            default: reader.readBits64(plan % 65); break;
        }
    }
    return 0;
}
