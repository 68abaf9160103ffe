#include "prog/game/camera/uCameraOffset.h"

#include "engine/core/KzPropertyList.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"
#include "prog/game/camera/cOffsetProc.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(uCameraOffset, uCamera, 0, 0);

void uCameraOffset::createProperty(KzPropertyList* list) {
    uCamera::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Camera Proc"));
    if (mpProc) list->add(P::objectField("mpProc", P::ATTR_REFERENCE | P::ATTR_NOSAVE, this, &mpProc, &cOffsetProc::DTI));
    list->add(P::groupEnd());
}

void uCameraOffset::move() {
    if (mpProc) return;
    const sGameCamera* system = sGameCamera::getInstance();
    const uCameraManage* self = system ? system->getSelfManage() : nullptr;
    if (self) mpProc = self->getOffsetProc();
    if (!mpProc) return;
    // The timeline that made this unit could not reach the process's fields
    // while it was unbound: the first scheduler on line 2 that lists this
    // unit looks its tracks up again.
    sUnit* units = sUnit::getInstance();
    sUnit::MoveLine* line = units ? units->getLine(2) : nullptr;
    for (cUnit* unit = line ? line->mpHead : nullptr; unit; unit = unit->mpNext) {
        if (!unit->isKindOf(&uScheduler::DTI)) continue;
        uScheduler* scheduler = static_cast<uScheduler*>(unit);
        for (u32 i = 0; i < scheduler->getUnitListNum(); ++i) {
            if (scheduler->getUnitList(i) != this) continue;
            scheduler->refreshTracks();
            return;
        }
    }
}

void uCameraOffset::getView(KzMatrix* out) { out->setLookAtRH(mCameraPos, mTargetPos, mCameraUp); }

void uCameraOffset::getProjection(KzMatrix* out) {
    out->setPerspectiveRH(mNearPlane, mFarPlane, mFov * 0.017453292f, mAspect);
}
