#pragma once
// KzClipboardStream: a stream over the operating system's clipboard.
#include "engine/core/KzStream.h"

namespace clipboard {
struct MemoryBlock;
}

// A buffer handed to the operating system's clipboard: in read mode the
// clipboard's data of one format, in write mode a buffer that `close`
// publishes (with a terminating zero byte) under the format.
class KzClipboardStream : public KzStream {
    KZ_DTI_DECLARE(KzClipboardStream)
public:
    enum : u32 {
        MODE_READ = 1,
        MODE_WRITE = 2,
    };
    static constexpr u32 DEFAULT_CAPACITY = 256;

    KzClipboardStream() = default;
    ~KzClipboardStream() override;

    // Opens the clipboard. Read mode locks the clipboard's data of the format
    // (false when there is none); write mode starts a buffer of `capacity`
    // bytes (at least 1) from the temporary allocator. False when the
    // clipboard is held by another owner. Holds the clipboard until `close`.
    bool open(u32 mode, u32 format, u32 capacity = DEFAULT_CAPACITY);

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override { return true; }
    u32 tell() override { return mPosition; }
    void close() override;
    u32 read(void* buffer, u32 size) override;
    u32 write(const void* buffer, u32 size) override;
    void reserve(u32 size) override;
    u32 getSize() override { return mSize; }
    u32 seek(s32 offset, u32 origin) override;

    u32 getFormat() const { return mFormat; }

private:
    // Replaces the write buffer, keeping its first `keep` bytes.
    bool resize(u64 capacity, u32 keep);

    u8* mBuffer = nullptr;
    u32 mPosition = 0;
    u32 mFormat = 0;
    u32 mSize = 0;  // read mode: data length; write mode: capacity
    clipboard::MemoryBlock* mMemory = nullptr;
    u32 mMode = 0;
};
