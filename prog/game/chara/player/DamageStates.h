#pragma once
// The player's hit reactions on the lower-body machine. The hit handling
// picks a reaction and changes the machine to its index with a
// DamageStateParam (may be absent). One class template per family, one
// instance per DamageTag:
//
//   DamageSimpleState       one reaction motion, then back to MoveState (or
//                           to the normal death when the player is dying)
//   DamageFootInjuryState   a simple reaction that leaves the player in the
//                           foot-injured stance with its mash-to-recover command
//   DamageBrowState         thrown, lands, then gets up (or lies dead)
//
// The hit handling picks the reaction and fills the DamageStateParam.
// Every reaction holds one invincibility count for its run, holds the upper
// body in its full-move wait and keeps the base thinks, so the reaction
// motion's cancel window decides when the player may act again.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/DamageStateParam.h"
#include "prog/game/chara/player/LowerStateBase.h"

class uNpc;

enum class DamageTag : s32 {
    UpperFront,
    UpperFront2,
    UpperBack,
    MiddleFront,
    MiddleBack,
    BurnGuard,
    Burn,
    LayOn,
    Back,
    Stungun,
    Flash,
    FootInjuryS,
    FootInjuryL,
    BackStep,
    FootInjuryTriggerFront,
    FootInjuryTriggerBack,
    HelpedFrontS,
    HelpedFrontL,
    HelpedBackS,
    HelpedBackL,
    OstrevaneShockWaveGuard,
    BrowFront,
    BrowBack,
    SpinLeft,
    SpinRight,
    OstrevaneBlowAwayFront,
    OstrevaneBlowAwayBack,
    SwimDamage,
    SwimPulse,
};

// Start and end every reaction shares.
class DamageStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(DamageStateBase)
public:
    // Player flag bits the reactions own.
    enum : u32 { PF_IN_DAMAGE = 0x10, PF_BLOWN_COPY = 0x40000, PF_STAGE_RAISED = 0x20000000 };
    // Character flag bits of a blow.
    enum : u32 { FLAG_DYING = 0x1, FLAG_DOWN = 0x20, FLAG_IN_FLIGHT = 0x40 };
    // How far a laser-trap hit raises the stage adjuster.
    static constexpr f32 LASER_TRAP_RAISE = 30.0f;

    DamageStateBase() : LowerStateBase(10, 100) {}
    DamageStateBase(s32 stateNo, s32 priority) : LowerStateBase(stateNo, priority) {}

    // The reaction motion (0xFFFF none).
    virtual u32 getDamageMotion() const = 0;

protected:
    void startCommon(uNpc* player, const PointerArgs* args);
    void endCommon(uNpc* player);
};

class DamageSimpleStateBase : public DamageStateBase {
    KZ_DTI_DECLARE(DamageSimpleStateBase)
public:
    // Seconds of invincibility after a simple or foot-injury reaction.
    static f32 sInvincibleTime;

    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

class DamageFootInjuryStateBase : public DamageSimpleStateBase {
    KZ_DTI_DECLARE(DamageFootInjuryStateBase)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

class DamageBrowStateBase : public DamageStateBase {
    KZ_DTI_DECLARE(DamageBrowStateBase)
public:
    // Seconds of invincibility the get-up after a blow gives.
    static f32 sInvincibleTime;
    // The flight motion frame from which a touch-down lands the player.
    static constexpr f32 LAND_FRAME = 10.0f;

    DamageBrowStateBase() : DamageStateBase(11, 100) {}

    // The landing motion (0xFFFF: the flight motion ends lying).
    virtual u32 getLandMotion() const = 0;
    virtual bool isGetUpBackward() const = 0;

    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

// The per-tag values of the table.
constexpr u32 damageMotionOf(DamageTag tag) {
    switch (tag) {
        case DamageTag::UpperFront: return 0x301;
        case DamageTag::UpperFront2: return 0x31C;
        case DamageTag::UpperBack: return 0x302;
        case DamageTag::MiddleFront: return 0x303;
        case DamageTag::MiddleBack: return 0x304;
        case DamageTag::BurnGuard: return 0x32A;
        case DamageTag::Burn: return 0xFFFF;
        case DamageTag::LayOn: return 0xFFFF;
        case DamageTag::Back: return 0xFFFF;
        case DamageTag::Stungun: return 0x32E;
        case DamageTag::Flash: return 0x32A;
        case DamageTag::FootInjuryS: return 0x311;
        case DamageTag::FootInjuryL: return 0x312;
        case DamageTag::BackStep: return 0x382;
        case DamageTag::FootInjuryTriggerFront: return 0x319;
        case DamageTag::FootInjuryTriggerBack: return 0x31A;
        case DamageTag::HelpedFrontS: return 0x579;
        case DamageTag::HelpedFrontL: return 0x57A;
        case DamageTag::HelpedBackS: return 0x57B;
        case DamageTag::HelpedBackL: return 0x57C;
        case DamageTag::OstrevaneShockWaveGuard: return 0x329;
        case DamageTag::BrowFront: return 0x308;
        case DamageTag::BrowBack: return 0x305;
        case DamageTag::SpinLeft: return 0x30B;
        case DamageTag::SpinRight: return 0x30E;
        case DamageTag::OstrevaneBlowAwayFront: return 0x308;
        case DamageTag::OstrevaneBlowAwayBack: return 0x305;
        case DamageTag::SwimDamage: return 0x43D;
        case DamageTag::SwimPulse: return 0x32A;
    }
    return 0xFFFF;
}
constexpr u32 damageLandMotionOf(DamageTag tag) {
    switch (tag) {
        case DamageTag::BrowFront: return 0x30A;
        case DamageTag::BrowBack: return 0x307;
        case DamageTag::OstrevaneBlowAwayFront: return 0x332;
        case DamageTag::OstrevaneBlowAwayBack: return 0x32F;
        default: return 0xFFFF;
    }
}
constexpr bool damageGetsUpBackward(DamageTag tag) {
    return tag != DamageTag::BrowFront && tag != DamageTag::OstrevaneBlowAwayFront;
}

template <DamageTag Tag>
class DamageSimpleState final : public DamageSimpleStateBase {
    KZ_DTI_DECLARE(DamageSimpleState)
public:
    u32 getDamageMotion() const override { return damageMotionOf(Tag); }
};

template <DamageTag Tag>
class DamageFootInjuryState final : public DamageFootInjuryStateBase {
    KZ_DTI_DECLARE(DamageFootInjuryState)
public:
    u32 getDamageMotion() const override { return damageMotionOf(Tag); }
};

template <DamageTag Tag>
class DamageBrowState final : public DamageBrowStateBase {
    KZ_DTI_DECLARE(DamageBrowState)
public:
    u32 getDamageMotion() const override { return damageMotionOf(Tag); }
    u32 getLandMotion() const override { return damageLandMotionOf(Tag); }
    bool isGetUpBackward() const override { return damageGetsUpBackward(Tag); }
};
