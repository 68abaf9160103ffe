// Feeds arbitrary bytes to the net-system message reader. The first byte
// picks a message class whose id goes in front of the rest (so that bodies
// are reached at once), or, for values past the table, the bytes are read
// as they are. A message that was read must write back and read again.
#include <cstdint>
#include <vector>

#include "engine/network/nNetworkNetSystem.h"
#include "engine/network/nNetworkTagChecker.h"

namespace {
KzDTI* const kClasses[] = {
    &nNetwork::RpcNetSystem_TryConnect::DTI,  &nNetwork::RpcNetSystem_ReqDetour::DTI,
    &nNetwork::RpcNetSystem_AnsDetour::DTI,   &nNetwork::RpcNetSystem_RouteKey::DTI,
    &nNetwork::RpcNetSystem_RouteKeyAck::DTI, &nNetwork::RpcNetSystem_LinkState::DTI,
    &nNetwork::RpcNetSystem_Core::DTI,        &nNetwork::RpcNetSystem_HealthCheck::DTI,
    &nNetwork::RpcNetSystem_Entry::DTI,       &nNetwork::RpcNetSystem_Leave::DTI,
    &nNetwork::RpcNetSystem_Match::DTI,       &nNetwork::RpcNetSystem_Terminate::DTI,
    &nNetwork::TagChecker::RpcSyncReq::DTI,   &nNetwork::TagChecker::RpcSyncAns::DTI,
};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<u8> bytes;
    if (data[0] < kClassCount) {
        const u32 id = kClasses[data[0]]->getID();
        bytes = {static_cast<u8>(id >> 24), static_cast<u8>(id >> 16), static_cast<u8>(id >> 8), static_cast<u8>(id)};
    }
    bytes.insert(bytes.end(), data + 1, data + size);
    const char* reason = nullptr;
    nNetwork::NetSystemMessage* message =
        nNetwork::NetSystemMessage::readMessage(bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()), &reason);
    if (!message) {
        if (!reason) __builtin_trap();  // a refusal always says why
        return 0;
    }
    u8 buffer[nNetwork::NetSystemMessage::BUFFER_SIZE];
    const u32 n = nNetwork::NetSystemMessage::writeMessage(buffer, sizeof(buffer), message);
    if (n > 0) {
        nNetwork::NetSystemMessage* again = nNetwork::NetSystemMessage::readMessage(buffer, n);
        if (!again || again->getDTI() != message->getDTI()) __builtin_trap();
        delete again;
    }
    delete message;
    return 0;
}
