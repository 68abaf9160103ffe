#include "prog/game/zone/cZoneUser.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "engine/system/cFrameClock.h"
#include "engine/zone/sZone.h"
#include "prog/game/zone/sZoneManager.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(cZoneUser, KzObject, 0, 0);

f32 cZoneUser::smSideRange = 10.0f;
f32 cZoneUser::smNearRange = 20.0f;
f32 cZoneUser::smMiddleRange = 30.0f;
f32 cZoneUser::smDefaultSkipSec = 0.1f;
f32 cZoneUser::smSideSkipSec = 0.0f;
f32 cZoneUser::smNearSkipSec = 0.1f;
f32 cZoneUser::smMiddleSkipSec = 0.2f;
f32 cZoneUser::smFarSkipSec = 0.3f;

cZoneUser::~cZoneUser() { setListener(nullptr); }

void cZoneUser::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("flag", 0, this, &flag));
    list->add(KzProperty::field("mMoveMode", 0, this, &mMoveMode));
}

void cZoneUser::setListener(cCharaListener* listener) {
    if (mListener == listener) return;
    if (mListener) {
        if (sZone* zone = sZone::getInstance()) zone->resetHandle(mListener);
        delete mListener;
    }
    mListener = listener;
}

cCharaListener* cZoneUser::getListener() const {
    UTILITY_CHECK("prog/game/zone/cZoneUser", 1, mListener != nullptr, "ptr_ != nullptr");
    return mListener;
}

void cZoneUser::reset() {
    setListener(nullptr);
    flag = 0;
    mMoveMode = 0;
    mAccumulated = 0.0f;
    mInterval = 0.0f;
    mTimer.reset();
}

void cZoneUser::update() {
    if (!(flag & FLAG_ACTIVE)) return;
    f32 elapsed = -1.0f;
    if (flag & FLAG_TESTED) {
        cFrameClock* clock = cFrameClock::getInstance();
        const f32 delta = clock ? clock->getDeltaTime() : 1.0f;
        const f32 step = delta * 0.033333335f;
        if (mMoveMode == 0) {
            elapsed = step;
        } else if (mMoveMode == 1) {
            const f32 rate = clock ? clock->getFrameRate() : 60.0f;
            if (!mTimer.update(rate > 0.0f ? delta / rate : 0.0f)) {
                mAccumulated += step;
                return;
            }
            elapsed = mAccumulated + step;
        } else {
            return;
        }
    }
    sZone* zone = sZone::getInstance();
    if (mListener) {
        mListener->beginCheck();
        if (zone) zone->checkListener(mListener);
        mListener->endCheck(elapsed);
    }
    flag |= FLAG_TESTED;
    if (mMoveMode != 1) return;
    f32 interval = smDefaultSkipSec;
    sCamera* cameras = sCamera::getInstance();
    sCamera::Viewport* viewport = cameras ? cameras->getViewport(0) : nullptr;
    if (viewport && viewport->mpCamera && mListener) {
        const KzVector3& c = viewport->mpCamera->mCameraPos;
        const KzVector3 p = mListener->getPosition();
        const f32 dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        const auto within = [d2](f32 range) { return (range * 100.0f) * (range * 100.0f) >= d2; };
        if (within(smSideRange)) {
            interval = smSideSkipSec;
        } else if (within(smNearRange)) {
            interval = smNearSkipSec;
        } else if (within(smMiddleRange)) {
            interval = smMiddleSkipSec;
        } else {
            interval = smFarSkipSec;
        }
    }
    mInterval = interval;
    mTimer.set(interval, true);
    mAccumulated = 0.0f;
}
