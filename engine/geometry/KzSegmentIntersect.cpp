// First crossings of segments with horizontal planes, capsules, boxes and
// triangles.
#include "engine/geometry/KzSegmentIntersect.h"

#include <cfloat>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzLineIntersect.h"

using namespace kzgeom;

namespace {

KzSphere segmentIntersectSphereAt(const KzVector3& c, f32 r) { return KzSphere{KzVector3(c.x, c.y, c.z, r)}; }

bool segmentIntersectInBox(const KzAABB& box, const KzVector3& p) {
    return p.x >= box.minpos.x && p.y >= box.minpos.y && p.z >= box.minpos.z && p.x <= box.maxpos.x &&
           p.y <= box.maxpos.y && p.z <= box.maxpos.z;
}

void segmentIntersectRecordToWorld(const KzOBB& box, ClosestPointResult* r) {
    if (!r) return;
    r->point = box.coord.transformPoint(point3(r->point));
    r->normal = unitOrSelf(transformDirection(box.coord, r->normal));
}

}  // namespace

bool intersectLineSegmentPlaneXZ(const KzLineSegment& seg, const KzPlaneXZ& plane, f32* t, ClosestPointResult* rs,
                                 ClosestPointResult* rp) {
    const KzVector3 e = seg.p1 - seg.p0;
    if (std::fabs(e.y) < NEAR_ZERO) return false;
    const f32 s = plane.h + seg.p0.y;
    const f32 f = -s / e.y;
    if (f < 0.0f || f > 1.0f) return false;
    const KzVector3 facing(0.0f, s >= 0.0f ? 1.0f : -1.0f, 0.0f);
    const KzVector3 at = seg.p0 + e * f;
    const f32 along = f * e.length();
    put(t, along);
    setRecord(rs, at, -facing, 0.0f, along, true);
    setRecord(rp, at, facing, 0.0f, along, true);
    return true;
}

bool intersectLineSegmentCapsule(const KzLineSegment& seg, const KzCapsule& capsule, f32* t,
                                 ClosestPointResult* rs, ClosestPointResult* rc) {
    const KzVector3 a = point3(capsule.p0);
    const KzVector3 b = point3(capsule.p1);
    const f32 R = capsule.r;
    const KzVector3 ab = b - a;
    const f32 lengthSq = ab.lengthSq();
    if (lengthSq < EPSILON) return intersectLineSegmentSphere(seg, segmentIntersectSphereAt(a, R), t, rs, rc);

    if (isHitCapsulePoint(capsule, seg.p0)) {
        // Starting inside: the contact of the whole segment.
        ClosestPointResult s = scratchRecord();
        calcContactCapsuleLineSegment(capsule, seg, &s, t);
        if (rc) rc->copyFrom(s);
        setRecord(rs, s.point, -s.normal, s.distance, 0.0f, true);
        return true;
    }

    const f32 L = std::sqrt(lengthSq);
    const KzVector3 u = ab * (1.0f / L);
    f32 Ls = 0.0f;
    const KzVector3 us = segmentDirection(seg, &Ls);
    const f32 M = u.dot(us);
    bool atA = true;
    if (1.0f - std::fabs(M) <= NEAR_ZERO) {
        if (sqDistanceSegmentSegment(KzLineSegment{a, b}, seg, nullptr, nullptr, NEAR_ZERO) > R * R) return false;
        atA = M > 0.0f;
    } else {
        const KzVector3 v = seg.p0 - a;
        const f32 N = lengthSq;
        const f32 Q = ab.dot(us);
        const f32 S = v.dot(ab);
        const f32 K = v.dot(us) * N - S * Q;
        const f32 W = N - Q * Q;
        const f32 D = K * K - ((v.lengthSq() - R * R) * N - S * S) * W;
        if (D < 0.0f) return false;
        f32 U = -K - std::sqrt(D);
        if (U != 0.0f) U /= W;
        const KzVector3 q = seg.p0 + us * U;
        const f32 p = (q - a).dot(u);
        if (p > 0.0f && p < L) {
            if (U < 0.0f || U > Ls) return false;
            const KzVector3 n = unitOrSelf(q - (a + u * p));
            put(t, U);
            setRecord(rs, q, -n, 0.0f, U, true);
            setRecord(rc, q, n, 0.0f, closestDistanceAlongSegment(capsule, q), true);
            return true;
        }
        atA = p <= 0.0f;
    }
    // Through a cap sphere, strictly inside the segment.
    f32 param = 0.0f;
    const bool hit = intersectRaySphere(KzRay{seg.p0, us}, segmentIntersectSphereAt(atA ? a : b, R), &param, rs, rc);
    const bool result = hit && param > 0.0f && param < Ls;
    put(t, param);
    if (rs) {
        rs->param = param;
        rs->distance = 0.0f;
        rs->hit = result ? 1 : 0;
    }
    if (rc) {
        rc->param = atA ? 0.0f : L;
        rc->distance = 0.0f;
        rc->hit = result ? 1 : 0;
    }
    return result;
}

bool intersectLineSegmentAABB(const KzLineSegment& seg, const KzAABB& box, f32* t, ClosestPointResult* rs,
                              ClosestPointResult* rb) {
    f32 Ls = 0.0f;
    const KzVector3 us = segmentDirection(seg, &Ls);
    const bool startInside = segmentIntersectInBox(box, seg.p0);
    if (startInside && segmentIntersectInBox(box, seg.p1)) {
        ClosestPointResult s = scratchRecord();
        calcContactAABBLineSegment(box, seg, &s, nullptr);
        put(t, Ls);
        setRecord(rs, seg.p1, us, s.distance, Ls, true);
        setRecord(rb, seg.p1, -us, s.distance, Ls, true);
        return true;
    }
    // From inside, the query runs back from p1 to the face left through.
    const KzRay ray = startInside ? KzRay{point3(seg.p1), -us} : KzRay{point3(seg.p0), us};
    ClosestPointResult s = scratchRecord();
    if (!intersectRayAABB(ray, box, nullptr, &s, nullptr)) return false;
    const f32 param = s.param;
    if (param > Ls) return false;
    const KzVector3 n = startInside ? -s.normal : s.normal;
    put(t, param);
    setRecord(rs, s.point, n, 0.0f, param, true);
    setRecord(rb, s.point, -n, 0.0f, 0.0f, true);
    return true;
}

bool intersectLineSegmentOBB(const KzLineSegment& seg, const KzOBB& box, f32* t, ClosestPointResult* rs,
                             ClosestPointResult* rb) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLineSegment local{inv.transformPoint(point3(seg.p0)), inv.transformPoint(point3(seg.p1))};
    const KzAABB localBox{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
    if ((seg.p1 - seg.p0).lengthSq() > NEAR_ZERO) {
        if (!intersectLineSegmentAABB(local, localBox, t, rs, rb)) return false;
        segmentIntersectRecordToWorld(box, rs);
        segmentIntersectRecordToWorld(box, rb);
        return true;
    }
    // Too short for a direction: the point p0 against the box.
    ClosestPointResult s = scratchRecord();
    if (!calcContactSphereAABB(segmentIntersectSphereAt(local.p0, 0.0f), localBox, nullptr, &s)) return false;
    put(t, 0.0f);
    segmentIntersectRecordToWorld(box, &s);
    if (rb) rb->copyFrom(s);
    setRecord(rs, seg.p0, -s.normal, s.distance, 0.0f, true);
    return true;
}

bool intersectLineSegmentTriangle(const KzLineSegment& seg, const KzTriangle& tri, f32* t, ClosestPointResult* rs,
                                  ClosestPointResult* rt) {
    const KzVector3 n = triangleNormal(tri);
    const KzPlane plane{{n.x, n.y, n.z}, -n.dot(tri.p0)};
    ClosestPointResult s = scratchRecord();
    f32 param = 0.0f;
    bool result = false;
    if (segmentPlaneDistance(seg, plane, &param, &s, nullptr)) {
        result = isInsideTriangle(tri, n, s.point);
    } else {
        if (param != FLT_MAX) return false;                                // crosses outside the segment
        if (std::fabs(n.dot(seg.p0 - tri.p0)) > NEAR_ZERO) return false;  // parallel, off the plane
        // In the plane: the edge whose line passes nearest within both.
        f32 Ls = 0.0f;
        const KzVector3 us = segmentDirection(seg, &Ls);
        const KzVector3* p[4] = {&tri.p0, &tri.p1, &tri.p2, &tri.p0};
        f32 best = FLT_MAX;
        param = 0.0f;
        setRecord(&s, seg.p0, us, 0.0f, 0.0f, false);
        for (u32 i = 0; i < 3; ++i) {
            f32 edgeLength = 0.0f;
            const KzVector3 ue = segmentDirection(KzLineSegment{*p[i], *p[i + 1]}, &edgeLength);
            f32 R = 0.0f;
            f32 S = 0.0f;
            const f32 g = sqDistanceLineLine(KzLine{seg.p0, us}, KzLine{*p[i], ue}, &R, &S, NEAR_ZERO);
            // The lines must really meet: an edge parallel to the segment,
            // or a segment that is only a point, has a nearest pair that
            // need not touch.
            if (!(g < NEAR_ZERO)) continue;
            if (R < 0.0f || R > Ls || S < 0.0f || S > edgeLength || !(g < best)) continue;
            best = g;
            param = R;
            setRecord(&s, *p[i] + ue * S, us, 0.0f, R, true);
            result = true;
        }
    }
    put(t, param);
    if (rs) rs->copyFrom(s);
    setRecord(rt, s.point, -s.normal, s.distance, 0.0f, s.hit != 0);
    return result;
}
