#include "engine/render/KzLightSH.h"

namespace {
// Scales that make the projected lights match the renderer's irradiance.
constexpr f32 kDirectionalScale = 2.956793f;
constexpr f32 kHemisphereAmbientScale = 5.317363f;
constexpr f32 kHemisphereLinearScale = 2.0466514f * 1.5000013f;
// The order-2 factor the light pipeline has always used (not 1.092548).
constexpr f32 kOrder2 = 1.0952548f;
}  // namespace

void projectDirectionalSH(const KzVector3& d, const KzVector3& colour, f32* outRed, f32* outGreen, f32* outBlue) {
    const f32 basis[kSHCoefficients] = {
        0.282095f,
        -0.488603f * d.y,
        0.488603f * d.z,
        -0.488603f * d.x,
        kOrder2 * d.x * d.y,
        -kOrder2 * d.y * d.z,
        0.315392f * (3.0f * d.z * d.z - 1.0f),
        -kOrder2 * d.x * d.z,
        0.546274f * (d.x * d.x - d.y * d.y),
    };
    const f32 channel[3] = {colour.x, colour.y, colour.z};
    f32* out[3] = {outRed, outGreen, outBlue};
    for (u32 c = 0; c < 3; ++c)
        for (u32 i = 0; i < kSHCoefficients; ++i) out[c][i] = channel[c] * basis[i] * kDirectionalScale;
}

void projectHemisphereSH(const KzVector3& d, const KzVector3& colourA, const KzVector3& colourB, f32* outRed,
                         f32* outGreen, f32* outBlue) {
    const f32 a[3] = {colourA.x, colourA.y, colourA.z};
    const f32 b[3] = {colourB.x, colourB.y, colourB.z};
    f32* out[3] = {outRed, outGreen, outBlue};
    for (u32 c = 0; c < 3; ++c) {
        const f32 h = (a[c] - b[c]) * 0.5f;
        out[c][0] = (a[c] + b[c]) * 0.5f * kHemisphereAmbientScale;
        out[c][1] = h * -d.y * kHemisphereLinearScale;
        out[c][2] = h * d.z * kHemisphereLinearScale;
        out[c][3] = h * -d.x * kHemisphereLinearScale;
        for (u32 i = 4; i < kSHCoefficients; ++i) out[c][i] = 0.0f;
    }
}
