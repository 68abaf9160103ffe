#pragma once
// range_check: index checks against a bound known at compile time.
#include <cstddef>

#include "prog/system/utility/check.h"

namespace utility {

inline constexpr const char* RANGE_CHECK_FILE = "prog/system/utility/range_check";

// Returns the index when it lies below I.
template <size_t I>
size_t range_check(size_t index) {
    UTILITY_CHECK(RANGE_CHECK_FILE, 122, index < I, "index < I");
    return index;
}

// Returns element `index` of a C array of I elements.
template <class T, size_t I>
T& range_check(T (&elements)[I], size_t index) {
    UTILITY_CHECK(RANGE_CHECK_FILE, 135, index < I, "index < I");
    return elements[index];
}

}  // namespace utility
