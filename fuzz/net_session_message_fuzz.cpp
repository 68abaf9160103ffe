// Feeds arbitrary bytes to the session services' control-message reader as a
// received message, then reads the body's fields in the layout's order. A
// message must be refused or read without leaving its bytes.
#include <cstdint>
#include <vector>

#include "engine/network_service/KzNetSessionMessage.h"

namespace {
const KzNetSessionMessage::Layout kFixed{1, {{4, 1}, {8, 2}, {1, 3}}};
const KzNetSessionMessage::Layout kVariable{2, {{4, 4}}, true};
const KzNetSessionMessage::Layout kId{3, {{64, 5}}};
const KzNetSessionMessage::Layout* const kLayouts[] = {&kFixed, &kVariable, &kId};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> bytes(data, data + size);
    KzNetSessionMessage message;
    const KzNetSessionMessage::Layout* layout =
        message.open(kLayouts, 3, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    if (!layout) return 0;
    u32 a;
    u64 b;
    u8 c;
    char text[64];
    u16 length;
    message.body().getU32(&a);
    if (layout == &kFixed) {
        message.body().getU64(&b);
        message.body().getU8(&c);
    } else {
        while (message.body().getBlob(text, sizeof(text), &length) != 0) {
        }
    }
    // Building the same kind again must fit.
    message.begin(*layout);
    message.body().putU32(a);
    message.finish();
    return 0;
}
