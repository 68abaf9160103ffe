#pragma once
// Look-at controllers on top of the animation.
//
// cNeckControl spreads a horizontal and a vertical turn over up to eight
// neck and head joints: it follows a target character's joint or a fixed
// point at a limited turning speed, keeps within the joints' summed limits,
// waits or returns to rest when the target leaves the search range, and
// blends back to the animated pose over a given time. The turn is shared
// joint by joint: each joint's turn start ratio releases that share of the
// limits of it and the joints before it, so the head turns first and the
// neck joins in as the angle grows.
//
// cNeckControlOne turns a single joint toward a target with separate
// horizontal and vertical speeds, limits and dead zones (in degrees), and
// eases back when switched off.
//
// Both register themselves as the constraint of the joints they drive; the
// model calls applyJoint with each such joint during its joint update, and
// the owner calls update once a frame before that.
#include <vector>

#include "engine/core/KzMatrix.h"
#include "engine/model/uModel.h"
#include "prog/system/utility/tiny_timer.h"

// A value eased from one number to another over a duration (cosine easing).
struct cNeckEase {
    f32 from = 0.0f, to = 0.0f, time = 0.0f, duration = 0.0f;
    void start(f32 a, f32 b, f32 length) { from = a, to = b, time = 0.0f, duration = length; }
    f32 advance(f32 dt);
    bool done() const { return time >= duration; }
};

class cNeckControl : public uModel::Constraint {
    KZ_DTI_DECLARE(cNeckControl)
public:
    static constexpr u32 JOINT_MAX = 8;
    static constexpr f32 NO_POINT = 10000.0f;
    enum : u32 { MODE_NONE, MODE_CHARA, MODE_POINT };
    enum : u32 { SEARCH_OFF, SEARCH_ARMED, SEARCH_WAITING };

    class NeckControlInfo : public KzObject {
        KZ_DTI_DECLARE(NeckControlInfo)
    public:
        NeckControlInfo() = default;
        NeckControlInfo(bool active, u32 bone, f32 up, f32 down, f32 left, f32 right, f32 ratio)
            : mActive(active), mBoneNo(bone), mLimitUp(up), mLimitDown(down), mLimitLeft(left), mLimitRight(right),
              mTurnStartRatio(ratio) {}
        bool mActive = false;
        u32 mBoneNo = 0;
        f32 mLimitUp = 0.0f, mLimitDown = 0.0f, mLimitLeft = 0.0f, mLimitRight = 0.0f;
        f32 mTurnStartRatio = 0.0f;
    };

    cNeckControl() = default;
    ~cNeckControl() override;
    void createProperty(KzPropertyList* list) override;

    void solve(uModel::Joint* joint, uModel*) override { applyJoint(joint); }
    u32 getDependJointNum() override { return 0; }
    uModel::Joint* getDependJoint(u32) override { return nullptr; }
    uConstraint* getParent() override { return nullptr; }
    Constraint* getNext() override { return nullptr; }
    Constraint* getPrev() override { return nullptr; }

    // Records past the eighth are not taken.
    void setup(uModel* owner, const NeckControlInfo* records, u32 count, const KzVector3& eyeOffset, f32 stareRatio);
    void setEnable(bool on, f32 seconds);
    void setTarget(uModel* chara, f32 seconds);
    void setTargetPosition(const KzVector3& point, f32 seconds);
    void setMode(u32 mode) {
        if (mode < 3) mMode = mode;
    }
    // Which joint of a followed character the look aims at, and the offset in
    // that joint's frame; the mode and any blend stay as they are, so an owner
    // can choose the joint before it has anyone to follow.
    void setTargetJoint(uModel* chara, s32 bone, const KzVector3& offset) {
        mpTarget = chara, mTargetBone = bone, mOffset = offset;
    }
    void setTurnSpeed(f32 speed, f32 small) { mTurnSpeed = speed, mSmallTurn = small; }
    void setSearchAngles(f32 up, f32 down, f32 left, f32 right) {
        mSearchUp = up, mSearchDown = down, mSearchLeft = left, mSearchRight = right;
    }
    void armSearch(f32 wait) { mSearchState = SEARCH_ARMED, mSearchWait = wait; }
    void update(f32 seconds);
    void applyJoint(uModel::Joint* joint);

    // The turn that moves toward a difference this frame.
    f32 turnStep(f32 diff) const;
    // Shares the totals over the joints' angle pairs.
    void distribute(f32 horizontal, f32 vertical);

    u32 getJointCount() const { return mJointCount; }
    f32 getJointHorizontal(u32 i) const { return i < mPairs.size() ? mPairs[i].h : 0.0f; }
    f32 getJointVertical(u32 i) const { return i < mPairs.size() ? mPairs[i].v : 0.0f; }
    f32 getHorizontal() const { return mHorizontal; }
    f32 getVertical() const { return mVertical; }
    u32 getInterpStep() const { return mInterpStep; }
    u32 getMode() const { return mMode; }
    uModel* getTarget() const { return mpTarget; }
    s32 getTargetBone() const { return mTargetBone; }
    bool isActive() const { return mActive; }
    const KzVector3& getEyeOrigin() const { return mEyeOrigin; }

    f32 mStareRatio = 1.0f;

private:
    struct Pair {
        f32 v = 0.0f, h = 0.0f;
    };
    void requestBlend(f32 seconds) { mInterpStep = 1, mBlendSeconds = seconds, mMarker = -1.0f; }
    bool hasPoint(const KzVector3& p) const { return !(p.x == NO_POINT && p.y == NO_POINT && p.z == NO_POINT); }
    void eyeFromFirstJoint();
    // The limit sums shown in degrees; writing any of them only sums the limits again.
    f32 getLimitUpDeg() const { return mLimitUp * 57.295776f; }
    f32 getLimitDownDeg() const { return mLimitDown * 57.295776f; }
    f32 getLimitLeftDeg() const { return mLimitLeft * 57.295776f; }
    f32 getLimitRightDeg() const { return mLimitRight * 57.295776f; }
    void resumLimits(f32);
    KzObject* getRecordObject(u32 i) const { return i < mRecords.size() ? const_cast<NeckControlInfo*>(&mRecords[i]) : nullptr; }
    u32 getRecordCount() const { return static_cast<u32>(mRecords.size()); }
    u32 getModeProperty() const { return mMode; }

    uModel* mpOwner = nullptr;
    u32 mMode = MODE_NONE;
    uModel* mpTarget = nullptr;
    s32 mTargetBone = 0;
    KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mTargetPos{NO_POINT, NO_POINT, NO_POINT, 0.0f};
    std::vector<NeckControlInfo> mRecords;
    std::vector<Pair> mPairs;
    f32 mVerticalTotal = 0.0f, mHorizontalTotal = 0.0f;
    u32 mJointCount = 0;
    bool mActive = false;
    cNeckEase mEaseH, mEaseV;
    u32 mInterpStep = 0;
    f32 mBlendSeconds = 0.0f;
    f32 mMarker = 0.0f;
    f32 mTurnSpeed = 0.0f, mSmallTurn = 0.0f;
    cGameTimer mSearchTimer;
    u32 mSearchState = SEARCH_OFF;
    f32 mSearchWait = 0.0f;
    f32 mHorizontal = 0.0f, mVertical = 0.0f;
    f32 mLimitUp = 0.0f, mLimitDown = 0.0f, mLimitLeft = 0.0f, mLimitRight = 0.0f;
    f32 mSearchUp = 0.0f, mSearchDown = 0.0f, mSearchLeft = 0.0f, mSearchRight = 0.0f;
    KzVector3 mEyeOffset{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mEyeOrigin{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mEyeTarget{0.0f, 0.0f, 0.0f, 0.0f};
};

class cNeckControlOne : public uModel::Constraint {
    KZ_DTI_DECLARE(cNeckControlOne)
public:
    enum : u32 { STATUS_ATTACHED = 0x1, STATUS_ACTIVE = 0x2, STATUS_TURNED = 0x4, STATUS_EASING = 0x8 };
    enum : u32 { TARGET_UNIT = 1, TARGET_POINT = 2 };

    void createProperty(KzPropertyList* list) override;
    void solve(uModel::Joint* joint, uModel*) override { applyJoint(joint); }
    u32 getDependJointNum() override { return 0; }
    uModel::Joint* getDependJoint(u32) override { return nullptr; }
    uConstraint* getParent() override { return nullptr; }
    Constraint* getNext() override { return nullptr; }
    Constraint* getPrev() override { return nullptr; }

    virtual void attach();
    virtual void update();
    virtual void updateTargetPoints();
    virtual bool isIdle() const { return !mpOwner || !(mStatus & STATUS_ATTACHED); }
    void setActive(bool on, f32 seconds);
    void toggleActive() { setActive(!(mStatus & STATUS_ACTIVE), 1.0f); }
    void toggleActiveNoInterpolate() { setActive(!(mStatus & STATUS_ACTIVE), 0.0f); }
    void setTargetMode(u32 mode) { mTargetMode = mode; }
    void applyJoint(uModel::Joint* joint);

    u32 mAxisMode = 0;
    uModel* mpOwner = nullptr;
    u32 mStartBone = 0;
    KzVector3 mStartOffset{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mMaxLeft = 0.0f, mMaxRight = 0.0f, mMaxUp = 0.0f, mMaxDown = 0.0f;
    f32 mSpeedH = 0.0f, mSpeedV = 0.0f;
    f32 mDeadZoneH = 0.0f, mDeadZoneV = 0.0f;  // degrees
    u32 mTargetMode = 0;
    uModel* mpTargetUnit = nullptr;
    u32 mGazeBone = 0;
    KzVector3 mTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mGazeOffset{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mStatus = 0;
    u32 mFlag = 0;
    KzVector3 mStartPoint{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mTargetPoint{0.0f, 0.0f, 0.0f, 0.0f};
    KzMatrix mReference = KzMatrix::identity();
    f32 mAngleH = 0.0f, mAngleV = 0.0f;
    f32 mDiffH = 0.0f, mDiffV = 0.0f;

private:
    u32 getAxisModeProperty() const { return mAxisMode; }
    void setAxisModeProperty(u32 mode) { mAxisMode = mode; }
    u32 getTargetModeProperty() const { return mTargetMode; }
    cNeckEase mEaseH, mEaseV;
};
