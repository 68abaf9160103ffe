// Feeds the socket session's datagram and member-message readers. The first
// byte picks a message id (1-12) and whether the rest goes out sealed as that
// message (so it passes the size and check and reaches the field reader) or
// raw; the session takes it as a datagram from the network and as a payload
// on a member route. Everything must be refused or read within its bytes.
#include <cstdint>
#include <vector>

#include "engine/network_service/KzNetWinsockSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KzNetWinsockSession* session = new KzNetWinsockSession(nullptr);
    if (size == 0) return 0;
    const u16 id = static_cast<u16>(data[0] % 13);
    const bool sealed = (data[0] & 0x80) != 0;
    std::vector<u8> bytes(data + 1, data + size);
    const KzNetSocketAddress from{0x0100007Fu, 11000};
    const KzNetSessionMessage::Layout* layout = KzNetWinsockSession::messageLayout(id);
    if (sealed && layout) {
        KzNetSessionMessage message;
        message.begin(*layout);
        for (u8 b : bytes) message.body().putU8(b);
        if (message.finish()) {
            session->onDatagram(from, message.data(), message.size());
            session->onReceive(0, message.data(), message.size());
        }
        return 0;
    }
    session->onDatagram(from, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    session->onReceive(0, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    return 0;
}
