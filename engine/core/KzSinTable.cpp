#include "engine/core/KzSinTable.h"

#include <bit>
#include <cmath>

namespace {
// g++ evaluates the table at compile time; clang cannot evaluate sinl in a
// constant expression, so there the table is built at first use.
#if defined(__clang__)
#define KZ_SIN_TABLE_CONSTEXPR
#else
#define KZ_SIN_TABLE_CONSTEXPR constexpr
#endif
struct SinTable {
    f32 entries[kSinTableSize];
    KZ_SIN_TABLE_CONSTEXPR SinTable() : entries{} {
        // The angle step is 2 pi / 4096 with 2 pi taken as the float 6.2831855,
        // evaluated in extended precision and stored as float.
        for (u32 i = 0; i < kSinTableSize; ++i)
            entries[i] = static_cast<f32>(__builtin_sinl(static_cast<long double>(i) *
                                                         static_cast<long double>(6.2831855f) *
                                                         0.000244140625L));
    }
};
#if defined(__clang__)
const SinTable& sinTableData() {
    static const SinTable table;
    return table;
}
#define kSin sinTableData()
#else
constexpr SinTable kSin;
#endif

// 4096 / (2 pi) in single precision.
constexpr f32 kTableUnitsPerRadian = 651.8986f;
}  // namespace

const f32* sinTable() { return kSin.entries; }

u32 sinTableIndex(f32 scaledAngle) {
    // Adding 1.5 x 2^23 rounds to an integer in the low mantissa bits.
    const f32 biased = scaledAngle + 12582912.0f;
    return std::bit_cast<u32>(biased) & (kSinTableSize - 1);
}

f32 fastSin(f32 radians) { return kSin.entries[sinTableIndex(radians * kTableUnitsPerRadian)]; }
