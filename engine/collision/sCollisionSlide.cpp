// Sliding moves: a character-like sphere or capsule is swept, stopped in
// front of the first obstacle, and the rest of its motion is turned along
// the obstacle by its surface class (slide on floors and slopes, slide or
// step along walls, stop on landing), pass after pass. Each pass walks the
// world again with the bounds of the remaining motion only.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

using SlCtx = sCollision::QueryContext;
using SlRecord = sCollision::ScrCollisionInfoAdjustPosition;

constexpr f32 kSlEpsilon = 1.1920929e-7f;
constexpr u32 kSlFlagOwnNormal = 0x40000000u;

KzVector3 sl3(const KzVector3& v) { return {v.x, v.y, v.z, 0.0f}; }

KzVector3 slUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l >= kSlEpsilon ? v * (1.0f / l) : v;
}

KzVector3 slFlat(const KzVector3& v) { return {v.x, 0.0f, v.z, 0.0f}; }

KzVector3 slMin(const KzVector3& a, const KzVector3& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f};
}

KzVector3 slMax(const KzVector3& a, const KzVector3& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f};
}

// The box of the record's shape at P and at P + M.
KzAABB slSweptBox(const SlRecord& r, const KzVector3& P, const KzVector3& M) {
    const KzVector3 E = P + M;
    const KzGeometry* g = r.mpWorldGeom;
    if (g && g->mType == KZ_GEOM_SPHERE) {
        const KzSphere& s = static_cast<const KzGeomSphere*>(g)->mSphere;
        const f32 rr = s.radius();
        const KzVector3 grow(rr, rr, rr, 0.0f), c = sl3(s.pos);
        return {slMin(P + c, E + c) - grow, slMax(P + c, E + c) + grow};
    }
    if (g && g->mType == KZ_GEOM_CAPSULE) {
        const KzCapsule& c = static_cast<const KzGeomCapsule*>(g)->mCapsule;
        const KzVector3 grow(c.r, c.r, c.r, 0.0f), a = sl3(c.p0), b = sl3(c.p1);
        return {slMin(slMin(P + a, P + b), slMin(E + a, E + b)) - grow,
                slMax(slMax(P + a, P + b), slMax(E + a, E + b)) + grow};
    }
    return {slMin(P, E), slMax(P, E)};
}

// Where two planes meet: the direction of their line, false when parallel.
bool slPlanesMeet(const KzVector3& n0, const KzVector3& n1, KzVector3* dir) {
    const KzVector3 d = n0.cross(n1);
    if (d.lengthSq() < 1e-6f) return false;
    *dir = slUnit(d);
    return true;
}

// ---- the volume entry: the default kernels, then the volume's test ----

SlRecord* slVolumeRecord(sCollision::ScrCollisionInfo* info) {
    return info && info->isKindOf(SlRecord::DTI) ? static_cast<SlRecord*>(info) : nullptr;
}

const SlCtx::Group& slDefaultGroup(const sCollision::ScrCollisionInfo* info) {
    const SlCtx* c = info->mpContext;
    return c->mGroup[c->mLastGroup < SlCtx::GROUP_NUM ? c->mLastGroup : 0];
}

// A triangle that touches the volume gives the contact kind 1.
void slVolumeTriangle(sCollision::SbcInfo* hit, SlRecord* r) {
    if (r->mContactKind) return;
    KzVector3 v[3];
    if (!hit->getTriangle(&v[0], &v[1], &v[2])) return;
    const KzTriangle tri{sl3(v[0]), sl3(v[1]), sl3(v[2])};
    const sCollision::Param* p = r->mpParam;
    if (p && p->mVolumeKind == 1 && r->mpVolumeBox) {
        const KzAABB box{KzVector3(r->mpVolumeBox[0][0], r->mpVolumeBox[0][1], r->mpVolumeBox[0][2], 0.0f),
                         KzVector3(r->mpVolumeBox[1][0], r->mpVolumeBox[1][1], r->mpVolumeBox[1][2], 0.0f)};
        ClosestPointResult c;
        c.prepare();
        if (calcContactTriangleAABB(tri, box, nullptr, &c) || c.distance <= 0.0f) r->mContactKind = 1;
    } else if (p && p->mVolumeKind == 2) {
        KzCapsule swept;
        swept.p0 = sl3(r->mVolumeSphere);
        swept.p1 = sl3(r->mVolumeSphere + r->mVolumeSweep);
        swept.r = r->mVolumeSphere.w;
        if (isHitTriangleCapsule(tri, swept)) r->mContactKind = 1;
    }
}

int slVolumeTriangleFunc(sCollision* owner, sCollision::SbcInfo* hit, sCollision::ScrCollisionInfo* info) {
    const SlCtx::Group& g = slDefaultGroup(info);
    const int result = g.mpTriangleFunc ? g.mpTriangleFunc(owner, hit, info) : 0;
    if (SlRecord* r = slVolumeRecord(info)) slVolumeTriangle(hit, r);
    return result;
}

int slVolumeEnterLocal(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit,
                       sCollision::ScrCollisionInfo* info) {
    const SlCtx::Group& g = slDefaultGroup(info);
    return g.mpEnterLocalFunc ? g.mpEnterLocalFunc(owner, bounds, hit, info) : 0;
}

int slVolumeEnterWorld(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit,
                       sCollision::ScrCollisionInfo* info) {
    const SlCtx::Group& g = slDefaultGroup(info);
    return g.mpEnterWorldFunc ? g.mpEnterWorldFunc(owner, bounds, hit, info) : 0;
}

int slVolumeHeightField(sCollision* owner, SlCtx* context, sCollision::ScrCollisionInfo* info) {
    const SlCtx::Group& g = slDefaultGroup(info);
    return g.mpHeightFieldFunc ? g.mpHeightFieldFunc(owner, context, info) : 0;
}

u32 slShapeMove(sCollision* system, KzVector3* target, const KzVector3& start, KzGeometry* world, KzGeometry* local,
                const sCollision::Param* param, sCollision::HitList* list) {
    if (!target || !param) return 0;
    sCollision::QueryContext context;
    system->setupSlideContext(&context, param, world->mType == KZ_GEOM_CAPSULE);
    context.mpHitList = list;
    const KzVector3 s = sl3(start);
    SlRecord record(s, sl3(*target) - s, world, local, param->mSkin);
    record.mLandingFix = param->mLandingFix;
    if (world->mType == KZ_GEOM_SPHERE) {
        system->setSphereShapeBounds(static_cast<KzGeomSphere*>(world)->mSphere, &record);
    } else {
        const f32 r = static_cast<KzGeomCapsule*>(world)->mCapsule.r;
        record.mShapeExtent = KzVector3(r, r, r, 0.0f);
    }
    return system->slideMove(target, &context,
                             list ? &sCollision::retestHitList : &sCollision::walkStaticCollision, &record);
}

}  // namespace

void sCollision::setupSlideContext(QueryContext* context, const Param* param, bool capsule) {
    context->mpOwner = this;
    context->mpParam = param;
    context->mLastGroup = 0;
    context->mCurrentGroup = 0;
    if (param && (param->mVolumeKind == 1 || param->mVolumeKind == 2)) {
        QueryContext::Group& v = context->mGroup[0];
        v = QueryContext::Group();
        v.mpTriangleFunc = slVolumeTriangleFunc;
        v.mpEnterLocalFunc = slVolumeEnterLocal;
        v.mpEnterWorldFunc = slVolumeEnterWorld;
        v.mpHeightFieldFunc = slVolumeHeightField;
        context->mLastGroup = 1;
    }
    if (capsule) {
        setupCapsuleCast(context, param);
    } else {
        setupSphereCast(context, param, SPHERE_CAST_PLAIN);
    }
    // The volume group has no scroll kernel of its own: the default's.
    if (context->mLastGroup) context->mGroup[0].mpScrollFunc = context->last().mpScrollFunc;
}

void sCollision::applyLandingFix(KzVector3* P, const KzVector3& M, const KzVector3& n, const SlRecord* r) const {
    if (!r->mLandingFix || M.x != 0.0f || M.z != 0.0f || !(M.y < 0.0f)) return;
    if (n.x != 0.0f || n.z != 0.0f || !(n.y > 0.0f)) return;
    const KzVector3 v = r->mDynamicHit ? KzVector3(1, 0, 0, 0) : slUnit(sl3(r->mHit.getNormal()));
    if (std::fabs(v.x - n.x) > 0.0001f || std::fabs(v.y - n.y) > 0.0001f || std::fabs(v.z - n.z) > 0.0001f)
        *P = sl3(*P + n + v);
}

u32 sCollision::slideResponse(KzVector3* P, const KzVector3& Pe, const KzVector3& T, KzVector3* M,
                              const KzVector3& Me, const KzVector3& M0, const KzVector3& n, const Param& L,
                              SlRecord* r) {
    const KzVector3 Mi = *M;
    const sCollision::SbcInfo& hit = r->mHit;
    const u32 attr = hit.getAttribute();
    const u16 mode = static_cast<u16>(L.mFlags & 0xFFFFu);
    KzVector3 classified = n;
    if (M->y < 0.0f && (L.mFlags & kSlFlagOwnNormal) && !r->mDynamicHit)
        classified = slUnit(hit.mMoving ? sl3(hit.getNormal()) : sl3(hit.getNormalLocal()));
    u32 cls = classifySurfaceAttr(mode, classified, attr) & 0x1F;
    if ((cls == SURFACE_SLOPE || cls == SURFACE_CEILING) && L.mSlopeAsWall && r->mContactKind == 0) cls = SURFACE_WALL;
    u32 result = 0;
    const auto project = [&]() { *M = sl3(*M - n * M->dot(n)); };
    switch (cls) {
        case SURFACE_FLOOR: {
            if (r->mStopOnFloor) {
                *M = KzVector3(0, 0, 0, 0);
                break;
            }
            const KzVector3 u = slUnit(*M);
            if (std::fabs(u.x) > 0.001f || u.y > kSlEpsilon || std::fabs(u.z) > 0.001f) {
                const f32 d = M->x * n.x + M->z * n.z;
                *M = KzVector3(M->x - d * n.x, -d * n.y, M->z - d * n.z, 0.0f);
            } else {
                const bool platform = hit.mMoving && !hit.mNoPrevious;
                const f32 land = platform ? mMovingLandDistance : mLandDistance;
                *M = KzVector3(0, 0, 0, 0);
                r->mSavedStep = 0;
                return land < r->mHitTime ? 1u : 2u;
            }
            r->mSavedStep = 0;
            break;
        }
        case SURFACE_SLOPE:
        case SURFACE_CEILING:
            applyLandingFix(P, *M, n, r);
            project();
            r->mSavedStep = 0;
            break;
        case SURFACE_WALL: {
            bool slide;
            if (L.mSlopeAsWall && L.mVolumeKind == 1 && r->mContactKind == 0 && r->mEdgeContact)
                slide = true;
            else
                slide = L.mWallSlide && (!L.mWallSlideAttr || (attr & mWallAttrMask));
            applyLandingFix(P, *M, n, r);
            project();
            if (slide && !(L.mFlags & kSlFlagOwnNormal)) {
                if (r->mContactSubKind == 0 || (r->mContactSubKind & 4)) {
                    if (M->y > 0.0f) {
                        const KzVector3 w = n.cross(KzVector3(0, 1, 0, 0));
                        *M = sl3(w * w.dot(*M));
                    }
                } else {
                    const KzVector3 step(r->mStepPlane.normal[0], r->mStepPlane.normal[1], r->mStepPlane.normal[2],
                                         0.0f);
                    KzVector3 d;
                    if (slPlanesMeet(n, step, &d)) {
                        *M = sl3(d * d.dot(slFlat(Me)));
                        result = 4;
                    }
                }
            }
            const bool walking = (L.mFlags & Param::FLAG_STEP) &&
                                 ((L.mFlags & kSlFlagOwnNormal) || std::fabs(M0.x) > 0.001f || std::fabs(M0.z) > 0.001f);
            if (walking) {
                const KzVector3 h = slUnit(slFlat(*M)), g0 = slUnit(slFlat(M0)), g1 = slUnit(slFlat(Mi));
                const f32 dots[2] = {g0.dot(h), g1.dot(h)};
                const bool saved = r->mSavedStep != 0;
                const KzPlane previous = r->mSavedStepPlane;
                const KzVector3 Pb = *P;
                r->mSavedStepPlane = KzPlane{{n.x, n.y, n.z}, -Pb.dot(n)};
                r->mSavedStep = 1;
                for (f32 e : dots) {
                    if (!(e < L.mStepDot)) continue;
                    if (!(L.mFlags & kSlFlagOwnNormal) && r->mContactSubKind == 1) r->mStopOnFloor = 1;
                    const f32 dy = T.y - Pe.y;
                    const KzVector3 pn(previous.normal[0], previous.normal[1], previous.normal[2], 0.0f);
                    KzVector3 d;
                    if (saved && r->mHitTime < 0.1f && slPlanesMeet(pn, n, &d)) {
                        *M = sl3(d * (d.y * dy));
                        result = 4;
                    } else {
                        const KzVector3 up(0, 1, 0, 0);
                        const KzVector3 v = slUnit(n.cross(n.cross(up)));
                        *M = sl3(v * (dy * up.dot(v)));
                    }
                    break;
                }
            }
            break;
        }
        case SURFACE_OTHER:
            applyLandingFix(P, *M, n, r);
            project();
            r->mSavedStep = 0;
            if (slUnit(*M).dot(slUnit(M0)) < 0.0f) {
                *M = KzVector3(0, 0, 0, 0);
                return 1;
            }
            break;
        default: break;
    }
    const bool snap = ((L.mFlags & Param::FLAG_SNAP) && M->y < 0.0f) || (cls == SURFACE_WALL && L.mWallSnap);
    if (!snap) return result;
    KzVector3 c = sl3(r->mContact.point);
    if (hit.mMoving && hit.mPlacement) c = sl3(hit.mPlacement->transformPoint(c));
    KzVector3 q;
    f32 radius;
    const KzGeometry* g = r->mpWorldGeom;
    if (g->mType == KZ_GEOM_SPHERE) {
        const KzSphere& s = static_cast<const KzGeomSphere*>(g)->mSphere;
        q = *P + sl3(s.pos);
        radius = s.radius();
    } else {
        const KzCapsule& cap = static_cast<const KzGeomCapsule*>(g)->mCapsule;
        f32 t = 0.0f;
        const KzLineSegment axis{*P + sl3(cap.p0), *P + sl3(cap.p1)};
        sqDistanceSegmentPoint(axis, c, &t);
        q = axis.p0 + slUnit(axis.p1 - axis.p0) * t;
        radius = cap.r;
    }
    const KzVector3 u = q - c;
    *M = sl3(slUnit(u) * std::min(radius - u.length() + 0.01f, Me.length()));
    return 0;
}

u32 sCollision::slideMove(KzVector3* target, QueryContext* context, Walker walker, SlRecord* r) {
    if (!target || !context || !r || !context->mpParam || !walker) return 0;
    const Param* caller = context->mpParam;
    const u32 slot = getThreadSlot();
    const KzVector3 S = sl3(r->mPos), M0 = sl3(r->mMove), T = S + M0;
    const KzVector3 h0 = slUnit(slFlat(M0));
    const f32 stallTolerance =
        std::sqrt(M0.x * M0.x + M0.z * M0.z) < mFastMoveSpeed ? mStallDotSlow : mStallDotFast;
    Param L(*caller);
    u32 budget = L.mCount;
    context->mpInfo = r;
    r->mpParam = caller;
    r->mpContext = context;
    context->mpParam = &L;
    r->mRecordFlag = caller->mInvertRecordFlag ? 0 : 1;
    if (L.mVolumeKind == 1) r->mpVolumeBox = L.mVolumeBox;
    if (L.mVolumeKind == 2) {
        r->mVolumeSphere = KzVector3(L.mVolumeSphere[0], L.mVolumeSphere[1], L.mVolumeSphere[2], L.mVolumeSphere[3]);
        r->mVolumeSweep = KzVector3(L.mVolumeSweep[0], L.mVolumeSweep[1], L.mVolumeSweep[2], 0.0f);
    }
    context->mCurrentGroup = 0;
    mSlotIterations[slot] = 0;
    bool fresh = true;
    u32 flags = 0;
    u32 retries = L.mRetries;
    KzVector3 P = S, M = M0;
    const u16 callerMode = static_cast<u16>(caller->mFlags & 0xFFFFu);
    bool firstWalk = true;
    // A move without a budget that never runs out of motion would pass for
    // ever: it ends after this many passes with its motion dropped.
    u32 passes = 0;
    for (;;) {
        if (++passes > SLIDE_PASS_LIMIT) {
            M = KzVector3(0, 0, 0, 0);
            break;
        }
        const KzVector3 Pe = P, Me = M;
        r->mDynamicHit = 0;
        r->reset();
        r->mContact.distance = FLT_MAX;
        r->mPos = r->mLocalPos = P;
        r->mMove = r->mLocalMove = M;
        r->mpPos = &r->mPos;
        r->mpMove = &r->mMove;
        r->mpGeom = r->mpWorldGeom;
        r->mEnd = P + M;
        KzAABB box = slSweptBox(*r, P, M);
        if (firstWalk) {
            if (L.mVolumeKind == 1) {
                box.minpos = slMin(box.minpos, KzVector3(L.mVolumeBox[0][0], L.mVolumeBox[0][1], L.mVolumeBox[0][2], 0));
                box.maxpos = slMax(box.maxpos, KzVector3(L.mVolumeBox[1][0], L.mVolumeBox[1][1], L.mVolumeBox[1][2], 0));
            } else if (L.mVolumeKind == 2) {
                const f32 vr = r->mVolumeSphere.w;
                const KzVector3 grow(vr, vr, vr, 0.0f), a = sl3(r->mVolumeSphere), b = a + r->mVolumeSweep;
                box.minpos = slMin(box.minpos, slMin(a, b) - grow);
                box.maxpos = slMax(box.maxpos, slMax(a, b) + grow);
            }
            firstWalk = false;
        }
        KzGeomAABB bounds(box);
        (this->*walker)(&bounds, context);
        context->mpInfo = r;
        if (!r->mContact.hit) break;
        r->mDynamicHit = r->mHit.mSource ? 1 : 0;
        L.invokeCallback(r, &r->mHit);
        const KzVector3 n = sl3(r->getHitDirection(r->mHit));
        const f32 param = r->mContact.param;
        const KzVector3 Mhat = slUnit(M);
        KzVector3 Pb = param == 0.0f ? P + n * 0.01f : P + Mhat * (param - 0.01f);
        const u32 c = classifySurfaceAttr(callerMode, n, r->mHit.getAttribute());
        // The first contact of a volume move may switch the move's mode.
        if (context->mCurrentGroup < context->mLastGroup && (L.mVolumeKind == 1 || L.mVolumeKind == 2)) {
            const u32 f = L.mFlags;
            const u16 mode = static_cast<u16>(f & 0xFFFFu);
            if (mode == 0 || (mode & 1) || (mode & 4)) {
                if (r->mContactKind == 0) {
                    if (!(c & SURFACE_FLOOR) || !r->mEdgeContact || !L.mFloorSnapSwitch)
                        L.setFlags((f & 0xC0000002u) | 2u, true);
                    else
                        L.setFlags((f & 0xD0000002u) | 0x10000002u, true);
                    flags |= 0x400;
                } else if (!(r->mContactKind & 1)) {
                    L.setFlags(f | 2u, true);
                } else if ((f & kSlFlagOwnNormal) && r->mEdgeContact && L.mFloorSnapSwitch) {
                    L.setFlags((f & 0xD0000002u) | 0x10000002u, true);
                }
            }
            context->mCurrentGroup += 1;
        }
        const f32 s = r->mContact.distance;
        bool otherHit = false;
        if (r->mDynamicHit) {
            flags |= c | 0x20;
            if (s != 0.0f) {
                const KzVector3 P0 = P;
                if (fresh)
                    P = P - n * (s + 0.1f);
                else
                    Pb = Pb - n * s;
                if (caller->mRecheck) {
                    Param copy(*caller);
                    TriangleInfo scratch;
                    KzVector3 end = P;
                    castGeometryParam(&end, P0, r->mpWorldGeom, &scratch, &copy);
                    P = sl3(end) + n * 0.1f;
                }
                if (fresh) {
                    if (retries) {
                        --retries;
                    } else {
                        fresh = false;
                    }
                    continue;
                }
            } else {
                fresh = false;
                if (M0.lengthSq() > 0.0f) M = Mhat * std::max(M.length() - (Pb - P).length(), 0.0f);
            }
        } else {
            otherHit = true;
            flags |= c;
            if (s != 0.0f) {
                const f32 skin = caller->mSkin;
                P = fresh ? P - n * (s - skin - 0.1f) : P - n * (s - skin);
                if (retries) {
                    --retries;
                    continue;
                }
                fresh = false;
            } else {
                fresh = false;
                if (M0.lengthSq() > 0.0f) M = Mhat * std::max(M.length() - (Pb - P).length(), 0.0f);
            }
        }
        const KzVector3 Ps = P;
        const bool platform = r->mHit.mMoving && !r->mHit.mNoPrevious;
        P = platform ? Pb : Pb + n * r->mTolerance;
        P = sl3(P);
        M = sl3(M);
        if (otherHit && r->mTimeCap != FLT_MAX && r->mTimeCap <= -0.5f) {
            TriangleInfo scratch;
            KzVector3 end = P;
            if (castGeometryParam(&end, Ps, r->mpWorldGeom, &scratch, caller)) {
                P = Ps;
                M = KzVector3(0, 0, 0, 0);
                break;
            }
        }
        if (!(caller->mFlags & kSlFlagOwnNormal) && (c & (SURFACE_WALL | SURFACE_CEILING)) && M.lengthSq() < mStallMoveSq) {
            if (slUnit(slFlat(P - S)).dot(h0) < stallTolerance) M.x = M.z = 0.0f;
        }
        if (budget) {
            if (--budget == 0) {
                M = KzVector3(0, 0, 0, 0);
                if (r->mHit.getAttribute() & mWallAttrMask) P.y = Ps.y;
                break;
            }
        }
        const u32 response = slideResponse(&P, Pe, T, &M, Me, M0, n, L, r);
        if (response == 1) break;
        if (response == 2) {
            P = Ps;
            break;
        }
        mSlotIterations[slot] += 1;
        if (M.lengthSq() < 0.00001f) break;
    }
    KzVector3 F = sl3(P + M);
    const bool wallSnap = (flags & SURFACE_WALL) && caller->mWallSnap;
    const bool floorSnap = (L.mFlags & Param::FLAG_SNAP) && M0.y < 0.0f && F.y > T.y;
    const KzGeometry* shape = r->mpWorldGeom;
    if (caller->mEndSnap && (wallSnap || floorSnap)) {
        L = *caller;
        L.mEndSnap = 0;
        KzVector3 end(F.x, T.y, F.z, 0.0f);
        if (shape->mType == KZ_GEOM_SPHERE) {
            flags |= castSphere(&end, F, static_cast<const KzGeomSphere*>(shape)->mSphere, &L);
            F = end;
        } else if (shape->mType == KZ_GEOM_CAPSULE) {
            flags |= castCapsule(&end, F, static_cast<const KzGeomCapsule*>(shape)->mCapsule, &L);
            F = end;
        }
    }
    KzVector3 result = F;
    if ((caller->mFlags & Param::FLAG_DISTANCE_LIMIT) && (std::fabs(M0.x) > kSlEpsilon || std::fabs(M0.z) > kSlEpsilon)) {
        const KzVector3 d = F - S;
        if (d.lengthSq() < caller->mMinMoveSq && slUnit(slFlat(d)).dot(slUnit(slFlat(M0))) < caller->mMinMoveDot)
            result = S;
    }
    *target = sl3(result);
    context->mpParam = caller;
    return flags | ((r->mContactSubKind * 16u + r->mContactKind) << 20);
}

u32 sCollision::castSphere(KzVector3* target, const KzVector3& start, const KzSphere& sphere, const Param* param) {
    KzGeomSphere world(sphere), local(sphere);
    return slShapeMove(this, target, start, &world, &local, param, nullptr);
}

u32 sCollision::castSphereWithList(KzVector3* target, const KzVector3& start, const KzSphere& sphere, HitList* list,
                                   const Param* param) {
    KzGeomSphere world(sphere), local(sphere);
    return slShapeMove(this, target, start, &world, &local, param, list);
}

u32 sCollision::castCapsule(KzVector3* target, const KzVector3& start, const KzCapsule& capsule, const Param* param) {
    KzGeomCapsule world(capsule), local(capsule);
    return slShapeMove(this, target, start, &world, &local, param, nullptr);
}

u32 sCollision::castCapsuleWithList(KzVector3* target, const KzVector3& start, const KzCapsule& capsule,
                                    HitList* list, const Param* param) {
    KzGeomCapsule world(capsule), local(capsule);
    return slShapeMove(this, target, start, &world, &local, param, list);
}

u32 sCollision::castSphereSplit(KzVector3* target, const KzVector3& start, const KzSphere& sphere, const Param* param,
                                u32 limit, f32 factor) {
    if (!target || !param) return 0;
    const KzVector3 s = sl3(start), whole = sl3(*target) - s;
    KzVector3 mid = s + whole * factor;
    const KzVector3 rest = whole * (1.0f - factor);
    Param copy(*param);
    const u32 first = castSphere(&mid, s, sphere, param);
    *target = sl3(mid + rest);
    const u32 slot = getThreadSlot();
    u32 result;
    if (first) {
        copy.mCount = std::max(limit, mSlotIterations[slot]);
        result = first | castSphere(target, mid, sphere, &copy);
    } else {
        result = castSphere(target, mid, sphere, &copy);
    }
    mSlotSecondPlacement[slot] = 2;
    mSlotFirstPlacement[slot] = 0;
    return result;
}

u32 sCollision::castSphereHalf(KzVector3* target, const KzVector3& start, const KzSphere& sphere, const Param* param) {
    if (!param) return 0;
    Param copy(*param);
    copy.setHalfMode();
    return castSphereSplit(target, start, sphere, &copy, 2, 0.5f);
}
