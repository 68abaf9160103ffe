// Overlaps of the triangle against points, rays, segments, boxes, other
// triangles and the vertical ray, with the crossing routines that also
// report where a ray or segment meets it.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

KzPlane planeOf(const KzTriangle& tri, const KzVector3& n) { return KzPlane{{n.x, n.y, n.z}, -n.dot(tri.p0)}; }

// A segment lying in the triangle's plane: it meets the triangle where it
// comes within reach of an edge, or where an end lies inside.
bool coplanarSegment(const KzTriangle& tri, const KzVector3& n, const KzLineSegment& seg, KzVector3* point) {
    const KzVector3 u = segmentDirection(seg, nullptr);
    const KzLineSegment edges[3] = {{tri.p0, tri.p1}, {tri.p1, tri.p2}, {tri.p0, tri.p2}};
    for (const KzLineSegment& e : edges) {
        f32 s = 0.0f;
        if (sqDistanceSegmentSegment(e, seg, nullptr, &s, NEAR_ZERO) < NEAR_ZERO) {
            *point = seg.p0 + u * s;
            return true;
        }
    }
    if (isInsideTriangle(tri, n, seg.p0)) {
        *point = point3(seg.p0);
        return true;
    }
    if (isInsideTriangle(tri, n, seg.p1)) {
        *point = point3(seg.p1);
        return true;
    }
    return false;
}

// 2D edge function of (x, z) against the edge a -> b in the x-z plane.
f32 edge2D(f32 ax, f32 az, f32 bx, f32 bz, f32 x, f32 z) { return (bz - az) * (x - ax) - (z - az) * (bx - ax); }

}  // namespace

bool isHitTrianglePoint(const KzTriangle& tri, const KzVector3& point, bool planeCheck, f32 tolerance) {
    const KzVector3 n = triangleNormal(tri);
    const KzVector3 q = point3(point);
    if (planeCheck && std::fabs(n.dot(q) - n.dot(tri.p0)) > tolerance) return false;
    return isInsideTriangle(tri, n, q);
}

bool intersectTriangleRay(const KzTriangle& tri, const KzRay& ray, KzVector3* point, f32* t) {
    *t = 0.0f;
    const KzVector3 n = triangleNormal(tri);
    const f32 k = ray.dir.dot(n);
    if (-PLANE_PARALLEL < k && k < PLANE_PARALLEL) {
        *t = FLT_MAX;
        return false;
    }
    const f32 s = n.dot(ray.from) - n.dot(tri.p0);
    *t = -s / k;
    if (*t < 0.0f) return false;
    *point = point3(ray.from + ray.dir * *t);
    return isInsideTriangle(tri, n, *point);
}

bool intersectTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg, KzVector3* point, f32* t) {
    *t = 0.0f;
    const KzVector3 n = triangleNormal(tri);
    const KzPlane plane = planeOf(tri, n);
    if (intersectLineSegmentPlane(seg, plane, t, EPSILON)) {
        *point = seg.p0 + segmentDirection(seg, nullptr) * *t;
        return isInsideTriangle(tri, n, *point);
    }
    if (*t != FLT_MAX) return false;
    if (std::fabs(heightOver(plane, seg.p0)) >= NEAR_ZERO) return false;
    return coplanarSegment(tri, n, seg, point);
}

bool intersectTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg, KzVector3* point) {
    f32 t = 0.0f;
    return intersectTriangleLineSegment(tri, seg, point, &t);
}

bool isHitTriangleRay(const KzTriangle& tri, const KzRay& ray) {
    KzVector3 p;
    f32 t = 0.0f;
    return intersectTriangleRay(tri, ray, &p, &t);
}

bool isHitTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg) {
    KzVector3 p;
    f32 t = 0.0f;
    return intersectTriangleLineSegment(tri, seg, &p, &t);
}

bool isHitTriangleAABB(const KzTriangle& tri, const KzAABB& box) {
    const KzVector3 c = (box.minpos + box.maxpos) * 0.5f;
    const KzVector3 h = point3(box.maxpos - c);
    const KzVector3 a[3] = {point3(tri.p0 - c), point3(tri.p1 - c), point3(tri.p2 - c)};
    const KzVector3 f[3] = {a[1] - a[0], a[2] - a[1], a[0] - a[2]};
    // The two vertices that project apart on the axis of edge i.
    const u32 pa[3] = {0, 0, 1};
    const u32 pb[3] = {2, 1, 2};
    for (u32 axis = 0; axis < 3; ++axis) {
        for (u32 i = 0; i < 3; ++i) {
            const KzVector3& e = f[i];
            KzVector3 l;
            f32 rho;
            if (axis == 0) {
                l = KzVector3(0.0f, -e.z, e.y, 0.0f);
                rho = h.y * std::fabs(l.y) + h.z * std::fabs(l.z);
            } else if (axis == 1) {
                l = KzVector3(e.z, 0.0f, -e.x, 0.0f);
                rho = h.x * std::fabs(l.x) + h.z * std::fabs(l.z);
            } else {
                l = KzVector3(-e.y, e.x, 0.0f, 0.0f);
                rho = h.x * std::fabs(l.x) + h.y * std::fabs(l.y);
            }
            const f32 x = l.dot(a[pa[i]]);
            const f32 y = l.dot(a[pb[i]]);
            if (std::min(x, y) > rho || -std::max(x, y) > rho) return false;
        }
    }
    for (u32 k = 0; k < 3; ++k) {
        const f32 v0 = (&tri.p0.x)[k];
        const f32 v1 = (&tri.p1.x)[k];
        const f32 v2 = (&tri.p2.x)[k];
        const f32 lo = std::min(v0, std::min(v1, v2));
        const f32 hi = std::max(v0, std::max(v1, v2));
        if (lo > (&box.maxpos.x)[k] || (&box.minpos.x)[k] > hi) return false;
    }
    return isHitAABBPlane(box, planeOf(tri, triangleNormal(tri)));
}

bool isHitTriangleOBB(const KzTriangle& tri, const KzOBB& box) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzTriangle local{inv.transformPoint(point3(tri.p0)), inv.transformPoint(point3(tri.p1)),
                           inv.transformPoint(point3(tri.p2))};
    return isHitTriangleAABB(local, KzAABB{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)});
}

bool isHitTriangleTriangle(const KzTriangle& a, const KzTriangle& b) {
    const KzVector3 nA = triangleNormal(a);
    const KzVector3 nB = triangleNormal(b);
    const KzLineSegment edgesB[3] = {{b.p0, b.p1}, {b.p0, b.p2}, {b.p1, b.p2}};
    // Nearly parallel (or a B that does not cross A's plane in two points):
    // the triangles meet where an edge of one meets the other. Both ways
    // round, so that a triangle lying wholly inside the other counts.
    auto edgesMeet = [&]() {
        KzVector3 p;
        for (const KzLineSegment& e : edgesB) {
            if (intersectTriangleLineSegment(a, e, &p)) return true;
        }
        const KzLineSegment edgesA[3] = {{a.p0, a.p1}, {a.p0, a.p2}, {a.p1, a.p2}};
        for (const KzLineSegment& e : edgesA) {
            if (intersectTriangleLineSegment(b, e, &p)) return true;
        }
        return false;
    };
    if (nA.dot(nB) >= 0.99999988f) return edgesMeet();
    const KzPlane planeA = planeOf(a, nA);
    const f32 d0 = heightOver(planeA, b.p0);
    const f32 d1 = heightOver(planeA, b.p1);
    const f32 d2 = heightOver(planeA, b.p2);
    if ((d0 > 0.0f && d1 > 0.0f && d2 > 0.0f) || (d0 < 0.0f && d1 < 0.0f && d2 < 0.0f)) return false;
    KzVector3 cross[2];
    u32 count = 0;
    for (const KzLineSegment& e : edgesB) {
        ClosestPointResult r = scratchRecord();
        if (segmentPlaneDistance(e, planeA, nullptr, &r, nullptr)) cross[count < 2 ? count++ : 1] = r.point;
    }
    if (count < 2) return edgesMeet();
    const KzVector3& O = cross[0];
    const KzVector3& P = cross[1];
    if (isInsideTriangle(a, nA, O) || isInsideTriangle(a, nA, P)) return true;
    const KzLineSegment edgesA[3] = {{a.p0, a.p1}, {a.p0, a.p2}, {a.p1, a.p2}};
    if ((P - O).lengthSq() < EPSILON) {
        for (const KzLineSegment& e : edgesA) {
            if (sqDistanceSegmentPoint(e, O, nullptr) < NEAR_ZERO) return true;
        }
        return false;
    }
    const KzLineSegment op{O, P};
    for (const KzLineSegment& e : edgesA) {
        if (sqDistanceSegmentSegment(e, op, nullptr, nullptr, NEAR_ZERO) < NEAR_ZERO) return true;
    }
    return false;
}

bool intersectRayYTriangle(const KzRayY& ray, const KzTriangle& tri, f32* t, ClosestPointResult* rr,
                           ClosestPointResult* rt) {
    const KzVector3 n = triangleNormal(tri);
    ClosestPointResult rec = scratchRecord();
    f32 param = 0.0f;
    if (!intersectRayYPlane(ray, planeOf(tri, n), &param, &rec, nullptr)) return false;
    const f32 x = rec.point.x;
    const f32 z = rec.point.z;
    if (edge2D(tri.p0.x, tri.p0.z, tri.p1.x, tri.p1.z, x, z) < 0.0f ||
        edge2D(tri.p1.x, tri.p1.z, tri.p2.x, tri.p2.z, x, z) < 0.0f ||
        edge2D(tri.p2.x, tri.p2.z, tri.p0.x, tri.p0.z, x, z) < 0.0f) {
        return false;
    }
    put(t, param);
    if (rr) rr->copyFrom(rec);
    if (rt) {
        rt->copyFrom(rec);
        rt->normal = -rec.normal;
    }
    return true;
}

bool isHitRayYTriangle(const KzRayY& ray, const KzTriangle& tri) {
    return intersectRayYTriangle(ray, tri, nullptr, nullptr, nullptr);
}

bool isHitPointTriangle2D(f32 x, f32 y, const f32 tri[6]) {
    return edge2D(tri[0], tri[1], tri[2], tri[3], x, y) >= 0.0f && edge2D(tri[2], tri[3], tri[4], tri[5], x, y) >= 0.0f &&
           edge2D(tri[4], tri[5], tri[0], tri[1], x, y) >= 0.0f;
}
