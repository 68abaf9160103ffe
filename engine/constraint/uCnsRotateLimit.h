#pragma once
// uCnsRotateLimit keeps one joint's rotation relative to its parent joint
// inside per-axis angle limits: the local matrix is decomposed into Euler
// angles in the chosen order (0 XYZ .. 5 ZYX; 6-15 limit nothing), the axes
// of the Axis mask (bit 0 X, 1 Y, 2 Z) are clamped to [RotMin, RotMax],
// and the rotation is rebuilt (dropping any scale of the local rows) and
// blended into the joint. Limits are stored in radians and shown in
// degrees; the setters clamp RotMax to 0..pi and RotMin to -pi..0.
//
// rCnsRotateLimit ("lim") is a 44-byte file: "LIM\0", 0, mID, mPri, joint,
// order, axis, a padding byte, rotMax (3 f32), rotMin (3 f32).
#include "engine/model/uConstraint.h"

class rCnsRotateLimit : public rConstraint {
    KZ_DTI_DECLARE(rCnsRotateLimit)
public:
    static constexpr u32 TAG = 0x004D494C;  // "LIM\0"
    static constexpr u32 FILE_SIZE = 44;
    struct Data {
        u8 jointNo = 0;
        u8 order = 0;
        u8 axis = 0;
        f32 rotMax[3] = {0.0f, 0.0f, 0.0f};
        f32 rotMin[3] = {0.0f, 0.0f, 0.0f};
    };

    rCnsRotateLimit();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "lim"; }
    bool load(KzStream* stream) override;

    Data mData;
};

class uCnsRotateLimit : public uConstraint {
    KZ_DTI_DECLARE(uCnsRotateLimit)
public:
    uCnsRotateLimit();
    ~uCnsRotateLimit() override;

    void createProperty(KzPropertyList* list) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpResouce; }
    void bindJoints(uModel::Joint* joints, u32 count);
    // Clamps the angles (x, y, z) of the masked axes to the limits.
    virtual void clampAngles(KzVector3& angles) const;

    // The local rotation of j under parent matrix p, limited.
    void limit(KzMatrix& j, const KzMatrix& p) const;

    // Refused (false, nothing changes) for a number the model lacks; links
    // when a model is bound and answers whether the link was made.
    bool setJoint(u32 jointNo);
    u32 getJoint() const { return mWord & 0xFF; }
    u32 getOrder() const { return (mWord >> 8) & 0xF; }
    void setOrder(u32 order) { mWord = (mWord & ~0xF00u) | (order & 0xF) << 8; }
    u32 getAxis() const { return (mWord >> 12) & 0xF; }
    void setAxis(u32 axis) { mWord = (mWord & ~0xF000u) | (axis & 0xF) << 12; }
    void setRotMax(const KzVector3& degrees);
    void setRotMin(const KzVector3& degrees);
    KzVector3 getRotMax() const;
    KzVector3 getRotMin() const;

    rCnsRotateLimit* mpResouce = nullptr;
    KzVector3 mRotMax{3.1415927f, 3.1415927f, 3.1415927f, 0.0f};
    KzVector3 mRotMin{-3.1415927f, -3.1415927f, -3.1415927f, 0.0f};
    u32 mWord = 0x7300;  // joint 0, Order 3, Axis 7

private:
    KzObject* getResourceObject() { return mpResouce; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    u32 getJointProperty() { return getJoint(); }
    void setJointProperty(u32 v) { setJoint(v); }
    u32 getOrderProperty() { return getOrder(); }
    void setOrderProperty(u32 v) { setOrder(v); }
    u32 getAxisProperty() { return getAxis(); }
    void setAxisProperty(u32 v) { setAxis(v); }
    const KzVector3* getRotMaxProperty(KzVector3* s) {
        *s = getRotMax();
        return s;
    }
    void setRotMaxProperty(const KzVector3* v) { setRotMax(*v); }
    const KzVector3* getRotMinProperty(KzVector3* s) {
        *s = getRotMin();
        return s;
    }
    void setRotMinProperty(const KzVector3* v) { setRotMin(*v); }
};
