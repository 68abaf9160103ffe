#pragma once
// Small constraint units that game code sets up by hand, without a
// constraint resource: hang a joint on another model's joint
// (uCnsAttachModel), shift it along the model's axes (uCnsGlobalOffset),
// turn it about the model's X or Y axis (uCnsGlobalRotX, uCnsGlobalRotY),
// shift and turn it with a chosen axis order (uCnsModelOffset) or scale its
// axes (uCnsScale). Each links itself to its joint when attached to its
// model and does nothing while disabled or at weight 0; below weight 1 the
// effect is weakened (an offset above weight 1 is not grown).
#include "engine/model/uConstraint.h"

// The shared part: one joint number, linked on attach, unlinked on detach.
class uCnsJointUnit : public uConstraint {
    KZ_DTI_DECLARE(uCnsJointUnit)
public:
    ~uCnsJointUnit() override;
    void init() override;
    void onModelAttached() override;
    void onModelDetached() override;
    cResource* getResource() override { return nullptr; }
    bool isAttached() const { return mAttached; }

    u32 mJointNo = 0;

protected:
    uCnsJointUnit() = default;
    bool active() const { return mEnable && mBlendWeight > 0.0f; }
    bool mAttached = false;
};

class uCnsAttachModel : public uCnsJointUnit {
    KZ_DTI_DECLARE(uCnsAttachModel)
public:
    void setup(uModel* model, u32 jointNo, uModel* target, u32 targetJointNo, const KzVector3& offset,
               const KzVector3& rotation);
    void solve(uModel::Joint* joint, uModel* model) override;

    uModel* mpTarget = nullptr;
    u32 mTargetJointNo = 0;
    KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mRotation{0.0f, 0.0f, 0.0f, 0.0f};
};

class uCnsGlobalOffset : public uCnsJointUnit {
    KZ_DTI_DECLARE(uCnsGlobalOffset)
public:
    void createProperty(KzPropertyList* list) override;
    void solve(uModel::Joint* joint, uModel* model) override;

    KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
};

class uCnsGlobalRotX : public uCnsJointUnit {
    KZ_DTI_DECLARE(uCnsGlobalRotX)
public:
    void createProperty(KzPropertyList* list) override;
    void setup(uModel* model, u32 jointNo);
    void setAngle(f32 angle) { mRotate = angle; }
    void solve(uModel::Joint* joint, uModel* model) override;

    f32 mRotate = 0.0f;

protected:
    virtual u32 axisRow() const { return 0; }
    virtual const char* angleName() const { return "mRotateX"; }
};

class uCnsGlobalRotY : public uCnsGlobalRotX {
    KZ_DTI_DECLARE(uCnsGlobalRotY)

protected:
    u32 axisRow() const override { return 1; }
    const char* angleName() const override { return "mRotateY"; }
};

class uCnsModelOffset : public uCnsJointUnit {
    KZ_DTI_DECLARE(uCnsModelOffset)
public:
    void createProperty(KzPropertyList* list) override;
    // No constraint resource changes these settings.
    void applyResource(cResource*) override {}
    void solve(uModel::Joint* joint, uModel* model) override;
    s32 getRotOrder() const { return mRotOrder; }
    void setRotOrder(s32 order) { mRotOrder = order; }

    KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mRotate{0.0f, 0.0f, 0.0f, 0.0f};
    s32 mRotOrder = 0;  // 0 XYZ, 1 XZY, 2 YXZ, 3 YZX, 4 ZXY, 5 ZYX; the first named acts first
};

class uCnsScale : public uCnsJointUnit {
    KZ_DTI_DECLARE(uCnsScale)
public:
    void createProperty(KzPropertyList* list) override;
    void solve(uModel::Joint* joint, uModel* model) override;

    f32 mScale = 1.0f;
};
