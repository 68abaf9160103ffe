#pragma once
// The upper body's resting and aiming states: FullMoveWaitState while a
// whole-body motion owns the body (it lets the upper body cut in only where
// the motion's sequence bits 2, 13 and 14 allow), WaterMoveWaitState on and
// under the water, WaitState with the weapon lowered, AimState with it
// raised (the hub every shot, reload, slash, throw and aimed change starts
// from) and ArgusAimState while the scanner is raised.
#include "prog/game/chara/player/UpperStateBase.h"

namespace Upper {

class FullMoveWaitState : public UpperStateBase {
    KZ_DTI_DECLARE(FullMoveWaitState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
};

class WaterMoveWaitState : public UpperStateBase {
    KZ_DTI_DECLARE(WaterMoveWaitState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkCommon(uCharaBase* owner) override;
};

class WaitState : public UpperStateBase {
    KZ_DTI_DECLARE(WaitState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
};

class AimState : public UpperStateBase {
    KZ_DTI_DECLARE(AimState)
public:
    // Waist pitch in degrees added when aiming starts with the scanner.
    static f32 sArgusDefaultAimX;

    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    // The upper body plays the locomotion motion that matches the whole-body
    // layer's (index 4 or 31 to 34 of its bank) from the same frame.
    static void followLocomotion(uNpc* n);

    bool mAimCamera = false;
    bool mGun = false;
    bool mHeldEmpty = false;
    f32 mResumeFrame = -1.0f;

private:
    void fireTest(uNpc* n, bool fire);
    // The aim camera flag follows aiming, with its camera requests or without.
    void followAim(uNpc* n, bool requests);
};

class ArgusAimState : public UpperStateBase {
    KZ_DTI_DECLARE(ArgusAimState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool mHandedOver = false;
    s32 mEntryArgument = 0;
};

}  // namespace Upper
