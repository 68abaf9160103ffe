#pragma once
// The small JSON-like reader and writer of the online service client.
//
// The reader pulls the reply from a stream in portions and reports each
// token to a handler as it meets it; it keeps no tree. Its grammar is
// narrower than JSON and lenient in places: strings have no escapes (a
// backslash is kept, a string cannot hold a double quote), numbers are read
// as their leading integer ("1.5" is 1), "," and "." are skipped between
// tokens, and a zero byte between tokens ends the input. A number or keyword
// needs a terminator (tab, space, ",", "]" or "}"); one that runs into the
// end of input is not reported. The first error goes to onError once and the
// parse answers false; what was reported before stands.
//
//   struct Keys : KzNetJsonHandler { void onKey(const char* t, u32 n) override { ... } };
//   KzMemoryStream in(text, size, KzMemoryStream::MODE_READ);
//   Keys keys;
//   bool ok = KzNetJsonReader(&in).parse(&keys);
//
// The writer appends tokens with the separators JSON needs into a 4,096-byte
// buffer and hands the text to its stream:
//
//   KzNetJsonWriter w(&out);
//   w.beginObject(); w.key("serial"); w.beginArray();
//   for (s64 v : values) w.integer(v);
//   w.endArray(); w.markValueDone(); w.endObject();     // {"serial":[1,2,3]}
#include "engine/core/KzTypes.h"

class KzStream;

class KzNetJsonHandler {
public:
    virtual ~KzNetJsonHandler() = default;
    virtual void onBeginArray() {}
    virtual void onEndArray() {}
    virtual void onBeginObject() {}
    virtual void onEndObject() {}
    // Zero-terminated text of `length` characters, valid for the call only.
    virtual void onKey(const char* text, u32 length) {}
    virtual void onString(const char* text, u32 length) {}
    virtual void onInteger(s64 value) {}
    virtual void onTrue() {}
    virtual void onFalse() {}
    virtual void onNull() {}
    virtual void onError(const char* message) { mError = true; }

    bool mError = false;
};

class KzNetJsonReader {
public:
    // A string, number or keyword longer than this is refused with
    // "Token too long": a reply must not make the reader grow without bound.
    static constexpr u32 TOKEN_MAX = 65536;
    static constexpr u32 PORTION = 4096;

    explicit KzNetJsonReader(KzStream* stream) : mpStream(stream) {}
    virtual ~KzNetJsonReader() = default;
    // True at the end of input (or at a zero byte between tokens) without an
    // error; false after onError.
    virtual bool parse(KzNetJsonHandler* handler);

private:
    KzStream* mpStream;
};

class KzNetJsonWriter {
public:
    static constexpr u32 BUFFER_SIZE = 4096;
    // Quoted text and numbers hand the buffer over once it holds this much.
    static constexpr u32 FLUSH_AT = 3500;

    explicit KzNetJsonWriter(KzStream* stream) : mpStream(stream) {}
    // Hands any buffered text to the stream.
    virtual ~KzNetJsonWriter();
    KzNetJsonWriter(const KzNetJsonWriter&) = delete;
    KzNetJsonWriter& operator=(const KzNetJsonWriter&) = delete;
    // Forwards to the stream's flush (buffered text stays buffered).
    virtual void flush();

    void beginObject();
    void beginArray();
    // Close the container and hand the whole buffered text to the stream.
    void endObject();
    void endArray();
    // The text goes between double quotes as it stands (no escaping).
    void key(const char* text);
    void integer(s64 value);
    // After a container that is itself a value, before closing the one
    // around it.
    void markValueDone();

private:
    void put(char c);
    // A character of quoted text or of a number: hands the buffer over once
    // it holds FLUSH_AT characters.
    void putCounted(char c);
    void writeOut();
    void separators(bool colon);

    KzStream* mpStream;
    char mBuffer[BUFFER_SIZE] = {};
    u32 mFill = 0;
    bool mColonPending = false;
    bool mCommaPending = false;
};
