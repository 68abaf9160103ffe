#include "prog/game/camera/cCameraBase.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE_NO_FACTORY(cCameraBase, KzObject, 0, KzDTI::FLAG_ABSTRACT);
KZ_DTI_DEFINE(cCameraControlInfo, KzObject, 0, 0);

namespace {

constexpr f32 kBaseEpsilon = 1.1920929e-7f;
constexpr KzVector3 kBaseWorldUp{0.0f, 1.0f, 0.0f, 0.0f};

KzVector3 baseNormalize(const KzVector3& v) {
    const f32 length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

cCameraBase::cCameraBase(s32 cameraId, uCameraManage* owner) : mCameraID(cameraId), mpOwner(owner) {}

cCameraBase::~cCameraBase() = default;

void cCameraBase::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mCameraID", 0x0001, this, &mCameraID));
    list->add(P::field("mFov", 0, this, &mFov));
    list->add(P::field("mCameraPos", 0, this, &mCameraPos));
    list->add(P::field("mCameraUp", 0, this, &mCameraUp));
    list->add(P::field("mTargetPos", 0, this, &mTargetPos));
    list->add(P::accessor<P::TYPE_S32, &cCameraBase::getCameraNoProperty, &cCameraBase::setCameraNoProperty>(
        "mCameraNo", 0, this));
    list->add(P::field("mNearPlane", 0, this, &mNearPlane));
    list->add(P::field("mFarPlane", 0, this, &mFarPlane));
    list->add(P::group("Depth"));
    list->add(P::field("mDepthRange", 0, this, &mDepthRange));
    list->add(P::field("mDepthLevel", 0, this, &mDepthLevel));
    list->add(P::field("mDepthBias", 0, this, &mDepthBias));
    list->add(P::groupEnd());
}

void cCameraBase::prepare() {
    const uCoord* target = mpOwner ? mpOwner->getTarget() : nullptr;
    mFollowMatrix = target ? target->getWorldMatrix() : KzMatrix::identity();
}

bool cCameraBase::update(f32) { return false; }

void cCameraBase::setCameraNo(s32 no) {
    if (mpOwner && mpOwner->isFlag(uCameraManage::FLAG_LOCK)) return;
    if (no == mCameraNo) return;
    rCameraBase* resource = getResource();
    if (!resource) return;
    if (static_cast<u32>(no) >= resource->getElementCount()) no = -1;
    // Only the first change of a frame raises the flag and remembers where
    // the frame started.
    if (mPrevCameraNo == -1 || mPrevCameraNo == mCameraNo) {
        if (mpOwner) mpOwner->setFlag(uCameraManage::FLAG_CHANGED, true);
        mPrevCameraNo = mCameraNo;
    }
    mCameraNo = no;
}

rCameraBase::cInterp* cCameraBase::getCurrentElement() {
    cCameraBase* current = mpOwner ? mpOwner->getCurrentCamera() : nullptr;
    if (!current) return nullptr;
    rCameraBase* resource = current->getResource();
    return resource ? resource->getElement(current->mCameraNo) : nullptr;
}

f32 cCameraBase::getPitch() { return calcViewPitch(mCameraPos, mTargetPos); }

void cCameraBase::getView(KzMatrix* out) {
    if (!mpOwner) {
        out->setLookAtRH(mCameraPos, mTargetPos, mCameraUp);
        return;
    }
    out->setLookAtRH(mpOwner->mCameraPos, mpOwner->mTargetPos, mpOwner->mCameraUp);
}

void cCameraBase::getProjection(KzMatrix* out) {
    if (!mpOwner) {
        out->setPerspectiveRH(mNearPlane, mFarPlane, mFov * 0.017453292f, 1.0f);
        return;
    }
    out->setPerspectiveRH(mpOwner->mNearPlane, mpOwner->mFarPlane, mpOwner->mFov * 0.017453292f, mpOwner->mAspect);
}

f32 calcViewPitch(const KzVector3& p, const KzVector3& t) {
    const KzVector3 d = t - p;
    if (d.lengthSq() <= kBaseEpsilon) return 0.0f;
    const KzVector3 s = d.cross(kBaseWorldUp);
    KzVector3 u = s.cross(d);
    if (u.length() >= kBaseEpsilon) u = u * (1.0f / u.length());
    f32 c = u.dot(kBaseWorldUp);
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    const f32 angle = std::acos(c);
    return u.cross(kBaseWorldUp).dot(s) < 0.0f ? -angle : angle;
}

f32 calcViewRoll(const KzVector3& p, const KzVector3& t, const KzVector3& up) {
    const KzVector3 d = t - p;
    if (d.lengthSq() <= kBaseEpsilon) return 0.0f;
    if (d.x == 0.0f && d.y == -1.0f && d.z == 0.0f) return 0.0f;
    const KzVector3 side = d.cross(kBaseWorldUp);
    if (side.lengthSq() <= kBaseEpsilon) return 0.0f;
    const KzVector3 f = baseNormalize(d);
    const KzVector3 s = baseNormalize(side);
    const KzVector3 u0 = s.cross(f);
    // Turning u0 about f by +theta (right-hand) gives u0 cos + (f x u0) sin,
    // and f x u0 = s.
    return std::atan2(up.dot(s), up.dot(u0));
}

bool calcUpFromRoll(const KzVector3& p, const KzVector3& t, f32 roll, KzVector3* out) {
    const KzVector3 d = t - p;
    if (d.lengthSq() <= kBaseEpsilon) return false;
    const KzVector3 f = baseNormalize(d);
    if (std::fabs(f.y) >= 0.9999999f) return false;
    KzVector3 u = f.cross(kBaseWorldUp).cross(f);
    if (u.lengthSq() <= kBaseEpsilon) return false;
    u = baseNormalize(u);
    const f32 c = std::cos(roll), s = std::sin(roll);
    const KzVector3 r = u * c + f.cross(u) * s + f * (f.dot(u) * (1.0f - c));
    *out = {r.x, r.y, r.z, 0.0f};
    return true;
}

bool isNearlyEqualVector3(const KzVector3& a, const KzVector3& b, f32 e) {
    return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e;
}

void cCameraControlInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("\x83\x74\x83\x89\x83\x4F", 0, this, &mFlag));  // フラグ
    list->add(P::field("Tps\x91\xD2\x8B\x40\x83\x4A\x83\x81\x83\x89\x82\xCC\x94\xD4\x8D\x86", 0, this, &mTpsWaitCameraNo));  // Tps待機カメラの番号
    list->add(P::field("[Tps]\x8D\x5C\x82\xA6\x83\x4A\x83\x81\x83\x89\x94\xD4\x8D\x86", 0, this, &mTpsAimCameraNo));  // [Tps]構えカメラ番号
    list->add(P::field("[Fps]\x8D\x5C\x82\xA6\x83\x4A\x83\x81\x83\x89\x94\xD4\x8D\x86", 0, this, &mFpsAimCameraNo));  // [Fps]構えカメラ番号
    list->add(P::field("Scope\x8D\x5C\x82\xA6\x83\x4A\x83\x81\x83\x89\x94\xD4\x8D\x86", 0, this, &mScopeAimCameraNo));  // Scope構えカメラ番号
    list->add(P::field("[Tps]\x94\xAD\x8E\xCB\x8C\xE3\x82\xCC\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x92\x86\x82\xCC\x83\x4A\x83\x81\x83\x89\x94\xD4\x8D\x86", 0, this, &mTpsAfterFireCameraNo));  // [Tps]発射後のアクション中のカメラ番号
    list->add(P::field("[Fps]\x94\xAD\x8E\xCB\x8C\xE3\x82\xCC\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x92\x86\x82\xCC\x83\x4A\x83\x81\x83\x89\x94\xD4\x8D\x86", 0, this, &mFpsAfterFireCameraNo));  // [Fps]発射後のアクション中のカメラ番号
    list->add(P::field("[Tps]\x83\x8A\x83\x8D\x81\x5B\x83\x68\x92\x86\x82\xCC\x83\x4A\x83\x81\x83\x89\x94\xD4\x8D\x86", 0, this, &mTpsReloadCameraNo));  // [Tps]リロード中のカメラ番号
    list->add(P::field("[Fps]\x83\x8A\x83\x8D\x81\x5B\x83\x68\x92\x86\x82\xCC\x83\x4A\x83\x81\x83\x89\x94\xD4\x8D\x86", 0, this, &mFpsReloadCameraNo));  // [Fps]リロード中のカメラ番号
    list->add(P::field("\x94\xAD\x8E\xCB\x8C\xE3\x8D\x5C\x82\xA6\x8A\x4A\x8E\x6E\x83\x74\x83\x8C\x81\x5B\x83\x80", 0, this, &mAfterFireAimStartFrame));  // 発射後構え開始フレーム
}
