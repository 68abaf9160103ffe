#pragma once
// unique_ptr: movable sole owner with checked access; the array form keeps
// its element count and checks every index against it.
#include <cstddef>
#include <utility>

#include "prog/system/utility/check.h"

namespace utility {

template <class T>
struct default_delete {
    void operator()(T* p) const { delete p; }
};
template <class T>
struct default_delete<T[]> {
    void operator()(T* p) const { delete[] p; }
};

inline constexpr const char* UNIQUE_PTR_FILE = "prog/system/utility/unique_ptr";

template <class T, class D = default_delete<T>>
class unique_ptr {
public:
    using pointer = T*;
    using element_type = T;

    unique_ptr() : ptr_(pointer()) {}
    explicit unique_ptr(pointer p) : ptr_(p) {}
    unique_ptr(unique_ptr&& o) noexcept : ptr_(o.release()) {}
    template <class U, class E>
    unique_ptr(unique_ptr<U, E>&& o) noexcept : ptr_(o.release()) {}
    ~unique_ptr() { reset(); }
    unique_ptr& operator=(unique_ptr&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    unique_ptr(const unique_ptr&) = delete;
    unique_ptr& operator=(const unique_ptr&) = delete;

    pointer release() {
        pointer p = ptr_;
        ptr_ = pointer();
        return p;
    }
    void reset(pointer p = pointer()) {
        pointer old = ptr_;
        ptr_ = p;
        if (old != pointer() && old != p) D()(old);
    }

    T& operator*() const {
        UTILITY_CHECK(UNIQUE_PTR_FILE, 265, ptr_ != pointer(), "ptr_ != pointer()");
        return *ptr_;
    }
    pointer operator->() const {
        UTILITY_CHECK(UNIQUE_PTR_FILE, 266, ptr_ != pointer(), "ptr_ != pointer()");
        return ptr_;
    }
    pointer get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != pointer(); }

private:
    pointer ptr_;
};

template <class T, class D>
class unique_ptr<T[], D> {
public:
    using pointer = T*;
    using element_type = T;

    unique_ptr() : ptr_(pointer()), size_(0) {}
    unique_ptr(pointer p, size_t size) : ptr_(p), size_(p ? size : 0) {}
    unique_ptr(unique_ptr&& o) noexcept : ptr_(o.ptr_), size_(o.size_) {
        o.ptr_ = pointer();
        o.size_ = 0;
    }
    ~unique_ptr() { reset(); }
    unique_ptr& operator=(unique_ptr&& o) noexcept {
        if (this != &o) {
            reset(o.ptr_, o.size_);
            o.ptr_ = pointer();
            o.size_ = 0;
        }
        return *this;
    }
    unique_ptr(const unique_ptr&) = delete;
    unique_ptr& operator=(const unique_ptr&) = delete;

    pointer release() {
        pointer p = ptr_;
        ptr_ = pointer();
        size_ = 0;
        return p;
    }
    void reset(pointer p = pointer(), size_t size = 0) {
        pointer old = ptr_;
        ptr_ = p;
        size_ = p ? size : 0;
        if (old != pointer() && old != p) D()(old);
    }

    T& operator[](size_t i) const {
        UTILITY_CHECK(UNIQUE_PTR_FILE, 404, ptr_ != pointer() && size_ > i, "ptr_ != pointer() && size_ > i");
        return ptr_[i];
    }
    pointer get() const { return ptr_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return ptr_ != pointer(); }

private:
    pointer ptr_;
    size_t size_;
};

}  // namespace utility
