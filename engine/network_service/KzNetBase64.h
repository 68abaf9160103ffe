#pragma once
// Base64 text coding (RFC 4648 alphabet, "=" padding), as the store-lobby
// session keeps binary lobby data and the online service client needs it.
// Neither call writes a terminating zero; both answer the full length, so a
// call with a null output asks for the size.
#include "engine/core/KzTypes.h"

// Four characters per three bytes, the last group padded with "=". -1 for a
// null source or length 0. A character is stored only when its index is
// below outputSize.
s32 base64Encode(const void* source, u32 length, char* output, u32 outputSize);

// The bytes of the text, taken in groups of four ("=" and missing positions
// read as zero bits). -1 for a null text, length 0, or any character outside
// the alphabet and "=" (spaces and line breaks included). A byte is stored
// only when its index is below outputSize.
s32 base64Decode(const char* text, u32 length, void* output, u32 outputSize);
