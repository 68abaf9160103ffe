#pragma once
// ScopedMemoryPtrDetail: owned memory from an engine allocator and its size in
// elements; indexing is checked and the memory goes back to the allocator it
// came from.
#include <cstddef>
#include <new>
#include <utility>

#include "engine/core/KzAllocator.h"
#include "prog/system/utility/check.h"

inline constexpr const char* SCOPED_MEMORY_PTR_FILE = "prog/game/utility/ScopedMemoryPtrDetail";

template <class T>
class ScopedMemoryPtrDetail {
public:
    ScopedMemoryPtrDetail() = default;
    ~ScopedMemoryPtrDetail() { reset(); }
    ScopedMemoryPtrDetail(const ScopedMemoryPtrDetail&) = delete;
    ScopedMemoryPtrDetail& operator=(const ScopedMemoryPtrDetail&) = delete;

    // Takes `size` value-initialised elements from the allocator of `category`;
    // false (and empty) when the heap cannot serve them.
    bool allocate(size_t size, u32 category = KzMemoryAllocator::GLOBAL) {
        reset();
        if (size == 0) return true;
        if (size > SIZE_MAX / sizeof(T)) return false;
        KzAllocator* allocator = getAllocator(category);
        void* block = allocator ? allocator->alloc(size * sizeof(T), 16) : nullptr;
        if (!block) return false;
        ptr_ = static_cast<T*>(block);
        for (size_t i = 0; i < size; ++i) new (ptr_ + i) T();
        size_ = size;
        allocator_ = allocator;
        return true;
    }

    void reset() {
        if (ptr_) {
            for (size_t i = size_; i-- > 0;) ptr_[i].~T();
            allocator_->free(ptr_);
        }
        ptr_ = nullptr;
        size_ = 0;
        allocator_ = nullptr;
    }

    T& operator[](size_t index) {
        UTILITY_CHECK(SCOPED_MEMORY_PTR_FILE, 62, index < size_, "index<size_");
        return ptr_[index];
    }
    const T& operator[](size_t index) const {
        UTILITY_CHECK(SCOPED_MEMORY_PTR_FILE, 63, index < size_, "index<size_");
        return ptr_[index];
    }
    T* get() const { return ptr_; }
    size_t size() const { return size_; }

private:
    T* ptr_ = nullptr;
    size_t size_ = 0;
    KzAllocator* allocator_ = nullptr;
};
