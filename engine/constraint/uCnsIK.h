#pragma once
// uCnsIK bends a chain of three or four joints so that its last joint, the
// effector, reaches a target: an outside position, a joint of another model,
// or where the effector already is (reshaped by the effector control), with
// a pole from an up-vector target or chosen by the chain, optional effector
// and joint arcs, and a ground probe under the effector that lifts it onto
// the ground and turns it to the slope.
//
// The unit links itself to the chain's first joint: that visit of the
// model's joint pass solves the whole chain (it recomputes the later joints'
// world matrices from their local values, since the pass has not reached
// them yet) and stores each joint's new world matrix; every further joint
// has an embedded uCnsJoint linked to it that writes its matrix when the
// pass reaches it. A frame whose solve is refused writes nothing.
//
// Axis codes: 0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, 5 -Z (rows of a joint's world
// matrix). Angles are in degrees unless said. "IK Status" bits: 1 effector on
// the ground, 2 target out of reach, 4 ground within heel height, 8 ground
// fit blended.
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/constraint/rCnsIK.h"
#include "engine/core/KzMatrix.h"
#include "engine/model/uConstraint.h"

class uCnsIK : public uConstraint {
    KZ_DTI_DECLARE(uCnsIK)
public:
    static constexpr u32 JOINT_MAX = 4;
    enum : u32 { STATUS_ON_GROUND = 1, STATUS_OUT_OF_REACH = 2, STATUS_NEAR_GROUND = 4, STATUS_FIT_BLENDED = 8 };

    class JointInfo;

    // The constraint each chain joint after the first is linked by.
    class uCnsJoint : public uConstraint {
        KZ_DTI_DECLARE(uCnsJoint)
    public:
        void createProperty(KzPropertyList* list) override;
        void solve(uModel::Joint* joint, uModel* model) override;
        void applyResource(cResource*) override {}
        cResource* getResource() override { return nullptr; }

        uCnsIK* mpOwner = nullptr;
        JointInfo* mpJointInfo = nullptr;
        bool mIsEffector = false;
    };

    class JointInfo : public KzObject {
        KZ_DTI_DECLARE(JointInfo)
    public:
        JointInfo();
        ~JointInfo() override;
        void createProperty(KzPropertyList* list) override;
        // Stores the number (a negative one becomes -1), links this entry's
        // constraint to that joint when the owner has a model, and has the
        // owner count its chain again.
        bool setJointNo(s32 no);

        KzMatrix mIKFrame = KzMatrix::identity();
        KzMatrix mSolvedFrame = KzMatrix::identity();
        KzMatrix mNewWorldMat = KzMatrix::identity();
        KzMatrix mNewLocalMat = KzMatrix::identity();
        KzMatrix mSolveRot = KzMatrix::identity();
        KzMatrix mFrameOffset = KzMatrix::identity();
        KzVector3 mScaleVec{1.0f, 1.0f, 1.0f, 0.0f};
        f32 mAxisScale = 1.0f;
        f32 mOffset = 0.0f;
        f32 mScaleOffset = 1.0f;
        s32 mJntNo = -1;
        uCnsJoint mCnsJoint;
        uModel::Joint* mpJoint = nullptr;
        uCnsIK* mpOwner = nullptr;
        KzVector3 mLimitMemory{0.0f, 0.0f, 0.0f, 0.0f};
        s32 mIndex = 0;
        f32 mLen = 0.0f;
        bool mIsLimited = false;
        f32 mRotMin = -90.0f;
        f32 mRotMax = 90.0f;
        bool mReverse = false;

    private:
        s32 getJntNoProperty() const { return mJntNo; }
        void setJntNoProperty(s32 v) { setJointNo(v); }
    };

    uCnsIK();
    ~uCnsIK() override;

    void createProperty(KzPropertyList* list) override;
    const char* getName() override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    u32 getDependJointNum() override;
    uModel::Joint* getDependJoint(u32 index) override;
    void setPriority(u32 priority) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpCnsIKRes; }
    void bindModel(uModel* model) override;
    void bindJoints(uModel::Joint* joints, u32 count);

    // The arc and target limits and the ground probe; a derived constraint
    // may replace them. limitJoint clamps the X row of m to the arc
    // [start, end] (degrees) measured in the frame's XY plane; true when it
    // clamped. memory, when given, keeps the arc end the joint left through.
    virtual bool limitJoint(KzMatrix& m, const KzMatrix& frame, f32 start, f32 end, KzVector3* memory);
    virtual bool limitEffector(KzMatrix& g, KzVector3& d, KzVector3& t, const KzVector3& ref, KzVector3* memory,
                               const KzMatrix& limitFrame, f32 pitchMin, f32 pitchMax, f32 rotMin, f32 rotMax,
                               f32 distMin, f32 distMax);
    // 0 no ground within heel height, 1 target at or below the ground (it is
    // lifted onto it), 2 ground within heel height.
    virtual u32 checkGround(KzVector3& position, sCollision::TriangleInfo& hit);
    virtual void createCollisionProperty(KzPropertyList* list);

    // The chain steps (uCnsIKSolve.cpp).
    bool prepareChain(uModel* model, JointInfo* entries, u32 count, s32 dir, s32 up);
    // False when the chain has no triangle to solve this frame.
    bool solve2Bone(JointInfo& j0, JointInfo& j1, JointInfo& j2, const KzVector3& d, const KzMatrix& g,
                    const KzMatrix& limitFrame);
    bool solve3Bone(JointInfo& j0, JointInfo& j1, JointInfo& j2, JointInfo& j3, const KzVector3& d,
                    const KzMatrix& g, const KzMatrix& limitFrame);
    void applyChain(uModel* model, JointInfo* entries, u32 count);
    // The effector's joint constraint: the orientation it is given.
    void solveEffector(uModel::Joint* joint, uModel* model, JointInfo& entry);

    // The chain counted again: leading entries with a joint number.
    void recount();
    // Whether the used entries name pairwise different joints.
    bool hasDistinctJoints() const;
    u32 getStatus() const { return mStatus; }
    KzMatrix getEffectorRot() const;
    void setEffectorRot(const KzMatrix& m) { mEffectorRot = m; }
    void setEffectorTargetModel(uModel* model);
    void setUpVectorTargetModel(uModel* model);

    KzMatrix mEffectorRot = KzMatrix::identity();
    KzVector3 mLimitMemory{0.0f, 0.0f, 0.0f, 0.0f};
    rCnsIK* mpCnsIKRes = nullptr;
    u32 mStatus = 0;
    s32 mJointNum = 3;
    s32 mEffNo = 2;
    s32 mGroundHit = 0;
    sCollision::TriangleInfo mHitInfo;
    bool mIsEffectorLimited = false;
    s32 mDir = 4;
    s32 mUp = 2;
    s32 mFitUp = 2;
    s32 mFitDir = 1;
    JointInfo mJointInfo[JOINT_MAX];
    bool mEffectorLimitEnable = false;
    f32 mEffPitchMin = -45.0f;
    f32 mEffPitchMax = 45.0f;
    f32 mEffDistMin = 20.0f;
    f32 mEffDistMax = 100.0f;
    f32 mEffRotMin = -90.0f;
    f32 mEffRotMax = 90.0f;
    bool mJointLimitEnable = false;
    bool mCollisionEnable = false;
    f32 mHeelOffset = 10.0f;
    f32 mHeelHeight = 10.0f;
    bool mFitHeel = true;
    bool mGroundDistAdapt = false;
    f32 mCheckUpper = 100.0f;
    f32 mCheckLower = 50.0f;
    KzVector3 mGroundNormal{0.0f, 1.0f, 0.0f, 0.0f};
    f32 mGroundDistance = 200.0f;
    f32 mGroundLevel = -100000000.0f;
    s32 mEffLimitMode = 0;
    s32 mJointLimitMode = 1;
    s32 mCollisionMode = 0;
    s32 mEffectorBehavior = 0;
    s32 mLimitCoord = 0;
    KzVector3 mLimitCoordOffset{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mEffectorControl = 0;
    KzMatrix mOffsetMat = KzMatrix::identity();
    KzVector3 mTransScale{1.0f, 1.0f, 1.0f, 0.0f};
    KzVector3 mCenterPosOffset{0.0f, 0.0f, 0.0f, 0.0f};
    s32 mCenterRefJntNo = -1;
    sCollision::Param mCollisionParam;
    f32 m3BoneBlendMin = 0.5f;
    f32 m3BoneBlendMax = 0.5f;
    f32 m3BoneDistMin = 0.0f;
    f32 m3BoneDistMax = 200.0f;
    f32 m3BoneHalfLength = 100.0f;
    bool m3BoneFixedBlend = false;
    KzVector3 mEffectorPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mUpVectorPos{0.0f, 0.0f, 0.0f, 0.0f};
    uModel* mpEffectorTargetModel = nullptr;
    u32 mEffectorTargetJointNo = 0;
    uModel* mpUpVectorTargetModel = nullptr;
    u32 mUpVectorTargetJointNo = 0;
    f32 mLastGroundHeight = 0.0f;
    bool mGroundAdaptLatch = false;
    bool mManipulateEffectorPos = false;
    bool mManipulateEffectorRot = false;
    bool mManipulateUpVector = false;
    bool mEffectorTargetModelEnable = false;
    bool mUpVectorTargetModelEnable = false;
    bool mUseScale = true;
    // Set by a solve that stored new matrices for the chain this frame; the
    // joint constraints write nothing without it.
    bool mSolved = false;
    // Set during a solve when an arc met a joint without an in-plane
    // direction; the frame is then not solved.
    bool mDegenerate = false;

private:
    KzObject* getResourceObject() { return mpCnsIKRes; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    KzObject* getJointInfoObject(u32 i) { return i < JOINT_MAX ? &mJointInfo[i] : nullptr; }
    void setJointInfoObject(KzObject* o, u32 i);
    u32 getJointInfoCount() { return JOINT_MAX; }
    void setJointInfoCount(u32) {}
    u32 getStatusProperty() { return mStatus; }
    const KzMatrix* getEffectorRotProperty(KzMatrix* s) {
        *s = getEffectorRot();
        return s;
    }
    void setEffectorRotProperty(const KzMatrix* m) { mEffectorRot = *m; }
    KzObject* getEffectorTargetModelObject() { return mpEffectorTargetModel; }
    void setEffectorTargetModelObject(KzObject* o);
    KzObject* getUpVectorTargetModelObject() { return mpUpVectorTargetModel; }
    void setUpVectorTargetModelObject(KzObject* o);
    u32 getEffectorTargetJointNoProperty() { return mEffectorTargetJointNo; }
    void setEffectorTargetJointNoProperty(u32 v) { mEffectorTargetJointNo = v; }
    u32 getUpVectorTargetJointNoProperty() { return mUpVectorTargetJointNo; }
    void setUpVectorTargetJointNoProperty(u32 v) { mUpVectorTargetJointNo = v; }
};
