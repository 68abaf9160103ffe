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
    KzMatrix rot;
    // An order outside 0..5 names no rotation: the identity (setRotation's answer).
    rot.setRotation(mOrder, mRot * nCnsMath::kDegToRad);
    const KzMatrix l = j * nCnsMath::inverse(p);
    KzMatrix local;
    f32 scale[3];
    const f32 sclk[3] = {mScl.x, mScl.y, mScl.z};
    KzMatrix n = l;
    for (u32 k = 0; k < 3; ++k) {
        const f32 s = nCnsMath::rowLength(l, k);
        scale[k] = sclk[k] * s * w + s * (1.0f - w);
        if (s >= nCnsMath::kEpsilon) nCnsMath::scaleRow(n, k, 1.0f / s);
    }
    // The offset rotation weighted from the identity quaternion.
    KzVector3 q = nCnsMath::quatFromMatrix(rot);
    if (q.w < 0.0f) q = KzVector3(-q.x, -q.y, -q.z, -q.w);
    KzVector3 qw(q.x * w, q.y * w, q.z * w, 1.0f + (q.w - 1.0f) * w);
    const f32 len = std::sqrt(qw.x * qw.x + qw.y * qw.y + qw.z * qw.z + qw.w * qw.w);
    if (len >= nCnsMath::kEpsilon) qw = KzVector3(qw.x / len, qw.y / len, qw.z / len, qw.w / len);
    const KzMatrix qm = nCnsMath::matrixFromQuat(qw);
    for (u32 i = 0; i < 3; ++i)
        for (u32 c = 0; c < 4; ++c)
            local.m[i][c] = qm.m[i][0] * n.m[0][c] + qm.m[i][1] * n.m[1][c] + qm.m[i][2] * n.m[2][c];
    local.m[3][0] = l.m[3][0] + mTrans.x * w;
    local.m[3][1] = l.m[3][1] + mTrans.y * w;
    local.m[3][2] = l.m[3][2] + mTrans.z * w;
    local.m[3][3] = l.m[3][3];
    j = local * p;
    for (u32 k = 0; k < 3; ++k) nCnsMath::scaleRow(j, k, scale[k]);
}

void uCnsJointOffset::solve(uModel::Joint* joint, uModel* model) {
    if (!mEnable || !joint) return;
    apply(joint->mWmat, nCnsMath::parentMatrix(model, joint));
}
