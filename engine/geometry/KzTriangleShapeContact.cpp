// Contacts of the triangle against a segment, a capsule, a ray and the
// axis-aligned and oriented boxes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

KzPlane trianglePlane(const KzTriangle& tri) {
    const KzVector3 n = triangleNormal(tri);
    return KzPlane{{n.x, n.y, n.z}, -n.dot(tri.p0)};
}

// The edge of an edge region (1: p0-p1, 2: p2-p0, 4: p1-p2).
KzLineSegment triangleShapeContactRegionEdge(const KzTriangle& tri, u32 region) {
    switch (region) {
        case 1: return KzLineSegment{tri.p0, tri.p1};
        case 2: return KzLineSegment{tri.p2, tri.p0};
        default: return KzLineSegment{tri.p1, tri.p2};
    }
}

bool triangleShapeContactIsVertexRegion(u32 region) { return region == 3 || region == 5 || region == 6; }

const KzVector3& triangleShapeContactRegionVertex(const KzTriangle& tri, u32 region) {
    return region == 3 ? tri.p0 : (region == 5 ? tri.p1 : tri.p2);
}

// The two edges meeting at a vertex region, in the order they are tried.
void vertexEdges(const KzTriangle& tri, u32 region, KzLineSegment out[2]) {
    const KzLineSegment e01{tri.p0, tri.p1};
    const KzLineSegment e20{tri.p2, tri.p0};
    const KzLineSegment e12{tri.p1, tri.p2};
    if (region == 3) {
        out[0] = e01;
        out[1] = e20;
    } else if (region == 5) {
        out[0] = e01;
        out[1] = e12;
    } else {
        out[0] = e20;
        out[1] = e12;
    }
}

// The segment against the triangle: in its plane, crossing it, or apart.
// Writes the triangle-side record and the segment's parameter (a distance
// along it); true only from the in-plane and crossing cases.
bool triangleSegment(const KzTriangle& tri, const KzLineSegment& seg, ClosestPointResult* rt, f32* param,
                     bool edgeFlag) {
    const KzVector3 u = segmentDirection(seg, nullptr);
    const KzPlane plane = trianglePlane(tri);
    const KzVector3 n = normalOf(plane);
    f32 d0 = heightOver(plane, seg.p0);
    f32 d1 = heightOver(plane, seg.p1);
    if (std::fabs(n.dot(u)) < NEAR_ZERO && std::min(std::fabs(d0), std::fabs(d1)) < NEAR_ZERO) {
        return calcContactTriangleLineSegmentInPlane(tri, seg, plane, &d0, &d1, rt, param);
    }
    if (isHitTriangleLineSegment(tri, seg)) {
        return calcContactTriangleLineSegmentCrossing(tri, seg, plane, &d0, &d1, rt, param, edgeFlag);
    }
    ClosestPointResult rec = scratchRecord();
    f32 s = 0.0f;
    intersectPlaneLineSegment(plane, seg, d0, d1, &rec, &s, true);
    const u32 region = classifyTriangleRegion(tri, rec.point);
    if (region == 0) {
        if (rt) rt->copyFrom(rec);
        put(param, s);
        return false;
    }
    KzLineSegment edge;
    f32 d2 = 0.0f;
    f32 ts = 0.0f;
    f32 te = 0.0f;
    if (triangleShapeContactIsVertexRegion(region)) {
        KzLineSegment both[2];
        vertexEdges(tri, region, both);
        f32 tsA = 0.0f;
        f32 teA = 0.0f;
        const f32 dA = sqDistanceSegmentSegment(seg, both[0], &tsA, &teA, NEAR_ZERO);
        const f32 dB = sqDistanceSegmentSegment(seg, both[1], &ts, &te, NEAR_ZERO);
        edge = both[1];
        d2 = dB;
        if (dB > dA) {
            edge = both[0];
            d2 = dA;
            ts = tsA;
            te = teA;
        }
    } else {
        edge = triangleShapeContactRegionEdge(tri, region);
        d2 = sqDistanceSegmentSegment(seg, edge, &ts, &te, NEAR_ZERO);
    }
    const KzVector3 S = seg.p0 + u * ts;
    const KzVector3 E = edge.p0 + segmentDirection(edge, nullptr) * te;
    const KzVector3 v = S - E;
    setRecord(rt, E, unitOrSelf(v), std::sqrt(d2), 0.0f, false);
    put(param, ts);
    return false;
}

KzVector3 minOf(const KzTriangle& t) {
    return KzVector3(std::min(t.p0.x, std::min(t.p1.x, t.p2.x)), std::min(t.p0.y, std::min(t.p1.y, t.p2.y)),
                     std::min(t.p0.z, std::min(t.p1.z, t.p2.z)), 0.0f);
}
KzVector3 maxOf(const KzTriangle& t) {
    return KzVector3(std::max(t.p0.x, std::max(t.p1.x, t.p2.x)), std::max(t.p0.y, std::max(t.p1.y, t.p2.y)),
                     std::max(t.p0.z, std::max(t.p1.z, t.p2.z)), 0.0f);
}

}  // namespace

// ---- segment and capsule ------------------------------------------------------------------------

bool calcContactTriangleLineSegment(const KzTriangle& tri, const KzLineSegment& seg, ClosestPointResult* rt,
                                    f32* param) {
    return triangleSegment(tri, seg, rt, param, false);
}

bool calcContactTriangleCapsule(const KzTriangle& tri, const KzCapsule& capsule, ClosestPointResult* rt,
                                ClosestPointResult* rc) {
    const KzLineSegment axis{capsule.p0, capsule.p1};
    if ((axis.p1 - axis.p0).lengthSq() < NEAR_ZERO) {
        return calcContactTriangleSphere(tri, KzSphere{KzVector3(capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r)},
                                         rt, rc);
    }
    ClosestPointResult T = scratchRecord();
    f32 s = 0.0f;
    triangleSegment(tri, axis, &T, &s, true);
    const f32 sep = T.distance - capsule.r;
    const bool hit = T.distance < capsule.r;
    const KzVector3 u = segmentDirection(axis, nullptr);
    setRecord(rt, T.point, T.normal, sep, T.param, hit);
    setRecord(rc, axis.p0 + u * s - T.normal * capsule.r, -T.normal, sep, 0.0f, hit);
    return hit;
}

// ---- ray ------------------------------------------------------------------------------------------

bool calcContactTriangleRay(const KzTriangle& tri, const KzRay& ray, ClosestPointResult* record, f32* t) {
    const KzPlane plane = trianglePlane(tri);
    f32 s = 0.0f;
    if (!intersectRayPlaneContact(ray, plane, &s, nullptr, nullptr)) {
        put(t, 0.0f);
        return calcContactTrianglePoint(tri, ray.from, record);
    }
    const KzVector3 p = point3(ray.from + ray.dir * s);
    f32 w[3];
    const u32 region = classifyTriangleBarycentric(tri, p, &w[0], &w[1], &w[2]);
    put(t, s);
    if (!record) return region == 0;
    const KzVector3* v[3] = {&tri.p0, &tri.p1, &tri.p2};
    if (region == 0) {
        // Depth toward the edge that leaves out the vertex of smallest
        // weight, or back along the ray when that is shorter.
        const u32 first = w[0] > w[1] ? 0 : 1;
        const u32 other = 1 - first;
        const u32 second = w[other] > w[2] ? other : 2;
        const KzLineSegment edge{*v[first], *v[second]};
        KzVector3 e;
        KzVector3 off;
        f32 te = 0.0f;
        const f32 q2 = closestPointSegmentPoint(edge, p, &off, &e, &te);
        if (q2 > s * s) {
            setRecord(record, p, ray.dir, -s, 0.0f, true);
        } else {
            const f32 length = std::sqrt(q2);
            setRecord(record, e, length < EPSILON ? -off : off * (-1.0f / length), -length, 0.0f, true);
        }
    } else if (triangleShapeContactIsVertexRegion(region)) {
        const KzVector3& vertex = triangleShapeContactRegionVertex(tri, region);
        f32 sv = 0.0f;
        sqDistanceRayPoint(ray, vertex, &sv);
        const KzVector3 l = ray.from + ray.dir * sv;
        setRecord(record, l, unitOrSelf(vertex - l), (vertex - l).length(), 0.0f, false);
    } else {
        const KzLineSegment edge = triangleShapeContactRegionEdge(tri, region);
        f32 te = 0.0f;
        f32 sr = 0.0f;
        sqDistanceRaySegment(ray, edge, &sr, &te, NEAR_ZERO);
        const KzVector3 e = edge.p0 + unitOrSelf(edge.p1 - edge.p0) * te;
        const KzVector3 l = ray.from + ray.dir * sr;
        setRecord(record, l, unitOrSelf(e - l), (e - l).length(), 0.0f, false);
    }
    return region == 0;
}

// ---- boxes ----------------------------------------------------------------------------------------

bool closestPointTriangleAABB(const KzTriangle& tri, const KzAABB& box, ClosestPointResult* rT,
                              ClosestPointResult* rB) {
    const KzPlane plane = trianglePlane(tri);
    ClosestPointResult recB = scratchRecord();
    ClosestPointResult recP = scratchRecord();
    calcContactAABBPlane(box, plane, &recB, &recP, false);
    const u32 region = classifyTriangleRegion(tri, recP.point);
    KzVector3 point;
    KzVector3 normal;
    f32 distance;
    f32 param;
    if (region == 0) {
        point = recP.point;
        normal = recP.normal;
        distance = recP.distance;
        param = recP.param;
    } else {
        // Beyond an edge or a vertex: that edge, or the vertex. The closest
        // points lie on the triangle's outline, though not always there (a
        // box across the plane can lie nearest another edge): another edge
        // replaces the answer only when nearer by more than rounding.
        static constexpr u32 ORDER[7][3] = {{0, 0, 0}, {1, 2, 4}, {2, 1, 4}, {1, 2, 4}, {4, 1, 2}, {1, 4, 2}, {2, 4, 1}};
        u32 first = 0;
        if (triangleShapeContactIsVertexRegion(region)) {
            const KzVector3& vertex = triangleShapeContactRegionVertex(tri, region);
            calcContactAABBPoint(box, vertex, &recB);
            point = vertex;
            normal = -recB.normal;
            distance = recB.distance;
            param = recB.param;
        } else {
            const KzLineSegment edge = triangleShapeContactRegionEdge(tri, region);
            f32 s = 0.0f;
            calcContactAABBLineSegment(box, edge, &recB, &s);
            point = edge.p0 + segmentDirection(edge, nullptr) * s;
            normal = -recB.normal;
            distance = recB.distance;
            param = recB.param;
            first = 1;
        }
        for (u32 k = first; k < 3; ++k) {
            const KzLineSegment edge = triangleShapeContactRegionEdge(tri, ORDER[region][k]);
            ClosestPointResult r = scratchRecord();
            f32 s = 0.0f;
            calcContactAABBLineSegment(box, edge, &r, &s);
            if (!(r.distance < distance - 1e-5f * (1.0f + std::fabs(distance)))) continue;
            recB = r;
            point = edge.p0 + segmentDirection(edge, nullptr) * s;
            normal = -r.normal;
            distance = r.distance;
            param = r.param;
        }
    }
    const bool hit = distance == 0.0f;
    setRecord(rT, point, normal, distance, param, hit);
    setRecord(rB, recB.point, recB.normal, recB.distance, recB.param, hit);
    return hit;
}

bool calcContactTriangleAABB(const KzTriangle& tri, const KzAABB& box, ClosestPointResult* rT,
                             ClosestPointResult* rB) {
    const KzVector3 c = (box.minpos + box.maxpos) * 0.5f;
    const KzVector3 h = point3(box.maxpos - box.minpos) * 0.5f;
    const KzVector3 q[3] = {point3(tri.p0 - c), point3(tri.p1 - c), point3(tri.p2 - c)};
    const KzVector3 e[3] = {q[1] - q[0], q[2] - q[1], q[0] - q[2]};
    const KzPlane plane = trianglePlane(tri);
    const KzVector3 n = normalOf(plane);
    const u32 pa[3] = {0, 0, 1};
    const u32 pb[3] = {2, 1, 2};

    f32 best = -FLT_MAX;
    KzVector3 N(0.0f, 0.0f, 0.0f);
    for (u32 axis = 0; axis < 3; ++axis) {
        for (u32 i = 0; i < 3; ++i) {
            const KzVector3& f = e[i];
            KzVector3 a;
            f32 rho;
            if (axis == 0) {
                a = KzVector3(0.0f, -f.z, f.y, 0.0f);
            } else if (axis == 1) {
                a = KzVector3(f.z, 0.0f, -f.x, 0.0f);
            } else {
                a = KzVector3(-f.y, f.x, 0.0f, 0.0f);
            }
            a = unitOrSelf(a);
            if (a.lengthSq() < EPSILON) continue;
            if (a.dot(n) > 0.0f) a = -a;
            if (axis == 0) {
                rho = std::fabs(a.y) * h.y + std::fabs(a.z) * h.z;
            } else if (axis == 1) {
                rho = std::fabs(a.x) * h.x + std::fabs(a.z) * h.z;
            } else {
                rho = std::fabs(a.x) * h.x + std::fabs(a.y) * h.y;
            }
            const f32 x = a.dot(q[pa[i]]);
            const f32 y = a.dot(q[pb[i]]);
            f32 sep = 0.0f;
            u8 side = 0;
            const int kind = calcIntervalSeparation(std::min(x, y), std::max(x, y), -rho, rho, &sep, &side);
            if (kind == 0) return closestPointTriangleAABB(tri, box, rT, rB);
            if (kind == 2) continue;
            if (sep >= best) {
                best = sep;
                N = side ? a : -a;
            }
        }
    }

    ClosestPointResult recT = scratchRecord();
    if (!calcContactAABBAABB(KzAABB{minOf(tri), maxOf(tri)}, box, &recT, nullptr)) {
        return closestPointTriangleAABB(tri, box, rT, rB);
    }
    ClosestPointResult recP = scratchRecord();
    if (!calcContactAABBPlane(box, plane, nullptr, &recP, false)) return closestPointTriangleAABB(tri, box, rT, rB);

    f32 D = best;
    if (recT.distance > D) {
        D = recT.distance;
        N = recT.normal;
    }
    if (recP.distance > D) {
        D = recP.distance;
        N = recP.normal;
    }
    // Push the triangle out of the box by a little more than the depth,
    // measure there and carry the triangle's point back.
    const KzVector3 disp = point3(N) * (D * 1.1f);
    const KzTriangle pushed{tri.p0 + disp, tri.p1 + disp, tri.p2 + disp};
    ClosestPointResult recT2 = scratchRecord();
    ClosestPointResult recB2 = scratchRecord();
    closestPointTriangleAABB(pushed, box, &recT2, &recB2);
    const KzVector3 t = recT2.point - disp;
    const KzVector3 d = recB2.point - t;
    const f32 W = d.length();
    const KzVector3 dir = unitOrSelf(d);
    setRecord(rT, t, -dir, -W, 0.0f, true);
    setRecord(rB, recB2.point, dir, -W, 0.0f, true);
    return true;
}

bool calcContactTriangleOBB(const KzTriangle& tri, const KzOBB& box, ClosestPointResult* rT, ClosestPointResult* rB) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzTriangle local{inv.transformPoint(point3(tri.p0)), inv.transformPoint(point3(tri.p1)),
                           inv.transformPoint(point3(tri.p2))};
    const KzAABB localBox{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
    const bool result = calcContactTriangleAABB(local, localBox, rT, rB);
    for (ClosestPointResult* r : {rT, rB}) {
        if (!r) continue;
        r->point = box.coord.transformPoint(point3(r->point));
        r->normal = transformDirection(box.coord, r->normal);
    }
    return result;
}
