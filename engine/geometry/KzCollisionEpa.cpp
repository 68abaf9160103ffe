#include "engine/geometry/KzCollisionEpa.h"

#include "engine/core/KzAllocator.h"
#include "engine/core/KzObject.h"

namespace {

constexpr f32 kEpsilon = KZ_GJK_EPSILON;
constexpr size_t kVertexBlock = 3 * KzCollisionEpa::MAX_VERTEX * sizeof(KzVector3);
constexpr size_t kFaceBlock = KzCollisionEpa::MAX_FACE * sizeof(KzEpaFace);

KzVector3 clean(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

}  // namespace

bool KzCollisionEpa::allocate() {
    KzAllocator* heap = getAllocator(KzMemoryAllocator::COLLISION);
    if (!heap) return false;
    if (!mVertex) {
        auto* block = static_cast<KzVector3*>(heap->alloc(kVertexBlock, 16));
        if (!block) return false;
        mVertex = block;
        mVertexSupportA = block + MAX_VERTEX;
        mVertexSupportB = block + 2 * MAX_VERTEX;
    }
    if (!mFaceStorage) {
        mFaceStorage = static_cast<KzEpaFace*>(heap->alloc(kFaceBlock, 16));
        if (!mFaceStorage) return false;
    }
    return true;
}

void KzCollisionEpa::release() {
    KzAllocator* heap = getAllocator(KzMemoryAllocator::COLLISION);
    if (mVertex && heap) heap->free(mVertex);
    if (mFaceStorage && heap) heap->free(mFaceStorage);
    mVertex = mVertexSupportA = mVertexSupportB = nullptr;
    mFaceStorage = nullptr;
}

void KzCollisionEpa::addVertex(const KzVector3& point, const KzVector3& supportA, const KzVector3& supportB) {
    mVertex[mVertexCount] = clean(point);
    mVertexSupportA[mVertexCount] = clean(supportA);
    mVertexSupportB[mVertexCount] = clean(supportB);
    ++mVertexCount;
}

KzEpaFace* KzCollisionEpa::addFace(u32 i0, u32 i1, u32 i2) {
    const KzVector3& p0 = mVertex[i0];
    KzVector3 n = (mVertex[i1] - p0).cross(mVertex[i2] - p0);
    const f32 l = n.length();
    if (l >= kEpsilon) n = n * (1.0f / l);
    if (!(n.lengthSq() >= kEpsilon)) return nullptr;
    KzEpaFace* f = nullptr;
    if (mFaceUsed < MAX_FACE) {
        f = &mFaceStorage[mFaceUsed++];
    } else if (mFreeCount > 0) {
        f = mFreeFace[--mFreeCount];
    } else {
        return nullptr;
    }
    const f32 d = -p0.dot(n);
    f->mNormal[0] = n.x;
    f->mNormal[1] = n.y;
    f->mNormal[2] = n.z;
    f->mDistance = d;
    f->mClosestPoint[0] = -d * n.x;
    f->mClosestPoint[1] = -d * n.y;
    f->mClosestPoint[2] = -d * n.z;
    f->mDistanceSq = d * d;
    f->mObsolete = 0;
    f->mOriginBehind = d < 0.0f ? 1 : 0;
    f->mIndex[0] = static_cast<u16>(i0);
    f->mIndex[1] = static_cast<u16>(i1);
    f->mIndex[2] = static_cast<u16>(i2);
    for (u32 k = 0; k < 3; ++k) {
        f->mAdjacent[k] = nullptr;
        f->mAdjacentEdge[k] = 0;
    }
    // At most MAX_FACE records exist and each is listed at most once.
    mFaceList[mFaceCount++] = f;
    return f;
}

void KzCollisionEpa::link(KzEpaFace* f, u32 e, KzEpaFace* g, u32 k) {
    f->mAdjacent[e] = g;
    f->mAdjacentEdge[e] = static_cast<u8>(k);
    g->mAdjacent[k] = f;
    g->mAdjacentEdge[k] = static_cast<u8>(e);
}

bool KzCollisionEpa::containsOrigin(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& d) {
    const KzVector3* faces[4][4] = {{&a, &b, &c, &d}, {&a, &c, &d, &b}, {&a, &d, &b, &c}, {&b, &c, &d, &a}};
    for (const auto& f : faces) {
        const KzVector3& p0 = *f[0];
        KzVector3 n = (*f[1] - p0).cross(*f[2] - p0);
        const f32 l = n.length();
        if (l >= kEpsilon) n = n * (1.0f / l);
        if (!((*f[3] - p0).dot(n) * (-p0).dot(n) > 0.0f)) return false;
    }
    return true;
}

bool KzCollisionEpa::buildTetrahedron() {
    KzEpaFace* f0 = addFace(0, 1, 2);
    KzEpaFace* f1 = addFace(0, 3, 1);
    KzEpaFace* f2 = addFace(0, 2, 3);
    KzEpaFace* f3 = addFace(1, 3, 2);
    if (!f0 || !f1 || !f2 || !f3) return false;
    link(f0, 0, f1, 2);
    link(f0, 1, f3, 2);
    link(f0, 2, f2, 0);
    link(f1, 0, f2, 2);
    link(f1, 1, f3, 0);
    link(f2, 1, f3, 1);
    return true;
}

u32 KzCollisionEpa::findClosestFace() {
    u32 best = 0;
    f32 bestSq = FLT_MAX;
    bool found = false;
    u32 i = 0;
    while (i < mFaceCount) {
        KzEpaFace* f = mFaceList[i];
        if (f->mObsolete) {
            mFreeFace[mFreeCount++] = f;
            mFaceList[i] = mFaceList[--mFaceCount];
            continue;
        }
        if (!found || f->mDistanceSq < bestSq) {
            found = true;
            bestSq = f->mDistanceSq;
            best = i;
        }
        ++i;
    }
    return best;
}

bool KzCollisionEpa::findHorizon(KzEpaFace* face, u32 edge, const KzVector3& p) {
    KzEpaHorizonEdge stack[MAX_HORIZON];
    u32 top = 0;
    stack[top++] = {face->mAdjacent[edge], face->mAdjacentEdge[edge]};
    while (top > 0) {
        const KzEpaHorizonEdge item = stack[--top];
        KzEpaFace* g = item.face;
        const u32 k = item.edge;
        if (!g || g->mObsolete) continue;
        const f32 s = g->normal().dot(p) + g->mDistance;
        const bool visible = g->mOriginBehind ? s >= 0.0f : s <= 0.0f;
        if (!visible) {
            if (mHorizonCount >= MAX_HORIZON) return false;
            mHorizon[mHorizonCount++] = {g, static_cast<u8>(k)};
            continue;
        }
        g->mObsolete = 1;
        if (top + 2 > MAX_HORIZON) return false;
        const u32 k2 = (k + 2) % 3;
        const u32 k1 = (k + 1) % 3;
        stack[top++] = {g->mAdjacent[k2], g->mAdjacentEdge[k2]};
        stack[top++] = {g->mAdjacent[k1], g->mAdjacentEdge[k1]};
    }
    return true;
}

int KzCollisionEpa::expand(u32 index) {
    KzEpaFace* f = mFaceList[index];
    mFaceList[index] = mFaceList[--mFaceCount];
    f->mObsolete = 1;
    mFreeFace[mFreeCount++] = f;
    const u32 n = mVertexCount - 1u;
    const KzVector3 p = mVertex[n];
    mHorizonCount = 0;
    for (u32 e = 0; e < 3; ++e) {
        // A horizon longer than its storage ends the expansion; the caller
        // answers from the face it took last.
        if (!findHorizon(f, e, p)) return 1;
    }
    if (mHorizonCount == 0) return 1;
    KzEpaFace* first = nullptr;
    KzEpaFace* previous = nullptr;
    for (u32 i = 0; i < mHorizonCount; ++i) {
        KzEpaFace* g = mHorizon[i].face;
        const u32 k = mHorizon[i].edge;
        KzEpaFace* nf = addFace(g->mIndex[(k + 1) % 3], g->mIndex[k], n);
        if (!nf) return 1;
        link(g, k, nf, 0);
        if (previous) {
            link(previous, 1, nf, 2);
        } else {
            first = nf;
        }
        previous = nf;
    }
    link(previous, 1, first, 2);
    return 0;
}

bool KzCollisionEpa::result(const KzEpaFace& face, ClosestPointResult* rA, ClosestPointResult* rB) const {
    const u32 ia = face.mIndex[0], ib = face.mIndex[1], ic = face.mIndex[2];
    const KzVector3 a = mVertex[ia];
    const KzVector3 n = face.normal();
    const KzVector3 e1 = mVertex[ib] - a;
    const KzVector3 e2 = mVertex[ic] - a;
    const KzVector3 q = face.closestPoint() - a;
    const KzVector3 ne2 = n.cross(e2);
    const KzVector3 ne1 = n.cross(e1);
    const f32 d1 = ne2.dot(e1);
    const f32 d2 = ne1.dot(e2);
    if (!(std::fabs(d1) >= kEpsilon) || !(std::fabs(d2) >= kEpsilon)) return false;
    const f32 t = ne2.dot(q) / d1;
    const f32 u = ne1.dot(q) / d2;
    const KzVector3 pA = mVertexSupportA[ia] + (mVertexSupportA[ib] - mVertexSupportA[ia]) * t +
                         (mVertexSupportA[ic] - mVertexSupportA[ia]) * u;
    const KzVector3 pB = mVertexSupportB[ia] + (mVertexSupportB[ib] - mVertexSupportB[ia]) * t +
                         (mVertexSupportB[ic] - mVertexSupportB[ia]) * u;
    const KzVector3 g = pB - pA;
    const f32 l = g.length();
    const KzVector3 gn = l < kEpsilon ? g : g * (1.0f / l);
    if (rA) {
        rA->point = clean(pA);
        rA->normal = clean(-gn);
        rA->distance = -l;
        rA->param = 0.0f;
        rA->hit = 1;
    }
    if (rB) {
        rB->point = clean(pB);
        rB->normal = clean(gn);
        rB->distance = -l;
        rB->param = 0.0f;
        rB->hit = 1;
    }
    return true;
}

KzVector3 kzEpaRotate120(const KzVector3& d, const KzVector3& v) {
    // The half angle is the float nearest pi / 3; its sine and cosine are
    // taken in double precision and rounded once.
    const f64 theta = static_cast<f64>(1.0471975803375244f);
    const KzVector3 u = d * static_cast<f32>(std::sin(theta));
    const f32 s = static_cast<f32>(std::cos(theta));
    const KzVector3 uv = u.cross(v);
    return clean(v + uv * (2.0f * s) + u.cross(uv) * 2.0f);
}
