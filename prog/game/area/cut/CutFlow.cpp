#include "prog/game/area/cut/CutFlow.h"

#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/cut/aCutBase.h"
#include "prog/game/area/cut/cCutRushState.h"
#include "prog/game/area/cut/CutFlowStates.h"
#include "prog/game/area/game_flow/cFlowStateManager.h"
#include "prog/game/area/quenvar/aStartContinue.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/id/GameId.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/game/sound/sSoundManager.h"
#include "prog/game/system/cCoopSyncData.h"

KZ_DTI_DEFINE(cCutFlowStateParam, cFlowStateParam, 0, 0);

cCutFlowStateParam::~cCutFlowStateParam() {
    cUnit* unit = mpSdlOtherDead;
    mpSdlOtherDead = nullptr;
    if (unit) areaReleaseUnit(unit);
}

// ---- Cut-end requests -------------------------------------------------------------------------

s32 cCutEndRequest::weight(s32 type) {
    switch (type) {
        case NEXT: return 1;
        case SCENE_END: return 16;
        case RESTART: return 255;
        case QUIT: return 48;
        case CONTINUE: return 33;
        case PARTNER_LOST: return 32;
        default: return 0;
    }
}

bool cCutEndRequest::ranksBelow(const cCutEndRequest& a, const cCutEndRequest& b) {
    const s32 wa = weight(a.mType), wb = weight(b.mType);
    if (wa != wb) return wa < wb;
    return a.mType == NEXT && !(a.mFlags & FLAG_COOP) && (b.mFlags & FLAG_COOP);
}

const cCutEndRequest& cCutEndQueue::front() const {
    static const cCutEndRequest kEmpty;
    return mNum ? mRequests[0] : kEmpty;
}

bool cCutEndQueue::push(const cCutEndRequest& request) {
    if (mNum >= CAPACITY) return false;
    mRequests[mNum++] = request;
    return true;
}

void cCutEndQueue::removeAt(u32 index) {
    if (index >= mNum) return;
    for (u32 i = index + 1; i < mNum; ++i) mRequests[i - 1] = mRequests[i];
    --mNum;
}

void cCutEndQueue::pop() { removeAt(0); }

void cCutEndQueue::reduce() {
    while (mNum >= 2) removeAt(cCutEndRequest::ranksBelow(mRequests[0], mRequests[1]) ? 0 : 1);
}

// ---- The co-op link ---------------------------------------------------------------------------

namespace {

cCutCoopLink gCutAloneLink;
cCutCoopLink* gCutCoopLink = nullptr;

cCutCoopLink& cutLink() { return gCutCoopLink ? *gCutCoopLink : gCutAloneLink; }

sGameFlags* cutFlagSystem() { return sGameFlags::peekInstance(); }

// The lines the characters move on.
constexpr u32 kCutCharaLines[] = {8, 9, 10, 13, 14, 15, 16, 17, 18};
// Lines pauseWorld leaves alone, besides the cockpit and screen lines.
constexpr u32 kCutWorldKeptLines[] = {0, 1, 2, 4, 7, 8, 10, 12, 15, 21, 29, 31, 33};

bool gCutLinePausesSaved = false;
bool gCutLinePauses[sUnit::MOVE_LINE_MAX] = {};

void cutPauseLine(u32 line, bool pause) {
    if (sUnit* units = sUnit::getInstance())
        if (sUnit::MoveLine* record = units->getLine(line)) record->setPause(pause);
}

}  // namespace

namespace cut_flow {

void setCoopLink(cCutCoopLink* link) { gCutCoopLink = link; }
cCutCoopLink* getCoopLink() { return gCutCoopLink; }

cFlagsInterface* playerFlags() { return cutFlagSystem() ? cutFlagSystem()->getPlayerFlags() : nullptr; }
cFlagsInterface* enemyFlags() { return cutFlagSystem() ? cutFlagSystem()->getEnemyFlags() : nullptr; }
cFlagsInterface* loadRoomFlags() { return cutFlagSystem() ? cutFlagSystem()->getLoadRoomFlags() : nullptr; }
cFlagsInterface* gameFlags() { return cutFlagSystem() ? cutFlagSystem()->getGameFlags() : nullptr; }
cFlagsInterface* episodeFlags() { return cutFlagSystem() ? cutFlagSystem()->getEpisodeFlags() : nullptr; }
cFlagsInterface* cutFlags() { return cutFlagSystem() ? cutFlagSystem()->getCutFlags() : nullptr; }
cFlagsInterface* commonFlags() { return cutFlagSystem() ? cutFlagSystem()->getCommonFlags() : nullptr; }
cFlagsInterface* eventFlags() { return cutFlagSystem() ? cutFlagSystem()->getEventFlags() : nullptr; }

bool isOn(cFlagsInterface* set, u32 bit) { return set && set->check(bit); }

void setFlag(cFlagsInterface* set, u32 bit, bool on) {
    if (set) set->set(bit, on);
}

bool isLoadRoom() { return isOn(loadRoomFlags(), 0); }

bool isInSession() { return cutLink().isInSession(); }
bool isHost() { return cutLink().isHost(); }
bool isCoopPlay() { return cutLink().isCoopPlay(); }
s32 getPlayMode() { return cutLink().getPlayMode(); }
s32 getSelfMemberNo() { return cutLink().getSelfMemberNo(); }
s32 getMemberNum() { return cutLink().getMemberNum(); }
s32 getErrorCode() { return cutLink().getErrorCode(); }
void leaveSession(s32 reason) { cutLink().leaveSession(reason); }

bool actsAsHost() {
    const s32 member = getSelfMemberNo();
    return member == -1 || member == 0;
}

bool isOwnHalfDone(u32 kind, bool otherwise) {
    const cCoopSyncData* sync = cutLink().getSyncData();
    return sync ? sync->isSentAndAnswered(kind, otherwise) : otherwise;
}

bool isPartnerHalfDone(u32 kind, bool otherwise) {
    const cCoopSyncData* sync = cutLink().getSyncData();
    return sync ? sync->isReceivedAndAnswered(kind, otherwise) : otherwise;
}

bool handshakePassed(u32 kind) { return isOwnHalfDone(kind) && isPartnerHalfDone(kind); }

void clearOwnHalf(u32 kind) {
    if (cCoopSyncData* sync = cutLink().getSyncData()) sync->clearSent(kind);
}

void clearPartnerHalf(u32 kind) {
    if (cCoopSyncData* sync = cutLink().getSyncData()) sync->clearReceived(kind);
}

void clearHandshake(u32 kind) {
    clearOwnHalf(kind);
    clearPartnerHalf(kind);
}

void send(u32 kind) { cutLink().send(kind); }

cCutEndQueue& pendingQueue(cFlowStateManager* manager) {
    if (cCutEndQueue* queue = cutLink().getPendingQueue()) return *queue;
    static cCutEndQueue sOrphan;  // a manager without its parameter
    auto* param = manager ? static_cast<cCutFlowStateParam*>(manager->getParam()) : nullptr;
    return param ? param->mPending : sOrphan;
}

void raiseCutEnd(cFlowStateManager* manager, const cCutEndRequest& request) {
    pendingQueue(manager).push(request);
    const bool localNext = request.mType == cCutEndRequest::NEXT && !(request.mFlags & cCutEndRequest::FLAG_COOP);
    if (isInSession() && !localNext) cutLink().sendCutEnd(request);
}

s32 checkPointValue() {
    sCheckPoint* checkPoint = sCheckPoint::peekInstance();
    return checkPoint ? static_cast<s32>(checkPoint->getCurrentData().mPassedMask) : 0;
}

void setPadInput(bool on) {
    if (sGamePad* pad = sGamePad::getInstance()) pad->setPlayerPadEnabled(on);
}

void freezePlay(bool freeze) {
    setFlag(playerFlags(), 0, freeze);
    setFlag(enemyFlags(), 0, freeze);
    pauseCharaLines(freeze);
    // The pad follows only while a cockpit says whether it is a play
    // cockpit; the cockpit and the action commands come with the GUI and the
    // player.
}

void pauseCharaLines(bool pause) {
    for (u32 line : kCutCharaLines) cutPauseLine(line, pause);
}

void pauseCharaLinesAndIntel(bool pause) {
    pauseCharaLines(pause);
    cutPauseLine(LINE_INTEL, pause);
}

bool isCockpitLine(u32 line) { return line == 3 || (line >= 22 && line <= 27); }

void pauseWorld(bool pause) {
    sUnit* units = sUnit::getInstance();
    if (!units) return;
    for (u32 line = 0; line < sUnit::MOVE_LINE_MAX; ++line) {
        bool kept = isCockpitLine(line);
        for (u32 k : kCutWorldKeptLines) kept = kept || k == line;
        if (kept) continue;
        units->getLine(line)->setPause(pause);
        units->getLine(line)->setDraw(!pause);
    }
}

void pauseAllLines(bool pause, s32 except) {
    for (u32 line = 0; line < sUnit::MOVE_LINE_MAX; ++line)
        if (static_cast<s32>(line) != except) cutPauseLine(line, pause);
}

void saveLinePauses() {
    sUnit* units = sUnit::getInstance();
    if (gCutLinePausesSaved || !units) return;
    for (u32 line = 0; line < sUnit::MOVE_LINE_MAX; ++line) gCutLinePauses[line] = units->getLine(line)->isPaused();
    gCutLinePausesSaved = true;
}

void restoreLinePauses() {
    if (!gCutLinePausesSaved) return;
    for (u32 line = 0; line < sUnit::MOVE_LINE_MAX; ++line) cutPauseLine(line, gCutLinePauses[line]);
    gCutLinePausesSaved = false;
}

bool checkCheckpointPause(bool) {
    // The checkpoint screen is the GUI's; without it no screen is ever up.
    return false;
}

bool checkNetworkLoss(cFlowStateManager* manager, bool main) {
    if (!isCoopPlay()) return false;
    s32 error = cutLink().getErrorCode();
    const s32 mode = getPlayMode();
    auto* param = static_cast<cCutFlowStateParam*>(manager->getParam());
    if (error == 0) {
        if (!main || getMemberNum() > 1) return false;
        // The partner left.
        if (getSelfMemberNo() != 0) cutLink().leaveSession(1);
        error = cCutDisconnectState::ERROR_PARTNER_GONE;
    } else if (error == 260 && mode != 1) {
        if (param) param->mContinueChoice = 1;
        cutLink().leaveSession(1);
    } else if (error == 256 || error == 272 || error == 4352 || error == 257 || error == 258 || error == 260) {
        if (param) param->mContinueChoice = 0;
    }
    auto* disconnect = static_cast<cCutDisconnectState*>(manager->getState(STATE_DISCONNECT));
    if (!disconnect || !disconnect->setup(error, mode)) return false;
    setFlag(gameFlags(), 9, true);
    manager->changeState(STATE_DISCONNECT);
    return true;
}

void markArrangedCharas() {
    // The arrangement's characters carry their flag once the arrangement
    // system is there.
}

void jumpToStartContinue(bool extended) {
    setFlag(commonFlags(), 3, true);
    aStartContinue::setContinueKind(extended);
    areaRequestJump(&aStartContinue::DTI);
}

bool endEventScripts() {
    cFlagsInterface* episode = episodeFlags();
    if (isOn(episode, 6)) return false;
    // The scripts and the GUI's event screens end with their systems.
    setFlag(episode, 6, true);
    return true;
}

u32 getCutSceneID(const cArea* area) {
    return area ? cutToSceneID(const_cast<cArea*>(area)->getDTI()->getID()) : game_id::SCENE_NONE;
}

bool isMemberPlayerDown() { return false; }
bool hasNetworkDeadPlayer() { return false; }

cCutRushState* getCutRushState() {
    const sGameArea* areas = sGameArea::getInstance();
    cArea* area = areas ? areas->getCurrentArea() : nullptr;
    if (!area || !area->getDTI()->isKindOf(&aCutBase::DTI)) return nullptr;
    cFlowStateBase* state = static_cast<aCutBase*>(area)->getStateManager().getState(STATE_RUSH);
    return state && state->getDTI()->isKindOf(&cCutRushState::DTI) ? static_cast<cCutRushState*>(state) : nullptr;
}

bool waitGuide() { return false; }

void fadeSound(u32 first, u32 last, f32 volume, f32 seconds) {
    sSoundManager* sound = sSoundManager::peekInstance();
    if (!sound) return;
    for (u32 c = first; c <= last; ++c) sound->fadeVolume(c, volume, seconds);
}

bool isKeptBgm(u32 music) { return music == 57 || (music >= 64 && music <= 74); }

bool isFadeComplete(u32) { return true; }

}  // namespace cut_flow
