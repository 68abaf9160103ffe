#include "prog/game/area/aStaffRoll.h"

#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/campaign/sCampaignManager.h"
#include "prog/game/game_systems/sGameFlags.h"

KZ_DTI_DEFINE(aStaffRoll, cFlowManageArea, 0, 0);
KZ_DTI_DEFINE(cStaffRollFlowStateParam, cFlowStateParam, 0, 0);
KZ_DTI_DEFINE(cStaffRollInitState, cInitFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollMainState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollMissionState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollFinalState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollGuiState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollDemoState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollTotalResultState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollSaveFlowState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cStaffRollProcessState, cFlowStateBase, 0, 0);

namespace {

KzDTI* const kStaffRollStates[aStaffRoll::STATE_NUM] = {
    &cStaffRollInitState::DTI,   &cStaffRollMainState::DTI,        &cStaffRollMissionState::DTI,
    &cStaffRollFinalState::DTI,  &cStaffRollGuiState::DTI,         &cStaffRollDemoState::DTI,
    &cStaffRollTotalResultState::DTI, &cStaffRollSaveFlowState::DTI, &cStaffRollProcessState::DTI,
};

constexpr u32 kStaffRollGameReturning = 4;

}  // namespace

aStaffRoll::aStaffRoll() {
    // The GUI system whose language setting 2 the credits switch to 1 is
    // not part of the program yet: the remembered value is its default.
    mSavedLanguage = 1;
    mStateManager.setStateTable(kStaffRollStates, STATE_NUM);
    mStateManager.setParamDTI(&cStaffRollFlowStateParam::DTI);
}

aStaffRoll::~aStaffRoll() = default;

KzDTI* aStaffRoll::getParentArea() { return &aGame::DTI; }

void aStaffRoll::begin() {
    cFlowManageArea::begin();
    // The GUI flag, the free cameras and message tables 13 and 15 come with
    // the GUI and the camera units.
    areaResetCameras();
    if (sCampaignManager* campaign = sCampaignManager::peekInstance()) campaign->addClearNum();
    mInviteGuideState = 0;
}

void aStaffRoll::unload() { cFlowManageArea::unload(); }

cStaffRollFlowStateParam::~cStaffRollFlowStateParam() { areaReleaseUnit(mpUnit); }

void cStaffRollMainState::enter(cFlowStateManager*) { mElapsed = 0.0f; }

void cStaffRollMainState::update(cFlowStateManager* manager) {
    mElapsed += areaFrameSeconds();
    if (mElapsed >= WAIT_TIME) manager->changeState(aStaffRoll::STATE_MISSION);
}

void cStaffRollMissionState::enter(cFlowStateManager*) { mElapsed = 0.0f; }

void cStaffRollMissionState::update(cFlowStateManager* manager) {
    mElapsed += areaFrameSeconds();
    if (mElapsed >= WAIT_TIME || areaPadPressed() != 0) manager->changeState(aStaffRoll::STATE_GUI);
}

void cStaffRollFinalState::update(cFlowStateManager*) {
    if (cFlagsInterface* game = areaGameFlags()) game->on(kStaffRollGameReturning);
    // The loading screen comes with the GUI.
    areaRequestJump(&aQuenvarTitle::DTI);
}

void cStaffRollGuiState::enter(cFlowStateManager*) {
    mStep = 0;
    mLastDelta = areaDeltaLimit();
    // The credits screen (loading CREDIT_ARCHIVE), the fade-in and the
    // loading screen's close come with the GUI and the fade manager.
}

void cStaffRollGuiState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0: {
            // The credits stand still until the frame time has settled
            // after the loading.
            const f32 delta = areaFrameDelta();
            if (mLastDelta < areaDeltaLimit() && mLastDelta <= delta) mStep = 1;
            mLastDelta = delta;
            break;
        }
        case 1:
            // Credits that are not there have ended; BGM request 2 comes
            // with the sound manager.
            mStep = 2;
            break;
        case 2:
            manager->changeState(aStaffRoll::STATE_DEMO);
            break;
        default:
            break;
    }
}

void cStaffRollGuiState::exit(cFlowStateManager*) {}

void cStaffRollDemoState::enter(cFlowStateManager*) { mStep = 0; }

void cStaffRollDemoState::update(cFlowStateManager* manager) {
    if (mStep == 0) {
        // The FSM manager that would play CLOSING_DEMO is not part of the
        // program yet: the demo does not start.
        mStep = 1;
        return;
    }
    // No demo runs; the loading screen and the volumes come with the GUI
    // and the sound manager.
    manager->changeState(aStaffRoll::STATE_TOTAL_RESULT);
}

void cStaffRollTotalResultState::enter(cFlowStateManager*) {
    // The result screen (result kind 3) comes with the GUI.
    mStep = 0;
}

void cStaffRollTotalResultState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            // No loading screen is shown; the fade-in comes with the fade
            // manager.
            mStep = 1;
            break;
        case 1:
            mStep = 2;
            break;
        case 2:
            // The campaign clear and its missions are recorded at the rank
            // manager's play level; without the rank manager (not part of
            // the program yet) there is no level to record.
            mStep = 3;
            break;
        case 3:
            manager->changeState(aStaffRoll::STATE_FINAL);
            break;
        default:
            break;
    }
}
