#include "prog/game/area/cut/cCutRushState.h"

#include "engine/app/sMain.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/cut/CutFlow.h"
#include "prog/game/area/game_flow/cFlowStateManager.h"

KZ_DTI_DEFINE(cCutRushState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cCutRushState::cNetSyncData::cLoadArrangeSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cCutRushState::cNetSyncData::cSetArrangeSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cCutRushState::cNetSyncData::cActivateEnemySyncData, cRemoteCall, 0, 0);

namespace {

using RushActivate = cCutRushState::cNetSyncData::cActivateEnemySyncData;
using RushLoad = cCutRushState::cNetSyncData::cLoadArrangeSyncData;
using RushSet = cCutRushState::cNetSyncData::cSetArrangeSyncData;

constexpr u32 kRushBufferSize = 4096;
constexpr u32 kRushSendTarget = 0x10;
constexpr u32 kRushMemberMax = 32;
constexpr u32 kRushMarkerFlag = cUnit::FLAG_MOVE;
constexpr u32 kRushWakeFlags = cUnit::FLAG_MOVE | cUnit::FLAG_DRAW;
constexpr u32 kRushHeldFlags = 0x4000u | 0x800u;

cCutRushState::cHooks gRushNoHooks;
cCutRushState::cHooks* gRushHooks = nullptr;

cCutRushState::cHooks& rushHooks() { return gRushHooks ? *gRushHooks : gRushNoHooks; }

bool rushIsEnemy(const cUnit* unit) {
    return (const_cast<cUnit*>(unit)->getDTI()->getID() >> 16) == cCutRushState::ENEMY_KIND;
}

// Calls fn(enemy) for every enemy on the enemy line until it answers true.
template <class Fn>
cUnit* rushFindEnemy(Fn fn) {
    sUnit* units = sUnit::getInstance();
    sUnit::MoveLine* line = units ? units->getLine(cut_flow::LINE_ENEMY) : nullptr;
    for (cUnit* unit = line ? line->mpHead : nullptr; unit; unit = unit->mpNext)
        if (rushIsEnemy(unit) && fn(unit)) return unit;
    return nullptr;
}

}  // namespace

void cCutRushState::cNetSyncData::cActivateEnemySyncData::write(KzStream* stream) const {
    KzBufferedWriter writer(stream, kRushBufferSize);
    writer.writeU32(mSerial);
    writer.flush();
}

void cCutRushState::cNetSyncData::cActivateEnemySyncData::read(KzStream* stream) {
    KzBufferedReader reader(stream, kRushBufferSize);
    mSerial = reader.readU32();
}

void cCutRushState::setHooks(cHooks* hooks) { gRushHooks = hooks; }

cCutRushState::cCutRushState() {
    mProcedure.mpOwner = this;
    mProcedure.registerProcedure(PROCEDURE_ID, "");
}

cCutRushState::~cCutRushState() { mProcedure.mpOwner = nullptr; }

bool cCutRushState::cProcedure::onReceive(cRemoteCall* message, s32 phase, s32 sender) {
    if (phase == 1 && mpOwner && mpOwner->handleMessage(message, sender)) return true;
    return cRemoteProcedure::onReceive(message, phase, sender);
}

bool cCutRushState::handleMessage(cRemoteCall* message, s32 sender) {
    if (!message) return false;
    const KzDTI* kind = message->getDTI();
    const u32 bit = sender >= 0 && static_cast<u32>(sender) < kRushMemberMax ? 1u << sender : 0u;
    if (kind == &RushLoad::DTI) {
        mLoadedMembers |= bit;
        return true;
    }
    if (kind == &RushSet::DTI) {
        mPlacedMembers |= bit;
        return true;
    }
    if (kind == &RushActivate::DTI) {
        activateNextEnemy(static_cast<RushActivate*>(message)->mSerial);
        return true;
    }
    return false;
}

void cCutRushState::enter(cFlowStateManager*) {
    mPhase = 0;
    mWave = 0;
    mLastDelta = areaDeltaLimit();
    mActivateTimer = mGapTimer = mSpare = 0.0f;
}

bool cCutRushState::isRushRunning() const {
    if (cut_flow::isOn(cut_flow::commonFlags(), 0)) return false;
    const sMain* main = sMain::getInstance();
    if (main && main->isPaused()) return false;
    return !cut_flow::isMemberPlayerDown();
}

bool cCutRushState::activateNextEnemy(u32 serial) {
    // The joining player chooses (serial 0) and the host follows the names
    // it gets. A host outside a session has nobody to follow: it chooses
    // itself like the joining player instead of waiting for ever.
    const bool host = cut_flow::isHost() && cut_flow::isInSession();
    if ((host && serial == 0) || (!host && serial != 0)) return false;
    cHooks& hooks = rushHooks();
    cUnit* marker = nullptr;
    cUnit* enemy = rushFindEnemy([&](cUnit* unit) {
        const u32 state = unit->getState();
        const u32 flags = unit->getFlags();
        const bool dormant = state == cUnit::STATE_NEW ||
                             (state == cUnit::STATE_ACTIVE && !(flags & cUnit::FLAG_MOVE) &&
                              (flags & kRushHeldFlags) != kRushHeldFlags);
        if (!dormant || (serial != 0 && hooks.getSerial(unit) != serial)) return false;
        marker = hooks.findMarker(unit);
        return marker && (marker->getState() == cUnit::STATE_NEW || marker->getState() == cUnit::STATE_ACTIVE);
    });
    if (!enemy) return false;
    enemy->setFlagBits(kRushWakeFlags, true);
    marker->setFlagBits(kRushMarkerFlag, true);
    if (serial == 0 && cut_flow::isCoopPlay()) sendActivateEnemy(hooks.getSerial(enemy));
    return true;
}

void cCutRushState::sendActivateEnemy(u32 serial) {
    RushActivate message;
    message.mSerial = serial;
    mProcedure.send(mProcedure.mID, &message, kRushSendTarget);
}

void cCutRushState::update(cFlowStateManager* manager) {
    // The main state's frame runs underneath; a cut end it carries out
    // replaces the rush.
    if (cFlowStateBase* main = manager->getState(cut_flow::STATE_MAIN)) main->update(manager);
    if (manager->getStateNo() != cut_flow::STATE_RUSH) return;
    cHooks& hooks = rushHooks();
    switch (mPhase) {
        case 0:
            cut_flow::setFlag(cut_flow::playerFlags(), 0, true);
            cut_flow::setPadInput(false);
            cut_flow::send(cut_flow::KIND_RUSH_READY_KILL);
            mPhase = 1;
            break;
        case 1:
            if (!cut_flow::isFadeComplete(2)) break;
            cut_flow::pauseCharaLinesAndIntel(true);
            mPhase = 2;
            break;
        case 2:
            if (!cut_flow::handshakePassed(cut_flow::KIND_RUSH_READY_KILL)) break;
            cut_flow::clearHandshake(cut_flow::KIND_RUSH_READY_KILL);
            rushFindEnemy([](cUnit* unit) {
                if (unit->getState() == cUnit::STATE_NEW || unit->getState() == cUnit::STATE_ACTIVE) unit->kill();
                return false;
            });
            hooks.clearWave();
            cut_flow::pauseCharaLinesAndIntel(false);
            mPhase = 3;
            break;
        case 3: {
            sUnit* units = sUnit::getInstance();
            if ((units && units->getUnitNum(cut_flow::LINE_ENEMY) > 0) && cut_flow::isInSession()) break;
            cut_flow::pauseCharaLinesAndIntel(true);
            mPhase = 4;
            break;
        }
        case 4:
            if (!hooks.loadWave(mWave)) break;
            cut_flow::send(cut_flow::KIND_RUSH_LOAD_END);
            mPhase = 5;
            break;
        case 5:
            if (!cut_flow::handshakePassed(cut_flow::KIND_RUSH_LOAD_END)) break;
            cut_flow::clearHandshake(cut_flow::KIND_RUSH_LOAD_END);
            mPhase = 7;
            break;
        case 7:
            mLastDelta = areaDeltaLimit();
            mPhase = 8;
            break;
        case 8:
            if (areaDeltaLimit() > mLastDelta && mLastDelta <= areaFrameDelta()) mPhase = 9;
            else mLastDelta = areaFrameDelta();
            break;
        case 9:
            if (!hooks.placeWave(mWave)) break;
            hooks.startWave();
            cut_flow::send(cut_flow::KIND_RUSH_ARRANGE_END);
            mPhase = 10;
            break;
        case 10:
            if (!cut_flow::handshakePassed(cut_flow::KIND_RUSH_ARRANGE_END)) break;
            if (cut_flow::actsAsHost()) {
                cut_flow::send(cut_flow::KIND_RUSH_SYNC_END);
                cut_flow::clearHandshake(cut_flow::KIND_RUSH_ARRANGE_END);
            } else {
                if (!cut_flow::isPartnerHalfDone(cut_flow::KIND_RUSH_SYNC_END)) break;
                cut_flow::clearHandshake(cut_flow::KIND_RUSH_ARRANGE_END);
                cut_flow::clearPartnerHalf(cut_flow::KIND_RUSH_SYNC_END);
            }
            mPhase = 11;
            break;
        case 11:
            cut_flow::pauseCharaLinesAndIntel(false);
            mPhase = 12;
            break;
        case 12:
            if (!cut_flow::isFadeComplete(2)) break;
            cut_flow::setFlag(cut_flow::playerFlags(), 0, false);
            cut_flow::setPadInput(true);
            mActivateTimer = 0.0f;
            mPhase = 13;
            break;
        case 13:
            if (!isRushRunning()) break;
            mActivateTimer += areaFrameSeconds();
            if (mActivateTimer < mActivateInterval) break;
            mActivateTimer = 0.0f;
            if (!activateNextEnemy(0)) mPhase = 14;
            break;
        case 14: {
            if (!isRushRunning()) break;
            const cUnit* alive = rushFindEnemy([&](cUnit* unit) {
                const u32 state = unit->getState();
                return (state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE) && !hooks.isDown(unit);
            });
            if (alive) break;
            ++mWave;
            if (mWave < hooks.getWaveCount()) {
                mGapTimer = 0.0f;
                cut_flow::setFlag(cut_flow::playerFlags(), 0, true);
                cut_flow::setPadInput(false);
                mPhase = 15;
            } else {
                mPhase = 16;
                cut_flow::setFlag(cut_flow::cutFlags(), cut_flow::CUT_RUSH_OVER, true);
                cut_flow::setFlag(cut_flow::playerFlags(), 0, false);
            }
            break;
        }
        case 15:
            if (!isRushRunning()) break;
            mGapTimer += areaFrameSeconds();
            if (mGapTimer >= mGapLength) mPhase = 0;
            break;
        default:
            break;
    }
}
