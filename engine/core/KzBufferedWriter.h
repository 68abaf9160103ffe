#pragma once
// Typed writes to any stream through a write buffer, with a pointer table
// that writes pointers as file offsets.
//
// `writePointer` writes the offset at which the pointed-to object was
// registered, or a placeholder 0 that `registPointerTarget` patches once the
// object is written (a forward reference). Scopes group table entries: a
// pointer is looked up only among the entries of the innermost scope, and
// patched forward references inside a scope hold offsets relative to the
// scope's base.
//
// KzBufferedWriter writes little-endian values, KzBufferedWriterSwap the same
// values big-endian. Stream write failures are not detected here; the
// stream reports them (a memory stream's overflow flag, for one).
#include "engine/core/KzTypes.h"

class KzStream;

class KzBufferedWriter {
public:
    static constexpr u32 DEFAULT_BUFFER_SIZE = 4096;
    // Smaller buffers are raised to this: the widest value must fit.
    static constexpr u32 MIN_BUFFER_SIZE = 16;
    // Scopes that can be open above the outermost one.
    static constexpr u32 MAX_SCOPE_DEPTH = 63;
    // Returned by pushScope when no further scope can be opened.
    static constexpr u32 NO_SCOPE = 0xFFFFFFFFu;
    // Offsets in the table are 31 bits; bit 31 marks an unresolved forward reference.
    static constexpr u32 UNRESOLVED = 0x80000000u;

    KzBufferedWriter(KzStream* stream, u32 bufferSize = DEFAULT_BUFFER_SIZE, u32 pointerCapacity = 0);
    KzBufferedWriter(KzStream& stream, u32 bufferSize = DEFAULT_BUFFER_SIZE, u32 pointerCapacity = 0)
        : KzBufferedWriter(&stream, bufferSize, pointerCapacity) {}
    // Writes the bytes still held to the stream.
    virtual ~KzBufferedWriter();
    KzBufferedWriter(const KzBufferedWriter&) = delete;
    KzBufferedWriter& operator=(const KzBufferedWriter&) = delete;

    // Writers created with new live in the GLOBAL heap.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    virtual void writeU16(u16 v);
    virtual void writeU32(u32 v);
    virtual void writeU64(u64 v);
    virtual void writeS16(s16 v);
    virtual void writeS32(s32 v);
    virtual void writeS64(s64 v);
    virtual void writeF32(f32 v);
    virtual void writeF64(f64 v);
    // Bytes accepted: small blocks go through the buffer, blocks as large as
    // the buffer straight to the stream (the stream's answer).
    virtual u32 write(const void* src, u32 n);
    // Writes `count` records laid end to end as the format describes them,
    // one character per field: B/b byte, W/w u16, D/d u32, Q/q u64, L/l
    // pointer (through writePointer; the field is pointer-sized and aligned
    // as in a record of this machine), {...} a 32-bit word of bit fields
    // (widths in decimal, first field at bit 0). Other characters are
    // ignored.
    virtual void writeFormat(const void* record, const char* format, u32 count);
    // Writes the held bytes to the stream; the stream's answer.
    virtual u32 flush();
    // The logical position: stream position plus bytes held.
    virtual u32 tell();
    // Flushes, then seeks the stream.
    virtual u32 seek(s32 offset, u32 origin);
    // The stream's size (bytes still held are not counted).
    virtual u32 getSize();
    // Overwrites a word still held in the buffer; false when the four bytes
    // at that buffer offset are not all held.
    virtual bool patchU32(u32 bufferOffset, u32 value);

    // One byte, flushing first when the buffer is full.
    void writeU8(u8 v);
    // The text and its terminator.
    void writeString(const char* text);
    void writeVector3(const f32* xyz);
    void writeVector4(const f32* xyzw);
    template <class V>
    void writeVector3(const V& v) {
        const f32 t[3] = {v.x, v.y, v.z};
        writeVector3(t);
    }
    template <class V>
    void writeVector4(const V& v) {
        const f32 t[4] = {v.x, v.y, v.z, v.w};
        writeVector4(t);
    }
    // Writes zero bytes up to the next multiple of n (a power of two).
    void align(u32 n);

    // Opens a scope whose entries start empty; returns its base (the logical
    // position). Refused with NO_SCOPE when 63 scopes are open already; a
    // refused scope still takes its popScope.
    u32 pushScope();
    void popScope();
    u32 getScopeDepth() const { return mDepth; }

    // Records that the object p is written at the current position and
    // patches the forward references to it in the current scope. False for
    // null, for an object registered already, when the table is full and when
    // the position no longer fits 31 bits.
    bool registPointerTarget(const void* p);
    // Writes the offset of p (0 for null, a placeholder 0 for an object not
    // registered yet). False when a placeholder was needed and the table has
    // no room for it (the placeholder is still written, so the layout holds,
    // but it will never be patched).
    bool writePointer(const void* p);

    KzStream* getStream() const { return mStream; }
    u32 getPointerCount() const { return mScopes[mDepth].end; }

protected:
    // Stores `width` bytes of v at the write position, in this writer's byte order.
    virtual void store(u64 v, u32 width);
    // The group {...} of writeFormat over `word`; `group` points at the '{'.
    // Returns the character after the closing brace.
    virtual const char* writeBitFields(u32 word, const char* group);

    u8* reserveBytes(u32 width);

    struct Scope {
        u32 first;  // first table index of the scope
        u32 end;    // one past its last entry
        u32 base;   // logical position where it opened
    };
    struct Entry {
        const void* pointer;
        u32 offset;  // bit 31: unresolved; low 31 bits: an offset
    };

    KzStream* mStream;
    u8* mBuffer = nullptr;
    u32 mUsed = 0;
    u32 mBufferSize = 0;
    Scope mScopes[MAX_SCOPE_DEPTH + 1] = {};
    u32 mDepth = 0;
    u32 mRefusedScopes = 0;
    Entry* mTable = nullptr;
    u32 mCapacity = 0;
};

// The same writer emitting big-endian values.
class KzBufferedWriterSwap : public KzBufferedWriter {
public:
    using KzBufferedWriter::KzBufferedWriter;
    ~KzBufferedWriterSwap() override = default;

    bool patchU32(u32 bufferOffset, u32 value) override;

protected:
    void store(u64 v, u32 width) override;
    const char* writeBitFields(u32 word, const char* group) override;
};
