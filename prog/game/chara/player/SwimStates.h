#pragma once
// The player's lower-body states under water. At the surface (active
// status 3) the player walks in MoveState and the base thinks' dive request
// enters SwimActionState< SurfaceToUnder >; under water (status 4):
//
//   SwimState< Wait >        floats in place (after NoSwimStopTime without input)
//   SwimState< Move >        slow swim while the swim input is held and a
//                            little after; from rest it plays a start motion
//   SwimState< FastMove >    a burst that peaks and settles (the burst curve)
//   SwimActionState< UnderToSurface >  pitching up past SwimToSurfaceAngle
//                            surfaces; ends in MoveState at status 3
//   SwimWaitThrowState       the pulse-grenade throw
//   SwimDamageState          the hit reaction, back to floating or to death
//
// The swimming speed is the player's blend vector (an eased velocity).
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/DamageStates.h"
#include "prog/game/chara/player/LowerStateBase.h"

class uNpc;
class cUnit;

enum class SwimTag : s32 { Wait, Move, FastMove };
enum class SwimActionTag : s32 { UnderToSurface, SurfaceToUnder };

class SwimStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(SwimStateBase)
public:
    // Lower-body indices of the swim states.
    enum : s32 {
        INDEX_SWIM_WAIT = 65,
        INDEX_SWIM_MOVE = 66,
        INDEX_SWIM_FAST = 67,
        INDEX_TO_SURFACE = 68,
        INDEX_TO_UNDER = 69,
        INDEX_SWIM_THROW = 70,
        INDEX_SWIM_DAMAGE = 71,
    };
    // Bits of the NPC think's request word the swim thinks read.
    enum : u32 { AI_SWIM = 0x20, AI_FAST_SWIM = 0x40 };

    // Class-wide tuning (reflected by every swim state).
    static f32 sSwimRotatePerFrame;
    static f32 sSwimSpeedStopTime;
    static f32 sNoSwimStopTime;
    static f32 sSwimSlowMoveSpeed;
    static f32 sSwimSlowSpeedFadeTime;
    static f32 sSwimSlowContinueTime;
    static f32 sSwimFastMoveSpeed;
    static f32 sSwimFastMoveTopTime;
    static f32 sSwimFastMoveTopSpeed;
    static f32 sSwimFastSpeedFadeTime;
    static f32 sSwimSurfaceToUnderSpeed;
    static f32 sSwimToSurfaceAngle;
    static f32 sSwimToUnderAngle;
    static f32 sUnderWaterWaitBubbleEffectDelayTimer;

    SwimStateBase() : LowerStateBase(2, 0) {}
    SwimStateBase(s32 stateNo, s32 priority) : LowerStateBase(stateNo, priority) {}

    void createProperty(KzPropertyList* list) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;

    // Turns the body by the rotate stick (yaw) and pitches the waist; the
    // yaw step is the answer.
    static f32 applySwimRotation(uNpc* player);
    // The eased speed factor of the burst at normalised time t.
    static f32 burstCurve(f32 t);
    // A swimming player pitched up past the surfacing angle, in the water,
    // under no ceiling and unhit this frame.
    static bool wantsToSurface(uNpc* player);

protected:
    // The swim-stop timer's count-down of one frame.
    static void countSwimStop(uNpc* player);
    static bool isSwimStopOver(const uNpc* player);
    // The swim, fast-swim and throw inputs of a pad-driven player.
    static bool isSwimInput(const uNpc* player);
    static bool isFastSwimInput(const uNpc* player);
    static bool isThrowInput(const uNpc* player);
    // Fast swim or swim from the inputs; false when neither is given.
    bool requestSwimByPad(const uNpc* player, s32 argument);
    bool requestSwimByAi(const uNpc* player, s32 argument);
};

// The three plain swimming states share their steps by tag.
class SwimStateKind : public SwimStateBase {
    KZ_DTI_DECLARE(SwimStateKind)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;

protected:
    explicit SwimStateKind(SwimTag tag) : mTag(tag) {}
    SwimTag mTag;
};

template <SwimTag Tag>
class SwimState final : public SwimStateKind {
    KZ_DTI_DECLARE(SwimState)
public:
    SwimState() : SwimStateKind(Tag) {}
};

class SwimActionKind : public SwimStateBase {
    KZ_DTI_DECLARE(SwimActionKind)
public:
    // The surfacing motion rises this far; its root movement is scaled to
    // end at the water surface.
    static constexpr f32 SURFACING_RISE = 95.0f;
    static f32 sUnderWaterToSurfaceCameraEffectTimer;

    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

protected:
    explicit SwimActionKind(SwimActionTag tag) : SwimStateBase(4, 0), mTag(tag) {}
    SwimActionTag mTag;
};

template <SwimActionTag Tag>
class SwimActionState final : public SwimActionKind {
    KZ_DTI_DECLARE(SwimActionState)
public:
    SwimActionState() : SwimActionKind(Tag) {}
};

class SwimWaitThrowState final : public SwimStateBase {
    KZ_DTI_DECLARE(SwimWaitThrowState)
public:
    // The class of the pulse grenade.
    static constexpr u32 PULSE_GRENADE_CLASS = 0x80051960;
    // The bit of the motion's trigger word at which the grenade leaves the hand.
    static constexpr u32 TRIGGER_THROW = 1u << 29;

    SwimWaitThrowState() : SwimStateBase(5, 0) {}

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    // The pad think of the throw and of the swimming hit: swim inputs inside
    // the cancel window only.
    static void thinkPadInWindow(SwimStateBase* state, uNpc* player);

    cUnit* mpGrenade = nullptr;
    s32 mGrenadeSlot = -1;
    s32 mStep = 0;
    u8 mIsThrown = 0;

private:
    void throwGrenade(uNpc* player);
};

class SwimDamageStateBase : public SwimStateBase {
    KZ_DTI_DECLARE(SwimDamageStateBase)
public:
    SwimDamageStateBase() : SwimStateBase(10, 100) {}

    virtual u32 getDamageMotion() const = 0;

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

template <DamageTag Tag>
class SwimDamageState final : public SwimDamageStateBase {
    KZ_DTI_DECLARE(SwimDamageState)
public:
    u32 getDamageMotion() const override { return damageMotionOf(Tag); }
};
