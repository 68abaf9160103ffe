#include "engine/core/KzColor.h"

#include <gtest/gtest.h>

TEST(KzColor, RgbToHslOfKnownColours) {
    struct Case {
        f32 rgb[4];
        f32 hsl[4];
    };
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 0.5f, 1, 1}},          // red
        {{0, 1, 0, 0.5f}, {2, 0.5f, 1, 0.5f}},    // green, alpha copied
        {{0, 0, 1, 0}, {4, 0.5f, 1, 0}},          // blue
        {{1, 0, 1, 1}, {5, 0.5f, 1, 1}},          // magenta: negative hue wraps by 6
        {{0.5f, 0.5f, 0.5f, 1}, {0, 0.5f, 0, 1}}, // grey
        {{1, 0.5f, 0.5f, 1}, {0, 0.75f, 1, 1}},   // light: saturation from 2 - max - min
        {{0.2f, 0.1f, 0.1f, 1}, {0, 0.15f, 1.0f / 3.0f, 1}},
    };
    for (const Case& c : cases) {
        f32 out[4];
        rgbToHsl(out, c.rgb);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.hsl[i], 1e-6f) << c.rgb[0] << c.rgb[1] << c.rgb[2] << " " << i;
    }
}

TEST(KzColor, HslToRgbInvertsRgbToHsl) {
    const f32 colours[][4] = {{1, 0, 0, 1},          {0.2f, 0.4f, 0.8f, 0.3f}, {0.9f, 0.7f, 0.1f, 1},
                              {0.1f, 0.8f, 0.75f, 0}, {0.6f, 0.2f, 0.9f, 1},    {0.3f, 0.3f, 0.3f, 0.7f}};
    for (const auto& c : colours) {
        f32 hsl[4], rgb[4];
        rgbToHsl(hsl, c);
        hslToRgb(rgb, hsl);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(rgb[i], c[i], 1e-5f) << i;
    }
}

TEST(KzColor, ConvertsInPlace) {
    f32 c[4] = {0, 0, 1, 0.25f};
    rgbToHsl(c, c);
    EXPECT_FLOAT_EQ(c[0], 4.0f);
    hslToRgb(c, c);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
}
