#include "prog/game/chara/cFightHitInfo.h"

KZ_DTI_DEFINE(cFightHitInfo, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

cFightHitInfo::cFightHitInfo() = default;

void cFightHitInfo::copyFrom(const cFightHitInfo& other) {
    if (&other == this) return;
    mPos = other.mPos;
    mAttackDir = other.mAttackDir;
    mDir = other.mDir;
    mpAttacker = other.mpAttacker;
    mpSource = other.mpSource;
    mJointNo = other.mJointNo;
    mNodeNo = other.mNodeNo;
    mAttackKey = other.mAttackKey;
    mAttackSub = other.mAttackSub;
    mEffectFlags = other.mEffectFlags;
    mFlagByte = other.mFlagByte;
    mHitKind = other.mHitKind;
    for (u32 i = 0; i < 5; ++i) mValues[i] = other.mValues[i];
    mValue6 = other.mValue6;
    mMoreValue = other.mMoreValue;
    mPartnerRate = other.mPartnerRate;
    mAttackInfo = other.mAttackInfo;
}

f32* cFightHitInfo::summedValue(u32 i) {
    switch (i) {
        case 0: return &mValues[0];
        case 1: return &mValues[1];
        case 2: return &mValues[3];
        case 3: return &mValues[4];
        default: return &mMoreValue;
    }
}
