#pragma once
// Typed little-endian reads from any stream through a read-ahead buffer.
//
// The end of the data is seen as zero values: a typed read that cannot get
// all of its bytes returns 0 (0.0, the zero vector) and consumes nothing. A
// reader that must tell the end from a real zero compares `tell` with the
// stream's size. Destroying the reader gives the bytes read ahead back to the
// stream, so the stream stands exactly after the last value read.
#include "engine/core/KzTypes.h"

class KzStream;

class KzBufferedReader {
public:
    static constexpr u32 DEFAULT_BUFFER_SIZE = 4096;
    // Smaller buffers are raised to this: the widest value (four floats) must fit.
    static constexpr u32 MIN_BUFFER_SIZE = 16;

    KzBufferedReader(KzStream* stream, u32 bufferSize = DEFAULT_BUFFER_SIZE);
    KzBufferedReader(KzStream& stream, u32 bufferSize = DEFAULT_BUFFER_SIZE)
        : KzBufferedReader(&stream, bufferSize) {}
    virtual ~KzBufferedReader();
    KzBufferedReader(const KzBufferedReader&) = delete;
    KzBufferedReader& operator=(const KzBufferedReader&) = delete;

    // Readers created with new live in the GLOBAL heap.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    virtual u16 readU16();
    virtual u32 readU32();
    virtual u64 readU64();
    virtual s16 readS16();
    virtual s32 readS32();
    virtual s64 readS64();
    virtual f32 readF32();
    virtual f64 readF64();
    // Three (four) floats into xyz (xyzw); zeros when they are not all there.
    virtual void readVector3(f32* xyz);
    virtual void readVector4(f32* xyzw);

    // Into any record with x, y, z (and w) floats.
    template <class V>
    void readVector3(V& v) {
        f32 t[3];
        readVector3(t);
        v.x = t[0];
        v.y = t[1];
        v.z = t[2];
    }
    template <class V>
    void readVector4(V& v) {
        f32 t[4];
        readVector4(t);
        v.x = t[0];
        v.y = t[1];
        v.z = t[2];
        v.w = t[3];
    }

    // One byte; 0 when nothing is left.
    u8 readU8();
    // Bytes delivered: from the buffer while it lasts, the rest straight from
    // the stream; fewer at the end of the data.
    u32 read(void* dst, u32 n);
    // Reads a zero-terminated text, storing at most size - 1 characters and
    // always a terminator; the whole text and its terminator are consumed even
    // when it does not fit. Returns the characters stored.
    u32 readString(char* dst, u32 size);
    // Consumes n bytes (fewer at the end of the data).
    void skip(u32 n);
    // Seeks the stream (a current-relative offset counts from the logical
    // position) and empties the buffer. The stream's result.
    u32 seek(s32 offset, u32 origin);
    // The position of the next value: stream position minus bytes read ahead.
    u32 tell();
    // Skips to the next multiple of n (a power of two).
    void align(u32 n);
    // Moves the unread bytes to the front and refills behind them.
    // False when nothing at all is buffered afterwards.
    bool fill();

    KzStream* getStream() const { return mStream; }

private:
    // True when `width` bytes are buffered, refilling once when needed.
    bool have(u32 width);

    KzStream* mStream;
    u8* mBuffer = nullptr;
    u32 mPosition = 0;
    u32 mFill = 0;
    u32 mBufferSize = 0;
};
