#include "engine/geometry/KzCollisionMpr.h"

#include <cfloat>
#include <utility>

#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGjkSimplex.h"

KZ_DTI_DEFINE(KzCollisionMpr, KzObject, 0, 0);

using kzgeom::EPSILON;
using kzgeom::point3;
using kzgeom::unitOrSelf;

namespace {

// The interior point of each shape at rest.
KzVector3 interiorOf(const KzAABB& b) { return point3((b.minpos + b.maxpos) * 0.5f); }
KzVector3 interiorOf(const KzSphere& s) { return point3(s.pos); }
KzVector3 interiorOf(const KzCapsule& c) { return point3(c.p0 + (c.p1 - c.p0) * 0.5f); }
KzVector3 interiorOf(const KzOBB& b) {
    return KzVector3(b.coord.m[3][0], b.coord.m[3][1], b.coord.m[3][2], 0.0f);
}

// A vertex of B(t) - A(t) with the two support points (at rest) that made it.
struct Vertex {
    KzVector3 v;
    KzVector3 sA;
    KzVector3 sB;
};

template <class B>
class PortalSearch {
public:
    PortalSearch(const KzCollisionMpr& solver, const KzAABB& a, const B& b, const KzVector3& motionA,
                 const KzVector3& motionB)
        : mSolver(solver), mA(a), mB(b), mMotionA(point3(motionA)), mMotionB(point3(motionB)) {
        mRel = mMotionB - mMotionA;
    }

    bool run(ClosestPointResult* rA, ClosestPointResult* rB);

private:
    // The vertex along d (made unit when long enough) at the current time.
    Vertex vertex(const KzVector3& d) const {
        const KzVector3 u = unitOrSelf(point3(d));
        Vertex w;
        w.sB = kzgjk::supportOf(mB, u);
        w.sA = kzgjk::supportOf(mA, -u);
        w.v = w.sB - w.sA + mRel * mT;
        return w;
    }
    void contactOutput(ClosestPointResult* rA, ClosestPointResult* rB) const;

    const KzCollisionMpr& mSolver;
    const KzAABB& mA;
    const B& mB;
    KzVector3 mMotionA;
    KzVector3 mMotionB;
    KzVector3 mRel;
    f32 mT = 0.0f;
    Vertex mV1{}, mV2{}, mV3{};
    KzVector3 mN{0.0f, 0.0f, 0.0f};
    bool mPortal = false;  // a portal was built in some step
};

template <class B>
void PortalSearch<B>::contactOutput(ClosestPointResult* rA, ClosestPointResult* rB) const {
    const Vertex& v1 = mV1;
    const Vertex& v2 = mPortal ? mV2 : mV1;
    const Vertex& v3 = mPortal ? mV3 : mV1;
    const KzVector3 offA = mMotionA * mT;
    const KzVector3 offB = mMotionB * mT;
    const KzTriangle ta{v1.sA + offA, v2.sA + offA, v3.sA + offA};
    const KzTriangle tb{v1.sB + offB, v2.sB + offB, v3.sB + offB};
    ClosestPointResult pa = kzgeom::scratchRecord();
    ClosestPointResult pb = kzgeom::scratchRecord();
    calcContactTriangleTriangle(ta, tb, &pa, &pb);
    kzgeom::setRecord(rA, pa.point, -mN, 0.0f, mT, true);
    kzgeom::setRecord(rB, pb.point, mN, 0.0f, mT, true);
}

template <class B>
bool PortalSearch<B>::run(ClosestPointResult* rA, ClosestPointResult* rB) {
    const f32 tol = mSolver.mTolerance;
    const u32 limit = mSolver.mIterationLimit;
    const KzVector3 c = interiorOf(mB) - interiorOf(mA);
    KzVector3 v0 = c;
    KzVector3 n = unitOrSelf(-v0);
    KzVector3 remaining = mRel;
    for (u32 step = 0; step < limit; ++step) {
        mV1 = vertex(n);
        if (mV1.v.cross(v0).lengthSq() < tol) {
            // V1 lies on the line through V0 and the origin.
            if (!mPortal) mN = n;
            const f32 s = n.dot(mRel);
            if (!(s > 0.0f)) return false;
            // The origin may already lie beyond V1 along n; the contact can
            // then be no earlier than the start of the motion.
            f32 t = mT - n.dot(mV1.v) / s;
            if (t < 0.0f) t = 0.0f;
            if (!(t <= 1.0f)) return false;
            const f32 dt = t - mT;
            mT = t;
            if (dt < EPSILON) break;
            mV1.v = mV1.sB - mV1.sA + mRel * mT;
            if (mV1.v.lengthSq() < tol) {
                kzgeom::setRecord(rA, mV1.sA + mMotionA * mT, -n, 0.0f, mT, true);
                kzgeom::setRecord(rB, mV1.sB + mMotionB * mT, n, 0.0f, mT, true);
                return true;
            }
            v0 = c + mRel * mT;
            n = unitOrSelf(-v0);
        } else {
            // Discovery of a portal that the ray from V0 through the origin
            // crosses.
            mV2 = vertex(unitOrSelf(mV1.v.cross(v0)));
            if (!mPortal) mV3 = mV2;
            mPortal = true;
            for (u32 i = 0; i < limit; ++i) {
                const KzVector3 d = unitOrSelf((mV2.v - v0).cross(mV1.v - v0));
                if (d.dot(v0) > 0.0f) {
                    std::swap(mV1, mV2);
                    continue;
                }
                mV3 = vertex(d);
                const KzVector3 x = mV3.v.cross(v0);
                if (x.dot(mV2.v) >= 0.0f) {
                    if (x.dot(mV1.v) <= 0.0f) break;
                    mV2 = mV3;
                } else {
                    mV1 = mV3;
                }
            }
            // Refinement towards the boundary along the ray.
            for (u32 i = 0; i < limit; ++i) {
                mN = unitOrSelf((mV3.v - mV1.v).cross(mV2.v - mV1.v));
                const Vertex v4 = vertex(mN);
                if (!((v4.v - mV1.v).dot(mN) >= tol)) break;
                const KzVector3 y = n.cross(v4.v);
                if (y.dot(mV1.v) >= 0.0f) {
                    if (y.dot(mV3.v) >= 0.0f) {
                        mV1 = v4;
                    } else {
                        mV2 = v4;
                    }
                } else if (y.dot(mV2.v) < 0.0f) {
                    mV1 = v4;
                } else {
                    mV3 = v4;
                }
            }
            const f32 h = mN.dot(mV1.v);
            if (h >= 0.0f) break;  // the origin lies behind the portal: touching at t
            if (mN.dot(mV1.v + remaining) < 0.0f) return false;
            const f32 t = mT - h / mN.dot(mRel);
            if (!(t <= 1.0f)) return false;
            const f32 dt = t - mT;
            mT = t;
            if (dt < EPSILON) break;
            v0 = c + mRel * mT;
            n = unitOrSelf(-v0);
        }
        remaining = mRel - mRel * mT;
    }
    contactOutput(rA, rB);
    return true;
}

template <class B>
bool portalSweep(const KzCollisionMpr& solver, const KzAABB& a, const B& b, const KzVector3& motionA,
                 const KzVector3& motionB, ClosestPointResult* rA, ClosestPointResult* rB) {
    PortalSearch<B> search(solver, a, b, motionA, motionB);
    return search.run(rA, rB);
}

// The wrapper's second half: the portal search with the other shape at rest,
// its fraction turned into a length along the motion.
template <class B>
bool sweepWithPortal(const KzAABB& box, const B& other, const KzVector3& motion, f32* distance,
                     ClosestPointResult* resultBox, ClosestPointResult* resultOther) {
    if (motion.lengthSq() < EPSILON) return false;
    const KzCollisionMpr solver(0.001f, 64);
    ClosestPointResult rA = kzgeom::scratchRecord();
    ClosestPointResult rB = kzgeom::scratchRecord();
    if (!solver.sweep(box, other, motion, KzVector3(0.0f, 0.0f, 0.0f), &rA, &rB)) return false;
    const f32 travelled = motion.length() * rA.param;
    kzgeom::setRecord(resultBox, rA.point, rA.normal, rA.distance, travelled, true);
    kzgeom::setRecord(resultOther, rB.point, rB.normal, rB.distance, 0.0f, true);
    kzgeom::put(distance, travelled);
    return true;
}

}  // namespace

bool KzCollisionMpr::sweep(const KzAABB& a, const KzSphere& b, const KzVector3& motionA, const KzVector3& motionB,
                           ClosestPointResult* resultA, ClosestPointResult* resultB) const {
    return portalSweep(*this, a, b, motionA, motionB, resultA, resultB);
}
bool KzCollisionMpr::sweep(const KzAABB& a, const KzCapsule& b, const KzVector3& motionA, const KzVector3& motionB,
                           ClosestPointResult* resultA, ClosestPointResult* resultB) const {
    return portalSweep(*this, a, b, motionA, motionB, resultA, resultB);
}
bool KzCollisionMpr::sweep(const KzAABB& a, const KzAABB& b, const KzVector3& motionA, const KzVector3& motionB,
                           ClosestPointResult* resultA, ClosestPointResult* resultB) const {
    return portalSweep(*this, a, b, motionA, motionB, resultA, resultB);
}
bool KzCollisionMpr::sweep(const KzAABB& a, const KzOBB& b, const KzVector3& motionA, const KzVector3& motionB,
                           ClosestPointResult* resultA, ClosestPointResult* resultB) const {
    return portalSweep(*this, a, b, motionA, motionB, resultA, resultB);
}

bool sweepAABBSphere(const KzAABB& box, const KzSphere& other, const KzVector3& motion, f32* distance,
                     ClosestPointResult* resultBox, ClosestPointResult* resultOther) {
    if (calcContactSphereAABB(other, box, resultOther, resultBox)) {
        kzgeom::put(distance, 0.0f);
        return true;
    }
    return sweepWithPortal(box, other, motion, distance, resultBox, resultOther);
}

bool sweepAABBCapsule(const KzAABB& box, const KzCapsule& other, const KzVector3& motion, f32* distance,
                      ClosestPointResult* resultBox, ClosestPointResult* resultOther) {
    if (calcContactAABBCapsule(box, other, resultBox, resultOther)) {
        kzgeom::put(distance, 0.0f);
        return true;
    }
    return sweepWithPortal(box, other, motion, distance, resultBox, resultOther);
}

bool sweepAABBAABB(const KzAABB& box, const KzAABB& other, const KzVector3& motion, f32* distance,
                   ClosestPointResult* resultBox, ClosestPointResult* resultOther) {
    if (calcContactAABBAABB(box, other, resultBox, resultOther)) {
        kzgeom::put(distance, 0.0f);
        return true;
    }
    return sweepWithPortal(box, other, motion, distance, resultBox, resultOther);
}

bool sweepAABBOBB(const KzAABB& box, const KzOBB& other, const KzVector3& motion, f32* distance,
                  ClosestPointResult* resultBox, ClosestPointResult* resultOther) {
    if (calcContactAABBOBB(box, other, resultBox, resultOther)) {
        kzgeom::put(distance, 0.0f);
        return true;
    }
    return sweepWithPortal(box, other, motion, distance, resultBox, resultOther);
}
