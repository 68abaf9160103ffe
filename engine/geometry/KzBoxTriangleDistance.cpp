// Squared distances from boxes and triangles to points, lines, rays and
// segments. The box routines reduce the problem to faces, edges and corners
// by region codes, the triangle routines by barycentric regions.
#include <algorithm>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// The code of a direction against the box from 0 to 0: its signs per axis.
u32 directionCode(const KzVector3& d) {
    const KzAABB origin{KzVector3(0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f)};
    return boxRegionCode(origin, d);
}

bool isSingleBit(u32 code) { return code != 0 && (code & (code - 1)) == 0; }

// The gap of p outside the face of a one-bit code, along that face's axis.
f32 faceGap(const KzAABB& box, const KzVector3& p, u32 code) {
    switch (code) {
        case 1: return box.minpos.x - p.x;
        case 2: return p.x - box.maxpos.x;
        case 4: return box.minpos.y - p.y;
        case 8: return p.y - box.maxpos.y;
        case 16: return box.minpos.z - p.z;
        default: return p.z - box.maxpos.z;
    }
}

// The square of a gap, keeping "no gap" (the float maximum) as it is.
f32 squaredGap(f32 g) { return g == FLT_MAX ? FLT_MAX : g * g; }

}  // namespace

f32 closestPointAABBPoint(const KzAABB& box, const KzVector3& point, KzVector3* closest) {
    const f32* p = &point.x;
    const f32* lo = &box.minpos.x;
    const f32* hi = &box.maxpos.x;
    f32 c[3];
    for (u32 k = 0; k < 3; ++k) c[k] = p[k] > hi[k] ? hi[k] : (p[k] < lo[k] ? lo[k] : p[k]);
    *closest = KzVector3(c[0], c[1], c[2], 0.0f);
    return (point - *closest).lengthSq();
}

f32 sqDistanceAABBPoint(const KzAABB& box, const KzVector3& point) {
    KzVector3 closest;
    return closestPointAABBPoint(box, point, &closest);
}

f32 sqDistanceOBBPoint(const KzOBB& box, const KzVector3& point, KzVector3* closest) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzAABB local{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
    KzVector3 c;
    const f32 d = closestPointAABBPoint(local, inv.transformPoint(point3(point)), &c);
    *closest = box.coord.transformPoint(c);
    return d;
}

f32 sqDistanceAABBLine(const KzAABB& box, const KzLine& line, f32* t) {
    if (intersectAABBLine(box, line, t)) return 0.0f;
    const u32 code = directionCode(-line.dir) | directionCode(line.dir);
    return sqDistanceBoxEdgesLine(box, line, code, t);
}

f32 sqDistanceAABBRay(const KzAABB& box, const KzRay& ray, f32* t) {
    if (intersectAABBRay(box, ray, t)) return 0.0f;
    const u32 a = boxRegionCode(box, ray.from);
    const f32 face = isSingleBit(a) ? squaredGap(faceGap(box, ray.from, a)) : FLT_MAX;
    f32 s = 0.0f;
    const f32 edge = sqDistanceBoxEdgesRay(box, ray, a | directionCode(ray.dir), &s);
    if (edge < face) {
        put(t, s);
        return edge;
    }
    put(t, 0.0f);
    return face;
}

f32 sqDistanceAABBSegment(const KzAABB& box, const KzLineSegment& seg, f32* t) {
    if (intersectAABBLineSegment(box, seg, t)) return 0.0f;
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    const u32 c0 = boxRegionCode(box, seg.p0);
    const u32 c1 = boxRegionCode(box, seg.p1);
    f32 best = FLT_MAX;
    f32 bestT = 0.0f;
    if (c0 == c1) {
        const u32 axes = ((c0 & 3u) ? 1u : 0u) + ((c0 & 12u) ? 1u : 0u) + ((c0 & 48u) ? 1u : 0u);
        if (axes == 1) {
            const f32 g0 = faceGap(box, seg.p0, c0);
            const f32 g1 = faceGap(box, seg.p1, c1);
            if (g0 < g1) {
                bestT = 0.0f;
                best = g0 * g0;
            } else {
                bestT = length;
                best = g1 * g1;
            }
        } else if (axes == 2) {
            KzLineSegment edge;
            getBoxRegionEdge(&edge, box, c0);
            best = sqDistanceSegmentSegment(seg, edge, &bestT, nullptr, NEAR_ZERO);
        } else if (axes == 3) {
            KzVector3 at;
            getBoxRegionCorner(&at, box, c0);
            best = sqDistanceSegmentPoint(seg, at, &bestT);
        } else {
            return 0.0f;
        }
        put(t, bestT);
        return best;
    }
    // Different regions: the nearer face gap of an end in a face region,
    // then the edges next to the segment's point nearest the box centre and
    // next to each end.
    const f32 g0 = isSingleBit(c0) ? faceGap(box, seg.p0, c0) : FLT_MAX;
    const f32 g1 = isSingleBit(c1) ? faceGap(box, seg.p1, c1) : FLT_MAX;
    if (g1 <= g0) {
        bestT = length;
        best = squaredGap(g1);
    } else {
        bestT = 0.0f;
        best = squaredGap(g0);
    }
    auto tryEdges = [&](u32 code) {
        KzLineSegment edges[4];
        const u32 n = getBoxRegionEdges(edges, box, code);
        for (u32 i = 0; i < n; ++i) {
            f32 s = 0.0f;
            const f32 d = sqDistanceSegmentSegment(seg, edges[i], &s, nullptr, NEAR_ZERO);
            if (d < best) {
                best = d;
                bestT = s;
            }
        }
    };
    const KzVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    f32 s = 0.0f;
    sqDistanceSegmentPointParam(seg, centre, &s);
    tryEdges(boxRegionCode(box, seg.p0 + u * s));
    tryEdges(c0);
    tryEdges(c1);
    put(t, bestT);
    return best;
}

f32 sqDistanceTrianglePoint(const KzTriangle& tri, const KzVector3& point) {
    f32 s = 0.0f;
    switch (classifyTriangleBarycentric(tri, point, nullptr, nullptr, nullptr)) {
        case 0: {
            const KzVector3 n = unitOrSelf((tri.p1 - tri.p0).cross(tri.p2 - tri.p0));
            const f32 h = n.dot(point - tri.p0);
            return h * h;
        }
        case 1: return sqDistanceSegmentPointParam({tri.p0, tri.p1}, point, &s);
        case 2: return sqDistanceSegmentPointParam({tri.p2, tri.p0}, point, &s);
        case 4: return sqDistanceSegmentPointParam({tri.p1, tri.p2}, point, &s);
        case 3: return (point - tri.p0).lengthSq();
        case 5: return (point - tri.p1).lengthSq();
        case 6: return (point - tri.p2).lengthSq();
        default: return 0.0f;
    }
}

f32 sqDistanceTriangleSegment(const KzTriangle& tri, const KzLineSegment& seg, f32* t) {
    const KzVector3 e = seg.p1 - seg.p0;
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    if (length == 0.0f) {
        put(t, 0.0f);
        return sqDistanceTrianglePoint(tri, seg.p0);
    }
    const KzVector3 n = unitOrSelf((tri.p1 - tri.p0).cross(tri.p2 - tri.p0));
    const f32 d = -n.dot(tri.p0);
    const f32 g = n.dot(e);
    f32 param = 0.0f;
    if (std::fabs(g) >= PLANE_PARALLEL) {
        const f32 k = -(n.dot(seg.p0) + d) / g;
        if (k >= 0.0f && k <= 1.0f) {
            const KzVector3 x = seg.p0 + u * (k * length);
            if (isInsideTriangle(tri, n, x)) {
                put(t, k * length);
                return 0.0f;
            }
        }
    }
    const u32 r0 = classifyTriangleRegion(tri, seg.p0);
    const u32 r1 = classifyTriangleRegion(tri, seg.p1);
    f32 best = FLT_MAX;
    if (r0 == 0) {
        const f32 h = n.dot(seg.p0) + d;
        best = h * h;
        param = 0.0f;
    }
    if (r1 == 0) {
        const f32 h = n.dot(seg.p1) + d;
        if (h * h < best) {
            best = h * h;
            param = length;
        }
    }
    if (r0 != 0 || r1 != 0) {
        // Edges 0: p0-p1, 1: p2-p0, 2: p1-p2. Each outside end names one edge
        // by the lowest bit of its region. A corner region touches two edges,
        // and the nearest edge need not be next to either end's region at all,
        // so the edges not named are measured too, after the named ones (which
        // keep the ties).
        const KzLineSegment edges[3] = {{tri.p0, tri.p1}, {tri.p2, tri.p0}, {tri.p1, tri.p2}};
        u32 order[5];
        u32 count = 0;
        for (u32 code : {r0, r1}) {
            if (code != 0) order[count++] = (code & 1) ? 0 : ((code & 2) ? 1 : 2);
        }
        for (u32 k = 0; k < 3; ++k) order[count++] = k;
        bool measured[3] = {false, false, false};
        for (u32 i = 0; i < count; ++i) {
            const u32 edge = order[i];
            if (measured[edge]) continue;
            measured[edge] = true;
            f32 s = 0.0f;
            const f32 dist = sqDistanceSegmentSegment(edges[edge], seg, nullptr, &s, NEAR_ZERO);
            if (dist < best) {
                best = dist;
                param = s;
            }
        }
    }
    put(t, param);
    return best;
}
