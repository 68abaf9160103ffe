#pragma once
// The 16-bit network float: IEEE half precision with the fields reordered
// (bit 0 sign, bits 1-5 exponent with bias 15, bits 6-15 the top 10 mantissa
// bits, truncated). Magnitudes below 2^-14 pack to positive zero; from 65536
// on they read back as infinity or NaN.
#include "engine/core/KzTypes.h"

u16 packFloat16(f32 value);
f32 unpackFloat16(u16 word);
