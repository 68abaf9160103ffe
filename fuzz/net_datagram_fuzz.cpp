// Feeds arbitrary bytes to the peer datagram reader. The first byte chooses
// whether the rest is taken as it arrived (almost always failing its check)
// or first given a valid check word and scramble, so that the frame headers
// and the delivery protocols' bodies behind it are read. Every read must stay
// inside the datagram and each section.
#include <cstdint>
#include <vector>

#include "engine/network/nNetworkDatagram.h"
#include "engine/network/nNetworkProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nNetwork::ReceiveBuilder::DATAGRAM_MAX + 1) return 0;
    namespace Datagram = nNetwork::Datagram;
    std::vector<u8> bytes(data + 1, data + size);
    if ((data[0] & 1) && bytes.size() >= Datagram::CHECK_SIZE) {
        const u32 check = Datagram::keyedCheck(Datagram::defaultKeyBlock(), bytes.data() + Datagram::CHECK_SIZE,
                                               static_cast<u32>(bytes.size() - Datagram::CHECK_SIZE));
        bytes[0] = static_cast<u8>(check >> 24);
        bytes[1] = static_cast<u8>(check >> 16);
        bytes[2] = static_cast<u8>(check >> 8);
        bytes[3] = static_cast<u8>(check);
        Datagram::scramble(bytes.data(), static_cast<u32>(bytes.size()));
    }
    nNetwork::ReceiveBuilder in;
    if (!in.begin(bytes.data(), static_cast<u32>(bytes.size())) || !in.unpack(Datagram::defaultKeyBlock())) return 0;

    static nNetwork::ProtocolStandard standard;
    static nNetwork::ProtocolMinimum minimum;
    static nNetwork::ProtocolBroadcast broadcast;
    nNetwork::Protocol* protocols[4] = {&standard, &minimum, &broadcast, &standard};
    while (in.remaining() > Datagram::PAD_RESERVE) {
        nNetwork::FrameHeader h;
        if (!h.read(in)) break;
        const u32 body = in.position();
        if (h.mLength1 + h.mLength2 > in.remaining()) break;
        in.setEnd(body + h.mLength1);
        protocols[h.getSlot()]->read(static_cast<s32>(h.mHopsLeft), in);
        if (in.position() > body + h.mLength1) __builtin_trap();
        if (!in.resume(body + h.mLength1 + h.mLength2)) break;
    }
    return 0;
}
