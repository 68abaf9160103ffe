// The IK constraint's resource.
#include "engine/constraint/rCnsIK.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rCnsIK, rConstraint, 0, 0);
KZ_DTI_DEFINE(rCnsIK::JointInfo, KzObject, 0, 0);

void rCnsIK::JointInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mJntNo", 0, this, &mJntNo));
    list->add(P::field("mRotMin", 0, this, &mRotMin));
    list->add(P::field("mRotMax", 0, this, &mRotMax));
    list->add(P::field("mReverse", 0, this, &mReverse));
    list->add(P::field("mOffset", 0, this, &mOffset));
    list->add(P::field("mScaleOffset", 0, this, &mScaleOffset));
}

rCnsIK::rCnsIK() { setAttr(16); }

void rCnsIK::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    rConstraint::createProperty(list);
    list->add(P::field("mUseScale", 0, this, &mUseScale));
    list->add(P::field("mJointNum", 0, this, &mJointNum));
    list->add(P::array("mJoint", 0, this, mJoint, JOINT_MAX));
    list->add(P::field("mDir", 0, this, &mDir));
    list->add(P::field("mUp", 0, this, &mUp));
    list->add(P::field("mFitDir", 0, this, &mFitDir));
    list->add(P::field("mFitUp", 0, this, &mFitUp));
    list->add(P::field("mEffectorLimitEnable", 0, this, &mEffectorLimitEnable));
    list->add(P::field("mEffPitchMin", 0, this, &mEffPitchMin));
    list->add(P::field("mEffPitchMax", 0, this, &mEffPitchMax));
    list->add(P::field("mEffRotMin", 0, this, &mEffRotMin));
    list->add(P::field("mEffRotMax", 0, this, &mEffRotMax));
    list->add(P::field("mEffDistMin", 0, this, &mEffDistMin));
    list->add(P::field("mEffDistMax", 0, this, &mEffDistMax));
    list->add(P::field("mJointLimitEnable", 0, this, &mJointLimitEnable));
    list->add(P::field("mCollisionEnable", 0, this, &mCollisionEnable));
    list->add(P::field("mHeelOffset", 0, this, &mHeelOffset));
    list->add(P::field("mHeelHeight", 0, this, &mHeelHeight));
    list->add(P::field("mFit", 0, this, &mFit));
    list->add(P::field("mCheckGroundLengthUpper", 0, this, &mCheckGroundLengthUpper));
    list->add(P::field("mCheckGroundLengthLower", 0, this, &mCheckGroundLengthLower));
    list->add(P::field("mGroundLevel", 0, this, &mGroundLevel));
    list->add(P::field("mGroundDistAdapt", 0, this, &mGroundDistAdapt));
    list->add(P::field("mEffLimitMode", 0, this, &mEffLimitMode));
    list->add(P::field("mJointLimitMode", 0, this, &mJointLimitMode));
    list->add(P::field("mCollisionMode", 0, this, &mCollisionMode));
    list->add(P::field("mEffectorBehavior", 0, this, &mEffectorBehavior));
    list->add(P::field("mLimitCoord", 0, this, &mLimitCoord));
    list->add(P::field("mLimitCoordOffset", 0, this, &mLimitCoordOffset));
    list->add(P::field("mEffectorTargetModel", 0, this, &mEffectorTargetModel));
    list->add(P::field("mEffectorTargetJointNo", 0, this, &mEffectorTargetJointNo));
    list->add(P::field("mEffectorTargetModelEnable", 0, this, &mEffectorTargetModelEnable));
    list->add(P::field("mUpVectorTargetModel", 0, this, &mUpVectorTargetModel));
    list->add(P::field("mUpVectorTargetJointNo", 0, this, &mUpVectorTargetJointNo));
    list->add(P::field("mUpVectorTargetModelEnable", 0, this, &mUpVectorTargetModelEnable));
    list->add(P::field("mEffectorControl", 0, this, &mEffectorControl));
    list->add(P::field("mOffsetMat", 0, this, &mOffsetMat));
    list->add(P::field("mCenterRefJntNo", 0, this, &mCenterRefJntNo));
    list->add(P::field("mCenterPosOffset", P::TYPE_FLOAT3, 0, this, &mCenterPosOffset));
    list->add(P::field("mTransScale", P::TYPE_FLOAT3, 0, this, &mTransScale));
}

void rCnsIK::copySettings(const rCnsIK& o) {
    const bool fixedBlend = m3BoneFixedBlend;
    mID = o.mID, mPri = o.mPri;
    mUseScale = o.mUseScale, mJointNum = o.mJointNum;
    for (u32 i = 0; i < JOINT_MAX; ++i) {
        JointInfo& j = mJoint[i];
        const JointInfo& s = o.mJoint[i];
        j.mJntNo = s.mJntNo, j.mRotMin = s.mRotMin, j.mRotMax = s.mRotMax;
        j.mReverse = s.mReverse, j.mOffset = s.mOffset, j.mScaleOffset = s.mScaleOffset;
    }
    mDir = o.mDir, mUp = o.mUp, mFitDir = o.mFitDir, mFitUp = o.mFitUp;
    mEffectorLimitEnable = o.mEffectorLimitEnable;
    mEffPitchMin = o.mEffPitchMin, mEffPitchMax = o.mEffPitchMax;
    mEffRotMin = o.mEffRotMin, mEffRotMax = o.mEffRotMax;
    mEffDistMin = o.mEffDistMin, mEffDistMax = o.mEffDistMax;
    mJointLimitEnable = o.mJointLimitEnable, mCollisionEnable = o.mCollisionEnable;
    mHeelOffset = o.mHeelOffset, mHeelHeight = o.mHeelHeight, mFit = o.mFit;
    mCheckGroundLengthUpper = o.mCheckGroundLengthUpper, mCheckGroundLengthLower = o.mCheckGroundLengthLower;
    mGroundLevel = o.mGroundLevel, mGroundDistAdapt = o.mGroundDistAdapt;
    mEffLimitMode = o.mEffLimitMode, mJointLimitMode = o.mJointLimitMode;
    mCollisionMode = o.mCollisionMode, mEffectorBehavior = o.mEffectorBehavior;
    mLimitCoord = o.mLimitCoord, mLimitCoordOffset = o.mLimitCoordOffset;
    mEffectorTargetModel = o.mEffectorTargetModel, mEffectorTargetJointNo = o.mEffectorTargetJointNo;
    mEffectorTargetModelEnable = o.mEffectorTargetModelEnable;
    mUpVectorTargetModel = o.mUpVectorTargetModel, mUpVectorTargetJointNo = o.mUpVectorTargetJointNo;
    mUpVectorTargetModelEnable = o.mUpVectorTargetModelEnable;
    mEffectorControl = o.mEffectorControl, mOffsetMat = o.mOffsetMat, mCenterRefJntNo = o.mCenterRefJntNo;
    std::memcpy(mCenterPosOffset, o.mCenterPosOffset, sizeof(mCenterPosOffset));
    std::memcpy(mTransScale, o.mTransScale, sizeof(mTransScale));
    m3BoneFixedBlend = fixedBlend;
}

bool rCnsIK::load(KzStream* stream) {
    if (!stream) return false;
    // Read into a scratch object, so that a refused file changes nothing.
    rCnsIK scratch;
    KzDeserializer reader;
    if (reader.load(stream, FORMAT, &scratch, &DTI) != &scratch) return false;
    copySettings(scratch);
    return true;
}

bool rCnsIK::save(KzStream* stream) {
    KzSerializer writer;
    return stream && writer.save(stream, FORMAT, this, 0, &DTI);
}
