#include "engine/core/KzColorConstants.h"

namespace {
constexpr u32 rgb(u32 r, u32 g, u32 b) { return r | (g << 8) | (b << 16); }
}  // namespace

namespace KzColors {
// Stored without alpha; the initialiser below adds it.
u32 red = rgb(255, 0, 0), green = rgb(0, 255, 0), blue = rgb(0, 0, 255), magenta = rgb(255, 0, 255),
    magenta2 = rgb(255, 0, 255), cyan = rgb(0, 255, 255), yellow = rgb(255, 255, 0), white = rgb(255, 255, 255),
    black = rgb(0, 0, 0), grey = rgb(128, 128, 128), lightGrey = rgb(192, 192, 192), darkGrey = rgb(64, 64, 64),
    lightGreen = rgb(64, 255, 64), lightBlue = rgb(64, 64, 255), lightRed = rgb(255, 64, 64),
    darkGreen = rgb(0, 100, 0), darkBlue = rgb(0, 0, 139), darkRed = rgb(139, 0, 0), darkOrange = rgb(255, 140, 0),
    darkCyan = rgb(0, 139, 139), orange = rgb(255, 165, 0), deepPink = rgb(255, 20, 147),
    skyBlue = rgb(135, 206, 235), royalBlue = rgb(65, 105, 225), midnightBlue = rgb(25, 25, 112),
    indigo = rgb(75, 0, 130), navy = rgb(0, 0, 128), brown = rgb(165, 42, 42), crimson = rgb(220, 20, 60),
    forestGreen = rgb(34, 139, 34), seaGreen = rgb(46, 139, 87);
}  // namespace KzColors

u32 kDefaultPrimitiveHeader[2] = {0, 0};

namespace {
struct ColorInitialiser {
    ColorInitialiser() {
        using namespace KzColors;
        u32* all[] = {&red,       &green,     &blue,         &magenta,  &magenta2,    &cyan,       &yellow,
                      &white,     &black,     &grey,         &lightGrey, &darkGrey,   &lightGreen, &lightBlue,
                      &lightRed,  &darkGreen, &darkBlue,     &darkRed,  &darkOrange,  &darkCyan,   &orange,
                      &deepPink,  &skyBlue,   &royalBlue,    &midnightBlue, &indigo,  &navy,       &brown,
                      &crimson,   &forestGreen, &seaGreen};
        for (u32* colour : all) *colour |= 0xFF000000u;
        // Bit 5 set, bits 6-15 and 26-31 cleared.
        kDefaultPrimitiveHeader[0] = (kDefaultPrimitiveHeader[0] | 0x20u) & ~0xFC00FFC0u;
    }
} gColorInitialiser;
}  // namespace
