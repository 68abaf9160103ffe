#pragma once
// Small builders and checks shared by the geometry tests.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzGeomPrimitives.h"

namespace geomtest {

inline KzVector3 v(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }
inline KzSphere sphere(f32 x, f32 y, f32 z, f32 r) { return KzSphere{KzVector3(x, y, z, r)}; }
inline KzCapsule capsule(const KzVector3& p0, const KzVector3& p1, f32 r) {
    KzCapsule c;
    c.p0 = p0;
    c.p1 = p1;
    c.r = r;
    return c;
}
inline KzAABB box(const KzVector3& lo, const KzVector3& hi) { return KzAABB{lo, hi}; }
inline KzAABB box(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) { return box(v(x0, y0, z0), v(x1, y1, z1)); }
inline KzPlane plane(f32 nx, f32 ny, f32 nz, f32 d) { return KzPlane{{nx, ny, nz}, d}; }

// A record whose every field holds a value no test writes, so a field a
// path leaves alone shows.
inline ClosestPointResult untouched() {
    ClosestPointResult r;
    r.point = KzVector3(77.0f, 77.0f, 77.0f, 0.0f);
    r.normal = KzVector3(77.0f, 77.0f, 77.0f, 0.0f);
    r.distance = 77.0f;
    r.param = 77.0f;
    r.hit = 7;
    return r;
}

inline bool isUntouched(const ClosestPointResult& r) {
    return r.point.x == 77.0f && r.normal.x == 77.0f && r.distance == 77.0f && r.param == 77.0f && r.hit == 7;
}

// The vectors agree within tol on x, y, z, and w is 0.
inline ::testing::AssertionResult near(const KzVector3& a, const KzVector3& b, f32 tol = 1e-5f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol && a.w == 0.0f) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", w " << a.w
                                         << ") is not (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// The whole record: point, normal, distance, param and hit.
inline ::testing::AssertionResult isRecord(const ClosestPointResult& r, const KzVector3& point,
                                           const KzVector3& normal, f32 distance, f32 param, bool hit,
                                           f32 tol = 1e-5f) {
    auto p = near(r.point, point, tol);
    if (!p) return p << " (point)";
    auto n = near(r.normal, normal, tol);
    if (!n) return n << " (normal)";
    if (std::fabs(r.distance - distance) > tol) {
        return ::testing::AssertionFailure() << "distance " << r.distance << " is not " << distance;
    }
    if (std::fabs(r.param - param) > tol) {
        return ::testing::AssertionFailure() << "param " << r.param << " is not " << param;
    }
    if (r.hit != (hit ? 1 : 0)) return ::testing::AssertionFailure() << "hit " << int(r.hit) << " is not " << hit;
    return ::testing::AssertionSuccess();
}

// Every field the same, bit for bit where it matters: x, y, z of both
// vectors, distance, param and hit.
inline ::testing::AssertionResult sameRecord(const ClosestPointResult& a, const ClosestPointResult& b) {
    if (a.point.x == b.point.x && a.point.y == b.point.y && a.point.z == b.point.z && a.normal.x == b.normal.x &&
        a.normal.y == b.normal.y && a.normal.z == b.normal.z && a.distance == b.distance && a.param == b.param &&
        a.hit == b.hit) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "records differ: point (" << a.point.x << ", " << a.point.y << ", "
                                         << a.point.z << ") / (" << b.point.x << ", " << b.point.y << ", " << b.point.z
                                         << "), distance " << a.distance << " / " << b.distance << ", param " << a.param
                                         << " / " << b.param << ", hit " << int(a.hit) << " / " << int(b.hit);
}

}  // namespace geomtest
