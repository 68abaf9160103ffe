#pragma once
// scoped_array: sole owner of an array (new[]) and its element count. A size
// of 0 means "unknown": indexing then checks only the sign.
#include <cstddef>

#include "prog/system/utility/check.h"

namespace utility {

template <class T>
class scoped_array {
public:
    static constexpr const char* FILE_TEXT = "prog/system/utility/scoped_array";

    explicit scoped_array(T* p = nullptr, size_t size = 0) : ptr_(p), size_(p ? size : 0) {}
    ~scoped_array() { delete[] ptr_; }
    scoped_array(const scoped_array&) = delete;
    scoped_array& operator=(const scoped_array&) = delete;

    void reset(T* p = nullptr, size_t size = 0) {
        UTILITY_CHECK(FILE_TEXT, 48, p == nullptr || p != ptr_, "p == nullptr || p != ptr_");
        T* old = ptr_;
        ptr_ = p;
        size_ = p ? size : 0;
        delete[] old;
    }

    T& at(std::ptrdiff_t index) const {
        UTILITY_CHECK(FILE_TEXT, 54, ptr_ != nullptr, "ptr_ != nullptr");
        UTILITY_CHECK(FILE_TEXT, 55, index >= 0, "index >= 0");
        UTILITY_CHECK(FILE_TEXT, 56, size_ == 0 || index < static_cast<std::ptrdiff_t>(size_),
                      "size_ == 0 || index < static_cast<std::ptrdiff_t>(size_)");
        return ptr_[index];
    }
    T& operator[](std::ptrdiff_t index) const { return at(index); }

    T* get() const { return ptr_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_;
    size_t size_;
};

}  // namespace utility
