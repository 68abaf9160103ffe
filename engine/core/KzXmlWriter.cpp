#include "engine/core/KzXmlWriter.h"

#include "engine/core/KzAllocator.h"
#include "engine/core/KzCodePage.h"
#include "engine/core/KzStream.h"

#include <cstring>

namespace {
// Working storage comes from the temporary heap, 16-byte aligned.
void* xmlWriterTempAlloc(u32 size) { return getAllocator(KzMemoryAllocator::TEMPORARY)->alloc(size, 16); }
void xmlWriterTempFree(void* block) {
    if (block) getAllocator(KzMemoryAllocator::TEMPORARY)->free(block);
}
}  // namespace

KzXmlWriter::KzXmlWriter(KzStream* stream, s32 mode) : mStream(stream), mMode(mode) {}

KzXmlWriter::~KzXmlWriter() { flush(); }

void KzXmlWriter::writeToStream(const void* data, u32 size) {
    if (size == 0) return;
    if (!mStream || mStream->write(data, size) != size) mFailed = true;
}

inline void KzXmlWriter::put(char c) {
    if (mLength >= BUFFER_SIZE) flush();
    mBuffer[mLength++] = c;
    if (mLength >= FLUSH_AT) flush();
}

void KzXmlWriter::putEscapedByte(u8 c) {
    static const char hex[] = "0123456789abcdef";
    const char* entity = nullptr;
    switch (c) {
    case '"': entity = "&quot;"; break;
    case '&': entity = "&amp;"; break;
    case '\'': entity = "&apos;"; break;
    case '<': entity = "&lt;"; break;
    case '>': entity = "&gt;"; break;
    default:
        if (c < 0x20) {
            put('&');
            put('#');
            put('x');
            if (c >= 0x10) put(hex[c >> 4]);
            put(hex[c & 0xF]);
            put(';');
        } else {
            put(static_cast<char>(c));
        }
        return;
    }
    for (; *entity; ++entity) put(*entity);
}

void KzXmlWriter::keepCharacterWhole(u32 following) {
    if (mLength + following >= FLUSH_AT) flush();
}

void KzXmlWriter::putText(const char* text, bool escaped) {
    if (!text) return;
    if (mMode == 0) {
        for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p) {
            if (escaped) putEscapedByte(*p);
            else put(static_cast<char>(*p));
        }
        return;
    }
    KzEncodingScanner scanner;
    s32 encoding = scanner.detect(text);
    s32 i = 0;
    for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p, ++i) {
        scanner.feed(text, i);
        if (scanner.isLeadByte()) {
            s32 length = encoding == ENCODING_SHIFT_JIS ? 2 : utf8SequenceLength(*p);
            if (length > 1) keepCharacterWhole(static_cast<u32>(length - 1));
        }
        if (escaped) putEscapedByte(*p);
        else put(static_cast<char>(*p));
    }
}

void KzXmlWriter::writeEscaped(const char* text) { putText(text, true); }
void KzXmlWriter::writeRaw(const char* text) { putText(text, false); }

void KzXmlWriter::writeDeclaration() {
    mDepth = 0;
    mLostDepth = 0;
    mLength = 0;
    writeProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
}

void KzXmlWriter::writeProcessingInstruction(const char* target, const char* data) {
    writeRaw("<?");
    writeEscaped(target);
    writeRaw(" ");
    writeRaw(data);
    writeRaw("?>\r\n");
}

void KzXmlWriter::beginElement(const char* name) {
    if (mLostDepth > 0 || mDepth >= MAX_DEPTH) {
        // The element stack is full: the element and everything inside it are
        // left out and the document is marked incomplete.
        ++mLostDepth;
        mFailed = true;
        return;
    }
    if (mDepth > 0) {
        Element& parent = mStack[mDepth - 1];
        if (parent.open) {
            writeRaw(">\r\n");
            parent.open = 0;
        }
        ++parent.childCount;
    }
    for (s32 i = 0; i < mDepth; ++i) put('\t');
    put('<');
    writeEscaped(name);
    mStack[mDepth] = Element{name, 1, 0, 0};
    ++mDepth;
}

void KzXmlWriter::addAttribute(const char* name, const char* value) {
    if (mLostDepth > 0 || mDepth == 0 || !mStack[mDepth - 1].open) return;
    put(' ');
    writeEscaped(name);
    put('=');
    put('"');
    writeEscaped(value);
    put('"');
}

void KzXmlWriter::endElement() {
    if (mLostDepth > 0) {
        --mLostDepth;
        return;
    }
    if (mDepth == 0) return;
    Element& e = mStack[mDepth - 1];
    if (!e.open) {
        // Children were written, so the start tag was closed: a separate end tag.
        for (s32 i = 0; i < mDepth - 1; ++i) put('\t');
        writeRaw("</");
        writeEscaped(e.name);
        writeRaw(">\r\n");
    } else {
        writeRaw("/>\r\n");
    }
    --mDepth;
}

void KzXmlWriter::flush() {
    if (mLength == 0) return;
    u32 length = mLength;
    mLength = 0;
    if (mMode != 0) {
        s32 kind = detectTextEncoding(mBuffer, static_cast<s32>(length));
        bool toUtf8 = kind == 2 && mMode == 1;
        bool toSjis = (kind == 3 || kind == 4) && mMode == 2;
        if (toUtf8 || toSjis) {
            // Every Shift-JIS byte becomes at most three UTF-8 bytes; UTF-8
            // never grows when it turns into Shift-JIS.
            u32 size = toUtf8 ? 24577 : 4097;
            char* out = static_cast<char*>(xmlWriterTempAlloc(size));
            if (out) {
                s32 r = toUtf8 ? shiftJisToUtf8(mBuffer, static_cast<s32>(length), out, static_cast<s32>(size))
                               : utf8ToShiftJis(mBuffer, static_cast<s32>(length), out, static_cast<s32>(size));
                if (r > 0) {
                    writeToStream(out, static_cast<u32>(r - 1));
                    xmlWriterTempFree(out);
                    return;
                }
                xmlWriterTempFree(out);
            }
        }
    }
    writeToStream(mBuffer, length);
}

void KzXmlWriter::close() {
    flush();
    mDepth = 0;
    mLostDepth = 0;
}
