#include "prog/game/area/quenvar/aEpisodeTitle.h"

#include <cstdio>

#include "engine/core/KzPropertyList.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aGame.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/id/GameId.h"
#include "prog/game/save/sSaveManager.h"

KZ_DTI_DEFINE(aEpisodeTitle, cFlowManageArea, 0, 0);
KZ_DTI_DEFINE(cEpisodeTitleInitState, cInitFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeTitleSelectFlowState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeTitlePlayMovieState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeTitlePlayLogoGuiState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeTitlePlayGuiState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeTitleFinalState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeTitleProcessState, cFlowStateBase, 0, 0);

namespace {

KzDTI* const kEpisodeTitleStates[aEpisodeTitle::STATE_NUM] = {
    &cEpisodeTitleInitState::DTI,       &cEpisodeTitleSelectFlowState::DTI, &cEpisodeTitlePlayMovieState::DTI,
    &cEpisodeTitlePlayLogoGuiState::DTI, &cEpisodeTitlePlayGuiState::DTI,    &cEpisodeTitleFinalState::DTI,
    &cEpisodeTitleProcessState::DTI,
};

constexpr u32 kEpisodeTitleFirstNumber = 0x95;
constexpr u32 kEpisodeTitleOtherNumber = 0x10;

bool episodeTitleContinued() {
    const cFlagsInterface* game = areaGameFlags();
    return game && game->check(aEpisodeTitle::CONTINUE_GAME_FLAG);
}

u32 episodeTitleCheckpointLocation() {
    sCheckPoint* checkPoint = sCheckPoint::peekInstance();
    return checkPoint ? checkPoint->getCurrentData().mLocation : sCheckPoint::LOCATION_NONE;
}

// The FSM manager's lobby-guide byte, set while the invited-lobby guide
// walks the game into a lobby; the FSM manager is not part of the program
// yet.
bool episodeTitleLobbyGuide() { return false; }

}  // namespace

aEpisodeTitle::aEpisodeTitle() { mStateManager.setStateTable(kEpisodeTitleStates, STATE_NUM); }

KzDTI* aEpisodeTitle::getParentArea() { return &aGame::DTI; }

void aEpisodeTitle::begin() {
    cFlowManageArea::begin();
    mInviteGuideState = 0;
}

bool aEpisodeTitle::isFirstScene() {
    if (!areaGameData()) return false;
    return cutToSceneID(areaNextCutId()) == FIRST_SCENE;
}

bool aEpisodeTitle::isThroughSave() {
    if (!isFirstScene()) return false;
    return episodeTitleCheckpointLocation() == sCheckPoint::LOCATION_NONE;
}

void aEpisodeTitle::makeDemoName(u32 cutId, bool continued, u32 checkpointLocation, char* name, u32 size) {
    u32 episode = 0;
    u32 number = kEpisodeTitleOtherNumber;
    if (cutId == game_id::CUT_NONE) {
        if (continued) {
            const s32 no = getEpisodeNo(checkpointLocation);
            episode = no > 0 ? static_cast<u32>(no) : 0u;
        }
    } else {
        const s32 no = getCutEpisodeNo(cutId);
        episode = no > 0 ? static_cast<u32>(no) : 0u;
        if (episode == FIRST_EPISODE_NO) number = kEpisodeTitleFirstNumber;
    }
    std::snprintf(name, size, "%x1_%03x_0", episode, number);
}

void aEpisodeTitle::startScene(u32 sceneId, bool throughSave) {
    if (sStarter) sStarter(sceneId, throughSave);
}

// ---- states -----------------------------------------------------------------------------------

void cEpisodeTitleInitState::enter(cFlowStateManager* manager) {
    cInitFlowStateBase::enter(manager);
    // The episode's progress, the rich presence, the fade-in and the logo
    // screen come with the event manager, the presence system, the fade
    // manager and the GUI.
    areaResetCameras();
}

void cEpisodeTitleSelectFlowState::update(cFlowStateManager* manager) {
    if (mbDecided) return;
    if (sSaveManager* saves = sSaveManager::peekInstance(); saves && saves->isAnyFlowBusy()) return;
    if (aEpisodeTitle::isFirstScene()) {
        manager->changeState(episodeTitleLobbyGuide() ? aEpisodeTitle::STATE_PLAY_GUI : aEpisodeTitle::STATE_PLAY_LOGO_GUI);
    } else {
        manager->changeState(aEpisodeTitle::STATE_PLAY_MOVIE);
    }
    mbDecided = true;
}

void cEpisodeTitlePlayMovieState::createProperty(KzPropertyList* list) {
    cFlowStateBase::createProperty(list);
    list->add(KzProperty::objectField("mMoviePlayer", 0, this, &mMoviePlayer, &cMoviePlayer::DTI));
}

void cEpisodeTitlePlayMovieState::enter(cFlowStateManager*) {
    mElapsed = DEMO_PLAYING;
    aEpisodeTitle::makeDemoName(areaNextCutId(), episodeTitleContinued(), episodeTitleCheckpointLocation(), mDemoName,
                                sizeof(mDemoName));
    // The episode's progress is recorded by the event manager and the demo
    // is played by the FSM manager, with the sound manager's voice stream
    // for its name; neither is part of the program yet, so the demo does not
    // start and the state waits instead.
    mbDemoSeen = false;
    mElapsed = 0.0f;
}

void cEpisodeTitlePlayMovieState::update(cFlowStateManager* manager) {
    if (!mbDone) {
        if (mElapsed == DEMO_PLAYING) {
            // No FSM manager runs a demo.
            mbDone = true;
        } else {
            mElapsed += areaFrameSeconds();
            // The open captions close with the GUI.
            if (mElapsed >= WAIT_TIME || areaSkipInput()) mbDone = true;
        }
        if (!mbDone) return;
    }
    if (!episodeTitleLobbyGuide()) {
        manager->changeState(aEpisodeTitle::STATE_PLAY_LOGO_GUI);
        return;
    }
    manager->changeState(aEpisodeTitle::STATE_FINAL);
}

void cEpisodeTitlePlayMovieState::exit(cFlowStateManager*) {
    // The FSM manager's demo end and the fade-out come with their systems.
}

void cEpisodeTitlePlayLogoGuiState::update(cFlowStateManager* manager) {
    // The logo screen comes with the GUI: one that is not there has stopped
    // playing at once.
    if (aEpisodeTitle::isFirstScene()) {
        manager->changeState(aEpisodeTitle::STATE_PLAY_GUI);
    } else if (episodeTitleContinued()) {
        manager->changeState(aEpisodeTitle::STATE_FINAL);
    } else {
        // The voice streams stop with the sound manager.
        manager->changeState(aEpisodeTitle::STATE_PLAY_GUI);
    }
}

void cEpisodeTitlePlayGuiState::update(cFlowStateManager* manager) {
    // The title screen, its message table, the progress and music 104 come
    // with the GUI, the event and the sound manager; a screen that is not
    // there has stopped playing.
    manager->changeState(aEpisodeTitle::STATE_FINAL);
}

void cEpisodeTitleFinalState::enter(cFlowStateManager*) {
    if (sUnit* units = sUnit::getInstance()) units->killAll();
    cFlagsInterface* game = areaGameFlags();
    if (game && game->check(aEpisodeTitle::CONTINUE_GAME_FLAG)) {
        game->off(aEpisodeTitle::CONTINUE_GAME_FLAG);
        if (sCheckPoint* checkPoint = sCheckPoint::peekInstance()) checkPoint->jumpToCheckpoint();
        return;
    }
    aEpisodeTitle::startScene(cutToSceneID(areaNextCutId()), aEpisodeTitle::isThroughSave());
}
