// Feeds arbitrary bytes to the session services' control-message reader as a
// received message, then reads the body's fields in the layout's order. A
// message must be refused or read without leaving its bytes. With
// NET_SESSION_MESSAGE_SEED_DIR set, writes one sealed message of each layout
// there first as seeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/network_service/KzNetSessionMessage.h"

namespace {
const KzNetSessionMessage::Layout kFixed{1, {{4, 1}, {8, 2}, {1, 3}}};
const KzNetSessionMessage::Layout kVariable{2, {{4, 4}}, true};
const KzNetSessionMessage::Layout kId{3, {{64, 5}}};
const KzNetSessionMessage::Layout* const kLayouts[] = {&kFixed, &kVariable, &kId};

// Messages of each layout, sealed by the message writer, so that seeds reach
// the body's fields past the size and check.
void writeSessionMessageSeeds(const char* dir) {
    for (int kind = 0; kind < 3; ++kind) {
        KzNetSessionMessage message;
        message.begin(*kLayouts[kind]);
        if (kind == 2) {
            for (u64 i = 0; i < 8; ++i) message.body().putU64(0x0101010101010101ull * (i + 1));
        } else {
            message.body().putU32(0x12345678);
        }
        if (kind == 0) {
            message.body().putU64(0x1122334455667788ull);
            message.body().putU8(7);
        } else if (kind == 1) {
            const char text[] = "member";
            message.body().putBlob(text, sizeof(text));
            message.body().putBlob(text, 3);
        }
        if (!message.finish()) continue;
        const std::string path = std::string(dir) + "/layout" + std::to_string(kind + 1);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(message.data(), 1, message.size(), f);
            std::fclose(f);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("NET_SESSION_MESSAGE_SEED_DIR")) writeSessionMessageSeeds(dir);
    return 0;
}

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
