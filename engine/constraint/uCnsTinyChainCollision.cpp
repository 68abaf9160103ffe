// The tiny chain's collision passes: its nodes against each other and against
// the other chains of the unit, the ground plane, and the responses that push
// nodes out while reshaping their implied velocity.
#include <cmath>

#include "engine/constraint/uCnsTinyChain.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzSphere.h"

namespace {

using CNode = uCnsTinyChain::cChainNode;
using CGroup = uCnsTinyChain::cChainGroup;

constexpr f32 kTccEps = 1.1920929e-7f;
constexpr f32 kTccFriction = 0.001f;

f32 tccDot(const KzVector3& a, const KzVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
KzVector3 tccCross(const KzVector3& a, const KzVector3& b) {
    return KzVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
KzVector3 tccScale(const KzVector3& a, f32 s) { return KzVector3(a.x * s, a.y * s, a.z * s, 0.0f); }
KzVector3 tccAdd(const KzVector3& a, const KzVector3& b) { return KzVector3(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
KzVector3 tccSub(const KzVector3& a, const KzVector3& b) { return KzVector3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
// Unit length, or the vector as it is when shorter than the guard.
KzVector3 tccUnit(const KzVector3& v) {
    const f32 l = std::sqrt(tccDot(v, v));
    return l < kTccEps ? v : tccScale(v, 1.0f / l);
}

KzSphere tccSphere(const CNode* n, f32 scale) {
    KzSphere s;
    s.pos = KzVector3(n->mMat.m[3][0], n->mMat.m[3][1], n->mMat.m[3][2], n->mR * scale);
    return s;
}

KzCapsule tccCapsule(const CNode* a, const CNode* b, f32 scale) {
    KzCapsule c{};
    c.p0 = a->getPosition();
    c.p1 = b->getPosition();
    c.r = a->mR * scale;
    return c;
}

// The share of the colliding node: the other node's mass over both.
f32 tccRatio(const CNode* self, const CNode* other) {
    const f32 sum = self->mMass + other->mMass;
    return sum != 0.0f ? other->mMass / sum : 0.5f;
}

void tccMove(CNode* n, const KzVector3& v) {
    if (n->mAttach != 0) return;
    n->mMat.m[3][0] += v.x, n->mMat.m[3][1] += v.y, n->mMat.m[3][2] += v.z;
}

}  // namespace

KzVector3 CGroup::applyReflect(const KzVector3& pos, const KzVector3& oldPos, const KzVector3& push) const {
    const f32 k = mReflectCoef;
    if (k == 0.0f) return oldPos;
    const KzVector3 v = tccSub(pos, oldPos);
    if (!(tccDot(v, push) < 0.0f)) return oldPos;
    const KzVector3 n = tccUnit(push);
    const KzVector3 b = tccUnit(tccCross(v, n));
    const KzVector3 c = tccCross(b, n);
    const KzVector3 p = tccSub(oldPos, pos);
    const f32 e = mpUnit->mReflectScaling * k;
    KzVector3 out = tccAdd(tccAdd(pos, push), tccAdd(tccScale(c, tccDot(c, p)), tccScale(b, tccDot(b, p))));
    out = tccSub(out, tccScale(n, e * tccDot(n, p)));
    return out;
}

KzVector3 CGroup::applyFriction(const KzVector3& pos, const KzVector3& oldPos, const KzVector3& push) const {
    const f32 k = mFrictionCoef;
    if (k == 0.0f) return oldPos;
    const KzVector3 v = tccSub(pos, oldPos);
    const f32 v2 = tccDot(v, v);
    if (!(v2 > kTccFriction) || !(tccDot(push, push) > kTccFriction)) return oldPos;
    const KzVector3 n = tccUnit(push);
    const f32 speed = std::sqrt(v2);
    const KzVector3 dir = tccScale(v, 1.0f / speed);
    const f32 t = 1.0f - std::fabs(tccDot(dir, n));
    if (!(t > kTccFriction)) return oldPos;
    const KzVector3 d = tccUnit(tccCross(tccCross(dir, n), n));
    return tccSub(oldPos, tccScale(d, k * t * speed));
}

void CGroup::pushNode(CNode* n, const KzVector3& push) {
    if (n->mAttach != 0) return;
    n->mOldPos = applyReflect(n->getPosition(), n->mOldPos, push);
    n->setPosition(tccAdd(n->getPosition(), push));
    n->mOldPos = applyFriction(n->getPosition(), n->mOldPos, push);
}

namespace {

// The two ends' weights of a segment push; false when neither takes any.
bool tccSegmentWeights(const CNode* a, const CNode* b, f32 r2, const KzVector3* contact, f32* wa, f32* wb) {
    *wa = *wb = 1.0f;
    if (contact) {
        const KzVector3 da = tccSub(*contact, a->getPosition()), db = tccSub(*contact, b->getPosition());
        *wa = std::fmin(std::fmax(tccDot(da, da) - r2, 0.0f), 1.0f);
        *wb = std::fmin(std::fmax(tccDot(db, db) - r2, 0.0f), 1.0f);
    }
    return *wa + *wb > 0.0f;
}

}  // namespace

void CGroup::pushSegment(CNode* a, CNode* b, f32 r2, const KzVector3& push, const KzVector3* contact) {
    f32 wa, wb;
    if (!tccSegmentWeights(a, b, r2, contact, &wa, &wb)) return;
    const f32 sum = wa + wb;
    pushNode(a, tccScale(push, wb / sum));
    pushNode(b, tccScale(push, wa / sum));
}

void CGroup::pushSegmentPosition(CNode* a, CNode* b, f32 r2, const KzVector3& push, const KzVector3* contact) {
    f32 wa, wb;
    if (!tccSegmentWeights(a, b, r2, contact, &wa, &wb)) return;
    const f32 sum = wa + wb;
    tccMove(a, tccScale(push, wb / sum));
    tccMove(b, tccScale(push, wa / sum));
}

void CGroup::collideNodeSphereList(CNode* n, CGroup* others, u32 first, u32 last) {
    const f32 scale = mpUnit->mModelScale;
    for (u32 j = first; j <= last && j < others->mNodeNum; ++j) {
        CNode* s = others->node(j);
        if (!(s->mR > 0.0f)) continue;
        ClosestPointResult ra, rb;
        ra.prepare();
        rb.prepare();
        if (!calcContactSphereSphere(tccSphere(n, scale), tccSphere(s, scale), &ra, &rb)) continue;
        const KzVector3 v = tccScale(ra.normal, ra.distance);
        const f32 ratio = tccRatio(n, s);
        tccMove(n, tccScale(v, ratio));
        tccMove(s, tccScale(v, -(1.0f - ratio)));
        n->mHitFlags |= 1;
        s->mHitFlags |= 1;
    }
}

void CGroup::collideNodeCapsuleList(CNode* a, CNode* b, CGroup* others, u32 first, u32 last) {
    const f32 scale = mpUnit->mModelScale;
    for (u32 j = first; j < last && j + 1 < others->mNodeNum; ++j) {
        CNode* s = others->node(j);
        CNode* t = others->node(j + 1);
        if (!(s->mR > 0.0f)) continue;
        ClosestPointResult ra, rb;
        ra.prepare();
        rb.prepare();
        if (!calcContactCapsuleCapsule(tccCapsule(a, b, scale), tccCapsule(s, t, scale), &ra, &rb)) continue;
        const KzVector3 v = tccScale(ra.normal, ra.distance);
        const f32 ratio = tccRatio(a, s);
        const KzVector3 ownPoint = ra.point, otherPoint = rb.point;
        pushSegmentPosition(a, b, a->mR * a->mR, tccScale(v, ratio), &ownPoint);
        const f32 otherR = s->mR * scale;
        pushSegmentPosition(s, t, otherR * otherR, tccScale(v, -(1.0f - ratio)), &otherPoint);
        a->mHitFlags |= 1;
        s->mHitFlags |= 1;
    }
}

void CGroup::collideSelf() {
    const u32 count = mNodeNum;
    if (count < 3) return;
    for (u32 i = 0; i + 2 < count; ++i) {
        CNode* n = node(i);
        if (!(n->mR > 0.0f)) continue;
        if (n->mShapeObject == 1) {
            collideNodeSphereList(n, this, i + 2, count - 1);
        } else if (n->mShapeObject == 2 && i + 3 != count) {
            collideNodeCapsuleList(n, node(i + 1), this, i + 2, count - 1);
        }
    }
}

void CGroup::collideChain(CGroup* other) {
    if (!other || other->mNodeNum == 0) return;
    for (u32 i = 0; i < mNodeNum; ++i) {
        CNode* n = node(i);
        if (!(n->mR > 0.0f)) continue;
        if (n->mShapeObject == 1) {
            collideNodeSphereList(n, other, 0, other->mNodeNum - 1);
        } else if (n->mShapeObject == 2 && i + 1 < mNodeNum) {
            collideNodeCapsuleList(n, node(i + 1), other, 0, other->mNodeNum - 1);
        }
    }
}

void CGroup::collideScroll() {
    // Only the ground plane: casts into the static world are not made here yet.
    if (!(mpUnit->mAttr & ATTR_GROUND)) return;
    const f32 ground = mpUnit->mGroundLevel;
    for (u32 i = 0; i < mNodeNum; ++i) {
        CNode* n = node(i);
        if (n->mR == 0.0f) continue;
        if (n->mShapeScroll == 1) {
            const f32 bottom = n->mMat.m[3][1] - n->mR;
            if (ground > bottom) {
                n->mHitFlags |= 4;
                pushNode(n, KzVector3(0.0f, ground - bottom, 0.0f, 0.0f));
            }
        } else if (n->mShapeScroll == 2 && i + 1 < mNodeNum) {
            // The capsule's axis is laid on the plane, whatever holds the ends.
            for (CNode* end : {n, node(i + 1)}) {
                if (ground > end->mMat.m[3][1] - n->mR) {
                    n->mHitFlags |= 4;
                    end->mMat.m[3][1] = ground;
                }
            }
        }
    }
}
