#include "prog/game/area/quenvar/aStartContinue.h"

#include "prog/game/area/aGame.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/save/sSaveManager.h"

KZ_DTI_DEFINE(aStartContinue, cFlowManageArea, 0, 0);

KzDTI* aStartContinue::getParentArea() { return &aGame::DTI; }

void aStartContinue::move() {
    cFlowManageArea::move();
    if (mbStarted) return;
    sCheckPoint* checkPoint = sCheckPoint::peekInstance();
    const sSaveManager* manager = sSaveManager::peekInstance();
    if (!checkPoint || !manager || manager->isExec()) return;
    // Refused (no cached data, or nothing to restart from): asked again
    // next frame rather than left waiting for ever.
    if (checkPoint->restartFromCheckpoint(sExtended)) mbStarted = true;
}
