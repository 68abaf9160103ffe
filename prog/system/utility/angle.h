#pragma once
// Small angle and vector helpers of the game's maths. Radians; Y up, a yaw
// of 0 faces +Z (yaw = atan2(dx, dz)). Stateless and thread-safe.
#include "engine/core/KzVector3.h"

class uCoord;

namespace angle {
inline constexpr f32 PI = 3.1415927f;
inline constexpr f32 TWO_PI = 6.2831855f;
inline constexpr f32 INV_TWO_PI = 0.15915494f;
inline constexpr f32 ZERO_THRESHOLD = 1.1920929e-7f;
}  // namespace angle

// Into [-pi, pi] by whole turns; a non-finite angle gives 0.
f32 normalizeAngle(f32 a);
// Into [-pi, pi).
f32 wrapAngle(f32 a);
// The signed difference a - b the shorter way round, in [-pi, pi).
f32 subAngle(f32 a, f32 b);
// The yaw from one position towards another, in [-pi, pi).
f32 calcAngleY(const KzVector3& from, const KzVector3& to);
// The signed horizontal angle from the unit's facing (its rotation's Z axis)
// to the point: positive to the unit's left (a unit facing +Z turns towards
// +X by raising its yaw), 0 when the point stands above or below the unit.
f32 calcTurnAngleToPos(const uCoord* unit, const KzVector3& point);
bool isZeroVector3(f32 x, f32 y, f32 z);
bool isZeroVector2(f32 x, f32 y);
// Steps current towards target by step; true (and out = target) once it is
// reached. A step of 0 or less leaves out = current and answers false.
bool approachValue(f32* out, f32 current, f32 target, f32 step);
// (axis * sin(angle / 2), cos(angle / 2)); the axis is taken as it is.
KzVector3* setQuatAxisAngle(KzVector3* out, const KzVector3& axis, f32 angle);
// (cos(2 pi t) + 1) / 2: 1 at t = 0 and 1, 0 at t = 0.5.
f32 easeReturn(f32 t);
