#pragma once
// The game's shared vector and angle helpers: turning a unit toward a point at
// a limited rate, a facing matrix, projection onto a plane, signed angles on a
// plane, yaw differences to a target and a coarse direction in 4096ths of a
// turn. Radians; yaw turns about the world's y axis; the horizontal plane is
// xz. A vector shorter than the single-precision epsilon is treated as zero
// and left unnormalised, so nothing here divides by a vanishing length.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"

class uCoord;

namespace game_math {
inline constexpr f32 EPSILON = 1.1920929e-7f;
inline constexpr f32 DEG_TO_RAD = 0.017453292f;
}  // namespace game_math

// Turns the unit's yaw toward the target by at most maxStep; true (and no
// turn) when the target already lies within thresholdDegrees of its facing.
// A null unit stops the program.
bool turnToward(uCoord* unit, const KzVector3& target, f32 maxStep, f32 thresholdDegrees);
// Rows: side, up, forward (the direction), position.
void makeLookMatrix(KzMatrix& out, const KzVector3& direction, const KzVector3& position);
// The point moved onto the plane through planePoint with the given normal.
void projectOnPlane(KzVector3& out, const KzVector3& normal, const KzVector3& planePoint, const KzVector3& point);
// The angle from the reference direction to the point as seen from origin on
// the plane of the normal; negative when it turns against the normal.
f32 getSignedAngleOnPlane(const KzVector3& normal, const KzVector3& origin, const KzVector3& reference,
                          const KzVector3& point);
// The yaw to turn by from `yaw` to face the target, in [-pi, pi).
f32 getYawToTarget(const KzVector3& position, const KzVector3& target, f32 yaw);
bool isTargetInYawRange(const KzVector3& position, const KzVector3& target, f32 yaw, f32 halfRange);
// The direction of -vector against the world's forward row in the xz plane,
// in 4096ths of a turn: 0 straight ahead, 1024 and 3072 the quarter turns.
s32 getDirection4096(const KzMatrix& world, const KzVector3& vector);
