#include "prog/game/area/quenvar/aEpisodeEnd.h"

#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/aStaffRoll.h"
#include "prog/game/area/quenvar/EpisodeEndResult.h"
#include "prog/game/area/quenvar/aEndDemo.h"
#include "prog/game/area/quenvar/aEpisodeTitle.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/id/GameId.h"

KZ_DTI_DEFINE(aEpisodeEnd, cFlowManageArea, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndStateParam, cFlowStateParam, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndInitState, cInitFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndSwitchFlowState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndPlayGuiState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndErrorMsg, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndFinalState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndProcessState, cFlowStateBase, 0, 0);

namespace {

KzDTI* const kEpisodeEndStates[aEpisodeEnd::STATE_NUM] = {
    &cEpisodeEndInitState::DTI,     &cEpisodeEndSwitchFlowState::DTI, &cEpisodeEndPlayGuiState::DTI,
    &cEpisodeEndResultState::DTI,   &cEpisodeEndSaveFlowState::DTI,   &cEpisodeEndDisposeMybagState::DTI,
    &cEpisodeEndErrorMsg::DTI,      &cEpisodeEndFinalState::DTI,      &cEpisodeEndProcessState::DTI,
};

constexpr u32 kEpisodeEndReturning = 4;  // Game flag
constexpr s32 kEpisodeEndLossPartnerMessage = 234;
constexpr s32 kEpisodeEndLossMessage = 220;

// The co-op manager's partner state (0 none, 1 and 2 present); the co-op
// manager is not part of the program yet.
s32 episodeEndPartnerState() { return 0; }


}  // namespace

bool aEpisodeEnd::isFinalEpisodeCut() { return cutToEpisodeID(areaCurrentCutId()) == FINAL_EPISODE; }

// ---- idle watch -------------------------------------------------------------------------------

bool cEpisodeEndIdleWatch::update(u32 held, f32 seconds) {
    if (held & IDLE_BUTTONS) {
        const bool wasIdle = mTimer.isFinished();
        restart();
        return wasIdle;
    }
    if (!mTimer.isActive()) return false;
    const bool wasIdle = mTimer.isFinished();
    mTimer.update(seconds);
    return !wasIdle && mTimer.isFinished();
}

// ---- area -------------------------------------------------------------------------------------

aEpisodeEnd::aEpisodeEnd() {
    mStateManager.setStateTable(kEpisodeEndStates, STATE_NUM);
    mStateManager.setParamDTI(&cEpisodeEndStateParam::DTI);
    mIdle.restart();
}

aEpisodeEnd::~aEpisodeEnd() {
    if (spInstance == this) spInstance = nullptr;
    if (mpMyBagArchive) mpMyBagArchive->release();
    mpMyBagArchive = nullptr;
}

KzDTI* aEpisodeEnd::getParentArea() { return &aGame::DTI; }

s32 aEpisodeEnd::getLossAction(u32 errorCode) {
    switch (errorCode) {
        case 0:
        case 8:
        case 0x104:
            return -1;
        case 0x120:
            return 0;
        case 0x1100:
            return kEpisodeEndLossPartnerMessage;
        default:
            return kEpisodeEndLossMessage;
    }
}

bool aEpisodeEnd::load() {
    if (!cFlowManageArea::load()) return false;
    // The sound manager's bank 0 comes with the sound manager.
    if (areaIsCoop()) {
        if (!mbMyBagRequested) {
            mbMyBagRequested = true;
            if (sResource* resources = sResource::getInstance())
                mpMyBagArchive = resources->create(&rArchive::DTI, MYBAG_ARCHIVE, sResource::FLAG_REQUEST);
        }
        if (mpMyBagArchive && mpMyBagArchive->isFailed()) {
            // A failed archive does not hold the area: the bag screen that
            // would need it is skipped (see the disposal state).
            mpMyBagArchive->release();
            mpMyBagArchive = nullptr;
        }
        if (mpMyBagArchive && !mpMyBagArchive->isLoaded()) return false;
    }
    return true;
}

void aEpisodeEnd::begin() {
    cFlowManageArea::begin();
    // The GUI's compaction and message files 6, 13 and 25 come with the GUI;
    // the co-op state bit with the co-op manager.
    mIdle.restart();
    mInviteGuideState = 0;
    spInstance = this;
}

void aEpisodeEnd::move() {
    cFlowManageArea::move();
    watchDisconnect();
    watchIdle();
}

void aEpisodeEnd::watchDisconnect() {
    const cFlagsInterface* game = areaGameFlags();
    if (game && game->check(LOSS_FLAG_A) && game->check(LOSS_FLAG_B)) return;
    if (!areaIsCoop()) return;
    const s32 partner = episodeEndPartnerState();
    if (partner != 1 && partner != 2) return;
    // With a partner, the session error code comes from the network
    // manager and the loss is reported in the story cut-in
    // (getLossAction); both come with the co-op systems.
}

void aEpisodeEnd::watchIdle() {
    // The idle notice goes to the partner in co-op play with two members;
    // the co-op manager that sends it is not part of the program yet.
    mIdle.update(areaPadHeld(), areaFrameSeconds());
}

void aEpisodeEnd::unload() {
    cFlowManageArea::unload();
    // Message files 6, 13 and 25 are released with the GUI.
    if (mpMyBagArchive) mpMyBagArchive->release();
    mpMyBagArchive = nullptr;
    if (spInstance == this) spInstance = nullptr;
}

cEpisodeEndStateParam::~cEpisodeEndStateParam() { areaReleaseUnit(mpUnit); }

// ---- states -----------------------------------------------------------------------------------

void cEpisodeEndInitState::enter(cFlowStateManager* manager) {
    cInitFlowStateBase::enter(manager);
    // The free cameras, the sound volumes, the online service's result
    // tasks and the fade (out for the closing cut, in otherwise) come with
    // the camera units and the sound, access and fade managers.
    areaResetCameras();
}

void cEpisodeEndSwitchFlowState::enter(cFlowStateManager* manager) {
    if (!areaIsCoop()) {
        manager->changeState(aEpisodeEnd::STATE_PLAY_GUI);
        return;
    }
    // Without a partner there is no result to exchange.
    if (episodeEndPartnerState() == 0) manager->changeState(aEpisodeEnd::STATE_RESULT);
}

void cEpisodeEndSwitchFlowState::update(cFlowStateManager* manager) {
    // With a partner the results are exchanged through the co-op manager's
    // result handshake; outside a session there is nothing to wait for.
    manager->changeState(aEpisodeEnd::STATE_RESULT);
}

void cEpisodeEndPlayGuiState::enter(cFlowStateManager*) {
    // The episode's progress, message file 8, the ending (or closing title)
    // screen, the fade-in and the music come with the event manager, the
    // GUI and the sound manager.
    mbClosingTitle = areaCurrentCutId() == aEpisodeEnd::CLOSING_CUT;
    mbWaiting = !areaIsCoop() && aEpisodeEnd::isFinalEpisodeCut();
    mElapsed = 0.0f;
}

void cEpisodeEndPlayGuiState::update(cFlowStateManager* manager) {
    if (mbWaiting) {
        mElapsed += areaFrameSeconds();
        // Music 104 starts with the screen.
        if (mElapsed >= FINAL_DELAY) mbWaiting = false;
        return;
    }
    // A screen that is not there has finished.
    manager->changeState(aEpisodeEnd::STATE_RESULT);
}

void cEpisodeEndErrorMsg::enter(cFlowStateManager*) { mStep = 0; }

void cEpisodeEndErrorMsg::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            // A lost session during the save is reported with the co-op
            // manager's error display, which is not part of the program yet.
            mStep = 2;
            break;
        case 1:
            mStep = 2;
            break;
        case 2:
            manager->changeState(aEpisodeEnd::STATE_FINAL);
            break;
        default:
            break;
    }
}

void cEpisodeEndFinalState::enter(cFlowStateManager*) {
    // The fade-out (to white after the closing cut) and the final upload
    // tasks come with the fade and access managers.
    mStep = 0;
}

void cEpisodeEndFinalState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            // A fade that is not there is complete; the loading screen comes
            // with the GUI.
            mStep = 1;
            break;
        case 1:
            if (sUnit* units = sUnit::getInstance()) units->killAll();
            mStep = 2;
            break;
        case 2: {
            cFlagsInterface* game = areaGameFlags();
            if (areaIsCoop()) {
                if (game) game->off(aEpisodeEnd::LOSS_FLAG_A);
                areaRequestJump(&aQuenvarTitle::DTI);
            } else {
                const auto* result = static_cast<const cEpisodeEndResultState*>(manager->getState(aEpisodeEnd::STATE_RESULT));
                if (result && result->isGoOn()) {
                    if (aEpisodeEnd::isFinalEpisodeCut()) {
                        // The closing demo "c2_068_0" is queued with the
                        // demo-request system, which is not part of the
                        // program yet; the end demo then goes on to the
                        // staff roll.
                        aEndDemoBase::mpNextArea = &aStaffRoll::DTI;
                        areaRequestJump(&aEndDemo<aGame>::DTI);
                    } else {
                        areaRequestJump(&aEpisodeTitle::DTI);
                    }
                } else {
                    if (game) game->off(kEpisodeEndReturning);
                    areaRequestJump(&aQuenvarTitle::DTI);
                }
            }
            mStep = 3;
            break;
        }
        default:
            break;
    }
}
