#include "prog/game/chara/uCnsSlopeControl.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/CharaJointMath.h"
#include "prog/game/chara/uCharaBase.h"
#include "prog/system/utility/angle.h"

KZ_DTI_DEFINE(uCnsSlopeControl, uConstraint, 0, 0);

uCnsSlopeControl::GroundNormalQuery uCnsSlopeControl::sGroundNormal = nullptr;
uCnsSlopeControl::StageTriangleQuery uCnsSlopeControl::sStageTriangle = nullptr;

namespace {
constexpr f32 kSlopeEpsilon = 1.1920929e-7f;
}  // namespace

uCnsSlopeControl::~uCnsSlopeControl() { uModel::Constraint::detach(this); }

void uCnsSlopeControl::createProperty(KzPropertyList* list) {
    uConstraint::createProperty(list);
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
    list->add(KzProperty::field("mSlopeBlend", 0, this, &mSlopeBlend));
    list->add(KzProperty::field("mSlopeAngle", 0, this, &mSlopeAngle));
    list->add(KzProperty::field("mFrontCheck", 0, this, &mFrontCheck));
    list->add(KzProperty::field("mBackCheck", 0, this, &mBackCheck));
    list->add(KzProperty::field("mComplementFlag", 0, this, &mComplementFlag));
    list->add(KzProperty::field("mSlopeActiveFlag", 0, this, &mSlopeActiveFlag));
}

void uCnsSlopeControl::setup(uModel* model, u32 jointNo) {
    bindModel(model);
    mBlend = 1.0f;
    mJointNo = jointNo;
    mBlendSpeed = 0.1f;
}

void uCnsSlopeControl::onModelAttached() {
    uModel::Constraint::attach(this, mpModel, mJointNo);
    KzVector3 n(0.0f, 1.0f, 0.0f, 0.0f);
    if (mpOwner && sGroundNormal && sGroundNormal(mpOwner, &n)) n.w = 0.0f;
    mGroundNormal = mBlendNormal = n;
}

void uCnsSlopeControl::onModelDetached() {
    uModel::Constraint::detach(this);
    mSlopeActiveFlag = false;
}

void uCnsSlopeControl::sampleAt(uCharaBase* owner, f32 distance, KzVector3* normal) const {
    const f32 yaw = owner->getAngle().y;
    f32 dx = std::sin(yaw), dz = std::cos(yaw);
    const f32 l = std::sqrt(dx * dx + dz * dz);
    if (l > kSlopeEpsilon) dx /= l, dz /= l;
    const KzVector3& pos = owner->mPos;
    const f32 px = pos.x + dx * distance, pz = pos.z + dz * distance;
    KzVector3 v[3];
    if (!sStageTriangle || !sStageTriangle(KzVector3(px, pos.y + 30.0f, pz), KzVector3(px, pos.y - 100.0f, pz), v))
        return;
    const KzVector3 a = v[1] - v[0], b = v[2] - v[0];
    KzVector3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
    const f32 len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len >= kSlopeEpsilon) n = n * (1.0f / len);
    *normal = n;
}

void uCnsSlopeControl::sample(uCharaBase* owner) {
    mpOwner = owner;
    if (!owner) return;
    KzVector3 n(0.0f, 1.0f, 0.0f, 0.0f);
    if (sGroundNormal && sGroundNormal(owner, &n)) n.w = 0.0f;
    mGroundNormal = n;
    if (mFrontCheck) sampleAt(owner, mFrontDistance, &mFrontNormal);
    if (mBackCheck) sampleAt(owner, mBackDistance, &mBackNormal);
}

void uCnsSlopeControl::solve(uModel::Joint* joint, uModel*) {
    if (!mEnable || !joint) return;
    KzVector3 n = mGroundNormal;
    if (mFrontCheck && mBackCheck) {
        n = mGroundNormal * 0.4f + mFrontNormal * 0.3f + mBackNormal * 0.3f;
    } else if (mFrontCheck) {
        n = mGroundNormal * 0.5f + mFrontNormal * 0.5f;
    } else if (mBackCheck) {
        n = mGroundNormal * 0.5f + mBackNormal * 0.5f;
    }
    if (mComplementFlag) n = mBlendNormal * (1.0f - mSlopeBlend) + n * mSlopeBlend;
    n.w = 0.0f;
    mBlendNormal = n;

    f32 kx = -n.z, kz = n.x;
    const f32 k2 = kx * kx + kz * kz;
    f32 a = 0.0f;
    const bool up = std::fabs(n.x) <= kSlopeEpsilon && std::fabs(n.y - 1.0f) <= kSlopeEpsilon &&
                    std::fabs(n.z) <= kSlopeEpsilon;
    if (!up && k2 >= kSlopeEpsilon) a = std::atan2(std::sqrt(n.x * n.x + n.z * n.z), n.y);
    if (mComplementFlag) approachValue(&a, mSlopeAngle, a, mSlopeBlend);
    mSlopeAngle = a;
    if (k2 > kSlopeEpsilon) {
        const f32 kl = std::sqrt(k2);
        if (kl >= kSlopeEpsilon) kx /= kl, kz /= kl;
        nCharaJoint::turnAxes(joint->mWmat, nCharaJoint::axisRotation(kx, 0.0f, kz, -a));
    }
    mSlopeActiveFlag = true;
}
