#include "engine/collision/sCollisionParam.h"

KZ_DTI_DEFINE_NAMED(sCollision::Param, "sCollision::Param", KzObject, 0, 0, true);

sCollision::Param::Param(u32 kindMask, u32 attrFilter, u32, u32, u32 count, u32, u32, u32 groupMask, u32 flags,
                         u32 landingFix)
    : mKindMask(kindMask),
      mGroupMask(groupMask),
      mAttrFilter(attrFilter),
      mFlags(flags),
      mCount(count),
      mLandingFix(static_cast<u8>(landingFix)) {
    mVolumeBox[0][3] = 0.0f;
    mVolumeBox[1][3] = 0.0f;
}

void sCollision::Param::copyFields(const Param& o) {
    mKindMask = o.mKindMask;
    mGroupMask = o.mGroupMask;
    mAttrFilter = o.mAttrFilter;
    mSources = o.mSources;
    mOwner = o.mOwner;
    mHitCallback = o.mHitCallback;
    mCallbackArg = o.mCallbackArg;
    mFilterOwner = o.mFilterOwner;
    mFilterCallback = o.mFilterCallback;
    mFilterArg = o.mFilterArg;
    mIgnoreMode = o.mIgnoreMode;
    mIgnoreObject = o.mIgnoreObject;
    mIgnoreLeaf = o.mIgnoreLeaf;
    mParallelEdges = o.mParallelEdges;
    mFlags = o.mFlags;
    mCount = o.mCount;
    mRetries = o.mRetries;
    mSkin = o.mSkin;
    mAux0 = o.mAux0;
    mAux1 = o.mAux1;
    mAux2 = o.mAux2;
    mAux3 = o.mAux3;
    mMinMoveDot = o.mMinMoveDot;
    mMinMoveSq = o.mMinMoveSq;
    mStepDot = o.mStepDot;
    mVolumeKind = o.mVolumeKind;
    for (u32 i = 0; i < 3; ++i) {
        mVolumeBox[0][i] = o.mVolumeBox[0][i];
        mVolumeBox[1][i] = o.mVolumeBox[1][i];
        mVolumeSweep[i] = o.mVolumeSweep[i];
    }
    mVolumeBox[0][3] = 0.0f;
    mVolumeBox[1][3] = 0.0f;
    mVolumeSweep[3] = 0.0f;
    for (u32 i = 0; i < 4; ++i) mVolumeSphere[i] = o.mVolumeSphere[i];
    mSlopeAsWall = o.mSlopeAsWall;
    mFloorSnapSwitch = o.mFloorSnapSwitch;
    mWallSnap = o.mWallSnap;
    mLandingFix = o.mLandingFix;
    mWallSlide = o.mWallSlide;
    mWallSlideAttr = o.mWallSlideAttr;
    mBackfaceCull = o.mBackfaceCull;
    mFilterSet = o.mFilterSet;
    mWalkSkin = o.mWalkSkin;
    mInvertRecordFlag = o.mInvertRecordFlag;
    mEndSnap = o.mEndSnap;
}

sCollision::Param::Param(const Param& other)
    : KzObject(other), mIgnoreOwner(other.mIgnoreOwner), mHitCallback3(other.mHitCallback3), mRecheck(other.mRecheck) {
    copyFields(other);
}

sCollision::Param& sCollision::Param::operator=(const Param& other) {
    if (this != &other) copyFields(other);
    return *this;
}

void sCollision::Param::setFilter(u32 kindMask, u32 attrFilter, u32 groupMask, u32) {
    mKindMask = kindMask;
    mAttrFilter = attrFilter;
    mGroupMask = groupMask;
    mFilterSet = 1;
}

void sCollision::Param::setCallback(KzObject* owner, HitCallback callback, void* arg) {
    mOwner = owner;
    mHitCallback = callback;
    mCallbackArg = arg;
}

void sCollision::Param::setFlags(u32 value, bool keep31) {
    mFlags = (keep31 && (mFlags & FLAG_STEP)) ? (value | FLAG_STEP) : value;
}

void sCollision::Param::setDistanceLimit(f32 minDot, f32 minDistance) {
    mFlags |= FLAG_DISTANCE_LIMIT;
    mMinMoveDot = minDot;
    mMinMoveSq = minDistance * minDistance;
}

void sCollision::Param::setMode(u32 flags, u32 count, u8 landingFix, u8 recheck) {
    mFlags = flags;
    mCount = count;
    mLandingFix = landingFix;
    mRecheck = recheck;
}

void sCollision::Param::setWalkMode(bool step, f32 stepDot) {
    mFlags |= FLAG_STEP;
    if (step) {
        mFlags |= FLAG_OWN_NORMAL;
        mWallSlide = 0;
    } else {
        mWallSlide = 1;
    }
    mWallSlideAttr = 0;
    mAux3 = 0.0f;
    mSkin = 0.1f;
    mStepDot = stepDot;
}

void sCollision::Param::setHalfMode() {
    mFlags = 4;
    mSkin = 0.1f;
}

void sCollision::Param::invokeCallback(void* cast, SbcInfo* hit) const {
    if (!mOwner) return;
    if (mHitCallback) mHitCallback(mOwner, hit, mCallbackArg);
    else if (mHitCallback3) mHitCallback3(mOwner, cast, hit, mCallbackArg);
}
