// Swept-shape world queries: the sphere, capsule and box kernels that the
// walker calls for each static triangle, two-triangle quad and height-field
// cell, the part kernel of scroll geometry, the moving bounds and scratch
// shapes, and the first-hit sweeps built on them. A kernel keeps the best
// hit in the query record: a resting contact (fraction 0) by its separation,
// a moving one by its fraction through acceptBetterHit.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/geometry/KzBoxTriangleContact.h"
#include "engine/geometry/KzConvexCast.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzQuadContact.h"
#include "engine/geometry/KzSegmentIntersect.h"
#include "engine/geometry/KzSphereSweep.h"

namespace {

using SwCtx = sCollision::QueryContext;
using SwInfo = sCollision::ScrCollisionInfo;
using SwCast = sCollision::ScrCollisionInfoCastConvex;

constexpr f32 kSwEpsilon = 1.1920929e-7f;

KzVector3 swRotate(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

KzVector3 swPoint(const KzVector3& p, const KzMatrix& m) {
    KzVector3 r = m.transformPoint(KzVector3(p.x, p.y, p.z, 0.0f));
    r.w = 0.0f;
    return r;
}

KzVector3 sw3(const KzVector3& v) { return {v.x, v.y, v.z, 0.0f}; }

KzVector3 swMin(const KzVector3& a, const KzVector3& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f};
}

KzVector3 swMax(const KzVector3& a, const KzVector3& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f};
}

KzVector3 swUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l >= kSwEpsilon ? v * (1.0f / l) : v;
}

ClosestPointResult swFresh() {
    ClosestPointResult r;
    r.point = KzVector3(0, 0, 0, 0);
    r.normal = KzVector3(0, 0, 0, 0);
    r.prepare();
    return r;
}

void swWriteBox(KzGeometry* bounds, const KzVector3& lo, const KzVector3& hi) {
    if (bounds && bounds->mType == KZ_GEOM_AABB) static_cast<KzGeomAABB*>(bounds)->mAABB = {sw3(lo), sw3(hi)};
}

// The stored face normal at unit length (the corners' normal when none).
KzVector3 swFaceNormal(const KzVector3& stored, const KzVector3* v) {
    KzVector3 n = sw3(stored);
    const f32 lengthSq = n.lengthSq();
    if (lengthSq > 0.9999f && lengthSq < 1.0001f) return n;
    if (lengthSq < kSwEpsilon) n = (v[1] - v[0]).cross(v[2] - v[0]);
    return swUnit(n);
}

// Triangles of moving sources may be degenerate; and a penetration kept
// from a static mesh is never replaced by one of theirs.
bool swSkipDynamic(const sCollision::SbcInfo* hit, const SwCast* info, const KzVector3* v, bool keepStatic) {
    if (!hit->mSource) return false;
    const KzVector3 a = v[1] - v[0], b = v[2] - v[1], c = v[0] - v[2];
    if (a.lengthSq() < kSwEpsilon || b.lengthSq() < kSwEpsilon || c.lengthSq() < kSwEpsilon) return true;
    if (std::fabs(swUnit(a).dot(swUnit(b))) >= 0.99999988f) return true;
    if ((v[2] - v[0]).cross(a).lengthSq() < 1e-4f) return true;
    return keepStatic && info->mHit.mPartRecord && info->mContact.distance < 0.0f;
}

bool swFrontOnly(const SwCast* info) { return info->mpParam && info->mpParam->mBackfaceCull; }

void swRecordCommon(SwCast* info, const sCollision::SbcInfo* hit, const ClosestPointResult& c, const KzVector3& n,
                    f32 d, const KzVector3& pos, const KzVector3& move, u8 edge) {
    info->mContact.copyFrom(c);
    info->mHitPoint = sw3(c.point);
    info->mHitNormal = -sw3(c.normal);
    info->mHitPlane = KzPlane{{n.x, n.y, n.z}, d};
    info->mHitPos = pos;
    info->mHitMove = move;
    info->mContact.hit = 1;
    info->mHit = *hit;
    info->mEdgeContact = edge;
    info->mHitFlag = 1;
    info->mFound = 1;
}

void swRecordResting(SwCast* info, const sCollision::SbcInfo* hit, const ClosestPointResult& c, const KzVector3& n,
                     f32 d, const KzVector3& pos, const KzVector3& move, u8 edge) {
    swRecordCommon(info, hit, c, n, d, pos, move, edge);
    info->mHitTime = 0.0f;
    info->mHitDist = c.distance - 0.001f;
    info->mContact.distance = info->mHitDist;
}

void swRecordMoving(SwCast* info, const sCollision::SbcInfo* hit, const ClosestPointResult& c, const KzVector3& n,
                    f32 d, const KzVector3& pos, const KzVector3& move, u8 edge, f32 f) {
    swRecordCommon(info, hit, c, n, d, pos, move, edge);
    info->mHitTime = f;
}

KzTriangle swTriangle(const KzVector3* v) {
    KzTriangle t;
    t.p0 = sw3(v[0]);
    t.p1 = sw3(v[1]);
    t.p2 = sw3(v[2]);
    return t;
}

// ---- sphere kernels ----

const KzSphere& swSphereShape(const SwInfo* info) { return static_cast<const KzGeomSphere*>(info->mpGeom)->mSphere; }

int swSphereCore(sCollision* owner, sCollision::SbcInfo* hit, const KzVector3& P, const KzVector3& m,
                 const KzSphere& sphere, SwCast* info) {
    KzVector3 v[3];
    if (!hit->getTriangleLocal(&v[0], &v[1], &v[2])) return 0;
    if (swSkipDynamic(hit, info, v, true)) return 0;
    const KzVector3 n = swFaceNormal(hit->getNormalLocal(), v);
    ClosestPointResult c = swFresh();
    u8 edge = 0;
    if (!sweepSphereMeshTriangle(sphere, m, swTriangle(v), n, &edge, &c, hit->isEdgeActive(0), hit->isEdgeActive(1),
                                 hit->isEdgeActive(2)))
        return 0;
    const f32 d = -n.dot(v[0]);
    if (c.param == 0.0f) {
        const f32 g = n.dot(sw3(sphere.pos)) + d;
        if (swFrontOnly(info) && g < 0.0f) return 0;
        const bool front = g > 0.0f;
        if (!((info->mBackSide && front) || c.distance < info->mHitDist)) return 0;
        swRecordResting(info, hit, c, n, d, P, m, edge);
        info->mBackSide = front ? 0 : 1;
        return 1;
    }
    const f32 length = m.length();
    if (!(length > 0.0f)) return 0;
    const f32 f = c.param / length;
    if (!owner->acceptBetterHit(f, c.normal, hit, info, n, info->mTolerance)) return 0;
    swRecordMoving(info, hit, c, n, d, info->mLocalPos, info->mLocalMove, edge, f);
    return 1;
}

int swSphereTriangle(sCollision* owner, sCollision::SbcInfo* hit, SwInfo* base) {
    auto* info = static_cast<SwCast*>(base);
    const KzSphere& s = swSphereShape(info);
    const KzVector3 P = *info->mpPos;
    const KzSphere placed{KzVector3(P.x + s.pos.x, P.y + s.pos.y, P.z + s.pos.z, s.radius())};
    return swSphereCore(owner, hit, P, *info->mpMove, placed, info);
}

// The two triangles of a quad: the plane of the first, then the triangle
// the contact lies in, with the quad's selector bytes naming the corners.
bool swSphereStaticQuad(sCollision* owner, sCollision::SbcInfo* hit, const KzVector3& P, const KzVector3& m,
                        const KzSphere& shape, ClosestPointResult* c, u8* edge, KzVector3* triOut, f32* gOut,
                        KzVector3* nOut) {
    sCollision::Sbc* body = owner->getSbc(static_cast<u32>(hit->mSbcIndex));
    const rCollision* mesh = body ? body->mpResource : nullptr;
    const rCollision::Primitive* prim = mesh ? mesh->getPrimitive(hit->mPart, hit->mWord3) : nullptr;
    const rCollision::Triangle* first = prim ? mesh->getTriangle(hit->mPart, prim->mTriangle[0]) : nullptr;
    if (!first || prim->mTriangle[1] == rCollision::NO_TRIANGLE) return false;
    KzVector3 a[3], b[3];
    for (u32 i = 0; i < 3; ++i) {
        const KzVector3* pa = mesh->getVertex(hit->mPart, prim->mTriangle[0], i);
        const KzVector3* pb = mesh->getVertex(hit->mPart, prim->mTriangle[1], i);
        if (!pa || !pb) return false;
        a[i] = sw3(*pa);
        b[i] = sw3(*pb);
    }
    const u32 sel[3] = {prim->mWord4 & 0xFFu, static_cast<u32>(prim->mWord4 >> 8), prim->mWord6 & 0xFFu};
    if (sel[0] > 2 || sel[1] > 2 || sel[2] > 2) return false;
    const KzVector3 n = swFaceNormal(KzVector3(first->mNormal[0], first->mNormal[1], first->mNormal[2], 0.0f), a);
    const f32 d = -n.dot(a[0]);
    const KzVector3 centre(P.x + shape.pos.x, P.y + shape.pos.y, P.z + shape.pos.z, 0.0f);
    const f32 r = shape.radius();
    const bool moving = m.lengthSq() >= 0.001f;
    if (moving && swUnit(m).dot(n) > 0.0f) return false;
    const f32 s = n.dot(centre) + d;
    if (s < -r) return false;
    *gOut = s;
    *nOut = n;
    const KzSphere sphere{KzVector3(centre.x, centre.y, centre.z, r)};
    auto choose = [&](const KzVector3& p) {
        const bool second = classifyTriangleRegion(a[sel[0]], a[sel[1]], a[sel[2]], p) == 1;
        const u32 index = second ? prim->mTriangle[1] : prim->mTriangle[0];
        hit->mTriangle = index;
        hit->mTriangleRecord = mesh->getTriangle(hit->mPart, index);
        const rCollision::Attribute* at = mesh->getAttribute(static_cast<const rCollision::Triangle*>(hit->mTriangleRecord)->mAttribute);
        hit->mAttribute = at ? &at->mFlags : nullptr;
        return second ? swTriangle(b) : swTriangle(a);
    };
    KzTriangle t;
    if (!moving) {
        const KzVector3 p = centre - n * s;
        const u32 region = classifyTriangleRegion(a[sel[0]], a[sel[1]], a[sel[2]], p);
        t = choose(p);
        calcContactTriangleSphere(t, sphere, nullptr, c);
        if (c->distance > r) return false;
        *edge = region != 0 ? 1 : 0;
    } else {
        const KzPlane plane{{n.x, n.y, n.z}, d};
        if (!sweepSpherePlane(sphere, plane, m, nullptr, c, nullptr)) return false;
        t = choose(c->point);
        const u32 region = classifyTriangleRegion(t, c->point);
        if (region == 0) {
            *edge = 0;
        } else {
            const u32 e = (region == 1 || region == 3) ? 0u : (region == 4 || region == 5) ? 1u : 2u;
            const KzVector3 ends[3][2] = {{t.p0, t.p1}, {t.p1, t.p2}, {t.p2, t.p0}};
            const KzLineSegment edgeSeg{ends[e][0], ends[e][1]};
            if (!hit->isEdgeActive(e)) {
                if (!(sqDistanceSegmentPoint(edgeSeg, c->point, nullptr) < 0.001f)) return false;
                *edge = 0;
            } else {
                KzCapsule cap;
                cap.p0 = edgeSeg.p0;
                cap.p1 = edgeSeg.p1;
                cap.r = r;
                if (!intersectLineSegmentCapsule(KzLineSegment{centre, centre + m}, cap, nullptr, c, nullptr))
                    return false;
                *edge = (sw3(c->normal) + n).lengthSq() < kSwEpsilon ? 1 : 0;
                c->point = sw3(c->point + c->normal * r);
            }
        }
    }
    triOut[0] = t.p0;
    triOut[1] = t.p1;
    triOut[2] = t.p2;
    return true;
}

int swSphereQuad(sCollision* owner, sCollision::SbcInfo* hit, SwInfo* base) {
    auto* info = static_cast<SwCast*>(base);
    const KzVector3 P = *info->mpPos, m = *info->mpMove;
    ClosestPointResult c = swFresh();
    u8 edge = 0;
    KzVector3 tri[3], n;
    f32 g = 0.0f;
    if (!swSphereStaticQuad(owner, hit, P, m, swSphereShape(info), &c, &edge, tri, &g, &n)) return 0;
    const f32 d = -n.dot(tri[0]);
    if (c.param != 0.0f) {
        const f32 length = m.length();
        if (!(length > 0.0f)) return 0;
        const f32 f = c.param / length;
        if (!owner->acceptBetterHit(f, c.normal, hit, info, n, info->mTolerance)) return 0;
        swRecordMoving(info, hit, c, n, d, P, m, edge, f);
        return 1;
    }
    if (swFrontOnly(info) && g < 0.0f) return 0;
    const bool front = g > 0.0f;
    if (!((info->mBackSide && front) || c.distance < info->mHitDist)) return 0;
    swRecordResting(info, hit, c, n, d, P, m, edge);
    info->mBackSide = front ? 0 : 1;
    return 1;
}

int swSphereEnterWorld(sCollision*, KzGeometry* bounds, sCollision::SbcInfo*, SwInfo* info) {
    info->mpPos = &info->mPos;
    info->mpMove = &info->mMove;
    info->mpGeom = info->mpWorldGeom;
    if (bounds) {
        const KzSphere& s = static_cast<const KzGeomSphere*>(info->mpWorldGeom)->mSphere;
        const f32 r = s.radius();
        const KzVector3 lo(info->mPos.x + s.pos.x - r, info->mPos.y + s.pos.y - r, info->mPos.z + s.pos.z - r, 0.0f);
        const KzVector3 hi(lo.x + 2 * r, lo.y + 2 * r, lo.z + 2 * r, 0.0f);
        swWriteBox(bounds, swMin(lo, lo + info->mMove), swMax(hi, hi + info->mMove));
    }
    return 0;
}

// Into a placed object's frame: start by `toStart`, end by `toEnd`.
void swSphereIntoFrame(KzGeometry* bounds, SwInfo* info, const KzMatrix& toStart, const KzMatrix& toEnd,
                       bool relative) {
    info->mLocalPos = swPoint(info->mPos, toStart);
    info->mLocalMove = relative ? swPoint(info->mPos + info->mMove, toEnd) - info->mLocalPos
                                : swRotate(info->mMove, toStart);
    const KzSphere& w = static_cast<const KzGeomSphere*>(info->mpWorldGeom)->mSphere;
    auto* local = static_cast<KzGeomSphere*>(info->mpLocalGeom);
    const KzVector3 offset = swRotate(sw3(w.pos), toStart);
    local->mSphere.pos = KzVector3(offset.x, offset.y, offset.z, w.radius());
    info->mpPos = &info->mLocalPos;
    info->mpMove = &info->mLocalMove;
    info->mpGeom = info->mpLocalGeom;
    if (!bounds) return;
    if (relative) {
        KzAABB box;
        if (info->getSweptBox(&box)) swWriteBox(bounds, box.minpos, box.maxpos);
        return;
    }
    const f32 r = w.radius();
    const KzVector3 lo = info->mLocalPos + offset - KzVector3(r, r, r, 0.0f);
    const KzVector3 hi = info->mLocalPos + offset + KzVector3(r, r, r, 0.0f);
    swWriteBox(bounds, swMin(lo, lo + info->mLocalMove), swMax(hi, hi + info->mLocalMove));
}

int swSphereEnterLocal(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, SwInfo* info) {
    if (!hit->mPlacementInv || !info->mpLocalGeom) return swSphereEnterWorld(owner, bounds, hit, info);
    swSphereIntoFrame(bounds, info, *hit->mPlacementInv, *hit->mPlacementInv, false);
    return 0;
}

// The relative form: the start through the object's placement before its
// last move, the end through its current one, so the motion in the
// object's frame holds the object's own movement.
int swSphereEnterLocalMoving(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, SwInfo* info) {
    if (!hit->mPlacementInv || !info->mpLocalGeom) return swSphereEnterWorld(owner, bounds, hit, info);
    const KzMatrix& before = hit->mPlacement2Inv ? *hit->mPlacement2Inv : *hit->mPlacementInv;
    swSphereIntoFrame(bounds, info, before, *hit->mPlacementInv, true);
    return 0;
}

// The cell's corners c00, c01, c10, c11 and its first triangle; false for a
// cell the walk did not name.
bool swCell(const SwCtx* c, const rCollisionHeightField::Record** rec, KzVector3* t0, KzVector3* corner) {
    const rCollisionHeightField* field = c->mpHeightField;
    *rec = field ? field->getRecord(c->mHeightRecord) : nullptr;
    return *rec && field->getQuadTriangles(t0, nullptr, corner, c->mHeightRecord);
}

KzRectXZ swFlatCell(const KzVector3* corner) {
    KzRectXZ q{};
    q.corner[0][0] = corner[0].x, q.corner[0][1] = corner[0].z;
    q.corner[1][0] = corner[1].x, q.corner[1][1] = corner[1].z;
    q.corner[2][0] = corner[2].x, q.corner[2][1] = corner[2].z;
    q.corner[3][0] = corner[3].x, q.corner[3][1] = corner[3].z;
    q.height = corner[0].y;
    return q;
}

KzRect swPlanarCell(const rCollisionHeightField::Record& rec, const KzVector3* corner) {
    KzRect q;
    q.setCorners(corner[0], corner[1], corner[2], corner[3],
                 swUnit(KzVector3(rec.mNormal0[0], rec.mNormal0[1], rec.mNormal0[2], 0.0f)));
    return q;
}

// The fraction of a cell contact: the travel over the motion's length; a
// query without motion meets the cell at rest (fraction 0).
f32 swCellFraction(const ClosestPointResult& c, const KzVector3& m) {
    const f32 length = m.length();
    return length > 0.0f ? c.param / length : 0.0f;
}

void swRecordCell(SwCast* info, SwCtx* ctx, const ClosestPointResult& c, const KzVector3& reported, const KzPlane& plane,
                  const KzVector3* t0, f32 f, bool edge) {
    sCollision::SbcInfo* h = ctx->mpHit;
    h->mCellTriangle = classifyTriangleRegion(t0[0], t0[1], t0[2], c.point) == 0 ? 0u : 1u;
    info->mContact.copyFrom(c);
    info->mHitPoint = sw3(c.point);
    info->mHitNormal = reported;
    info->mHitPlane = plane;
    info->mHitPos = info->mLocalPos;
    info->mHitMove = info->mLocalMove;
    info->mContact.hit = 1;
    info->mHit = *h;
    info->mHitTime = f;
    info->mEdgeContact = edge ? 1 : 0;
    info->mHitFlag = 1;
    info->mFound = 1;
}

int swSphereHeightField(sCollision*, SwCtx* ctx, SwInfo* base) {
    auto* info = static_cast<SwCast*>(base);
    const rCollisionHeightField::Record* rec = nullptr;
    KzVector3 t0[3], corner[4];
    if (!swCell(ctx, &rec, t0, corner)) return 0;
    const KzSphere& s = swSphereShape(info);
    const KzVector3 P = *info->mpPos, m = *info->mpMove;
    const KzSphere sphere{KzVector3(P.x + s.pos.x, P.y + s.pos.y, P.z + s.pos.z, s.radius())};
    ClosestPointResult c = swFresh();
    s32 region = 0;
    KzPlane plane;
    if (rec->mFlat) {
        if (!sweepSphereRectXZ(sphere, swFlatCell(corner), m, &c, &region, true)) return 0;
        plane = KzPlane{{0.0f, 1.0f, 0.0f}, -corner[0].y};
    } else if (rec->mPlanar) {
        const KzRect q = swPlanarCell(*rec, corner);
        if (m.lengthSq() < kSwEpsilon) {
            u32 code = 0;
            if (!calcContactSphereQuad(sphere, q, c, code)) return 0;
            region = static_cast<s32>(code);
        } else if (!sweepSphereRect(sphere, q, m, &c, &region, true)) {
            return 0;
        }
        plane = KzPlane{{q.plane[0], q.plane[1], q.plane[2]}, q.plane[3]};
    } else {
        return 0;
    }
    const f32 f = swCellFraction(c, m);
    if (f > info->mHitTime) return 0;
    swRecordCell(info, ctx, c, -sw3(c.normal), plane, t0, f, region != 0);
    return 1;
}

// ---- capsule kernels ----

const KzCapsule& swCapsuleShape(const SwInfo* info) {
    return static_cast<const KzGeomCapsule*>(info->mpGeom)->mCapsule;
}

KzCapsule swPlacedCapsule(const SwInfo* info) {
    const KzCapsule& s = swCapsuleShape(info);
    const KzVector3 P = *info->mpPos;
    KzCapsule c;
    c.p0 = sw3(P + s.p0);
    c.p1 = sw3(P + s.p1);
    c.r = s.r;
    return c;
}

int swCapsuleTriangle(sCollision* owner, sCollision::SbcInfo* hit, SwInfo* base) {
    auto* info = static_cast<SwCast*>(base);
    const KzVector3 P = *info->mpPos, m = sw3(*info->mpMove);
    const KzVector3 u = swUnit(m);
    const KzCapsule C = swPlacedCapsule(info);
    KzVector3 v[3];
    if (!hit->getTriangleLocal(&v[0], &v[1], &v[2])) return 0;
    const KzVector3 n = swFaceNormal(hit->getNormalLocal(), v);
    const f32 d = -n.dot(v[0]);
    ClosestPointResult c = swFresh();
    u8 edge = 0;
    const bool notAway = (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) || n.dot(u) <= 0.0f;
    if (swSkipDynamic(hit, info, v, true)) return 0;
    f32 fraction = 0.0f;
    const KzTriangle tri = swTriangle(v);
    if (!sweepCapsuleMeshTriangle(C, tri, n, m, info->mHitTime, &fraction, &c, &edge, hit->isEdgeActive(0),
                                  hit->isEdgeActive(1), hit->isEdgeActive(2)))
        return 0;
    if (notAway && c.distance < 0.0f) {
        if (swFrontOnly(info)) {
            f32 s = 0.0f;
            sqDistanceTriangleSegment(tri, KzLineSegment{C.p0, C.p1}, &s);
            const KzVector3 a = C.p0 + swUnit(C.p1 - C.p0) * s;
            if (n.dot(a) + d < 0.0f) return 0;
        }
        if (!(c.distance < info->mHitDist)) return 0;
        const u8 back = info->mBackSide;
        swRecordResting(info, hit, c, n, d, P, m, edge);
        info->mBackSide = back;
        return 1;
    }
    if (info->mHitDist != FLT_MAX) return 0;
    if (m.lengthSq() < 1.0000001e-6f || n.dot(u) > 0.0f) return 0;
    const f32 f = c.param / m.length();
    if (c.param == 0.0f && !(c.distance > 0.0f)) {
        c.distance = 0.0f;
    } else if (!owner->acceptBetterHit(f, c.normal, hit, info, n, info->mTolerance)) {
        return 0;
    }
    swRecordMoving(info, hit, c, n, d, P, m, edge, f);
    return 1;
}

int swCapsuleEnterWorld(sCollision*, KzGeometry* bounds, sCollision::SbcInfo*, SwInfo* info) {
    info->mpPos = &info->mPos;
    info->mpMove = &info->mMove;
    info->mpGeom = info->mpWorldGeom;
    if (bounds) {
        const KzCapsule& s = static_cast<const KzGeomCapsule*>(info->mpWorldGeom)->mCapsule;
        const KzVector3 r(s.r, s.r, s.r, 0.0f);
        const KzVector3 lo = info->mPos + swMin(s.p0, s.p1) - r, hi = info->mPos + swMax(s.p0, s.p1) + r;
        swWriteBox(bounds, swMin(lo, lo + info->mMove), swMax(hi, hi + info->mMove));
    }
    return 0;
}

int swCapsuleEnterLocal(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, SwInfo* info) {
    if (!hit->mPlacementInv || !info->mpLocalGeom) return swCapsuleEnterWorld(owner, bounds, hit, info);
    const KzMatrix& w = *hit->mPlacementInv;
    info->mLocalPos = swPoint(info->mPos, w);
    info->mLocalMove = swPoint(info->mPos + info->mMove, w) - info->mLocalPos;
    const KzCapsule& s = static_cast<const KzGeomCapsule*>(info->mpWorldGeom)->mCapsule;
    auto* local = static_cast<KzGeomCapsule*>(info->mpLocalGeom);
    local->mCapsule.p0 = swRotate(sw3(s.p0), w);
    local->mCapsule.p1 = swRotate(sw3(s.p1), w);
    local->mCapsule.r = s.r;
    info->mpPos = &info->mLocalPos;
    info->mpMove = &info->mLocalMove;
    info->mpGeom = info->mpLocalGeom;
    KzAABB box;
    if (bounds && info->getSweptBox(&box)) swWriteBox(bounds, box.minpos, box.maxpos);
    return 0;
}

int swCapsuleHeightField(sCollision*, SwCtx* ctx, SwInfo* base) {
    auto* info = static_cast<SwCast*>(base);
    const rCollisionHeightField::Record* rec = nullptr;
    KzVector3 t0[3], corner[4];
    if (!swCell(ctx, &rec, t0, corner)) return 0;
    const KzCapsule C = swPlacedCapsule(info);
    const KzVector3 m = *info->mpMove;
    ClosestPointResult c = swFresh();
    s32 region = 0;
    KzPlane plane;
    if (rec->mFlat) {
        if (!sweepCapsuleRectXZ(C, swFlatCell(corner), m, &c, &region, true)) return 0;
        plane = KzPlane{{0.0f, 1.0f, 0.0f}, -corner[0].y};
    } else if (rec->mPlanar) {
        const KzRect q = swPlanarCell(*rec, corner);
        if (!sweepCapsuleRect(C, q, m, &c, &region, true)) return 0;
        plane = KzPlane{{q.plane[0], q.plane[1], q.plane[2]}, q.plane[3]};
    } else {
        return 0;
    }
    const f32 f = swCellFraction(c, m);
    if (f > info->mHitTime) return 0;
    // This kernel reports the contact normal as the sweep gives it.
    swRecordCell(info, ctx, c, sw3(c.normal), plane, t0, f, region != 0);
    return 1;
}

// ---- box kernels ----

int swBoxTriangle(sCollision* owner, sCollision::SbcInfo* hit, SwInfo* base) {
    auto* info = static_cast<SwCast*>(base);
    const KzVector3 P = *info->mpPos, m = sw3(*info->mpMove);
    KzVector3 v[3];
    if (!hit->getTriangleLocal(&v[0], &v[1], &v[2])) return 0;
    if (swSkipDynamic(hit, info, v, true)) return 0;
    const bool world = info->mpGeom && info->mpGeom->mType == KZ_GEOM_AABB;
    KzVector3 n;
    KzAABB box{};
    KzOBB obb{};
    if (world) {
        if (hit->mMoving && hit->mPlacement) {
            for (auto& p : v) p = swPoint(p, *hit->mPlacement);
            n = swUnit(sw3(hit->getNormal()));
        } else {
            n = swFaceNormal(hit->getNormalLocal(), v);
        }
        const KzAABB& b = static_cast<const KzGeomAABB*>(info->mpGeom)->mAABB;
        box = {sw3(P + b.minpos), sw3(P + b.maxpos)};
    } else if (info->mpGeom && info->mpGeom->mType == KZ_GEOM_OBB) {
        n = swFaceNormal(hit->getNormalLocal(), v);
        obb = static_cast<const KzGeomOBB*>(info->mpGeom)->mOBB;
        obb.coord.m[3][0] += P.x, obb.coord.m[3][1] += P.y, obb.coord.m[3][2] += P.z;
    } else {
        return 0;
    }
    if (m.dot(n) > 0.0f) return 0;
    const f32 d = -n.dot(v[0]);
    const KzTriangle tri = swTriangle(v);
    ClosestPointResult c = swFresh(), c2 = swFresh();
    const bool overlap = world ? calcContactTriangleAABB(tri, box, nullptr, &c) : calcContactTriangleOBB(tri, obb, nullptr, &c);
    bool resting = overlap;
    if (!overlap) {
        if (c.distance < 0.001f) {
            c.distance = 0.0f;
            resting = true;
        } else {
            f32 travel = 0.0f;
            if (world) {
                if (!sweepAABBTriangle(box, tri, m, nullptr, &c2, nullptr, 1e-5f, 1e-5f)) return 0;
                travel = c2.param;
            } else {
                ClosestPointResult other = swFresh();
                if (!sweepOBBTriangle(obb, tri, m, &c2, &other, true)) return 0;
                travel = m.length() * c2.param;
            }
            if (travel == 0.0f && c2.distance == 0.0f) {
                c.distance = 0.0f;
                resting = true;
            } else if (travel < 0.0f || !(c2.distance < 0.0f)) {
                const f32 length = m.length();
                if (!(length > 0.0f)) return 0;
                const f32 f = travel / length;
                if (!owner->acceptBetterHit(f, c2.normal, hit, info, n, info->mTolerance)) return 0;
                const u8 edge = (n + sw3(c2.normal)).lengthSq() > kSwEpsilon ? 1 : 0;
                swRecordMoving(info, hit, c2, n, d, info->mLocalPos, info->mLocalMove, edge, f);
                return 1;
            } else {
                resting = true;
            }
        }
    }
    if (!resting || !(c.distance < info->mHitDist)) return 0;
    const u8 edge = (n + sw3(c.normal)).lengthSq() > kSwEpsilon ? 1 : 0;
    swRecordResting(info, hit, c, n, d, P, m, edge);
    return 1;
}

int swBoxEnterWorld(sCollision*, KzGeometry* bounds, sCollision::SbcInfo*, SwInfo* info) {
    info->mpPos = &info->mPos;
    info->mpMove = &info->mMove;
    info->mpGeom = info->mpWorldGeom;
    if (bounds) {
        const KzAABB& b = static_cast<const KzGeomAABB*>(info->mpWorldGeom)->mAABB;
        const KzVector3 lo = info->mPos + b.minpos, hi = info->mPos + b.maxpos;
        swWriteBox(bounds, swMin(lo, lo + info->mMove), swMax(hi, hi + info->mMove));
    }
    return 0;
}

// The box becomes an oriented box in the object's frame. Its centre offset
// is turned with the frame, as the sphere's and capsule's offsets are, so
// that a box not centred on the query position stays where it was.
int swBoxEnterLocal(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, SwInfo* info) {
    if (!hit->mPlacementInv || !info->mpLocalGeom || info->mpLocalGeom->mType != KZ_GEOM_OBB)
        return swBoxEnterWorld(owner, bounds, hit, info);
    const KzMatrix& w = *hit->mPlacementInv;
    const KzAABB& b = static_cast<const KzGeomAABB*>(info->mpWorldGeom)->mAABB;
    const KzVector3 centre = (sw3(b.minpos) + sw3(b.maxpos)) * 0.5f;
    const KzVector3 extent = sw3(b.maxpos) - centre;
    KzOBB& o = static_cast<KzGeomOBB*>(info->mpLocalGeom)->mOBB;
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 4; ++j) o.coord.m[i][j] = w.m[i][j];
    const KzVector3 c = swRotate(centre, w);
    o.coord.m[3][0] = c.x, o.coord.m[3][1] = c.y, o.coord.m[3][2] = c.z, o.coord.m[3][3] = 1.0f;
    o.extent = extent;
    info->mLocalPos = swPoint(info->mPos, w);
    info->mLocalMove = swRotate(info->mMove, w);
    info->mpPos = &info->mLocalPos;
    info->mpMove = &info->mLocalMove;
    info->mpGeom = info->mpLocalGeom;
    if (bounds) {
        KzVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
        const KzVector3 ax[3] = {KzVector3(o.coord.m[0][0], o.coord.m[0][1], o.coord.m[0][2], 0.0f),
                                 KzVector3(o.coord.m[1][0], o.coord.m[1][1], o.coord.m[1][2], 0.0f),
                                 KzVector3(o.coord.m[2][0], o.coord.m[2][1], o.coord.m[2][2], 0.0f)};
        for (u32 k = 0; k < 8; ++k) {
            const KzVector3 p = c + ax[0] * ((k & 1) ? extent.x : -extent.x) + ax[1] * ((k & 2) ? extent.y : -extent.y) +
                                ax[2] * ((k & 4) ? extent.z : -extent.z);
            lo = swMin(lo, p);
            hi = swMax(hi, p);
        }
        lo = lo + info->mLocalPos;
        hi = hi + info->mLocalPos;
        swWriteBox(bounds, swMin(lo, lo + info->mLocalMove), swMax(hi, hi + info->mLocalMove));
    }
    return 0;
}

// Scroll-geometry units: each part against the swept shape.
bool swScrollPart(sCollision* owner, SwCtx* context, sCollision::SbcInfo* hit, KzGeometry* part, SwInfo* info,
                  uScrollCollisionGeometry* unit, u32 index) {
    return owner->queryScrollPart(context, hit, part, info, unit, index);
}

bool swScrollGeometry(sCollision* owner, KzGeometry* shape, SwCtx* context, void* unit, SwInfo* info) {
    return owner->checkScrollGeometry(shape, context, static_cast<uScrollCollisionGeometry*>(unit), info,
                                      swScrollPart);
}

// The sweeps' shared part: the record over start and motion, the core walk.
u32 swRun(sCollision* system, KzVector3* end, const KzVector3& start, sCollision::TriangleInfo* out,
          const sCollision::Param* param, SwCtx* context, SwCast* record, sCollision::Walker walker) {
    return system->sweepFirstHit(end, start, out, param, context, record, walker);
}

}  // namespace

// ---- bounds and scratch shapes ----

KzGeomAABB* sCollision::getMovingQueryBounds(const ScrCollisionInfo* record, u32 bank, bool merge) {
    if (!record || !record->mpWorldGeom || bank >= SCRATCH_PER_SLOT) return nullptr;
    const KzVector3 P = sw3(record->mPos), M = sw3(record->mMove);
    KzVector3 lo, hi;
    const KzGeometry* g = record->mpWorldGeom;
    if (g->mType == KZ_GEOM_SPHERE) {
        const KzSphere& s = static_cast<const KzGeomSphere*>(g)->mSphere;
        const f32 r = s.radius();
        const KzVector3 a = P + sw3(s.pos), grow(r, r, r, 0.0f);
        lo = swMin(a, a + M) - grow;
        hi = swMax(a, a + M) + grow;
    } else if (g->mType == KZ_GEOM_CAPSULE) {
        const KzCapsule& c = static_cast<const KzGeomCapsule*>(g)->mCapsule;
        const KzVector3 a = P + sw3(c.p0), b = P + sw3(c.p1), grow(c.r, c.r, c.r, 0.0f);
        lo = swMin(swMin(a, b), swMin(a + M, b + M)) - grow;
        hi = swMax(swMax(a, b), swMax(a + M, b + M)) + grow;
    } else if (g->mType == KZ_GEOM_AABB) {
        const KzAABB& b = static_cast<const KzGeomAABB*>(g)->mAABB;
        lo = swMin(P + sw3(b.minpos), P + M + sw3(b.minpos));
        hi = swMax(P + sw3(b.maxpos), P + M + sw3(b.maxpos));
    } else {
        return nullptr;
    }
    (void)merge;  // no query record carries a bounds source yet
    KzGeomAABB* box = getScratchAABB(getThreadSlot(), bank);
    if (box) box->mAABB = {sw3(lo), sw3(hi)};
    return box;
}

void sCollision::setSphereShapeBounds(const KzSphere& sphere, ScrCollisionInfo* record) const {
    if (!record) return;
    const f32 r = sphere.radius(), g = r + 0.01f;
    const KzVector3 c = sw3(sphere.pos);
    record->mShapeExtent = KzVector3(r, r, r, 0.0f);
    record->mShapeMin = c - KzVector3(g, g, g, 0.0f);
    record->mShapeMax = c + KzVector3(g, g, g, 0.0f);
}

KzGeometry* sCollision::getScratchGeometry(const KzGeometry* g, u32 bank, const KzVector3& q) const {
    if (!g || bank >= SCRATCH_PER_SLOT) return nullptr;
    const u32 slot = getThreadSlot();
    const KzVector3 Q = sw3(q);
    switch (g->mType) {
        case KZ_GEOM_LINESEGMENT: {
            KzGeomLineSegment* s = getScratchSegment(slot, bank);
            if (!s) return nullptr;
            const KzLineSegment& v = static_cast<const KzGeomLineSegment*>(g)->mLineSegment;
            s->mLineSegment.p0 = sw3(v.p0) + Q;
            s->mLineSegment.p1 = sw3(v.p1) + Q;
            return s;
        }
        case KZ_GEOM_SPHERE: {
            KzGeomSphere* s = getScratchSphere(slot, bank);
            if (!s) return nullptr;
            const KzSphere& v = static_cast<const KzGeomSphere*>(g)->mSphere;
            s->mSphere.pos = KzVector3(v.pos.x + Q.x, v.pos.y + Q.y, v.pos.z + Q.z, v.radius());
            return s;
        }
        case KZ_GEOM_CAPSULE: {
            KzGeomCapsule* s = getScratchCapsule(slot, bank);
            if (!s) return nullptr;
            const KzCapsule& v = static_cast<const KzGeomCapsule*>(g)->mCapsule;
            s->mCapsule.p0 = sw3(v.p0) + Q;
            s->mCapsule.p1 = sw3(v.p1) + Q;
            s->mCapsule.r = v.r;
            return s;
        }
        case KZ_GEOM_AABB: {
            KzGeomAABB* s = getScratchAABB(slot, bank);
            if (!s) return nullptr;
            const KzAABB& v = static_cast<const KzGeomAABB*>(g)->mAABB;
            s->mAABB = {sw3(v.minpos) + Q, sw3(v.maxpos) + Q};
            return s;
        }
        case KZ_GEOM_OBB: {
            KzGeomOBB* s = getScratchOBB(slot, bank);
            if (!s) return nullptr;
            s->mOBB.assign(static_cast<const KzGeomOBB*>(g)->mOBB);
            s->mOBB.coord.m[3][0] += Q.x, s->mOBB.coord.m[3][1] += Q.y, s->mOBB.coord.m[3][2] += Q.z;
            return s;
        }
        case KZ_GEOM_TRIANGLE: {
            KzGeomTriangle* s = getScratchTriangle(slot, bank);
            if (!s) return nullptr;
            const KzTriangle& v = static_cast<const KzGeomTriangle*>(g)->mTriangle;
            s->mTriangle.p0 = sw3(v.p0) + Q;
            s->mTriangle.p1 = sw3(v.p1) + Q;
            s->mTriangle.p2 = sw3(v.p2) + Q;
            return s;
        }
        default: return nullptr;
    }
}

bool sCollision::queryScrollPart(QueryContext* context, SbcInfo* hit, KzGeometry* part, ScrCollisionInfo*, void*,
                                 u32) {
    if (!context || !hit || !part || !context->mpInfo) return false;
    auto* info = static_cast<SwCast*>(context->mpInfo);
    const KzVector3 P = sw3(*info->mpPos), m = sw3(*info->mpMove);
    ClosestPointResult c = swFresh();
    // A query shape without scratch objects (a ray, a plane) tests nothing.
    KzGeometry* shape = getScratchGeometry(info->mpGeom, 5, P);
    if (!shape) return false;
    f32 t = 0.0f;
    const f32 lengthSq = m.lengthSq();
    if (lengthSq < kSwEpsilon) {
        if (!shape->calcContact(part, &c)) return false;
    } else {
        if (!shape->sweep(part, m, &c)) return false;
        const f32 length = std::sqrt(lengthSq);
        t = length > 0.0f ? c.param / length : 0.0f;
    }
    if (!isBetterHit(info->mHitDist, info->mHitTime, c.distance, t)) return false;
    c.hit = 1;
    info->mContact.copyFrom(c);
    info->mHitPos = P;
    info->mHitMove = m;
    info->mHitIsPart = 1;
    info->mHit = *hit;
    const f32 u = c.distance != 0.0f ? c.distance + 0.001f : 0.0f;
    info->mHitTime = t;
    info->mHitDist = u;
    info->mHitPoint = sw3(c.point);
    info->mHitNormal = -sw3(c.normal);
    const KzVector3 pn = -sw3(c.normal);
    info->mHitPlane = KzPlane{{pn.x, pn.y, pn.z}, sw3(c.normal).dot(sw3(c.point))};
    info->mContact.distance = u;
    info->mHitFlag = 1;
    info->mFound = 1;
    return true;
}

// ---- context set-up ----

void sCollision::setupSphereCast(QueryContext* context, const Param* param, u32 form) {
    context->mpOwner = this;
    context->mpParam = param;
    QueryContext::Group& g = context->last();
    g = QueryContext::Group();
    g.mpQuadFunc = form == SPHERE_CAST_PLAIN ? nullptr : swSphereQuad;
    g.mpTriangleFunc = swSphereTriangle;
    g.mpEnterLocalFunc = form == SPHERE_CAST_RELATIVE ? swSphereEnterLocalMoving : swSphereEnterLocal;
    g.mpEnterWorldFunc = swSphereEnterWorld;
    g.mpScrollFunc = swScrollGeometry;
    g.mpHeightFieldFunc = swSphereHeightField;
}

void sCollision::setupCapsuleCast(QueryContext* context, const Param* param) {
    context->mpOwner = this;
    context->mpParam = param;
    QueryContext::Group& g = context->last();
    g = QueryContext::Group();
    g.mpTriangleFunc = swCapsuleTriangle;
    g.mpEnterLocalFunc = swCapsuleEnterLocal;
    g.mpEnterWorldFunc = swCapsuleEnterWorld;
    g.mpScrollFunc = swScrollGeometry;
    g.mpHeightFieldFunc = swCapsuleHeightField;
}

void sCollision::setupBoxCast(QueryContext* context, const Param* param) {
    context->mpOwner = this;
    context->mpParam = param;
    QueryContext::Group& g = context->last();
    g = QueryContext::Group();
    g.mpTriangleFunc = swBoxTriangle;
    g.mpEnterLocalFunc = swBoxEnterLocal;
    g.mpEnterWorldFunc = swBoxEnterWorld;
    g.mpScrollFunc = swScrollGeometry;
}

// ---- sweeps with a prepared context ----

u32 sCollision::sweepSphere(KzVector3* end, const KzVector3& start, const KzSphere& sphere, TriangleInfo* out,
                            const Param* param, QueryContext* context, Walker walker) {
    if (!end || !context) return 0;
    KzGeomSphere world(sphere), local(sphere);
    const KzVector3 s = sw3(start);
    SwCast record(s, sw3(*end) - s, &world, &local, out, 0.01f);
    setSphereShapeBounds(sphere, &record);
    return swRun(this, end, s, out, param, context, &record, walker ? walker : &sCollision::walkStaticCollision);
}

u32 sCollision::sweepCapsule(KzVector3* end, const KzVector3& start, const KzCapsule& capsule, TriangleInfo* out,
                             const Param* param, QueryContext* context, Walker walker) {
    if (!end || !context) return 0;
    KzGeomCapsule world(capsule), local(capsule);
    const KzVector3 s = sw3(start);
    SwCast record(s, sw3(*end) - s, &world, &local, out, 0.01f);
    record.mShapeExtent = KzVector3(capsule.r, capsule.r, capsule.r, 0.0f);
    return swRun(this, end, s, out, param, context, &record, walker ? walker : &sCollision::walkStaticCollision);
}

u32 sCollision::sweepBox(KzVector3* end, const KzVector3& start, const KzAABB& box, TriangleInfo* out,
                         const Param* param, QueryContext* context, Walker walker) {
    if (!end || !context) return 0;
    KzGeomAABB world(box);
    const KzVector3 centre = (sw3(box.minpos) + sw3(box.maxpos)) * 0.5f;
    KzOBB obb;
    obb.coord = KzMatrix::identity();
    obb.coord.m[3][0] = centre.x, obb.coord.m[3][1] = centre.y, obb.coord.m[3][2] = centre.z;
    obb.extent = sw3(box.maxpos) - centre;
    KzGeomOBB local(obb);
    const KzVector3 s = sw3(start);
    SwCast record(s, sw3(*end) - s, &world, &local, out, 0.01f);
    return swRun(this, end, s, out, param, context, &record, walker ? walker : &sCollision::walkStaticCollision);
}

// ---- sweeps with their own context ----

u32 sCollision::castSphereParam(KzVector3* end, const KzVector3& start, const KzSphere& sphere, TriangleInfo* out,
                                const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupSphereCast(&context, param, SPHERE_CAST_QUADS);
    return sweepSphere(end, start, sphere, out, param, &context, &sCollision::walkStaticCollision);
}

u32 sCollision::castSphereParamRelative(KzVector3* end, const KzVector3& start, const KzSphere& sphere,
                                        TriangleInfo* out, const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupSphereCast(&context, param, SPHERE_CAST_RELATIVE);
    return sweepSphere(end, start, sphere, out, param, &context, &sCollision::walkStaticCollision);
}

u32 sCollision::castSphereRelative(KzVector3* end, const KzVector3& start, const KzSphere& sphere, const Param* param) {
    return castSphereParamRelative(end, start, sphere, nullptr, param);
}

u32 sCollision::castSphereList(KzVector3* end, const KzVector3& start, const KzSphere& sphere, HitList* list,
                               TriangleInfo* out, const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupSphereCast(&context, param, SPHERE_CAST_QUADS);
    context.mpHitList = list;
    return sweepSphere(end, start, sphere, out, param, &context, &sCollision::retestHitList);
}

u32 sCollision::castCapsuleParam(KzVector3* end, const KzVector3& start, const KzCapsule& capsule, TriangleInfo* out,
                                 const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupCapsuleCast(&context, param);
    return sweepCapsule(end, start, capsule, out, param, &context, &sCollision::walkStaticCollision);
}

u32 sCollision::castCapsuleParamList(KzVector3* end, const KzVector3& start, const KzCapsule& capsule, HitList* list,
                                     TriangleInfo* out, const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupCapsuleCast(&context, param);
    context.mpHitList = list;
    return sweepCapsule(end, start, capsule, out, param, &context, &sCollision::retestHitList);
}

u32 sCollision::castBoxParam(KzVector3* end, const KzVector3& start, const KzAABB& box, TriangleInfo* out,
                             const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupBoxCast(&context, param);
    return sweepBox(end, start, box, out, param, &context, &sCollision::walkStaticCollision);
}

u32 sCollision::castGeometryParam(KzVector3* end, const KzVector3& start, const KzGeometry* geometry,
                                  TriangleInfo* out, const Param* param) {
    if (!geometry) return 0;
    sCollision* system = getInstance() ? getInstance() : this;
    switch (geometry->mType) {
        case KZ_GEOM_SPHERE:
            return system->castSphereParam(end, start, static_cast<const KzGeomSphere*>(geometry)->mSphere, out, param);
        case KZ_GEOM_CAPSULE:
            return system->castCapsuleParam(end, start, static_cast<const KzGeomCapsule*>(geometry)->mCapsule, out,
                                            param);
        case KZ_GEOM_AABB:
            return system->castBoxParam(end, start, static_cast<const KzGeomAABB*>(geometry)->mAABB, out, param);
        default: return 0;
    }
}
