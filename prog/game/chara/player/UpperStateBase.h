#pragma once
// The upper-body state machine of a character (uNpc::mUpperStateManager):
// what the arms and the weapon do while the lower-body machine walks, swims
// or climbs. The thirteen states sit in the table by index (Upper::STATE_*)
// and every one answers state number 13. A frame runs the think step of the
// character's think mode (pad, partner AI or network copy), then
// thinkCommon, then move. The think steps and move only set the branch word
// (and the process word); thinkCommon turns a set branch into the one state
// change of the frame through its own table, so the same branch number
// means different targets in different states.
//
// Every change of a player's upper machine is recorded for the co-op
// partner (UpperStateRecord, filled by uPlayer::writeUpperStateParam); the
// partner's copy replays it (uNpc::applyUpperStateRecord). A change that
// must stay on this machine clears character flag bit 7 around itself.
//
// Most of what the states do to the weapon in hand goes through the
// character's item pack, which the program does not have yet: those steps
// are skipped and their queries answer no (no gun, no scope, not spent, no
// ammunition count, slot 11, the empty hand, to return to).
#include "prog/game/chara/cCharaStateBase.h"

class uCharaBase;
class uNpc;
class sGamePad;

namespace Upper {

// Indices of the upper table.
enum : s32 {
    STATE_FULL_MOVE_WAIT = 0,
    STATE_WATER_MOVE_WAIT = 1,
    STATE_WAIT = 2,
    STATE_AIM = 3,
    STATE_ARGUS_AIM = 4,
    STATE_CHARGE = 5,
    STATE_FIRE = 6,
    STATE_EMPTY_SHOT = 7,
    STATE_CHANGE_WEAPON = 8,
    STATE_RELOAD = 9,
    STATE_ATTACK_KNIFE = 10,
    STATE_SUB_ATTACK = 11,
    STATE_EQUIP_ACCESSORY = 12,
    STATE_NUM = 13,
};

// The class id that marks a shot that launches no grenade (and a sub-weapon
// record without a weapon).
constexpr s32 NO_CLASS = static_cast<s32>(0x80000000u);
// Item-pack slot that stands for the empty hand.
constexpr s32 SLOT_EMPTY_HAND = 11;

class UpperStateBase : public cCharaStateBase {
    KZ_DTI_DECLARE(UpperStateBase)
public:
    static constexpr s32 STATE_NO = 13;
    UpperStateBase() : cCharaStateBase(STATE_NO, 0) {}

    // The status-5 twin of an upper-body motion; any other number unchanged.
    static u32 mapStatus5Motion(u32 motion);

protected:
    static uNpc* npcOf(uCharaBase* owner);
    // The upper motion for the character's stance (the twin at status 5).
    static u32 upperMotion(const uNpc* n, u32 motion);
    // Layer 1 (upper body) or layer 0 (whole body).
    static void playUpper(uNpc* n, u32 motion, f32 blend, f32 start, f32 speed, u32 flags);
    static void playBody(uNpc* n, u32 motion, f32 blend, f32 start, f32 speed, u32 flags);
    static void setUpperBlend(uNpc* n, f32 blend);
    // Layer 1 plays nothing, or its motion has ended.
    static bool isUpperEnded(uNpc* n);
    static f32 getUpperFrame(uNpc* n);
    // Sequence word `index` of layer 1 / layer 0 this frame.
    static u32 getUpperSequence(uNpc* n, u32 index);
    static u32 getBodySequence(uNpc* n, u32 index);

    // The current pad for a character driven by the local pad, else null.
    static sGamePad* padOf(const uNpc* n);
    static bool isLocalPad(const uNpc* n);
    // The local pad player whose control type (0 or 6) aims by itself.
    static bool isQuickAimPad(const uNpc* n);
    // The aim input of this frame (sampled for the pad, received for a copy).
    static bool isAimInput(const uNpc* n);
    // Aiming: the aim input, or the aiming stance.
    static bool isAimingNow(const uNpc* n);
    static bool isFireHeld(const uNpc* n);
    static bool isReloadTriggered(const uNpc* n);
    static bool isKnifeTriggered(const uNpc* n);
    static bool isKnifeHeld(const uNpc* n);
    static bool isSubWeaponTriggered(const uNpc* n);
    static bool isMoveStickOff(const uNpc* n);
    // The partner AI's requests (bit 0 fire, bit 1 reload).
    static u32 getAiRequests(const uNpc* n);

    // The weapon in hand, through the item pack.
    static u32 getWeaponClass(const uNpc* n);
    static bool isGunEquipped(const uNpc* n);
    static bool isScopeWeapon(const uNpc* n);
    static bool isOutOfAmmo(const uNpc* n);
    static bool isSpentDisposable(const uNpc* n);
    static bool isChargeWeapon(const uNpc* n);
    static bool isBurstWeapon(const uNpc* n);
    static bool isBurstDone(const uNpc* n);
    static bool hasThrownWeaponInHand(const uNpc* n);
    static s32 getMagazineCount(const uNpc* n);
    static s32 getReturnSlot(const uNpc* n, s32 actionSlot);
    static bool hasAccessory(const uNpc* n);

    // The player's motion speed factors of a shot and of a reload (1.0 for
    // an NPC and without a weapon).
    static f32 getShotSpeed(const uNpc* n, bool charged);
    static f32 getReloadSpeed(const uNpc* n);
    // The player's camera manager asks for the scope camera.
    static bool isScopeCameraRequested(const uNpc* n);

    // Changes the upper state; false when the manager refuses.
    static bool changeUpper(uNpc* n, s32 index, s32 argument, PointerArgs* args = nullptr);
    // The same change kept off the co-op record's send (character flag bit 7).
    static bool changeUpperLocal(uNpc* n, s32 index, s32 argument, PointerArgs* args = nullptr);
    // The new state of a change in progress (valid inside end).
    static s32 getChangingTo(const uNpc* n);
};

}  // namespace Upper
