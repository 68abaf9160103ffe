#pragma once
// Spherical-harmonic projection of simple lights, per colour channel, in the
// coefficient order (l0), (l1: y, z, x), (l2: xy, yz, 3z^2-1, xz, x^2-y^2).
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

constexpr u32 kSHCoefficients = 9;

// A directional light of `colour` (r, g, b in x, y, z) arriving along `direction`.
void projectDirectionalSH(const KzVector3& direction, const KzVector3& colour, f32* outRed, f32* outGreen,
                          f32* outBlue);

// A two-colour hemisphere light: colour A at the pole `direction`, colour B at
// the opposite pole.
void projectHemisphereSH(const KzVector3& direction, const KzVector3& colourA, const KzVector3& colourB,
                         f32* outRed, f32* outGreen, f32* outBlue);
