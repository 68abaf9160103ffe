#include "prog/game/area/quenvar/EpisodeEndResult.h"

#include <algorithm>

#include "engine/core/KzFatalError.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/unit/cUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/quenvar/ResultScreen.h"
#include "prog/game/area/quenvar/aEpisodeEnd.h"
#include "prog/game/area/quenvar/aSceneResult.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/id/GameId.h"
#include "prog/game/save/sSaveManager.h"
#include "prog/game/save/uSaveFlowHD.h"

KZ_DTI_DEFINE(cEpisodeEndResultState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndSaveFlowState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cEpisodeEndDisposeMybagState, cFlowStateBase, 0, 0);

namespace {

constexpr const char* kEpisodeEndResultFile = "prog\\game\\area\\quenvar\\EpisodeEndResult";
constexpr u32 kEpisodeEndResultReturning = 4;  // Game flag
constexpr u32 kEpisodeEndResultGuiLine = 22;
constexpr s32 kEpisodeEndMedalsPerLevel = 4;
constexpr s32 kEpisodeEndLevelsPerStage = 3;


// The end of the result exchange with the partner (the result-end message,
// the partner's wanted record merged or the own one taken) comes with the
// co-op manager and the wanted data.
void episodeEndCloseResultExchange() {}

}  // namespace

namespace episode_end {

s32 unlockStage(StagePos unlocked, StagePos played) {
    if (unlocked.level >= 1 && unlocked.level == played.level && unlocked.stage == played.stage)
        return std::min(unlocked.stage + 1, STAGE_LAST);
    return unlocked.stage;
}

StagePos nextStage(StagePos current, bool hasPartner, StagePos ownUnlocked, StagePos partnerUnlocked) {
    if (current.stage == STAGE_SPECIAL) return current;
    StagePos limit = ownUnlocked;
    if (hasPartner) {
        limit = partnerUnlocked;
        if (partnerUnlocked.level >= ownUnlocked.level) {
            limit.level = ownUnlocked.level;
            limit.stage = std::min(partnerUnlocked.stage, ownUnlocked.stage);
        }
    }
    limit.level = std::clamp(limit.level, 0, LEVEL_LAST);
    limit.stage = std::clamp(limit.stage, 0, STAGE_LAST);
    StagePos next{current.stage + 1, current.level};
    if (next.stage >= STAGE_SPECIAL) {
        if (current.level + 1 > limit.level) return current;
        return StagePos{0, current.level + 1};
    }
    if (next.stage > limit.stage && current.level >= limit.level) next.stage = current.stage;
    return next;
}

u32 medalBit(s32 stage, s32 level, s32 medal) {
    return static_cast<u32>((stage * kEpisodeEndLevelsPerStage + level) * kEpisodeEndMedalsPerLevel + medal);
}

}  // namespace episode_end

// ---- Result -----------------------------------------------------------------------------------

void cEpisodeEndResultState::enter(cFlowStateManager*) {
    // The result screen's mode, the online service's awards and co-op stage
    // values, the unlock snapshot and notice, the mission events, the
    // episode's progress and the result music come with the GUI, the
    // access, co-op, mission, event and sound managers; without a co-op
    // manager no stage was played, so nothing unlocks.
    if (cFlagsInterface* game = areaGameFlags()) game->on(kEpisodeEndResultReturning);
    mElapsed = 0.0f;
    mStep = 0;
}

void cEpisodeEndResultState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            // Outside a session the stage-unlock exchange has passed; the
            // medals are the rank manager's to award.
            mStep = 1;
            break;
        case 1:
            // A result screen that is not there plays at once.
            mStep = areaIsCoop() ? 3 : 2;
            break;
        case 2: {
            const cSystemData<game_systems::Game>* data = areaGameData();
            KZ_ASSERT_AT(kEpisodeEndResultFile, 0, !data || data->isCampaign(),
                         "game_systems::sGameSystems::getInstance().getData().isCampaign()");
            if (aEpisodeEnd::isFinalEpisodeCut()) {
                mStep = 4;
                break;
            }
            mStep = 5;
            switch (result_screen::getChoice()) {
                case result_screen::CHOICE_SAVE:
                    mbGoOn = true;
                    manager->changeState(aEpisodeEnd::STATE_SAVE_FLOW);
                    break;
                case result_screen::CHOICE_GO_ON:
                    mbGoOn = true;
                    manager->changeState(aEpisodeEnd::STATE_FINAL);
                    break;
                default:
                    mbGoOn = false;
                    manager->changeState(aEpisodeEnd::STATE_FINAL);
                    break;
            }
            break;
        }
        case 3: {
            mStep = 5;
            // The host's progression runs on the co-op manager's stage, and
            // the bag check on the co-op item box; without them the bag is
            // within its capacity.
            const cSystemData<game_systems::Game>* data = areaGameData();
            KZ_ASSERT_AT(kEpisodeEndResultFile, 0, !data || data->isCoop(),
                         "game_systems::sGameSystems::getInstance().getData().isCoop()");
            episodeEndCloseResultExchange();
            manager->changeState(aEpisodeEnd::STATE_SAVE_FLOW);
            break;
        }
        case 4:
            mElapsed += areaFrameSeconds();
            if (mElapsed >= FINAL_WAIT) {
                mStep = 5;
                manager->changeState(aEpisodeEnd::STATE_FINAL);
            }
            break;
        default:
            break;
    }
}

void cEpisodeEndResultState::exit(cFlowStateManager*) {
    // The music stop and the result screen come with the sound manager and
    // the GUI.
}

// ---- SaveFlow ---------------------------------------------------------------------------------

cEpisodeEndSaveFlowState::~cEpisodeEndSaveFlowState() { releaseSaveFlow(); }

void cEpisodeEndSaveFlowState::releaseSaveFlow() {
    cUnit* flow = mpSaveFlow;
    mpSaveFlow = nullptr;
    areaReleaseUnit(flow);
}

void cEpisodeEndSaveFlowState::enter(cFlowStateManager*) {
    // The volume fade, message files 13 and 8, the rank backup, the fade-in,
    // the panel, the menu, the guide and the save-slot screen come with the
    // sound manager, the GUI, the rank and fade managers.
    releaseSaveFlow();
    mpSaveFlow = new uSaveFlowHD;
    areaAddUnit(mpSaveFlow, kEpisodeEndResultGuiLine);
    mStep = 0;
}

void cEpisodeEndSaveFlowState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            mStep = 1;
            break;
        case 1: {
            if (sCheckPoint* checkPoint = sCheckPoint::peekInstance())
                if (checkPoint->getState() & (sCheckPoint::STATE_RESTART | sCheckPoint::STATE_SAVE)) break;
            const sSaveManager* saves = sSaveManager::peekInstance();
            if (!saves || !saves->isFileReady()) {
                manager->changeState(aEpisodeEnd::STATE_FINAL);
                mStep = 7;
            } else if (areaIsCoop()) {
                mpSaveFlow->start(COOP_SAVE_TYPE);
                mStep = 6;
            } else {
                mLastFrameTime = 0.0f;
                mSettleCounter = SETTLE_FRAMES;
                mStep = 2;
            }
            break;
        }
        case 2:
            if (settleSaveScreen(&mLastFrameTime, &mSettleCounter, areaFrameDelta(), areaDeltaLimit())) mStep = 3;
            break;
        case 3:
            // The menu, the panel and the save-slot screen switch on here.
            mStep = 4;
            break;
        case 4:
            // A save-slot screen that is not there has finished.
            manager->changeState(aEpisodeEnd::STATE_FINAL);
            mStep = 7;
            break;
        case 6:
            // A flow that is not on a move line is run from here.
            if (mpSaveFlow->getState() == cUnit::STATE_OUT) mpSaveFlow->move();
            if (mpSaveFlow->isIdle()) {
                manager->changeState(aEpisodeEnd::STATE_ERROR_MSG);
                mStep = 7;
            }
            break;
        default:
            break;
    }
}

// ---- DisposeMybag -----------------------------------------------------------------------------

cEpisodeEndDisposeMybagState::~cEpisodeEndDisposeMybagState() {
    if (mpArchive) mpArchive->release();
    mpArchive = nullptr;
}

void cEpisodeEndDisposeMybagState::enter(cFlowStateManager*) {
    const cSystemData<game_systems::Game>* data = areaGameData();
    KZ_ASSERT_AT(kEpisodeEndResultFile, 0, !data || data->isCoop(),
                 "game_systems::sGameSystems::getInstance().getData().isCoop()");
    mStep = 0;
}

void cEpisodeEndDisposeMybagState::update(cFlowStateManager* manager) {
    switch (mStep) {
        case 0:
            if (mpArchive) mpArchive->release();
            mpArchive = nullptr;
            if (sResource* resources = sResource::getInstance())
                mpArchive = resources->create(&rArchive::DTI, aEpisodeEnd::MYBAG_ARCHIVE, sResource::FLAG_REQUEST);
            mStep = 1;
            break;
        case 1:
            // A bag screen whose archive failed (or cannot be had) cannot be
            // shown: the disposal is skipped and the save follows.
            if (mpArchive && !mpArchive->isFailed() && !mpArchive->isLoaded()) break;
            if (!mpArchive || mpArchive->isFailed()) {
                if (mpArchive) mpArchive->release();
                mpArchive = nullptr;
                episodeEndCloseResultExchange();
                manager->changeState(aEpisodeEnd::STATE_SAVE_FLOW);
                break;
            }
            // The my-bag screen in its disposal mode comes with the GUI.
            mStep = 2;
            break;
        case 2:
            // A screen that is not there has finished.
            if (aEpisodeEnd* area = aEpisodeEnd::getInstance()) area->mpMyBagScreen = nullptr;
            if (mpArchive) mpArchive->release();
            mpArchive = nullptr;
            episodeEndCloseResultExchange();
            manager->changeState(aEpisodeEnd::STATE_SAVE_FLOW);
            break;
        default:
            break;
    }
}
