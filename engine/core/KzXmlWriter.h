#pragma once
#include "engine/core/KzTypes.h"

class KzStream;

// Indenting XML writer: one element per line, a tab per level, CR LF line ends.
// Text collects in a 4096-byte buffer that goes to the stream in pieces of
// about 3500 bytes; with a conversion mode each piece is converted on its own,
// and no piece ever ends inside a multi-byte character.
class KzXmlWriter {
public:
    static constexpr s32 MAX_DEPTH = 512;
    static constexpr u32 BUFFER_SIZE = 4096;
    static constexpr u32 FLUSH_AT = 3500;

    // mode: 0 none, 1 Shift-JIS text is written as UTF-8, 2 UTF-8 as Shift-JIS.
    KzXmlWriter(KzStream* stream, s32 mode);
    virtual ~KzXmlWriter();

    void writeDeclaration();
    void writeProcessingInstruction(const char* target, const char* data);
    // The name is not copied: it must stay alive until its element ends.
    void beginElement(const char* name);
    void addAttribute(const char* name, const char* value);
    void endElement();
    void flush();
    void close();

    void writeEscaped(const char* text);
    void writeRaw(const char* text);

    s32 getDepth() const { return mDepth; }
    // True once the stream refused bytes or elements were nested deeper than
    // the element stack holds; the document is then incomplete.
    bool isFailed() const { return mFailed; }

private:
    struct Element {
        const char* name;
        u8 open;
        u8 hasText;
        u32 childCount;
    };

    void put(char c);
    void putText(const char* text, bool escaped);
    void putEscapedByte(u8 c);
    void keepCharacterWhole(u32 following);
    void writeToStream(const void* data, u32 size);

    KzStream* mStream;
    Element mStack[MAX_DEPTH];
    s32 mDepth = 0;
    s32 mLostDepth = 0;  // elements begun beyond the stack, not written
    char mBuffer[BUFFER_SIZE];
    u32 mLength = 0;
    s32 mMode;
    bool mFailed = false;
};
