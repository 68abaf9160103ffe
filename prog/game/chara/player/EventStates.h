#pragma once
// The lower-body states through which something else drives the player's
// body:
//
//   EventStateBase      base of every state a scripted object (door, lever,
//                       shutter, weapon box...) plays on the player
//   EventWaitState      the plain event wait (lower-body index 0)
//   GrappledStateBase   base of every state while an enemy or a trap holds
//                       the player
//
// Their pad think runs the lower-body base think but holds back what it
// asks for (deferred pad think): the request waits in the pending state and
// only the common think applies it, so the derived states keep the body
// until they let go. The request word sits where the lower-body base keeps
// it, so the base think steps run unchanged on these classes.
#include "prog/game/chara/player/LowerStateBase.h"

class uNpc;

class EventStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(EventStateBase)
public:
    // Player flag bits an event state holds.
    enum : u32 { PF_EVENT_KEEP_CAMERA = 0x2, PF_EVENT = 0x2000 };

    EventStateBase() : LowerStateBase(14, 0) {}
    EventStateBase(s32 stateNo, s32 priority) : LowerStateBase(stateNo, priority) {}

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase*) override {}
    void thinkCommon(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    // The base pad think run with its request held back in `pending`.
    static void deferPadThink(LowerStateBase* state, uCharaBase* owner, s32* pendingState, s32* pendingArgument);
    // Applies a pending request: dropped when it names the running state;
    // true when there was one.
    static bool applyPending(uCharaBase* owner, s32* pendingState, s32 pendingArgument);

    s32 mPendingState = -1;
    s32 mPendingArgument = 0;
};

class EventWaitState final : public EventStateBase {
    KZ_DTI_DECLARE(EventWaitState)
public:
    // Collision switch marks: nothing, asked for collision type 1, switched.
    enum : s32 { COLLISION_NONE = 0, COLLISION_ASKED = 1, COLLISION_SWITCHED = 2 };

    EventWaitState() : EventStateBase(14, 10) {}

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void end(uCharaBase* owner) override;

    // The posture whose motions the wait holds, from the lower status the
    // player had before the event.
    static s32 choosePosture(uNpc* player, s32 lowerStatusBefore);

    s32 mCollisionMark = COLLISION_NONE;
};

class GrappledStateBase : public LowerStateBase {
    KZ_DTI_DECLARE(GrappledStateBase)
public:
    enum : u32 { PF_GRABBED = 0x1 };

    GrappledStateBase() : LowerStateBase(7, 0) {}

    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    s32 mPendingState = -1;
    s32 mPendingArgument = 0;
    f32 mSavedScale = 1.0f;
};
