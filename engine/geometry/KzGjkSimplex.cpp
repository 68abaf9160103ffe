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

// Rewrites the simplex to the listed old slots, in order. A vertex already
// in its slot stays; the others are copied from a snapshot so that a slot
// overwritten early can still be read.
void keepSlots(KzGjkSimplex& s, const u32* slots, u32 count) {
    KzVector3 w[4], a[4], b[4];
    for (u32 i = 0; i < 4; ++i) {
        w[i] = s.mPoint[i];
        a[i] = s.mSupportA[i];
        b[i] = s.mSupportB[i];
    }
    for (u32 k = 0; k < count; ++k) {
        const u32 from = slots[k];
        if (from == k) continue;
        s.mPoint[k] = KzVector3(w[from].x, w[from].y, w[from].z, 0.0f);
        s.mSupportA[k] = KzVector3(a[from].x, a[from].y, a[from].z, 0.0f);
        s.mSupportB[k] = KzVector3(b[from].x, b[from].y, b[from].z, 0.0f);
    }
    s.mCount = count;
}

}  // namespace

u32 gjkTriangleClosestPoint(const KzVector3& a, const KzVector3& b, const KzVector3& c, KzVector3* out) {
    const KzVector3 ab = b - a;
    const KzVector3 ac = c - a;
    const f32 d1 = ab.dot(-a), d2 = ac.dot(-a);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        *out = a;
        return KZ_GJK_REGION_A;
    }
    const f32 d3 = ab.dot(-b), d4 = ac.dot(-b);
    if (d3 >= 0.0f && d4 <= d3) {
        *out = b;
        return KZ_GJK_REGION_B;
    }
    const f32 vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        const f32 t = d1 * safeRatio(1.0f, d1 - d3);
        if (t < 0.0f) {
            *out = a;
            return KZ_GJK_REGION_A;
        }
        *out = a + ab * t;
        return KZ_GJK_REGION_AB;
    }
    const f32 d5 = ab.dot(-c), d6 = ac.dot(-c);
    if (d6 >= 0.0f && d5 <= d6) {
        *out = c;
        return KZ_GJK_REGION_C;
    }
    const f32 vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        const f32 t = d2 * safeRatio(1.0f, d2 - d6);
        if (t < 0.0f) {
            *out = a;
            return KZ_GJK_REGION_A;
        }
        *out = a + ac * t;
        return KZ_GJK_REGION_AC;
    }
    const f32 va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        const f32 t = (d4 - d3) * safeRatio(1.0f, (d4 - d3) + (d5 - d6));
        if (t < 0.0f) {
            *out = b;
            return KZ_GJK_REGION_B;
        }
        *out = b + (c - b) * t;
        return KZ_GJK_REGION_BC;
    }
    // The face. A flat triangle whose weights sum to zero has no face
    // point: it falls back to its nearest corner rather than divide by 0.
    const f32 sum = va + vb + vc;
    if (sum == 0.0f || !std::isfinite(1.0f / sum)) {
        const f32 la = a.lengthSq(), lb = b.lengthSq(), lc = c.lengthSq();
        if (la <= lb && la <= lc) {
            *out = a;
            return KZ_GJK_REGION_A;
        }
        *out = lb <= lc ? b : c;
        return lb <= lc ? KZ_GJK_REGION_B : KZ_GJK_REGION_C;
    }
    const f32 k = 1.0f / sum;
    *out = a + ab * (vb * k) + ac * (vc * k);
    return KZ_GJK_REGION_FACE;
}

void gjkReduceTriangle(KzGjkSimplex& s, u32 region) {
    // Old slots kept per region, in their new order.
    static const u32 kKeep[7][3] = {{0, 1, 2}, {0, 1}, {0, 2}, {0}, {1, 2}, {1}, {2}};
    static const u32 kCount[7] = {3, 2, 2, 1, 2, 1, 1};
    if (region > KZ_GJK_REGION_C) return;
    keepSlots(s, kKeep[region], kCount[region]);
}

bool gjkTetrahedronClosestPoint(KzGjkSimplex& s, KzVector3* out, const KzVector3& a, const KzVector3& b,
                                const KzVector3& c, const KzVector3& d) {
    // The faces abc, acd, adb, bdc with their corners in the order the
    // triangle routine takes them, and the opposite vertex.
    static const u32 kFaces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
    // The old slots kept, in new slot order, per face and region (0 ends a row).
    static const u32 kKeep[4][7][3] = {
        {{0, 1, 2}, {0, 1}, {0, 2}, {0}, {2, 1}, {1}, {2}},
        {{0, 3, 2}, {0, 2}, {0, 3}, {0}, {2, 3}, {2}, {3}},
        {{0, 1, 3}, {0, 3}, {0, 1}, {0}, {3, 1}, {3}, {1}},
        {{3, 1, 2}, {3, 1}, {2, 1}, {1}, {2, 3}, {3}, {2}},
    };
    static const u32 kCount[7] = {3, 2, 2, 1, 2, 1, 1};
    const KzVector3* v[4] = {&a, &b, &c, &d};
    f32 best = FLT_MAX;
    int bestFace = -1;
    u32 bestRegion = 0;
    KzVector3 bestPoint{};
    for (int f = 0; f < 4; ++f) {
        const KzVector3& p = *v[kFaces[f][0]];
        const KzVector3& q = *v[kFaces[f][1]];
        const KzVector3& r = *v[kFaces[f][2]];
        const KzVector3& o = *v[kFaces[f][3]];
        const KzVector3 n = (q - p).cross(r - p);
        if ((o - p).dot(n) * (-p).dot(n) > 0.0f) continue;
        KzVector3 point;
        const u32 region = gjkTriangleClosestPoint(p, q, r, &point);
        const f32 l2 = point.lengthSq();
        if (l2 < best) {
            best = l2;
            bestFace = f;
            bestRegion = region;
            bestPoint = point;
        }
    }
    if (bestFace < 0) return false;
    *out = KzVector3(bestPoint.x, bestPoint.y, bestPoint.z, 0.0f);
    keepSlots(s, kKeep[bestFace][bestRegion], kCount[bestRegion]);
    return true;
}

bool KzGjkSimplex::closestStep() {
    switch (mCount) {
        case 1: mClosest = mPoint[0]; return true;
        case 2: gjkSegmentClosestPoint(*this); return true;
        case 3: {
            KzVector3 v;
            gjkReduceTriangle(*this, gjkTriangleClosestPoint(mPoint[0], mPoint[1], mPoint[2], &v));
            mClosest = v;
            return true;
        }
        case 4: {
            KzVector3 v;
            const KzVector3 a = mPoint[0], b = mPoint[1], c = mPoint[2], d = mPoint[3];
            if (gjkTetrahedronClosestPoint(*this, &v, a, b, c, d)) {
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
        // Neither segment has a direction: the first point of A against the
        // newest point of B.
        *pa = a0;
        *pb = b1;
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
            // Every face of B against every face of A; the first strictly
            // nearer pair wins.
            static const u32 kFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
            f32 best = FLT_MAX;
            for (const auto& fb : kFaces) {
                for (const auto& fa : kFaces) {
                    ClosestPointResult ra, rb;
                    ra.prepare();
                    rb.prepare();
                    calcContactTriangleTriangle(KzTriangle{a[fa[0]], a[fa[1]], a[fa[2]]},
                                                KzTriangle{b[fb[0]], b[fb[1]], b[fb[2]]}, &ra, &rb);
                    if (ra.distance < best) {
                        best = ra.distance;
                        pa = ra.point;
                        pb = rb.point;
                    }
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
