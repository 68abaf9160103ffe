#pragma once
// The expanding polytope: from the final GJK simplex of two touching or
// overlapping shapes, a tetrahedron around the origin grown one support
// point at a time towards the boundary of the inflated difference A - B.
// The face nearest the origin at the end gives the penetration depth, the
// direction and a contact point on each shape.
//
// Storage is fixed: 128 vertices, 128 faces, 64 horizon entries and a
// 64-entry walk stack; the vertex and face arrays are two blocks of the
// collision heap, taken on the first solve and given back by release().
#include <cfloat>
#include <cmath>

#include "engine/core/KzVector3.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzGjkSimplex.h"

struct KzEpaFace {
    f32 mNormal[3];
    f32 mDistance;  // the plane n . x + d = 0
    f32 mClosestPoint[3];
    f32 mDistanceSq;
    u8 mObsolete;
    u8 mAdjacentEdge[3];
    u16 mIndex[3];
    KzEpaFace* mAdjacent[3];
    u8 mOriginBehind;

    KzVector3 normal() const { return KzVector3(mNormal[0], mNormal[1], mNormal[2], 0.0f); }
    KzVector3 closestPoint() const { return KzVector3(mClosestPoint[0], mClosestPoint[1], mClosestPoint[2], 0.0f); }
};

struct KzEpaHorizonEdge {
    KzEpaFace* face;
    u8 edge;
};

struct KzCollisionEpa {
    static constexpr u32 MAX_VERTEX = 128;
    static constexpr u32 MAX_FACE = 128;
    static constexpr u32 MAX_HORIZON = 64;
    static constexpr u32 MAX_ITERATION = 1024;

    KzVector3* mVertex = nullptr;
    KzVector3* mVertexSupportA = nullptr;
    KzVector3* mVertexSupportB = nullptr;
    u16 mVertexCount = 0;
    KzEpaFace* mFaceStorage = nullptr;
    u32 mFaceUsed = 0;
    KzEpaFace* mFaceList[MAX_FACE];
    u16 mFaceCount = 0;
    KzEpaFace* mFreeFace[MAX_FACE];
    u32 mFreeCount = 0;
    KzEpaHorizonEdge mHorizon[MAX_HORIZON];
    u32 mHorizonCount = 0;
    f32 mTolerance;

    explicit KzCollisionEpa(f32 tolerance = 0.001f) : mTolerance(tolerance) {}
    KzCollisionEpa(const KzCollisionEpa&) = delete;
    KzCollisionEpa& operator=(const KzCollisionEpa&) = delete;
    ~KzCollisionEpa() { release(); }

    // Gives the two blocks back to the collision heap (safe to repeat).
    void release();
    // Takes the two blocks when they are not held yet; false when the heap
    // refuses either.
    bool allocate();

    void addVertex(const KzVector3& point, const KzVector3& supportA, const KzVector3& supportB);
    KzEpaFace* addFace(u32 i0, u32 i1, u32 i2);
    // Collects the silhouette edges seen from p across edge e of F; false
    // when the horizon or the walk stack would overflow.
    bool findHorizon(KzEpaFace* face, u32 edge, const KzVector3& p);
    u32 findClosestFace();
    static bool containsOrigin(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& d);
    static void link(KzEpaFace* f, u32 e, KzEpaFace* g, u32 k);

    template <class Pair>
    KzVector3* support(Pair& pair, const KzVector3& d) {
        const KzVector3 w = pair.support(d);
        addVertex(w, pair.mSupportA, pair.mSupportB);
        return &mVertex[mVertexCount - 1];
    }

    template <class Pair>
    bool init(Pair& pair, const KzGjkSimplex& simplex);
    // rA and rB must both be given.
    template <class Pair>
    bool solve(Pair& pair, const KzGjkSimplex& simplex, ClosestPointResult* rA, ClosestPointResult* rB);

    // The four faces of the tetrahedron of vertices 0 to 3, linked.
    bool buildTetrahedron();
    // The contact of a face (a copy, so that its record may be reused).
    bool result(const KzEpaFace& face, ClosestPointResult* rA, ClosestPointResult* rB) const;
    // One expansion step beyond the closest face: 0 go on, 1 stop with the
    // face, 2 fail.
    // The face at list index `index` is taken out and the new last vertex
    // stitched to its horizon.
    int expand(u32 index);
};

// 120 degrees about the unit d, as a rotation of row vectors.
KzVector3 kzEpaRotate120(const KzVector3& d, const KzVector3& v);

template <class Pair>
bool KzCollisionEpa::init(Pair& pair, const KzGjkSimplex& s) {
    switch (s.mCount) {
        case 2: {
            const KzVector3 w0 = s.mPoint[0];
            const KzVector3 w1 = s.mPoint[1];
            KzVector3 d = w1 - w0;
            const f32 l = d.length();
            if (!(l >= KZ_GJK_EPSILON)) return false;
            d = d * (1.0f / l);
            const f32 ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
            KzVector3 axis(1.0f, 0.0f, 0.0f);
            if (az <= ax && az <= ay) {
                axis = KzVector3(0.0f, 0.0f, 1.0f);
            } else if (ay <= ax) {
                axis = KzVector3(0.0f, 1.0f, 0.0f);
            }
            const KzVector3 n = d.cross(axis);
            const KzVector3 n1 = kzEpaRotate120(d, n);
            const KzVector3 n2 = kzEpaRotate120(d, n1);
            support(pair, n);
            support(pair, n1);
            support(pair, n2);
            if (containsOrigin(mVertex[0], mVertex[1], mVertex[2], w0)) {
                addVertex(w0, s.mSupportA[0], s.mSupportB[0]);
            } else if (containsOrigin(mVertex[0], mVertex[1], mVertex[2], w1)) {
                addVertex(w1, s.mSupportA[1], s.mSupportB[1]);
            } else {
                return false;
            }
            break;
        }
        case 3: {
            for (u32 i = 0; i < 3; ++i) addVertex(s.mPoint[i], s.mSupportA[i], s.mSupportB[i]);
            const KzVector3 w0 = s.mPoint[0];
            KzVector3 n = (s.mPoint[1] - w0).cross(s.mPoint[2] - w0);
            const f32 l = n.length();
            if (l >= KZ_GJK_EPSILON) n = n * (1.0f / l);
            if (!(-w0.dot(n) > 0.0f)) n = -n;
            const KzVector3 p = pair.support(n);
            if (!containsOrigin(s.mPoint[0], s.mPoint[1], s.mPoint[2], p)) return false;
            addVertex(p, pair.mSupportA, pair.mSupportB);
            break;
        }
        case 4:
            for (u32 i = 0; i < 4; ++i) addVertex(s.mPoint[i], s.mSupportA[i], s.mSupportB[i]);
            if (!containsOrigin(mVertex[0], mVertex[1], mVertex[2], mVertex[3])) return false;
            break;
        default: return false;
    }
    return buildTetrahedron();
}

template <class Pair>
bool KzCollisionEpa::solve(Pair& pair, const KzGjkSimplex& simplex, ClosestPointResult* rA, ClosestPointResult* rB) {
    if (!allocate()) return false;
    if (!init(pair, simplex)) return false;
    KzVector3 prev(FLT_MAX, FLT_MAX, FLT_MAX);
    KzEpaFace last{};
    for (u32 i = 0; i < MAX_ITERATION; ++i) {
        const u32 index = findClosestFace();
        KzEpaFace* f = mFaceList[index];
        last = *f;
        const KzVector3 n = f->normal();
        const KzVector3 dir = f->mDistance > 0.0f ? -n : n;
        const KzVector3 w = pair.support(dir);
        const KzVector3 sA = pair.mSupportA;
        const KzVector3 sB = pair.mSupportB;
        if (std::fabs(w.x - prev.x) <= KZ_GJK_EPSILON && std::fabs(w.y - prev.y) <= KZ_GJK_EPSILON &&
            std::fabs(w.z - prev.z) <= KZ_GJK_EPSILON) {
            break;
        }
        prev = w;
        // A NaN support fails this test too: the loop goes on only while the
        // polytope grows, and the vertex capacity ends it.
        if (!(w.dot(dir) - f->closestPoint().length() >= mTolerance)) break;
        if (mVertexCount >= MAX_VERTEX) return false;
        addVertex(w, sA, sB);
        const int step = expand(index);
        if (step == 2) return false;
        if (step == 1 || mFaceCount == 0) break;
    }
    return result(last, rA, rB);
}
