#pragma once
// sCollision::Param: what a world query may hit and how it reports hits.
// Callers build one on the stack with the standard arguments, change the few
// fields they need and pass its address; sliding moves work on a copy.
//
//   sCollision::Param param(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, 1);
//   param.setFilter(kinds, sCollision::getInstance()->mNoAttribute, groups, 0);
//   param.setCallback(me, &onHit, nullptr);
#include "engine/collision/sCollision.h"

class sCollision::Param : public KzObject {
    KZ_DTI_DECLARE(Param)
public:
    // The hit callbacks: (owner, hit, argument) and (owner, cast record,
    // hit, argument); the veto: (owner, candidate hit, argument) -> keep.
    using HitCallback = void (*)(KzObject* owner, SbcInfo* hit, void* arg);
    using HitCallback3 = void (*)(KzObject* owner, void* cast, SbcInfo* hit, void* arg);
    using FilterCallback = bool (*)(KzObject* owner, SbcInfo* candidate, void* arg);

    // Bits of mFlags beyond the classification mode.
    enum : u32 {
        FLAG_SNAP = 0x10000000u,
        FLAG_DISTANCE_LIMIT = 0x20000000u,
        FLAG_OWN_NORMAL = 0x40000000u,
        FLAG_STEP = 0x80000000u,
    };

    // Arguments 3, 4, 6 and 7 are not used; every caller passes
    // (0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, 1).
    Param(u32 kindMask = 0x7FFFFFFF, u32 attrFilter = 0x3FFFFFFF, u32 unused3 = 0, u32 unused4 = 0, u32 count = 10,
          u32 unused6 = 0, u32 unused7 = 1, u32 groupMask = 1, u32 flags = 0, u32 landingFix = 1);
    // A copy keeps everything; the fourth components restart at 0.
    Param(const Param& other);
    // Keeps the destination's mIgnoreOwner, mHitCallback3 and mRecheck.
    Param& operator=(const Param& other);

    void setFilter(u32 kindMask, u32 attrFilter, u32 groupMask, u32 ignored);
    void setCallback(KzObject* owner, HitCallback callback, void* arg);
    // With keep31, bit 31 of the old flags stays.
    void setFlags(u32 value, bool keep31);
    void setDistanceLimit(f32 minDot, f32 minDistance);
    void setMode(u32 flags, u32 count, u8 landingFix, u8 recheck);
    void setWalkMode(bool step, f32 stepDot);
    void setHalfMode();
    f32* getVolumeBox() { return mVolumeBox[0]; }
    f32* getVolumeSphere() { return mVolumeSphere; }
    f32* getVolumeSweep() { return mVolumeSweep; }
    bool isVolumeBox() const { return mVolumeKind == 1; }
    bool isVolumeSphere() const { return mVolumeKind == 2; }
    // The two-argument callback when set, else the three-argument one;
    // nothing without an owner.
    void invokeCallback(void* cast, SbcInfo* hit) const;
    // The veto; true without a veto owner.
    bool acceptCandidate(SbcInfo* candidate) const {
        return !mFilterOwner || !mFilterCallback || mFilterCallback(mFilterOwner, candidate, mFilterArg);
    }

    u32 mKindMask;
    u32 mGroupMask;
    u32 mAttrFilter;
    u32 mIgnoreOwner = 0;
    u32 mSources = 15;
    KzObject* mOwner = nullptr;
    HitCallback mHitCallback = nullptr;
    HitCallback3 mHitCallback3 = nullptr;
    void* mCallbackArg = nullptr;
    KzObject* mFilterOwner = nullptr;
    FilterCallback mFilterCallback = nullptr;
    void* mFilterArg = nullptr;
    u32 mIgnoreMode = 0;
    void* mIgnoreObject = nullptr;
    void* mIgnoreLeaf = nullptr;
    u8 mParallelEdges = 0;
    u32 mFlags;
    u32 mCount;
    u32 mRetries = 3;
    f32 mSkin = 0.1f;
    f32 mAux0 = 0.0f;
    f32 mAux1 = 0.0f;
    f32 mAux2 = 0.001f;
    f32 mAux3 = 5.0f;
    f32 mMinMoveDot = 0.1f;
    f32 mMinMoveSq = 0.25f;
    f32 mStepDot = 0.0f;
    u32 mVolumeKind = 0;
    f32 mVolumeBox[2][4] = {};
    f32 mVolumeSphere[4] = {};
    f32 mVolumeSweep[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    u8 mSlopeAsWall = 0;
    u8 mFloorSnapSwitch = 0;
    u8 mWallSnap = 0;
    u8 mLandingFix;
    u8 mWallSlide = 0;
    u8 mWallSlideAttr = 0;
    u8 mRecheck = 0;
    u8 mBackfaceCull = 1;
    u8 mFilterSet = 1;
    u8 mWalkSkin = 1;
    u8 mInvertRecordFlag = 0;
    u8 mEndSnap = 1;

private:
    void copyFields(const Param& other);
};
