#include "engine/core/KzStartupConstants.h"

#include <bit>
#include <climits>
#include <cmath>

namespace {
f32 fromBits(u32 bits) { return std::bit_cast<f32>(bits); }

// cos 5°: five degrees as a single-precision radian value, its cosine taken
// in double precision and rounded back to single precision.
f32 cosineOfFiveDegrees() {
    const f32 radians = 5.0f * (3.14159265358979323846f / 180.0f);
    return static_cast<f32>(std::cos(static_cast<double>(radians)));
}

// 1/√2: the square root of 2 rounded to single precision first.
f32 inverseRootTwo() {
    const f32 root = static_cast<f32>(std::sqrt(2.0));
    return 1.0f / root;
}
}  // namespace

s32 kInvalidHandleId = INT_MAX;

KzVec4f kCollisionHalf = {0.5f, 0.5f, 0.5f, 0.5f};
KzVec4f kCollisionEpsilon = {0x1p-23f, 0x1p-23f, 0x1p-23f, 0x1p-23f};

KzVec4u kPhysicsMaskAll = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
KzVec4u kPhysicsMaskXYZ = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
KzVec4u kPhysicsMaskXY = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
KzVec4u kPhysicsMaskY = {0, 0xFFFFFFFFu, 0, 0};
KzVec4u kPhysicsMaskZ = {0, 0, 0xFFFFFFFFu, 0};
KzVec4u kPhysicsMaskW = {0, 0, 0, 0xFFFFFFFFu};
KzVec4u kPhysicsMaskSelect = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
KzVec4u kPhysicsMaskSignXYZ = {0x80000000u, 0x80000000u, 0x80000000u, 0};
KzVec4u kPhysicsIntOneX = {1, 0, 0, 0};

KzVec4f kPhysicsZero = {0.0f, 0.0f, 0.0f, 0.0f};
KzVec4f kPhysicsOne = {1.0f, 1.0f, 1.0f, 1.0f};
KzVec4f kPhysicsUnitX = {1.0f, 0.0f, 0.0f, 0.0f};
KzVec4f kPhysicsUnitZ = {0.0f, 0.0f, 1.0f, 0.0f};
KzVec4f kPhysicsUnitW = {0.0f, 0.0f, 0.0f, 1.0f};
KzVec4f kPhysicsSmallCounts = {0.0f, 1.0f, 2.0f, 0.5f};
KzVec4f kPhysicsNearOne = {0x1p-23f, fromBits(0x3F800001u), fromBits(0x3F7FFFFEu), 0.0f};
KzVec4f kPhysicsCosine = {0.001f, 1.001f, cosineOfFiveDegrees(), 0.0f};
KzVec4f kPhysicsRoot = {0.5f, 3.0f, inverseRootTwo(), -0.0f};
