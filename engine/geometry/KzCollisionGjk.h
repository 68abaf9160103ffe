#pragma once
// The GJK solver for convex pairs without a direct test: distance and
// closest points of separated shapes, penetration through the expanding
// polytope (KzCollisionEpa) when they overlap, and the casts of a moving
// pair (conservative advancement of the origin against A - B).
//
// The loops are templates over the pair type, so that every pair instance
// (geometry objects, the cylinder pair, ...) runs the same code without a
// virtual call per step. A pair type offers:
//   KzVector3 support(const KzVector3& d);   // sA - sB + 0.08 d, keeping sA, sB
//   KzVector3 mSupportA, mSupportB;          // the last support points
//   KzVector3 centerA() const, centerB() const;
#include <cfloat>
#include <cmath>

#include "engine/core/KzObject.h"
#include "engine/core/KzRect3dCollision.h"
#include "engine/core/KzShapeValues.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzCollisionEpa.h"
#include "engine/geometry/KzCylinder.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/geometry/KzGjkSimplex.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzTriangle.h"

// The pair of two geometry objects, through their virtual supports.
struct KzMinkowskiPair {
    const KzGeomConvex* mA = nullptr;
    const KzGeomConvex* mB = nullptr;
    KzVector3 mSupportA{0.0f, 0.0f, 0.0f};
    KzVector3 mSupportB{0.0f, 0.0f, 0.0f};

    KzMinkowskiPair(const KzGeomConvex* a, const KzGeomConvex* b) : mA(a), mB(b) {}

    KzVector3 support(const KzVector3& d) {
        mA->getSupport(&mSupportA, d);
        mB->getSupport(&mSupportB, -d);
        mSupportA.w = 0.0f;
        mSupportB.w = 0.0f;
        return mSupportA - mSupportB + d * KZ_GJK_INFLATION;
    }
    KzVector3 centerA() const {
        KzVector3 c;
        mA->getCenter(&c);
        return KzVector3(c.x, c.y, c.z, 0.0f);
    }
    KzVector3 centerB() const {
        KzVector3 c;
        mB->getCenter(&c);
        return KzVector3(c.x, c.y, c.z, 0.0f);
    }
};

// The pair of two cylinder values: the same solver without virtual calls.
// A zero direction or a cylinder without an axis falls back to the end and
// the unit direction as far as they exist, never a division by zero.
struct KzCylinderPair {
    const KzCylinder* mA;
    const KzCylinder* mB;
    KzVector3 mSupportA{0.0f, 0.0f, 0.0f};
    KzVector3 mSupportB{0.0f, 0.0f, 0.0f};

    KzCylinderPair(const KzCylinder& a, const KzCylinder& b) : mA(&a), mB(&b) {}

    // The farther end (p1 on a tie) plus r times the unit radial part of d.
    static KzVector3 cylinderSupport(const KzCylinder& c, const KzVector3& d) {
        const KzVector3 dir(d.x, d.y, d.z, 0.0f);
        const KzVector3& e = dir.dot(c.p0) > dir.dot(c.p1) ? c.p0 : c.p1;
        KzVector3 a = c.p1 - c.p0;
        const f32 al = a.length();
        if (al >= KZ_GJK_EPSILON) a = a * (1.0f / al);
        KzVector3 v = dir - a * dir.dot(a);
        const f32 vl = v.length();
        if (vl >= KZ_GJK_EPSILON) v = v * (1.0f / vl);
        return KzVector3(e.x, e.y, e.z, 0.0f) + v * c.r;
    }
    KzVector3 support(const KzVector3& d) {
        mSupportA = cylinderSupport(*mA, d);
        mSupportB = cylinderSupport(*mB, -d);
        return mSupportA - mSupportB + d * KZ_GJK_INFLATION;
    }
    KzVector3 centerA() const { return mA->p0 + (mA->p1 - mA->p0) * 0.5f; }
    KzVector3 centerB() const { return mB->p0 + (mB->p1 - mB->p0) * 0.5f; }
};

// The support of each shape value along a direction e, the rules of the
// value pairs below. The triangle and the oriented box take (1, 1, 1) for a
// zero e; the capsule and the triangle keep the later point on a tie.
namespace kzgjk {

inline KzVector3 supportOf(const KzCapsule& c, const KzVector3& e) {
    const KzVector3& end = c.p0.dot(e) > c.p1.dot(e) ? c.p0 : c.p1;
    return KzVector3(end.x, end.y, end.z, 0.0f) + KzVector3(e.x, e.y, e.z, 0.0f) * c.r;
}
inline KzVector3 supportOf(const KzSphere& s, const KzVector3& e) {
    return KzVector3(s.pos.x, s.pos.y, s.pos.z, 0.0f) + KzVector3(e.x, e.y, e.z, 0.0f) * s.pos.w;
}
inline KzVector3 supportOf(const KzAABB& b, const KzVector3& e) {
    return KzVector3(e.x > 0.0f ? b.maxpos.x : b.minpos.x, e.y > 0.0f ? b.maxpos.y : b.minpos.y,
                     e.z > 0.0f ? b.maxpos.z : b.minpos.z, 0.0f);
}
inline KzVector3 supportOf(const KzTriangle& t, const KzVector3& e) {
    const bool zero = e.x == 0.0f && e.y == 0.0f && e.z == 0.0f;
    const KzVector3 dir = zero ? KzVector3(1.0f, 1.0f, 1.0f, 0.0f) : KzVector3(e.x, e.y, e.z, 0.0f);
    const KzVector3* kept = dir.dot(t.p0) > dir.dot(t.p1) ? &t.p0 : &t.p1;
    if (dir.dot(t.p2) > dir.dot(*kept)) kept = &t.p2;
    return KzVector3(kept->x, kept->y, kept->z, 0.0f);
}
inline KzVector3 supportOf(const KzOBB& b, const KzVector3& e) { return kzgeom::obbExtremeCorner(b, e); }
// The horizontal rectangle: its x and z bounds by the signs of e, its height.
inline KzVector3 supportOf(const KzRect3dXZ& r, const KzVector3& e) {
    return KzVector3(e.x > 0.0f ? r.corner[2][0] : r.corner[0][0], r.height,
                     e.z > 0.0f ? r.corner[3][1] : r.corner[0][1], 0.0f);
}
// The rectangle in any plane: corner 0 plus each edge that e leans along.
inline KzVector3 supportOf(const KzRect3dCollision& r, const KzVector3& e) {
    KzVector3 p = r.corner[0];
    if (r.unitEdge[0].dot(e) > 0.0f) p = p + r.edge[0];
    if (r.unitEdge[1].dot(e) > 0.0f) p = p + r.edge[1];
    return KzVector3(p.x, p.y, p.z, 0.0f);
}

}  // namespace kzgjk

// The pair of two shape values, A moving and B resting: the solver's
// support over A - B without a virtual call. Each support call keeps the
// two points that made it.
template <class A, class B>
struct KzShapePair {
    const A* mA;
    const B* mB;
    KzVector3 mSupportA{0.0f, 0.0f, 0.0f};
    KzVector3 mSupportB{0.0f, 0.0f, 0.0f};

    KzShapePair(const A& a, const B& b) : mA(&a), mB(&b) {}

    KzVector3 support(const KzVector3& d) {
        mSupportA = kzgjk::supportOf(*mA, d);
        mSupportB = kzgjk::supportOf(*mB, -d);
        return mSupportA - mSupportB + d * KZ_GJK_INFLATION;
    }
};

class KzCollisionGjk : public KzObject {
    KZ_DTI_DECLARE(KzCollisionGjk)
public:
    explicit KzCollisionGjk(f32 epsilonSq = 0.002f, u32 maxIteration = 64, f32 epaTolerance = 0.001f,
                            f32 castTolerance = 0.001f)
        : mMaxIteration(maxIteration),
          mEpsilonSq(epsilonSq),
          mEpaTolerance(epaTolerance),
          mCastTolerance(castTolerance) {
        mSimplex.clear();
    }

    // The vertex admission of a simplex (see KzGjkSimplex::add).
    static bool addSimplexVertex(KzGjkSimplex& s, const KzVector3& w, const KzVector3& sA, const KzVector3& sB) {
        return s.add(w, sA, sB);
    }

    bool calcContact(const KzGeomConvex* a, const KzGeomConvex* b, ClosestPointResult* rA, ClosestPointResult* rB) {
        KzMinkowskiPair pair(a, b);
        return calcContactPair(pair, rA, rB);
    }
    bool solve(KzMinkowskiPair& pair, const KzVector3& r, KzGjkSimplex& simplex, ClosestPointResult* rA,
               ClosestPointResult* rB) {
        return rayCast(pair, r, simplex, rA, rB);
    }
    bool sweep(const KzGeomConvex* a, const KzGeomConvex* b, const KzVector3& motion, ClosestPointResult* rA,
               ClosestPointResult* rB, bool exactAtStart) {
        KzMinkowskiPair pair(a, b);
        return sweepPair(pair, motion, rA, rB, exactAtStart);
    }
    bool sweepBoth(const KzGeomConvex* a, const KzGeomConvex* b, const KzVector3& motionA, const KzVector3& motionB,
                   ClosestPointResult* rA, ClosestPointResult* rB) {
        KzMinkowskiPair pair(a, b);
        return sweepBothPair(pair, motionA, motionB, rA, rB);
    }

    // The box moving by `motion` against the resting triangle, on a fresh
    // simplex of the solver's simplex tolerance. False (records, when given,
    // zero with parameter 1 and hit 0) when they do not come within the
    // termination distance. At the start (parameter 0) the cast's own
    // records, or with penetrationOnOverlap the penetration run's (whose
    // verdict is not passed on). Otherwise the witness points at the moment
    // of contact, the cast's normals and the fraction of the motion.
    bool castAABBTriangle(const KzAABB& box, const KzTriangle& triangle, const KzVector3& motion,
                          ClosestPointResult* resultBox, ClosestPointResult* resultTriangle,
                          bool penetrationOnOverlap);
    // The GJK distance run of the box and the triangle from the direction
    // between the box centre and the triangle's circumcentre, then the
    // expanding polytope when they overlap (true with its records; true
    // without records when none is asked). Apart: the closest points, unit
    // directions towards each other and their distance, hit 0, false.
    bool calcPenetrationAABBTriangle(const KzAABB& box, const KzTriangle& triangle, ClosestPointResult* resultBox,
                                     ClosestPointResult* resultTriangle);

    // Two cylinders: touching or overlapping (records optional).
    bool calcContactCylinders(const KzCylinder& a, const KzCylinder& b, ClosestPointResult* rA,
                              ClosestPointResult* rB) {
        KzCylinderPair pair(a, b);
        return calcContactPair(pair, rA, rB);
    }

    template <class Pair>
    bool calcContactPair(Pair& pair, ClosestPointResult* rA, ClosestPointResult* rB);
    template <class Pair>
    bool rayCast(Pair& pair, const KzVector3& r, KzGjkSimplex& simplex, ClosestPointResult* rA,
                   ClosestPointResult* rB);
    // The ray cast on a fresh simplex of the solver's simplex tolerance.
    template <class Pair>
    bool cast(Pair& pair, const KzVector3& r, ClosestPointResult* rA, ClosestPointResult* rB) {
        KzGjkSimplex simplex;
        return castWithLocalSimplex(pair, r, simplex, rA, rB);
    }
    template <class Pair>
    bool sweepPair(Pair& pair, const KzVector3& motion, ClosestPointResult* rA, ClosestPointResult* rB,
                   bool exactAtStart);
    template <class Pair>
    bool sweepBothPair(Pair& pair, const KzVector3& motionA, const KzVector3& motionB, ClosestPointResult* rA,
                       ClosestPointResult* rB);

    KzGjkSimplex mSimplex;
    u32 mMaxIteration;
    f32 mEpsilonSq;
    f32 mEpaTolerance;
    f32 mCastTolerance;

private:
    // Continues the distance run of calcContactPair past its loose stop
    // until the simplex holds the origin; false when the origin lies
    // outside the grown difference (or no progress is made).
    template <class Pair>
    bool encloseOrigin(Pair& pair, KzGjkSimplex& s);
    template <class Pair>
    bool castWithLocalSimplex(Pair& pair, const KzVector3& r, KzGjkSimplex& simplex, ClosestPointResult* castA,
                              ClosestPointResult* castB);
};

namespace kzgjk {

inline KzVector3 unitOrSelf(const KzVector3& v) {
    const f32 l = v.length();
    return l >= KZ_GJK_EPSILON ? v * (1.0f / l) : v;
}

// The record of a cast or of a miss, w lanes 0.
inline void setRecord(ClosestPointResult* r, const KzVector3& p, const KzVector3& n, f32 distance, f32 param,
                      bool hit) {
    if (!r) return;
    r->point = KzVector3(p.x, p.y, p.z, 0.0f);
    r->normal = KzVector3(n.x, n.y, n.z, 0.0f);
    r->distance = distance;
    r->param = param;
    r->hit = hit ? 1 : 0;
}

inline ClosestPointResult freshRecord() {
    ClosestPointResult r;
    r.point = KzVector3(0.0f, 0.0f, 0.0f);
    r.normal = KzVector3(0.0f, 0.0f, 0.0f);
    r.prepare();
    return r;
}

}  // namespace kzgjk

template <class Pair>
bool KzCollisionGjk::calcContactPair(Pair& pair, ClosestPointResult* rA, ClosestPointResult* rB) {
    KzGjkSimplex& s = mSimplex;
    s.clear();
    const KzVector3 cA = pair.centerA();
    const KzVector3 cB = pair.centerB();
    KzVector3 v = cA - cB;
    KzVector3 d = kzgjk::unitOrSelf(cB - cA);
    KzVector3 w = pair.support(d);
    KzVector3 sA = pair.mSupportA;
    KzVector3 sB = pair.mSupportB;
    u32 i = 0;
    if (mMaxIteration != 0) {
        for (;;) {
            const f32 vv = v.lengthSq();
            // NaN in v or w fails every comparison: the admission or the
            // iteration count ends the loop.
            if (vv * 0.0001f >= vv - v.dot(w)) {
                if (i == 0) s.add(w, sA, sB);
                break;
            }
            if (!s.add(w, sA, sB)) break;
            if (!s.closestStep()) return false;
            v = s.mClosest;
            if (v.lengthSq() < mEpsilonSq) break;
            d = -v * (1.0f / v.length());
            w = pair.support(d);
            sA = pair.mSupportA;
            sB = pair.mSupportB;
            if (++i >= mMaxIteration) break;
        }
    }
    const KzVector3 zero(0.0f, 0.0f, 0.0f);
    if (v.lengthSq() < mEpsilonSq) {
        if (!rA && !rB) return true;
        ClosestPointResult ta = kzgjk::freshRecord();
        ClosestPointResult tb = kzgjk::freshRecord();
        auto penetrate = [&] {
            KzCollisionEpa epa(mEpaTolerance);
            const bool hit = epa.solve(pair, s, &ta, &tb);
            epa.release();
            return hit;
        };
        bool hit = penetrate();
        // The loose stop can leave a simplex that does not enclose the
        // origin (two or three vertices beside it), from which no polytope
        // starts although the shapes overlap. Drive it on to the origin and
        // try again.
        if (ta.distance == FLT_MAX && encloseOrigin(pair, s)) hit = penetrate();
        if (ta.distance != FLT_MAX) {
            if (rA) rA->copyFrom(ta);
            if (rB) rB->copyFrom(tb);
            return hit;
        }
        // Within the margin but apart: the origin lies outside the grown
        // difference. They count as touching; the records give their
        // closest points.
    } else if (!rA && !rB) {
        return false;
    }
    KzVector3 pA, pB, nA, nB;
    gjkSimplexClosestPoint(s, &pA, &pB, &nA, &nB, zero, zero);
    kzgjk::setRecord(rA, pA, kzgjk::unitOrSelf(nA), nA.length(), 0.0f, false);
    kzgjk::setRecord(rB, pB, kzgjk::unitOrSelf(nB), nB.length(), 0.0f, false);
    return v.lengthSq() < mEpsilonSq;
}

template <class Pair>
bool KzCollisionGjk::encloseOrigin(Pair& pair, KzGjkSimplex& s) {
    for (u32 i = 0; i < mMaxIteration; ++i) {
        if (s.mCount == 4) return true;
        const KzVector3 v = s.mClosest;
        const f32 l = v.length();
        // The origin on the simplex: the polytope's own start handles it.
        if (!(l >= KZ_GJK_EPSILON)) return true;
        const KzVector3 w = pair.support(-v * (1.0f / l));
        // No support point beyond the origin: it lies outside.
        if (!(v.dot(w) < 0.0f)) return false;
        if (!s.add(w, pair.mSupportA, pair.mSupportB) || !s.closestStep()) return false;
    }
    return false;
}

template <class Pair>
bool KzCollisionGjk::rayCast(Pair& pair, const KzVector3& rIn, KzGjkSimplex& s, ClosestPointResult* rA,
                               ClosestPointResult* rB) {
    s.clear();
    KzVector3 r = rIn;
    KzVector3 rn;
    if (r.lengthSq() < mEpsilonSq) {
        r = KzVector3(1.0f, 0.0f, 0.0f);
        rn = r;
    } else {
        rn = r * (1.0f / r.length());
    }
    f32 lambda = 0.0f;
    KzVector3 x(0.0f, 0.0f, 0.0f);
    KzVector3 n(0.0f, 0.0f, 0.0f);
    KzVector3 p = pair.support(rn);
    KzVector3 v = x - p;
    // A zero v gives no direction; the check below then ends the cast
    // before the support along it is used.
    const f32 vl = v.length();
    p = pair.support(vl > 0.0f ? v * (1.0f / vl) : v);
    KzVector3 w = x - p;
    f32 vw = v.dot(w);
    f32 vr = v.dot(r);
    bool hit = v.lengthSq() <= mEpsilonSq || mMaxIteration == 0;
    for (u32 i = 0; !hit;) {
        if (vw > 0.0f) {
            if (vr >= 0.0f) return false;
            lambda = lambda - vw / vr;
            x = r * lambda;
            s.clear();
            if (lambda > 1.0f) return false;
            w = x - p;
            n = v;
        }
        if (!s.add(w, pair.mSupportA, pair.mSupportB)) break;
        if (!s.closestStep()) return false;
        v = s.mClosest;
        const KzVector3 vn = kzgjk::unitOrSelf(v);
        if (v.lengthSq() <= mEpsilonSq) break;
        p = pair.support(vn);
        w = x - p;
        vw = v.dot(w);
        vr = v.dot(r);
        if (++i >= mMaxIteration) break;
        // A NaN lambda or v ends the cast at the count; never a hang.
    }
    const KzVector3 nh = kzgjk::unitOrSelf(n);
    kzgjk::setRecord(rA, KzVector3(0.0f, 0.0f, 0.0f), nh, 0.0f, lambda, true);
    kzgjk::setRecord(rB, KzVector3(0.0f, 0.0f, 0.0f), -nh, 0.0f, lambda, true);
    return true;
}

template <class Pair>
bool KzCollisionGjk::castWithLocalSimplex(Pair& pair, const KzVector3& r, KzGjkSimplex& simplex,
                                          ClosestPointResult* castA, ClosestPointResult* castB) {
    simplex.clear();
    simplex.mTolerance = mCastTolerance;
    return rayCast(pair, r, simplex, castA, castB);
}

template <class Pair>
bool KzCollisionGjk::sweepPair(Pair& pair, const KzVector3& motion, ClosestPointResult* rA, ClosestPointResult* rB,
                               bool exactAtStart) {
    KzGjkSimplex simplex;
    ClosestPointResult ca = kzgjk::freshRecord();
    ClosestPointResult cb = kzgjk::freshRecord();
    const KzVector3 zero(0.0f, 0.0f, 0.0f);
    if (!castWithLocalSimplex(pair, -motion, simplex, &ca, &cb)) {
        kzgjk::setRecord(rA, zero, zero, 0.0f, 1.0f, false);
        kzgjk::setRecord(rB, zero, zero, 0.0f, 1.0f, false);
        return false;
    }
    if (ca.param == 0.0f) {
        if (exactAtStart) {
            calcContactPair(pair, rA, rB);
            return true;
        }
        if (rA) rA->copyFrom(ca);
        if (rB) rB->copyFrom(cb);
        return true;
    }
    KzVector3 pA, pB, nA, nB;
    gjkSimplexClosestPoint(simplex, &pA, &pB, &nA, &nB, motion * ca.param, zero);
    kzgjk::setRecord(rA, pA, ca.normal, 0.0f, ca.param, true);
    kzgjk::setRecord(rB, pB, cb.normal, 0.0f, ca.param, true);
    return true;
}

template <class Pair>
bool KzCollisionGjk::sweepBothPair(Pair& pair, const KzVector3& motionA, const KzVector3& motionB,
                                   ClosestPointResult* rA, ClosestPointResult* rB) {
    KzGjkSimplex simplex;
    ClosestPointResult ca = kzgjk::freshRecord();
    ClosestPointResult cb = kzgjk::freshRecord();
    const KzVector3 zero(0.0f, 0.0f, 0.0f);
    if (!castWithLocalSimplex(pair, motionB - motionA, simplex, &ca, &cb)) {
        kzgjk::setRecord(rA, zero, zero, 0.0f, 1.0f, false);
        kzgjk::setRecord(rB, zero, zero, 0.0f, 1.0f, false);
        return false;
    }
    if (ca.param == 0.0f) return calcContactPair(pair, rA, rB);
    KzVector3 pA, pB, nA, nB;
    gjkSimplexClosestPoint(simplex, &pA, &pB, &nA, &nB, motionA * ca.param, motionB * ca.param);
    kzgjk::setRecord(rA, pA, ca.normal, 0.0f, ca.param, true);
    kzgjk::setRecord(rB, pB, cb.normal, 0.0f, ca.param, true);
    return true;
}
