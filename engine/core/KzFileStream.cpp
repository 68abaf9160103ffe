#include "engine/core/KzFileStream.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzFile.h"

KZ_DTI_DEFINE(KzFileStream, KzStream, 0, 0);
KZ_DTI_DEFINE(KzMemoryCachedStream, KzStream, 0, 0);

namespace {

KzAllocator* fileStreamTemporaryAllocator() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

}  // namespace

// ---- KzFileStream -------------------------------------------------------------

bool KzFileStream::isReadable() { return mFile && mFile->isReadable(); }
bool KzFileStream::isWritable() { return mFile && mFile->isWritable(); }
bool KzFileStream::isSeekable() { return mFile && (mFile->isReadable() || mFile->isWritable()); }
bool KzFileStream::isAsync() { return mFile && mFile->isAsync(); }
u32 KzFileStream::tell() { return mFile ? mFile->tell() : 0; }

void KzFileStream::close() {
    if (mFile) mFile->close();
    mFile = nullptr;
}

u32 KzFileStream::read(void* buffer, u32 size) { return isReadable() ? mFile->read(buffer, size) : 0; }
u32 KzFileStream::readAsync(void* buffer, u32 size) { return isReadable() ? mFile->readAsync(buffer, size) : 0; }

void KzFileStream::wait() {
    if (mFile) mFile->wait();
}

bool KzFileStream::isBusy() { return mFile && mFile->isBusy(); }
u32 KzFileStream::write(const void* buffer, u32 size) { return isWritable() ? mFile->write(buffer, size) : 0; }
u32 KzFileStream::getSize() { return mFile ? mFile->getSize() : 0; }

u32 KzFileStream::seek(s32 offset, u32 origin) {
    if (!mFile || origin > FROM_END) return 0;
    return mFile->seek(offset, origin + KzFile::ORIGIN_BEGIN);
}

// ---- KzMemoryCachedStream -----------------------------------------------------

KzMemoryCachedStream::KzMemoryCachedStream(u32 pageSize, const char* path)
    : mPageSize(pageSize ? pageSize : DEFAULT_PAGE_SIZE), mPath(path) {}

KzMemoryCachedStream::~KzMemoryCachedStream() {
    close();
    mPath.release();
}

bool KzMemoryCachedStream::isReadable() { return !mFile || mFile->isReadable(); }
bool KzMemoryCachedStream::isWritable() { return !mFile || mFile->isWritable(); }
bool KzMemoryCachedStream::isSeekable() { return isReadable(); }

bool KzMemoryCachedStream::openFile() {
    if (mFile) return mFile->isWritable();
    // Without a scratch path there is nowhere to put a second page.
    if (mPath.isEmpty()) return false;
    mFile = new KzFile(mPath.c_str(), KzFile::MODE_READ_WRITE);
    return mFile && mFile->isWritable();
}

bool KzMemoryCachedStream::writePage() {
    if (!mPage || !mFile || !mFile->isWritable()) return false;
    mFile->seek(static_cast<s32>(mPageStart), KzFile::ORIGIN_BEGIN);
    mFile->write(mPage, mPageSize);
    return true;
}

u32 KzMemoryCachedStream::seek(s32 offset, u32 origin) {
    if (!isSeekable()) return 0;
    const u32 off = static_cast<u32>(offset);
    u32 target;
    switch (origin) {
    case FROM_BEGIN: target = off; break;
    case FROM_CURRENT: target = mPosition + off; break;
    case FROM_END: target = mEnd - off; break;
    default: target = 0; break;
    }
    if (target > mEnd) return mPosition;
    if (target >= mPageStart && static_cast<u64>(target) < static_cast<u64>(mPageStart) + mPageSize) {
        mPosition = target;
        return mPosition;
    }
    if (!openFile()) return 0;
    writePage();
    mPageStart = target - target % mPageSize;
    if (mPage) {
        const u32 fileSize = mFile->getSize();
        const u32 count = mPageStart < fileSize ? (fileSize - mPageStart < mPageSize ? fileSize - mPageStart : mPageSize) : 0;
        u32 got = 0;
        if (count != 0) {
            mFile->seek(static_cast<s32>(mPageStart), KzFile::ORIGIN_BEGIN);
            got = mFile->read(mPage, count);
        }
        std::memset(mPage + got, 0, mPageSize - got);
    }
    mPosition = target;
    return mPosition;
}

u32 KzMemoryCachedStream::walk(u8* readInto, const u8* writeFrom, u32 n) {
    u32 done = 0;
    while (done < n) {
        if (mPosition - mPageStart >= mPageSize) {
            // At the page's end: on to the next page, when there is anywhere to keep this one.
            const u32 at = mPosition;
            if (seek(static_cast<s32>(at), FROM_BEGIN) != at || mPosition - mPageStart >= mPageSize) break;
        }
        const u32 inPage = mPosition - mPageStart;
        const u32 room = mPageSize - inPage;
        const u32 step = n - done < room ? n - done : room;
        if (readInto) {
            std::memcpy(readInto + done, mPage + inPage, step);
        } else {
            std::memcpy(mPage + inPage, writeFrom + done, step);
        }
        mPosition += step;
        done += step;
        if (!readInto && mPosition > mEnd) mEnd = mPosition;
    }
    return done;
}

u32 KzMemoryCachedStream::read(void* buffer, u32 size) {
    if (!isReadable() || !mPage || mPosition >= mEnd) return 0;
    const u32 left = mEnd - mPosition;
    return walk(static_cast<u8*>(buffer), nullptr, size < left ? size : left);
}

u32 KzMemoryCachedStream::write(const void* buffer, u32 size) {
    if (!isWritable() || size == 0) return 0;
    if (!mPage) {
        KzAllocator* allocator = fileStreamTemporaryAllocator();
        mPage = allocator ? static_cast<u8*>(allocator->alloc(mPageSize, 16)) : nullptr;
        if (!mPage) return 0;
        std::memset(mPage, 0, mPageSize);
    }
    // The data ends at 4 GiB minus one byte.
    const u32 room = 0xFFFFFFFFu - mPosition;
    return walk(nullptr, static_cast<const u8*>(buffer), size < room ? size : room);
}

void KzMemoryCachedStream::reserve(u32 size) {
    if (size < mEnd) mEnd = size;
    if (mPosition > mEnd) mPosition = mEnd;
}

void KzMemoryCachedStream::flush() {
    if (!isWritable() || !mPage) return;
    if (!openFile()) return;
    writePage();
}

void KzMemoryCachedStream::close() {
    flush();
    if (mPage) {
        if (KzAllocator* allocator = fileStreamTemporaryAllocator()) allocator->free(mPage);
    }
    delete mFile;
    mFile = nullptr;
    mPage = nullptr;
    mPosition = 0;
    mPageStart = 0;
    mEnd = 0;
}
