#include "prog/game/area/RelayAreas.h"

#include <cstdio>

#include "engine/app/sMain.h"
#include "engine/resource/sResource.h"
#include "engine/unit/rScheduler.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarLogo.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/game_config/sGameConfig.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/save/sSaveManager.h"
#include "prog/game/save/uSaveFlowHD.h"

KZ_DTI_DEFINE(aInvite, cFlowManageArea, 0, 0);
KZ_DTI_DEFINE(aMyBagContinue, cFlowManageArea, 0, 0);
KZ_DTI_DEFINE(aRestartRelay, cFlowManageArea, 0, 0);
KZ_DTI_DEFINE(aSceneSave, cArea, 0, 0);
KZ_DTI_DEFINE(aShowThanks, cFlowManageArea, 0, 0);

KzDTI* aSceneSave::spNextArea = nullptr;

namespace {

constexpr u32 kRelayGameReturning = 4;  // Game flag: back to the title from a game
constexpr u32 kRelayCommonContinue = 3;
constexpr u32 kRelayGuiLine = 22;
constexpr u32 kRelayTimelineLine = 0;

void relaySetReturning(bool on) {
    if (cFlagsInterface* game = areaGameFlags()) game->set(kRelayGameReturning, on);
}

}  // namespace

// ---- aInvite ----------------------------------------------------------------------------------

KzDTI* aInvite::getParentArea() { return &aGame::DTI; }

void aInvite::begin() {
    cFlowManageArea::begin();
    if (sMain* main = sMain::getInstance()) {
        if (const sGameConfig* config = sGameConfig::peekInstance()) main->mMaxFps = config->getFrameRateValue();
        main->mFps = 30.0f;
    }
}

s32 aInvite::stepOfGuideResult(s32 result) {
    if (result == GUIDE_CANCELLED) return 6;
    if (result == GUIDE_JOIN_SINGLE) return 5;
    if (result != GUIDE_NO_LOBBY) return 4;
    return 3;
}

void aInvite::move() {
    cFlowManageArea::move();
    cSystemData<game_systems::Game>* data = areaGameData();
    switch (mStep) {
        case 0:
            // The online cut-in and message table 33 come with the GUI.
            mStep = 1;
            break;
        case 1:
            // The guide manager that would run the invited-lobby guide is not
            // part of the program yet.
            mStep = 2;
            break;
        case 2:
            // Without a guide manager the result counts as arrived and
            // reports no lobby joined.
            mStep = stepOfGuideResult(GUIDE_NO_LOBBY);
            break;
        case 3:
            relaySetReturning(true);
            areaRequestJump(&aQuenvarTitle::DTI);
            break;
        case 4:
            if (data) data->setGameMode(game_systems::GAME_MODE_COOP);
            relaySetReturning(true);
            areaRequestJump(&aQuenvarTitle::DTI);
            break;
        case 5:
            if (data) data->setGameMode(game_systems::GAME_MODE_CAMPAIGN);
            relaySetReturning(true);
            areaRequestJump(&aQuenvarTitle::DTI);
            break;
        case 6:
            if (data) data->setGameMode(game_systems::GAME_MODE_CAMPAIGN);
            relaySetReturning(false);
            areaRequestJump(&aQuenvarTitle::DTI);
            break;
        default:
            break;
    }
}

void aInvite::unload() { cFlowManageArea::unload(); }

// ---- aMyBagContinue ---------------------------------------------------------------------------

aMyBagContinue::~aMyBagContinue() { areaReleaseUnit(mpMyBag); }

KzDTI* aMyBagContinue::getParentArea() { return &aGame::DTI; }

void aMyBagContinue::begin() {
    cFlowManageArea::begin();
    // The my-bag screen, the main fade and the free camera come with the
    // GUI, the fade manager and the camera units.
    mStep = 0;
}

void aMyBagContinue::move() {
    cFlowManageArea::move();
    if (mpMyBag && !areaIsUnitAlive(mpMyBag)) mpMyBag = nullptr;
    switch (mStep) {
        case 0:
            // A screen that is not there is ready and has ended at once.
            mStep = 1;
            break;
        case 1:
            mStep = 2;
            break;
        case 2:
            areaReleaseUnit(mpMyBag);
            if (sCheckPoint* checkPoint = sCheckPoint::peekInstance()) checkPoint->jumpToCheckpoint();
            mStep = 3;
            break;
        default:
            break;
    }
}

void aMyBagContinue::unload() {
    if (sUnit* units = sUnit::getInstance()) units->killAll();
    cFlowManageArea::unload();
}

// ---- aRestartRelay ----------------------------------------------------------------------------

KzDTI* aRestartRelay::getParentArea() { return &aGame::DTI; }

void aRestartRelay::begin() {
    cFlowManageArea::begin();
    if (cFlagsInterface* common = areaCommonFlags()) common->off(kRelayCommonContinue);
}

void aRestartRelay::move() {
    cFlowManageArea::move();
    // The cut of the prepared jump is asked for only while the episode
    // manager (made by the game holder once the program has it) exists; the
    // request repeats until the jump happens.
    const game_systems::sGameSystems* holder = game_systems::sGameSystems::peekInstance();
    if (!holder || !holder->getSystem(game_systems::sGameSystems::EPISODE)) return;
    if (KzDTI* cut = KzDTI::findById(areaNextCutId())) areaRequestJump(cut);
}

// ---- aSceneSave -------------------------------------------------------------------------------

aSceneSave::~aSceneSave() {
    spNextArea = nullptr;
    cUnit* flow = mpSaveFlow;
    mpSaveFlow = nullptr;
    areaReleaseUnit(flow);
}

KzDTI* aSceneSave::getParentArea() { return &aGame::DTI; }

void aSceneSave::begin() {
    // Message table 13 comes with the GUI.
    cUnit* old = mpSaveFlow;
    areaReleaseUnit(old);
    mpSaveFlow = new uSaveFlowHD;
    areaAddUnit(mpSaveFlow, kRelayGuiLine);
    const cSystemData<game_systems::Game>* data = areaGameData();
    if (data && data->isCampaign())
        if (sGameCommon* common = sGameCommon::peekInstance()) common->updateProgress();
    // A save that is not allowed is refused by the flow, which then has
    // nothing to do.
    const sSaveManager* manager = sSaveManager::peekInstance();
    if (manager && manager->isFileReady()) mpSaveFlow->start(0);
    // The rank backup, the main fade, the free cameras and the sound
    // volumes come with the rank, fade, camera and sound systems.
    areaResetCameras();
}

void aSceneSave::move() {
    if (!mpSaveFlow) return;
    // A flow that is not on a move line is run from here.
    if (mpSaveFlow->getState() == cUnit::STATE_OUT) mpSaveFlow->move();
    if (!mpSaveFlow->isIdle()) return;
    cUnit* flow = mpSaveFlow;
    mpSaveFlow = nullptr;
    areaReleaseUnit(flow);
    // The loading screen that the first play scene opens comes with the GUI.
    if (spNextArea) areaRequestJump(spNextArea);
}

void aSceneSave::unload() {
    cUnit* flow = mpSaveFlow;
    mpSaveFlow = nullptr;
    areaReleaseUnit(flow);
    // The rank manager's backup (restored, or dropped before the first
    // play cut) comes with the rank manager.
    cArea::unload();
}

// ---- aShowThanks ------------------------------------------------------------------------------

aShowThanks::~aShowThanks() { areaReleaseUnit(mpTimeline); }

KzDTI* aShowThanks::getParentArea() { return &aGame::DTI; }

void aShowThanks::begin() {
    cFlowManageArea::begin();
    auto* timeline = new uScheduler;
    if (sResource* resources = sResource::getInstance()) {
        char path[64];
        std::snprintf(path, sizeof(path), TIMELINE_FORMAT, "jpn");
        cResource* resource = resources->create(&rScheduler::DTI, path, sResource::FLAG_LOAD);
        if (resource && resource->isKindOf(rScheduler::DTI)) timeline->setScheduler(static_cast<rScheduler*>(resource));
        if (resource) resource->release();  // the unit keeps its own reference
    }
    timeline->setPause(false);
    timeline->mLoop = false;
    mpTimeline = timeline;
    areaAddUnit(mpTimeline, kRelayTimelineLine);
    areaResetCameras();
    // The fade-in and the sound volumes come with the fade and sound
    // systems; a fade that is not there is complete at once.
    mStep = 0;
}

void aShowThanks::move() {
    cFlowManageArea::move();
    if (mpTimeline && mpTimeline->getState() != cUnit::STATE_OUT && !areaIsUnitAlive(mpTimeline)) mpTimeline = nullptr;
    switch (mStep) {
        case 0:
            mTimer.set(LOCKED_TIME, true);
            mStep = 1;
            break;
        case 1:
            if (mTimer.updateSeconds()) {
                mTimer.set(WAIT_TIME, true);
                mStep = 2;
            }
            break;
        case 2:
            if (mTimer.updateSeconds() || (areaPadPressed() & SKIP_BUTTONS)) mStep = 3;
            break;
        case 3:
            areaRequestJump(&aQuenvarLogo::DTI);
            break;
        default:
            break;
    }
}

void aShowThanks::unload() {
    cFlowManageArea::unload();
    areaReleaseUnit(mpTimeline);
}
