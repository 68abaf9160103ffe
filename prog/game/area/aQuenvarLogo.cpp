#include "prog/game/area/aQuenvarLogo.h"

#include "engine/resource/sResource.h"
#include "engine/scene/sCamera.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaArchive.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/game_systems/sGameFlags.h"

KZ_DTI_DEFINE(aQuenvarLogo, cFlowManageArea, 0, 0);

aQuenvarLogo::~aQuenvarLogo() { releaseAreaArchive(mpStartArchive); }

KzDTI* aQuenvarLogo::getParentArea() { return &aGame::DTI; }

bool aQuenvarLogo::load() {
    if (!cFlowManageArea::load()) return false;
    // The game's sound bank comes with the game's sound manager, not part of
    // the program yet.
    return pollAreaArchive(mpStartArchive, START_ARCHIVE, sResource::FLAG_REQUEST);
}

void aQuenvarLogo::begin() {
    cFlowManageArea::begin();
    // The free cameras, the start screen and the story cut-in come with the
    // camera and GUI units; the viewports start empty.
    if (sCamera* camera = sCamera::getInstance()) {
        camera->cleanup();
        camera->lock();
        camera->mBGColor = 0xFF000000;  // opaque black
        camera->unlock();
    }
    mStep = 0;
    if (sGameFlags* flags = sGameFlags::peekInstance())
        if (cFlagsInterface* system = flags->getSystemFlags()) system->off(1);
}

void aQuenvarLogo::move() {
    cFlowManageArea::move();
    switch (mStep) {
        case 0:
            mStep = 1;
            break;
        case 1:
            // The start screen's layout is ready (a screen the program does
            // not have is ready at once); the main fade stops with it.
            mStep = 2;
            break;
        case 2:
            // At the start screen's end the title follows; asked again every
            // frame until the area system has carried it out.
            if (sGameArea* areas = sGameArea::getInstance()) areas->requestJump(&aQuenvarTitle::DTI);
            break;
        default:
            break;
    }
}

void aQuenvarLogo::unload() {
    cFlowManageArea::unload();
    releaseAreaArchive(mpStartArchive);
    if (sUnit* units = sUnit::getInstance()) units->killAll();
}
