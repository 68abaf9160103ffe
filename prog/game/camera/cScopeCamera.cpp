#include "prog/game/camera/cScopeCamera.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/scene/CameraMath.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cScopeCamera, cCameraBase, 0, 0);

namespace {
std::atomic<cScopeCamera::PadLink*> sScopePadLink{nullptr};
}  // namespace

void cScopeCamera::setPadLink(PadLink* link) { sScopePadLink.store(link); }

cScopeCamera::~cScopeCamera() { setResource(nullptr); }

void cScopeCamera::setResource(rScopeCamera* resource) {
    if (mpResource) mpResource->release();
    mpResource = resource;
    if (resource) resource->addRef();
}

rScopeCamera::cElement* cScopeCamera::element() {
    if (!mpResource || static_cast<u32>(mCameraNo) >= mpResource->getElementCount()) return nullptr;
    return static_cast<rScopeCamera::cElement*>(mpResource->getElement(mCameraNo));
}

f32 cScopeCamera::getZoomMinFov() {
    const rScopeCamera::cElement* e = element();
    return e ? e->mZoomMin : 0.0f;
}

void cScopeCamera::fullScope(bool on, bool second) {
    const s32 pad = mpOwner ? mpOwner->mPadNo : -1;
    if (PadLink* link = sScopePadLink.load()) {
        link->setScopeMode(pad, on ? 1 : 0);
        link->setScopeSight(pad, on ? 1 : 0);
    }
    if (cCameraFollowInfo* player = mpOwner ? mpOwner->getFollowInfo() : nullptr) player->setScopeView(on, on && second);
}

void cScopeCamera::onEnter() {
    mPeekSecLeft = 0.0f;
    const rScopeCamera::cElement* e = element();
    if (!e || !mpOwner) return;
    uCameraManage& m = *mpOwner;
    const bool blend = m.isFlag(uCameraManage::FLAG_TRANSITION);
    m.setFlag(uCameraManage::FLAG_HCURVE, blend);
    m.setFlag(uCameraManage::FLAG_LAG, blend);
    m.setFlag(uCameraManage::FLAG_ADJUST, blend);
    m.setFlag(uCameraManage::FLAG_ADJUST_RESTORE, true);
    if (blend) {
        mPeekSecLeft = e->mPeekSec;
        mZoomStep = 0;
        mZoomRate = 0.0f;
        return;
    }
    m.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);
    mPeekSecLeft = 0.0f;
    if (PadLink* link = sScopePadLink.load()) link->resetScopeState();
    fullScope(true, true);
    // A zoom step that was running completes at once.
    if (mZoomStep == 1) {
        mZoomStep = 2;
        mZoomRate = 0.5f;
    } else if (mZoomStep == 3) {
        mZoomStep = 4;
        mZoomRate = 1.0f;
    } else if (mZoomStep == 5) {
        mZoomStep = 0;
        mZoomRate = 0.0f;
    }
}

void cScopeCamera::onLeave() {
    if (!mpOwner) return;
    uCameraManage& m = *mpOwner;
    if (!m.isFlag(uCameraManage::FLAG_TRANSITION) && !m.isFlag(uCameraManage::FLAG_TRANSITION_DONE))
        m.setFlag(uCameraManage::FLAG_RESET, true);
    PadLink* link = sScopePadLink.load();
    if (link) link->resetScopeState();
    fullScope(false, false);
    if (m.isFlag(uCameraManage::FLAG_ADJUST_RESTORE)) {
        m.setFlag(uCameraManage::FLAG_ADJUST, true);
        m.setFlag(uCameraManage::FLAG_ADJUST_RESTORE, false);
    }
    if (link) link->setZoomRate(m.mPadNo, 0.0f);
}

void cScopeCamera::onSleep() {
    if (!mpOwner) return;
    uCameraManage& m = *mpOwner;
    if (m.mPadNo != -1) {
        if (PadLink* link = sScopePadLink.load()) link->setZoomRate(m.mPadNo, 0.0f);
    }
    if (m.isFlag(uCameraManage::FLAG_TRANSITION) && m.isFlag(uCameraManage::FLAG_TRANSITION_DONE) && !(mPeekSecLeft > 0.0f)) {
        mPeekSecLeft = 0.0f;
        fullScope(false, false);
    }
}

void cScopeCamera::onWake() {
    if (!mpOwner) return;
    uCameraManage& m = *mpOwner;
    if (m.mPadNo != -1) {
        if (PadLink* link = sScopePadLink.load()) link->setZoomRate(m.mPadNo, mZoomRate);
    }
    if (m.isFlag(uCameraManage::FLAG_TRANSITION) && m.isFlag(uCameraManage::FLAG_TRANSITION_DONE) && !(mPeekSecLeft > 0.0f)) {
        mPeekSecLeft = 0.0f;
        m.setFlag(uCameraManage::FLAG_LAG, false);
        fullScope(true, false);
    }
}

void cScopeCamera::startScopeView() {
    if (!mpOwner) return;
    uCameraManage& m = *mpOwner;
    m.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);
    mPeekSecLeft = 0.0f;
    const sGameCamera* system = sGameCamera::getInstance();
    if (!system || const_cast<sGameCamera*>(system)->getCameraManage() != &m) return;
    m.setFlag(uCameraManage::FLAG_LAG, false);
    m.setFlag(uCameraManage::FLAG_RESET, true);
    m.setFlag(uCameraManage::FLAG_ADJUST, false);
    m.setFlag(uCameraManage::FLAG_ADJUST_RESTORE, true);
    if (PadLink* link = sScopePadLink.load()) link->resetScopeState();
    fullScope(true, true);
}

void cScopeCamera::updateZoom(f32 dt) {
    const s32 pad = mpOwner ? mpOwner->mPadNo : -1;
    if (pad == -1) return;
    PadLink* link = sScopePadLink.load();
    static const f32 kScopeZoomFrom[3] = {0.0f, 0.5f, 1.0f};
    static const f32 kScopeZoomTo[3] = {0.5f, 1.0f, 0.0f};
    if (mZoomStep % 2 == 0) {
        if (link && link->isZoomHeld(pad)) {
            const s32 i = mZoomStep / 2;
            mZoomEase = {kScopeZoomFrom[i], kScopeZoomTo[i], 0.0f, 0.25f, &cameraEaseInOutCosine};
            ++mZoomStep;
        }
    } else {
        mZoomEase.time = std::min(mZoomEase.time + dt, mZoomEase.duration);
        mZoomRate = mZoomEase.getValue();
        if (!(mZoomEase.duration - mZoomEase.time > 0.0f)) mZoomStep = mZoomStep == 5 ? 0 : mZoomStep + 1;
    }
    mZoomRate = std::clamp(mZoomRate, 0.0f, 1.0f);
    if (const rScopeCamera::cElement* e = element()) {
        if (std::fabs(e->mZoomMin - e->mZoomMax) < 1.1920929e-7f) mZoomRate = 0.0f;
    }
    if (link) link->setZoomRate(pad, mZoomRate);
}

bool cScopeCamera::update(f32 dt) {
    if (!element() || !mpOwner) return false;
    uCameraManage& m = *mpOwner;
    if (m.isFlag(uCameraManage::FLAG_TRANSITION) && m.isFlag(uCameraManage::FLAG_TRANSITION_DONE) && mPeekSecLeft > 0.0f) {
        mPeekSecLeft -= dt;
        if (mPeekSecLeft <= 0.0f) {
            mPeekSecLeft = 0.0f;
            m.setFlag(uCameraManage::FLAG_LAG, false);
            m.setFlag(uCameraManage::FLAG_ADJUST, false);
            m.setFlag(uCameraManage::FLAG_ADJUST_RESTORE, true);
            fullScope(true, false);
        }
    }
    if (mPeekSecLeft == 0.0f) updateZoom(dt);
    if (!m.getFollowInfo()) return false;
    return calcView();
}

f32 cScopeCamera::getZoomFactor() {
    const rScopeCamera::cElement* e = element();
    const f32 base = e ? e->mZoomMin : mFov;
    return std::max(1.0f, (base - mFov) * 0.07692308f + 1.0f);
}

bool cScopeCamera::calcView() {
    const rScopeCamera::cElement& e = *element();
    uCameraManage& m = *mpOwner;
    mFov = e.mZoomMin;
    KzVector3 start, aim;
    if (!m.getFollowInfo()->getAimLine(&start, &aim)) return false;
    KzVector3 eye = start;
    KzVector3 look = start + aim * 100.0f;
    KzVector3 d = look - eye;
    const f32 length = d.length();
    if (length > 0.0f) {
        const KzVector3 back = d * ((e.mLookMargin + e.mLookLength) / length);
        eye -= back;
        look -= back;
    }
    const KzVector3 worldY{0.0f, 1.0f, 0.0f, 0.0f};
    if (e.mOffset.lengthSq() > 0.0f) {
        d = look - eye;
        const KzVector3 s = CameraMath::normalizeOrKeep(d.cross(worldY));
        const KzVector3 v = CameraMath::normalizeOrKeep(s.cross(d));
        const KzVector3 f = CameraMath::normalizeOrKeep(d);
        KzVector3 shift{0.0f, 0.0f, 0.0f, 0.0f};
        if (e.mOffset.x != 0.0f) shift += s * -e.mOffset.x;
        if (e.mOffset.y != 0.0f) shift += v * e.mOffset.y;
        if (e.mOffset.z != 0.0f) shift += f * e.mOffset.z;
        eye += shift;
        look += shift;
    }
    if (m.isFlag(uCameraManage::FLAG_TRANSITION_DONE)) {
        const f32 k = 1.0f - (e.mPeekSec > 0.0f ? mPeekSecLeft / e.mPeekSec : 0.0f);
        const KzVector3 slide = CameraMath::normalizeOrKeep(look - eye) * (k * e.mPeekLength);
        eye += slide;
        look += slide;
        if (mPeekSecLeft == 0.0f) mFov = e.mZoomMin + (e.mZoomMax - e.mZoomMin) * mZoomRate;
    }
    mCameraPos = {eye.x, eye.y, eye.z, 0.0f};
    mTargetPos = {look.x, look.y, look.z, 0.0f};
    const KzVector3 sight = look - eye;
    mCameraUp = CameraMath::normalizeOrKeep(sight.cross(worldY).cross(sight));
    return true;
}
