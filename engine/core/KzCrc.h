#pragma once
#include "engine/core/KzTypes.h"

// The CRC-32 step over a zero-terminated text: reflected IEEE polynomial,
// bytes taken as they are, no final inversion. Callers start at 0xFFFFFFFF.
u32 crc32Text(const char* text, u32 start);

// The same step over a byte block of known length.
u32 crc32Bytes(const void* data, size_t size, u32 start);

// The 256-entry table of the reflected IEEE CRC-32.
const u32* crc32Table();
