#pragma once
// Buffer arithmetic shared by the streams that keep their bytes in memory
// (the memory stream and the clipboard stream).
#include "engine/core/KzTypes.h"

#include <cstring>

#include "engine/core/KzAllocator.h"

namespace kzstream {

inline constexpr u64 MAX_STREAM_SIZE = 0xFFFFFFFFull;

inline KzAllocator* temporaryAllocator() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

// Moves a stream buffer into a new zero-filled block of `size` bytes, keeping
// its first `keep` bytes; null (old block untouched) when the heap refuses.
inline u8* reallocateBuffer(KzAllocator* allocator, u8* old, u64 size, u32 keep) {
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
inline bool seekWithin(u32& position, u32 size, s32 offset, u32 origin) {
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
inline u32 readFromBuffer(const u8* data, u32 dataSize, u32& position, void* out, u32 size) {
    const u32 left = dataSize - position;
    const u32 n = size < left ? size : left;
    if (n != 0) std::memcpy(out, data + position, n);
    position += n;
    return n;
}

}  // namespace kzstream
