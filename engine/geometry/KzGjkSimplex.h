#pragma once
// The simplex of the GJK solver over the inflated Minkowski difference
// A - B: up to four vertices in use (room for six), each the triple of the
// difference point and the two support points that made it, and v, the
// point of the simplex closest to the origin. Every reduction moves whole
// triples and keeps their order.
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzTriangle.h"

struct ClosestPointResult;

// Every support of the solver lies this far out along its direction (twice
// the default margin).
constexpr f32 KZ_GJK_INFLATION = 0.08f;
constexpr f32 KZ_GJK_EPSILON = 1.1920929e-7f;

struct alignas(16) KzGjkSimplex {
    u32 mCount;
    KzVector3 mPoint[6];
    KzVector3 mSupportA[6];
    KzVector3 mSupportB[6];
    KzVector3 mClosest;
    f32 mTolerance;

    // Count 0, every vector zero (w 0), admission tolerance 0.001.
    void clear();
    // Count 0 and v zero; the tolerance stays.
    void reset() {
        mCount = 0;
        mClosest = KzVector3(0.0f, 0.0f, 0.0f);
    }

    // Admits w unless it adds nothing to the simplex within mTolerance: the
    // same point (per axis), a point on the segment, a point in the plane.
    bool add(const KzVector3& w, const KzVector3& sA, const KzVector3& sB);
    // The closest point of the simplex to the origin into mClosest, reducing
    // the simplex to the feature holding it; false for 0 or more than 4
    // vertices. Inside a tetrahedron v is zero and all four stay.
    bool closestStep();

    void copyVertex(u32 to, u32 from) {
        mPoint[to] = mPoint[from];
        mSupportA[to] = mSupportA[from];
        mSupportB[to] = mSupportB[from];
    }
};

// Where the nearest point of a triangle (a, b, c) to the origin lies.
enum : u32 {
    KZ_GJK_REGION_FACE = 0,
    KZ_GJK_REGION_AB = 1,
    KZ_GJK_REGION_AC = 2,
    KZ_GJK_REGION_A = 3,
    KZ_GJK_REGION_BC = 4,
    KZ_GJK_REGION_B = 5,
    KZ_GJK_REGION_C = 6,
};

// The segment step on a two-vertex simplex (writes mClosest, may reduce).
void gjkSegmentClosestPoint(KzGjkSimplex& s);
// The nearest point of triangle abc to the origin into *out; answers its
// region. Ties between regions go to the earlier test (corners a, b, edge
// ab, corner c, edge ac, edge bc, face).
u32 gjkTriangleClosestPoint(const KzVector3& a, const KzVector3& b, const KzVector3& c, KzVector3* out);
// Shrinks a three-vertex simplex to the feature of a region (edge bc keeps
// b then c).
void gjkReduceTriangle(KzGjkSimplex& s, u32 region);
// The tetrahedron step on a, b, c, d (the simplex's four vertices): false
// (nothing changed) when the origin lies strictly inside; else the nearest
// point of the faces facing the origin into *out, the simplex reduced to its
// feature. Ties go to the earlier face of abc, acd, adb, bdc.
bool gjkTetrahedronClosestPoint(KzGjkSimplex& s, KzVector3* out, const KzVector3& a, const KzVector3& b,
                                const KzVector3& c, const KzVector3& d);
// The closest points of the hull of the A supports (moved by offsetA) and of
// the B supports (moved by offsetB); nA = pB - pA, nB = pA - pB.
void gjkSimplexClosestPoint(const KzGjkSimplex& s, KzVector3* pA, KzVector3* pB, KzVector3* nA, KzVector3* nB,
                            const KzVector3& offsetA, const KzVector3& offsetB);

// The closest points of two triangles from their nine edge pairs and six
// vertex-face pairs; true when the points coincide. Never a negative
// separation: crossing triangles report the smallest of those distances.
bool calcContactTriangleTriangle(const KzTriangle& a, const KzTriangle& b, ClosestPointResult* ra,
                                 ClosestPointResult* rb);
