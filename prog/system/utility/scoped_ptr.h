#pragma once
// scoped_ptr: sole owner of one object; the object is deleted through its
// deleting destructor (class-level delete, so it returns to its class heap).
#include "prog/system/utility/check.h"

namespace utility {

template <class T>
class scoped_ptr {
public:
    static constexpr const char* FILE_TEXT = "prog/system/utility/scoped_ptr";

    explicit scoped_ptr(T* p = nullptr) : ptr_(p) {}
    ~scoped_ptr() { delete ptr_; }
    scoped_ptr(const scoped_ptr&) = delete;
    scoped_ptr& operator=(const scoped_ptr&) = delete;

    // Takes p; the old object is deleted. Resetting to the held pointer is a fault.
    void reset(T* p = nullptr) {
        UTILITY_CHECK(FILE_TEXT, 42, p == nullptr || p != ptr_, "p == nullptr || p != ptr_");
        T* old = ptr_;
        ptr_ = p;
        delete old;
    }

    T* get() const {
        UTILITY_CHECK(FILE_TEXT, 48, ptr_ != nullptr, "ptr_ != nullptr");
        return ptr_;
    }
    T* operator->() const { return get(); }
    T& operator*() const {
        UTILITY_CHECK(FILE_TEXT, 54, ptr_ != nullptr, "ptr_ != nullptr");
        return *ptr_;
    }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_;
};

}  // namespace utility
