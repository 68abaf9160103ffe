// Feeds arbitrary bytes to the XML reader in every conversion mode, handing
// them out in small reads so that tokens and references straddle blocks, and
// to the object reader that builds objects from documents.
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzXmlReader.h"
#include "fuzz/FuzzClasses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// With XML_SEED_DIR set, writes a document of objects there as a seed (its
// first byte selects the object reader with a given root).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("XML_SEED_DIR");
    if (!dir) return 0;
    fuzz::Node* root = fuzz::sampleGraph();
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer s;
    if (s.saveXml(&out, "Fuzz", root, 0, false)) {
        std::string path = std::string(dir) + "/objects.xml";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fputc(0xC2, f);
            std::fwrite(out.getBuffer(), 1, out.tell(), f);
            std::fclose(f);
        }
    }
    fuzz::freeAll(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the mode and the read size.
    s32 mode = data[0] % 3;
    u32 chunk = ((data[0] >> 2) & 0x1F) ? ((data[0] >> 2) & 0x1F) * 97u : 4096u;
    if (data[0] & 0x80) {
        // Objects from the document, into a given root or a root made by class.
        KzMemoryStream in(const_cast<u8*>(data + 1), static_cast<u32>(size - 1), KzMemoryStream::MODE_READ);
        KzDeserializer d;
        if (data[0] & 0x40) {
            fuzz::Node root;
            d.loadXml(&in, "", &root, mode, (data[0] & 0x20) != 0, nullptr);
            fuzz::freeAll(&root);
            root.mList.clear();
        } else {
            d.loadXml(&in, "", nullptr, mode, (data[0] & 0x20) != 0, &fuzz::Node::DTI);
            fuzz::freeAll(nullptr);
        }
        return 0;
    }
    ChunkStream stream(data + 1, size - 1, chunk);
    TouchingHandler handler;
    KzXmlReader reader(&stream, mode);
    reader.parse(&handler);
    return 0;
}
