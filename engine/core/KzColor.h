#pragma once
// Colour conversion between RGB and hue/lightness/saturation. Both forms are
// four floats: (red, green, blue, alpha) and (hue, lightness, saturation,
// alpha). Hue runs from 0 up to but excluding 6, one unit per sixth of the
// colour circle (0 red, 2 green, 4 blue). out may be the same array as in.
#include "engine/core/KzTypes.h"

void rgbToHsl(f32* out, const f32* in);
void hslToRgb(f32* out, const f32* in);
