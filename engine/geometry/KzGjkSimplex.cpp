#include "engine/geometry/KzGjkSimplex.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using kzgeom::unitOrSelf;

void KzGjkSimplex::clear() {
    const KzVector3 zero(0.0f, 0.0f, 0.0f);
    mCount = 0;
    for (u32 i = 0; i < 6; ++i) {
        mPoint[i] = zero;
        mSupportA[i] = zero;
        mSupportB[i] = zero;
    }
    mClosest = zero;
    mTolerance = 0.001f;
}

bool KzGjkSimplex::add(const KzVector3& w, const KzVector3& sA, const KzVector3& sB) {
    const f32 tol = mTolerance;
    switch (mCount) {
        case 1: {
            const KzVector3 e = w - mPoint[0];
            if (std::fabs(e.x) <= tol && std::fabs(e.y) <= tol && std::fabs(e.z) <= tol) return false;
            break;
        }
        case 2:
            if (sqDistanceSegmentPoint(KzLineSegment{mPoint[0], mPoint[1]}, w, nullptr) < tol) return false;
            break;
        case 3: {
            const KzVector3 n = unitOrSelf((mPoint[1] - mPoint[0]).cross(mPoint[2] - mPoint[0]));
            if (std::fabs(n.dot(w) - n.dot(mPoint[0])) < tol) return false;
            break;
        }
        default:
            // Room for six: a fifth vertex only arrives when the closest
            // step has already refused the simplex.
            if (mCount >= 6) return false;
            break;
    }
    mPoint[mCount] = KzVector3(w.x, w.y, w.z, 0.0f);
    mSupportA[mCount] = KzVector3(sA.x, sA.y, sA.z, 0.0f);
    mSupportB[mCount] = KzVector3(sB.x, sB.y, sB.z, 0.0f);
    ++mCount;
    return true;
}

void gjkSegmentClosestPoint(KzGjkSimplex& s) {
    const KzVector3 a = s.mPoint[0];
    const KzVector3 ab = s.mPoint[1] - a;
    const f32 t = ab.dot(-a);
    const f32 l2 = ab.lengthSq();
    if (t < 0.0f) {
        s.mCount = 1;
        s.mClosest = a;
    } else if (t > l2) {
        s.copyVertex(0, 1);
        s.mCount = 1;
        s.mClosest = s.mPoint[0];
    } else {
        s.mClosest = a + ab * (l2 > 0.0f ? t / l2 : 0.0f);
    }
}

namespace {

f32 safeRatio(f32 num, f32 den) { return den == 0.0f ? 0.0f : num / den; }

// Keeps triples i and j as vertices 0 and 1 (i < j or i == 0 keeps order).
void keepTwo(KzGjkSimplex& s, u32 i, u32 j) {
    if (i != 0) s.copyVertex(0, i);
    if (j != 1) s.copyVertex(1, j);
    s.mCount = 2;
}

void keepOne(KzGjkSimplex& s, u32 i) {
    if (i != 0) s.copyVertex(0, i);
    s.mCount = 1;
}

}  // namespace

void gjkTriangleClosestPoint(KzGjkSimplex& s) {
    const KzVector3 a = s.mPoint[0];
    const KzVector3 b = s.mPoint[1];
    const KzVector3 c = s.mPoint[2];
    const KzVector3 ab = b - a;
    const KzVector3 ac = c - a;
    const KzVector3 pa = -a;
    const KzVector3 pb = -b;
    const KzVector3 pc = -c;
    const f32 d1 = ab.dot(pa), d2 = ac.dot(pa);
    const f32 d3 = ab.dot(pb), d4 = ac.dot(pb);
    const f32 d5 = ab.dot(pc), d6 = ac.dot(pc);
    const f32 vc = d1 * d4 - d3 * d2;
    const f32 vb = d5 * d2 - d1 * d6;
    const f32 va = d3 * d6 - d5 * d4;
    if (d1 <= 0.0f && d2 <= 0.0f) {
        keepOne(s, 0);
        s.mClosest = a;
        return;
    }
    if (d3 >= 0.0f && d4 <= d3) {
        keepOne(s, 1);
        s.mClosest = b;
        return;
    }
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        const f32 t = safeRatio(d1, d1 - d3);
        if (t < 0.0f) {
            keepOne(s, 0);
            s.mClosest = a;
        } else {
            keepTwo(s, 0, 1);
            s.mClosest = a + ab * t;
        }
        return;
    }
    if (d6 >= 0.0f && d5 <= d6) {
        keepOne(s, 2);
        s.mClosest = c;
        return;
    }
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        const f32 t = safeRatio(d2, d2 - d6);
        if (t < 0.0f) {
            keepOne(s, 0);
            s.mClosest = a;
        } else {
            keepTwo(s, 0, 2);
            s.mClosest = a + ac * t;
        }
        return;
    }
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        const f32 t = safeRatio(d4 - d3, (d4 - d3) + (d5 - d6));
        if (t < 0.0f) {
            keepOne(s, 1);
            s.mClosest = b;
        } else {
            keepTwo(s, 1, 2);
            s.mClosest = b + (c - b) * t;
        }
        return;
    }
    // The face. A flat triangle whose weights sum to zero has no face
    // point: it falls back to its nearest vertex.
    const f32 sum = va + vb + vc;
    s.mCount = 3;
    if (sum == 0.0f || !std::isfinite(1.0f / sum)) {
        const f32 la = a.lengthSq(), lb = b.lengthSq(), lc = c.lengthSq();
        const u32 k = la <= lb && la <= lc ? 0 : (lb <= lc ? 1 : 2);
        const KzVector3 kept = s.mPoint[k];
        keepOne(s, k);
        s.mClosest = kept;
        return;
    }
    const f32 inv = 1.0f / sum;
    s.mClosest = a + ab * (vb * inv) + ac * (vc * inv);
}

namespace {

// The signed volume of (p1 - p0, p2 - p0, q - p0).
f32 signedVolume(const KzVector3& p0, const KzVector3& p1, const KzVector3& p2, const KzVector3& q) {
    return (p1 - p0).cross(p2 - p0).dot(q - p0);
}

}  // namespace

bool gjkTetrahedronClosestPoint(KzGjkSimplex& s, KzVector3* out) {
    // Faces with their vertices in simplex order and the opposite vertex.
    static const u32 kFaces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
    const KzVector3 origin(0.0f, 0.0f, 0.0f);
    bool found = false;
    f32 best = FLT_MAX;
    KzGjkSimplex bestSimplex;
    for (const auto& f : kFaces) {
        const KzVector3& p0 = s.mPoint[f[0]];
        const KzVector3& p1 = s.mPoint[f[1]];
        const KzVector3& p2 = s.mPoint[f[2]];
        const f32 sideOpposite = signedVolume(p0, p1, p2, s.mPoint[f[3]]);
        const f32 sideOrigin = signedVolume(p0, p1, p2, origin);
        if (sideOpposite * sideOrigin > 0.0f) continue;
        KzGjkSimplex face;
        face.mTolerance = s.mTolerance;
        for (u32 k = 0; k < 3; ++k) {
            face.mPoint[k] = s.mPoint[f[k]];
            face.mSupportA[k] = s.mSupportA[f[k]];
            face.mSupportB[k] = s.mSupportB[f[k]];
        }
        face.mCount = 3;
        gjkTriangleClosestPoint(face);
        const f32 d = face.mClosest.lengthSq();
        if (!found || d < best) {
            found = true;
            best = d;
            bestSimplex = face;
        }
    }
    if (!found) return false;
    for (u32 k = 0; k < bestSimplex.mCount; ++k) {
        s.mPoint[k] = bestSimplex.mPoint[k];
        s.mSupportA[k] = bestSimplex.mSupportA[k];
        s.mSupportB[k] = bestSimplex.mSupportB[k];
    }
    s.mCount = bestSimplex.mCount;
    *out = bestSimplex.mClosest;
    return true;
}

bool KzGjkSimplex::closestStep() {
    switch (mCount) {
        case 1: mClosest = mPoint[0]; return true;
        case 2: gjkSegmentClosestPoint(*this); return true;
        case 3: gjkTriangleClosestPoint(*this); return true;
        case 4: {
            KzVector3 v;
            if (gjkTetrahedronClosestPoint(*this, &v)) {
                mClosest = v;
            } else {
                mClosest = KzVector3(0.0f, 0.0f, 0.0f);
            }
            return true;
        }
        default: return false;
    }
}

// ---- closest points of the supporting features ----------------------------------------------

namespace {

// The closest points of two segments; a segment shorter than the square
// root of the epsilon counts as its start point.
void segmentPair(const KzVector3& a0, const KzVector3& a1, const KzVector3& b0, const KzVector3& b1, KzVector3* pa,
                 KzVector3* pb) {
    const f32 tiny = kzgeom::EPSILON;
    const bool aPoint = (a1 - a0).lengthSq() < tiny;
    const bool bPoint = (b1 - b0).lengthSq() < tiny;
    if (aPoint && bPoint) {
        *pa = a0;
        *pb = b0;
    } else if (aPoint) {
        f32 t = 0.0f;
        sqDistanceSegmentPoint(KzLineSegment{b0, b1}, a0, &t);
        *pa = a0;
        *pb = b0 + unitOrSelf(b1 - b0) * t;
    } else if (bPoint) {
        f32 t = 0.0f;
        sqDistanceSegmentPoint(KzLineSegment{a0, a1}, b0, &t);
        *pa = a0 + unitOrSelf(a1 - a0) * t;
        *pb = b0;
    } else {
        f32 ta = 0.0f, tb = 0.0f;
        sqDistanceSegmentSegment(KzLineSegment{a0, a1}, KzLineSegment{b0, b1}, &ta, &tb, 0.001f);
        *pa = a0 + unitOrSelf(a1 - a0) * ta;
        *pb = b0 + unitOrSelf(b1 - b0) * tb;
    }
}

void trianglePair(const KzTriangle& a, const KzTriangle& b, KzVector3* pa, KzVector3* pb) {
    ClosestPointResult ra, rb;
    ra.prepare();
    rb.prepare();
    calcContactTriangleTriangle(a, b, &ra, &rb);
    *pa = ra.point;
    *pb = rb.point;
}

}  // namespace

void gjkSimplexClosestPoint(const KzGjkSimplex& s, KzVector3* pA, KzVector3* pB, KzVector3* nA, KzVector3* nB,
                            const KzVector3& offsetA, const KzVector3& offsetB) {
    KzVector3 a[4], b[4];
    const u32 n = s.mCount < 4 ? s.mCount : 4;
    for (u32 i = 0; i < n; ++i) {
        a[i] = s.mSupportA[i] + offsetA;
        b[i] = s.mSupportB[i] + offsetB;
    }
    KzVector3 pa(0.0f, 0.0f, 0.0f), pb(0.0f, 0.0f, 0.0f);
    switch (n) {
        case 1:
            pa = a[0];
            pb = b[0];
            break;
        case 2: segmentPair(a[0], a[1], b[0], b[1], &pa, &pb); break;
        case 3: trianglePair(KzTriangle{a[0], a[1], a[2]}, KzTriangle{b[0], b[1], b[2]}, &pa, &pb); break;
        case 4: {
            static const u32 kFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
            f32 best = FLT_MAX;
            for (const auto& f : kFaces) {
                KzVector3 qa, qb;
                trianglePair(KzTriangle{a[f[0]], a[f[1]], a[f[2]]}, KzTriangle{b[f[0]], b[f[1]], b[f[2]]}, &qa,
                             &qb);
                const f32 d = (qb - qa).lengthSq();
                if (d < best) {
                    best = d;
                    pa = qa;
                    pb = qb;
                }
            }
            break;
        }
        default: break;
    }
    *pA = KzVector3(pa.x, pa.y, pa.z, 0.0f);
    *pB = KzVector3(pb.x, pb.y, pb.z, 0.0f);
    *nA = pb - pa;
    *nB = pa - pb;
}

// ---- triangle against triangle -----------------------------------------------------------------

namespace {

// A triangle whose plane is well defined enough for its vertex-face tests.
bool isUsableFace(const KzTriangle& t) {
    const KzVector3 e0 = t.p1 - t.p0;
    const KzVector3 e1 = t.p2 - t.p1;
    const KzVector3 e2 = t.p0 - t.p2;
    for (const KzVector3* e : {&e0, &e1, &e2}) {
        const f32 l = e->length();
        if (!(l < 500000.0f) || l < kzgeom::EPSILON) return false;
    }
    if (!(std::fabs(unitOrSelf(e0).dot(unitOrSelf(e1))) < 0.99999988f)) return false;
    const KzVector3 f = t.p2 - t.p0;
    if (!(e0.cross(f).lengthSq() >= 1e-4f)) return false;
    const f32 ff = f.lengthSq();
    const f32 ee = e0.lengthSq();
    const f32 fe = f.dot(e0);
    return ff * ee - fe * fe != 0.0f;
}

}  // namespace

bool calcContactTriangleTriangle(const KzTriangle& a, const KzTriangle& b, ClosestPointResult* ra,
                                 ClosestPointResult* rb) {
    const KzVector3 va[3] = {a.p0, a.p1, a.p2};
    const KzVector3 vb[3] = {b.p0, b.p1, b.p2};
    f32 best = FLT_MAX;
    KzVector3 pa = va[0], pb = vb[0];
    for (u32 i = 0; i < 3; ++i) {
        const KzVector3& a0 = va[i];
        const KzVector3& a1 = va[(i + 1) % 3];
        const bool aDegenerate = (a1 - a0).lengthSq() < kzgeom::EPSILON;
        for (u32 j = 0; j < 3; ++j) {
            const KzVector3& b0 = vb[j];
            const KzVector3& b1 = vb[(j + 1) % 3];
            const bool bDegenerate = (b1 - b0).lengthSq() < kzgeom::EPSILON;
            KzVector3 qa = a0, qb = b0;
            if (aDegenerate && !bDegenerate) {
                f32 s = 0.0f;
                sqDistanceSegmentPoint(KzLineSegment{b0, b1}, a0, &s);
                qb = b0 + unitOrSelf(b1 - b0) * s;
            } else if (!aDegenerate && bDegenerate) {
                f32 s = 0.0f;
                sqDistanceSegmentPoint(KzLineSegment{a0, a1}, b0, &s);
                qa = a0 + unitOrSelf(a1 - a0) * s;
            } else if (!aDegenerate && !bDegenerate) {
                f32 sa = 0.0f, sb = 0.0f;
                sqDistanceSegmentSegment(KzLineSegment{a0, a1}, KzLineSegment{b0, b1}, &sa, &sb, 0.001f);
                qa = a0 + unitOrSelf(a1 - a0) * sa;
                qb = b0 + unitOrSelf(b1 - b0) * sb;
            }
            const f32 d = (qb - qa).length();
            if (d < best) {
                best = d;
                pa = qa;
                pb = qb;
            }
        }
    }
    ClosestPointResult rec;
    if (isUsableFace(b)) {
        for (const KzVector3& v : va) {
            rec.prepare();
            calcContactTrianglePoint(b, v, &rec);
            if (rec.distance < best) {
                best = rec.distance;
                pa = v;
                pb = rec.point;
            }
        }
    }
    if (isUsableFace(a)) {
        for (const KzVector3& v : vb) {
            rec.prepare();
            calcContactTrianglePoint(a, v, &rec);
            if (rec.distance < best) {
                best = rec.distance;
                pa = rec.point;
                pb = v;
            }
        }
    }
    const KzVector3 g = pb - pa;
    const f32 l = g.length();
    const KzVector3 n = unitOrSelf(g);
    const bool hit = l < kzgeom::EPSILON;
    kzgeom::setRecord(ra, pa, n, l, 0.0f, hit);
    kzgeom::setRecord(rb, pb, -n, l, 0.0f, hit);
    return hit;
}
