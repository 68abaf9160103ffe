#include "prog/game/area/quenvar/aSceneResult.h"

#include "engine/core/KzFatalError.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/quenvar/ResultScreen.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"

KZ_DTI_DEFINE(aSceneResult, cFlowManageArea, 0, 0);
KZ_DTI_DEFINE(cSceneResultStateParam, cFlowStateParam, 0, 0);
KZ_DTI_DEFINE(cSceneResultInitState, cInitFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cSceneResultSceneResultState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cSceneResultSaveState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cSceneResultFinalState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cSceneResultProcessState, cFlowStateBase, 0, 0);

namespace {

KzDTI* const kSceneResultStates[aSceneResult::STATE_NUM] = {
    &cSceneResultInitState::DTI, &cSceneResultSceneResultState::DTI, &cSceneResultSaveState::DTI,
    &cSceneResultFinalState::DTI, &cSceneResultProcessState::DTI,
};

constexpr const char* kSceneResultFile = "prog\\game\\area\\quenvar\\aSceneResult";
constexpr u32 kSceneResultGameReturning = 4;

cSceneResultStateParam* sceneResultParam(cFlowStateManager* manager) {
    cFlowStateParam* param = manager->getParam();
    KZ_ASSERT_AT(kSceneResultFile, 0, param != nullptr, "param");
    return static_cast<cSceneResultStateParam*>(param);
}

}  // namespace

aSceneResult::aSceneResult() {
    mStateManager.setStateTable(kSceneResultStates, STATE_NUM);
    mStateManager.setParamDTI(&cSceneResultStateParam::DTI);
}

KzDTI* aSceneResult::getParentArea() { return &aGame::DTI; }

void aSceneResult::setNextArea(KzDTI* area) {
    KZ_ASSERT_AT(kSceneResultFile, 0, area != nullptr, "nextArea");
    spNextArea = area;
}

bool aSceneResult::load() {
    if (!cFlowManageArea::load()) return false;
    // One step a call; step 2 loads message files 6, 13 and 25, which come
    // with the GUI.
    if (mLoadStep < LOAD_DONE) {
        ++mLoadStep;
        return false;
    }
    return true;
}

void aSceneResult::begin() {
    cFlowManageArea::begin();
    KZ_ASSERT_AT(kSceneResultFile, 0, mStateManager.getParam() != nullptr, "param");
    KZ_ASSERT_AT(kSceneResultFile, 0, spNextArea != nullptr, "nextArea");
    static_cast<cSceneResultStateParam*>(mStateManager.getParam())->mpNextArea = spNextArea;
    mInviteGuideState = 0;
}

void aSceneResult::unload() {
    // Message files 6, 13 and 25 are released with the GUI.
    cFlowManageArea::unload();
}

cSceneResultStateParam::~cSceneResultStateParam() { areaReleaseUnit(mpUnit); }

void cSceneResultProcessState::onStart(cFlowStateManager*) {
    // The free cameras and the sound volumes come with the camera units and
    // the sound manager.
    areaResetCameras();
}

void cSceneResultSceneResultState::enter(cFlowStateManager*) {
    KZ_ASSERT_AT(kSceneResultFile, 0, !areaIsCoop(), "isCoopMode() == false");
    // The result screen, the next scene's episode music, the online
    // service's result tasks and the loading screen's close come with the
    // GUI, the sound manager and the access manager.
    mStep = 0;
}

void cSceneResultSceneResultState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            mStep = 1;
            break;
        case 1:
            // No loading screen is shown; the fade-in and the screen's play
            // come with the fade manager and the GUI.
            mStep = 2;
            break;
        case 2:
            mStep = 3;
            break;
        case 3:
            switch (result_screen::getChoice()) {
                case result_screen::CHOICE_GO_ON:
                    manager->changeState(aSceneResult::STATE_FINAL);
                    break;
                case result_screen::CHOICE_SAVE:
                    manager->changeState(aSceneResult::STATE_SAVE);
                    break;
                case result_screen::CHOICE_LEAVE:
                    if (cFlagsInterface* game = areaGameFlags()) game->off(kSceneResultGameReturning);
                    sceneResultParam(manager)->mpNextArea = &aQuenvarTitle::DTI;
                    manager->changeState(aSceneResult::STATE_FINAL);
                    break;
                default:
                    // No choice yet: asked again next frame.
                    break;
            }
            break;
        default:
            break;
    }
}

bool settleSaveScreen(f32* lastFrameTime, s32* counter, f32 delta, f32 limit) {
    bool settled = false;
    if (limit > *lastFrameTime) settled = delta >= *lastFrameTime || --*counter <= 0;
    *lastFrameTime = delta;
    return settled;
}

void cSceneResultSaveState::enter(cFlowStateManager*) {
    // Message file 8, the information panel, the general menu, the guide's
    // sequence and the save-slot screen come with the GUI.
    mLastFrameTime = 0.0f;
    mSettleCounter = SETTLE_FRAMES;
    mStep = 0;
}

void cSceneResultSaveState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            if (settleSaveScreen(&mLastFrameTime, &mSettleCounter, areaFrameDelta(), areaDeltaLimit())) mStep = 1;
            break;
        case 1:
            // The menu, the panel and the save-slot screen switch on here.
            mStep = 2;
            break;
        case 2:
            // A save-slot screen that is not there has finished.
            manager->changeState(aSceneResult::STATE_FINAL);
            break;
        default:
            break;
    }
}

void cSceneResultFinalState::enter(cFlowStateManager*) { mbDone = false; }

void cSceneResultFinalState::update(cFlowStateManager* manager) {
    if (mbDone) return;
    mbDone = true;
    // The fade-out and the loading screen come with their systems.
    areaRequestJump(sceneResultParam(manager)->mpNextArea);
}
