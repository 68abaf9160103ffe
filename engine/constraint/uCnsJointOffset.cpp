// The joint-offset constraint.
#include "engine/constraint/uCnsJointOffset.h"

#include "engine/constraint/CnsBind.h"
#include "engine/constraint/CnsMath.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsJointOffset, uConstraint, 0, 0);

uCnsJointOffset::uCnsJointOffset() = default;

uCnsJointOffset::~uCnsJointOffset() {
    onModelDetached();
    cnsReleaseResource(mpCnsJointOffsetRes);
}

void uCnsJointOffset::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpCnsJointOffsetRes", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsJointOffset::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsJointOffset::setResourceObject>(), 0, nullptr,
                                nullptr);
    list->add(resource);
    list->add(
        P::accessor<P::TYPE_S32, &uCnsJointOffset::getJointProperty, &uCnsJointOffset::setJointProperty>("Joint", 0,
                                                                                                         this));
    list->add(P::field("mScl", 0, this, &mScl));
    list->add(P::field("mOrder", 0, this, &mOrder));
    list->add(P::field("mRot", 0, this, &mRot));
    list->add(P::field("mTrans", 0, this, &mTrans));
}

void uCnsJointOffset::setJoint(u32 jointNo) {
    mJointNo = jointNo;
    if (mpModel) onModelAttached();
}

void uCnsJointOffset::bindJoints(uModel::Joint* joints, u32 count) {
    if (joints && count) setJoint(joints[0].mNo);
}

void uCnsJointOffset::onModelAttached() { uModel::Constraint::attach(this, mpModel, mJointNo); }
void uCnsJointOffset::onModelDetached() { uModel::Constraint::detach(this); }

void uCnsJointOffset::applyResource(cResource* resource) {
    if (!cnsBindResource(mpCnsJointOffsetRes, resource)) return;
    uConstraint::applyResource(resource);
    const rCnsJointOffset& r = *mpCnsJointOffsetRes;
    mOrder = r.mOrder;
    mScl = KzVector3(r.mScl.x, r.mScl.y, r.mScl.z, 0.0f);
    mRot = KzVector3(r.mRot.x, r.mRot.y, r.mRot.z, 0.0f);
    mTrans = KzVector3(r.mTrans.x, r.mTrans.y, r.mTrans.z, 0.0f);
    setJoint(r.mJoint);
}

void uCnsJointOffset::apply(KzMatrix& j, const KzMatrix& p) const {
    const f32 w = mBlendWeight;
    const KzMatrix l = nCnsMath::mul(j, nCnsMath::inverse(p));
    const f32 sclk[3] = {mScl.x, mScl.y, mScl.z};
    __m128 n[3] = {_mm_load_ps(l.m[0]), _mm_load_ps(l.m[1]), _mm_load_ps(l.m[2])};
    // The three four-lane row lengths under one square root.
    __m128 t0 = _mm_mul_ps(n[0], n[0]), t1 = _mm_mul_ps(n[1], n[1]), t2 = _mm_mul_ps(n[2], n[2]);
    __m128 t3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    alignas(16) f32 len3[4];
    _mm_store_ps(len3, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(t0, t1), _mm_add_ps(t2, t3))));
    f32 scale[3];
    for (u32 k = 0; k < 3; ++k) {
        const f32 s = len3[k];
        scale[k] = sclk[k] * s * w + s * (1.0f - w);
        // A zero-length row keeps its (zero) length instead of being divided by.
        if (s >= nCnsMath::kEpsilon) n[k] = _mm_mul_ps(n[k], _mm_set1_ps(1.0f / s));
    }
    // The offset rotation weighted from the identity quaternion.
    // An order outside 0..5 names no rotation: the identity.
    KzVector3 q = nCnsMath::quatOfEuler(mOrder, mRot * nCnsMath::kDegToRad);
    if (q.w < 0.0f) q = KzVector3(-q.x, -q.y, -q.z, -q.w);
    KzVector3 qw(q.x * w, q.y * w, q.z * w, 1.0f + (q.w - 1.0f) * w);
    const f32 len = std::sqrt(qw.x * qw.x + qw.y * qw.y + qw.z * qw.z + qw.w * qw.w);
    if (len >= nCnsMath::kEpsilon) {
        const f32 r = 1.0f / len;
        qw = KzVector3(qw.x * r, qw.y * r, qw.z * r, qw.w * r);
    }
    const KzMatrix qm = nCnsMath::matrixFromQuat(qw);
    KzMatrix local;
    for (u32 i = 0; i < 3; ++i) {
        __m128 v = _mm_mul_ps(_mm_set1_ps(qm.m[i][0]), n[0]);
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(qm.m[i][1]), n[1]));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(qm.m[i][2]), n[2]));
        _mm_store_ps(local.m[i], v);
    }
    _mm_store_ps(local.m[3], _mm_add_ps(_mm_load_ps(l.m[3]), _mm_set_ps(0.0f, mTrans.z * w, mTrans.y * w, mTrans.x * w)));
    j = nCnsMath::mul(local, p);
    for (u32 k = 0; k < 3; ++k) _mm_store_ps(j.m[k], _mm_mul_ps(_mm_load_ps(j.m[k]), _mm_set1_ps(scale[k])));
}

void uCnsJointOffset::solve(uModel::Joint* joint, uModel* model) {
    if (!mEnable || !joint) return;
    apply(joint->mWmat, nCnsMath::parentMatrix(model, joint));
}
