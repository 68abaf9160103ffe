// Feeds the store session's message readers: the join request and answer,
// the ticket, and the member and control messages. The first byte picks a
// message id (0-10), a route (-1, the join route of a session that has not
// joined, to 2) and whether the rest goes out sealed as that message (so it
// passes the size and check and reaches the field reader) or raw. The store
// client is up with a signed-on user, so the handlers get past their store
// checks. Everything must be refused or read within its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/network_service/KzNetSteamContext.h"
#include "engine/network_service/KzNetSteamSession.h"
#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"

namespace {

KzNetSteamSession* gSteamSession = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto* client = new store::Client();
    client->makeCurrent();
    if (!SteamAPI_Init()) std::abort();
    gSteamSession = new KzNetSteamSession(new KzNetSteamContext(0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const u16 id = static_cast<u16>(data[0] % 11);
    const s32 route = static_cast<s32>((data[0] >> 4) & 3) - 1;
    const bool sealed = (data[0] & 0x40) != 0;
    std::vector<u8> bytes(data + 1, data + size);
    const KzNetSessionMessage::Layout* layout = KzNetSteamSession::messageLayout(id);
    if (sealed && layout) {
        KzNetSessionMessage message;
        message.begin(*layout);
        for (u8 b : bytes) message.body().putU8(b);
        if (message.finish()) gSteamSession->onReceive(route, message.data(), message.size());
        return 0;
    }
    gSteamSession->onReceive(route, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    return 0;
}
