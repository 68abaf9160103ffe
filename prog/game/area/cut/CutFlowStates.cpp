#include "prog/game/area/cut/CutFlowStates.h"

#include "engine/app/sMain.h"
#include "engine/app/sVibration.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network/sNetwork.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/cut/aCutBase.h"
#include "prog/game/area/cut/cCutRushState.h"
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "prog/game/area/game_flow/cFlowStateManager.h"
#include "prog/game/area/quenvar/aEndDemo.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/id/GameId.h"
#include "prog/game/sound/sSoundManager.h"

KZ_DTI_DEFINE(cCutInitState, cInitFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutStartState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutMainState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutEndState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutBadEndState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutDisconnectState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutDispMessageState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutFinalState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutProcessState, cFlowStateBase, 0, 0);

namespace {

constexpr f32 kCutFloatEpsilon = 1.1920929e-07f;

cCutFlowStateParam* cutParam(cFlowStateManager* manager) {
    return static_cast<cCutFlowStateParam*>(manager->getParam());
}

void cutSetMainTimes(f32 limit, f32 border) {
    if (sMain* main = sMain::getInstance()) {
        main->mDeltaTimeLimite = limit;
        main->mDeltaTimeBorder = border;
    }
}

sSoundManager* cutSound() { return sSoundManager::peekInstance(); }

// The episode record keeps the kind of the request being carried out.
void cutStoreRequestType(s32 type) {
    if (auto* holder = sGameSystemsHolder<game_systems::Episode>::peekInstance())
        holder->getData().mCoopCutRequest = type;
}

KzDTI* cutSceneArea(cFlowStateManager* manager) {
    return KzDTI::findById(cut_flow::getCutSceneID(manager->getOwner()));
}

}  // namespace

// ---- Init -------------------------------------------------------------------------------------

void cCutInitState::enter(cFlowStateManager* manager) {
    cInitFlowStateBase::enter(manager);
    if (!cut_flow::isLoadRoom()) cut_flow::pauseAllLines(true, cut_flow::LINE_FADE);
}

void cCutInitState::update(cFlowStateManager* manager) { cInitFlowStateBase::update(manager); }

void cCutInitState::exit(cFlowStateManager* manager) {
    cInitFlowStateBase::exit(manager);
    cut_flow::pauseAllLines(false, -1);
    cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_INIT_DONE, true);
}

// ---- Start ------------------------------------------------------------------------------------

void cCutStartState::enter(cFlowStateManager* manager) {
    cut_flow::pendingQueue(manager).reduce();
    if (!cut_flow::isLoadRoom()) {
        // The AI thinks, the opaque fade and the cockpit's HUD come with the
        // players, the fade manager and the cockpit.
        cutSetMainTimes(2.0f, 6.0f);
    }
    mPhase = 0;
    mTimer = 0.0f;
    if (cut_flow::getMemberNum() > 1 && cut_flow::isOn(cut_flow::episodeFlags(), 4))
        cut_flow::send(cut_flow::KIND_CUT_START);
}

void cCutStartState::update(cFlowStateManager* manager) {
    cFlagsInterface* episode = cut_flow::episodeFlags();
    cFlagsInterface* cut = cut_flow::cutFlags();
    const bool handshakes = cut_flow::isOn(episode, 4);
    switch (mPhase) {
        case 0:
            mTimer += areaFrameDelta();
            if (mTimer < FREEZE_FRAMES) break;
            mTimer = 0.0f;
            if (!cut_flow::isLoadRoom()) cut_flow::freezePlay(true);
            mPhase = 1;
            break;
        case 1:
            if (handshakes) {
                if (!cut_flow::handshakePassed(cut_flow::KIND_CUT_START)) break;
                // With the partner's lobby record both start at the jump
                // point the partner names, which the co-op manager checks.
                cut_flow::clearHandshake(cut_flow::KIND_CUT_START);
                if (cut_flow::getSelfMemberNo() == 1) {
                    mPhase = 2;
                } else {
                    cut_flow::setFlag(cut, cut_flow::CUT_ARRANGED, true);
                    mPhase = 3;
                }
            } else {
                cut_flow::setFlag(cut, cut_flow::CUT_ARRANGED, true);
                mTimer = 0.0f;
                mPhase = 3;
            }
            break;
        case 2:
            if (!cut_flow::isPartnerHalfDone(cut_flow::KIND_ARRANGE_END)) break;
            cut_flow::clearPartnerHalf(cut_flow::KIND_ARRANGE_END);
            cut_flow::setFlag(cut, cut_flow::CUT_ARRANGED, true);
            mTimer = 0.0f;
            mPhase = 3;
            break;
        case 3:
            mTimer += areaFrameSeconds();
            if (!areaIsCoop() && !cut_flow::isOn(cut, cut_flow::CUT_ARRANGE_READY) && mTimer < ARRANGE_WAIT_SECONDS)
                break;
            if (sSoundManager* sound = cutSound(); sound && cut_flow::isKeptBgm(sound->getBgmIndex()))
                sound->stopBgm(0.5f, false, false);
            cut_flow::setFlag(cut, cut_flow::CUT_ARRANGED, true);
            if (handshakes) {
                cut_flow::send(cut_flow::KIND_ARRANGE_END);
                mPhase = cut_flow::getSelfMemberNo() == 1 ? 5 : 4;
            } else {
                mPhase = 6;
            }
            cut_flow::setFlag(episode, 4, false);
            cut_flow::setFlag(episode, 5, false);
            break;
        case 4:
            if (!cut_flow::isPartnerHalfDone(cut_flow::KIND_ARRANGE_END)) break;
            cut_flow::clearPartnerHalf(cut_flow::KIND_ARRANGE_END);
            cut_flow::send(cut_flow::KIND_ARRANGE_SYNC_END);
            mPhase = 6;
            break;
        case 5:
            if (!cut_flow::isPartnerHalfDone(cut_flow::KIND_ARRANGE_SYNC_END)) break;
            cut_flow::clearPartnerHalf(cut_flow::KIND_ARRANGE_SYNC_END);
            mPhase = 6;
            break;
        case 6:
            // The loading screen is the GUI's: never shown without it.
            mTimer = 0.0f;
            mPhase = 7;
            cut_flow::freezePlay(false);
            break;
        case 7:
            mTimer += areaFrameDelta();
            if (mTimer >= SETTLE_FRAMES) mPhase = 8;
            break;
        case 8: {
            cFlagsInterface* game = cut_flow::gameFlags();
            const bool game1 = cut_flow::isOn(game, 1);
            // The fade-in and the player's camera come with the fade manager
            // and the camera.
            if ((!game1) || (game1 && !cut_flow::isLoadRoom())) cut_flow::fadeSound(0, 5, 1.0f, 0.5f);
            mPhase = cut_flow::checkNetworkLoss(manager, true) ? 10 : 9;
            break;
        }
        case 9:
            if (cut_flow::checkNetworkLoss(manager, true)) {
                mPhase = 10;
            } else if (cut_flow::isFadeComplete(2) || cut_flow::isLoadRoom()) {
                mPhase = 10;
                manager->changeState(cut_flow::STATE_MAIN);
            }
            break;
        default:
            break;
    }
}

void cCutStartState::exit(cFlowStateManager*) {
    cut_flow::freezePlay(false);
    cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_START_DONE, true);
    cut_flow::setFlag(cut_flow::playerFlags(), 0, false);
}

// ---- Main -------------------------------------------------------------------------------------

void cCutMainState::createProperty(KzPropertyList* list) {
    cFlowStateBase::createProperty(list);
    list->add(KzProperty::field("mBranch", 0, this, &mBranch));
    list->add(KzProperty::field("mPauseSelectItem", 0, this, &mPauseSelectItem));
}

void cCutMainState::enter(cFlowStateManager* manager) {
    const s32 previous = manager->getPrevStateNo();
    if (previous == cut_flow::STATE_RUSH) cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_RUSH_REQUEST, false);
    mFlags = 0;
    mBranch = 4;
    mPauseSelectItem = -1;
    if (previous != cut_flow::STATE_FINAL)
        if (cFlagsInterface* loadRoom = cut_flow::loadRoomFlags()) loadRoom->clear();
    mMenuStep = 0;
    mSavedView = 35.0f;
}

void cCutMainState::update(cFlowStateManager* manager) {
    cut_flow::pendingQueue(manager).reduce();
    if (cut_flow::checkCheckpointPause(false)) return;
    if (cut_flow::checkNetworkLoss(manager, true)) return;
    if (handleInvitation(manager, false) && !cut_flow::isCoopPlay()) return;
    if (handleMenuEnd(manager)) return;
    // The pause menu and the map open through the cockpit, which is not
    // part of the program yet. The arrival captions of co-op play step
    // through their telops, shown by the GUI when it is there.
    if (areaIsCoop() && !cut_flow::isOn(cut_flow::gameFlags(), 1) &&
        !cut_flow::isOn(cut_flow::cutFlags(), cut_flow::CUT_PARTNER_LOST) &&
        !cut_flow::isOn(cut_flow::cutFlags(), cut_flow::CUT_CONTINUE)) {
        switch (mBranch) {
            case 4: mFlags |= FLAG_CAPTIONS; mBranch = 5; break;
            case 5: mBranch = cut_flow::getPlayMode() != 0 ? 6 : 8; break;
            case 6: mBranch = 7; break;
            case 7: mBranch = 8; break;
            case 8: mBranch = 9; break;
            default: break;
        }
    }
    if (processEndQueue(manager)) return;
    raiseEndRequests(manager);
    checkRushStart(manager);
}

bool cCutMainState::processEndQueue(cFlowStateManager* manager) {
    cCutEndQueue& queue = cut_flow::pendingQueue(manager);
    if (queue.isEmpty()) return false;
    const cCutEndRequest request = queue.front();
    const bool localNext = request.mType == cCutEndRequest::NEXT && !(request.mFlags & cCutEndRequest::FLAG_COOP);
    if (!localNext) {
        if (!cut_flow::isOwnHalfDone(cut_flow::KIND_CUT_END, true)) {
            if (!cut_flow::isPartnerHalfDone(cut_flow::KIND_CUT_END, false)) return true;
            if (request.mType == cCutEndRequest::NEXT) {
                // The partner's next cut: both go there.
                if (cSystemData<game_systems::Game>* data = areaGameData()) {
                    cAreaJumpData* next = data->getNextJumpData();
                    next->setCutId(
                        static_cast<s32>(makeCutID(cut_flow::getCutSceneID(manager->getOwner()), request.mCutNo)));
                    next->setStageNo(request.mStageNo);
                    next->setPointNo(request.mPointNo);
                }
                cut_flow::setFlag(cut_flow::loadRoomFlags(), 0, (request.mFlags & cCutEndRequest::FLAG_LOAD_ROOM) != 0);
                cut_flow::setFlag(cut_flow::episodeFlags(), 4, (request.mFlags & cCutEndRequest::FLAG_COOP) != 0);
            }
            cut_flow::clearPartnerHalf(cut_flow::KIND_CUT_END);
        }
        cut_flow::clearHandshake(cut_flow::KIND_CUT_END);
    }
    cutStoreRequestType(request.mType);
    cFlagsInterface* cut = cut_flow::cutFlags();
    switch (request.mType) {
        case cCutEndRequest::NEXT:
            cut_flow::setFlag(cut, cut_flow::CUT_ENDING, true);
            manager->changeState(cut_flow::STATE_END);
            break;
        case cCutEndRequest::SCENE_END:
            cut_flow::setFlag(cut_flow::episodeFlags(), 2, true);
            cut_flow::setFlag(cut, cut_flow::CUT_ENDING, true);
            manager->changeState(cut_flow::STATE_END);
            break;
        case cCutEndRequest::CONTINUE:
            cut_flow::setFlag(cut, cut_flow::CUT_CONTINUE, true);
            cut_flow::setFlag(cut, cut_flow::CUT_ENDING, true);
            manager->changeState(cut_flow::STATE_BAD_END);
            break;
        case cCutEndRequest::PARTNER_LOST:
            cut_flow::setFlag(cut, cut_flow::CUT_PARTNER_LOST, true);
            cut_flow::setFlag(cut, cut_flow::CUT_CONTINUE, true);
            cut_flow::setFlag(cut, cut_flow::CUT_ENDING, true);
            manager->changeState(cut_flow::STATE_BAD_END);
            break;
        default:
            // Restart and quit are carried out by handleMenuEnd; a type
            // outside 1-6 does nothing.
            break;
    }
    return true;
}

bool cCutMainState::handleMenuEnd(cFlowStateManager* manager) {
    const cCutEndRequest& request = cut_flow::pendingQueue(manager).front();
    if (request.mType == cCutEndRequest::QUIT) {
        if (cut_flow::endEventScripts()) cut_flow::fadeSound(1, 5, 0.0f, 1.5f);
        if (cut_flow::isOwnHalfDone(cut_flow::KIND_CUT_END) || cut_flow::isPartnerHalfDone(cut_flow::KIND_CUT_END)) {
            cut_flow::clearHandshake(cut_flow::KIND_CUT_END);
            mFlags |= FLAG_QUIT_PASSED;
            if (cut_flow::isOn(cut_flow::episodeFlags(), 10)) {
                cut_flow::setFlag(cut_flow::gameFlags(), 4, true);
                cut_flow::setFlag(cut_flow::gameFlags(), 5, true);
                cut_flow::setFlag(cut_flow::episodeFlags(), 10, false);
                manager->changeState(cut_flow::STATE_DISP_MESSAGE);
                return true;
            }
        }
        if ((mFlags & FLAG_QUIT_PASSED) && cut_flow::isFadeComplete(2)) {
            cut_flow::markArrangedCharas();
            cut_flow::setFlag(cut_flow::gameFlags(), 4, true);
            cut_flow::setFlag(cut_flow::gameFlags(), 5, true);
            manager->changeState(cut_flow::STATE_FINAL);
            return true;
        }
        return false;
    }
    if (request.mType != cCutEndRequest::RESTART) return false;
    if (cut_flow::endEventScripts()) cut_flow::fadeSound(1, 5, 0.0f, 1.5f);
    sSoundManager* sound = cutSound();
    if (cut_flow::actsAsHost()) {
        if (!(mFlags & FLAG_RESTART_FADE) && cut_flow::isOwnHalfDone(cut_flow::KIND_CUT_END)) {
            cut_flow::clearOwnHalf(cut_flow::KIND_CUT_END);
            if (sound) sound->requestBgm(2);
            cut_flow::fadeSound(1, 5, 0.0f, 2.0f);
            mFlags |= FLAG_RESTART_FADE;
        }
    } else if (cut_flow::isPartnerHalfDone(cut_flow::KIND_CUT_END)) {
        cut_flow::clearPartnerHalf(cut_flow::KIND_CUT_END);
        if (sound) sound->requestBgm(2);
        cut_flow::fadeSound(1, 5, 0.0f, 0.5f);
        manager->changeState(cut_flow::STATE_DISP_MESSAGE);
        return true;
    }
    if ((mFlags & FLAG_RESTART_FADE) && cut_flow::isFadeComplete(2)) {
        cut_flow::markArrangedCharas();
        mFlags &= ~FLAG_RESTART_FADE;
        manager->changeState(cut_flow::STATE_FINAL);
        return true;
    }
    return false;
}

void cCutMainState::raiseEndRequests(cFlowStateManager* manager) {
    if (cut_flow::isMemberPlayerDown()) {
        handleMemberDown(manager);
        if (cut_flow::hasNetworkDeadPlayer()) {
            cCutEndRequest lost;
            lost.mType = cCutEndRequest::PARTNER_LOST;
            lost.mCheckPoint = cut_flow::checkPointValue();
            cut_flow::raiseCutEnd(manager, lost);
            cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_CONTINUE, true);
            cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_PARTNER_LOST, true);
        }
        return;
    }
    cFlagsInterface* cut = cut_flow::cutFlags();
    if (!cut_flow::isOn(cut, cut_flow::CUT_ENDING)) return;
    cCutEndRequest request;
    if (cut_flow::isOn(cut, cut_flow::CUT_CONTINUE)) {
        if (!cut_flow::actsAsHost()) return;
        request.mType = cCutEndRequest::CONTINUE;
        request.mCheckPoint = cut_flow::checkPointValue();
    } else if (cut_flow::isOn(cut_flow::episodeFlags(), 2)) {
        request.mType = cCutEndRequest::SCENE_END;
    } else if (!cut_flow::actsAsHost() && cut_flow::isOn(cut_flow::episodeFlags(), 4)) {
        return;  // the host names the next cut
    } else {
        request.mType = cCutEndRequest::NEXT;
        if (cut_flow::isOn(cut_flow::episodeFlags(), 4)) request.mFlags |= cCutEndRequest::FLAG_COOP;
        if (cut_flow::isLoadRoom()) request.mFlags |= cCutEndRequest::FLAG_LOAD_ROOM;
        if (const cSystemData<game_systems::Game>* data = areaGameData()) {
            const cAreaJumpData* next = data->getNextJumpData();
            request.mCutNo = getCutNo(static_cast<u32>(next->getCutId()));
            request.mStageNo = next->getStageNo();
            request.mPointNo = next->getPointNo();
        }
    }
    cut_flow::raiseCutEnd(manager, request);
}

void cCutMainState::handleMemberDown(cFlowStateManager*) {
    if (!cut_flow::isCoopPlay()) return;
    if (cut_flow::isOn(cut_flow::episodeFlags(), 6) && (mPauseSelectItem == 0 || mPauseSelectItem == 2)) return;
    if (mFlags & (FLAG_SELF_DOWN | FLAG_PARTNER_DOWN)) return;
    // Who is down, the partner's view and the out-of-play timeline come
    // with the players and the camera.
    mFlags |= FLAG_PARTNER_DOWN;
    cut_flow::setPadInput(false);
}

bool cCutMainState::checkRushStart(cFlowStateManager* manager) {
    if (!areaIsCoop()) return false;
    cFlagsInterface* cut = cut_flow::cutFlags();
    // Not again from under the running rush.
    if (!cut_flow::isOn(cut, cut_flow::CUT_RUSH_REQUEST) || cut_flow::isOn(cut, cut_flow::CUT_RUSH_OVER) ||
        manager->getPrevStateNo() == cut_flow::STATE_RUSH || manager->getStateNo() == cut_flow::STATE_RUSH)
        return false;
    if (!mbRushSent) {
        mbRushSent = true;
        cut_flow::send(cut_flow::KIND_RUSH_START);
    }
    if (!cut_flow::handshakePassed(cut_flow::KIND_RUSH_START)) return false;
    cut_flow::clearHandshake(cut_flow::KIND_RUSH_START);
    manager->changeState(cut_flow::STATE_RUSH);
    return true;
}

bool cCutMainState::handleInvitation(cFlowStateManager*, bool) {
    // Invitations arrive through the invited-lobby guide, which is not part
    // of the program yet: none is ever accepted.
    return false;
}

void cCutMainState::exit(cFlowStateManager*) {
    if (mFlags & FLAG_CAPTIONS) mFlags &= ~FLAG_CAPTIONS;
    mbRushSent = false;
}

// ---- End --------------------------------------------------------------------------------------

void cCutEndState::enter(cFlowStateManager*) {
    cut_flow::setFlag(cut_flow::playerFlags(), 0, true);
    if (!cut_flow::isLoadRoom() && !cut_flow::isOn(cut_flow::episodeFlags(), 6)) cut_flow::setPadInput(false);
    mPhase = 5;
    if (areaIsCoop() && cut_flow::isOn(cut_flow::episodeFlags(), 2)) {
        mPhase = 1;
        if (cut_flow::getPlayMode() != 0) {
            cut_flow::send(cut_flow::KIND_RESULT);
            mPhase = 0;
        }
        if (sSoundManager* sound = cutSound())
            sound->playBgm(cut_flow::getPlayMode() == 0 ? 126u : 128u, 0.5f, 0, 0.0f);
    }
    // The story demos that wait after a campaign cut are the demo queue's,
    // which is not part of the program yet: none waits.
    mResultFile = 0;
    mResultNo = -1;
    mTimer = 0.0f;
}

void cCutEndState::update(cFlowStateManager* manager) {
    cFlagsInterface* cut = cut_flow::cutFlags();
    if (!cut_flow::isOn(cut_flow::episodeFlags(), 2) &&
        (cut_flow::isOn(cut, cut_flow::CUT_PARTNER_LOST) || cut_flow::isOn(cut, cut_flow::CUT_CONTINUE))) {
        cut_flow::pendingQueue(manager).pop();
        manager->changeState(cut_flow::STATE_MAIN);
        return;
    }
    switch (mPhase) {
        case 0:
            if (!areaIsCoop() && cut_flow::getPlayMode() == 0) break;
            if (cut_flow::handshakePassed(cut_flow::KIND_RESULT)) mPhase = 1;
            break;
        case 1:
        case 3:
            // The members' results are shown as telops by the GUI.
            mTimer = TELOP_FRAMES;
            ++mPhase;
            break;
        case 2:
        case 4:
            mTimer -= areaFrameDelta();
            mPhase = (mPhase == 2 && cut_flow::isCoopPlay()) ? 3 : 5;
            break;
        case 5:
            if (cut_flow::isLoadRoom()) {
                mPhase = 7;
                break;
            }
            if (cut_flow::isOn(cut_flow::episodeFlags(), 2))
                if (sSoundManager* sound = cutSound()) sound->stopBgm(2.0f, false, false);
            cut_flow::fadeSound(1, 5, 0.0f, 1.4f);
            mPhase = 6;
            break;
        case 6:
            if (!cut_flow::isFadeComplete(2)) break;
            if (!cut_flow::isLoadRoom()) cut_flow::freezePlay(true);
            mPhase = 7;
            break;
        case 7:
            manager->changeState(cut_flow::STATE_FINAL);
            break;
        default:
            break;
    }
}

void cCutEndState::exit(cFlowStateManager*) {
    if (cut_flow::isLoadRoom()) cut_flow::setFlag(cut_flow::playerFlags(), 0, false);
}

// ---- Game over --------------------------------------------------------------------------------

f32 cCutBadEndState::decayVolume(f32 volume) {
    const f32 next = volume * VOLUME_DECAY;
    return next <= kCutFloatEpsilon ? 0.0f : next;
}

f32 cCutBadEndState::slowDown(f32 speed) {
    const f32 scaled = speed * VOLUME_DECAY;
    const f32 next = scaled * scaled;
    return next > SLOW_FLOOR ? next : SLOW_FLOOR;
}

f32 cCutBadEndState::getGlobalSpeed() {
    sMain* main = sMain::getInstance();
    if (!main) return 1.0f;
    KzPropertyList list;
    main->createProperty(&list);
    const KzProperty* speed = list.findTyped(KzProperty::TYPE_F32, "mGlobalSpeed");
    return speed && speed->mType == KzProperty::TYPE_F32 ? *static_cast<const f32*>(speed->mpAddress) : 1.0f;
}

void cCutBadEndState::setGlobalSpeed(f32 value) {
    sMain* main = sMain::getInstance();
    if (!main) return;
    KzPropertyList list;
    main->createProperty(&list);
    const KzProperty* speed = list.findTyped(KzProperty::TYPE_F32, "mGlobalSpeed");
    if (speed && speed->mType == KzProperty::TYPE_F32) *static_cast<f32*>(speed->mpAddress) = value;
}

void cCutBadEndState::enter(cFlowStateManager* manager) {
    cut_flow::freezePlay(true);
    cut_flow::pauseCharaLines(false);
    sSoundManager* sound = cutSound();
    if (!cut_flow::isOn(cut_flow::cutFlags(), cut_flow::CUT_PARTNER_LOST)) {
        // The game-over screen, the death count, the game-over voices of
        // scenes 0x91070200, 0x910A0200 and 0x910B0100 and the player's fall
        // come with the GUI, the rank manager, the voice requests and the
        // player.
        if (sound) sound->requestBgm(1);
    } else if (sound) {
        sound->playBgm(3, 0.5f, 0, 0.0f);
    }
    cCutFlowStateParam* param = cutParam(manager);
    for (u32 i = 0; i < 4; ++i) {
        const f32 volume = sound ? sound->getFactor(sSoundManager::LEVEL_FADE, FADE_CATEGORIES[i]) : 0.0f;
        mVolume[i] = volume;
        if (param) param->mSavedVolume[i] = volume;
    }
    mPhase = 0;
    if (cFlagsInterface* loadRoom = cut_flow::loadRoomFlags()) loadRoom->clear();
}

void cCutBadEndState::update(cFlowStateManager* manager) {
    if (mPhase >= 2) cut_flow::markArrangedCharas();
    if (mPhase > 2 && cut_flow::checkCheckpointPause(true)) return;
    if (mPhase != 6 && cut_flow::checkNetworkLoss(manager, false)) return;
    if (mPhase == 4 && cut_flow::isCoopPlay() && cut_flow::getMemberNum() < 2) {
        // The partner's name or the lost-session message goes to the
        // caption window with the GUI.
        cut_flow::leaveSession(1);
        mPhase = 6;
    }
    sSoundManager* sound = cutSound();
    for (u32 i = 0; i < 4; ++i) {
        mVolume[i] = decayVolume(mVolume[i]);
        if (sound) sound->fadeVolume(FADE_CATEGORIES[i], mVolume[i], 0.0f);
    }
    if (sVibration* vibration = sVibration::getInstance()) vibration->stopAll();
    cCutFlowStateParam* param = cutParam(manager);
    switch (mPhase) {
        case 0:
            setGlobalSpeed(slowDown(getGlobalSpeed()));
            // Without a game-over screen the state waits for the fade.
            if (mpTimeUp || !cut_flow::isFadeComplete(2)) break;
            setGlobalSpeed(1.0f);
            mVolume[0] = mVolume[1] = 0.0f;
            if (sound) {
                sound->fadeVolume(FADE_CATEGORIES[0], 0.0f, 0.0f);
                sound->fadeVolume(FADE_CATEGORIES[1], 0.0f, 0.0f);
            }
            mPhase = 2;
            if (!areaIsCoop() && sound) {
                sound->fadeVolume(0, 1.0f, 0.0f);
                sound->playBgm(3, 0.5f, 0, 0.0f);
            }
            break;
        case 2:
            if (!cut_flow::isFadeComplete(2)) break;
            cut_flow::pauseWorld(false);
            cut_flow::pauseCharaLines(true);
            if (!areaIsCoop()) {
                mPhase = 3;  // the continue screen opens in the cockpit
            } else {
                if (param) param->mContinueChoice = 2;
                cut_flow::send(cut_flow::KIND_CONTINUE);
                mPhase = 10;
            }
            break;
        case 3:
            mPhase = 4;
            break;
        case 4:
            if (cut_flow::waitGuide()) break;
            // The continue screen's choice: without the GUI it answers 0,
            // continue.
            if (param) param->mContinueChoice = 1;
            cut_flow::send(cut_flow::KIND_CONTINUE);
            mPhase = 10;
            break;
        case 6:
            // The caption window's answer comes with the GUI.
            manager->changeState(cut_flow::STATE_DISCONNECT);
            break;
        case 10: {
            if (!cut_flow::handshakePassed(cut_flow::KIND_CONTINUE)) break;
            cut_flow::clearHandshake(cut_flow::KIND_CONTINUE);
            const s32 choice = param ? param->mContinueChoice : 0;
            if (choice == 1) {
                for (cFlagsInterface* set : {cut_flow::episodeFlags(), cut_flow::cutFlags(), cut_flow::eventFlags()})
                    if (set) set->clear();
            } else if (choice == 2) {
                cut_flow::setFlag(cut_flow::gameFlags(), 4, true);
                cut_flow::setFlag(cut_flow::gameFlags(), 5, true);
            } else {
                break;
            }
            if (sound) sound->requestBgm(2);
            mPhase = 12;
            break;
        }
        case 12:
            if (!cut_flow::isFadeComplete(2)) break;
            manager->changeState(cut_flow::STATE_FINAL);
            mPhase = 13;
            break;
        default:
            break;
    }
}

void cCutBadEndState::exit(cFlowStateManager*) { setGlobalSpeed(1.0f); }

void cCutBadEndState::onDestroy(cFlowStateManager* manager) {
    const cCutFlowStateParam* param = cutParam(manager);
    sSoundManager* sound = cutSound();
    if (!param || !sound) return;
    for (u32 i = 0; i < 4; ++i)
        if (param->mSavedVolume[i] >= 0.0f) sound->fadeVolume(FADE_CATEGORIES[i], param->mSavedVolume[i], 0.0f);
}

// ---- Disconnect -------------------------------------------------------------------------------

s32 cCutDisconnectState::messageFor(s32 error, bool coopSession) {
    if (error == ERROR_USER_GONE) return 213;
    if (!coopSession) return -1;
    switch (error) {
        case 0:
        case ERROR_PARTNER_GONE: return -1;
        case 256:
        case 272: return 248;
        case 257:
        case 258: return 245;
        default: return 212;
    }
}

bool cCutDisconnectState::setup(s32 error, s32 mode) {
    if (error == 0) return false;
    mError = error;
    if (const sNetwork* network = sNetwork::getInstance(); network && !network->isSignedIn()) mError = ERROR_USER_GONE;
    if (mode == 3) mode = cut_flow::getPlayMode();
    mFlags = (mode == 1 || mode == 2) ? 1u : 0u;
    return true;
}

void cCutDisconnectState::enter(cFlowStateManager* manager) {
    cut_flow::setPadInput(false);
    cut_flow::setFlag(cut_flow::playerFlags(), 0, true);
    cut_flow::setFlag(cut_flow::enemyFlags(), 0, true);
    cCutEndQueue& queue = cut_flow::pendingQueue(manager);
    queue.clear();
    cCutEndRequest quit;
    quit.mType = cCutEndRequest::QUIT;
    queue.push(quit);
    for (u32 bit : {4u, 5u, 11u}) cut_flow::setFlag(cut_flow::gameFlags(), bit, true);
    // The cockpit's screen and the caption window close with the GUI.
    mPhase = 2;
}

void cCutDisconnectState::update(cFlowStateManager* manager) {
    cut_flow::setFlag(cut_flow::episodeFlags(), 6, true);
    switch (mPhase) {
        case 0:
            mPhase = 1;
            cut_flow::setPadInput(false);
            break;
        case 1:
        case 2:
            mPhase = 3;
            break;
        case 3: {
            const s32 message = messageFor(mError, (mFlags & 1u) != 0);
            if (message == -1 && mError != ERROR_USER_GONE && (mFlags & 1u)) {
                mPhase = 5;
                break;
            }
            if (message == 248 || message == 245 || message == 213) cut_flow::setFlag(cut_flow::gameFlags(), 10, true);
            mMessage = message;
            mPhase = 4;
            break;
        }
        case 4:
            if (cut_flow::isCoopPlay() && !cut_flow::isOn(cut_flow::gameFlags(), 10)) {
                const s32 error = cut_flow::getErrorCode();
                const bool handled =
                    error == 256 || error == 257 || error == 258 || error == 272 || error == ERROR_USER_GONE;
                if (handled && error != mError) {
                    setup(error, cut_flow::getPlayMode());
                    mPhase = 3;
                    break;
                }
            }
            cCutMainState::handleInvitation(manager, false);
            if (!cut_flow::waitGuide()) mPhase = 5;  // the message window is the GUI's
            break;
        case 5:
            mPhase = 6;
            manager->changeState(cut_flow::STATE_FINAL);
            break;
        default:
            break;
    }
}

void cCutDisconnectState::onDestroy(cFlowStateManager* manager) {
    if (manager->getStateNo() == cut_flow::STATE_DISCONNECT) cut_flow::setFlag(cut_flow::enemyFlags(), 0, false);
}

// ---- Message ----------------------------------------------------------------------------------

void cCutDispMessageState::enter(cFlowStateManager*) {
    // The cockpit's screen and the caption window close with the GUI.
    mPhase = 2;
}

void cCutDispMessageState::update(cFlowStateManager* manager) {
    switch (mPhase) {
        case 0:
        case 1:
            mPhase = 2;
            break;
        case 2: {
            // The message goes to the caption window with the GUI.
            if (cut_flow::pendingQueue(manager).front().mType == cCutEndRequest::RESTART) {
                mMessage = 238;
            } else if (cut_flow::isOn(cut_flow::episodeFlags(), 15)) {
                cut_flow::setFlag(cut_flow::episodeFlags(), 15, false);
                mMessage = 139;
            } else {
                mMessage = 240;
            }
            mTimer = static_cast<f32>(WAIT_FRAMES);
            mLastDelta = areaDeltaLimit();
            mPhase = 3;
            break;
        }
        case 3:
            if (mLastDelta < areaDeltaLimit() && mLastDelta <= areaFrameDelta()) mPhase = 4;
            mLastDelta = areaFrameDelta();
            break;
        case 4:
            mTimer -= areaFrameDelta();
            if (mTimer < 0.0f && cut_flow::isFadeComplete(2)) {
                cut_flow::pauseCharaLines(true);
                mPhase = 5;
            }
            break;
        case 5:
            cut_flow::markArrangedCharas();
            mPhase = 6;
            manager->changeState(cut_flow::STATE_FINAL);
            break;
        default:
            break;
    }
}

// ---- Final ------------------------------------------------------------------------------------

void cCutFinalState::enter(cFlowStateManager* manager) {
    cCutEndQueue& queue = cut_flow::pendingQueue(manager);
    mRequest = queue.front();
    if (mRequest.mType == cCutEndRequest::RESTART || mRequest.mType == cCutEndRequest::QUIT) queue.clear();
    else queue.pop();
    mPhase = 0;
    if (!queue.isEmpty()) {
        if (cut_flow::isOn(cut_flow::episodeFlags(), 6)) {
            queue.clear();
        } else {
            queue.reduce();
            if (cCutEndRequest::ranksBelow(mRequest, queue.front())) {
                mPhase = 6;
                manager->changeState(cut_flow::STATE_MAIN);
                return;
            }
        }
    }
    cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_RUSH_REQUEST, false);
    if (!cut_flow::isLoadRoom()) cutSetMainTimes(16.0f, 100.0f);
}

void cCutFinalState::update(cFlowStateManager* manager) {
    switch (mPhase) {
        case 0:
            if (mRequest.mType == cCutEndRequest::QUIT &&
                (cut_flow::getPlayMode() == 1 || cut_flow::getPlayMode() == 2)) {
                cut_flow::send(cut_flow::KIND_RESULT);
                mPhase = 1;
            } else {
                mPhase = mRequest.mType == cCutEndRequest::RESTART ? 2 : 3;
            }
            break;
        case 1:
            if (cut_flow::handshakePassed(cut_flow::KIND_RESULT)) mPhase = 3;
            break;
        case 2:
            // A running save flow shows the loading screen with the GUI.
            mPhase = 3;
            break;
        case 3:
            if (mRequest.mType == cCutEndRequest::NEXT) {
                mPhase = 5;
                break;
            }
            cut_flow::pauseCharaLines(true);
            cut_flow::send(cut_flow::KIND_READY_KILL);
            mPhase = 4;
            break;
        case 4:
            if (cut_flow::isInSession() && !cut_flow::handshakePassed(cut_flow::KIND_READY_KILL)) break;
            cut_flow::clearHandshake(cut_flow::KIND_READY_KILL);
            mPhase = 5;
            break;
        case 5:
            mPhase = 6;
            jumpToNextArea(manager);
            break;
        default:
            break;
    }
}

void cCutFinalState::jumpToNextArea(cFlowStateManager* manager) {
    cCutFlowStateParam* param = cutParam(manager);
    KzDTI* next = nullptr;
    switch (mRequest.mType) {
        case cCutEndRequest::NEXT: {
            next = KzDTI::findById(areaNextCutId());
            if (!next || !next->isKindOf(&cArea::DTI)) {
                // A next cut that names no area: the request is dropped and
                // the cut plays on instead of waiting here for ever.
                cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_ENDING, false);
                manager->changeState(cut_flow::STATE_MAIN);
                return;
            }
            // Waiting story demos would go through the scene's end demo
            // first; the demo queue is not part of the program yet.
            break;
        }
        case cCutEndRequest::SCENE_END:
            next = cutSceneArea(manager);
            break;
        case cCutEndRequest::RESTART:
            cut_flow::jumpToStartContinue(false);
            return;
        case cCutEndRequest::QUIT:
            if (areaIsCoop()) {
                cut_flow::setFlag(cut_flow::gameFlags(), 7, true);
                cut_flow::setFlag(cut_flow::episodeFlags(), 2, true);
                next = cutSceneArea(manager);
            } else {
                next = &aQuenvarTitle::DTI;
            }
            break;
        case cCutEndRequest::CONTINUE:
        case cCutEndRequest::PARTNER_LOST: {
            const s32 choice = param ? param->mContinueChoice : 0;
            if (choice == 1) {
                cut_flow::jumpToStartContinue(true);
                return;
            }
            if (choice != 2) return;
            if (areaIsCoop()) {
                cut_flow::setFlag(cut_flow::gameFlags(), 7, true);
                cut_flow::setFlag(cut_flow::gameFlags(), 8, true);
                cut_flow::setFlag(cut_flow::episodeFlags(), 2, true);
                next = cutSceneArea(manager);
            } else {
                next = &aQuenvarTitle::DTI;
            }
            break;
        }
        default:
            return;
    }
    if (param) param->mpNextArea = next;
    if (next) areaRequestJump(next);
}

// ---- Process ----------------------------------------------------------------------------------

void cCutProcessState::onStart(cFlowStateManager* manager) {
    cut_flow::setFlag(cut_flow::episodeFlags(), 3, false);
    for (u32 bit : {7u, 8u, 9u, 10u}) cut_flow::setFlag(cut_flow::gameFlags(), bit, false);
    // The enemy system's cut state and the FSM manager are reset by their
    // systems once they are part of the program.
    if (cCutFlowStateParam* param = cutParam(manager)) param->mpNextArea = nullptr;
    sSoundManager* sound = cutSound();
    if (sound && !cut_flow::isOn(cut_flow::cutFlags(), cut_flow::CUT_DEMO_FADE) &&
        !cut_flow::isOn(cut_flow::episodeFlags(), 9)) {
        if (cut_flow::isOn(cut_flow::gameFlags(), 1)) {
            if (!cut_flow::isLoadRoom()) cut_flow::fadeSound(1, 5, 0.0f, 0.0f);
        } else if (cut_flow::isKeptBgm(sound->getBgmIndex())) {
            cut_flow::fadeSound(0, 5, 0.0f, 0.0f);
        } else {
            sound->stopBgm(0.5f, false, false);
            cut_flow::fadeSound(1, 5, 0.0f, 0.0f);
        }
    }
    if (sound) sound->cleanup();
}

void cCutProcessState::onDestroy(cFlowStateManager*) {
    cut_flow::setFlag(cut_flow::episodeFlags(), 9, false);
    // The ended cut's flags do not reach the next cut, whose main state
    // would otherwise take the old end flag and leave at once.
    if (cFlagsInterface* cut = cut_flow::cutFlags()) cut->clear();
    if (sSoundManager* sound = cutSound(); sound && !cut_flow::isOn(cut_flow::gameFlags(), 1)) {
        cut_flow::fadeSound(0, 5, 1.0f, 0.0f);
        sound->stopEventVoicesNow();
    }
    cut_flow::clearHandshake(cut_flow::KIND_CUT_END);
    cut_flow::clearHandshake(cut_flow::KIND_RUSH_START);
    cut_flow::pauseAllLines(false, -1);
    cut_flow::pauseWorld(false);
}
