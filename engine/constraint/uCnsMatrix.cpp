// The matrix and scale-normalise constraints.
#include "engine/constraint/uCnsMatrix.h"

#include "engine/constraint/CnsBind.h"
#include "engine/constraint/CnsMath.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsMatrix, uConstraint, 0, 0);
KZ_DTI_DEFINE(uCnsScaleNormalize, uConstraint, 0, 0);

// ---- matrix ----

uCnsMatrix::uCnsMatrix() = default;

uCnsMatrix::~uCnsMatrix() {
    onModelDetached();
    cnsReleaseResource(mpCnsMatrixRes);
}

void uCnsMatrix::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpCnsMatrixRes", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsMatrix::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsMatrix::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_S32, &uCnsMatrix::getJointProperty, &uCnsMatrix::setJointProperty>("Joint", 0, this));
    list->add(P::field("mMat", 0, this, &mMat));
}

void uCnsMatrix::setJoint(u32 jointNo) {
    mJointNo = jointNo;
    if (mpModel) onModelAttached();
}

void uCnsMatrix::bindJoints(uModel::Joint* joints, u32 count) {
    if (joints && count) setJoint(joints[0].mNo);
}

void uCnsMatrix::onModelAttached() { uModel::Constraint::attach(this, mpModel, mJointNo); }
void uCnsMatrix::onModelDetached() { uModel::Constraint::detach(this); }

void uCnsMatrix::applyResource(cResource* resource) {
    if (!cnsBindResource(mpCnsMatrixRes, resource)) return;
    uConstraint::applyResource(resource);
    mMat = mpCnsMatrixRes->mMat;
    setJoint(mpCnsMatrixRes->mJoint);
}

void uCnsMatrix::shiftPosition(const KzVector3* offset, u32) {
    if (!offset) return;
    mMat.m[3][0] += offset->x;
    mMat.m[3][1] += offset->y;
    mMat.m[3][2] += offset->z;
}

void uCnsMatrix::solve(uModel::Joint* joint, uModel* model) {
    if (!mEnable || !joint) return;
    KzMatrix& j = joint->mWmat;
    const KzMatrix j0 = j;
    if (mBlendWeight >= 1.0f) {
        j = mMat;
    } else {
        // Blended in the parent's space, so a moving parent carries the blend.
        const KzMatrix p = nCnsMath::parentMatrix(model, joint);
        const KzMatrix pi = nCnsMath::inverse(p);
        const KzMatrix c = nCnsMath::blend(nCnsMath::mul(mMat, pi), nCnsMath::mul(j, pi), mBlendWeight);
        j = nCnsMath::mul(c, p);
    }
    if (!mApplyTrans)
        for (u32 c = 0; c < 4; ++c) j.m[3][c] = j0.m[3][c];
    if (!mApplyRot)
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 4; ++c) j.m[r][c] = j0.m[r][c];
}

// ---- scale-normalise ----

uCnsScaleNormalize::uCnsScaleNormalize() = default;

uCnsScaleNormalize::~uCnsScaleNormalize() {
    onModelDetached();
    cnsReleaseResource(mpResource);
}

void uCnsScaleNormalize::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpResource", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsScaleNormalize::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsScaleNormalize::setResourceObject>(), 0, nullptr,
                                nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_U32, &uCnsScaleNormalize::getJointProperty, &uCnsScaleNormalize::setJointProperty>(
        "Joint", 0, this));
}

void uCnsScaleNormalize::setJoint(u32 jointNo) {
    if (!uModel::isValidJointNo(mpModel, jointNo)) return;
    uModel::Constraint::attach(this, mpModel, jointNo);
    mJointNo = jointNo;
}

void uCnsScaleNormalize::bindJoints(uModel::Joint* joints, u32 count) {
    if (joints && count) setJoint(joints[0].mNo);
}

void uCnsScaleNormalize::onModelAttached() {
    if (uModel::isValidJointNo(mpModel, mJointNo)) uModel::Constraint::attach(this, mpModel, mJointNo);
}

void uCnsScaleNormalize::onModelDetached() { uModel::Constraint::detach(this); }

void uCnsScaleNormalize::applyResource(cResource* resource) {
    if (!cnsBindResource(mpResource, resource)) return;
    uConstraint::applyResource(resource);
    setJoint(mpResource->mJointNo);
}

void uCnsScaleNormalize::solve(uModel::Joint* joint, uModel*) {
    if (!mEnable || !joint) return;
    for (u32 r = 0; r < 3; ++r) nCnsMath::setRowLength(joint->mWmat, r, 1.0f);
}
