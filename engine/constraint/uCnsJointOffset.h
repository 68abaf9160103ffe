#pragma once
// uCnsJointOffset: an authored offset on top of one joint's animation,
// applied relative to its parent and weighted by mBlendWeight (0 leaves the
// animated joint, 1 applies the whole offset): a rotation of Euler angles in
// degrees (mOrder 0 XYZ .. 5 ZYX, leftmost first; any other order adds no
// rotation), a scale factor per local axis and a translation in the parent's
// space. The rotation acts in the joint's own axes, before its animated
// orientation. A local row shorter than 2^-23 keeps its (zero) length.
#include "engine/constraint/rCnsSimple.h"

class uCnsJointOffset : public uConstraint {
    KZ_DTI_DECLARE(uCnsJointOffset)
public:
    uCnsJointOffset();
    ~uCnsJointOffset() override;

    void createProperty(KzPropertyList* list) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpCnsJointOffsetRes; }
    void bindJoints(uModel::Joint* joints, u32 count);
    // Stores the number and links when a model is bound.
    void setJoint(u32 jointNo);

    // The offset applied to a joint matrix j under parent matrix p.
    void apply(KzMatrix& j, const KzMatrix& p) const;

    KzVector3 mRot{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mScl{1.0f, 1.0f, 1.0f, 0.0f};
    KzVector3 mTrans{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mOrder = 0;
    rCnsJointOffset* mpCnsJointOffsetRes = nullptr;
    u32 mJointNo = 0;

private:
    KzObject* getResourceObject() { return mpCnsJointOffsetRes; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    s32 getJointProperty() { return static_cast<s32>(mJointNo); }
    void setJointProperty(s32 v) { setJoint(static_cast<u32>(v)); }
};
