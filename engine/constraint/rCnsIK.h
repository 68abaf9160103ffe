#pragma once
// rCnsIK ("ik"): the authored settings of an IK constraint (uCnsIK): up to 16
// chain entries with their arcs and length corrections, the axis codes
// (0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, 5 -Z), the effector and joint limits, the
// ground check, the target joints and the effector control. The file is one
// rCnsIK in the binary object form with format number 4; what it carries is
// exactly the reflected list, so the list is the file format. Angles are in
// degrees except mLimitCoordOffset (radians).
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/model/uConstraint.h"

class rCnsIK : public rConstraint {
    KZ_DTI_DECLARE(rCnsIK)
public:
    static constexpr u16 FORMAT = 4;
    static constexpr u32 JOINT_MAX = 16;

    class JointInfo : public KzObject {
        KZ_DTI_DECLARE(JointInfo)
    public:
        void createProperty(KzPropertyList* list) override;

        s32 mJntNo = -1;
        f32 mRotMin = 0.0f;
        f32 mRotMax = 0.0f;
        bool mReverse = false;
        f32 mOffset = 0.0f;
        f32 mScaleOffset = 1.0f;
    };

    rCnsIK();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "ik"; }
    // A file of another tag, version or format number changes nothing.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void copyFromUnit(const uConstraint*) override {}
    // Every reflected setting (not m3BoneFixedBlend, which files do not hold).
    void copySettings(const rCnsIK& other);

    bool mUseScale = true;
    s32 mJointNum = 3;
    JointInfo mJoint[JOINT_MAX];
    s32 mDir = 4;
    s32 mUp = 2;
    s32 mFitDir = 1;
    s32 mFitUp = 2;
    bool mEffectorLimitEnable = false;
    f32 mEffPitchMin = -90.0f;
    f32 mEffPitchMax = 90.0f;
    f32 mEffRotMin = -180.0f;
    f32 mEffRotMax = 180.0f;
    f32 mEffDistMin = 0.0f;
    f32 mEffDistMax = 100.0f;
    bool mJointLimitEnable = false;
    bool mCollisionEnable = false;
    f32 mHeelOffset = 10.0f;
    f32 mHeelHeight = 0.0f;
    bool mFit = true;
    f32 mCheckGroundLengthUpper = 100.0f;
    f32 mCheckGroundLengthLower = 30.0f;
    f32 mGroundLevel = -100000000.0f;
    bool mGroundDistAdapt = false;
    s32 mEffLimitMode = 0;
    s32 mJointLimitMode = 0;
    s32 mCollisionMode = 0;
    s32 mEffectorBehavior = 0;
    s32 mLimitCoord = 0;
    KzVector3 mLimitCoordOffset{0.0f, 0.0f, 0.0f, 0.0f};
    bool mEffectorTargetModel = false;
    u32 mEffectorTargetJointNo = 0;
    bool mEffectorTargetModelEnable = false;
    bool mUpVectorTargetModel = false;
    u32 mUpVectorTargetJointNo = 0;
    bool mUpVectorTargetModelEnable = false;
    u32 mEffectorControl = 0;
    KzMatrix mOffsetMat = KzMatrix::identity();
    s32 mCenterRefJntNo = -1;
    f32 mCenterPosOffset[3] = {0.0f, 0.0f, 0.0f};
    f32 mTransScale[3] = {0.0f, 0.0f, 0.0f};
    bool m3BoneFixedBlend = false;
};
