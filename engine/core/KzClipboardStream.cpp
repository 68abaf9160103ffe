#include "engine/core/KzClipboardStream.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStreamBuffer.h"
#include "platform/clipboard/Clipboard.h"

KZ_DTI_DEFINE(KzClipboardStream, KzStream, 0, 0);


KzClipboardStream::~KzClipboardStream() { close(); }

bool KzClipboardStream::open(u32 mode, u32 format, u32 capacity) {
    close();
    if (mode != MODE_READ && mode != MODE_WRITE) return false;
    if (!clipboard::openClipboard()) return false;
    if (mode == MODE_READ) {
        clipboard::Handle data = clipboard::getClipboardData(format);
        void* bytes = data ? clipboard::globalLock(data) : nullptr;
        const size_t length = clipboard::globalSize(data);
        if (!bytes || length > kzstream::MAX_STREAM_SIZE) {
            if (bytes) clipboard::globalUnlock(data);
            clipboard::closeClipboard();
            return false;
        }
        mMemory = data;
        mBuffer = static_cast<u8*>(bytes);
        mSize = static_cast<u32>(length);
    } else {
        KzAllocator* allocator = kzstream::temporaryAllocator();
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
        kzstream::temporaryAllocator()->free(mBuffer);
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
    return isReadable() ? kzstream::readFromBuffer(mBuffer, mSize, mPosition, buffer, size) : 0;
}

bool KzClipboardStream::resize(u64 capacity, u32 keep) {
    u8* bigger = kzstream::reallocateBuffer(kzstream::temporaryAllocator(), mBuffer, capacity, keep);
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
    if (!kzstream::seekWithin(mPosition, mSize, offset, origin)) return 0;
    return mPosition;
}
