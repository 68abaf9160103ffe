#pragma once
// uCnsLookAt: turns one joint so that a chosen axis points at a target while
// a second axis stays as close as it can to the joint's own animated axis of
// that name; position and scale are kept. The target is a world point, or a
// point in the space of a joint of another model (an offset from that
// model's position when the joint is 255 or unmapped).
//
// Axis code: bits 0-3 up axis (1 X, 2 Y, 4 Z, +8 negative), bits 4-7 the
// aimed axis in the same coding, bits 8-11 the up axis's row. mDir and mUp
// (0 +X .. 5 -Z) keep it; a value above 5 is stored but leaves the code.
// A direction and an up on one axis aim nothing: the joint keeps its pose.
#include "engine/constraint/rCnsSimple.h"
#include "engine/unit/cUnitRef.h"

class uCnsLookAt : public uConstraint {
    KZ_DTI_DECLARE(uCnsLookAt)
public:
    uCnsLookAt();
    ~uCnsLookAt() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    u32 getDependJointNum() override { return getTargetModel() ? 1 : 0; }
    uModel::Joint* getDependJoint(u32 index) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpCnsLookAtRes; }
    void bindJoints(uModel::Joint* joints, u32 count);

    void setDir(u32 dir);
    void setUp(u32 up);
    // Ignored unless the model has the joint (any number up to 255 without one).
    void setJoint(u32 jointNo);
    uModel* getTargetModel() const { return static_cast<uModel*>(mTargetModel.get()); }
    void setTargetModel(uModel* model) { mTargetModel = model; }
    KzVector3 getTargetWPos() const;
    void setTargetWPos(const KzVector3& position);

    cUnitRef mTargetModel;
    KzVector3 mTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mSolvedTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
    rCnsLookAt* mpCnsLookAtRes = nullptr;
    u8 mDir = 2;
    u8 mUp = 1;
    u8 mJointNo = 0;
    u8 mTargetJointNo = 255;
    u32 mAxisCode = 0x142;

private:
    // The target joint's matrix when mapped, else the target model's own.
    const KzMatrix& targetSpace() const;
    KzObject* getResourceObject() { return mpCnsLookAtRes; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    s32 getJointProperty() { return mJointNo; }
    void setJointProperty(s32 v) { setJoint(static_cast<u32>(v)); }
    u8 getDirProperty() { return mDir; }
    void setDirProperty(u8 v) { setDir(v); }
    u8 getUpProperty() { return mUp; }
    void setUpProperty(u8 v) { setUp(v); }
    KzObject* getTargetModelObject() { return getTargetModel(); }
    void setTargetModelObject(KzObject* o) { setTargetModel(o && o->isKindOf(uModel::DTI) ? static_cast<uModel*>(o) : nullptr); }
    s32 getTargetJointProperty() { return mTargetJointNo; }
    void setTargetJointProperty(s32 v) { mTargetJointNo = static_cast<u8>(v); }
    const KzVector3* getTargetWPosProperty(KzVector3* s) {
        *s = getTargetWPos();
        return s;
    }
    void setTargetWPosProperty(const KzVector3* v) { setTargetWPos(*v); }
};
