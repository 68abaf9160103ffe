// Feeds arbitrary bytes to the XML reader in every conversion mode, handing
// them out in small reads so that tokens and references straddle blocks.
#include "engine/core/KzStream.h"
#include "engine/core/KzXmlReader.h"

#include <cstring>

namespace {

class ChunkStream : public KzStream {
public:
    ChunkStream(const u8* data, size_t size, u32 chunk) : mData(data), mSize(size), mChunk(chunk) {}
    bool isReadable() override { return true; }
    u32 read(void* buffer, u32 size) override {
        size_t n = mSize - mPos;
        if (n > size) n = size;
        if (n > mChunk) n = mChunk;
        std::memcpy(buffer, mData + mPos, n);
        mPos += n;
        return static_cast<u32>(n);
    }

private:
    const u8* mData;
    size_t mSize;
    size_t mPos = 0;
    u32 mChunk;
};

// Touches every text the reader hands over, so a bad pointer shows.
class TouchingHandler : public KzXmlHandler {
public:
    size_t sum = 0;
    void touch(const char* t) { sum += std::strlen(t); }
    void endElement(const char* name) override { touch(name); }
    void text(const char* text, u32 size) override {
        touch(text);
        if (size) sum += static_cast<u8>(text[size - 1]);
    }
    void processingInstruction(const char* target, const char* data) override {
        touch(target);
        touch(data);
    }
    void startElement(const char* name, const KzXmlAttribute* attributes, s32 count) override {
        touch(name);
        for (s32 i = 0; i < count; ++i) {
            touch(attributes[i].name);
            touch(attributes[i].value);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the mode and the read size.
    s32 mode = data[0] % 3;
    u32 chunk = (data[0] >> 2) ? (data[0] >> 2) * 97u : 4096u;
    ChunkStream stream(data + 1, size - 1, chunk);
    TouchingHandler handler;
    KzXmlReader reader(&stream, mode);
    reader.parse(&handler);
    return 0;
}
