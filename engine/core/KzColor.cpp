#include "engine/core/KzColor.h"

#include <algorithm>

void rgbToHsl(f32* out, const f32* in) {
    const f32 r = in[0], g = in[1], b = in[2], a = in[3];
    const f32 mx = std::max(r, std::max(g, b));
    const f32 mn = std::min(r, std::min(g, b));
    const f32 l = (mx + mn) / 2.0f;
    f32 h = 0.0f, s = 0.0f;
    if (mx != mn) {
        const f32 d = mx - mn;
        s = l < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = (b - r) / d + 2.0f;
        else
            h = (r - g) / d + 4.0f;
        if (h < 0.0f) h += 6.0f;
        if (h >= 6.0f) h -= 6.0f;
    }
    out[0] = h;
    out[1] = l;
    out[2] = s;
    out[3] = a;
}

namespace {
f32 hueValue(f32 m1, f32 m2, f32 h) {
    if (h < 0.0f) h += 6.0f;
    if (h >= 6.0f) h -= 6.0f;
    if (h < 1.0f) return m1 + (m2 - m1) * h;
    if (h < 3.0f) return m2;
    if (h < 4.0f) return m1 + (m2 - m1) * (4.0f - h);
    return m1;
}
}  // namespace

void hslToRgb(f32* out, const f32* in) {
    const f32 h = in[0], l = in[1], s = in[2], a = in[3];
    if (s == 0.0f) {
        out[0] = out[1] = out[2] = l;
        out[3] = a;
        return;
    }
    const f32 m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const f32 m1 = 2.0f * l - m2;
    out[0] = hueValue(m1, m2, h + 2.0f);
    out[1] = hueValue(m1, m2, h);
    out[2] = hueValue(m1, m2, h - 2.0f);
    out[3] = a;
}
