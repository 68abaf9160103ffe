#include "prog/game/math/GameMath.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzFatalError.h"
#include "engine/unit/uCoord.h"
#include "prog/system/utility/angle.h"

namespace {

// v / |v|, or v itself when its length is below epsilon.
KzVector3 gameMathNormalize(const KzVector3& v) {
    const f32 length = v.length();
    if (length < game_math::EPSILON) return v;
    return KzVector3(v.x / length, v.y / length, v.z / length, 0.0f);
}

}  // namespace

bool turnToward(uCoord* unit, const KzVector3& target, f32 maxStep, f32 thresholdDegrees) {
    KZ_ASSERT_MSG(unit != nullptr, "user is invalid pointer(%p)", static_cast<void*>(unit));
    const f32 c = calcTurnAngleToPos(unit, target);
    const f32 d = std::fabs(c);
    if (d <= thresholdDegrees * game_math::DEG_TO_RAD) return true;
    const f32 step = std::min(maxStep, d);
    KzVector3 angles = unit->getAngle();
    f32 yaw = c > 0.0f ? angles.y + step : angles.y - step;
    if (yaw > angle::PI) yaw -= angle::TWO_PI;
    if (yaw < -angle::PI) yaw += angle::TWO_PI;
    angles.y = yaw;
    unit->setAngle(angles);
    return false;
}

void makeLookMatrix(KzMatrix& out, const KzVector3& direction, const KzVector3& position) {
    KzVector3 forward(direction.x, direction.y, direction.z, 0.0f);
    const f32 length = forward.length();  // w is 0, so this is the four-component length
    if (length >= game_math::EPSILON) forward = forward * (1.0f / length);
    const KzVector3 side = gameMathNormalize(KzVector3(forward.z, 0.0f, -forward.x, 0.0f));
    const KzVector3 up = gameMathNormalize(forward.cross(side));
    const KzVector3 rows[4] = {side, up, forward, KzVector3(position.x, position.y, position.z, 1.0f)};
    for (u32 r = 0; r < 4; ++r) {
        out.m[r][0] = rows[r].x;
        out.m[r][1] = rows[r].y;
        out.m[r][2] = rows[r].z;
        out.m[r][3] = rows[r].w;
    }
}

void projectOnPlane(KzVector3& out, const KzVector3& normal, const KzVector3& planePoint, const KzVector3& point) {
    const KzVector3 n = gameMathNormalize(normal);
    const KzVector3 v = point - planePoint;
    const f32 h = v.length();
    f32 c = h >= game_math::EPSILON ? (v * (1.0f / h)).dot(n) : v.dot(n);
    c = std::clamp(c, -1.0f, 1.0f);
    out = point - n * (c * h);
    out.w = 0.0f;
}

f32 getSignedAngleOnPlane(const KzVector3& normal, const KzVector3& origin, const KzVector3& reference,
                          const KzVector3& point) {
    const KzVector3 r = gameMathNormalize(reference);
    KzVector3 q;
    projectOnPlane(q, normal, origin, point);
    const KzVector3 u = gameMathNormalize(q - origin);
    const f32 a = std::acos(std::clamp(u.dot(r), -1.0f, 1.0f));
    return normal.dot(r.cross(u)) < 0.0f ? -a : a;
}

f32 getYawToTarget(const KzVector3& position, const KzVector3& target, f32 yaw) {
    const f32 a = static_cast<f32>(std::atan2(static_cast<double>(target.x) - position.x,
                                              static_cast<double>(target.z) - position.z));
    return subAngle(wrapAngle(a), yaw);
}

bool isTargetInYawRange(const KzVector3& position, const KzVector3& target, f32 yaw, f32 halfRange) {
    const f32 d = getYawToTarget(position, target, yaw);
    return -halfRange <= d && d <= halfRange;
}

s32 getDirection4096(const KzMatrix& world, const KzVector3& vector) {
    f32 fx = world.m[2][0];
    f32 fz = world.m[2][2];
    f32 wx = -vector.x;
    f32 wz = -vector.z;
    const f32 fSq = fx * fx + fz * fz;
    const f32 wSq = wx * wx + wz * wz;
    if (fSq < game_math::EPSILON || wSq < game_math::EPSILON) return 0;
    const f32 fLength = std::sqrt(fSq);
    const f32 wLength = std::sqrt(wSq);
    fx /= fLength;
    fz /= fLength;
    wx /= wLength;
    wz /= wLength;
    const f32 k = fx * wx + fz * wz;
    f32 a;
    if (k < -1.0f) {
        a = angle::PI;
    } else if (k > 1.0f || k >= 0.99999988f) {
        return 0;
    } else {
        // Single precision throughout: acos(-1) as a float times 4096 / 2pi
        // is exactly 2048, where double precision falls just short.
        a = std::acos(k);
        if (fz * wx - fx * wz < 0.0f) a = -a;
    }
    return static_cast<s32>(std::trunc(a * 651.8986f)) & 0xFFF;
}
