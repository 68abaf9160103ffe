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

using namespace cut_flow;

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
    sUnit::MoveLine* line = units ? units->getLine(LINE_ENEMY) : nullptr;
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
    if (isOn(commonFlags(), 0)) return false;
    const sMain* main = sMain::getInstance();
    if (main && main->isPaused()) return false;
    return !isMemberPlayerDown();
}

bool cCutRushState::activateNextEnemy(u32 serial) {
    // The joining player chooses (serial 0) and the host follows the names
    // it gets. A host outside a session has nobody to follow: it chooses
    // itself like the joining player instead of waiting for ever.
    const bool host = isHost() && isInSession();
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
    if (serial == 0 && isCoopPlay()) sendActivateEnemy(hooks.getSerial(enemy));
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
    if (cFlowStateBase* main = manager->getState(STATE_MAIN)) main->update(manager);
    if (manager->getStateNo() != STATE_RUSH) return;
    cHooks& hooks = rushHooks();
    switch (mPhase) {
        case 0:
            setFlag(playerFlags(), 0, true);
            setPadInput(false);
            send(KIND_RUSH_READY_KILL);
            mPhase = 1;
            break;
        case 1:
            if (!isFadeComplete(2)) break;
            pauseCharaLinesAndIntel(true);
            mPhase = 2;
            break;
        case 2:
            if (!handshakePassed(KIND_RUSH_READY_KILL)) break;
            clearHandshake(KIND_RUSH_READY_KILL);
            rushFindEnemy([](cUnit* unit) {
                if (unit->getState() == cUnit::STATE_NEW || unit->getState() == cUnit::STATE_ACTIVE) unit->kill();
                return false;
            });
            hooks.clearWave();
            pauseCharaLinesAndIntel(false);
            mPhase = 3;
            break;
        case 3: {
            sUnit* units = sUnit::getInstance();
            if ((units && units->getUnitNum(LINE_ENEMY) > 0) && isInSession()) break;
            pauseCharaLinesAndIntel(true);
            mPhase = 4;
            break;
        }
        case 4:
            if (!hooks.loadWave(mWave)) break;
            send(KIND_RUSH_LOAD_END);
            mPhase = 5;
            break;
        case 5:
            if (!handshakePassed(KIND_RUSH_LOAD_END)) break;
            clearHandshake(KIND_RUSH_LOAD_END);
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
            send(KIND_RUSH_ARRANGE_END);
            mPhase = 10;
            break;
        case 10:
            if (!handshakePassed(KIND_RUSH_ARRANGE_END)) break;
            if (actsAsHost()) {
                send(KIND_RUSH_SYNC_END);
                clearHandshake(KIND_RUSH_ARRANGE_END);
            } else {
                if (!isPartnerHalfDone(KIND_RUSH_SYNC_END)) break;
                clearHandshake(KIND_RUSH_ARRANGE_END);
                clearPartnerHalf(KIND_RUSH_SYNC_END);
            }
            mPhase = 11;
            break;
        case 11:
            pauseCharaLinesAndIntel(false);
            mPhase = 12;
            break;
        case 12:
            if (!isFadeComplete(2)) break;
            setFlag(playerFlags(), 0, false);
            setPadInput(true);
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
                setFlag(playerFlags(), 0, true);
                setPadInput(false);
                mPhase = 15;
            } else {
                mPhase = 16;
                setFlag(cutFlags(), CUT_RUSH_OVER, true);
                setFlag(playerFlags(), 0, false);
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
