#pragma once
// The engine's named colours (ABGR words: red in the low byte, alpha in the
// high byte) and the header word pair that 2D drawing units copy into each
// primitive record they build. A static initialiser makes every colour
// opaque before the program entry runs.
#include "engine/core/KzTypes.h"

namespace KzColors {
extern u32 red, green, blue, magenta, magenta2, cyan, yellow, white, black, grey, lightGrey, darkGrey, lightGreen,
    lightBlue, lightRed, darkGreen, darkBlue, darkRed, darkOrange, darkCyan, orange, deepPink, skyBlue, royalBlue,
    midnightBlue, indigo, navy, brown, crimson, forestGreen, seaGreen;
}  // namespace KzColors

// Default primitive header: bit 5 set in the first word (bits 0-5, 6-15,
// 16-25 and 26-31 are its fields), the second word 0. Users put their 10-bit
// value into bits 16-25 and their flags into the low bits of their copy.
extern u32 kDefaultPrimitiveHeader[2];
