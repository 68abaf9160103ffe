// Terrain actions: which action a wall ahead offers (climb, vault, jump
// down or across, ladders, climbing out of the water), and whether the
// character may act on it now.
#include <cmath>

#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/MoveActionParam.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

namespace {
// Attribute bits of a wall triangle.
constexpr u32 kTerrainAny = 0x2020003Du;
constexpr u32 kTerrainClimb = 0x20000001u;
constexpr u32 kTerrainVault = 0x4u;
constexpr u32 kTerrainVaultCentre = 0x200000u;
constexpr u32 kTerrainDrop = 0x10000008u;
constexpr u32 kTerrainJump = 0x10u;
constexpr u32 kTerrainLadder = 0x20u;
// Heights and offsets of the class-wide tuning.
constexpr f32 kTerrainClimbLow = 140.0f;
constexpr f32 kTerrainClimbHigh = 240.0f;
constexpr f32 kTerrainHighDrop = 120.0f;

uPlayer::TerrainOffer terrainOffer(s32 kind, f32 back, f32 height, bool centre, s32 count) {
    uPlayer::TerrainOffer o;
    o.kind = kind;
    o.backOffset = back;
    o.startHeight = height;
    o.onCentreLine = centre;
    o.count = count;
    return o;
}
}  // namespace

uPlayer::TerrainOffer uPlayer::classifyTerrainWall(const TerrainWall& w) {
    const TerrainOffer none;
    if (!(w.attribute & kTerrainAny) || w.activeStatus == 4) return none;
    const bool climb = (w.attribute & kTerrainClimb) != 0;
    if (w.activeStatus == 3) {
        const f32 ledge = w.lowestCorner + w.wallHeight;
        // The editable tuning: the water surface's climbable height, start
        // offsets and ladder adjustment, and the land's depth and offsets.
        const f32 swimClimb = uNpc::getWaterSurfaceTuning(2);
        if (climb && ledge - w.charaHeight <= swimClimb) {
            return terrainOffer(15, uNpc::getWaterSurfaceTuning(3), ledge - swimClimb, false, 0);
        }
        if ((w.attribute & kTerrainLadder) && ledge > w.charaHeight) {
            s32 rungs = static_cast<s32>(std::floor((ledge - w.charaHeight - 50.0f + 49.0f) * 0.02f));
            if (rungs < 1) rungs = 1;
            const f32 h = ledge - 50.0f * static_cast<f32>(rungs) + uNpc::getWaterSurfaceTuning(5) + w.normalY;
            return terrainOffer(16, uNpc::getWaterSurfaceTuning(4), h, false, rungs);
        }
        return none;
    }
    if (climb) {
        const f32 climbStart = uNpc::getTerrainTuning(3);
        if (w.wallHeight < kTerrainClimbLow) return terrainOffer(7, climbStart, w.charaHeight, false, 0);
        if (w.wallHeight < kTerrainClimbHigh) return terrainOffer(8, climbStart, w.charaHeight, false, 0);
        return none;
    }
    const f32 vaultStart = uNpc::getTerrainTuning(4);
    if (w.attribute & kTerrainVault) return terrainOffer(9, vaultStart, w.charaHeight, false, 0);
    if (w.attribute & kTerrainVaultCentre) return terrainOffer(9, vaultStart, w.charaHeight, true, 0);
    if (w.attribute & kTerrainDrop) {
        const f32 drop = w.charaHeight - w.groundHeight;
        const s32 count = static_cast<s32>(drop);
        // Into the water when the surface reached leaves at least its depth below it.
        const f32 dropStart = uNpc::getTerrainTuning(5);
        if (w.waterFound && w.charaHeight - w.waterHeight <= drop - uNpc::getTerrainTuning(2)) {
            return terrainOffer(12, dropStart, w.charaHeight, false, count);
        }
        return terrainOffer(drop < kTerrainHighDrop ? 11 : 10, dropStart, w.charaHeight, false, count);
    }
    if (w.attribute & kTerrainJump) return terrainOffer(13, uNpc::getTerrainTuning(6), w.charaHeight, false, 0);
    if (w.attribute & kTerrainLadder) return terrainOffer(14, uNpc::getTerrainTuning(7), w.charaHeight, true, 0);
    return none;
}

void uPlayer::searchTerrainAction() {
    if (mControlFlag & 0x100u) return;
    const s32 think = getThinkMode();
    if (think != THINK_PAD && think != THINK_AI) return;
    if (!isPickUpEnable() || mActiveStatus == 5 || mActiveStatus == 6 || mActiveStatus == 7) return;
    if (mActiveStatus == 4) {
        offerTerrainCommand(-1);
        return;
    }
    // An AI character searches only while its stage adjuster stands on the
    // ground; the adjuster comes with the game collision.
    const bool water = mActiveStatus == 3;
    u32 hit = 0;
    KzVector3 point{0.0f, 0.0f, 0.0f, 0.0f};
    if (!checkFrontHit(water ? getWaterSurfaceTuning(0) : getTerrainTuning(0),
                       water ? getWaterSurfaceTuning(1) : getTerrainTuning(1), 0x3FFFFFFFu, &hit, &point)) {
        return;
    }
    // The wall's triangle, its height word and the probes below the edge
    // come from the game collision manager's hit record; without it no wall
    // is known to classify.
}

void uPlayer::applyTerrainOffer(const TerrainOffer& offer, const KzVector3& start, f32 yaw) {
    if (offer.kind >= 0 && !isTerrainActionFree(offer.kind, start)) {
        clearTerrainCommand();
        return;
    }
    if (offer.kind >= 0) {
        mTerrainActionPos = start;
        mTerrainActionHeight = yaw;
        mTerrainActionCount = offer.count;
    }
    offerTerrainCommand(offer.kind);
}

s32 uPlayer::getTerrainActionState() const {
    if (mTerrainActionState == 2) return 1;
    if (!sGamePad::getInstance()) return 0;
    const s32 think = getThinkMode();
    if (think != THINK_PAD && think != THINK_AI) return 0;
    if (mTerrainActionState != 1 || mTerrainActionKind < 0) return 0;
    if (!isPickUpEnable() || !isTerrainActionFree(mTerrainActionKind, mTerrainActionPos)) return 0;
    // The partner's consent comes from the co-op manager; without one the
    // action is free, except in the special stance 8.
    return mActiveStatus == 8 ? 2 : 1;
}

bool uPlayer::canStartAction() const {
    if (getThinkMode() == THINK_PAD && (mPlayerFlag & PF_PAD_LOCK)) return false;
    if (mActiveStatus == 9 || (flag & FLAG_DEAD) || !isActionEnable()) return false;
    static constexpr bool kTerrainStartByStatus[12] = {true, true, false, false, false, false,
                                                       false, false, false, false, false, false};
    return mActiveStatus >= 0 && mActiveStatus < 12 && kTerrainStartByStatus[mActiveStatus];
}

// ---- the terrain command ------------------------------------------------------------------

void uPlayer::setupTerrainCommand() {
    cActionCommand* command = getTerrainCommand();
    if (!command) return;
    // Callbacks of an earlier owner must not outlive this set-up.
    command->clearCallbacks();
    command->setCallback(cActionCommand::CB_ON_SUCCESS, this, &uPlayer::onTerrainCommandSuccess);
    command->setCallback(cActionCommand::CB_ON_FAILURE, this, &uPlayer::onTerrainCommandClear);
    command->setCallback(cActionCommand::CB_IS_ACTIVE, this, &uPlayer::terrainCommandAnswer);
    command->setCallback(cActionCommand::CB_GET_ICON_STATE, this, &uPlayer::terrainCommandAnswer);
    command->setPriorityLimit(0x204, 0.0f);
    command->setTriggerButton(cActionCommand::BUTTON_CONTEXT, cActionCommand::FLAG_NO_LIMIT);
    command->mIconParam.mType = 3;
    command->mActionType = 10;
    clearTerrainCommand();
}

s32 uPlayer::onTerrainCommandSuccess(cActionCommand*) {
    startTerrainAction();
    return 0;
}

s32 uPlayer::onTerrainCommandClear(cActionCommand*) {
    clearTerrainCommand();
    return 0;
}

s32 uPlayer::terrainCommandAnswer(cActionCommand*) { return getTerrainActionState(); }

void uNpc::startTerrainAction() {
    if (mTerrainActionState != 1 || mTerrainActionKind == -1) return;
    cCharaStateManager* lower = getStateManager();
    if (lower) {
        if (mTerrainActionKind >= 7 && mTerrainActionKind <= 16) {
            MoveActionParam args(mTerrainActionPos, mTerrainActionHeight,
                                 static_cast<f32>(static_cast<u32>(mTerrainActionCount)));
            lower->changeState(mTerrainActionKind, 0, &args);
        } else {
            lower->changeState(mTerrainActionKind, 0, nullptr);
        }
    }
    mTerrainActionState = 2;
}
