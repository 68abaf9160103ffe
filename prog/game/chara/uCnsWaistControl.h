#pragma once
// Waist, rotate and offset constraints. uCnsWaistControl is a group: its
// resource rCnsWaistControl ("cwc") lists child units, each turning a joint
// about one of the model's axes (uCnsRotate X, uCnsRotateY, uCnsRotateZ) or
// shifting it (uCnsOffset) in proportion to the one input angle the owner
// sets (mRotateX), with separate ratios for positive and negative input.
// The group hands the angle to every child in its move; the children solve.
// Once the group's weight and target have both faded to 0 it unlinks its
// children until it is attached again.
//
// The file (little-endian): u32 tag "cwc\0", u32 version 256, u32 count,
// then count entries of 40 bytes (class id, joint, +ratio, -ratio, +offset,
// -offset). A wrong tag or version or a count past the stream fails the
// load and keeps nothing. A class id names a child only when it is one of
// the child units (derived from uCnsBase); any other id is skipped.
#include <vector>

#include "engine/model/uConstraint.h"
#include "prog/game/utility/cScopedResource.h"

struct WaistControlParam {
    u32 mClassId = 0;
    s32 mJointNo = -1;
    f32 mRotatePlus = 0.0f;
    f32 mRotateMinus = 0.0f;
    f32 mOffsetPlus[3] = {};
    f32 mOffsetMinus[3] = {};
};

class uCnsBase : public uConstraint {
    KZ_DTI_DECLARE(uCnsBase)
public:
    ~uCnsBase() override;
    void createProperty(KzPropertyList* list) override;
    void kill() override;
    void onModelAttached() override;
    void onModelDetached() override;
    cResource* getResource() override { return nullptr; }
    virtual void setParam(const WaistControlParam& param);
    void setParentRotateX(f32 angle) { mParentRotateX = angle; }

    s32 mJointNo = -1;
    f32 mParentRotateX = 0.0f;
    f32 mRotatePlus = 0.0f;
    f32 mRotateMinus = 0.0f;

protected:
    uCnsBase() = default;
    // The input times its ratio and the weight.
    f32 inputAngle() const {
        return mParentRotateX * (mParentRotateX >= 0.0f ? mRotatePlus : mRotateMinus) * mBlendWeight;
    }
};

class uCnsRotateBase : public uCnsBase {
    KZ_DTI_DECLARE(uCnsRotateBase)
public:
    void createProperty(KzPropertyList* list) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    f32 getAppliedAngle() const { return inputAngle(); }

protected:
    uCnsRotateBase() = default;
    // The row of the model's world matrix the unit turns about.
    virtual u32 axisRow() const = 0;
};

class uCnsRotate : public uCnsRotateBase {
    KZ_DTI_DECLARE(uCnsRotate)

protected:
    u32 axisRow() const override { return 0; }
};
class uCnsRotateY : public uCnsRotateBase {
    KZ_DTI_DECLARE(uCnsRotateY)

protected:
    u32 axisRow() const override { return 1; }
};
class uCnsRotateZ : public uCnsRotateBase {
    KZ_DTI_DECLARE(uCnsRotateZ)

protected:
    u32 axisRow() const override { return 2; }
};

class uCnsOffset : public uCnsBase {
    KZ_DTI_DECLARE(uCnsOffset)
public:
    void createProperty(KzPropertyList* list) override;
    void setParam(const WaistControlParam& param) override;
    void solve(uModel::Joint* joint, uModel* model) override;

    KzVector3 mOffsetPlus{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mOffsetMinus{0.0f, 0.0f, 0.0f, 0.0f};
};

class rCnsWaistControl : public rConstraint {
    KZ_DTI_DECLARE(rCnsWaistControl)
public:
    static constexpr u32 TAG = 0x00637763;  // "cwc" and a zero byte
    static constexpr u32 VERSION = 256;
    static constexpr u32 ENTRY_SIZE = 40;

    const char* getExtension() override { return "cwc"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override { mParams.clear(); }

    u32 getCount() const { return static_cast<u32>(mParams.size()); }
    const WaistControlParam* getParam(u32 i) const { return i < mParams.size() ? &mParams[i] : nullptr; }
    void addParam(const WaistControlParam& param) { mParams.push_back(param); }

private:
    std::vector<WaistControlParam> mParams;
};

class uCnsWaistControl : public uConstraint {
    KZ_DTI_DECLARE(uCnsWaistControl)
public:
    uCnsWaistControl() = default;
    ~uCnsWaistControl() override;

    void createProperty(KzPropertyList* list) override;
    void init() override;
    void move() override;
    void kill() override;
    void draw(cDraw* draw) override;
    void solve(uModel::Joint*, uModel*) override {}
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override { setResource(resource); }
    cResource* getResource() override { return mResource.get(); }
    void bindModel(uModel* model) override;

    void setResource(cResource* resource);
    void setRotateX(f32 angle) { mRotateX = angle; }
    void setBlend(f32 blend, f32 speed);
    void setBlendValue(f32 blend);
    void setBlendSpeed(f32 speed);
    void setBlendWeight(f32 weight);
    f32 getRotateAngle(u32 jointNo) const;
    uCnsBase* findChild(u32 jointNo, u32* index) const;
    u32 getChildCount() const { return static_cast<u32>(mConstraints.size()); }
    uCnsBase* getChild(u32 i) const { return i < mConstraints.size() ? mConstraints[i] : nullptr; }
    bool isAttached() const { return mIsAttached; }

    f32 mRotateX = 0.0f;

private:
    void clearChildren();
    f32 getBlendProperty() const { return mBlend; }
    f32 getBlendSpeedProperty() const { return mBlendSpeed; }
    KzObject* getResourceObject() const { return mResource.get(); }
    void setResourceObject(KzObject* object);
    KzObject* getChildObject(u32 i) const { return getChild(i); }
    u32 getChildCountProperty() const { return getChildCount(); }

    std::vector<uCnsBase*> mConstraints;
    bool mIsAttached = false;
    cScopedResource<rCnsWaistControl> mResource;
};
