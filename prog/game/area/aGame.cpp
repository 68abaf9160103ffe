#include "prog/game/area/aGame.h"

#include "prog/game/area/sGameArea.h"
#include "prog/game/vibration/sGameVibration.h"

KZ_DTI_DEFINE(aGame, cArea, 0, 0);

namespace {
using aGameGameHolder = sGameSystemsHolder<game_systems::Game>;
using aGameResidentHolder = sGameSystemsHolder<game_systems::Reravuda>;
}  // namespace

aGame::~aGame() {
    delete mpGameHolder;
    mpGameHolder = nullptr;
}

bool aGame::load() {
    // The resident GUI data comes with the GUI system, which the program
    // does not have yet: nothing to wait for.
    mLoadStep = 2;
    if (const aGameResidentHolder* resident = aGameResidentHolder::peekInstance())
        if (!resident->isGameArchiveLoaded()) return false;
    mLoadStep = 3;
    if (!mpGameHolder) {
        aGameGameHolder* existing = aGameGameHolder::peekInstance();
        // A holder the area system made for the viewer becomes this area's.
        if (sGameArea* areas = sGameArea::getInstance(); existing && areas) areas->disownGameHolder(existing);
        mpGameHolder = existing ? existing : new aGameGameHolder;
    }
    // Step 4 shows the loading screen, which is not part of the program yet.
    mLoadStep = 5;
    if (sGameVibration* vibration = sGameVibration::getInstance())
        if (!vibration->loadResource()) return false;
    mLoadStep = 6;
    if (!mpGameHolder->loadGameSystem()) return false;
    mLoadStep = 7;
    // All four lists are asked every time, so that they load side by side.
    cSystemData<game_systems::Game>& data = mpGameHolder->getData();
    const bool sceneStart = data.loadSceneStartLists();
    const bool jump = data.loadJumpList();
    const bool cutStart = data.loadCutStartList();
    const bool mapConnect = data.loadMapConnectList();
    if (!sceneStart || !jump || !cutStart || !mapConnect) return false;
    mLoadStep = 8;
    if (!cArea::load()) return false;
    mLoadStep = 0;
    return true;
}

void aGame::move() {
    if (mpGameHolder) mpGameHolder->move();
}

void aGame::unload() {
    cArea::unload();
    if (aGameGameHolder* holder = aGameGameHolder::peekInstance()) {
        cSystemData<game_systems::Game>& data = holder->getData();
        data.releaseMapConnectList();
        data.releaseCutStartList();
        data.releaseJumpList();
        data.releaseSceneStartLists();
    }
    // A reload recreates this area, which adopts the same holder.
    const sGameArea* areas = sGameArea::getInstance();
    if (areas && areas->isReloading()) mpGameHolder = nullptr;
}
