#include "prog/system/utility/float16.h"

#include <cstring>

u16 packFloat16(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const u32 sign = bits >> 31;
    const s32 e = static_cast<s32>((bits >> 23) & 0xFF);
    const u32 mantissa = (bits >> 13) & 0x3FF;
    u32 field;
    if (e == 0) {
        field = 0;
    } else if (e == 255) {
        field = 31;
    } else {
        const s32 biased = e - 112;
        if (biased <= 0) return 0;
        // Beyond the field's range: saturate, so it still reads back as
        // infinity or NaN instead of wrapping to a small number.
        field = biased >= 31 ? 31u : static_cast<u32>(biased);
    }
    return static_cast<u16>(sign | (field << 1) | (mantissa << 6));
}

f32 unpackFloat16(u16 word) {
    const u32 sign = word & 1u;
    const u32 field = (word >> 1) & 31u;
    const u32 mantissa = static_cast<u32>(word >> 6) << 13;
    u32 exponent;
    if (field == 0) {
        exponent = 0;
    } else if (field == 31) {
        exponent = 255;
    } else {
        exponent = field + 112;
    }
    const u32 bits = (sign << 31) | (exponent << 23) | mantissa;
    f32 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
