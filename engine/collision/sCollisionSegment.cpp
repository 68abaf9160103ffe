// Segment casts, the vertical ray and the line-of-sight checks: their
// kernels and front ends. A segment cast keeps the crossing at the smallest
// fraction of the segment; faces whose normal runs along the segment are
// back faces, skipped by the one-sided forms.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

using SegCtx = sCollision::QueryContext;
using SegInfo = sCollision::ScrCollisionInfo;
using SegFind = sCollision::ScrCollisionInfoFind;

constexpr f32 kSegEpsilon = 1.1920929e-7f;
constexpr f32 kSegParallel = 1e-4f;

KzVector3 segRotate(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

KzVector3 segUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l >= kSegEpsilon ? v * (1.0f / l) : v;
}

KzAABB segBox(const KzLineSegment& s, f32 grow) {
    const KzVector3 g(grow, grow, grow, 0.0f);
    return {KzVector3(std::min(s.p0.x, s.p1.x), std::min(s.p0.y, s.p1.y), std::min(s.p0.z, s.p1.z), 0.0f) - g,
            KzVector3(std::max(s.p0.x, s.p1.x), std::max(s.p0.y, s.p1.y), std::max(s.p0.z, s.p1.z), 0.0f) + g};
}

// A bounds object receives the segment (a segment object) or its box grown
// by 1 (a box object); other objects are left alone.
void segWriteBounds(KzGeometry* bounds, const KzLineSegment& s) {
    if (!bounds) return;
    if (bounds->mType == KZ_GEOM_LINESEGMENT) {
        static_cast<KzGeomLineSegment*>(bounds)->mLineSegment.assign(s);
    } else if (bounds->mType == KZ_GEOM_AABB) {
        static_cast<KzGeomAABB*>(bounds)->mAABB = segBox(s, 1.0f);
    }
}

const KzLineSegment& segCurrent(const SegInfo* info) {
    return static_cast<const KzGeomLineSegment*>(info->mpGeom)->mLineSegment;
}

void segRecord(SegFind* info, const sCollision::SbcInfo* hit, const KzVector3& point, const KzVector3& n, f32 d, f32 t) {
    info->mHitPoint = KzVector3(point.x, point.y, point.z, 0.0f);
    info->mHitPlane = KzPlane{{n.x, n.y, n.z}, d};
    info->mHitNormal = -(*info->mpUnitDir);
    info->mHitPos = info->mLocalPos;
    info->mHitMove = info->mLocalMove;
    info->mHit = *hit;
    info->mHitTime = t;
    info->mHitFlag = 1;
}

// Degenerate triangles of moving sources (skinned meshes) are skipped.
bool segDegenerate(const KzVector3& a, const KzVector3& b, const KzVector3& c) {
    const KzVector3 ab = b - a, bc = c - b, ca = a - c;
    if (ab.lengthSq() < kSegEpsilon || bc.lengthSq() < kSegEpsilon || ca.lengthSq() < kSegEpsilon) return true;
    if (std::fabs(segUnit(bc).dot(segUnit(ab))) >= 0.9999999f) return true;
    return (c - a).cross(ab).lengthSq() < 1e-4f;
}

// The stored normal of a face, made a unit vector (files may store it at
// any length); the corners' normal when none is stored.
KzVector3 segFaceNormal(const KzVector3& stored, const KzVector3* v) {
    KzVector3 n(stored.x, stored.y, stored.z, 0.0f);
    const f32 lengthSq = n.lengthSq();
    if (lengthSq > 0.9999f && lengthSq < 1.0001f) return n;
    if (lengthSq < kSegEpsilon) n = (v[1] - v[0]).cross(v[2] - v[0]);
    return segUnit(n);
}

// ---- enter kernels ----

int segEnterWorld(sCollision*, KzGeometry* bounds, sCollision::SbcInfo*, SegInfo* info) {
    info->mpGeom = info->mpWorldGeom;
    info->mpDir = &info->mDir;
    info->mpUnitDir = &info->mUnitDir;
    info->mpLength = &info->mLength;
    info->mpPos = &info->mPos;
    info->mpMove = &info->mMove;
    if (bounds && info->mpWorldGeom && info->mpWorldGeom->mType == KZ_GEOM_LINESEGMENT) {
        segWriteBounds(bounds, static_cast<KzGeomLineSegment*>(info->mpWorldGeom)->mLineSegment);
    }
    return 0;
}

// The segment taken into the frame of a placed object: both points through
// `toLocalStart` and `toLocalEnd`.
void segEnterFrame(KzGeometry* bounds, SegInfo* info, const KzMatrix& toLocalStart, const KzMatrix& toLocalEnd) {
    const KzLineSegment& w = static_cast<KzGeomLineSegment*>(info->mpWorldGeom)->mLineSegment;
    auto* local = static_cast<KzGeomLineSegment*>(info->mpLocalGeom);
    local->mLineSegment.p0 = toLocalStart.transformPoint(w.p0);
    local->mLineSegment.p1 = toLocalEnd.transformPoint(w.p1);
    local->mLineSegment.p0.w = local->mLineSegment.p1.w = 0.0f;
    segWriteBounds(bounds, local->mLineSegment);
    info->mLocalDir = local->mLineSegment.p1 - local->mLineSegment.p0;
    const f32 l = info->mLocalDir.length();
    info->mLocalLength = KzVector3(l, l, l, 0.0f);
    info->mLocalUnitDir = l > 0.0f ? info->mLocalDir * (1.0f / l) : info->mLocalDir;
    info->mpGeom = local;
    info->mpDir = &info->mLocalDir;
    info->mpUnitDir = &info->mLocalUnitDir;
    info->mpLength = &info->mLocalLength;
}

int segEnterLocal(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, SegInfo* info) {
    if (!hit->mMoving || !hit->mPlacementInv || !info->mpLocalGeom) return segEnterWorld(owner, bounds, hit, info);
    segEnterFrame(bounds, info, *hit->mPlacementInv, *hit->mPlacementInv);
    return 0;
}

// The swept form: the start through the previous placement, the end
// through the current one.
int segEnterSwept(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, SegInfo* info) {
    if (!hit->mMoving || !hit->mPlacementInv || !info->mpLocalGeom) return segEnterWorld(owner, bounds, hit, info);
    segEnterFrame(bounds, info, hit->mPlacement2Inv ? *hit->mPlacement2Inv : *hit->mPlacementInv, *hit->mPlacementInv);
    return 0;
}

// ---- face kernels ----

// What differs between the segment cast and the line-of-sight check.
struct SegRules {
    bool bothSides;
    bool coplanar;
    f32 edgeAllowance;  // the inside test's lower bound per edge
    bool unitFacing;    // the facing test on the unit direction (else the whole vector)
};

// The quad's corners: the selector bytes name the first triangle's
// corners e0..e2 and the second triangle's corner e3.
bool segQuadCorners(const rCollision* mesh, u32 part, const rCollision::Primitive* prim, KzVector3* a, KzVector3* b,
                    u32* sel) {
    sel[0] = prim->mWord4 & 0xFFu, sel[1] = prim->mWord4 >> 8, sel[2] = prim->mWord6 & 0xFFu, sel[3] = prim->mWord6 >> 8;
    for (u32 i = 0; i < 4; ++i) {
        if (sel[i] > 2) return false;
    }
    for (u32 c = 0; c < 3; ++c) {
        const KzVector3* pa = mesh->getVertex(part, prim->mTriangle[0], c);
        const KzVector3* pb = mesh->getVertex(part, prim->mTriangle[1], c);
        if (!pa || !pb) return false;
        a[c] = KzVector3(pa->x, pa->y, pa->z, 0.0f);
        b[c] = KzVector3(pb->x, pb->y, pb->z, 0.0f);
    }
    return true;
}

template <bool BothSides>
int segQuad(sCollision* owner, sCollision::SbcInfo* hit, SegInfo* base) {
    auto* info = static_cast<SegFind*>(base);
    sCollision::Sbc* body = owner->getSbc(static_cast<u32>(hit->mSbcIndex));
    const rCollision* mesh = body ? body->mpResource : nullptr;
    const rCollision::Primitive* prim = mesh ? mesh->getPrimitive(hit->mPart, hit->mWord3) : nullptr;
    const rCollision::Triangle* first = prim ? mesh->getTriangle(hit->mPart, prim->mTriangle[0]) : nullptr;
    if (!first) return 0;
    KzVector3 a[3], b[3];
    u32 sel[4];
    if (!segQuadCorners(mesh, hit->mPart, prim, a, b, sel)) return 0;
    const KzVector3 n = segFaceNormal(KzVector3(first->mNormal[0], first->mNormal[1], first->mNormal[2], 0.0f), a);
    const f32 offset = -n.dot(a[0]);
    const KzLineSegment& s = segCurrent(info);
    const KzVector3 vec = *info->mpDir;
    const f32 g = n.dot(*info->mpUnitDir);
    if (!BothSides && g > 0.0f) return 0;
    if (std::fabs(g) < kSegParallel) return 0;
    const f32 t = -(n.dot(s.p0) + offset) / n.dot(vec);
    if (t > info->mHitTime || t < 0.0f || t > 1.0f) return 0;
    const KzVector3 p = s.p0 + vec * t;
    u32 triangle;
    if (classifyTriangleRegion(a[sel[0]], a[sel[1]], a[sel[2]], p) == 0) {
        triangle = prim->mTriangle[0];
    } else if (classifyTriangleRegion(a[sel[0]], a[sel[1]], b[sel[3]], p) == 0) {
        triangle = prim->mTriangle[1];
    } else {
        return 0;
    }
    hit->mTriangle = triangle;
    hit->mTriangleRecord = mesh->getTriangle(hit->mPart, triangle);
    segRecord(info, hit, p, n, offset, t);
    return 1;
}

// The inside test with an allowance: each edge's triple product must reach
// it.
bool segInside(const KzVector3* v, const KzVector3& p, const KzVector3& n, f32 allowance) {
    for (u32 i = 0; i < 3; ++i) {
        const KzVector3& a = v[i];
        const KzVector3& b = v[(i + 1) % 3];
        if ((a - p).cross(b - a).dot(n) < allowance) return false;
    }
    return true;
}

// A segment in the face's plane meets it at the nearest edge it comes
// within a squared distance of 0.001 of; the fraction of that point.
bool segCoplanarFraction(const KzLineSegment& s, const KzVector3* v, f32 length, f32* fraction) {
    if (length <= 0.0f) return false;
    f32 best = FLT_MAX;
    for (u32 i = 0; i < 3; ++i) {
        const KzLineSegment edge{v[i], v[(i + 1) % 3]};
        f32 along = 0.0f, onEdge = 0.0f;
        if (sqDistanceSegmentSegment(s, edge, &along, &onEdge, 0.001f) <= 0.001f) best = std::min(best, along / length);
    }
    if (best == FLT_MAX) return false;
    *fraction = best;
    return true;
}

int segTriangleWith(const SegRules& rules, sCollision::SbcInfo* hit, SegInfo* base) {
    auto* info = static_cast<SegFind*>(base);
    KzVector3 v[3];
    if (!hit->getTriangleLocal(&v[0], &v[1], &v[2])) return 0;
    if (hit->mSource && segDegenerate(v[0], v[1], v[2])) return 0;
    const KzVector3 n = segFaceNormal(hit->getNormalLocal(), v);
    const f32 d = -n.dot(v[0]);
    const KzLineSegment& s = segCurrent(info);
    const KzVector3 vec = *info->mpDir;
    const f32 g = n.dot(rules.unitFacing ? *info->mpUnitDir : vec);
    if (!rules.bothSides && g > 0.0f) return 0;
    f32 t;
    if (std::fabs(g) < kSegParallel) {
        if (!rules.coplanar || !segCoplanarFraction(s, v, vec.length(), &t) || t > info->mHitTime) return 0;
    } else {
        t = -(n.dot(s.p0) + d) / n.dot(vec);
        if (t > info->mHitTime || t < 0.0f || t > 1.0f) return 0;
    }
    const KzVector3 p = s.p0 + vec * t;
    if (!segInside(v, p, n, rules.edgeAllowance)) return 0;
    segRecord(info, hit, p, n, d, t);
    return 1;
}

template <bool BothSides, bool Coplanar>
int segTriangle(sCollision*, sCollision::SbcInfo* hit, SegInfo* info) {
    return segTriangleWith(SegRules{BothSides, Coplanar, -0.1f, false}, hit, info);
}

// A planar height-field cell: one face for both triangles.
int segHeightField(sCollision*, SegCtx* c, SegInfo* base) {
    auto* info = static_cast<SegFind*>(base);
    const rCollisionHeightField* field = c->mpHeightField;
    const rCollisionHeightField::Record* rec = field ? field->getRecord(c->mHeightRecord) : nullptr;
    KzVector3 t0[3], corner[4];
    if (!rec || !field->getQuadTriangles(t0, nullptr, corner, c->mHeightRecord)) return 0;
    const KzLineSegment& s = segCurrent(info);
    const KzVector3 u = *info->mpUnitDir;
    const f32 length = info->mpLength->x;
    KzVector3 n;
    f32 along = 0.0f;
    KzVector3 p;
    if (rec->mFlat) {
        n = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
        if (u.y > 0.0f) return 0;
        const KzPlane plane{{0.0f, 1.0f, 0.0f}, -corner[0].y};
        if (!intersectLineSegmentPlane(s, plane, &along, kSegEpsilon)) return 0;
        p = s.p0 + u * along;
        const f32 x0 = std::min(corner[0].x, corner[3].x), x1 = std::max(corner[0].x, corner[3].x);
        const f32 z0 = std::min(corner[0].z, corner[3].z), z1 = std::max(corner[0].z, corner[3].z);
        if (p.x < x0 || p.x > x1 || p.z < z0 || p.z > z1) return 0;
    } else {
        n = segUnit(KzVector3(rec->mNormal0[0], rec->mNormal0[1], rec->mNormal0[2], 0.0f));
        if (n.dot(u) > 0.0f) return 0;
        const KzPlane plane{{n.x, n.y, n.z}, -n.dot(corner[0])};
        if (!intersectLineSegmentPlane(s, plane, &along, kSegEpsilon)) return 0;
        p = s.p0 + u * along;
        const KzVector3 eu = corner[2] - corner[0], ev = corner[1] - corner[0];
        const f32 lu = eu.length(), lv = ev.length();
        const f32 pu = lu > 0.0f ? (p - corner[0]).dot(eu) / lu : 0.0f;
        const f32 pv = lv > 0.0f ? (p - corner[0]).dot(ev) / lv : 0.0f;
        if (pu < 0.0f || pu > lu || pv < 0.0f || pv > lv) return 0;
    }
    if (length <= 0.0f) return 0;
    const f32 fraction = along / length;
    if (fraction > info->mHitTime) return 0;
    sCollision::SbcInfo* hit = c->mpHit;
    hit->mCellTriangle = classifyTriangleRegion(t0[0], t0[1], t0[2], p) == 0 ? 0u : 1u;
    segRecord(info, hit, p, n, -n.dot(corner[0]), fraction);
    return 1;
}

// ---- vertical ray kernels ----

int rayYEnterWorld(sCollision*, KzGeometry*, sCollision::SbcInfo*, SegInfo* info) {
    SegCtx* c = info->mpContext;
    if (c) c->mpAltCurrent = c->mpAltWorld;
    info->mpGeom = info->mpWorldGeom;
    return 0;
}

int rayYEnterLocal(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, SegInfo* info) {
    SegCtx* c = info->mpContext;
    if (!hit->mMoving || !hit->mPlacementInv || !c) return rayYEnterWorld(owner, bounds, hit, info);
    const KzMatrix& w = *hit->mPlacementInv;
    const KzRayY& ray = static_cast<KzGeomRayY*>(info->mpWorldGeom)->mRayY;
    KzVector3 from = w.transformPoint(KzVector3(ray.from[0], ray.from[1], ray.from[2], 0.0f));
    KzVector3 dir = segRotate(KzVector3(0.0f, ray.dir, 0.0f, 0.0f), w);
    from.w = dir.w = 0.0f;
    auto* local = static_cast<KzGeomRay*>(info->mpLocalGeom);
    local->mRay.from = from;
    local->mRay.dir = dir;
    auto* alt = static_cast<KzGeomRay*>(c->mpAltLocal);
    alt->mRay.from = from;
    alt->mRay.dir = dir;
    c->mpAltCurrent = c->mpAltLocal;
    info->mpGeom = info->mpLocalGeom;
    return 0;
}

int rayYTriangle(sCollision*, sCollision::SbcInfo* hit, SegInfo* base) {
    auto* info = static_cast<SegFind*>(base);
    KzVector3 v[3];
    if (!hit->getTriangleLocal(&v[0], &v[1], &v[2])) return 0;
    if (hit->mSource && segDegenerate(v[0], v[1], v[2])) return 0;
    const KzVector3 n = segFaceNormal(hit->getNormalLocal(), v);
    const f32 d = -n.dot(v[0]);
    f32 t;
    KzVector3 point, u;
    if (info->mpGeom && info->mpGeom->mType == KZ_GEOM_RAYY) {
        const KzRayY& ray = static_cast<const KzGeomRayY*>(info->mpGeom)->mRayY;
        const f32 k = n.y * ray.dir;
        if (k > 0.0f || std::fabs(k) < 1e-5f) return 0;
        const KzVector3 o(ray.from[0], ray.from[1], ray.from[2], 0.0f);
        t = -((n.dot(o) + d) / k);
        if (t < 0.0f) return 0;
        point = KzVector3(o.x, o.y + t * ray.dir, o.z, 0.0f);
        u = KzVector3(0.0f, ray.dir, 0.0f, 0.0f);
    } else if (info->mpGeom && info->mpGeom->mType == KZ_GEOM_RAY) {
        const KzRay& ray = static_cast<const KzGeomRay*>(info->mpGeom)->mRay;
        if (ray.dir.dot(n) > 0.0f) return 0;
        ClosestPointResult contact;
        contact.prepare();
        const KzPlane plane{{n.x, n.y, n.z}, d};
        if (!intersectRayPlaneContact(ray, plane, nullptr, &contact, nullptr)) return 0;
        t = contact.param;
        point = contact.point;
        u = ray.dir;
    } else {
        return 0;
    }
    if (t > info->mHitTime) return 0;
    const f32 tri[6] = {v[0].x, v[0].z, v[1].x, v[1].z, v[2].x, v[2].z};
    if (!isHitPointTriangle2D(point.x, point.z, tri)) return 0;
    info->mHitPoint = KzVector3(point.x, point.y, point.z, 0.0f);
    info->mHitPlane = KzPlane{{n.x, n.y, n.z}, d};
    info->mHitNormal = KzVector3(-u.x, -u.y, -u.z, 0.0f);
    info->mHitIsPart = 0;
    info->mHit = *hit;
    info->mHitTime = t;
    info->mHitFlag = 1;
    return 1;
}

// ---- line-of-sight kernels ----

int losTriangle(sCollision*, sCollision::SbcInfo* hit, SegInfo* base) {
    auto* info = static_cast<SegFind*>(base);
    // Any crossing will do: the fraction bound stays open.
    info->mHitTime = FLT_MAX;
    return segTriangleWith(SegRules{false, false, -0.01f, true}, hit, info);
}

int losQuad(sCollision* owner, sCollision::SbcInfo* hit, SegInfo* base) {
    static_cast<SegFind*>(base)->mHitTime = FLT_MAX;
    return segQuad<false>(owner, hit, base);
}

int losHeightField(sCollision* owner, SegCtx* c, SegInfo* base) {
    static_cast<SegFind*>(base)->mHitTime = FLT_MAX;
    return segHeightField(owner, c, base);
}

// Copies the best hit into world space and into the caller's record.
void segFinish(const SegFind& info, sCollision::TriangleInfo* out, KzVector3* worldNormal) {
    const sCollision::SbcInfo& hit = info.mHit;
    KzVector3 point = info.mHitPoint, normal = info.mHitNormal;
    KzVector3 planeNormal(info.mHitPlane.normal[0], info.mHitPlane.normal[1], info.mHitPlane.normal[2], 0.0f);
    f32 offset = info.mHitPlane.d;
    if (hit.mMoving && hit.mPlacement) {
        point = hit.mPlacement->transformPoint(point);
        planeNormal = segRotate(planeNormal, *hit.mPlacement);
        normal = segRotate(normal, *hit.mPlacement);
        offset = -planeNormal.dot(point);
    }
    point.w = normal.w = 0.0f;
    *worldNormal = planeNormal;
    if (!out) return;
    static_cast<sCollision::SbcInfo&>(*out) = hit;
    out->mPlane[0] = planeNormal.x;
    out->mPlane[1] = planeNormal.y;
    out->mPlane[2] = planeNormal.z;
    out->mPlane[3] = offset;
    out->mPosition = point;
    out->mNormal = normal;
    out->mDistance = info.mHitTime;
}


// A scroll-geometry part against the current segment: a point moving along
// the segment, so that the contact's parameter is the length along the
// segment to the first touch. The point is a sphere of a radius far below
// any part's size: the box and edge sweeps need a radius to meet faces.
constexpr f32 kSegScrollPointRadius = 1e-4f;
bool segScrollPart(sCollision*, SegCtx*, sCollision::SbcInfo* hit, KzGeometry* part, SegInfo* base,
                   uScrollCollisionGeometry*, u32) {
    auto* info = static_cast<SegFind*>(base);
    if (!part || !info->mpGeom || info->mpGeom->mType != KZ_GEOM_LINESEGMENT) return false;
    const KzLineSegment& segment = segCurrent(info);
    const KzVector3 start(segment.p0.x, segment.p0.y, segment.p0.z, 0.0f);
    const KzVector3 motion = KzVector3(segment.p1.x, segment.p1.y, segment.p1.z, 0.0f) - start;
    const f32 length = motion.length();
    // A segment of no length has no direction to find anything along.
    if (!(length >= kSegEpsilon)) return false;
    KzGeomSphere point(KzSphere{KzVector3(start.x, start.y, start.z, kSegScrollPointRadius)});
    point.setMargin(0.0f);
    ClosestPointResult c;
    c.point = KzVector3(0, 0, 0, 0);
    c.normal = KzVector3(0, 0, 0, 0);
    c.distance = FLT_MAX;
    c.param = 0.0f;
    c.hit = 0;
    if (!point.sweep(part, motion, &c)) return false;
    const KzVector3 n = -KzVector3(c.normal.x, c.normal.y, c.normal.z, 0.0f);
    const f32 t = c.param / length;
    if (t < 0.0f || t > 1.0f) return false;
    if (!isBetterHit(info->mHitDist, info->mHitTime, c.distance, t)) return false;
    info->mHitTime = t;
    info->mHitPos = info->mLocalPos;
    info->mHitMove = info->mLocalMove;
    info->mHit = *hit;
    info->mHitPoint = KzVector3(c.point.x, c.point.y, c.point.z, 0.0f);
    info->mHitNormal = n;
    info->mHitPlane = KzPlane{{n.x, n.y, n.z}, -n.dot(info->mHitPoint)};
    info->mHitDist = c.distance;
    info->mHitFlag = 1;
    return true;
}

bool segScrollGeometry(sCollision* owner, KzGeometry* shape, SegCtx* context, void* unit, SegInfo* info) {
    return owner->checkScrollGeometry(shape, context, static_cast<uScrollCollisionGeometry*>(unit), info,
                                      segScrollPart);
}

}  // namespace

void sCollision::setupLineSegmentQuery(QueryContext* context, const Param* param, bool bothSides) {
    context->mpOwner = this;
    context->mpParam = param;
    QueryContext::Group& g = context->last();
    g.mpQuadFunc = bothSides ? segQuad<true> : segQuad<false>;
    if (param && param->mParallelEdges)
        g.mpTriangleFunc = bothSides ? segTriangle<true, true> : segTriangle<false, true>;
    else
        g.mpTriangleFunc = bothSides ? segTriangle<true, false> : segTriangle<false, false>;
    g.mpEnterLocalFunc = segEnterLocal;
    g.mpEnterWorldFunc = segEnterWorld;
    g.mpScrollFunc = segScrollGeometry;
    g.mpHeightFieldFunc = segHeightField;
    context->mNarrowLeaves = 1;
}

u32 sCollision::findLineSegment(const KzLineSegment& segment, bool, TriangleInfo* out, QueryContext* context,
                                Walker walker) {
    if (!context || !walker) return 0;
    const KzVector3 dir = segment.p1 - segment.p0;
    const f32 lengthSq = dir.lengthSq();
    const f32 length = std::sqrt(lengthSq);
    // A segment without length has no direction and crosses nothing.
    if (!(length >= kSegEpsilon) || !std::isfinite(length)) return 0;
    KzGeomLineSegment world(segment), local(segment), walkSegment(segment);
    world.mMargin = local.mMargin = walkSegment.mMargin = 0.04f;
    SegFind info(KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0), &world, &local, out);
    info.mDir = dir;
    info.mLength = KzVector3(length, length, length, 0.0f);
    info.mUnitDir = dir * (1.0f / length);
    info.mpParam = context->mpParam;
    info.mpContext = context;
    context->mpInfo = &info;
    // Short segments walk with their box grown by 1, long ones with the
    // segment itself (a copy: enter kernels may rewrite the walk shape).
    KzGeomAABB box(segBox(segment, 1.0f));
    box.mMargin = 0.04f;
    KzGeometry* shape = mLongSegmentSq > lengthSq ? static_cast<KzGeometry*>(&box) : &walkSegment;
    const u32 result = (this->*walker)(shape, context);
    context->mpInfo = nullptr;
    if (!result || !info.mHitFlag) return 0;
    if (info.mpParam) info.mpParam->invokeCallback(&info, &info.mHit);
    KzVector3 worldNormal;
    segFinish(info, out, &worldNormal);
    return classifyHit(info.mHit, worldNormal.y);
}

u32 sCollision::castLineSegment(const KzLineSegment& segment, bool bothSides, TriangleInfo* out, const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupLineSegmentQuery(&context, param, bothSides);
    return findLineSegment(segment, bothSides, out, &context, &sCollision::walkStaticCollision);
}

u32 sCollision::castLineSegmentList(const KzLineSegment& segment, HitList* list, bool bothSides, TriangleInfo* out,
                                    const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupLineSegmentQuery(&context, param, bothSides);
    context.mpHitList = list;
    return findLineSegment(segment, bothSides, out, &context, &sCollision::retestHitList);
}

u32 sCollision::castLineSegmentRecord(const KzLineSegment& segment, const SbcInfo* last, bool bothSides,
                                      TriangleInfo* out, const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupLineSegmentQuery(&context, param, bothSides);
    context.mpLastHit = last;
    return findLineSegment(segment, bothSides, out, &context, &sCollision::retestLastHit);
}

void sCollision::setupRayYQuery(QueryContext* context, const Param* param) {
    context->mpOwner = this;
    context->mpParam = param;
    QueryContext::Group& g = context->last();
    g = QueryContext::Group();
    g.mpTriangleFunc = rayYTriangle;
    g.mpEnterLocalFunc = rayYEnterLocal;
    g.mpEnterWorldFunc = rayYEnterWorld;
}

u32 sCollision::findRayY(const KzRayY& ray, TriangleInfo* out, QueryContext* context, Walker walker) {
    if (!context || !walker) return 0;
    KzGeomRayY world, altWorld;
    world.mRayY = ray;
    altWorld.mRayY = ray;
    KzGeomRay local, altLocal;
    SegFind info(KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0), &world, &local, out);
    info.mpParam = context->mpParam;
    info.mpContext = context;
    context->mpInfo = &info;
    context->mUseAltGeometry = 1;
    context->mpAltWorld = &altWorld;
    context->mpAltLocal = &altLocal;
    context->mpAltCurrent = nullptr;
    const u32 result = (this->*walker)(nullptr, context);
    context->mpInfo = nullptr;
    context->mpAltWorld = context->mpAltLocal = context->mpAltCurrent = nullptr;
    if (!result || !info.mHitFlag) return 0;
    if (info.mpParam) info.mpParam->invokeCallback(&info, &info.mHit);
    KzVector3 worldNormal;
    segFinish(info, out, &worldNormal);
    return classifyHit(info.mHit, worldNormal.y);
}

u32 sCollision::castRayY(const KzRayY& ray, TriangleInfo* out, const Param* param) {
    if (!param) return 0;
    QueryContext context;
    setupRayYQuery(&context, param);
    return findRayY(ray, out, &context, &sCollision::walkStaticCollision);
}

namespace {

bool losCheck(sCollision* system, const KzLineSegment& segment, const sCollision::Param* param, bool swept) {
    if (!param) return false;
    sCollision::QueryContext context;
    context.mpOwner = system;
    context.mpParam = param;
    sCollision::QueryContext::Group& g = context.last();
    g.mpQuadFunc = losQuad;
    g.mpTriangleFunc = losTriangle;
    g.mpEnterLocalFunc = swept ? segEnterSwept : segEnterLocal;
    g.mpEnterWorldFunc = segEnterWorld;
    g.mpHeightFieldFunc = losHeightField;
    context.mNarrowLeaves = 1;
    const KzVector3 dir = segment.p1 - segment.p0;
    const f32 length = dir.length();
    if (!(length >= kSegEpsilon) || !std::isfinite(length)) return false;
    KzGeomLineSegment world(segment), local(segment), walkSegment(segment);
    SegFind info(KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0), &world, &local, nullptr);
    info.mDir = dir;
    info.mLength = KzVector3(length, length, length, 0.0f);
    info.mUnitDir = dir * (1.0f / length);
    info.mpParam = param;
    info.mpContext = &context;
    context.mpInfo = &info;
    KzGeomAABB box(segBox(segment, 1.0f));
    KzGeometry* shape = system->mLongSegmentSq > dir.lengthSq() ? static_cast<KzGeometry*>(&box) : &walkSegment;
    system->walkStaticCollision(shape, &context);
    if (!info.mHitFlag) return false;
    param->invokeCallback(&info, &info.mHit);
    return true;
}

}  // namespace

bool sCollision::checkSegment(const KzLineSegment& segment, const Param* param) {
    return losCheck(this, segment, param, false);
}

bool sCollision::checkSegmentSwept(const KzLineSegment& segment, const Param* param) {
    return losCheck(this, segment, param, true);
}
