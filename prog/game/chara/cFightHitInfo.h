#pragma once
// cFightHitInfo: one hit as the fight system hands it to the struck
// character. The fight collision names it as its hit record
// (cFightCollision::HitInfo); the character keeps copies in its hit-info
// pool, turns them into damage and sends them to the peer.
//
// The record carries the hit's geometry (position, the attack's frame
// vector, the hit direction), who struck (the attacking unit and the
// character the attack belongs to), the attack's key (equal keys: the same
// attack), the attack information words of the attack that struck, and the
// words the character's own hit handling reads (kinds and flags).
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"

class cUnit;

class cFightHitInfo : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cFightHitInfo)
public:
    // The attack information, in the fight node's order: the first 14 words
    // are what every hit fills, the rest come with a direct hit.
    struct AttackInfo {
        f32 attackPoint = 0.0f;  // damage
        u32 attackAttr1 = 0;     // attribute bits (the hit flags)
        u32 addEffect = 0;
        s32 reactionType = 0;
        s32 attackType = 0;
        f32 stoppingPower = 0.0f;
        f32 stoppingTime = 0.0f;
        f32 criticalRate = 0.0f;
        f32 stagger = 0.0f;
        f32 hate = 0.0f;
        s32 seNo = -1;
        s32 bloodType = 0;
        f32 rankRate = 0.0f;
        f32 npcCorrect = 1.0f;
        f32 attenuationLength = 0.0f;
        f32 coopAttenuationLength = 0.0f;
        s32 attenuationReaction = 0;
        f32 attenuationAttackRate = 0.0f;
        f32 coopAttenuationAttackRate = 0.0f;
        f32 attenuationStaggerRate = 0.0f;
        f32 attenuationCritical = 0.0f;
        s32 attenuationThroughCount = 0;
        f32 attenuationStoppingPowerRate = 0.0f;
        f32 attenuationStoppingTimerRate = 0.0f;
        u32 isUseAttenuationAddEffect = 0;
        u32 attenuationAddEffect = 0;
        f32 coopCriticalAttackRate = 0.0f;
        f32 coopCriticalStaggerRate = 0.0f;
        s32 coopCriticalReaction = 0;
        s32 coopCriticalBloodType = 0;
        f32 campaignCriticalAttackRate = 0.0f;
        f32 campaignCriticalStaggerRate = 0.0f;
        s32 campaignCriticalReaction = 0;
        s32 campaignCriticalBloodType = 0;
        f32 coopChargeAttackRate = 0.0f;
        f32 coopChargeStaggerRate = 0.0f;
        s32 coopChargeReaction = 0;
        s32 coopChargeBloodType = 0;
        f32 campaignChargeAttackRate = 0.0f;
        f32 campaignChargeStaggerRate = 0.0f;
        s32 campaignChargeReaction = 0;
        s32 campaignChargeBloodType = 0;
    };
    static_assert(sizeof(AttackInfo) == 42 * 4, "the attack information is 42 words");

    // Flag bits of the attribute word that pick the joint whose height a
    // player's hit takes (joints 4, 2 and 15).
    enum : u32 {
        FLAG_HEIGHT_JOINT4 = 0x2000000,
        FLAG_HEIGHT_JOINT2 = 0x4000000,
        FLAG_HEIGHT_JOINT15 = 0x8000000,
    };

    cFightHitInfo() = default;
    // Copies every field.
    cFightHitInfo(const cFightHitInfo& other) = default;
    cFightHitInfo& operator=(const cFightHitInfo& other) = default;

    f32 getDamage() const { return mAttackInfo.attackPoint; }
    void setDamage(f32 damage) { mAttackInfo.attackPoint = damage; }
    u32 getFlags() const { return mAttackInfo.attackAttr1; }
    void setFlags(u32 flags) { mAttackInfo.attackAttr1 = flags; }
    // The values a group of hits of one attack adds up (besides the damage):
    // the first, second, fourth and fifth further values and the first more value.
    static constexpr u32 SUMMED_VALUES = 5;
    f32* summedValue(u32 i);

    KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};        // hit position
    KzVector3 mAttackDir{0.0f, 0.0f, 0.0f, 0.0f};  // the attack's frame vector
    KzVector3 mDir{0.0f, 0.0f, 0.0f, 0.0f};        // hit direction
    cUnit* mpAttacker = nullptr;                    // attacking unit (character or weapon)
    cUnit* mpSource = nullptr;                      // the character the attack belongs to (owner)
    s32 mJointNo = 0;
    s32 mNodeNo = -1;
    u32 mAttackKey = 0;    // equal keys: the same attack
    u8 mAttackSub = 0;     // second attack byte
    u8 mEffectFlags = 0;   // bit 1: the hit starts the character's preset effect 218
    u8 mFlagByte = 0;      // bit 7: the hit shakes the attacking player's pad
    u8 mHitKind = 0;       // effect kind of the hit (0 none)
    f32 mValues[5] = {};   // further values
    u32 mValue6 = 0;       // sixth further value
    f32 mMoreValue = 0.0f;
    f32 mPartnerRate = 0.0f;  // partner damage rate
    AttackInfo mAttackInfo;
};
