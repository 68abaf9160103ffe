#pragma once
// array: N elements in place with checked indexing. An aggregate, so it is
// brace-initialised like a C array.
#include <cstddef>

#include "prog/system/utility/check.h"

namespace utility {

inline constexpr const char* ARRAY_FILE = "prog/system/utility/array";
// The condition as the check spells it; the quoted part is program text
// (code page 932): "an element out of range is being accessed".
inline constexpr const char* ARRAY_OUT_OF_RANGE =
    "(i < N) && \""
    "\x94\xCD\x88\xCD\x8A\x4F\x82\xCC\x97\x76\x91\x66\x82\xC9\x83\x41\x83\x4E\x83\x5A\x83\x58\x82\xB5\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB7\x81\x42"
    "\"";

template <class T, size_t N>
struct array {
    T elems_[N];

    T& operator[](size_t i) {
        UTILITY_CHECK(ARRAY_FILE, 54, i < N, ARRAY_OUT_OF_RANGE);
        return elems_[i];
    }
    const T& operator[](size_t i) const {
        UTILITY_CHECK(ARRAY_FILE, 55, i < N, ARRAY_OUT_OF_RANGE);
        return elems_[i];
    }
    static constexpr size_t size() { return N; }
    T* data() { return elems_; }
    const T* data() const { return elems_; }
    T* begin() { return elems_; }
    T* end() { return elems_ + N; }
    const T* begin() const { return elems_; }
    const T* end() const { return elems_ + N; }
};

}  // namespace utility
