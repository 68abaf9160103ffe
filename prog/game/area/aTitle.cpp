#include "prog/game/area/aTitle.h"

#include "engine/resource/sResource.h"
#include "engine/scene/sCamera.h"
#include "engine/unit/rScheduler.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"
#include "prog/game/area/AreaArchive.h"
#include "prog/game/area/sGameArea.h"

KZ_DTI_DEFINE(aTitle, cArea, 0, 0);

aTitle::~aTitle() {
    if (mpArchive) mpArchive->release();
    mpArchive = nullptr;
}

bool aTitle::load() {
    if (!cArea::load()) return false;
    return pollAreaArchive(mpArchive, ARCHIVE, sResource::FLAG_REQUEST | sResource::FLAG_HDD_CACHE);
}

void aTitle::begin() {
    auto* timeline = new uScheduler;
    if (sResource* resources = sResource::getInstance()) {
        cResource* resource = resources->create(&rScheduler::DTI, ARCHIVE, sResource::FLAG_LOAD);
        if (resource && resource->isKindOf(rScheduler::DTI)) timeline->setScheduler(static_cast<rScheduler*>(resource));
        // The unit keeps its own reference.
        if (resource) resource->release();
    }
    timeline->setPause(false);
    timeline->mLoop = false;
    sUnit* units = sUnit::getInstance();
    if (units && units->addUnit(0, timeline, 0)) {
        mTimeline = timeline;
    } else {
        delete timeline;
    }
    if (sCamera* camera = sCamera::getInstance()) camera->cleanup();
}

void aTitle::move() {
    cUnit* unit = mTimeline.get();
    if (!unit) return;
    const u32 state = unit->getState();
    if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) {
        mTimeline = nullptr;
        return;
    }
    const auto* timeline = static_cast<const uScheduler*>(unit);
    if (static_cast<s64>(timeline->getFrame()) + 2 >= static_cast<s64>(timeline->getFrameNum())) {
        // The viewer area belongs to the tools; a program without it stays.
        KzDTI* viewer = KzDTI::find("aViewer");
        sGameArea* areas = sGameArea::getInstance();
        if (viewer && areas) areas->requestJump(viewer);
    }
}

void aTitle::unload() {
    cArea::unload();
    if (cUnit* unit = mTimeline.get()) unit->kill();
    mTimeline = nullptr;
    if (mpArchive) {
        mpArchive->release();
        mpArchive = nullptr;
    }
}
