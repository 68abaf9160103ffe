#include "prog/system/utility/angle.h"

#include <algorithm>
#include <cmath>

#include "engine/unit/uCoord.h"

using namespace angle;

f32 normalizeAngle(f32 a) {
    if (!std::isfinite(a)) return 0.0f;
    while (a > PI) a -= TWO_PI;
    while (a < -PI) a += TWO_PI;
    return a;
}

f32 wrapAngle(f32 a) {
    f32 r = a - std::trunc(a * INV_TWO_PI) * TWO_PI;
    if (a < 0.0f) r += TWO_PI;
    if (r >= PI) r -= TWO_PI;
    return r;
}

f32 subAngle(f32 a, f32 b) {
    f32 d = a - b;
    if (d <= -PI) {
        d += TWO_PI;
    } else if (d >= PI) {
        d -= TWO_PI;
    }
    return wrapAngle(d);
}

f32 calcAngleY(const KzVector3& from, const KzVector3& to) {
    return wrapAngle(std::atan2(to.x - from.x, to.z - from.z));
}

f32 calcTurnAngleToPos(const uCoord* unit, const KzVector3& point) {
    f32 dx = point.x - unit->mPos.x;
    f32 dz = point.z - unit->mPos.z;
    const f32 dLengthSq = dx * dx + dz * dz;
    if (dLengthSq < ZERO_THRESHOLD) return 0.0f;
    const f32 dLength = std::sqrt(dLengthSq);
    dx /= dLength;
    dz /= dLength;
    const KzVector3& q = unit->mQuat;
    f32 fx = 2.0f * (q.x * q.z + q.y * q.w);
    f32 fy = 2.0f * (q.y * q.z - q.x * q.w);
    f32 fz = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    const f32 fLength = std::sqrt(fx * fx + fy * fy + fz * fz);
    if (fLength >= ZERO_THRESHOLD) {
        fx /= fLength;
        fz /= fLength;
    }
    const f32 c = fx * dx + fz * dz;
    if (std::isnan(c)) return 0.0f;
    const f32 a = std::acos(std::clamp(c, -1.0f, 1.0f));
    return dz * fx - fz * dx > 0.0f ? -a : a;
}

bool isZeroVector3(f32 x, f32 y, f32 z) { return x * x + y * y + z * z < ZERO_THRESHOLD; }

bool isZeroVector2(f32 x, f32 y) { return x * x + y * y < ZERO_THRESHOLD; }

bool approachValue(f32* out, f32 current, f32 target, f32 step) {
    f32 result;
    bool reached;
    if (step <= 0.0f) {
        result = current;
        reached = false;
    } else if (current < target) {
        reached = target <= current + step;
        result = reached ? target : current + step;
    } else {
        reached = target >= current - step;
        result = reached ? target : current - step;
    }
    if (out) *out = result;
    return reached;
}

KzVector3* setQuatAxisAngle(KzVector3* out, const KzVector3& axis, f32 angle) {
    const f32 s = std::sin(angle * 0.5f);
    *out = KzVector3(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    return out;
}

f32 easeReturn(f32 t) { return (std::cos(TWO_PI * t) + 1.0f) * 0.5f; }
