#pragma once
#include "engine/core/KzTypes.h"

class KzStream;

// One attribute of a start tag as the reader hands it over: both texts live in
// the reader's token buffer and are valid only during the handler call.
struct KzXmlAttribute {
    const char* name;
    const char* value;
};

// Receives the events of KzXmlReader::parse. Every text passed in is
// zero-terminated and valid only during the call.
class KzXmlHandler {
public:
    KzXmlHandler() = default;
    virtual ~KzXmlHandler();

    virtual void endDocument();
    virtual void endElement(const char* name);
    // size: byte count including the terminating zero for a whole text,
    // without it for a piece of a long text.
    virtual void text(const char* text, u32 size);
    virtual void processingInstruction(const char* target, const char* data);
    virtual void xmlDeclaration();
    virtual void startElement(const char* name, const KzXmlAttribute* attributes, s32 count);
    // Sets the error flag; a handler calls it to stop the parse.
    virtual void error(const char* message);

    bool hasError() const { return mError != 0; }

    u8 mError = 0;
};

// Event-driven tokenizer for the engine's own XML documents. It walks the
// stream one byte at a time and reports start tags, end tags, text and
// processing instructions; entities are decoded inside attribute values only.
class KzXmlReader {
public:
    // Conversion modes, shared with KzXmlWriter.
    enum : s32 { CONVERT_NONE = 0, CONVERT_SJIS_TO_UTF8 = 1, CONVERT_UTF8_TO_SJIS = 2 };

    // Limits of one start tag and of the text collected between two tags.
    static constexpr s32 MAX_ATTRIBUTES = 512;
    static constexpr u32 TEXT_PIECE = 4095;
    static constexpr u32 READ_BLOCK = 4096;
    // The token buffer never grows past this; further bytes of a token are dropped.
    static constexpr u32 MAX_TOKEN = 0x40000000u;

    KzXmlReader(KzStream* stream, s32 mode);
    virtual ~KzXmlReader();

    // Reads the stream to its end and reports events to the handler: true when
    // the end was reached without error, false after "Unknown error.".
    virtual bool parse(KzXmlHandler* handler);

private:
    KzStream* mStream;
    s32 mMode;
};
