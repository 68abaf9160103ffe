#include "engine/core/KzBufferedWriter.h"

#include <cstring>
#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStream.h"

namespace {

KzAllocator* bufferedWriterTemporaryAllocator() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

}  // namespace

void* KzBufferedWriter::operator new(size_t size) {
    KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
    void* block = global ? global->alloc(size, 16) : nullptr;
    if (!block) throw std::bad_alloc();
    return block;
}

void KzBufferedWriter::operator delete(void* block) {
    if (KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL)) global->free(block);
}

KzBufferedWriter::KzBufferedWriter(KzStream* stream, u32 bufferSize, u32 pointerCapacity) : mStream(stream) {
    const u32 size = bufferSize < MIN_BUFFER_SIZE ? MIN_BUFFER_SIZE : bufferSize;
    KzAllocator* allocator = bufferedWriterTemporaryAllocator();
    if (allocator) {
        mBuffer = static_cast<u8*>(allocator->alloc(size, 16));
        if (pointerCapacity != 0) {
            mTable = static_cast<Entry*>(allocator->alloc(sizeof(Entry) * static_cast<size_t>(pointerCapacity), 16));
        }
    }
    // Without a buffer every value goes straight to the stream.
    mBufferSize = mBuffer ? size : 0;
    mCapacity = mTable ? pointerCapacity : 0;
}

KzBufferedWriter::~KzBufferedWriter() {
    flush();
    if (KzAllocator* allocator = bufferedWriterTemporaryAllocator()) {
        allocator->free(mBuffer);
        allocator->free(mTable);
    }
}

u32 KzBufferedWriter::flush() {
    const u32 held = mUsed;
    mUsed = 0;
    if (held == 0 || !mStream) return 0;
    return mStream->write(mBuffer, held);
}

u8* KzBufferedWriter::reserveBytes(u32 width) {
    if (mUsed + width > mBufferSize) flush();
    if (width > mBufferSize) return nullptr;
    u8* at = mBuffer + mUsed;
    mUsed += width;
    return at;
}

void KzBufferedWriter::store(u64 v, u32 width) {
    u8 bytes[8];
    for (u32 i = 0; i < width; ++i) bytes[i] = static_cast<u8>(v >> (8 * i));
    if (u8* at = reserveBytes(width)) {
        std::memcpy(at, bytes, width);
    } else if (mStream) {
        mStream->write(bytes, width);
    }
}

void KzBufferedWriterSwap::store(u64 v, u32 width) {
    u8 bytes[8];
    for (u32 i = 0; i < width; ++i) bytes[i] = static_cast<u8>(v >> (8 * (width - 1 - i)));
    if (u8* at = reserveBytes(width)) {
        std::memcpy(at, bytes, width);
    } else if (mStream) {
        mStream->write(bytes, width);
    }
}

void KzBufferedWriter::writeU16(u16 v) { store(v, 2); }
void KzBufferedWriter::writeU32(u32 v) { store(v, 4); }
void KzBufferedWriter::writeU64(u64 v) { store(v, 8); }
void KzBufferedWriter::writeS16(s16 v) { store(static_cast<u16>(v), 2); }
void KzBufferedWriter::writeS32(s32 v) { store(static_cast<u32>(v), 4); }
void KzBufferedWriter::writeS64(s64 v) { store(static_cast<u64>(v), 8); }

void KzBufferedWriter::writeF32(f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    store(bits, 4);
}

void KzBufferedWriter::writeF64(f64 v) {
    u64 bits;
    std::memcpy(&bits, &v, 8);
    store(bits, 8);
}

void KzBufferedWriter::writeU8(u8 v) {
    if (mUsed >= mBufferSize) flush();
    if (mBufferSize == 0) {
        if (mStream) mStream->write(&v, 1);
        return;
    }
    mBuffer[mUsed++] = v;
}

u32 KzBufferedWriter::write(const void* src, u32 n) {
    if (n == 0) return 0;
    if (static_cast<u64>(mUsed) + n >= mBufferSize) flush();
    if (n < mBufferSize) {
        std::memcpy(mBuffer + mUsed, src, n);
        mUsed += n;
        return n;
    }
    return mStream ? mStream->write(src, n) : 0;
}

void KzBufferedWriter::writeString(const char* text) {
    if (!text) text = "";
    write(text, static_cast<u32>(std::strlen(text)) + 1);
}

void KzBufferedWriter::writeVector3(const f32* xyz) {
    for (u32 i = 0; i < 3; ++i) writeF32(xyz[i]);
}

void KzBufferedWriter::writeVector4(const f32* xyzw) {
    for (u32 i = 0; i < 4; ++i) writeF32(xyzw[i]);
}

void KzBufferedWriter::align(u32 n) {
    if (n == 0) return;
    for (u32 misalign = tell() & (n - 1); misalign != 0 && misalign < n; ++misalign) writeU8(0);
}

u32 KzBufferedWriter::tell() { return (mStream ? mStream->tell() : 0) + mUsed; }

u32 KzBufferedWriter::seek(s32 offset, u32 origin) {
    flush();
    return mStream ? mStream->seek(offset, origin) : 0;
}

u32 KzBufferedWriter::getSize() { return mStream ? mStream->getSize() : 0; }

bool KzBufferedWriter::patchU32(u32 bufferOffset, u32 value) {
    if (static_cast<u64>(bufferOffset) + 4 > mUsed) return false;
    for (u32 i = 0; i < 4; ++i) mBuffer[bufferOffset + i] = static_cast<u8>(value >> (8 * i));
    return true;
}

bool KzBufferedWriterSwap::patchU32(u32 bufferOffset, u32 value) {
    if (static_cast<u64>(bufferOffset) + 4 > mUsed) return false;
    for (u32 i = 0; i < 4; ++i) mBuffer[bufferOffset + i] = static_cast<u8>(value >> (8 * (3 - i)));
    return true;
}

// ---- Records by format --------------------------------------------------------

const char* KzBufferedWriter::writeBitFields(u32 word, const char* group) {
    writeU32(word);
    const char* c = group + 1;
    while (*c && *c != '}') ++c;
    return *c ? c + 1 : c;
}

const char* KzBufferedWriterSwap::writeBitFields(u32 word, const char* group) {
    // Fields are taken from bit 0 up and placed from bit 31 down, so their
    // order reverses for the big-endian layout.
    u32 out = 0;
    u32 shift = 0;
    const char* c = group + 1;
    for (;;) {
        u32 width = 0;
        bool digits = false;
        while (*c >= '0' && *c <= '9') {
            if (width <= 32) width = width * 10 + static_cast<u32>(*c - '0');
            digits = true;
            ++c;
        }
        if (digits && width != 0 && shift < 32) {
            if (width > 32 - shift) width = 32 - shift;  // widths add up to at most 32
            const u32 mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
            const u32 field = (word >> shift) & mask;
            out |= field << (32 - shift - width);
            shift += width;
        }
        if (*c == '\0') break;
        if (*c++ == '}') break;
    }
    writeU32(out);
    return c;
}

void KzBufferedWriter::writeFormat(const void* record, const char* format, u32 count) {
    if (!record || !format) return;
    const u8* base = static_cast<const u8*>(record);
    for (u32 r = 0; r < count; ++r) {
        size_t at = 0;
        size_t align = 1;
        for (const char* c = format; *c;) {
            switch (*c) {
            case 'B': case 'b':
                writeU8(base[at]);
                at += 1;
                ++c;
                break;
            case 'W': case 'w': {
                u16 v;
                std::memcpy(&v, base + at, 2);
                writeU16(v);
                at += 2;
                ++c;
                break;
            }
            case 'D': case 'd': {
                u32 v;
                std::memcpy(&v, base + at, 4);
                writeU32(v);
                at += 4;
                ++c;
                break;
            }
            case 'Q': case 'q': {
                u64 v;
                std::memcpy(&v, base + at, 8);
                writeU64(v);
                at += 8;
                ++c;
                break;
            }
            case 'L': case 'l': {
                // A pointer field sits at its natural alignment in the record.
                at = (at + alignof(void*) - 1) & ~(alignof(void*) - 1);
                align = alignof(void*);
                const void* p;
                std::memcpy(&p, base + at, sizeof(p));
                writePointer(p);
                at += sizeof(p);
                ++c;
                break;
            }
            case '{': {
                u32 v;
                std::memcpy(&v, base + at, 4);
                c = writeBitFields(v, c);
                at += 4;
                break;
            }
            default:
                ++c;
                break;
            }
        }
        // Records with pointers are padded to the pointer alignment.
        at = (at + align - 1) & ~(align - 1);
        base += at;
    }
}

// ---- Pointer table and scopes ------------------------------------------------

u32 KzBufferedWriter::pushScope() {
    if (mDepth >= MAX_SCOPE_DEPTH || mRefusedScopes != 0) {
        ++mRefusedScopes;
        return NO_SCOPE;
    }
    Scope& next = mScopes[mDepth + 1];
    next = mScopes[mDepth];
    next.first = next.end;
    next.base = tell();
    ++mDepth;
    return next.base;
}

void KzBufferedWriter::popScope() {
    if (mRefusedScopes != 0) {
        --mRefusedScopes;
        return;
    }
    if (mDepth != 0) --mDepth;
}

bool KzBufferedWriter::writePointer(const void* p) {
    if (!p) {
        writeU32(0);
        return true;
    }
    const Scope& scope = mScopes[mDepth];
    for (u32 i = scope.first; i < scope.end; ++i) {
        if (mTable[i].pointer == p && !(mTable[i].offset & UNRESOLVED)) {
            writeU32(mTable[i].offset);
            return true;
        }
    }
    const u32 at = tell();
    bool recorded = false;
    if (scope.end < mCapacity && !(at & UNRESOLVED)) {
        mTable[mScopes[mDepth].end++] = {p, at | UNRESOLVED};
        recorded = true;
    }
    writeU32(0);
    return recorded;
}

bool KzBufferedWriter::registPointerTarget(const void* p) {
    if (!p) return false;
    const u32 target = tell();
    if (target & UNRESOLVED) return false;
    Scope& scope = mScopes[mDepth];
    const u32 value = target - scope.base;
    bool patched = false;
    bool known = false;
    for (u32 i = scope.first; i < scope.end; ++i) {
        Entry& e = mTable[i];
        if (e.pointer != p) continue;
        if (!(e.offset & UNRESOLVED)) {
            known = true;
            continue;
        }
        const u32 place = e.offset & ~UNRESOLVED;
        const u32 flushed = mStream ? mStream->tell() : 0;
        if (place >= flushed && patchU32(place - flushed, value)) {
            // still in the buffer
        } else {
            seek(static_cast<s32>(place), KzStream::FROM_BEGIN);
            writeU32(value);
            seek(static_cast<s32>(target), KzStream::FROM_BEGIN);
        }
        e.offset = value;
        patched = true;
    }
    if (patched) return true;
    if (known) return false;
    if (scope.end >= mCapacity) return false;
    mTable[scope.end++] = {p, target};
    return true;
}
