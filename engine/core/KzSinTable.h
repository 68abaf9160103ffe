#pragma once
// The engine-wide sine table: 4,096 entries, entry i = sin(2 pi i / 4096).
// It is built at compile time, so readers running during static
// initialisation find it filled.
#include "engine/core/KzTypes.h"

constexpr u32 kSinTableSize = 4096;

const f32* sinTable();

// Table index of an angle already scaled to table units (radians x 4096 / 2 pi):
// rounded to nearest in single precision and taken modulo 4,096, so negative
// angles wrap.
u32 sinTableIndex(f32 scaledAngle);

// Sine through the table, rounded to the nearest entry.
f32 fastSin(f32 radians);
