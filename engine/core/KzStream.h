#pragma once
// Byte streams: the interface through which the engine reads and writes every
// kind of data, and the two memory-backed streams.
//
// End of data is seen only as a short read: `read` returns fewer bytes than
// asked (0 at the end). Reading or writing an unusable stream returns 0.
#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class KzAllocator;

class KzStream : public KzObject {
    KZ_DTI_DECLARE(KzStream)
public:
    // Seek origins.
    enum : u32 {
        FROM_BEGIN = 0,
        FROM_CURRENT = 1,
        FROM_END = 2,  // the offset counts backwards from the end
    };

    KzStream() = default;
    ~KzStream() override = default;

    virtual bool isReadable();
    virtual bool isWritable();
    virtual bool isSeekable();
    // Reads may complete later (a file stream over an asynchronous file).
    virtual bool isAsync();
    virtual u32 tell();
    // Releases the data source; the owner may reopen the object later.
    virtual void close();
    // Writes out data held back.
    virtual void flush();
    virtual u32 read(void* buffer, u32 size);
    // Bytes that will be in the buffer once `wait` returns.
    virtual u32 readAsync(void* buffer, u32 size);
    virtual void wait();
    virtual bool isBusy();
    virtual u32 write(const void* buffer, u32 size);
    // Prepares room for the given total size.
    virtual void reserve(u32 size);
    virtual u32 getSize();
    virtual u32 seek(s32 offset, u32 origin);
    // Moves forward: a seekable stream seeks, any other reads and drops.
    virtual void skip(s32 size);
    virtual bool isAvailable();
};

// A stream over a buffer in memory. The buffer's length is also the end of
// readable data; a writer takes `tell` as the length of what it wrote.
class KzMemoryStream : public KzStream {
    KZ_DTI_DECLARE(KzMemoryStream)
public:
    enum : u32 {
        MODE_READ = 1,
        MODE_WRITE = 2,
        MODE_GROW = 4,  // the stream owns the buffer and replaces it by larger ones
    };
    enum : u32 {
        FLAG_OVERFLOW = 1,  // a write did not fit
    };

    // An empty placeholder: neither readable nor writable.
    KzMemoryStream();
    // Owning form: a buffer of `size` bytes from the allocator (the temporary
    // allocator when null), alignment 16.
    KzMemoryStream(u32 size, u32 mode, KzAllocator* allocator);
    // Over the caller's buffer, which the stream never owns nor grows.
    KzMemoryStream(void* buffer, u32 size, u32 mode);
    ~KzMemoryStream() override;

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override { return true; }
    u32 tell() override { return mPosition; }
    void close() override;
    u32 read(void* buffer, u32 size) override;
    u32 readAsync(void* buffer, u32 size) override { return read(buffer, size); }
    // All or nothing: a write that does not fit (a fixed buffer, or a grown one
    // that cannot be had) writes nothing, returns 0 and sets the overflow flag.
    u32 write(const void* buffer, u32 size) override;
    void reserve(u32 size) override;
    u32 getSize() override { return mSize; }
    u32 seek(s32 offset, u32 origin) override;

    virtual u8* getBuffer() { return mBuffer; }
    // Set by the first write that did not fit; stays set for the stream's life.
    virtual bool isOverflow() { return (mFlags & FLAG_OVERFLOW) != 0; }

    u32 getMode() const { return mMode; }
    KzAllocator* getBufferAllocator() const { return mAllocator; }

private:
    // Replaces the owned buffer by one of at least `needed` bytes (doubling),
    // keeping the first `keep` bytes. False when it cannot be had.
    bool grow(u64 needed, u32 keep);

    u8* mBuffer = nullptr;
    u32 mPosition = 0;
    u32 mSize = 0;
    u32 mMode = 0;
    u32 mFlags = 0;
    KzAllocator* mAllocator = nullptr;
};
