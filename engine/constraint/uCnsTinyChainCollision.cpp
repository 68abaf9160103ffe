// The tiny chain's collision passes: its nodes against each other and against
// the other chains of the unit, against the model's collision shapes, the
// ground plane and the collider's nodes, and the responses that push nodes out
// while reshaping their implied velocity.
#include <cmath>

#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionCollider.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/constraint/ChainSim.h"
#include "engine/constraint/CnsMath.h"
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

namespace {

// A node's world cast from where it stood before the step to where it is;
// the list form tests only what the gathered query collected. False when
// nothing was hit; *end is then left where the node is.
bool tccCastSphere(sCollision* col, const CNode* n, const sCollision::Param& param, sCollision::HitList* list,
                   KzVector3* end) {
    *end = n->getPosition();
    const KzSphere sphere{KzVector3(0.0f, 0.0f, 0.0f, n->mR)};
    const u32 code = list ? col->castSphereList(end, n->mPrePos, sphere, list, nullptr, &param)
                          : col->castSphereParam(end, n->mPrePos, sphere, nullptr, &param);
    return code != 0;
}

// The capsule's axis runs from the node to the next one, carried along the
// node's own motion.
bool tccCastCapsule(sCollision* col, const CNode* n, const CNode* next, const sCollision::Param& param,
                    sCollision::HitList* list, KzVector3* end) {
    *end = n->getPosition();
    KzCapsule capsule;
    capsule.p0 = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    capsule.p1 = tccSub(next->getPosition(), n->getPosition());
    capsule.r = n->mR;
    const u32 code = list ? col->castCapsuleParamList(end, n->mPrePos, capsule, list, nullptr, &param)
                          : col->castCapsuleParam(end, n->mPrePos, capsule, nullptr, &param);
    return code != 0;
}

}  // namespace

void CGroup::collideScroll() {
    if (mpUnit->mAttr & ATTR_GROUND) {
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
        return;
    }
    sCollision* col = sCollision::getInstance();
    if (!col) return;
    const sCollision::Param& param = mpUnit->mScrParam;
    sCollision::HitList gathered;
    sCollision::HitList* list = nullptr;
    if (mAttribute & COL_GATHERED) {
        // One overlap query for the whole strand: the box of every free
        // node's sphere where it was and where it is.
        KzAABB box{KzVector3(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f),
                   KzVector3(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.0f)};
        bool any = false;
        for (u32 i = 0; i < mNodeNum; ++i) {
            const CNode* n = node(i);
            if (n->mAttach != 0 || n->mR == 0.0f) continue;
            any = true;
            for (const KzVector3& c : {n->getPosition(), n->mPrePos}) {
                box.minpos = KzVector3(std::fmin(box.minpos.x, c.x - n->mR), std::fmin(box.minpos.y, c.y - n->mR),
                                       std::fmin(box.minpos.z, c.z - n->mR), 0.0f);
                box.maxpos = KzVector3(std::fmax(box.maxpos.x, c.x + n->mR), std::fmax(box.maxpos.y, c.y + n->mR),
                                       std::fmax(box.maxpos.z, c.z + n->mR), 0.0f);
            }
        }
        if (!any) return;
        KzGeomAABB shape(box);
        shape.setMargin(0.04f);
        col->checkGeometry(&shape, &gathered, &param);
        list = &gathered;
    }
    for (u32 i = 0; i < mNodeNum; ++i) {
        CNode* n = node(i);
        if (n->mR == 0.0f) continue;
        KzVector3 end;
        if (n->mShapeScroll == 1) {
            if (!tccCastSphere(col, n, param, list, &end)) continue;
            n->mHitFlags |= 4;
            pushNode(n, tccSub(end, n->getPosition()));
        } else if (n->mShapeScroll == 2 && i + 1 < mNodeNum) {
            CNode* next = node(i + 1);
            if (!tccCastCapsule(col, n, next, param, list, &end)) continue;
            n->mHitFlags |= 4;
            pushSegment(n, next, n->mR * n->mR, tccSub(end, n->getPosition()), nullptr);
        }
    }
    if (list) col->freePoolBlock(list);
}

// ---- model collision shapes --------------------------------------------------

namespace {

KzVector3 tccPoint(const f32 p[3], f32 scale) { return KzVector3(p[0] * scale, p[1] * scale, p[2] * scale, 0.0f); }

// The world matrix of a shape joint: the joint's, or the unit's own world
// matrix when the number maps to no joint.
const KzMatrix& tccShapeJoint(uCoord* unit, u32 jointNo) { return *unit->getJointMatrix(static_cast<s32>(jointNo & 0xFF)); }

// The placed geometry of one shape entry; null for a kind the chain skips.
struct TccPlacedShape {
    KzGeomSphere sphere;
    KzGeomCapsule capsule;
    KzGeomOBB box;
};

const KzGeometry* tccPlaceShape(const uCnsTinyChain* unit, const ColInfo& entry, TccPlacedShape* out) {
    switch (entry.shape) {
        case ColInfo::SHAPE_SPHERE:
            return unit->getModelColSphere(entry, &out->sphere.mSphere) ? &out->sphere : nullptr;
        case ColInfo::SHAPE_CAPSULE:
            return unit->getModelColCapsule(entry, &out->capsule.mCapsule) ? &out->capsule : nullptr;
        case ColInfo::SHAPE_ROTATED_BOX:
            return unit->getModelColBox(entry, &out->box.mOBB) ? &out->box : nullptr;
        default:
            return nullptr;  // plain boxes and unknown kinds are not collided with
    }
}

}  // namespace

uCoord* uCnsTinyChain::modelColUnit() const {
    if (cUnit* unit = mpModelCol.get()) return unit->isKindOf(uCoord::DTI) ? static_cast<uCoord*>(unit) : nullptr;
    return mpModel;
}

bool uCnsTinyChain::getModelColSphere(const ColInfo& entry, KzSphere* out) const {
    uCoord* unit = modelColUnit();
    if (!unit || entry.shape != ColInfo::SHAPE_SPHERE) return false;
    const f32 scale = modelColScale();
    const KzVector3 c = nChainSim::transformPointHomogeneous(tccPoint(entry.p0, scale), tccShapeJoint(unit, entry.jointNo));
    out->pos = KzVector3(c.x, c.y, c.z, entry.radius * scale);
    return true;
}

bool uCnsTinyChain::getModelColCapsule(const ColInfo& entry, KzCapsule* out) const {
    uCoord* unit = modelColUnit();
    if (!unit || entry.shape != ColInfo::SHAPE_CAPSULE) return false;
    const f32 scale = modelColScale();
    out->p0 = nChainSim::transformPointHomogeneous(tccPoint(entry.p0, scale), tccShapeJoint(unit, entry.jointNo));
    // A capsule without a second joint keeps both points in its joint's frame.
    const u32 second = (entry.jointNo2 & 0xFFF) == ColInfo::NO_SECOND_JOINT ? entry.jointNo : entry.jointNo2;
    out->p1 = nChainSim::transformPointHomogeneous(tccPoint(entry.p1, scale), tccShapeJoint(unit, second));
    out->r = entry.radius * scale;
    return true;
}

bool uCnsTinyChain::getModelColBox(const ColInfo& entry, KzOBB* out) const {
    uCoord* unit = modelColUnit();
    if (!unit || entry.shape != ColInfo::SHAPE_ROTATED_BOX) return false;
    KzMatrix frame;
    frame.setRotationXYZ(KzVector3(entry.angles[0], entry.angles[1], entry.angles[2], 0.0f),
                         KzVector3(entry.p0[0], entry.p0[1], entry.p0[2], 1.0f) * modelColScale());
    frame.m[3][3] = 1.0f;
    // Only a joint the model has carries the box; without one the local frame
    // stands in the world as it is.
    if (unit->isKindOf(uModel::DTI) && nCnsMath::jointByNo(static_cast<uModel*>(unit), entry.jointNo & 0xFF)) {
        frame = frame * tccShapeJoint(unit, entry.jointNo);
    }
    // The axes are made unit: the half extents are the record's, whatever
    // scale the joint carries, and the box tests measure along unit axes.
    for (u32 r = 0; r < 3; ++r) {
        const f32 l = std::sqrt(frame.m[r][0] * frame.m[r][0] + frame.m[r][1] * frame.m[r][1] + frame.m[r][2] * frame.m[r][2]);
        if (l < kTccEps) continue;
        for (u32 c = 0; c < 3; ++c) frame.m[r][c] /= l;
        frame.m[r][3] = 0.0f;
    }
    frame.m[3][3] = 1.0f;
    out->coord = frame;
    out->extent = KzVector3(entry.p1[0], entry.p1[1], entry.p1[2], 0.0f);
    return true;
}

void CGroup::collideModelSphere(u32 index) {
    const rChainCollision* shapes = mpUnit ? mpUnit->getModelColShapes() : nullptr;
    if (!shapes || index >= mNodeNum) return;
    CNode* n = node(index);
    for (u32 e = 0; e < shapes->getColInfoNum(); ++e) {
        TccPlacedShape placed;
        const KzGeometry* g = tccPlaceShape(mpUnit, *shapes->getColInfo(e), &placed);
        if (!g) continue;
        ClosestPointResult r;
        r.prepare();
        if (!nChainSim::contactWithGeometry(g, tccSphere(n, 1.0f), nullptr, &r, nullptr)) continue;
        n->mHitFlags |= 2;
        pushNode(n, tccScale(r.normal, r.distance));
    }
}

void CGroup::collideModelSegment(u32 index) {
    const rChainCollision* shapes = mpUnit ? mpUnit->getModelColShapes() : nullptr;
    if (!shapes || index + 1 >= mNodeNum) return;
    CNode* a = node(index);
    CNode* b = node(index + 1);
    for (u32 e = 0; e < shapes->getColInfoNum(); ++e) {
        TccPlacedShape placed;
        const KzGeometry* g = tccPlaceShape(mpUnit, *shapes->getColInfo(e), &placed);
        if (!g) continue;
        const KzCapsule capsule = tccCapsule(a, b, 1.0f);
        ClosestPointResult r;
        r.prepare();
        if (!nChainSim::contactWithGeometry(g, KzSphere{}, &capsule, &r, nullptr)) continue;
        a->mHitFlags |= 2;
        const KzVector3 contact = r.point;
        pushSegment(a, b, a->mR * a->mR, tccScale(r.normal, r.distance), &contact);
    }
}

void CGroup::collideModel() {
    for (u32 i = 0; i < mNodeNum; ++i) {
        CNode* n = node(i);
        if (n->mR == 0.0f) continue;
        if (n->mShapeObject == 1) {
            collideModelSphere(i);
        } else if (n->mShapeObject == 2) {
            collideModelSegment(i);
        }
    }
}

// ---- collision node ------------------------------------------------------------

void CGroup::onNodesChanged() {
    // The node's entries point at the nodes' shapes: none may outlive them.
    mColNode.clearGeometry();
    mShapeDirty = 1;
}

void CGroup::refreshShapes() {
    if (!(mAttribute & (COL_NODE | COL_REGISTER))) return;
    if (mShapeDirty || mColNode.getGeometryNum() != mNodeNum) {
        mShapeDirty = 0;
        mColNode.clearGeometry();
        for (u32 i = 0; i < mNodeNum; ++i) {
            CNode* n = node(i);
            KzGeometry* shape = nullptr;
            if (n->mShapeObject == 1) {
                shape = &n->mSphereShape;
            } else if (n->mShapeObject == 2 && i + 1 < mNodeNum) {
                shape = &n->mCapsuleShape;
            }
            // An entry per node, empty for a node without a shape, keeps
            // the entry index equal to the node index.
            const u32 at = mColNode.registGeometry(shape, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, false, false);
            if (at != 0xFFFFFFFFu && !shape) mColNode.getGeometryEntry(at)->setActive(false);
        }
    }
    mColNode.mAttribute = mColAttribute;
    mColNode.mGroup = mColGroup;
    mColNode.mpOwner = this;
    for (u32 i = 0; i < mNodeNum; ++i) {
        CNode* n = node(i);
        const KzVector3 p = n->getPosition();
        n->mSphereShape.mSphere.pos = KzVector3(p.x, p.y, p.z, n->mR);
        n->mPush = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        if (i + 1 < mNodeNum) {
            n->mCapsuleShape.mCapsule = tccCapsule(n, node(i + 1), 1.0f);
            if (n->mShapeObject == 2) node(i + 1)->mPush = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    mColNode.update();
}

void uCnsTinyChain::updateCollisionNodes() {
    sCollision* collision = sCollision::getInstance();
    sCollision::Collider* collider = collision ? collision->getCollider() : nullptr;
    if (!collider) return;
    for (u32 g = 0; g < mGroupNum; ++g) {
        cChainGroup* group = chainGroup(g);
        if (!group->isActive() || !(group->mAttribute & cChainGroup::COL_REGISTER)) continue;
        group->refreshShapes();
        collider->registNodeForThread(&group->mColNode, group->mColType);
    }
}

void CGroup::collideNodeWorld() {
    sCollision* collision = sCollision::getInstance();
    sCollision::Collider* collider = collision ? collision->getCollider() : nullptr;
    // The nodes others registered are held in the lists of the passes run
    // this frame; before the first pass there is nothing to meet.
    if (!collider || collider->getPassIndex() == 0) return;
    refreshShapes();
    collider->checkNodeNow(&mColNode, mColType, collider->getPassIndex() - 1, mpUnit, &uCnsTinyChain::onCollisionNodeHit,
                           0, nCollision::cCollisionNodeObject::TEST_CONTACT);
    for (u32 i = 0; i < mNodeNum; ++i) {
        CNode* n = node(i);
        if (!(n->mHitFlags & 0x20)) continue;
        n->mOldPos = applyReflect(n->getPosition(), n->mOldPos, n->mPush);
        n->setPosition(tccAdd(n->getPosition(), n->mPush));
        n->mOldPos = applyFriction(n->getPosition(), n->mOldPos, n->mPush);
        n->mPush = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void uCnsTinyChain::onCollisionNodeHit(KzObject* owner, u32 event, sCollision::Node* node, sCollision::Node*,
                                       ClosestPointResult* hit, u32, u32, u32 shapeIndex, u32, u32) {
    // Only the contacts of a shape (event 0) push; the summary events do not.
    if (event != 0 || !owner || !node || !hit || !node->mpOwner || !node->mpOwner->isKindOf(cChainGroup::DTI)) return;
    auto* group = static_cast<cChainGroup*>(node->mpOwner);
    if (group->mpUnit != owner || shapeIndex >= group->mNodeNum) return;
    CNode* n = group->node(shapeIndex);
    n->mHitFlags |= 0x20;
    // The collider reports the normal toward the other shape and the depth.
    const KzVector3 v = tccScale(hit->normal, hit->distance);
    if (n->mShapeObject == 1) {
        n->mPush = tccSub(n->mPush, v);
    } else if (n->mShapeObject == 2 && shapeIndex + 1 < group->mNodeNum) {
        CNode* next = group->node(shapeIndex + 1);
        n->mPush = tccSub(n->mPush, v);
        next->mPush = tccSub(next->mPush, v);
        next->mHitFlags |= 0x20;
    }
}
