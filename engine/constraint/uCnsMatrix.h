#pragma once
// Two small single-joint constraints.
// uCnsMatrix drives a joint toward a fixed world matrix mMat: a weight of 1
// or more writes mMat, a smaller one blends in the space of the joint's
// parent. uCnsScaleNormalize removes the scale from a joint's axes, so the
// joint and everything computed after it see unit rows; it ignores the
// weight, and a row shorter than 2^-23 is left as it is.
#include "engine/constraint/rCnsSimple.h"

class uCnsMatrix : public uConstraint {
    KZ_DTI_DECLARE(uCnsMatrix)
public:
    uCnsMatrix();
    ~uCnsMatrix() override;

    void createProperty(KzPropertyList* list) override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpCnsMatrixRes; }
    void bindJoints(uModel::Joint* joints, u32 count);
    // Stores the number and links when a model is bound.
    void setJoint(u32 jointNo);

    bool mApplyTrans = true;
    bool mApplyRot = true;
    rCnsMatrix* mpCnsMatrixRes = nullptr;
    u32 mJointNo = 0;
    KzMatrix mMat = KzMatrix::identity();

private:
    KzObject* getResourceObject() { return mpCnsMatrixRes; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    s32 getJointProperty() { return static_cast<s32>(mJointNo); }
    void setJointProperty(s32 v) { setJoint(static_cast<u32>(v)); }
};

class uCnsScaleNormalize : public uConstraint {
    KZ_DTI_DECLARE(uCnsScaleNormalize)
public:
    uCnsScaleNormalize();
    ~uCnsScaleNormalize() override;

    void createProperty(KzPropertyList* list) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpResource; }
    void bindJoints(uModel::Joint* joints, u32 count);
    // Refused (nothing changes) unless the model has the joint.
    void setJoint(u32 jointNo);

    rCnsScaleNormalize* mpResource = nullptr;
    u32 mJointNo = 0;

private:
    KzObject* getResourceObject() { return mpResource; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    u32 getJointProperty() { return mJointNo; }
    void setJointProperty(u32 v) { setJoint(v); }
};
