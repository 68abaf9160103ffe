// The position adjustment's record: for every candidate triangle the nearest
// ground hit of the probe (a segment, or a sphere swept along its motion)
// and the nearest obstacle hit of a forward probe, each kept with the
// triangle's plane, its attribute code and a copy of the hit record.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/sCollisionQuery.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzSphereSweep.h"

namespace {

using AdjRecord = sCollision::ScrCollisionInfoAdjustPosition;

constexpr f32 kAdjEpsilon = 1.1920929e-7f;

KzVector3 adj3(const KzVector3& v) { return {v.x, v.y, v.z, 0.0f}; }

KzVector3 adjUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l >= kAdjEpsilon ? v * (1.0f / l) : v;
}

KzVector3 adjRotate(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

void adjGrow(KzAABB* box, const KzVector3& p, f32 r) {
    if (!box) return;
    box->minpos = KzVector3(std::min(box->minpos.x, p.x - r), std::min(box->minpos.y, p.y - r),
                            std::min(box->minpos.z, p.z - r), 0.0f);
    box->maxpos = KzVector3(std::max(box->maxpos.x, p.x + r), std::max(box->maxpos.y, p.y + r),
                            std::max(box->maxpos.z, p.z + r), 0.0f);
}

// The corners in the body's frame; false for a record without a triangle or
// a degenerate triangle of a moving source.
bool adjCorners(const sCollision::SbcInfo& hit, KzVector3* v, KzVector3* n) {
    if (!hit.getTriangleLocal(&v[0], &v[1], &v[2])) return false;
    for (u32 i = 0; i < 3; ++i) v[i] = adj3(v[i]);
    if (hit.mSource) {
        const KzVector3 a = v[1] - v[0], b = v[2] - v[1], c = v[0] - v[2];
        if (a.lengthSq() < kAdjEpsilon || b.lengthSq() < kAdjEpsilon || c.lengthSq() < kAdjEpsilon) return false;
        if (std::fabs(adjUnit(a).dot(adjUnit(b))) >= 0.9999999f) return false;
        if (a.cross(v[2] - v[0]).lengthSq() < 0.0001f) return false;
    }
    KzVector3 stored = adj3(hit.getNormalLocal());
    if (stored.lengthSq() < kAdjEpsilon) stored = (v[1] - v[0]).cross(v[2] - v[0]);
    *n = adjUnit(stored);
    return true;
}

u32 adjClassify(const KzVector3& n, u32 attribute) {
    const sCollision* system = sCollision::getInstance();
    return system ? system->classifySurfaceAttr(0, n, attribute) : 0;
}

}  // namespace

void AdjRecord::setProbe(const KzVector3& a, const KzVector3& b) {
    mAdjustKind = ADJUST_SEGMENT;
    mSegment[0] = adj3(a);
    mSegment[1] = adj3(b);
    mpProbe = mSegment;
}

void AdjRecord::setSphere(const KzVector3& sphere, const KzVector3& motion) {
    mAdjustKind = ADJUST_SPHERE;
    mSphere = sphere;
    mMotion = adj3(motion);
    mpSphere = &mSphere;
    mpMotion = &mMotion;
}

void AdjRecord::prepareProbeInBody(KzAABB* box, const SbcInfo& body) {
    const KzMatrix& inv = body.mPlacementInv ? *body.mPlacementInv : KzMatrix::identity();
    for (u32 i = 0; i < 2; ++i) {
        mProbeBody[i] = adj3(inv.transformPoint(mSegment[i]));
        adjGrow(box, mProbeBody[i], 0.0f);
    }
    mpProbe = mProbeBody;
}

void AdjRecord::prepareProbe(KzAABB* box) {
    mpProbe = mSegment;
    adjGrow(box, mSegment[0], 0.0f);
    adjGrow(box, mSegment[1], 0.0f);
}

void AdjRecord::prepareSphereInBody(KzAABB* box, const SbcInfo& body) {
    const KzMatrix& inv = body.mPlacementInv ? *body.mPlacementInv : KzMatrix::identity();
    const KzVector3 c = adj3(inv.transformPoint(adj3(mSphere)));
    mSphereBody = KzVector3(c.x, c.y, c.z, mSphere.w);
    const f32 length = mMotion.length();
    mMotionBody = adjRotate(length >= kAdjEpsilon ? mMotion * (1.0f / length) : mMotion, inv) * length;
    mpSphere = &mSphereBody;
    mpMotion = &mMotionBody;
    adjGrow(box, c, mSphere.w);
    adjGrow(box, c + mMotionBody, mSphere.w);
}

void AdjRecord::prepareSphere(KzAABB* box) {
    mpSphere = &mSphere;
    mpMotion = &mMotion;
    adjGrow(box, adj3(mSphere), mSphere.w);
    adjGrow(box, adj3(mSphere) + mMotion, mSphere.w);
}

bool AdjRecord::getObstacleProbe(KzLineSegment* out) const {
    if (!out) return false;
    if (mAdjustKind == ADJUST_SEGMENT) {
        if (!mpProbe) return false;
        const KzVector3 a = mpProbe[0], b = mpProbe[1];
        out->p0 = a;
        if (mHasLimits) {
            const KzVector3 d = b - a;
            const f32 l = d.length();
            out->p1 = adj3(a + adjUnit(d) * std::max(mLimits.y, l));
        } else {
            out->p1 = b;
        }
        return true;
    }
    if (mAdjustKind == ADJUST_SPHERE) {
        if (!mpSphere || !mpMotion) return false;
        const KzVector3 c = adj3(*mpSphere), v = *mpMotion;
        const f32 r = mpSphere->w;
        const f32 lengthSq = v.lengthSq();
        const KzVector3 n = lengthSq > kAdjEpsilon ? v * (1.0f / std::sqrt(lengthSq)) : KzVector3(0, 0, 0, 0);
        out->p0 = c;
        out->p1 = mHasLimits ? adj3(c + n * (std::max(std::sqrt(lengthSq), mLimits.y) + r)) : adj3(c + v + n * r);
        return true;
    }
    return false;
}

u32 AdjRecord::testObstacle(const SbcInfo& hit) {
    KzLineSegment probe;
    if (!getObstacleProbe(&probe)) return 0;
    KzVector3 v[3], n;
    if (!adjCorners(hit, v, &n)) return 0;
    ClosestPointResult c;
    c.prepare();
    if (!testSegmentTriangle(probe.p0, probe.p1, v[0], v[1], v[2], n, false, true, &c)) return 0;
    if (!(c.param < mObstacleTime)) return 0;
    mObstacleAttr = adjClassify(n, hit.getAttribute());
    mObstacleTime = c.param;
    mObstaclePlane = KzPlane{{n.x, n.y, n.z}, -n.dot(v[0])};
    mObstacleHit = 1;
    mObstacleInfo = hit;
    return mObstacleAttr;
}

u32 AdjRecord::testTriangleWithProbe(const SbcInfo& hit) {
    if (mAdjustKind != ADJUST_SEGMENT || !mpProbe) return 0;
    KzVector3 v[3], n;
    if (!adjCorners(hit, v, &n)) return 0;
    ClosestPointResult c;
    c.prepare();
    u32 result = 0;
    if (testSegmentTriangle(mpProbe[0], mpProbe[1], v[0], v[1], v[2], n, false, true, &c) && c.param < mGroundTime) {
        mGroundAttr = adjClassify(n, hit.getAttribute());
        mGroundTime = c.param;
        mGroundPlane = KzPlane{{n.x, n.y, n.z}, -n.dot(v[0])};
        mGroundHit = 1;
        mGroundInfo = hit;
        result = mGroundAttr;
    }
    testObstacle(hit);
    return result;
}

u32 AdjRecord::testTriangleWithSphere(const SbcInfo& hit) {
    if (mAdjustKind != ADJUST_SPHERE || !mpSphere || !mpMotion) return 0;
    KzVector3 v[3], m;
    if (!adjCorners(hit, v, &m)) return 0;
    const KzVector3 motion = *mpMotion;
    const KzVector3 u = adjUnit(motion);
    const f32 e = m.dot(u);
    if (e > 0.0f || std::fabs(e) < 0.0001f) return 0;
    const KzTriangle tri{v[0], v[1], v[2]};
    const KzSphere sphere{*mpSphere};
    f32 travel = 0.0f;
    ClosestPointResult rs;
    rs.prepare();
    if (!sweepSphereTriangle(sphere, tri, motion, &travel, &rs, nullptr)) return 0;
    const f32 length = motion.length();
    const f32 fraction = length > 0.0f ? travel / length : 0.0f;
    u32 result = 0;
    bool take = fraction < mGroundTime;
    const KzVector3 classified = hit.mMoving && hit.mPlacement ? adjUnit(adj3(hit.getNormal())) : m;
    const u32 attribute = adjClassify(classified, hit.getAttribute());
    if (!take && fraction == mGroundTime) {
        // A tie: a steeper face replaces a flatter one.
        const u32 cls = attribute & 0xF, held = mGroundAttr & 0xFF;
        take = (cls == 2 && (held & 1)) || (cls == 4 && (held & 3));
    }
    if (take) {
        mGroundAttr = attribute;
        mGroundTime = fraction;
        mGroundPlane = KzPlane{{m.x, m.y, m.z}, -m.dot(v[0])};
        mGroundHit = 1;
        mGroundInfo = hit;
        result = mGroundAttr;
    }
    testObstacle(hit);
    return result;
}

u32 AdjRecord::testTriangleWithGeometry(const KzGeometry* triangle) {
    if (!triangle) return 0;
    ClosestPointResult first, second;
    first.prepare();
    second.prepare();
    const KzVector3 zero(0, 0, 0, 0);
    if (mAdjustKind == ADJUST_SEGMENT) {
        if (!mpProbe) return 0;
        const KzGeomLineSegment segment(KzLineSegment{mpProbe[0], mpProbe[1]});
        if (!segment.sweep(triangle, zero, &first)) return 0;
        const f32 length = (mpProbe[1] - mpProbe[0]).length();
        first.param = length > 0.0f ? first.param / length : 0.0f;
        second = first;
    } else if (mAdjustKind == ADJUST_SPHERE) {
        if (!mpSphere || !mpMotion) return 0;
        const KzGeomSphere sphere(KzSphere{*mpSphere});
        const KzVector3 v = *mpMotion;
        if (!sphere.sweep(triangle, v, &first)) return 0;
        const f32 length = v.length();
        first.param = length > 0.0f ? first.param / length : 0.0f;
        const KzVector3 n = v.lengthSq() > kAdjEpsilon ? v * (1.0f / length) : KzVector3(0, 0, 0, 0);
        const KzVector3 c = adj3(*mpSphere);
        const KzGeomLineSegment forward(KzLineSegment{c, adj3(c + v + n * mpSphere->w)});
        if (forward.sweep(triangle, zero, &second)) {
            const f32 l = (v + n * mpSphere->w).length();
            second.param = l > 0.0f ? second.param / l : 0.0f;
        } else {
            second.param = length > 0.0f ? FLT_MAX / length : FLT_MAX;
        }
    } else {
        return 0;
    }
    if (mObstacleTime > second.param && second.hit) {
        const KzVector3 pn = adj3(second.normal);
        mObstacleTime = second.param;
        mObstaclePlane = KzPlane{{pn.x, pn.y, pn.z}, -pn.dot(adj3(second.point))};
        mObstacleAttr = adjClassify(pn, mHit.getAttribute());
        mObstacleHit = 1;
        mObstacleInfo = mHit;
    }
    u32 result = 0;
    if (first.param < mGroundTime) {
        const KzVector3 pn = -adj3(first.normal);
        mGroundTime = first.param;
        mGroundPlane = KzPlane{{pn.x, pn.y, pn.z}, -pn.dot(adj3(first.point))};
        mGroundAttr = adjClassify(pn, mHit.getAttribute());
        mGroundHit = 1;
        mGroundInfo = mHit;
        result = mGroundAttr;
    }
    testObstacle(mHit);
    return result;
}

void AdjRecord::finishHits() {
    const sCollision* system = sCollision::getInstance();
    auto finish = [&](u8* flag, KzPlane* plane, u32* attribute, const SbcInfo& hit) {
        if (!*flag) return;
        *flag = 0;
        KzVector3 n(plane->normal[0], plane->normal[1], plane->normal[2], 0.0f);
        if (hit.mMoving && hit.mPlacement) {
            const KzVector3 onPlane = n * -plane->d;
            const KzVector3 turned = hit.mSource ? adjUnit(adjRotate(n, *hit.mPlacement)) : adjUnit(adj3(hit.getNormal()));
            *plane = KzPlane{{turned.x, turned.y, turned.z}, -onPlane.dot(turned)};
            n = turned;
        }
        if (!system) return;
        const u32 word = hit.getAttribute();
        if (word & system->mFloorAttrMask) *attribute = 129;
        else if (word & system->mSlopeAttrMask) *attribute = 258;
        else if (word & system->mWallAttrMask) *attribute = 516;
        else *attribute = system->classifySurface(0, n.y);
    };
    finish(&mGroundHit, &mGroundPlane, &mGroundAttr, mGroundInfo);
    finish(&mObstacleHit, &mObstaclePlane, &mObstacleAttr, mObstacleInfo);
}
