// Feeds arbitrary bytes to the JSON-like reader: every token it reports
// must lie inside what it was given, and the handler's error flag must agree
// with the answer.
#include <cstdint>
#include <cstring>

#include "engine/core/KzStream.h"
#include "engine/network_service/KzNetJson.h"

namespace {

struct Checker : KzNetJsonHandler {
    size_t limit = 0;
    u32 depth = 0;
    void check(const char* text, u32 length) {
        if (length > limit || length > KzNetJsonReader::TOKEN_MAX || text[length] != 0) __builtin_trap();
    }
    void onKey(const char* text, u32 length) override { check(text, length); }
    void onString(const char* text, u32 length) override { check(text, length); }
    void onError(const char* message) override {
        if (mError || !message || !*message) __builtin_trap();
        KzNetJsonHandler::onError(message);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream in(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    Checker checker;
    checker.limit = size;
    const bool ok = KzNetJsonReader(&in).parse(&checker);
    if (ok == checker.mError) __builtin_trap();
    return 0;
}
