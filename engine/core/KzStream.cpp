#include "engine/core/KzStream.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStreamBuffer.h"

KZ_DTI_DEFINE(KzStream, KzObject, 0, 0);
KZ_DTI_DEFINE(KzMemoryStream, KzStream, 0, 0);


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
    : mMode(mode), mAllocator(allocator ? allocator : kzstream::temporaryAllocator()) {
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
    return isReadable() ? kzstream::readFromBuffer(mBuffer, mSize, mPosition, buffer, size) : 0;
}

bool KzMemoryStream::grow(u64 needed, u32 keep) {
    if (needed > kzstream::MAX_STREAM_SIZE || !mAllocator) return false;
    // Doubling from the present size; an empty buffer starts at one byte, so
    // a zero-sized owning stream grows too. The last step stops at the
    // largest size a 32-bit length can describe.
    u64 size = mSize ? mSize : 1;
    while (size < needed) size *= 2;
    if (size > kzstream::MAX_STREAM_SIZE) size = kzstream::MAX_STREAM_SIZE;
    u8* bigger = kzstream::reallocateBuffer(mAllocator, mBuffer, size, keep);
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
    if (!kzstream::seekWithin(mPosition, mSize, offset, origin)) return 0;
    return mPosition;
}
