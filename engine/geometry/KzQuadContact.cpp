#include "engine/geometry/KzQuadContact.h"

#include <cmath>
#include <initializer_list>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// A cell as the segment test sees it: its corners, its plane and its region
// ranges.
struct Cell {
    KzVector3 corner[4];
    KzPlane plane;
    bool oneSided;
    // Flat cell: x and z against their bounds. Planar cell: alpha and beta
    // along the unit edges from c0, against the edge lengths.
    bool planar;
    KzVector3 unitEdge[2];
    f32 lo[2];
    f32 hi[2];

    u32 code(const KzVector3& x) const {
        f32 a;
        f32 b;
        if (planar) {
            a = unitEdge[0].dot(x - corner[0]);
            b = unitEdge[1].dot(x - corner[0]);
        } else {
            a = x.x;
            b = x.z;
        }
        u32 c = 0;
        if (a < lo[0]) c |= 1;
        if (a > hi[0]) c |= 2;
        if (b < lo[1]) c |= 4;
        if (b > hi[1]) c |= 8;
        return c;
    }
};

Cell flatCell(const KzQuadXZ& q) {
    Cell c{};
    const f32 h = q.height;
    for (u32 i = 0; i < 4; ++i) c.corner[i] = KzVector3(q.corner[i][0], h, q.corner[i][1]);
    c.plane = KzPlane{{0.0f, 1.0f, 0.0f}, -h};
    c.oneSided = false;
    c.planar = false;
    c.lo[0] = q.corner[0][0];
    c.hi[0] = q.corner[2][0];
    c.lo[1] = q.corner[0][1];
    c.hi[1] = q.corner[1][1];
    return c;
}

Cell planarCell(const KzQuad& q) {
    Cell c{};
    for (u32 i = 0; i < 4; ++i) c.corner[i] = point3(q.corner[i]);
    const KzVector3 n(q.plane[0], q.plane[1], q.plane[2]);
    c.plane = KzPlane{{n.x, n.y, n.z}, -n.dot(c.corner[0])};
    c.oneSided = true;
    c.planar = true;
    c.unitEdge[0] = point3(q.unitEdge[0]);
    c.unitEdge[1] = point3(q.unitEdge[1]);
    c.lo[0] = 0.0f;
    c.hi[0] = q.length[0];
    c.lo[1] = 0.0f;
    c.hi[1] = q.length[1];
    return c;
}

// The cell edge of a one-bit code: 1 c0-c1, 2 c2-c3, 4 c0-c2, 8 c1-c3.
KzLineSegment cellEdge(const Cell& c, u32 code) {
    switch (code) {
        case 1: return KzLineSegment{c.corner[0], c.corner[1]};
        case 2: return KzLineSegment{c.corner[2], c.corner[3]};
        case 4: return KzLineSegment{c.corner[0], c.corner[2]};
        default: return KzLineSegment{c.corner[1], c.corner[3]};
    }
}

// The two edges meeting at the corner of a two-bit code, in the order the
// segment test examines them; false for any other code.
bool cornerEdges(u32 code, u32 edges[2]) {
    switch (code) {
        case 5: edges[0] = 1, edges[1] = 4; return true;
        case 6: edges[0] = 2, edges[1] = 4; return true;
        case 9: edges[0] = 1, edges[1] = 8; return true;
        case 10: edges[0] = 2, edges[1] = 8; return true;
        default: return false;
    }
}

bool segmentAgainstCell(const KzLineSegment& seg, const Cell& cell, f32& t, ClosestPointResult& record) {
    ClosestPointResult r = scratchRecord();
    f32 d0 = 0.0f;
    f32 d1 = 0.0f;
    const bool crossing = intersectPlaneLineSegment(cell.plane, seg, d0, d1, &r, &t, cell.oneSided);
    const KzVector3 w = segmentDirection(seg, nullptr);
    KzVector3 x = r.point;
    bool inPlane = false;
    if (crossing) {
        segmentPlaneDistance(seg, cell.plane, &t, nullptr, nullptr);
        if (t == FLT_MAX) {
            // Lying in the plane: no single crossing. Its start decides when
            // it lies on the cell, else the nearest of the four edges.
            inPlane = true;
            t = 0.0f;
            x = seg.p0;
        } else {
            x = seg.p0 + w * t;
        }
    }
    const u32 code = cell.code(x);
    if (code == 0) {
        record.copyFrom(r);
        return crossing;
    }
    u32 candidates[4];
    u32 count = 0;
    if (inPlane) {
        for (u32 e : {1u, 2u, 4u, 8u}) candidates[count++] = e;
    } else if (code == 1 || code == 2 || code == 4 || code == 8) {
        candidates[count++] = code;
    } else if (cornerEdges(code, candidates)) {
        count = 2;
    } else {
        return false;
    }
    f32 best = FLT_MAX;
    KzLineSegment edge{};
    f32 sE = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        const KzLineSegment e = cellEdge(cell, candidates[i]);
        f32 ts = 0.0f;
        f32 te = 0.0f;
        const f32 d = sqDistanceSegmentSegment(seg, e, &ts, &te, NEAR_ZERO);
        // At a corner the second edge wins ties; over all four edges of an
        // in-plane segment the first one does.
        if (i == 0 || (inPlane ? d < best : d <= best)) {
            best = d;
            edge = e;
            sE = te;
            t = ts;
        }
    }
    const KzVector3 e = edge.p0 + segmentDirection(edge, nullptr) * sE;
    const KzVector3 s = seg.p0 + w * t;
    KzVector3 n = s - e;
    const f32 delta = n.length();
    if (delta >= EPSILON) n = n * (1.0f / delta);
    setRecord(&record, e, n, delta, 0.0f, delta < EPSILON);
    return delta < EPSILON;
}

}  // namespace

bool calcContactLineSegmentQuadXZ(const KzLineSegment& seg, const KzQuadXZ& cell, f32& t, ClosestPointResult& record) {
    return segmentAgainstCell(seg, flatCell(cell), t, record);
}

bool calcContactLineSegmentQuad(const KzLineSegment& seg, const KzQuad& cell, f32& t, ClosestPointResult& record) {
    return segmentAgainstCell(seg, planarCell(cell), t, record);
}

bool calcContactSphereQuad(const KzSphere& sphere, const KzQuad& cell, ClosestPointResult& record, u32& code) {
    const Cell c = planarCell(cell);
    const KzVector3 n = normalOf(c.plane);
    const KzVector3 centre = point3(sphere.pos);
    const f32 r = sphere.radius();
    const f32 g = n.dot(centre) - n.dot(c.corner[0]);
    const KzVector3 toPlane = g <= 0.0f ? n : -n;
    setRecord(&record, centre + toPlane * r, toPlane, std::fabs(g) - r, 0.0f, std::fabs(g) < r);
    if (std::fabs(g) >= r) return false;
    code = c.code(record.point);
    switch (code) {
        case 0: return true;
        case 1:
        case 2:
        case 4:
        case 8: {
            const KzLineSegment e = cellEdge(c, code);
            return calcContactCapsulePoint(KzCapsule{e.p0, e.p1, r}, centre, &record);
        }
        case 5: return calcContactSpherePoint(KzSphere{KzVector3(c.corner[0].x, c.corner[0].y, c.corner[0].z, r)}, centre, &record);
        case 6: return calcContactSpherePoint(KzSphere{KzVector3(c.corner[2].x, c.corner[2].y, c.corner[2].z, r)}, centre, &record);
        case 9: return calcContactSpherePoint(KzSphere{KzVector3(c.corner[1].x, c.corner[1].y, c.corner[1].z, r)}, centre, &record);
        case 10: return calcContactSpherePoint(KzSphere{KzVector3(c.corner[3].x, c.corner[3].y, c.corner[3].z, r)}, centre, &record);
        default: return false;
    }
}
