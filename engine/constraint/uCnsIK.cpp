// The IK constraint: its entries, binding and reflected fields.
#include "engine/constraint/uCnsIK.h"

#include "engine/constraint/CnsBind.h"
#include "engine/constraint/CnsGround.h"
#include "engine/constraint/CnsMath.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsIK, uConstraint, 0, 0);
KZ_DTI_DEFINE(uCnsIK::JointInfo, KzObject, 0, 0);
KZ_DTI_DEFINE(uCnsIK::uCnsJoint, uConstraint, 0, 0);

// ---- entries ----

uCnsIK::JointInfo::JointInfo() { mCnsJoint.mpJointInfo = this; }

uCnsIK::JointInfo::~JointInfo() { uModel::Constraint::detach(&mCnsJoint); }

void uCnsIK::JointInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using J = JointInfo;
    list->add(P::accessor<P::TYPE_S32, &J::getJntNoProperty, &J::setJntNoProperty>("mJntNo", P::ATTR_ACCESSOR, this));
    list->add(P::field("mRotMin", 0, this, &mRotMin));
    list->add(P::field("mRotMax", 0, this, &mRotMax));
    list->add(P::field("mReverse", 0, this, &mReverse));
    list->add(P::field("mOffset", 0, this, &mOffset));
    list->add(P::field("mScaleOffset", 0, this, &mScaleOffset));
    list->add(P::field("mLen", P::ATTR_READONLY, this, &mLen));
    list->add(P::field("mCnsJoint", P::ATTR_NOSAVE, this, &mCnsJoint));
    list->add(P::objectField("mpJoint", static_cast<u16>(P::ATTR_NOSAVE | P::ATTR_REFERENCE), this, &mpJoint,
                             &uModel::Joint::DTI));
}

bool uCnsIK::JointInfo::setJointNo(s32 no) {
    mJntNo = no < 0 ? -1 : no;
    if (mpOwner && mpOwner->mpModel) {
        uConstraint* link = mIndex == 0 ? static_cast<uConstraint*>(mpOwner) : &mCnsJoint;
        if (mJntNo < 0) {
            uModel::Constraint::detach(link);
        } else {
            uModel::Constraint::attach(link, mpOwner->mpModel, static_cast<u32>(mJntNo));
        }
    }
    if (mpOwner) mpOwner->recount();
    return true;
}

void uCnsIK::uCnsJoint::createProperty(KzPropertyList* list) {
    uConstraint::createProperty(list);
    list->add(KzProperty::field("mIsEffector", 0, this, &mIsEffector));
}

// ---- the unit ----

uCnsIK::uCnsIK() {
    // The collision system's default query words: every kind, group 1, every
    // attribute.
    mCollisionParam.mKindMask = 0x7FFFFFFF;
    mCollisionParam.mGroupMask = 1;
    mCollisionParam.mAttrFilter = 0x3FFFFFFF;
    for (u32 i = 0; i < JOINT_MAX; ++i) {
        mJointInfo[i].mpOwner = this;
        mJointInfo[i].mCnsJoint.mpOwner = this;
        mJointInfo[i].mIndex = static_cast<s32>(i);
    }
    for (u32 i = 0; i < 3; ++i) mJointInfo[i].setJointNo(static_cast<s32>(i + 1));
}

uCnsIK::~uCnsIK() {
    onModelDetached();
    cnsReleaseResource(mpCnsIKRes);
}

void uCnsIK::recount() {
    s32 n = 0;
    while (n < static_cast<s32>(JOINT_MAX) && mJointInfo[n].mJntNo != -1) ++n;
    mJointNum = n;
    if (n > 0) mEffNo = n - 1;
}

bool uCnsIK::hasDistinctJoints() const {
    for (s32 i = 0; i < mJointNum; ++i)
        for (s32 k = i + 1; k < mJointNum; ++k)
            if (mJointInfo[i].mJntNo == mJointInfo[k].mJntNo) return false;
    return true;
}

KzMatrix uCnsIK::getEffectorRot() const {
    KzMatrix m = mEffectorRot;
    m.m[3][0] = mEffectorPos.x, m.m[3][1] = mEffectorPos.y, m.m[3][2] = mEffectorPos.z, m.m[3][3] = 1.0f;
    return m;
}

void uCnsIK::setEffectorTargetModel(uModel* model) {
    mpEffectorTargetModel = model;
    mManipulateEffectorPos = false;
}

void uCnsIK::setUpVectorTargetModel(uModel* model) {
    mpUpVectorTargetModel = model;
    mManipulateUpVector = false;
}

void uCnsIK::setEffectorTargetModelObject(KzObject* o) {
    setEffectorTargetModel(o && o->isKindOf(uModel::DTI) ? static_cast<uModel*>(o) : nullptr);
}

void uCnsIK::setUpVectorTargetModelObject(KzObject* o) {
    setUpVectorTargetModel(o && o->isKindOf(uModel::DTI) ? static_cast<uModel*>(o) : nullptr);
}

void uCnsIK::setJointInfoObject(KzObject* o, u32 i) {
    if (i < JOINT_MAX && o && o->isKindOf(JointInfo::DTI)) mJointInfo[i].setJointNo(static_cast<JointInfo*>(o)->mJntNo);
}

void uCnsIK::bindJoints(uModel::Joint* joints, u32 count) {
    if (!joints) return;
    for (u32 i = 0; i < count && i < JOINT_MAX; ++i) mJointInfo[i].setJointNo(joints[i].mNo);
}

void uCnsIK::onModelAttached() {
    onModelDetached();
    recount();
    for (s32 i = 0; i < static_cast<s32>(JOINT_MAX); ++i) {
        JointInfo& e = mJointInfo[i];
        e.setJointNo(i < mJointNum ? e.mJntNo : -1);
    }
}

void uCnsIK::onModelDetached() {
    uModel::Constraint::detach(this);
    for (u32 i = 1; i < JOINT_MAX; ++i) uModel::Constraint::detach(&mJointInfo[i].mCnsJoint);
    mManipulateEffectorPos = false;
}

void uCnsIK::setPriority(u32 priority) {
    uConstraint::setPriority(priority);
    for (u32 i = 1; i < JOINT_MAX && mJointInfo[i].mJntNo != -1; ++i) mJointInfo[i].mCnsJoint.setPriority(priority);
}

void uCnsIK::bindModel(uModel* model) {
    uConstraint::bindModel(model);
    mpEffectorTargetModel = model;
    mpUpVectorTargetModel = model;
}

const char* uCnsIK::getName() { return mpCnsIKRes ? mpCnsIKRes->getPath() : uConstraint::getName(); }

void uCnsIK::shiftPosition(const KzVector3* offset, u32) {
    if (!offset) return;
    const KzVector3 o(offset->x, offset->y, offset->z, 0.0f);
    mEffectorPos = mEffectorPos + o;
    mUpVectorPos = mUpVectorPos + o;
}

namespace {
uModel::Joint* ikTargetJoint(bool enabled, uModel* model, u32 no) {
    return enabled && model ? model->getJointByNo(no) : nullptr;
}
}  // namespace

u32 uCnsIK::getDependJointNum() {
    return (ikTargetJoint(mEffectorTargetModelEnable, mpEffectorTargetModel, mEffectorTargetJointNo) ? 1u : 0u) +
           (ikTargetJoint(mUpVectorTargetModelEnable, mpUpVectorTargetModel, mUpVectorTargetJointNo) ? 1u : 0u);
}

uModel::Joint* uCnsIK::getDependJoint(u32 index) {
    uModel::Joint* eff = ikTargetJoint(mEffectorTargetModelEnable, mpEffectorTargetModel, mEffectorTargetJointNo);
    uModel::Joint* up = ikTargetJoint(mUpVectorTargetModelEnable, mpUpVectorTargetModel, mUpVectorTargetJointNo);
    if (mEffectorTargetModelEnable && mUpVectorTargetModelEnable) {
        if (index == 0) return eff ? eff : up;
        return index == 1 ? up : nullptr;
    }
    if (mEffectorTargetModelEnable) return eff;
    if (mUpVectorTargetModelEnable) return up;
    return nullptr;
}

void uCnsIK::applyResource(cResource* resource) {
    if (resource && !resource->isKindOf(rCnsIK::DTI)) return;
    if (!resource) {
        cnsReleaseResource(mpCnsIKRes);
        return;
    }
    rCnsIK* res = static_cast<rCnsIK*>(resource);
    res->addRef();
    if (mpCnsIKRes) mpCnsIKRes->release();
    mpCnsIKRes = res;
    uConstraint::applyResource(res);
    for (u32 i = 0; i < JOINT_MAX; ++i) mJointInfo[i].setJointNo(-1);
    const s32 n = res->mJointNum < 0 ? 0 : (res->mJointNum > static_cast<s32>(JOINT_MAX) ? JOINT_MAX : res->mJointNum);
    for (s32 i = 0; i < n; ++i) {
        JointInfo& e = mJointInfo[i];
        const rCnsIK::JointInfo& s = res->mJoint[i];
        e.setJointNo(s.mJntNo);
        e.mRotMin = s.mRotMin, e.mRotMax = s.mRotMax, e.mReverse = s.mReverse;
        e.mOffset = s.mOffset, e.mScaleOffset = s.mScaleOffset;
    }
    mUseScale = res->mUseScale;
    mDir = res->mDir, mUp = res->mUp, mFitDir = res->mFitDir, mFitUp = res->mFitUp;
    mEffectorLimitEnable = res->mEffectorLimitEnable;
    mEffPitchMin = res->mEffPitchMin, mEffPitchMax = res->mEffPitchMax;
    mEffRotMin = res->mEffRotMin, mEffRotMax = res->mEffRotMax;
    mEffDistMin = res->mEffDistMin, mEffDistMax = res->mEffDistMax;
    mJointLimitEnable = res->mJointLimitEnable;
    mEffectorTargetModelEnable = res->mEffectorTargetModelEnable;
    mEffectorTargetJointNo = res->mEffectorTargetJointNo;
    if (res->mEffectorTargetModel) setEffectorTargetModel(nullptr);
    mUpVectorTargetModelEnable = res->mUpVectorTargetModelEnable;
    mUpVectorTargetJointNo = res->mUpVectorTargetJointNo;
    if (res->mUpVectorTargetModel) setUpVectorTargetModel(nullptr);
    mCollisionEnable = res->mCollisionEnable;
    mHeelOffset = res->mHeelOffset;
    mHeelHeight = res->mHeelHeight > 0.0f ? res->mHeelHeight : 0.0f;
    mFitHeel = res->mFit;
    mCheckUpper = res->mCheckGroundLengthUpper, mCheckLower = res->mCheckGroundLengthLower;
    mGroundLevel = res->mGroundLevel, mGroundDistAdapt = res->mGroundDistAdapt;
    mGroundAdaptLatch = false;
    mEffLimitMode = res->mEffLimitMode, mJointLimitMode = res->mJointLimitMode;
    mCollisionMode = res->mCollisionMode, mEffectorBehavior = res->mEffectorBehavior;
    m3BoneFixedBlend = res->m3BoneFixedBlend;
    mLimitCoord = res->mLimitCoord;
    mLimitCoordOffset = KzVector3(res->mLimitCoordOffset.x, res->mLimitCoordOffset.y, res->mLimitCoordOffset.z, 0.0f);
    mEffectorControl = res->mEffectorControl, mOffsetMat = res->mOffsetMat, mCenterRefJntNo = res->mCenterRefJntNo;
    mCenterPosOffset = KzVector3(res->mCenterPosOffset[0], res->mCenterPosOffset[1], res->mCenterPosOffset[2], 0.0f);
    mTransScale = KzVector3(res->mTransScale[0], res->mTransScale[1], res->mTransScale[2], 0.0f);
}

void uCnsIK::createCollisionProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("CollisionType", 0, this, &mCollisionParam.mKindMask));
    list->add(P::field("CollisionFilter", 0, this, &mCollisionParam.mAttrFilter));
    list->add(P::field("CollisionCheckGroupBit", 0, this, &mCollisionParam.mGroupMask));
}

void uCnsIK::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using U = uCnsIK;
    constexpr u16 kGroupAttr = 0x6;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpCnsIKRes", "resource", P::getterOf<P::TYPE_CLASSREF, &U::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &U::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::group("UpVector", kGroupAttr));
    list->add(P::field("Dir", 0, this, &mDir));
    list->add(P::field("Up", 0, this, &mUp));
    list->add(P::groupEnd());
    list->add(P::group("IK Option", kGroupAttr));
    list->add(P::field("mUseScale", 0, this, &mUseScale));
    list->add(P::groupEnd());
    list->add(P::field("mJointNum", P::ATTR_READONLY, this, &mJointNum));
    list->add(P::field("mEffNo", P::ATTR_READONLY, this, &mEffNo));
    list->add(P::group("Joint List", kGroupAttr));
    KzProperty* joints = list->add(
        P::accessorArray<P::TYPE_CLASSREF, &U::getJointInfoObject, &U::setJointInfoObject, &U::getJointInfoCount,
                         &U::setJointInfoCount>("mJointInfo", 0xA0, this));
    if (joints) joints->mpClass = &JointInfo::DTI;
    list->add(P::groupEnd());
    list->add(P::accessor<P::TYPE_U32, &U::getStatusProperty>("IK Status", 0x83, this));
    list->add(P::group("Effector Control"));
    list->add(P::field("mEffectorControl", 0, this, &mEffectorControl));
    list->add(P::field("mOffsetMat", 0, this, &mOffsetMat));
    list->add(P::field("mCenterRefJntNo", 0, this, &mCenterRefJntNo));
    list->add(P::field("mCenterPosOffset", 0, this, &mCenterPosOffset));
    list->add(P::field("mTransScale", 0, this, &mTransScale));
    list->add(P::groupEnd());
    list->add(P::group("Effector Pos"));
    list->add(P::field("Manipulate EffectorPos", 0, this, &mManipulateEffectorPos));
    list->add(P::field("Manipulate Up Vector", 0, this, &mManipulateUpVector));
    list->add(P::field("mEffectorPos", 0, this, &mEffectorPos));
    list->add(P::field("mUpVectorPos", 0, this, &mUpVectorPos));
    list->add(P::field("Manipulate EffectorRot", 0, this, &mManipulateEffectorRot));
    list->add(P::accessor<P::TYPE_MATRIX44, &U::getEffectorRotProperty, &U::setEffectorRotProperty>("mEffectorRot",
                                                                                                   0x880, this));
    list->add(P::field("mEffectorTargetModelEnable", 0, this, &mEffectorTargetModelEnable));
    list->add(P::field("mUpVectorTargetModelEnable", 0, this, &mUpVectorTargetModelEnable));
    KzProperty* effModel = list->add(
        P::accessor<P::TYPE_CLASSREF, &U::getEffectorTargetModelObject, &U::setEffectorTargetModelObject>(
            "mpEffectorTargetModel", 0x90, this));
    if (effModel) effModel->mpClass = &uModel::DTI;
    KzProperty* upModel = list->add(
        P::accessor<P::TYPE_CLASSREF, &U::getUpVectorTargetModelObject, &U::setUpVectorTargetModelObject>(
            "mpUpVectorTargetModel", 0x90, this));
    if (upModel) upModel->mpClass = &uModel::DTI;
    list->add(P::accessor<P::TYPE_U32, &U::getEffectorTargetJointNoProperty, &U::setEffectorTargetJointNoProperty>(
        "mEffectorTargetJointNo", 0x80, this));
    list->add(P::accessor<P::TYPE_U32, &U::getUpVectorTargetJointNoProperty, &U::setUpVectorTargetJointNoProperty>(
        "mUpVectorTargetJointNo", 0x80, this));
    list->add(P::groupEnd());
    list->add(P::group("Limit Option"));
    list->add(P::field("mEffectorLimitEnable", P::ATTR_0800, this, &mEffectorLimitEnable));
    list->add(P::field("mJointLimitEnable", P::ATTR_0800, this, &mJointLimitEnable));
    list->add(P::field("mEffPitchMin", 0, this, &mEffPitchMin));
    list->add(P::field("mEffPitchMax", 0, this, &mEffPitchMax));
    list->add(P::field("mEffRotMin", 0, this, &mEffRotMin));
    list->add(P::field("mEffRotMax", 0, this, &mEffRotMax));
    list->add(P::field("mEffDistMin", 0, this, &mEffDistMin));
    list->add(P::field("mEffDistMax", 0, this, &mEffDistMax));
    list->add(P::field("Effector Limit Mode", P::ATTR_0800, this, &mEffLimitMode));
    list->add(P::field("Joint Limit Mode", P::ATTR_0800, this, &mJointLimitMode));
    list->add(P::field("Limit Coordinate", 0, this, &mLimitCoord));
    list->add(P::field("Limit Coordinate Offset", 0, this, &mLimitCoordOffset));
    list->add(P::field("Effector Behavior", P::ATTR_0800, this, &mEffectorBehavior));
    list->add(P::groupEnd());
    list->add(P::group("Collision Option"));
    list->add(P::field("mCollisionEnable", P::ATTR_0800, this, &mCollisionEnable));
    list->add(P::field("Collision Mode", P::ATTR_0800, this, &mCollisionMode));
    list->add(P::field("mHeelOffset", P::ATTR_0800, this, &mHeelOffset));
    list->add(P::field("mHeelHeight", P::ATTR_0800, this, &mHeelHeight));
    list->add(P::field("Fit Heel", 0, this, &mFitHeel));
    list->add(P::field("Ground Distance Adapt", 0, this, &mGroundDistAdapt));
    list->add(P::field("mFitDir", 0, this, &mFitDir));
    list->add(P::field("mFitUp", 0, this, &mFitUp));
    list->add(P::field("Check Upper", P::ATTR_0800, this, &mCheckUpper));
    list->add(P::field("Check Lower", P::ATTR_0800, this, &mCheckLower));
    list->add(P::field("Ground Level", P::ATTR_0800, this, &mGroundLevel));
    list->add(P::field("Ground Normal", P::ATTR_0800, this, &mGroundNormal));
    list->add(P::field("mGroundDistance", static_cast<u16>(P::ATTR_READONLY | P::ATTR_NOSAVE), this,
                       &mGroundDistance));
    list->add(P::groupEnd());
    list->add(P::group("SCollision Param"));
    createCollisionProperty(list);
    list->add(P::groupEnd());
}
