#pragma once
// uCnsTinyIK: a small IK for limbs. It bends a chain of three joints (two
// bones: hip, knee, ankle) or four (three bones: hip, knee, ankle, toe) so
// that the last joint reaches a target (mEffPos, or where the end already
// is), optionally keeps the end above the ground found under the target and
// turns it to the ground's slope. It is linked to the chain's last joint, so
// it solves once the whole chain has its world matrices for the frame, and
// writes the chain's world matrices.
//
// Axis codes: low two bits 1 X, 2 Y, 3 Z (0 none), bit 2 negative; a code
// names a row of a joint's world matrix. The side axes (up x direction) of
// the IK and of the fit are kept in the state word; a chain whose IK side
// axis is none is not solved.
//
// Ground queries (mCollisionMode): 0 a segment cast against the collision
// world, 1 a flat ground at mGroundLevel, 2 the cast trying the last hit's
// triangle first, 3 a cast within a cache of collision entries gathered
// around a joint (shared with mpCashShareIK when set), refreshed on a miss.
//
// rCnsTinyIK ("tik") holds the settings; its file is one rCnsTinyIK in the
// binary object form.
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/model/uConstraint.h"

class rCnsTinyIK : public rConstraint {
    KZ_DTI_DECLARE(rCnsTinyIK)
public:
    rCnsTinyIK();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "tik"; }
    // A refused file changes nothing.
    bool load(KzStream* stream) override;
    void copyFromUnit(const uConstraint*) override {}
    void copySettings(const rCnsTinyIK& other);

    u32 mIKAttr = 0;  // reflected as mAttr
    u32 mJointNo[4] = {255, 255, 255, 255};
    u8 mIKDir = 6, mIKUp = 3, mFitDir = 2, mFitUp = 7;
    u8 mBlendMode = 1, mJntRotMode = 1, mEffRotMode = 1, mFitMode = 1;
    u8 mFitBlendMode = 0;
    f32 m3BonePushResist = 1.0f;
    f32 m3BonePullResist = 1.0f;
    u32 mCollisionMode = 0;
    f32 mGroundOffset = 10.0f;
    f32 mGroundBlendDist = 10.0f;
    f32 mCheckGroundLengthUpper = 100.0f;
    f32 mCheckGroundLengthLower = 100.0f;
    sCollision::Param mCollisionParam;
    s32 mCashTargetJntNo = -1;
    f32 mCashRange = 100.0f;
};

class uCnsTinyIK : public uConstraint {
    KZ_DTI_DECLARE(uCnsTinyIK)
public:
    // mAttr bits.
    enum : u32 {
        ATTR_EFF_POS = 1u << 0,
        ATTR_MEASURE = 1u << 1,
        ATTR_FLIP_MIDDLE = 1u << 2,
        ATTR_FLIP_END = 1u << 3,
        ATTR_NO_RESIST = 1u << 4,
        ATTR_GROUND = 1u << 8,
        ATTR_FIT = 1u << 9,
    };
    // State word bits above the two side axes (bits 0-2, 3-5).
    enum : u32 {
        STATE_COMPRESSED = 1u << 6,
        STATE_STRETCHED = 1u << 7,
        STATE_LINKED = 1u << 8,
        STATE_SOLVED = 1u << 9,
        STATE_CACHE_REFRESHED = 1u << 10,
    };
    using PostSolve = void (*)(void* object, uCnsTinyIK* constraint);

    uCnsTinyIK();
    ~uCnsTinyIK() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpResource; }
    // Binds without the class test (the reflected setter).
    void bindResource(rCnsTinyIK* resource);

    // The axis code of up x direction (0 when either names no axis or both
    // name the same one).
    static u32 sideAxis(u32 direction, u32 up);
    // Turns from the identity toward q by t (not normalised again).
    static KzVector3 fastSlerp(const KzVector3& q, f32 t);
    // The shortest turn taking direction u to direction v.
    static KzVector3 arc(const KzVector3& u, const KzVector3& v);

    // Looks for the ground under t and may raise it; answers the ground
    // state (0 none near, 1 within the blend band, 2 on or below it).
    u32 checkGround(KzVector3& t);
    // Refills the cache of the cache owner (mpCashShareIK or this unit).
    void refreshGroundCache();

    // Mode word fields.
    u32 getAttr() const { return mMode & 0xFFF; }
    void setAttr(u32 v) { mMode = (mMode & ~0xFFFu) | (v & 0xFFF); }
    u32 getIKDir() const { return field(12, 3); }
    u32 getIKUp() const { return field(15, 3); }
    u32 getFitDir() const { return field(18, 3); }
    u32 getFitUp() const { return field(21, 3); }
    void setIKDir(u32 v);
    void setIKUp(u32 v);
    void setFitDir(u32 v);
    void setFitUp(u32 v);
    u32 getBlendMode() const { return field(24, 1); }
    void setBlendMode(u32 v) { setField(24, 1, v); }
    u32 getJntRotMode() const { return field(25, 1); }
    void setJntRotMode(u32 v) { setField(25, 1, v); }
    u32 getEffRotMode() const { return field(26, 2); }
    void setEffRotMode(u32 v) { setField(26, 2, v); }
    u32 getFitMode() const { return field(28, 2); }
    void setFitMode(u32 v) { setField(28, 2, v); }
    u32 getFitBlendMode() const { return field(30, 2); }
    void setFitBlendMode(u32 v) { setField(30, 2, v); }
    u32 getIKSide() const { return mState & 7; }
    u32 getFitSide() const { return (mState >> 3) & 7; }
    // Stores the number and links the chain again.
    void setJointNo(u32 index, u32 no);
    void setPostSolve(void* object, PostSolve function) {
        mpPostSolveObject = object;
        mpPostSolve = function;
    }

    u32 mMode = 0x17E9E000;
    u8 mJointNo[4] = {255, 255, 255, 255};
    f32 m3BonePullResist = 1.0f;
    f32 m3BonePushResist = 1.0f;
    u32 mCollisionMode = 0;
    f32 mGroundOffset = 10.0f;
    f32 mGroundBlendDist = 10.0f;
    f32 mCheckGroundLengthUpper = 100.0f;
    f32 mCheckGroundLengthLower = 100.0f;
    sCollision::Param mCollisionParam;
    u32 mCashTargetJntNo = 255;
    f32 mCashRange = 100.0f;
    KzVector3 mEffPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mPos[4] = {};
    KzVector3 mGroundNormal{0.0f, 1.0f, 0.0f, 0.0f};
    sCollision::PoolArray mGroundCache;
    sCollision::TriangleInfo mLastHit;
    u32 mChainLength = 0;
    f32 mBoneLength[3] = {0.0f, 0.0f, 0.0f};
    f32 mGroundDistance = 0.0f;
    u32 mGroundState = 0;
    f32 mGroundLevel = 0.0f;
    f32 mFitBlendRate = 0.0f;
    uCnsTinyIK* mpCashShareIK = nullptr;
    rCnsTinyIK* mpResource = nullptr;
    void* mpPostSolveObject = nullptr;
    PostSolve mpPostSolve = nullptr;
    u32 mState = 0;

private:
    u32 field(u32 shift, u32 bits) const { return (mMode >> shift) & ((1u << bits) - 1); }
    void setField(u32 shift, u32 bits, u32 v) {
        const u32 mask = ((1u << bits) - 1) << shift;
        mMode = (mMode & ~mask) | ((v << shift) & mask);
    }
    void updateSideAxes();
    // The joints of the chain as far as the model has them (0 to 4).
    u32 resolveChain(uModel* model, uModel::Joint** joints) const;
    void solveChain(uModel* model, uModel::Joint** joints, u32 count);
    void postSolve(uModel* model, uModel::Joint** joints, u32 n, const KzVector3& pole);
    void applyPose(uModel* model, uModel::Joint** joints, u32 n, const KzVector3& pole);
    void blendResult(uModel* model, uModel::Joint** joints, u32 n);

    KzObject* getResourceObject() { return mpResource; }
    void setResourceObject(KzObject* o) {
        bindResource(o && o->isKindOf(rCnsTinyIK::DTI) ? static_cast<rCnsTinyIK*>(o) : nullptr);
    }
    u32 getJointNoProperty(u32 i) { return i < 4 ? mJointNo[i] : 255; }
    void setJointNoProperty(u32 v, u32 i) { setJointNo(i, v); }
    u32 getJointNoCount() { return 4; }
    void setJointNoCount(u32) {}
    u32 getIKDirProperty() { return getIKDir(); }
    void setIKDirProperty(u32 v) { setIKDir(v); }
    u32 getIKUpProperty() { return getIKUp(); }
    void setIKUpProperty(u32 v) { setIKUp(v); }
    u32 getFitDirProperty() { return getFitDir(); }
    void setFitDirProperty(u32 v) { setFitDir(v); }
    u32 getFitUpProperty() { return getFitUp(); }
    void setFitUpProperty(u32 v) { setFitUp(v); }
    u32 getAttrProperty() { return getAttr(); }
    void setAttrProperty(u32 v) { setAttr(v); }
    u32 getBlendModeProperty() { return getBlendMode(); }
    void setBlendModeProperty(u32 v) { setBlendMode(v); }
    u32 getJntRotModeProperty() { return getJntRotMode(); }
    void setJntRotModeProperty(u32 v) { setJntRotMode(v); }
    u32 getEffRotModeProperty() { return getEffRotMode(); }
    void setEffRotModeProperty(u32 v) { setEffRotMode(v); }
    u32 getFitModeProperty() { return getFitMode(); }
    void setFitModeProperty(u32 v) { setFitMode(v); }
    u32 getFitBlendModeProperty() { return getFitBlendMode(); }
    void setFitBlendModeProperty(u32 v) { setFitBlendMode(v); }
};
