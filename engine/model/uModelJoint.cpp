// uModel's joints: the joint record, the depth order with constraint
// dependencies, the joint matrix pass with its four ways of treating scale,
// and the way back from world matrices to local values.
#include <algorithm>
#include <xmmintrin.h>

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

// mWmat = L x A, four-wide: L's axis rows are q's rotation rows scaled by
// `axis`, its position row (t', 1); row i of the product is the sum of
// L[i][k] x A row k.
void jointCompose(uModel::Joint* j, f32 s0, f32 s1, f32 s2, const KzVector3& t, const __m128 a[4]) {
    const f32 x = j->mQuat.x, y = j->mQuat.y, z = j->mQuat.z, w = j->mQuat.w;
    const f32 l[3][3] = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
                         {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
                         {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)}};
    const f32 scale[3] = {s0, s1, s2};
    for (u32 i = 0; i < 3; ++i) {
        const __m128 k = _mm_set1_ps(scale[i]);
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(l[i][0]), k), a[0]),
                                               _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(l[i][1]), k), a[1])),
                                    _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(l[i][2]), k), a[2]));
        _mm_store_ps(j->mWmat.m[i], r);
    }
    const __m128 p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(t.x), a[0]), _mm_mul_ps(_mm_set1_ps(t.y), a[1])),
                                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(t.z), a[2]), a[3]));
    _mm_store_ps(j->mWmat.m[3], p);
}

// The parent rows (the unit's world matrix for a root); false for a root.
bool jointParentRows(const uModel* model, const uModel::Joint* j, __m128 a[4]) {
    const bool hasParent = j->mParent < model->mJointNum;
    const KzMatrix& p = hasParent ? model->mJoint[j->mParent].mWmat : model->getWorldMatrix();
    for (u32 i = 0; i < 4; ++i) a[i] = _mm_load_ps(p.m[i]);
    return hasParent;
}

// Divides the parent's axis rows by their four-component lengths (rows
// shorter than 2^-23 stay); the lengths are the factors either way.
void jointNormaliseRows(__m128 a[4], f32 l[3]) {
    for (u32 i = 0; i < 3; ++i) {
        alignas(16) f32 v[4];
        _mm_store_ps(v, a[i]);
        l[i] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
        if (l[i] > nModelMath::kEpsilon) a[i] = _mm_mul_ps(a[i], _mm_set1_ps(1.0f / l[i]));
    }
}

}  // namespace

void uModel::calcJointWorld(Joint* j) {
    __m128 a[4];
    jointParentRows(this, j, a);
    jointCompose(j, j->mScale.x, j->mScale.y, j->mScale.z, j->mTrans, a);
}

void uModel::calcJointWorldAxisScale(Joint* j) {
    __m128 a[4];
    if (!jointParentRows(this, j, a)) return jointCompose(j, j->mScale.x, j->mScale.y, j->mScale.z, j->mTrans, a);
    f32 l[3];
    jointNormaliseRows(a, l);
    jointCompose(j, j->mScale.x * l[0], j->mScale.y * l[1], j->mScale.z * l[2],
                 KzVector3(j->mTrans.x * l[0], j->mTrans.y * l[1], j->mTrans.z * l[2], 0.0f), a);
}

void uModel::calcJointWorldUnitScale(Joint* j) {
    __m128 a[4];
    if (!jointParentRows(this, j, a)) return jointCompose(j, j->mScale.x, j->mScale.y, j->mScale.z, j->mTrans, a);
    f32 l[3];
    jointNormaliseRows(a, l);
    jointCompose(j, j->mScale.x * mScale.x, j->mScale.y * mScale.y, j->mScale.z * mScale.z,
                 KzVector3(j->mTrans.x * l[0], j->mTrans.y * l[1], j->mTrans.z * l[2], 0.0f), a);
}

void uModel::calcJointWorldNoScale(Joint* j) {
    __m128 a[4];
    jointParentRows(this, j, a);
    jointCompose(j, 1.0f, 1.0f, 1.0f, j->mTrans, a);
}
