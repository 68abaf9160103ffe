#pragma once
// The lower-body states of standing still beside MoveState:
//   WaitUpperUseState (1)    legs held while something else uses the upper body
//   ExWaitState (2)          a one-shot extra wait of the story characters
//   CustomWaitReadyState (3) the custom wait's ready motion and loop
//   CustomWaitState (4)      one of two custom waits; the body glides back to
//                            where it stood unless something touched it
// All leave for MoveState as soon as the player may no longer idle.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/LowerStateBase.h"

class WaitUpperUseState : public LowerStateBase {
    KZ_DTI_DECLARE(WaitUpperUseState)
public:
    WaitUpperUseState() : LowerStateBase(13, 0) {}
    void thinkCommon(uCharaBase* owner) override;
};

class ExWaitState : public LowerStateBase {
    KZ_DTI_DECLARE(ExWaitState)
public:
    ExWaitState() : LowerStateBase(1, 0) {}
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;

private:
    void endWhenDone(uCharaBase* owner);
};

class CustomWaitReadyState : public LowerStateBase {
    KZ_DTI_DECLARE(CustomWaitReadyState)
public:
    CustomWaitReadyState() : LowerStateBase(1, 0) {}
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
    // The variant from the custom-wait probability p: p >= 100 gives 0,
    // p <= 0 gives 1, otherwise 1 when the draw modulo 100 exceeds p.
    static s32 chooseVariant(s32 probability, u32 draw);

private:
    void think(uCharaBase* owner);
};

class CustomWaitState : public LowerStateBase {
    KZ_DTI_DECLARE(CustomWaitState)
public:
    CustomWaitState() : LowerStateBase(1, 0) {}
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    bool isDisturbed() const { return mDisturbed != 0; }

private:
    bool think(uCharaBase* owner);

    u8 mTinyChainFaded = 0;
    u8 mDisturbed = 0;
    KzVector3 mStartPosition{0.0f, 0.0f, 0.0f, 0.0f};
};
