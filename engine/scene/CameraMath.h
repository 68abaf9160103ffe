#pragma once
// Small geometry shared by the camera units and the game's cameras: the
// general 4x4 inverse they take of a view matrix, and the turn of a vector
// about an axis that their quaternion rotations amount to.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"

namespace CameraMath {

// The general inverse; the identity when the determinant is exactly 0.
KzMatrix inverse(const KzMatrix& m);

// v turned by `angle` radians about the unit axis `axis`, by the right-hand
// rule (what the row-vector matrix of the quaternion of half-angle angle / 2
// does). w of the result is 0.
KzVector3 rotateAbout(const KzVector3& v, const KzVector3& axis, f32 angle);

// a / |a|, or a itself when |a| is below the float epsilon.
KzVector3 normalizeOrKeep(const KzVector3& a);

// The view's eye position: minus the translation row times the transposed
// rotation.
KzVector3 eyeOfView(const KzMatrix& view);

}  // namespace CameraMath
