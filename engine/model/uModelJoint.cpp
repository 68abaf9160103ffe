// uModel's joints: the joint record, the depth order with constraint
// dependencies, the joint matrix pass with its four ways of treating scale,
// and the way back from world matrices to local values.
#include <algorithm>
#include <cmath>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/model/uConstraint.h"
#include "engine/model/uModel.h"
#include "engine/model/uModelMath.h"

KZ_DTI_DEFINE_NAMED(uModel::Joint, "uModel::Joint", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uModel::JointDAGNode, "uModel::JointDAGNode", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uModel::Constraint, "uModel::Constraint", KzObject, 0, 0, false);

namespace {

constexpr u32 kJointDepthUnset = 0xFFFFFFFFu;

}  // namespace

// ---- the record ----

uModel::Joint::Joint() : mWmat(KzMatrix::identity()) {}

uModel::Joint::~Joint() { mpOwner = nullptr; }

void uModel::Joint::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    const u16 group = P::ATTR_NOSAVE | P::ATTR_0004;
    list->add(P::group("State", group));
    list->add(P::accessor<P::TYPE_U32, &Joint::getAttrProperty, &Joint::setAttrProperty>("mAttr", 0x82, this));
    list->add(P::accessor<P::TYPE_U32, &Joint::getParentProperty, &Joint::setParentProperty>("mParent", 0x82, this));
    list->add(
        P::accessor<P::TYPE_U32, &Joint::getSymmetryProperty, &Joint::setSymmetryProperty>("mSymmetry", 0x82, this));
    list->add(P::accessor<P::TYPE_U32, &Joint::getTypeProperty, &Joint::setTypeProperty>("mType", 0x82, this));
    list->add(P::accessor<P::TYPE_U32, &Joint::getNoProperty, &Joint::setNoProperty>("mNo", 0x83, this));
    list->add(P::accessor<P::TYPE_U8, &Joint::getCalcNo>("mCalcNo", 0x83, this));
    list->add(P::accessor<P::TYPE_U32, &Joint::getChildNumProperty>("mChildNum", 0x83, this));
    list->add(P::field("mLength", P::ATTR_NOSAVE, this, &mLength));
    list->add(P::field("mOffset", P::TYPE_VECTOR3, P::ATTR_NOSAVE, this, &mOffset));
    list->add(P::field("mShaderAttributes", P::TYPE_COLOR, 0, this, &mShaderAttributes));
    list->add(P::group("Constraint", group));
    list->add(P::objectField("mpConstraint", P::TYPE_CLASSREF, 0, this, &mpConstraint, &Constraint::DTI));
    list->add(P::group("Coord", group));
    list->add(P::field("mQuat", P::TYPE_QUATERNION, 0, this, &mQuat));
    list->add(P::field("mScale", P::TYPE_VECTOR3, 0, this, &mScale));
    list->add(P::field("mTrans", P::TYPE_VECTOR3, 0, this, &mTrans));
    list->add(P::field("mDepth", 0, this, &mDepth));
}

uModel::Joint* uModel::Joint::getParent() const {
    if (!mpOwner || mParent == NO_JOINT || mParent >= mpOwner->mJointNum) return nullptr;
    return &mpOwner->mJoint[mParent];
}

void uModel::Joint::setConstraint(Constraint* constraint) {
    mpConstraint = constraint;
    if (!mpOwner) return;
    const u32 state = mpOwner->getState();
    if (state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE) {
        mpOwner->mMotionCalcFlag |= CALC_CONSTRAINT;
        mpOwner->markJointDependency(this);
    }
}

u8 uModel::Joint::getCalcNo() const {
    if (!mpOwner || !mpOwner->mpCalcOrder) return NO_JOINT;
    const u8 index = mpOwner->mpJointNoMap[mNo];
    for (u32 i = 0; i < mpOwner->mJointNum; ++i)
        if (mpOwner->mpCalcOrder[i] == index) return static_cast<u8>(i);
    return NO_JOINT;
}

void uModel::Joint::setWorldPosition(const KzVector3& p) {
    nModelMath::setRow(mWmat, 3, KzVector3(p.x, p.y, p.z, 1.0f));
}

KzMatrix* uModel::Joint::getLocalMatrix(KzMatrix* out) const {
    KzVector3 rows[3];
    nModelMath::quatRows(mQuat, rows);
    for (u32 i = 0; i < 3; ++i) nModelMath::setRow(*out, i, rows[i]);
    nModelMath::setRow(*out, 3, KzVector3(mTrans.x, mTrans.y, mTrans.z, 1.0f));
    return out;
}

void uModel::Joint::setFromMatrix(const KzMatrix& m) {
    mQuat = nModelMath::matrixQuat(m);
    mTrans = KzVector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
}

void uModel::Joint::updateLocalFromWorld(uModel* model, bool withScale) {
    using namespace nModelMath;
    const Joint* parent = getParent();
    const KzMatrix& p = parent ? parent->mWmat : model->getWorldMatrix();
    if (!withScale) {
        const KzMatrix l = mWmat * rigidInverse(p);
        mQuat = matrixQuat(l);
        mTrans = KzVector3(l.m[3][0], l.m[3][1], l.m[3][2], 0.0f);
        return;
    }
    KzMatrix n = p, v = mWmat;
    f32 pl[3], wl[3];
    for (u32 i = 0; i < 3; ++i) {
        pl[i] = length4(row(p, i));
        wl[i] = length4(row(mWmat, i));
        // A row without length is left as it is.
        if (pl[i] >= kEpsilon) setRow(n, i, row(p, i) * (1.0f / pl[i]));
        if (wl[i] >= kEpsilon) setRow(v, i, row(mWmat, i) * (1.0f / wl[i]));
    }
    const KzMatrix l = v * rigidInverse(n);
    mQuat = matrixQuat(l);
    auto ratio = [](f32 a, f32 b) { return b >= kEpsilon ? a / b : 0.0f; };
    mScale = KzVector3(ratio(wl[0], pl[0]), ratio(wl[1], pl[1]), ratio(wl[2], pl[2]), 0.0f);
    mTrans = KzVector3(ratio(l.m[3][0], pl[0]), ratio(l.m[3][1], pl[1]), ratio(l.m[3][2], pl[2]), 0.0f);
}

// ---- the dependency node ----

uModel::JointDAGNode::JointDAGNode() {
    mpChildren = static_cast<JointDAGNode**>(DTI.getAllocator()->alloc(sizeof(JointDAGNode*) * 4, 16));
    mChildCapacity = mpChildren ? 4 : 0;
}

uModel::JointDAGNode::~JointDAGNode() {
    DTI.getAllocator()->free(mpChildren);
    mpChildren = nullptr;
}

// ---- look-ups ----

uModel::Joint* uModel::getJointByNo(u32 no) const {
    const u8 index = mpJointNoMap[no & 0xFF];
    return index < mJointNum && mJoint ? &mJoint[index] : nullptr;
}

bool uModel::isValidJointNo(const uModel* model, u32 jointNo) {
    if (jointNo > 255) return false;
    if (!model) return true;
    return model->mpJointNoMap[jointNo] < model->mJointNum;
}

// ---- depth order ----

void uModel::markJointDependency(Joint* joint) {
    if (!joint || joint->mpOwner != this) return;
    for (Joint* j = joint; j; j = j->getParent()) j->mDependFlags |= Joint::DEPEND_MARK;
}

void uModel::buildJointOrder() {
    for (u32 i = 0; i < mJointNum; ++i) {
        u32 depth = 0;
        // A parent loop cannot pass the joint count.
        for (const Joint* p = mJoint[i].getParent(); p && depth <= mJointNum; p = p->getParent()) ++depth;
        mJoint[i].mDepth = depth;
        mJoint[i].mDependFlags &= static_cast<u8>(~Joint::DEPEND_MARK);
    }
    for (u32 i = 0; i < mJointNum; ++i)
        if (mJoint[i].mpConstraint && mJoint[i].mpOwner == this) markJointDependency(&mJoint[i]);
    sortJointOrder();
}

void uModel::rebuildJointDependency() {
    for (u32 i = 0; i < mJointNum; ++i) {
        mJoint[i].mDependFlags &= static_cast<u8>(~(Joint::DEPEND_MARK | Joint::DEPEND_VISIT));
        mJoint[i].mDepth = kJointDepthUnset;
    }
    for (u32 i = 0; i < mJointNum; ++i) calcJointDepth(&mJoint[i]);
    sortJointOrder();
}

void uModel::calcJointDepth(Joint* joint) {
    if (joint->mDepth != kJointDepthUnset) return;
    joint->mDependFlags |= Joint::DEPEND_VISIT;
    Joint* parent = joint->getParent();
    if (!parent) {
        joint->mDependFlags &= static_cast<u8>(~Joint::DEPEND_VISIT);
        joint->mDepth = 0;
        return;
    }
    u32 d = 0;
    // A parent being visited closes a parent loop: it counts as a root.
    if (!(parent->mDependFlags & Joint::DEPEND_VISIT)) {
        calcJointDepth(parent);
        d = parent->mDepth;
    }
    if (Constraint* record = joint->mpConstraint) {
        markJointDependency(joint);
        if (record->isKindOf(uConstraint::cConstraint::DTI)) {
            for (uConstraint* unit = record->getParent(); unit; unit = unit->mpNextCns)
                d = std::max(d, calcDependDepth(&unit->mRecord));
        } else {
            d = std::max(d, calcDependDepth(record));
        }
    }
    joint->mDepth = d + 1;
    joint->mDependFlags &= static_cast<u8>(~Joint::DEPEND_VISIT);
}

u32 uModel::calcDependDepth(Constraint* record) {
    if (!record) return 0;
    const u32 n = record->getDependJointNum();
    u32 result = 0;
    for (u32 i = 0; i < n; ++i) {
        Joint* j = record->getDependJoint(i);
        if (!j || (j->mDependFlags & Joint::DEPEND_VISIT) || j->mpOwner != this) continue;
        markJointDependency(j);
        calcJointDepth(j);
        result = std::max(result, j->mDepth);
    }
    return result;
}

void uModel::sortJointOrder() {
    if (!mpCalcOrder) return;
    const u32 n = mJointNum;
    for (u32 i = 0; i < n; ++i) mpCalcOrder[i] = static_cast<u8>(i);
    for (u32 j = 0; j + 1 < n; ++j)
        for (u32 k = j + 1; k < n; ++k)
            if (mJoint[mpCalcOrder[k]].mDepth < mJoint[mpCalcOrder[j]].mDepth) std::swap(mpCalcOrder[j], mpCalcOrder[k]);
}

// ---- the joint matrix pass ----

void uModel::updateJointMatrices(const u8* order, u32 count, u32 flags) {
    const bool applyConstraints = !(flags & 0x2) && (mMotionCalcFlag & CALC_CONSTRAINT);
    const bool markedOnly = (flags & 0x1) != 0;
    if (mJointDependencyRequest) {
        rebuildJointDependency();
        mJointDependencyRequest = false;
    }
    void (uModel::*routine)(Joint*) = &uModel::calcJointWorld;
    if (mMotionCalcFlag & CALC_NO_MATRIX) {
        routine = nullptr;
    } else if (mMotionCalcFlag & CALC_NO_SCALE) {
        routine = &uModel::calcJointWorldNoScale;
    } else if (mMotionCalcFlag & Motion::ATTR_SCALE) {
        mFlagB |= 1u << 6;
        routine = (mMotionCalcFlag & Motion::ATTR_INFO_FLAG1)  ? &uModel::calcJointWorld
                  : (mMotionCalcFlag & Motion::ATTR_INFO_FLAG0) ? &uModel::calcJointWorldUnitScale
                                                               : &uModel::calcJointWorldAxisScale;
    }
    for (u32 i = 0; i < count; ++i) {
        if (order[i] >= mJointNum) continue;
        Joint* j = &mJoint[order[i]];
        if (j->mAttr & Joint::ATTR_NO_MATRIX) continue;
        if (markedOnly && !(j->mDependFlags & Joint::DEPEND_MARK)) continue;
        if (routine) (this->*routine)(j);
        if (applyConstraints && j->mpConstraint) j->mpConstraint->solve(j, this);
    }
}

namespace {

// mWmat = L x A: L's axis rows scaled by `axis`, its position row (t', 1).
void jointCompose(uModel::Joint* j, const f32 axis[3], const KzVector3& position, const KzVector3 a[4]) {
    KzVector3 r[3];
    nModelMath::quatRows(j->mQuat, r);
    for (u32 i = 0; i < 3; ++i) nModelMath::setRow(j->mWmat, i, nModelMath::combine(r[i] * axis[i], a));
    nModelMath::setRow(j->mWmat, 3, nModelMath::combine(KzVector3(position.x, position.y, position.z, 1.0f), a));
}

// The parent rows (the unit's world matrix for a root).
void jointParentRows(uModel* model, uModel::Joint* j, KzVector3 a[4]) {
    const uModel::Joint* parent = j->getParent();
    const KzMatrix& p = parent ? parent->mWmat : model->getWorldMatrix();
    for (u32 i = 0; i < 4; ++i) a[i] = nModelMath::row(p, i);
}

// Divides the parent's axis rows by their lengths (rows shorter than 2^-23
// stay); the lengths are the factors either way.
void jointNormaliseRows(KzVector3 a[4], f32 l[3]) {
    for (u32 i = 0; i < 3; ++i) {
        l[i] = nModelMath::length4(a[i]);
        if (l[i] > nModelMath::kEpsilon) {
            const f32 inv = 1.0f / l[i];
            a[i] = KzVector3(a[i].x * inv, a[i].y * inv, a[i].z * inv, a[i].w * inv);
        }
    }
}

}  // namespace

void uModel::calcJointWorld(Joint* j) {
    KzVector3 a[4];
    jointParentRows(this, j, a);
    const f32 axis[3] = {j->mScale.x, j->mScale.y, j->mScale.z};
    jointCompose(j, axis, j->mTrans, a);
}

void uModel::calcJointWorldAxisScale(Joint* j) {
    if (!j->getParent()) return calcJointWorld(j);
    KzVector3 a[4];
    jointParentRows(this, j, a);
    f32 l[3];
    jointNormaliseRows(a, l);
    const f32 axis[3] = {j->mScale.x * l[0], j->mScale.y * l[1], j->mScale.z * l[2]};
    jointCompose(j, axis, KzVector3(j->mTrans.x * l[0], j->mTrans.y * l[1], j->mTrans.z * l[2], 0.0f), a);
}

void uModel::calcJointWorldUnitScale(Joint* j) {
    if (!j->getParent()) return calcJointWorld(j);
    KzVector3 a[4];
    jointParentRows(this, j, a);
    f32 l[3];
    jointNormaliseRows(a, l);
    const f32 axis[3] = {j->mScale.x * mScale.x, j->mScale.y * mScale.y, j->mScale.z * mScale.z};
    jointCompose(j, axis, KzVector3(j->mTrans.x * l[0], j->mTrans.y * l[1], j->mTrans.z * l[2], 0.0f), a);
}

void uModel::calcJointWorldNoScale(Joint* j) {
    KzVector3 a[4];
    jointParentRows(this, j, a);
    const f32 axis[3] = {1.0f, 1.0f, 1.0f};
    jointCompose(j, axis, j->mTrans, a);
}
