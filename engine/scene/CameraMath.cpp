#include "engine/scene/CameraMath.h"

#include <cmath>

#include "engine/geometry/KzGeomMath.h"

namespace CameraMath {

// The geometry's cofactor inverse, identity for a singular matrix.
KzMatrix inverse(const KzMatrix& mat) { return kzgeom::cofactorInverseOrIdentity(mat); }

KzVector3 rotateAbout(const KzVector3& v, const KzVector3& k, f32 angle) {
    const f32 c = std::cos(angle);
    const f32 s = std::sin(angle);
    const KzVector3 r = v * c + k.cross(v) * s + k * (k.dot(v) * (1.0f - c));
    return {r.x, r.y, r.z, 0.0f};
}

KzVector3 normalizeOrKeep(const KzVector3& a) {
    const f32 length = a.length();
    if (length < 1.1920929e-7f) return {a.x, a.y, a.z, 0.0f};
    return a * (1.0f / length);
}

KzVector3 eyeOfView(const KzMatrix& v) {
    const auto& m = v.m;
    const f32 tx = m[3][0], ty = m[3][1], tz = m[3][2];
    return {-(tx * m[0][0] + ty * m[0][1] + tz * m[0][2]), -(tx * m[1][0] + ty * m[1][1] + tz * m[1][2]),
            -(tx * m[2][0] + ty * m[2][1] + tz * m[2][2]), 1.0f};
}

}  // namespace CameraMath
