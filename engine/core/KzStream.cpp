#include "engine/core/KzStream.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "platform/clipboard/Clipboard.h"

KZ_DTI_DEFINE(KzStream, KzObject, 0, 0);
KZ_DTI_DEFINE(KzMemoryStream, KzStream, 0, 0);
KZ_DTI_DEFINE(KzClipboardStream, KzStream, 0, 0);

namespace {

constexpr u64 MAX_STREAM_SIZE = 0xFFFFFFFFull;

KzAllocator* temporaryAllocator() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

// Moves a stream buffer into a new zero-filled block of `size` bytes, keeping
// its first `keep` bytes; null (old block untouched) when the heap refuses.
u8* reallocateBuffer(KzAllocator* allocator, u8* old, u64 size, u32 keep) {
    if (size > MAX_STREAM_SIZE || !allocator) return nullptr;
    u8* bigger = static_cast<u8*>(allocator->alloc(static_cast<size_t>(size), 16));
    if (!bigger) return nullptr;
    if (keep != 0) std::memcpy(bigger, old, keep);
    std::memset(bigger + keep, 0, static_cast<size_t>(size - keep));
    allocator->free(old);
    return bigger;
}

// The seek shared by the memory-backed streams: the position never leaves
// 0..size. False for an unknown origin (the position stays).
bool seekWithin(u32& position, u32 size, s32 offset, u32 origin) {
    const u32 off = static_cast<u32>(offset);
    switch (origin) {
    case KzStream::FROM_BEGIN:
        // Compared unsigned, so a negative offset lands on the end.
        position = off > size ? size : off;
        return true;
    case KzStream::FROM_CURRENT: {
        // Unsigned 32-bit sum: a step back past the start wraps and lands on the end.
        const u32 target = position + off;
        position = target > size ? size : target;
        return true;
    }
    case KzStream::FROM_END:
        if (offset < 0) {
            position = size;
        } else {
            position = off > size ? 0 : size - off;
        }
        return true;
    default:
        return false;
    }
}

// Copies up to `size` bytes from the position of a buffered stream and
// moves the position past them.
u32 readFromBuffer(const u8* data, u32 dataSize, u32& position, void* out, u32 size) {
    const u32 left = dataSize - position;
    const u32 n = size < left ? size : left;
    if (n != 0) std::memcpy(out, data + position, n);
    position += n;
    return n;
}

}  // namespace

// ---- KzStream: the base answers "nothing here" -----------------------------

bool KzStream::isReadable() { return false; }
bool KzStream::isWritable() { return false; }
bool KzStream::isSeekable() { return false; }
bool KzStream::isAsync() { return false; }
u32 KzStream::tell() { return 0; }
void KzStream::close() {}
void KzStream::flush() {}
u32 KzStream::read(void*, u32) { return 0; }
u32 KzStream::readAsync(void*, u32) { return 0; }
void KzStream::wait() {}
bool KzStream::isBusy() { return false; }
u32 KzStream::write(const void*, u32) { return 0; }
void KzStream::reserve(u32) {}
u32 KzStream::getSize() { return 0; }
u32 KzStream::seek(s32, u32) { return 0; }
bool KzStream::isAvailable() { return true; }

void KzStream::skip(s32 size) {
    if (size <= 0) return;
    if (isSeekable()) {
        seek(size, FROM_CURRENT);
        return;
    }
    u8 scratch[1024];
    // Short reads are not looked at: the loop is bounded by the count alone.
    for (s32 left = size; left > 0; left -= static_cast<s32>(sizeof(scratch))) {
        read(scratch, left < static_cast<s32>(sizeof(scratch)) ? static_cast<u32>(left) : sizeof(scratch));
    }
}

// ---- KzMemoryStream ---------------------------------------------------------

KzMemoryStream::KzMemoryStream() = default;

KzMemoryStream::KzMemoryStream(u32 size, u32 mode, KzAllocator* allocator)
    : mMode(mode), mAllocator(allocator ? allocator : temporaryAllocator()) {
    if (size != 0 && mAllocator) {
        mBuffer = static_cast<u8*>(mAllocator->alloc(size, 16));
        if (mBuffer) {
            std::memset(mBuffer, 0, size);
            mSize = size;
        }
    }
}

KzMemoryStream::KzMemoryStream(void* buffer, u32 size, u32 mode)
    : mBuffer(static_cast<u8*>(buffer)), mSize(buffer ? size : 0), mMode(mode & ~MODE_GROW) {}

KzMemoryStream::~KzMemoryStream() { close(); }

bool KzMemoryStream::isReadable() { return (mMode & MODE_READ) && mBuffer && mSize != 0; }

bool KzMemoryStream::isWritable() {
    if (!(mMode & (MODE_WRITE | MODE_GROW))) return false;
    // An owning stream whose buffer could not be had yet may still grow one.
    return mBuffer || ((mMode & MODE_GROW) && mAllocator);
}

void KzMemoryStream::close() {
    // A stream with an allocator owns its buffer, whether or not it may grow.
    if (mAllocator) mAllocator->free(mBuffer);
    mBuffer = nullptr;
    mPosition = 0;
    mSize = 0;
    // A closed stream owns nothing and can no longer grow a buffer.
    mMode &= ~MODE_GROW;
}

u32 KzMemoryStream::read(void* buffer, u32 size) {
    return isReadable() ? readFromBuffer(mBuffer, mSize, mPosition, buffer, size) : 0;
}

bool KzMemoryStream::grow(u64 needed, u32 keep) {
    if (needed > MAX_STREAM_SIZE || !mAllocator) return false;
    // Doubling from the present size; an empty buffer starts at one byte, so
    // a zero-sized owning stream grows too. The last step stops at the
    // largest size a 32-bit length can describe.
    u64 size = mSize ? mSize : 1;
    while (size < needed) size *= 2;
    if (size > MAX_STREAM_SIZE) size = MAX_STREAM_SIZE;
    u8* bigger = reallocateBuffer(mAllocator, mBuffer, size, keep);
    if (!bigger) return false;
    mBuffer = bigger;
    mSize = static_cast<u32>(size);
    return true;
}

u32 KzMemoryStream::write(const void* buffer, u32 size) {
    if (!isWritable() || size == 0) return 0;
    const u64 end = static_cast<u64>(mPosition) + size;
    if (end > mSize) {
        // The bytes from the position on are about to be overwritten: only
        // the ones in front of it need to move.
        if (!(mMode & MODE_GROW) || !grow(end, mPosition)) {
            mFlags |= FLAG_OVERFLOW;
            return 0;
        }
    }
    std::memcpy(mBuffer + mPosition, buffer, size);
    mPosition += size;
    return size;
}

void KzMemoryStream::reserve(u32 size) {
    if (!(mMode & MODE_GROW) || !mAllocator || size <= mSize) return;
    u8* bigger = static_cast<u8*>(mAllocator->alloc(size, 16));
    if (!bigger) return;
    // Everything held so far moves over: data behind the position stays readable.
    if (mSize != 0) std::memcpy(bigger, mBuffer, mSize);
    std::memset(bigger + mSize, 0, size - mSize);
    mAllocator->free(mBuffer);
    mBuffer = bigger;
    mSize = size;
}

u32 KzMemoryStream::seek(s32 offset, u32 origin) {
    if (!seekWithin(mPosition, mSize, offset, origin)) return 0;
    return mPosition;
}

// ---- KzClipboardStream ------------------------------------------------------

KzClipboardStream::~KzClipboardStream() { close(); }

bool KzClipboardStream::open(u32 mode, u32 format, u32 capacity) {
    close();
    if (mode != MODE_READ && mode != MODE_WRITE) return false;
    if (!clipboard::openClipboard()) return false;
    if (mode == MODE_READ) {
        clipboard::Handle data = clipboard::getClipboardData(format);
        void* bytes = data ? clipboard::globalLock(data) : nullptr;
        const size_t length = clipboard::globalSize(data);
        if (!bytes || length > MAX_STREAM_SIZE) {
            if (bytes) clipboard::globalUnlock(data);
            clipboard::closeClipboard();
            return false;
        }
        mMemory = data;
        mBuffer = static_cast<u8*>(bytes);
        mSize = static_cast<u32>(length);
    } else {
        KzAllocator* allocator = temporaryAllocator();
        const u32 size = capacity ? capacity : 1;
        mBuffer = allocator ? static_cast<u8*>(allocator->alloc(size, 16)) : nullptr;
        if (!mBuffer) {
            clipboard::closeClipboard();
            return false;
        }
        std::memset(mBuffer, 0, size);
        mSize = size;
    }
    mMode = mode;
    mFormat = format;
    mPosition = 0;
    return true;
}

bool KzClipboardStream::isReadable() { return mMode == MODE_READ && mBuffer; }
bool KzClipboardStream::isWritable() { return mMode == MODE_WRITE && mBuffer; }

void KzClipboardStream::close() {
    if (mMode == MODE_WRITE && mBuffer) {
        clipboard::emptyClipboard();
        // One byte more than written: the block is zero-filled, so the text
        // published ends with a zero byte.
        clipboard::Handle block = clipboard::globalAlloc(static_cast<size_t>(mPosition) + 1);
        if (block) {
            std::memcpy(clipboard::globalLock(block), mBuffer, mPosition);
            clipboard::globalUnlock(block);
            if (!clipboard::setClipboardData(mFormat, block)) clipboard::globalFree(block);
        }
        clipboard::closeClipboard();
        temporaryAllocator()->free(mBuffer);
        mBuffer = nullptr;
        mPosition = 0;
        mFormat = 0;
        mSize = 0;
    } else if (mMode == MODE_READ && mBuffer && mMemory) {
        clipboard::globalUnlock(mMemory);
        clipboard::closeClipboard();
        mMemory = nullptr;
        mBuffer = nullptr;
        mPosition = 0;
        mSize = 0;
    }
}

u32 KzClipboardStream::read(void* buffer, u32 size) {
    return isReadable() ? readFromBuffer(mBuffer, mSize, mPosition, buffer, size) : 0;
}

bool KzClipboardStream::resize(u64 capacity, u32 keep) {
    u8* bigger = reallocateBuffer(temporaryAllocator(), mBuffer, capacity, keep);
    if (!bigger) return false;
    mBuffer = bigger;
    mSize = static_cast<u32>(capacity);
    return true;
}

u32 KzClipboardStream::write(const void* buffer, u32 size) {
    if (!isWritable() || size == 0) return 0;
    // At least one byte stays free behind the data for the terminating zero
    // that publishing adds.
    const u64 end = static_cast<u64>(mPosition) + size;
    if (end >= mSize) {
        u64 capacity = mSize;
        while (end >= capacity) capacity *= 2;
        // The bytes from the position on are about to be overwritten.
        if (!resize(capacity, mPosition)) return 0;
    }
    std::memcpy(mBuffer + mPosition, buffer, size);
    mPosition += size;
    return size;
}

void KzClipboardStream::reserve(u32 size) {
    if (mMode == MODE_WRITE && mBuffer && size > mSize) resize(size, mSize);
}

u32 KzClipboardStream::seek(s32 offset, u32 origin) {
    if (!seekWithin(mPosition, mSize, offset, origin)) return 0;
    return mPosition;
}
