#include "engine/collision/sCollisionQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"

KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoBase, "sCollision::ScrCollisionInfoBase", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfo, "sCollision::ScrCollisionInfo", sCollision::ScrCollisionInfoBase, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoFind, "sCollision::ScrCollisionInfoFind", sCollision::ScrCollisionInfo,
                    0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoCastConvex, "sCollision::ScrCollisionInfoCastConvex",
                    sCollision::ScrCollisionInfoFind, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoAdjustPosition, "sCollision::ScrCollisionInfoAdjustPosition",
                    sCollision::ScrCollisionInfoCastConvex, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoPreTraverse, "sCollision::ScrCollisionInfoPreTraverse",
                    sCollision::ScrCollisionInfo, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoOriginal, "sCollision::ScrCollisionInfoOriginal",
                    sCollision::ScrCollisionInfo, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoGetAreaPoly, "sCollision::ScrCollisionInfoGetAreaPoly",
                    sCollision::ScrCollisionInfo, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::ScrCollisionInfoFind4, "sCollision::ScrCollisionInfoFind4",
                    sCollision::ScrCollisionInfoBase, 0, 0, true);

namespace {

KzVector3 queryRotate(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

KzVector3 queryMin(const KzVector3& a, const KzVector3& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f};
}

KzVector3 queryMax(const KzVector3& a, const KzVector3& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f};
}

}  // namespace

// ---- records ----

sCollision::ScrCollisionInfoBase::ScrCollisionInfoBase(const KzVector3& position, const KzVector3& motion)
    : mPos(position.x, position.y, position.z, 0.0f),
      mLocalPos(mPos),
      mMove(motion.x, motion.y, motion.z, 0.0f),
      mLocalMove(mMove) {
    mpPos = &mPos;
    mpMove = &mMove;
}

bool sCollision::ScrCollisionInfo::getSweptBox(KzAABB* out) const {
    if (!out || !mpLocalGeom) return false;
    if (mpLocalGeom->mType == KZ_GEOM_SPHERE) {
        const KzSphere& s = static_cast<const KzGeomSphere*>(mpLocalGeom)->mSphere;
        const KzVector3 c(mLocalPos.x + s.pos.x, mLocalPos.y + s.pos.y, mLocalPos.z + s.pos.z, 0.0f);
        const KzVector3 e = c + mLocalMove;
        const f32 g = s.radius() + 0.01f;
        const KzVector3 grow(g, g, g, 0.0f);
        out->minpos = queryMin(c, e) - grow;
        out->maxpos = queryMax(c, e) + grow;
        return true;
    }
    if (mpLocalGeom->mType == KZ_GEOM_CAPSULE) {
        const KzCapsule& c = static_cast<const KzGeomCapsule*>(mpLocalGeom)->mCapsule;
        const KzVector3 a = mLocalPos + c.p0, b = mLocalPos + c.p1;
        const KzVector3 lo = queryMin(queryMin(a, b), queryMin(a + mLocalMove, b + mLocalMove));
        const KzVector3 hi = queryMax(queryMax(a, b), queryMax(a + mLocalMove, b + mLocalMove));
        const f32 g = c.r + 0.001f;
        const KzVector3 grow(g, g, g, 0.0f);
        out->minpos = lo - grow;
        out->maxpos = hi + grow;
        return true;
    }
    return false;
}

KzVector3 sCollision::ScrCollisionInfoFind::getHitDirection(const SbcInfo& hit) const {
    KzVector3 n(mHitNormal.x, mHitNormal.y, mHitNormal.z, 0.0f);
    if (!hit.mMoving || !hit.mPlacement) return n;
    n = queryRotate(n, *hit.mPlacement);
    const f32 l = n.length();
    return l >= 1.1920929e-7f ? n * (1.0f / l) : n;
}

void sCollision::ScrCollisionInfoCastConvex::resetContact() {
    mContact.point = KzVector3(0, 0, 0, 0);
    mContact.normal = KzVector3(0, 0, 0, 0);
    mContact.distance = FLT_MAX;
    mContact.param = FLT_MAX;
    mContact.hit = 0;
}

void sCollision::ScrCollisionInfoCastConvex::reset() {
    mHitFlag = 0;
    mHitTime = FLT_MAX;
    mHitDist = FLT_MAX;
    mTimeCap = FLT_MAX;
    mContact.param = FLT_MAX;
    mContact.hit = 0;
    mEdgeContact = 0;
    mFound = 0;
}

// ---- context ----

int sCollision::QueryContext::callQuad(SbcInfo* hit) const {
    const Group& g = current();
    return mpOwner && g.mpQuadFunc ? g.mpQuadFunc(mpOwner, hit, mpInfo) : 0;
}

int sCollision::QueryContext::callTriangle(SbcInfo* hit) const {
    const Group& g = current();
    return mpOwner && g.mpTriangleFunc ? g.mpTriangleFunc(mpOwner, hit, mpInfo) : 0;
}

int sCollision::QueryContext::callEnterLocal(KzGeometry* bounds, SbcInfo* hit) const {
    const Group& g = current();
    return mpOwner && g.mpEnterLocalFunc ? g.mpEnterLocalFunc(mpOwner, bounds, hit, mpInfo) : 0;
}

int sCollision::QueryContext::callEnterWorld(KzGeometry* bounds, SbcInfo* hit) const {
    const Group& g = current();
    return mpOwner && g.mpEnterWorldFunc ? g.mpEnterWorldFunc(mpOwner, bounds, hit, mpInfo) : 0;
}

bool sCollision::QueryContext::callScroll(KzGeometry* shape, void* unit) {
    const Group& g = current();
    return mpOwner && g.mpScrollFunc ? g.mpScrollFunc(mpOwner, shape, this, unit, mpInfo) : false;
}

int sCollision::QueryContext::callHeightFieldFunc() {
    const Group& g = current();
    return mpOwner && g.mpHeightFieldFunc ? g.mpHeightFieldFunc(mpOwner, this, mpInfo) : 0;
}

// ---- hit rules ----

bool isBetterHit(f32 bestDistance, f32 bestFraction, f32 distance, f32 fraction) {
    return (bestFraction <= 0.0f && bestDistance > distance) || bestFraction > fraction;
}

KzAABB* mergeAABB(KzAABB* out, const KzAABB& a, const KzAABB& b) {
    const KzAABB r{queryMin(a.minpos, b.minpos), queryMax(a.maxpos, b.maxpos)};
    *out = r;
    return out;
}

u32 sCollision::classifyHit(const SbcInfo& hit, f32 normalY) const {
    return classifySurfaceAttr(0, KzVector3(0.0f, normalY, 0.0f, 0.0f), hit.getAttribute());
}

u32 sCollision::preferFloorHit(const KzVector3& contactNormal, const SbcInfo* candidate,
                               const ScrCollisionInfoCastConvex* record, f32 gap) const {
    if (gap > 0.001f || !candidate || !record) return 0;
    const u16 mode = record->mpParam ? static_cast<u16>(record->mpParam->mFlags & 0xFFFFu) : 0;
    const u32 mine = classifySurfaceAttr(mode, KzVector3(0.0f, -contactNormal.y, 0.0f, 0.0f), candidate->getAttribute());
    // The kept hit's reported normal, carried into world space.
    KzVector3 kept = record->mHitNormal;
    if (record->mHit.mMoving && record->mHit.mPlacement) kept = queryRotate(kept, *record->mHit.mPlacement);
    const u32 held = classifySurfaceAttr(mode, kept, record->mHit.getAttribute());
    const bool mineFloor = (mine & SURFACE_FLOOR) != 0, heldFloor = (held & SURFACE_FLOOR) != 0;
    if (mineFloor && !heldFloor) return 2;
    if (heldFloor && !mineFloor) return 1;
    return 0;
}

bool sCollision::acceptBetterHit(f32 t, const KzVector3& c, const SbcInfo* candidate,
                                 const ScrCollisionInfoCastConvex* record, const KzVector3& m, f32 skin) const {
    if (t == 0.0f || !record) return false;
    if (record->mTimeCap != FLT_MAX) return false;
    const f32 best = record->mHitTime;
    if (t <= best) return preferFloorHit(c, candidate, record, best - t) != 1;
    const u32 p = preferFloorHit(c, candidate, record, t - best);
    if (p == 1) return false;
    if (p == 2) return true;
    // A face contact up to one skin farther replaces a kept edge contact.
    return record->mEdgeContact && c.x == -m.x && c.y == -m.y && c.z == -m.z && t - best <= skin;
}

u32 sCollision::sweepFirstHit(KzVector3* end, const KzVector3& start, TriangleInfo* out, const Param* param,
                              QueryContext* context, ScrCollisionInfoCastConvex* record, Walker walker) {
    if (!end || !context || !record || !walker) return 0;
    context->mpInfo = record;
    record->mpParam = context->mpParam ? context->mpParam : param;
    record->mpContext = context;
    record->reset();
    record->mContact.distance = FLT_MAX;
    const KzVector3 s(start.x, start.y, start.z, 0.0f);
    record->mEnd = s + record->mMove;
    // The shape's bounds over the whole motion, in the slot's scratch box.
    KzAABB box{s, s};
    const KzVector3 e = record->mEnd;
    if (const KzGeometry* shape = record->mpWorldGeom) {
        if (shape->mType == KZ_GEOM_SPHERE) {
            const KzSphere& sp = static_cast<const KzGeomSphere*>(shape)->mSphere;
            const f32 rr = sp.radius();
            const KzVector3 r(rr, rr, rr, 0.0f), a = s + sp.pos, b = e + sp.pos;
            box = {queryMin(a, b) - r, queryMax(a, b) + r};
        } else if (shape->mType == KZ_GEOM_CAPSULE) {
            const KzCapsule& c = static_cast<const KzGeomCapsule*>(shape)->mCapsule;
            const KzVector3 r(c.r, c.r, c.r, 0.0f);
            box = {queryMin(queryMin(s + c.p0, s + c.p1), queryMin(e + c.p0, e + c.p1)) - r,
                   queryMax(queryMax(s + c.p0, s + c.p1), queryMax(e + c.p0, e + c.p1)) + r};
        } else if (shape->mType == KZ_GEOM_AABB) {
            const KzAABB& b = static_cast<const KzGeomAABB*>(shape)->mAABB;
            box = {queryMin(s + b.minpos, e + b.minpos), queryMax(s + b.maxpos, e + b.maxpos)};
        } else {
            KzAABB own;
            shape->getAABB(&own);
            box = {queryMin(s + own.minpos, e + own.minpos), queryMax(s + own.maxpos, e + own.maxpos)};
        }
    }
    KzGeomAABB local;
    KzGeomAABB* swept = getScratchAABB(getThreadSlot(), 1);
    if (!swept) swept = &local;
    swept->mAABB = {KzVector3(box.minpos.x, box.minpos.y, box.minpos.z, 0.0f),
                    KzVector3(box.maxpos.x, box.maxpos.y, box.maxpos.z, 0.0f)};
    (this->*walker)(swept, context);
    if (!record->mContact.hit) return 0;
    if (record->mpParam) record->mpParam->invokeCallback(record, &record->mHit);
    const SbcInfo& hit = record->mHit;
    const bool moving = hit.mMoving && hit.mPlacement;
    // The stop moves off the surface: along the reported normal (the
    // contact normal reversed), in world space.
    KzVector3 n = record->mHitNormal;
    if (moving) n = queryRotate(n, *hit.mPlacement);
    n.w = 0.0f;
    if (record->mContact.param != 0.0f)
        *end = s + record->mMove * record->mHitTime + n * 0.1f;
    else
        *end = s + n * (0.1f - record->mContact.distance);
    end->w = 0.0f;
    KzVector3 planeNormal(record->mHitPlane.normal[0], record->mHitPlane.normal[1], record->mHitPlane.normal[2], 0.0f);
    if (moving) planeNormal = queryRotate(planeNormal, *hit.mPlacement);
    if (out) {
        static_cast<SbcInfo&>(*out) = hit;
        KzVector3 point = record->mContact.point;
        if (moving) point = hit.mPlacement->transformPoint(point);
        point.w = 0.0f;
        out->mPosition = point;
        out->mNormal = n;
        out->mPlane[0] = planeNormal.x;
        out->mPlane[1] = planeNormal.y;
        out->mPlane[2] = planeNormal.z;
        out->mPlane[3] = moving ? -point.dot(planeNormal) : record->mHitPlane.d;
        out->mDistance = record->mContact.param;
        out->mNegDepth = -record->mContact.distance;
    }
    // Scroll-geometry hits (a source object, not a mesh) add 0x20.
    return classifyHit(hit, planeNormal.y) | (hit.mSource ? 0x20u : 0u);
}

bool sCollision::appendResult(HitList* list, const SbcInfoBase& hit) {
    if (!list || !mpBlockPool) return false;
    const u32 size = static_cast<u32>(sizeof(SbcInfoBase::ListRecord));
    if (!mpBlockPool->grow(list, list->mCount * size, size)) return false;
    static_cast<SbcInfoBase::ListRecord*>(list->mpData)[list->mCount] = hit.toList();
    ++list->mCount;
    return true;
}

bool testSegmentTriangle(const KzVector3& a, const KzVector3& b, const KzVector3& c0, const KzVector3& c1,
                         const KzVector3& c2, const KzVector3& n, bool allowCoplanar, bool oneSided,
                         ClosestPointResult* out) {
    const KzVector3 d = b - a;
    const f32 length = d.length();
    if (!(length > 0.0f)) return false;
    const KzVector3 u = d * (1.0f / length);
    const f32 nd = n.dot(d);
    if (oneSided && nd > 0.0f) return false;
    const f32 s = n.dot(a) - n.dot(c0);
    const KzVector3 corner[3] = {c0, c1, c2};
    auto record = [&](const KzVector3& p, f32 t) {
        if (!out) return;
        out->point = KzVector3(p.x, p.y, p.z, 0.0f);
        out->normal = u;
        out->distance = 0.0f;
        out->param = t;
        out->hit = 1;
    };
    if (std::fabs(nd) >= 0.0001f) {
        const f32 t = -s / nd;
        if (t < 0.0f || t > 1.0f) return false;
        const KzVector3 p = a + d * t;
        for (u32 i = 0; i < 3; ++i) {
            const KzVector3& e0 = corner[i];
            const KzVector3& e1 = corner[(i + 1) % 3];
            if (n.dot((e0 - p).cross(e1 - e0)) < -0.01f) return false;
        }
        record(p, t);
        return true;
    }
    if (!allowCoplanar || s > 0.001f) return false;
    // In the plane: the nearest meeting with an edge, both as lines.
    f32 best = FLT_MAX, bestT = 0.0f;
    KzVector3 bestPoint;
    const KzLine line{a, u};
    for (u32 i = 0; i < 3; ++i) {
        const KzVector3 edge = corner[(i + 1) % 3] - corner[i];
        const f32 edgeLength = edge.length();
        if (!(edgeLength > 0.0f)) continue;
        const KzLine edgeLine{corner[i], edge * (1.0f / edgeLength)};
        f32 ta = 0.0f, tb = 0.0f;
        const f32 dist = sqDistanceLineLine(line, edgeLine, &ta, &tb, 0.001f);
        if (dist < best && ta >= 0.0f && ta <= length && tb >= 0.0f && tb <= edgeLength) {
            best = dist;
            bestT = ta / length;
            bestPoint = edgeLine.from + edgeLine.dir * tb;
        }
    }
    if (best == FLT_MAX) return false;
    record(bestPoint, bestT);
    return true;
}
