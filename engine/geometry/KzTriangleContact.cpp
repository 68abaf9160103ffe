// Contacts of a two-sided triangle with a point, a sphere and a segment
// (lying in its plane or crossing it).
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// The edge of an edge region (1: p0-p1, 2: p2-p0, 4: p1-p2), as the segment
// from its first to its second named vertex.
KzLineSegment regionEdge(const KzTriangle& tri, u32 region) {
    switch (region) {
        case 1: return KzLineSegment{tri.p0, tri.p1};
        case 2: return KzLineSegment{tri.p2, tri.p0};
        default: return KzLineSegment{tri.p1, tri.p2};
    }
}

// The vertex of a corner region (3: p0, 5: p1, 6: p2).
const KzVector3& regionVertex(const KzTriangle& tri, u32 region) {
    return region == 3 ? tri.p0 : (region == 5 ? tri.p1 : tri.p2);
}

bool isEdgeRegion(u32 region) { return region == 1 || region == 2 || region == 4; }
bool isVertexRegion(u32 region) { return region == 3 || region == 5 || region == 6; }

// The point of the edge at distance s from its first vertex.
KzVector3 edgePoint(const KzLineSegment& edge, f32 s) { return edge.p0 + segmentDirection(edge, nullptr) * s; }

// The longest edge of a flat triangle, which stands for it.
KzLineSegment longestEdge(const KzTriangle& tri) {
    const KzLineSegment edges[3] = {{tri.p0, tri.p1}, {tri.p1, tri.p2}, {tri.p2, tri.p0}};
    u32 best = 0;
    f32 bestLength = -1.0f;
    for (u32 i = 0; i < 3; ++i) {
        const f32 l = (edges[i].p1 - edges[i].p0).lengthSq();
        if (l > bestLength) {
            bestLength = l;
            best = i;
        }
    }
    return edges[best];
}

}  // namespace

bool calcContactTrianglePoint(const KzTriangle& tri, const KzVector3& x, ClosestPointResult* rt) {
    const KzVector3 cross = (tri.p1 - tri.p0).cross(tri.p2 - tri.p0);
    const KzVector3 n = unitOrSelf(cross);
    const KzVector3 q = point3(x);
    bool touch = false;
    KzVector3 closest = q;
    KzVector3 normal = n;
    f32 distance = 0.0f;
    // A flat triangle has no face and no region to speak of: its longest
    // edge stands for it.
    const bool flat = !(cross.lengthSq() >= EPSILON * EPSILON);
    const u32 region = flat ? 1 : classifyTriangleRegion(tri, q);
    if (region == 0) {
        const f32 g = n.dot(q) - n.dot(tri.p0);
        if (std::fabs(g) < NEAR_ZERO) {
            touch = true;
        } else {
            closest = q - n * g;
            normal = g >= 0.0f ? n : -n;
            distance = std::fabs(g);
        }
    } else {
        f32 d = 0.0f;
        if (isVertexRegion(region)) {
            closest = regionVertex(tri, region);
            d = (q - closest).lengthSq();
        } else {
            const KzLineSegment edge = flat ? longestEdge(tri) : regionEdge(tri, region);
            f32 s = 0.0f;
            d = sqDistanceSegmentPoint(edge, q, &s);
            closest = edgePoint(edge, s);
        }
        if (d >= NEAR_ZERO) {
            distance = std::sqrt(d);
            normal = (q - closest) * (1.0f / distance);
        } else {
            touch = true;
        }
    }
    setRecord(rt, closest, normal, distance, 0.0f, false);
    return touch;
}

bool calcContactTriangleSphere(const KzTriangle& tri, const KzSphere& sphere, ClosestPointResult* rt,
                               ClosestPointResult* rs) {
    const KzVector3 c = point3(sphere.pos);
    ClosestPointResult r = scratchRecord();
    calcContactTrianglePoint(tri, c, &r);
    const f32 separation = r.distance - sphere.radius();
    const bool hit = separation < NEAR_ZERO;
    setRecord(rt, r.point, r.normal, separation, r.param, hit);
    setRecord(rs, c - r.normal * sphere.radius(), -r.normal, separation, 0.0f, hit);
    return hit;
}

bool calcContactTriangleLineSegmentInPlane(const KzTriangle& tri, const KzLineSegment& seg, const KzPlane& plane,
                                           const f32*, const f32*, ClosestPointResult* rt, f32* param) {
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    u32 codes[2];
    classifyTriangleRegionPair(codes, tri, seg.p0, seg.p1);
    if (codes[0] == 0 || codes[1] == 0) {
        const bool first = codes[0] == 0;
        setRecord(rt, first ? seg.p0 : seg.p1, normalOf(plane), 0.0f, 0.0f, true);
        put(param, first ? 0.0f : length);
        return true;
    }
    const KzLineSegment edges[3] = {{tri.p0, tri.p1}, {tri.p1, tri.p2}, {tri.p2, tri.p0}};
    f32 best = FLT_MAX;
    f32 bestS = 0.0f;
    KzVector3 bestE(0.0f, 0.0f, 0.0f);
    for (const KzLineSegment& edge : edges) {
        f32 ss = 0.0f;
        f32 se = 0.0f;
        const f32 d = sqDistanceSegmentSegment(seg, edge, &ss, &se, NEAR_ZERO);
        if (d < best) {
            best = d;
            bestS = ss;
            bestE = edgePoint(edge, se);
        }
    }
    put(param, bestS);
    const bool touching = best < NEAR_ZERO;
    const KzVector3 s = seg.p0 + u * bestS;
    const KzVector3 n = touching ? -u : (s - bestE) * (1.0f / std::sqrt(best));
    setRecord(rt, bestE, n, touching ? 0.0f : std::sqrt(best), 0.0f, touching);
    return touching;
}

bool calcContactTriangleLineSegmentCrossing(const KzTriangle& tri, const KzLineSegment& seg, const KzPlane& plane,
                                            const f32* d0, const f32* d1, ClosestPointResult* rt, f32* param,
                                            bool edgeFlag) {
    const KzVector3 n = normalOf(plane);
    const KzPlane p{{n.x, n.y, n.z}, -n.dot(tri.p0)};
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    f32 t0 = 0.0f;
    KzVector3 x;
    ClosestPointResult crossing = scratchRecord();
    if (segmentPlaneDistance(seg, p, &t0, &crossing, nullptr)) {
        x = crossing.point;
    } else {
        // No crossing within the segment: its end nearer the plane stands in.
        const bool useEnd = std::fabs(heightOver(p, seg.p1)) < std::fabs(heightOver(p, seg.p0));
        t0 = useEnd ? length : 0.0f;
        x = useEnd ? seg.p1 : seg.p0;
    }
    f32 w[3];
    const u32 code = classifyTriangleBarycentric(tri, x, &w[0], &w[1], &w[2]);
    if (code == 0) {
        // The edge nearest x: the one facing the vertex of smallest weight.
        KzLineSegment edge;
        const KzVector3* opposite;
        if (w[0] <= w[1]) {
            if (w[0] <= w[2]) {
                edge = {tri.p1, tri.p2};
                opposite = &tri.p0;
            } else {
                edge = {tri.p1, tri.p0};
                opposite = &tri.p2;
            }
        } else if (w[1] <= w[2]) {
            edge = {tri.p0, tri.p2};
            opposite = &tri.p1;
        } else {
            edge = {tri.p0, tri.p1};
            opposite = &tri.p2;
        }
        f32 s = 0.0f;
        const f32 dE = sqDistanceSegmentPoint(edge, x, &s);
        if (edgeFlag && dE < EPSILON) {
            // On the edge: out across it, in the triangle's plane.
            f32 tf = 0.0f;
            const KzLine edgeLine{edge.p0, segmentDirection(edge, nullptr)};
            sqDistanceLinePoint(edgeLine, *opposite, &tf);
            const KzVector3 f = edgeLine.from + edgeLine.dir * tf;
            setRecord(rt, x, unitOrSelf(f - *opposite), 0.0f, 0.0f, true);
            put(param, t0);
            return true;
        }
        // The least push-out among the plane contact, the nearest edge and
        // the edges or vertices next to the segment's ends.
        ClosestPointResult r2 = scratchRecord();
        f32 h0 = 0.0f;
        f32 h1 = 0.0f;
        f32 tp = 0.0f;
        intersectPlaneLineSegment(p, seg, h0, h1, &r2, &tp, false);
        f32 best = dE;
        KzVector3 sPoint = x;
        KzVector3 tPoint = edgePoint(edge, s);
        f32 tt = t0;
        const KzVector3* ends[2] = {&seg.p0, &seg.p1};
        const f32 heights[2] = {d0 ? *d0 : h0, d1 ? *d1 : h1};
        for (u32 i = 0; i < 2; ++i) {
            const u32 r = classifyTriangleRegion(tri, *ends[i] + n * heights[i]);
            if (isEdgeRegion(r)) {
                const KzLineSegment e = regionEdge(tri, r);
                f32 ss = 0.0f;
                f32 se = 0.0f;
                const f32 d = sqDistanceSegmentSegment(seg, e, &ss, &se, NEAR_ZERO);
                if (d < best) {
                    best = d;
                    sPoint = seg.p0 + u * ss;
                    tPoint = edgePoint(e, se);
                    tt = ss;
                }
            } else if (isVertexRegion(r)) {
                const KzVector3& v = regionVertex(tri, r);
                f32 ss = 0.0f;
                const f32 d = sqDistanceSegmentPoint(seg, v, &ss);
                if (d < best) {
                    best = d;
                    tPoint = v;
                    sPoint = seg.p0 + u * ss;
                    tt = ss;
                }
            }
        }
        if (r2.distance * r2.distance < best) {
            if (rt) rt->copyFrom(r2);
            put(param, tp);
            return true;
        }
        setRecord(rt, tPoint, unitOrSelf(tPoint - sPoint), -std::sqrt(best), 0.0f, true);
        put(param, tt);
        return true;
    }
    // The crossing lies outside: the edge or vertex of its region decides.
    f32 ss = 0.0f;
    f32 d;
    KzVector3 tPoint;
    if (isEdgeRegion(code)) {
        const KzLineSegment e = regionEdge(tri, code);
        f32 se = 0.0f;
        d = sqDistanceSegmentSegment(seg, e, &ss, &se, NEAR_ZERO);
        tPoint = edgePoint(e, se);
    } else {
        tPoint = regionVertex(tri, code);
        d = sqDistanceSegmentPoint(seg, tPoint, &ss);
    }
    const KzVector3 sPoint = seg.p0 + u * ss;
    put(param, ss);
    if (d < NEAR_ZERO) {
        setRecord(rt, sPoint, n, 0.0f, 0.0f, true);
        return true;
    }
    setRecord(rt, tPoint, (sPoint - tPoint) * (1.0f / std::sqrt(d)), std::sqrt(d), 0.0f, false);
    return false;
}
