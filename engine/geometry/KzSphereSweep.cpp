// Closed-form sweeps of spheres against capsules, boxes and triangles, and
// of boxes against planes.
#include "engine/geometry/KzSphereSweep.h"

#include <cfloat>
#include <cmath>

#include "engine/geometry/KzConvexCast.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzLineIntersect.h"
#include "engine/geometry/KzSegmentIntersect.h"

using namespace kzgeom;

namespace {

KzSphere sphereSweepSphereAt(const KzVector3& c, f32 r) { return KzSphere{KzVector3(c.x, c.y, c.z, r)}; }

KzCapsule capsuleOf(const KzLineSegment& s, f32 r) {
    KzCapsule c;
    c.p0 = point3(s.p0);
    c.p1 = point3(s.p1);
    c.r = r;
    return c;
}

ClosestPointResult sphereSweepZeroRecord() {
    ClosestPointResult r = scratchRecord();
    r.point = KzVector3(0.0f, 0.0f, 0.0f);
    r.normal = KzVector3(0.0f, 0.0f, 0.0f);
    return r;
}

void sphereSweepRecordToWorld(const KzOBB& box, ClosestPointResult* r) {
    if (!r) return;
    r->point = box.coord.transformPoint(point3(r->point));
    r->normal = unitOrSelf(transformDirection(box.coord, r->normal));
}

u32 bitCount(u32 code) {
    u32 n = 0;
    for (; code; code &= code - 1) ++n;
    return n;
}

// The triangle edge that a region code beyond an edge or corner is swept
// against: 1, 3 -> p0p1; 4, 5 -> p1p2; 2, 6 -> p2p0.
u32 regionEdge(u32 code) {
    if (code == 1 || code == 3) return 0;
    if (code == 4 || code == 5) return 1;
    return 2;
}

KzLineSegment triangleEdge(const KzTriangle& tri, u32 edge) {
    if (edge == 0) return KzLineSegment{tri.p0, tri.p1};
    if (edge == 1) return KzLineSegment{tri.p1, tri.p2};
    return KzLineSegment{tri.p2, tri.p0};
}

// The moving record is s, the still one its mirror at the same point.
bool finishTriangle(const ClosestPointResult& s, ClosestPointResult* rs, ClosestPointResult* rt) {
    if (rs) {
        rs->copyFrom(s);
        rs->hit = 1;
    }
    setRecord(rt, s.point, -s.normal, s.distance, 0.0f, true);
    return true;
}

}  // namespace

bool sweepSpherePlaneXZ(const KzSphere& sphere, const KzPlaneXZ& plane, const KzVector3& motion, f32* length,
                        ClosestPointResult* rs, ClosestPointResult* rp) {
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    const f32 s = plane.h + c.y;
    if (r >= std::fabs(s)) {
        calcContactSpherePlaneXZ(sphere, plane, rs, rp);
        put(length, 0.0f);
        return true;  // touching counts as contact here
    }
    if (std::fabs(motion.y) < NEAR_ZERO) return false;
    const bool above = s >= 0.0f;
    const f32 f = above ? (s - r) / -motion.y : (s + r) / -motion.y;
    const KzVector3 at(c.x + motion.x * f, c.y + motion.y * f + (above ? -r : r), c.z + motion.z * f);
    const KzVector3 facing(0.0f, above ? 1.0f : -1.0f, 0.0f);
    const bool hit = f >= 0.0f && f <= 1.0f;
    const f32 travel = motion.length() * f;
    put(length, travel);
    setRecord(rs, at, -facing, 0.0f, travel, hit);
    setRecord(rp, at, facing, 0.0f, 0.0f, hit);
    return hit;
}

bool sweepSphereCapsule(const KzSphere& sphere, const KzCapsule& capsule, const KzVector3& motion, f32* length,
                        ClosestPointResult* rs, ClosestPointResult* rc) {
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    const f32 motionSq = motion.lengthSq();
    if (motionSq < NEAR_ZERO) {
        put(length, 0.0f);
        return calcContactCapsuleSphere(capsule, sphere, rc, rs);
    }
    const KzVector3 a = point3(capsule.p0);
    const KzVector3 b = point3(capsule.p1);
    if ((b - a).lengthSq() < EPSILON) return sweepSphereSphere(sphere, sphereSweepSphereAt(a, capsule.r), motion, length, rs, rc);
    const f32 reach = capsule.r + r;
    if (sqDistanceSegmentPoint(KzLineSegment{a, b}, c, nullptr) <= reach * reach) {
        calcContactCapsuleSphere(capsule, sphere, rc, rs);
        put(length, 0.0f);
        if (rs) rs->hit = 1;
        if (rc) rc->hit = 1;
        return true;
    }
    KzCapsule grown = capsule;
    grown.r = reach;
    ClosestPointResult ms = sphereSweepZeroRecord();
    ClosestPointResult fs = sphereSweepZeroRecord();
    f32 t = 0.0f;
    const bool hit = intersectLineSegmentCapsule(KzLineSegment{c, c + motion}, grown, &t, &ms, &fs);
    if (!hit) return false;
    if (rs) rs->copyFrom(ms);
    if (rc) rc->copyFrom(fs);
    if (t * t > motionSq) return false;
    put(length, t);
    const KzVector3 onCapsule = ms.point + ms.normal * r;
    setRecord(rs, onCapsule, ms.normal, 0.0f, t, true);
    setRecord(rc, fs.point - fs.normal * r, fs.normal, 0.0f,
              closestDistanceAlongSegment(capsule, fs.point - fs.normal * r), true);
    return true;
}

bool sweepSphereAABB(const KzSphere& sphere, const KzAABB& box, const KzVector3& motion, f32* length,
                     ClosestPointResult* rs, ClosestPointResult* rb) {
    const f32 motionSq = motion.lengthSq();
    if (motionSq < NEAR_ZERO) {
        put(length, 0.0f);
        return calcContactSphereAABB(sphere, box, rs, rb);
    }
    {
        ClosestPointResult s1 = scratchRecord();
        ClosestPointResult s2 = scratchRecord();
        if (calcContactSphereAABB(sphere, box, &s1, &s2)) {
            if (rs) rs->copyFrom(s1);
            if (rb) rb->copyFrom(s2);
            put(length, 0.0f);
            return true;
        }
    }
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    const f32 travel = std::sqrt(motionSq);
    const KzVector3 u = motion * (1.0f / travel);
    const KzVector3 grow(r, r, r);
    const KzAABB grown{point3(box.minpos) - grow, point3(box.maxpos) + grow};
    // Starting the ray two radii back lets it meet the grown faces that the
    // sphere already touches sideways.
    const KzVector3 origin = c - u * (2.0f * r);
    if (origin.x >= grown.minpos.x && origin.y >= grown.minpos.y && origin.z >= grown.minpos.z &&
        origin.x <= grown.maxpos.x && origin.y <= grown.maxpos.y && origin.z <= grown.maxpos.z) {
        return false;
    }
    ClosestPointResult rec = sphereSweepZeroRecord();
    f32 tGrown = 0.0f;
    if (!intersectRayAABB(KzRay{origin, u}, grown, &tGrown, &rec, nullptr)) return false;
    if (tGrown > 2.0f * r + travel) return false;

    const u32 code = boxRegionCode(box, rec.point);
    const KzRay ray{c, u};
    f32 t = 0.0f;
    KzLineSegment edges[4];
    u32 edgeCount = 0;
    bool done = false;
    switch (bitCount(code)) {
        case 1:  // a face
            t = tGrown - 2.0f * r;
            done = true;
            break;
        case 2:  // an edge
            getBoxRegionEdge(&edges[0], box, code);
            edgeCount = 1;
            break;
        case 3: {  // a corner: its sphere, then the three edges leaving it
            KzVector3 corner;
            getBoxRegionCorner(&corner, box, code);
            ClosestPointResult cr = sphereSweepZeroRecord();
            f32 tc = 0.0f;
            if (intersectRaySphere(ray, sphereSweepSphereAt(corner, r), &tc, &cr, nullptr) && tc <= travel) {
                t = tc;
                rec = cr;
                done = true;
            } else {
                edgeCount = getBoxRegionEdges(edges, box, code);
            }
            break;
        }
        default: return false;
    }
    if (!done) {
        f32 best = FLT_MAX;
        for (u32 i = 0; i < edgeCount; ++i) {
            ClosestPointResult cr = sphereSweepZeroRecord();
            f32 tc = 0.0f;
            if (!intersectRayCapsule(ray, capsuleOf(edges[i], r), &tc, &cr, nullptr)) continue;
            if (tc > travel || tc > best) continue;  // a later capsule wins a tie
            best = tc;
            t = tc;
            rec = cr;
            done = true;
        }
        if (!done) return false;
    }
    if (t < 0.0f) return false;
    const KzVector3 at = rec.point + rec.normal * r;
    put(length, t);
    setRecord(rs, at, rec.normal, 0.0f, t, true);
    setRecord(rb, at, -rec.normal, 0.0f, 0.0f, true);
    return true;
}

bool sweepSphereOBB(const KzSphere& sphere, const KzOBB& box, const KzVector3& motion, f32* length,
                    ClosestPointResult* rs, ClosestPointResult* rb) {
    if (motion.lengthSq() < NEAR_ZERO) {
        put(length, 0.0f);
        return calcContactOBBSphere(box, sphere, rb, rs);
    }
    const KzMatrix inv = inverseOrIdentity(box.coord);
    // The radius grows by the inverse's largest stretch.
    f32 stretch = 0.0f;
    for (u32 i = 0; i < 3; ++i) {
        const f32 l = inv.m[i][0] * inv.m[i][0] + inv.m[i][1] * inv.m[i][1] + inv.m[i][2] * inv.m[i][2] +
                      inv.m[i][3] * inv.m[i][3];
        if (l > stretch) stretch = l;
    }
    const KzVector3 c = inv.transformPoint(point3(sphere.pos));
    const KzSphere local = sphereSweepSphereAt(c, sphere.radius() * std::sqrt(stretch));
    const KzAABB localBox{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
    const bool result = sweepSphereAABB(local, localBox, transformDirection(inv, motion), length, rs, rb);
    if (result) {
        sphereSweepRecordToWorld(box, rs);
        sphereSweepRecordToWorld(box, rb);
    }
    return result;
}

bool sweepSphereTriangle(const KzSphere& sphere, const KzTriangle& tri, const KzVector3& motion, f32* length,
                         ClosestPointResult* rs, ClosestPointResult* rt) {
    const KzVector3 n = triangleNormal(tri);
    const KzPlane plane{{n.x, n.y, n.z}, -n.dot(tri.p0)};
    ClosestPointResult s = sphereSweepZeroRecord();
    if (!sweepSpherePlane(sphere, plane, motion, length, &s, nullptr)) return false;
    const u32 code = classifyTriangleRegion(tri, s.point);
    if (code == 0) {
        // Already crossing the plane: the contact with the triangle itself.
        if (s.param == 0.0f) calcContactTriangleSphere(tri, sphere, nullptr, &s);
        return finishTriangle(s, rs, rt);
    }
    const f32 r = sphere.radius();
    if (r > s.param && calcContactTriangleSphere(tri, sphere, nullptr, &s)) return finishTriangle(s, rs, rt);
    const KzVector3 c = point3(sphere.pos);
    const bool result = intersectLineSegmentCapsule(KzLineSegment{c, c + motion},
                                                    capsuleOf(triangleEdge(tri, regionEdge(code)), r), length, &s,
                                                    nullptr);
    const KzVector3 at = s.point + s.normal * r;
    setRecord(rs, at, s.normal, s.distance, s.param, result);
    setRecord(rt, at, -s.normal, s.distance, s.param, result);
    return result;
}

bool sweepSphereMeshTriangle(const KzSphere& sphere, const KzTriangle& tri, const KzVector3& normal,
                             const KzVector3& motion, ClosestPointResult* rs, bool edge01, bool edge12, bool edge20) {
    ClosestPointResult local = sphereSweepZeroRecord();
    ClosestPointResult* r = rs ? rs : &local;
    const KzVector3 n = point3(normal);
    const KzPlane plane{{n.x, n.y, n.z}, -n.dot(tri.p0)};
    if (!sweepSpherePlane(sphere, plane, motion, nullptr, r, nullptr)) return false;
    const u32 code = classifyTriangleRegion(tri, r->point);
    if (code == 0) return true;
    if (isHitTriangleSphere(tri, sphere)) {
        if (r->param == 0.0f) calcContactTriangleSphere(tri, sphere, nullptr, r);
        return true;
    }
    if (motion.lengthSq() < EPSILON) return calcContactTriangleSphere(tri, sphere, nullptr, r);
    const u32 edge = regionEdge(code);
    const bool flags[3] = {edge01, edge12, edge20};
    const KzLineSegment e = triangleEdge(tri, edge);
    if (!flags[edge]) {
        // A shared edge: the plane contact counts only where it lies on it.
        return sqDistanceSegmentPoint(e, r->point, nullptr) < NEAR_ZERO;
    }
    const KzVector3 c = point3(sphere.pos);
    const bool result =
        intersectLineSegmentCapsule(KzLineSegment{c, c + motion}, capsuleOf(e, sphere.radius()), nullptr, r, nullptr);
    r->point = point3(r->point + r->normal * sphere.radius());
    return result;
}

bool sweepSphereMeshTriangle(const KzSphere& sphere, const KzVector3& motion, const KzTriangle& tri,
                             const KzVector3& normal, u8* edgeContact, ClosestPointResult* rs, bool edge01,
                             bool edge12, bool edge20) {
    const KzVector3 n = point3(normal);
    const KzVector3 c = point3(sphere.pos);
    const f32 r = sphere.radius();
    if (n.dot(c) - n.dot(tri.p0) < -r) return false;
    ClosestPointResult local = sphereSweepZeroRecord();
    ClosestPointResult* out = rs ? rs : &local;
    if (motion.lengthSq() < NEAR_ZERO) {
        ClosestPointResult rest = sphereSweepZeroRecord();
        if (!calcContactTriangleSphere(tri, sphere, nullptr, &rest)) return false;
        out->copyFrom(rest);
    } else {
        if (point3(motion).dot(n) > 0.0f) return false;
        if (!sweepSphereMeshTriangle(sphere, tri, n, motion, out, edge01, edge12, edge20)) return false;
    }
    if (edgeContact) *edgeContact = (out->normal + n).lengthSq() < EPSILON ? 0 : 1;
    return true;
}

bool sweepCapsuleMeshTriangle(const KzCapsule& capsule, const KzTriangle& tri, const KzVector3& normal,
                              const KzVector3& motion, f32 maxFraction, f32* fraction, ClosestPointResult* rc,
                              u8* edgeContact, bool edge01, bool edge12, bool edge20) {
    const KzVector3 n = point3(normal);
    ClosestPointResult local = sphereSweepZeroRecord();
    ClosestPointResult* out = rc ? rc : &local;
    if (isHitTriangleCapsule(tri, capsule) && calcContactTriangleCapsule(tri, capsule, nullptr, out)) {
        if (fraction) *fraction = 0.0f;
        return true;
    }
    const KzVector3 m = point3(motion);
    const f32 lengthSq = m.lengthSq();
    if (lengthSq < EPSILON) return false;
    const f32 length = std::sqrt(lengthSq);
    if ((m * (1.0f / length)).dot(n) > 0.0f) return false;
    f32 travel = 0.0f;
    ClosestPointResult cast = sphereSweepZeroRecord();
    if (!sweepCapsuleTriangle(capsule, tri, m, &travel, &cast, nullptr)) return false;
    if (travel / length > maxFraction) return false;
    const KzVector3 shift = m * (travel / length);
    const KzVector3 p0 = point3(capsule.p0), p1 = point3(capsule.p1);
    f32 s = 0.0f;
    sqDistanceTriangleSegment(tri, KzLineSegment{p0 + shift, p1 + shift}, &s);
    const KzVector3 centre = p0 + unitOrSelf(p1 - p0) * s;
    if (!sweepSphereMeshTriangle(sphereSweepSphereAt(centre, capsule.r), tri, n, m, out, edge01, edge12, edge20))
        return false;
    if (edgeContact) *edgeContact = (out->normal + n).lengthSq() < EPSILON ? 1 : 0;
    return true;
}

bool sweepAABBPlane(const KzAABB& box, const KzPlane& plane, const KzVector3& motion, f32* length,
                    ClosestPointResult* rb, ClosestPointResult* rp) {
    if (calcContactAABBPlane(box, plane, rb, rp, false)) {
        put(length, 0.0f);
        return true;
    }
    const KzVector3 n = normalOf(plane);
    const KzVector3 centre = (point3(box.minpos) + point3(box.maxpos)) * 0.5f;
    const KzVector3 h = (point3(box.maxpos) - point3(box.minpos)) * 0.5f;
    const f32 radius = std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z;
    f32 t = 0.0f;
    if (!sweepSpherePlane(sphereSweepSphereAt(centre, radius), plane, motion, &t, nullptr, nullptr)) return false;
    // Stop 0.001 of travel short so that the moved box does not reach the
    // plane and the contact test reports its nearest corner.
    const KzVector3 shift = unitOrSelf(motion) * (t - NEAR_ZERO);
    const KzAABB moved{point3(box.minpos) + shift, point3(box.maxpos) + shift};
    ClosestPointResult s = sphereSweepZeroRecord();
    calcContactAABBPlane(moved, plane, &s, nullptr, false);
    put(length, t);
    setRecord(rb, s.point, -s.normal, 0.0f, t, true);
    setRecord(rp, s.point, s.normal, 0.0f, 0.0f, true);
    return true;
}

bool sweepAABBPlaneXZ(const KzAABB& box, const KzPlaneXZ& plane, const KzVector3& motion, f32* length,
                      ClosestPointResult* rb, ClosestPointResult* rp) {
    return sweepAABBPlane(box, KzPlane{{0.0f, 1.0f, 0.0f}, plane.h}, motion, length, rb, rp);
}

// ---- rectangles ------------------------------------------------------------------------------

namespace {

// A rectangle as the rectangle sweeps see it: corners c0..c3 (c1 - c0 and
// c2 - c0 the edges leaving c0, c3 opposite c0) and the plane.
struct RectFrame {
    KzVector3 corner[4];
    KzVector3 normal;
    f32 d;
};

// The edge (codes 1, 2, 4, 8) or corner (5, 6, 9, 10) of a region code;
// false for any other code.
bool rectFeature(const RectFrame& f, u32 code, KzLineSegment* edge, KzVector3* corner, bool* isCorner) {
    static constexpr u8 kEdge[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};  // codes 1, 2, 4, 8
    switch (code) {
        case 1: case 2: case 4: case 8: {
            const u32 i = code == 1 ? 0 : code == 2 ? 1 : code == 4 ? 2 : 3;
            *edge = KzLineSegment{f.corner[kEdge[i][0]], f.corner[kEdge[i][1]]};
            *isCorner = false;
            return true;
        }
        case 5: *corner = f.corner[0]; break;
        case 6: *corner = f.corner[2]; break;
        case 9: *corner = f.corner[1]; break;
        case 10: *corner = f.corner[3]; break;
        default: return false;
    }
    *isCorner = true;
    return true;
}

template <class RegionOf>
bool sweepSphereRectFrame(const KzSphere& sphere, const RectFrame& f, RegionOf regionOf, const KzVector3& motion,
                          ClosestPointResult* rs, s32* region, bool oneSided) {
    if (oneSided && unitOrSelf(motion).dot(f.normal) > 0.0f) return false;  // only the front face is hit
    ClosestPointResult local = sphereSweepZeroRecord();
    ClosestPointResult* r = rs ? rs : &local;
    const KzPlane plane{{f.normal.x, f.normal.y, f.normal.z}, f.d};
    if (!sweepSpherePlane(sphere, plane, motion, nullptr, r, nullptr)) return false;
    const u32 code = regionOf(point3(r->point));
    if (region) *region = static_cast<s32>(code);
    if (code == 0) return true;
    KzLineSegment edge{};
    KzVector3 corner;
    bool isCorner = false;
    if (!rectFeature(f, code, &edge, &corner, &isCorner)) return false;
    const KzVector3 c = point3(sphere.pos);
    const f32 radius = sphere.radius();
    const KzLineSegment path{c, c + motion};
    bool within = false;
    bool result = false;
    if (isCorner) {
        const KzSphere s = sphereSweepSphereAt(corner, radius);
        within = calcContactSpherePoint(s, c, r);
        if (!within) result = intersectLineSegmentSphere(path, s, nullptr, r, nullptr);
    } else {
        const KzCapsule s = capsuleOf(edge, radius);
        within = calcContactCapsulePoint(s, c, r);
        if (!within) result = intersectLineSegmentCapsule(path, s, nullptr, r, nullptr);
    }
    if (within) {
        // Already within reach: the record moves back to the centre and
        // points from it towards the edge or corner.
        r->point = point3(r->point + r->normal * r->distance);
        r->normal = point3(-r->normal);
        return true;
    }
    if (!result) return false;
    r->point = point3(r->point + r->normal * radius);  // from the moving centre onto the edge or corner
    return true;
}

}  // namespace

bool sweepSphereRect(const KzSphere& sphere, const KzRect& rect, const KzVector3& motion, ClosestPointResult* rs,
                     s32* region, bool oneSided) {
    RectFrame f;
    for (u32 i = 0; i < 4; ++i) f.corner[i] = point3(rect.corner[i]);
    f.normal = KzVector3(rect.plane[0], rect.plane[1], rect.plane[2], 0.0f);
    f.d = -f.normal.dot(f.corner[0]);
    const auto regionOf = [&rect, &f](const KzVector3& p) {
        const KzVector3 q = p - f.corner[0];
        const f32 a = q.dot(rect.unitEdge[0]);
        const f32 b = q.dot(rect.unitEdge[1]);
        u32 code = a < 0.0f ? 1u : a > rect.length[0] ? 2u : 0u;
        code |= b < 0.0f ? 4u : b > rect.length[1] ? 8u : 0u;
        return code;
    };
    return sweepSphereRectFrame(sphere, f, regionOf, motion, rs, region, oneSided);
}

bool sweepSphereRectXZ(const KzSphere& sphere, const KzRectXZ& rect, const KzVector3& motion,
                       ClosestPointResult* rs, s32* region, bool oneSided) {
    RectFrame f;
    // Every corner stands at the rectangle's height.
    for (u32 i = 0; i < 4; ++i) f.corner[i] = KzVector3(rect.corner[i][0], rect.height, rect.corner[i][1], 0.0f);
    f.normal = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
    f.d = -rect.height;
    const auto regionOf = [&rect](const KzVector3& p) {
        u32 code = p.x < rect.corner[0][0] ? 1u : p.x > rect.corner[2][0] ? 2u : 0u;
        code |= p.z < rect.corner[0][1] ? 4u : p.z > rect.corner[3][1] ? 8u : 0u;
        return code;
    };
    return sweepSphereRectFrame(sphere, f, regionOf, motion, rs, region, oneSided);
}
