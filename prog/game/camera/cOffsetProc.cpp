#include "prog/game/camera/cOffsetProc.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cOffsetProc, cCameraProc, 0, 0);

namespace {

std::atomic<cOffsetProc::ZoomSource> sOffsetZoomSource{nullptr};
std::atomic<cOffsetProc::FlagSource> sOffsetEpisodeHold{nullptr};
std::atomic<cOffsetProc::FlagSource> sOffsetCutFadeOut{nullptr};

bool askOffsetFlag(const std::atomic<cOffsetProc::FlagSource>& source) {
    const cOffsetProc::FlagSource f = source.load();
    return f && f();
}

KzVector3 offsetRowTimes(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

}  // namespace

void cOffsetProc::setZoomSource(ZoomSource source) { sOffsetZoomSource.store(source); }

void cOffsetProc::setFlagSources(FlagSource episodeHold, FlagSource cutFadeOut) {
    sOffsetEpisodeHold.store(episodeHold);
    sOffsetCutFadeOut.store(cutFadeOut);
}

void cOffsetProc::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mCameraID", 0x0001, this, &mCameraID));
    list->add(P::group("Param"));
    list->add(P::field("mbMove", 0, this, &mbMove));
    list->add(P::field("mTrans", 0, this, &mTrans));
    list->add(P::field("mRotate", 0, this, &mRotate));
    list->add(P::groupEnd());
    list->add(P::field("mBias", 0x0001, this, &mBias));
}

void cOffsetProc::prepare() {
    cCameraBase::prepare();
    mAppliedTrans = mTrans;
    mAppliedRotate = mRotate;
    if (askOffsetFlag(sOffsetEpisodeHold)) return;
    if (askOffsetFlag(sOffsetCutFadeOut)) mBiasRate = -0.5f;
    const f32 frames = mpOwner ? mpOwner->mDeltaTime : 1.0f;
    mBias += frames / uCameraManage::getFrameRate() * mBiasRate;
    if (mBiasRate < 0.0f && mBias < 0.0f) {
        mTrans = mRotate = mAppliedTrans = mAppliedRotate = {0.0f, 0.0f, 0.0f, 0.0f};
        mBiasRate = 0.5f;
        mBias = 0.0f;
    } else if (mBiasRate >= 0.0f && mBias > 1.0f) {
        mBias = 1.0f;
    }
}

bool cOffsetProc::update(f32) {
    if (!mpOwner || !mpOwner->isFlag(uCameraManage::FLAG_OFFSET)) return false;
    passWorkingView();
    const bool scope = mpOwner->getRequestCameraType() == uCameraManage::CAM_SCOPE &&
                       mpOwner->getCameraIndex(uCameraManage::CAM_SCOPE) >= 0;
    f32 a = 1.0f;
    if (mBias > 0.0f && scope) {
        const ZoomSource zoom = sOffsetZoomSource.load();
        a = std::max(0.25f, 1.0f - (zoom ? zoom() : 0.0f));
    }
    a *= mBias;
    if (a <= 0.0f) return true;

    const KzVector3 position = mOutPos;
    const KzVector3 target = mOutTarget;
    const KzVector3 up = mOutUp;
    KzMatrix r = KzMatrix::identity();
    const KzVector3 zero{0.0f, 0.0f, 0.0f, 0.0f};
    if (scope) {
        KzMatrix r0;
        r0.setRotationXYZ(mRotate * (-3.1415927f / 180.0f), zero);
        const KzVector3 turned = offsetRowTimes(up, r0);
        const KzVector3 f = CameraMath::normalizeOrKeep(target - position);
        const f32 k = up.dot(f.cross(turned.cross(f)));
        if (k > -1.0f && k < 1.0f) {
            const f32 angle = std::acos(k) * a;
            KzMatrix about = KzMatrix::identity();
            const KzVector3 basis[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
            for (int i = 0; i < 3; ++i) {
                const KzVector3 row = CameraMath::rotateAbout(basis[i], f, angle);
                about.m[i][0] = row.x;
                about.m[i][1] = row.y;
                about.m[i][2] = row.z;
            }
            mAppliedRotate = about.getEulerAnglesXYZ();
        } else {
            mAppliedRotate = zero;
        }
        mAppliedTrans = mTrans * a;
        r.setRotationXYZ(mAppliedRotate, zero);
    } else {
        mAppliedTrans = mTrans * a;
        mAppliedRotate = mRotate * a;
        r.setRotationXYZ(mAppliedRotate * -0.017453292f, zero);
    }
    mOutTarget = offsetRowTimes(target - position, r) + position + mAppliedTrans;
    mOutPos = position + mAppliedTrans;
    mOutUp = CameraMath::normalizeOrKeep(offsetRowTimes(up, r));
    return true;
}
