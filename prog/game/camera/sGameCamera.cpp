#include "prog/game/camera/sGameCamera.h"

#include <algorithm>
#include <atomic>

#include "engine/app/sPad.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/cArea.h"
#include "engine/scene/sArea.h"
#include "engine/scene/uFreeCamera.h"
#include "engine/scene/uMotionCamera.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/sUnit.h"
#include "prog/game/camera/cScopeCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaControlHelpers.h"

KZ_DTI_DEFINE(sGameCamera, sCamera, 0, 0);

sGameCamera* sGameCamera::spGameInstance = nullptr;

namespace {

std::atomic<sGameCamera::WaterQuery> sGameCameraWaterQuery{nullptr};

bool isGameCameraUnitAlive(const cUnit* unit) {
    const u32 state = unit->getState();
    return state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE;
}

// The free camera's pads are the pad system's.
bool readGameCameraPad(s32 index, uFreeCamera::PadState* out) {
    sPad* pads = sPad::getInstance();
    if (!pads || index < 0 || static_cast<u32>(index) >= sPad::PAD_NUM) return false;
    const sPad::Pad& pad = pads->getPad(static_cast<u32>(index));
    out->on = pad.On;
    out->rep = pad.Rep;
    out->lx = pad.Lx;
    out->ly = pad.Ly;
    out->rx = pad.Rx;
    out->ry = pad.Ry;
    return true;
}

// The view the characters' controls are seen in: the current manager's.
bool answerCharaView(cCharaViewInfo* out) {
    sGameCamera* system = sGameCamera::getInstance();
    uCameraManage* manage = system ? system->getCameraManage() : nullptr;
    if (!manage) return false;
    out->requestType = manage->getRequestCameraType();
    out->target = manage->getTarget();
    cCameraBase* current = manage->getCurrentCamera();
    if (out->requestType == uCameraManage::CAM_SCOPE && current && current->isKindOf(&cScopeCamera::DTI))
        out->zoom = static_cast<cScopeCamera*>(current)->getZoomFactor();
    return true;
}

}  // namespace

void sGameCamera::setWaterQuery(WaterQuery query) { sGameCameraWaterQuery.store(query); }

sGameCamera::sGameCamera() {
    spGameInstance = this;
    uFreeCamera::setPadReader(&readGameCameraPad);
    setCharaViewQuery(&answerCharaView);
}

sGameCamera::~sGameCamera() {
    if (uFreeCamera::getPadReader() == &readGameCameraPad) uFreeCamera::setPadReader(nullptr);
    setCharaViewQuery(nullptr);
    if (spGameInstance == this) spGameInstance = nullptr;
}

void sGameCamera::createProperty(KzPropertyList* list) {
    sCamera::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mFlag", 0, this, &mFlag));
    list->add(P::event<&sGameCamera::setSelfView>("Self View", this));
    list->add(P::event<&sGameCamera::setPartnerView>("Partner View", this));
}

void sGameCamera::createCameraManages() {
    sUnit* units = sUnit::getInstance();
    auto place = [units](cUnit* unit) {
        if (!units) return;
        units->addUnit(MOVE_LINE, unit, 0);
        units->addUnitGroup(unit, UNIT_GROUP);
    };
    mpSelf = new uCameraManage(nullptr);
    mpPartner = new uCameraManage(nullptr);
    for (uCameraManage* manager : {mpSelf, mpPartner}) {
        place(manager);
        manager->setFlagBits(cUnit::FLAG_MOVE | cUnit::FLAG_DRAW, false);
    }
    setCamera(GAME_VIEWPORT, mpSelf);
    if (Viewport* vp = getViewport(GAME_VIEWPORT)) {
        vp->mDisplay = 0;
        vp->mVisible = true;
    }
    uFreeCamera* free = new uFreeCamera();
    free->mNearPlane = 5.0f;
    place(free);
    setCamera(FREE_VIEWPORT, free);
    if (Viewport* vp = getViewport(FREE_VIEWPORT)) {
        vp->mDisplay = 1;
        vp->mVisible = true;
    }
    lock();
    getViewport(GAME_VIEWPORT)->mMode = MODE_WHOLE;
    getViewport(FREE_VIEWPORT)->mMode = MODE_WHOLE;
    unlock();
}

void sGameCamera::clearViews() {
    for (u32 i = 0; i < VIEWPORT_NUM; ++i) setCamera(i, nullptr);
    mpSelf = mpPartner = nullptr;
}

void sGameCamera::switchView(uCameraManage* manager) {
    if (!mpSelf || !mpPartner || (manager != mpSelf && manager != mpPartner)) return;
    uCameraManage* other = manager == mpSelf ? mpPartner : mpSelf;
    if (!manager->isAwake()) manager->setFlag(uCameraManage::FLAG_RESET, true);
    manager->wake();
    other->sleep();
    Viewport* vp = getViewport(GAME_VIEWPORT);
    if (vp->mpCamera != manager) setCamera(GAME_VIEWPORT, manager);
}

void sGameCamera::setSelfView() {
    lock();
    switchView(mpSelf);
    unlock();
}

void sGameCamera::setPartnerView() {
    lock();
    switchView(mpPartner);
    unlock();
}

uCamera* sGameCamera::getCamera() { return getViewport(GAME_VIEWPORT)->mpCamera; }

uCameraManage* sGameCamera::getCameraManage() {
    uCamera* camera = getCamera();
    return camera && camera->getDTI() == &uCameraManage::DTI ? static_cast<uCameraManage*>(camera) : nullptr;
}

void sGameCamera::playCameraMotion(uMotionCamera* unit, rCameraList* list) {
    lock();
    if (unit && list) unit->setResource(list);
    unlock();
}

void sGameCamera::addWaterListener(WaterListener* listener) {
    lock();
    if (listener && std::find(mWaterListeners.begin(), mWaterListeners.end(), listener) == mWaterListeners.end())
        mWaterListeners.push_back(listener);
    unlock();
}

void sGameCamera::removeWaterListener(WaterListener* listener) {
    lock();
    mWaterListeners.erase(std::remove(mWaterListeners.begin(), mWaterListeners.end(), listener),
                          mWaterListeners.end());
    unlock();
}

void sGameCamera::move() {
    if (mpSelf && !isGameCameraUnitAlive(mpSelf)) mpSelf = nullptr;
    for (u32 i = 0; i < VIEWPORT_NUM; ++i) {
        Viewport* vp = getViewport(i);
        if (vp->mpCamera && !isGameCameraUnitAlive(vp->mpCamera)) setCamera(i, nullptr);
    }
    sCamera::move();
    testWater();
}

void sGameCamera::testWater() {
    // Only cut-scene areas look for water around the camera.
    const sArea* areas = sArea::getInstance();
    const cArea* area = areas ? areas->getCurrentArea() : nullptr;
    if (!area || (area->getDTI()->getID() >> 24) != 0x92) {
        mWaterTimer = 0.0f;
        mFlag &= ~FLAG_UNDER_WATER;
        return;
    }
    uCamera* camera = getCamera();
    if (!camera) return;
    const cFrameClock* clock = cFrameClock::getInstance();
    mWaterTimer += clock ? clock->getDeltaTime() : 1.0f;
    if (mWaterTimer < 16.0f) return;
    mWaterTimer -= 16.0f;
    KzVector3 eye;
    camera->getEyePosition(&eye);
    const WaterQuery query = sGameCameraWaterQuery.load();
    f32 surface = 0.0f;
    if (!query || !query(eye, &surface)) {
        mWaterTimer = 0.0f;
        mFlag &= ~FLAG_UNDER_WATER;
        return;
    }
    const bool under = surface > eye.y;
    if (under == ((mFlag & FLAG_UNDER_WATER) != 0)) return;
    for (WaterListener* listener : mWaterListeners) {
        if (under) {
            listener->onUnderWater();
        } else {
            listener->onAboveWater();
        }
    }
    mFlag = under ? (mFlag | FLAG_UNDER_WATER) : (mFlag & ~FLAG_UNDER_WATER);
}
