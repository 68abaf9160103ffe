#include "prog/game/area/episode/EpisodeFlowStates.h"

#include "engine/core/KzPropertyList.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/RelayAreas.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/episode/aEpisodeBase.h"
#include "prog/game/area/quenvar/aEpisodeEnd.h"
#include "prog/game/area/quenvar/aEpisodeTitle.h"
#include "prog/game/area/quenvar/aSceneResult.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/id/GameId.h"

KZ_DTI_DEFINE(cEpisodeFlowStateParam, cFlowStateParam, 0, 0);
KZ_DTI_DEFINE(cEpisodeInitState, cInitFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeStartState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeMainState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeFinalState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeProcessState, cFlowStateBase, 0, 0);

namespace {

// Episode flags.
constexpr u32 kEpisodeLoaded = 0;
constexpr u32 kEpisodeStarted = 1;
constexpr u32 kEpisodeCleared = 2;
constexpr u32 kEpisodeLeft = 3;
constexpr u32 kEpisodeCoopResult = 11;
// Cut flags of the opening cut.
constexpr u32 kEpisodeCutInit = 0;
constexpr u32 kEpisodeCutStart = 1;
// Common flags.
constexpr u32 kEpisodeContinued = 1;
constexpr u32 kEpisodeCommon2 = 2;

cFlagsInterface* episodeFlags(cFlagsInterface* (sGameFlags::*kind)() const) {
    sGameFlags* flags = sGameFlags::peekInstance();
    return flags ? (flags->*kind)() : nullptr;
}

bool episodeCheck(cFlagsInterface* (sGameFlags::*kind)() const, u32 bit) {
    const cFlagsInterface* flags = episodeFlags(kind);
    return flags && flags->check(bit);
}

void episodePauseLines(bool on, bool keepRunning) {
    sUnit* units = sUnit::getInstance();
    if (!units) return;
    for (u32 i = 0; i < sUnit::MOVE_LINE_MAX; ++i) {
        if (keepRunning && i == cEpisodeInitState::RUNNING_LINE) continue;
        units->getLine(i)->setPause(on);
    }
}

const cArea* episodeTopArea() {
    const sGameArea* areas = sGameArea::getInstance();
    return areas ? areas->getCurrentArea() : nullptr;
}

cEpisodeFlowStateParam* episodeParam(cFlowStateManager* manager) {
    return static_cast<cEpisodeFlowStateParam*>(manager->getParam());
}

}  // namespace

// ---- Init -------------------------------------------------------------------------------------

void cEpisodeInitState::enter(cFlowStateManager* manager) {
    cInitFlowStateBase::enter(manager);
    // The progress of the scene and the sound listener come with the event
    // and sound managers.
    episodePauseLines(true, true);
}

void cEpisodeInitState::update(cFlowStateManager* manager) {
    // Only once the opening cut stacked above has loaded.
    const cArea* top = episodeTopArea();
    if (!top || !top->mInit || (top->getDTI()->getID() >> 24) != game_id::KIND_CUT) return;
    cInitFlowStateBase::update(manager);
}

void cEpisodeInitState::exit(cFlowStateManager* manager) {
    cInitFlowStateBase::exit(manager);
    if (cFlagsInterface* episode = episodeFlags(&sGameFlags::getEpisodeFlags)) episode->on(kEpisodeLoaded);
    episodePauseLines(false, false);
}

// ---- Start ------------------------------------------------------------------------------------

void cEpisodeStartState::createProperty(KzPropertyList* list) {
    cFlowStateBase::createProperty(list);
    list->add(KzProperty::field("mBranch", 0, this, &mBranch));
}

void cEpisodeStartState::enter(cFlowStateManager*) {
    // The progress, the rank manager's scene start and the partner's cut
    // state come with the event, rank and co-op managers.
    mBranch = 0;
}

void cEpisodeStartState::update(cFlowStateManager* manager) {
    switch (mBranch) {
        case 0:
            // A continued game's saved player data goes to the players,
            // which come with the episode manager.
            if (episodeCheck(&sGameFlags::getCutFlags, kEpisodeCutInit)) mBranch = 1;
            break;
        case 1:
            if (!episodeCheck(&sGameFlags::getCutFlags, kEpisodeCutStart)) break;
            mBranch = areaIsCoop() && !episodeCheck(&sGameFlags::getCommonFlags, kEpisodeContinued) ? 2 : 3;
            break;
        case 2:
            // The co-op start caption comes with the GUI; a caption that is
            // not there has finished.
            mBranch = 3;
            break;
        case 3:
            manager->changeState(cEpisodeFlowStates::STATE_MAIN);
            break;
        default:
            break;
    }
}

void cEpisodeStartState::exit(cFlowStateManager*) {
    if (cFlagsInterface* episode = episodeFlags(&sGameFlags::getEpisodeFlags)) episode->on(kEpisodeStarted);
}

// ---- Main -------------------------------------------------------------------------------------

void cEpisodeMainState::createProperty(KzPropertyList* list) {
    cFlowStateBase::createProperty(list);
    list->add(KzProperty::field("mBranch", 0, this, &mBranch));
}

void cEpisodeMainState::enter(cFlowStateManager*) { mBranch = 0; }

void cEpisodeMainState::update(cFlowStateManager* manager) {
    if (mBranch != 0) return;
    if (episodeCheck(&sGameFlags::getEpisodeFlags, kEpisodeCleared)) {
        // Only once no cut area stands above the episode area.
        if (episodeTopArea() == manager->getOwner()) {
            manager->changeState(cEpisodeFlowStates::STATE_END);
            mBranch = 1;
        }
        return;
    }
    // The pause menu and the map open through the cockpit system, which is
    // not part of the program yet.
}

// ---- End --------------------------------------------------------------------------------------

cEpisodeEndState::Next cEpisodeEndState::chooseCampaignNext(u32 sceneId, KzDTI* jumpArea) {
    u32 next = sceneId;
    SceneID::next(next);
    switch (next) {
        case 0x91050200u:
        case 0x91050300u:
            return {jumpArea, true};
        case 0x91050000u:
            return {&aEpisodeEnd::DTI, false};
        case 0x91010200u:
            return {&aEpisodeTitle::DTI, false};
        case 0x910c0200u:
            return {jumpArea, false};
        case game_id::SCENE_NONE:
            return {nullptr, false};
        default:
            break;
    }
    if (getSceneNo(next) != 0) return {jumpArea, true};
    return {&aEpisodeEnd::DTI, false};
}

void cEpisodeEndState::enter(cFlowStateManager* manager) {
    cEpisodeFlowStateParam* param = episodeParam(manager);
    const bool cleared = episodeCheck(&sGameFlags::getEpisodeFlags, kEpisodeCleared);
    KzDTI* next = nullptr;
    bool result = false;
    // The area the game data's next jump names. Filling that jump from the
    // start lists is the episode manager's, which is not part of the
    // program yet: the jump stays as it was prepared.
    KzDTI* jumpArea = KzDTI::findById(areaNextCutId());
    if (episodeCheck(&sGameFlags::getEpisodeFlags, kEpisodeLeft) && !cleared) {
        next = jumpArea;
    } else if (areaIsCoop()) {
        next = &aEpisodeEnd::DTI;
        if (cFlagsInterface* episode = episodeFlags(&sGameFlags::getEpisodeFlags); episode && episode->check(kEpisodeCoopResult))
            episode->off(kEpisodeCoopResult);
    } else {
        const Next chosen = chooseCampaignNext(manager->getOwner()->getDTI()->getID(), jumpArea);
        next = chosen.area;
        result = chosen.result;
    }
    if (param) param->mpNextArea = next;
    if (!next) return;
    if (result) {
        aSceneResult::setNextArea(next);
        if (param) param->mpNextArea = &aSceneResult::DTI;
    }
    if (sCheckPoint* checkPoint = sCheckPoint::peekInstance()) checkPoint->getCurrentData().reset();
    manager->changeState(cEpisodeFlowStates::STATE_FINAL);
}

// ---- Final ------------------------------------------------------------------------------------

void cEpisodeFinalState::enter(cFlowStateManager*) { mbDone = false; }

void cEpisodeFinalState::update(cFlowStateManager* manager) {
    if (mbDone) return;
    mbDone = true;
    const cEpisodeFlowStateParam* param = episodeParam(manager);
    // With demos waiting in the demo-request system the end demo plays them
    // first; that system is not part of the program yet, so none waits.
    if (param && param->mpNextArea) areaRequestJump(param->mpNextArea);
}

// ---- Process ----------------------------------------------------------------------------------

cEpisodeProcessState::cEpisodeProcessState() {
    if (episodeCheck(&sGameFlags::getCommonFlags, kEpisodeContinued)) return;
    sGameFlags* flags = sGameFlags::peekInstance();
    if (!flags) return;
    // A fresh start of the scene.
    if (cFlagsInterface* episode = flags->getEpisodeFlags()) episode->clear();
    if (cFlagsInterface* cut = flags->getCutFlags()) cut->clear();
    if (cFlagsInterface* event = flags->getEventFlags()) event->clear();
    if (cFlagsInterface* common = flags->getCommonFlags()) common->off(kEpisodeCommon2);
}

cEpisodeProcessState::~cEpisodeProcessState() {
    sGameFlags* flags = sGameFlags::peekInstance();
    if (!flags) return;
    if (cFlagsInterface* episode = flags->getEpisodeFlags()) episode->clear();
    if (cFlagsInterface* common = flags->getCommonFlags()) common->off(kEpisodeCommon2);
}

void cEpisodeProcessState::onDestroy(cFlowStateManager*) {
    // The sound listener, the music and the sound effects stop with the
    // sound manager.
    const sGameArea* areas = sGameArea::getInstance();
    KzDTI* requested = areas ? areas->getRequestedArea() : nullptr;
    if (requested && requested->getID() != aRestartRelay::DTI.getID())
        if (cFlagsInterface* common = episodeFlags(&sGameFlags::getCommonFlags)) common->off(kEpisodeContinued);
    if (cFlagsInterface* loadRoom = episodeFlags(&sGameFlags::getLoadRoomFlags)) loadRoom->clear();
    // The GUI's switch bytes, the cockpit, the status bit and the co-op
    // manager's pending list come with their systems.
}
