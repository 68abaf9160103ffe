#include "engine/core/KzBufferedReader.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStream.h"

namespace {

KzAllocator* temporaryAllocator() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

u64 loadLE(const u8* p, u32 width) {
    u64 v = 0;
    for (u32 i = width; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

}  // namespace

void* KzBufferedReader::operator new(size_t size) {
    KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
    void* block = global ? global->alloc(size, 16) : nullptr;
    if (!block) throw std::bad_alloc();
    return block;
}

void KzBufferedReader::operator delete(void* block) {
    if (KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL)) global->free(block);
}

KzBufferedReader::KzBufferedReader(KzStream* stream, u32 bufferSize) : mStream(stream) {
    const u32 size = bufferSize < MIN_BUFFER_SIZE ? MIN_BUFFER_SIZE : bufferSize;
    KzAllocator* allocator = temporaryAllocator();
    mBuffer = allocator ? static_cast<u8*>(allocator->alloc(size, 128)) : nullptr;
    // Without a buffer every read goes straight to the stream and typed reads give 0.
    mBufferSize = mBuffer ? size : 0;
}

KzBufferedReader::~KzBufferedReader() {
    if (KzAllocator* allocator = temporaryAllocator()) allocator->free(mBuffer);
    if (mStream && mFill > mPosition) mStream->seek(-static_cast<s32>(mFill - mPosition), KzStream::FROM_CURRENT);
}

bool KzBufferedReader::fill() {
    const u32 unread = mFill - mPosition;
    if (mFill == 0) mFill = mBufferSize;
    if (unread != 0) std::memmove(mBuffer, mBuffer + mPosition, unread);
    const u32 want = mFill - unread;
    const u32 got = (mStream && want != 0) ? mStream->read(mBuffer + unread, want) : 0;
    // A stream that claims more than was asked is not believed.
    mFill = unread + (got < want ? got : want);
    mPosition = 0;
    return mFill != 0;
}

bool KzBufferedReader::have(u32 width) {
    if (mFill - mPosition >= width) return true;
    fill();
    return mFill - mPosition >= width;
}

u8 KzBufferedReader::readU8() {
    if (!have(1)) return 0;
    return mBuffer[mPosition++];
}

u16 KzBufferedReader::readU16() {
    if (!have(2)) return 0;
    const u16 v = static_cast<u16>(loadLE(mBuffer + mPosition, 2));
    mPosition += 2;
    return v;
}

u32 KzBufferedReader::readU32() {
    if (!have(4)) return 0;
    const u32 v = static_cast<u32>(loadLE(mBuffer + mPosition, 4));
    mPosition += 4;
    return v;
}

u64 KzBufferedReader::readU64() {
    if (!have(8)) return 0;
    const u64 v = loadLE(mBuffer + mPosition, 8);
    mPosition += 8;
    return v;
}

s16 KzBufferedReader::readS16() { return static_cast<s16>(readU16()); }
s32 KzBufferedReader::readS32() { return static_cast<s32>(readU32()); }
s64 KzBufferedReader::readS64() { return static_cast<s64>(readU64()); }

f32 KzBufferedReader::readF32() {
    const u32 bits = readU32();
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

f64 KzBufferedReader::readF64() {
    const u64 bits = readU64();
    f64 v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void KzBufferedReader::readVector3(f32* xyz) {
    if (!have(12)) {
        xyz[0] = xyz[1] = xyz[2] = 0.0f;
        return;
    }
    for (u32 i = 0; i < 3; ++i) {
        const u32 bits = static_cast<u32>(loadLE(mBuffer + mPosition + 4 * i, 4));
        std::memcpy(&xyz[i], &bits, 4);
    }
    mPosition += 12;
}

void KzBufferedReader::readVector4(f32* xyzw) {
    if (!have(16)) {
        xyzw[0] = xyzw[1] = xyzw[2] = xyzw[3] = 0.0f;
        return;
    }
    for (u32 i = 0; i < 4; ++i) {
        const u32 bits = static_cast<u32>(loadLE(mBuffer + mPosition + 4 * i, 4));
        std::memcpy(&xyzw[i], &bits, 4);
    }
    mPosition += 16;
}

u32 KzBufferedReader::read(void* dst, u32 n) {
    if (n == 0) return 0;
    u8* out = static_cast<u8*>(dst);
    if (static_cast<u64>(mPosition) + n < mFill) {
        std::memcpy(out, mBuffer + mPosition, n);
        mPosition += n;
        return n;
    }
    const u32 rest = mFill - mPosition;
    if (mFill == 0) mFill = mBufferSize;  // nothing buffered: aim for a full buffer
    if (rest != 0) std::memcpy(out, mBuffer + mPosition, rest);
    u32 direct = 0;
    if (mStream && n > rest) {
        direct = mStream->read(out + rest, n - rest);
        if (direct > n - rest) direct = n - rest;
    }
    const u32 level = mFill;
    const u32 got = (mStream && level != 0) ? mStream->read(mBuffer, level) : 0;
    mFill = got < level ? got : level;
    mPosition = 0;
    return rest + direct;
}

u32 KzBufferedReader::readString(char* dst, u32 size) {
    u32 stored = 0;
    for (;;) {
        if (!have(1)) break;  // end of the data ends the text
        const char c = static_cast<char>(mBuffer[mPosition++]);
        if (c == '\0') break;
        if (stored + 1 < size) dst[stored++] = c;
    }
    if (size != 0) dst[stored] = '\0';
    return stored;
}

void KzBufferedReader::skip(u32 n) {
    while (n != 0) {
        if (!have(1)) return;
        const u32 avail = mFill - mPosition;
        const u32 step = n < avail ? n : avail;
        mPosition += step;
        n -= step;
    }
}

u32 KzBufferedReader::seek(s32 offset, u32 origin) {
    if (!mStream) return 0;
    u32 result;
    if (origin == KzStream::FROM_CURRENT) {
        result = mStream->seek(static_cast<s32>(tell() + static_cast<u32>(offset)), KzStream::FROM_BEGIN);
    } else {
        result = mStream->seek(offset, origin);
    }
    mPosition = 0;
    mFill = 0;
    return result;
}

u32 KzBufferedReader::tell() { return (mStream ? mStream->tell() : 0) + mPosition - mFill; }

void KzBufferedReader::align(u32 n) {
    if (n == 0) return;
    const u32 misalign = tell() & (n - 1);
    if (misalign != 0) skip(n - misalign);
}
