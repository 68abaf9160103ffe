#include "prog/game/achievement/aAchievement.h"

#include "engine/network/sNetwork.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarLogo.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/system/sGameAchievement.h"

KZ_DTI_DEFINE(aAchievement, cFlowManageArea, 0, 0);

KzDTI* aAchievement::getParentArea() { return &aGame::DTI; }

bool aAchievement::load() { return true; }

void aAchievement::begin() {
    if (sGameAchievement* achievements = sGameAchievement::peekInstance()) achievements->attachToNetwork();
    mStep = 1;
    // The loading screen comes with the GUI, not part of the program yet.
}

void aAchievement::move() {
    sGameAchievement* achievements = sGameAchievement::peekInstance();
    switch (mStep) {
        case 1: {
            const s32 state = achievements ? achievements->getFetchState() : sGameAchievement::FETCH_IDLE;
            if (state == sGameAchievement::FETCH_CONNECTED) break;
            mStep = state == sGameAchievement::FETCH_RECEIVED ? 2 : 3;
            break;
        }
        case 2:
        case 3:
            mStep = 8;
            break;
        case 8:
            if (achievements) achievements->storeStats();
            mStep = 4;
            break;
        case 4: {
            if (achievements) {
                f32 progress = 0.0f;
                achievements->getProgress(&progress);
            }
            // Without the achievement system or the network's achievement
            // object no synchronisation will come: the start goes on rather
            // than hang.
            const sNetwork* network = sNetwork::getInstance();
            const bool waitable = achievements && network && network->getAchievement();
            if (!waitable || achievements->isSynchronised()) mStep = 5;
            break;
        }
        case 5:
        case 6:
            ++mStep;
            break;
        case 7:
            mStep = 9;
            break;
        case 9:
        case 10:
            ++mStep;
            break;
        case 11:
            if (sGameArea* areas = sGameArea::getInstance()) areas->requestJump(&aQuenvarLogo::DTI);
            break;
        default:
            break;
    }
}

void aAchievement::unload() {}
