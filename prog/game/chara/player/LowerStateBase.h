#pragma once
// LowerStateBase: the base of every state of the player's lower-body
// machine (legs and whole-body reactions). Its three thinks carry the
// requests every lower state shares: about-face, dive, partner commands,
// the recovery item and leaving for the move state when a stick moves.
//
// A state asks to leave by setBranchRequest (index of the lower table and
// an argument) or by setStateEnd; thinkCommon applies the branch once (the
// manager's change clears it) or, after an end, changes to MoveState.
// Derived states call the base think first and add their own tests only
// while no branch is pending.
//
// While the upper status is 2 or the lower status is 8 the pad may leave a
// state only inside the running motion's cancel window (sequence bit 1 of
// track 1, on the lower layer or, when not aiming, the upper one).
#include "prog/game/chara/cCharaStateBase.h"

class uNpc;

class LowerStateBase : public cCharaStateBase {
    KZ_DTI_DECLARE(LowerStateBase)
public:
    // Indices of the lower-body table the base thinks name.
    enum : s32 {
        INDEX_EVENT_WAIT = 0,
        INDEX_WAIT_UPPER_USE = 1,
        INDEX_EX_WAIT = 2,
        INDEX_CUSTOM_WAIT_READY = 3,
        INDEX_CUSTOM_WAIT = 4,
        INDEX_MOVE = 5,
        INDEX_ABOUT_FACE = 6,
        INDEX_DIVE = 69,
    };
    // Upper-body indices the lower states test.
    enum : s32 { UPPER_AIM = 3, UPPER_FIRE = 6, UPPER_RELOAD = 9 };
    // The sequence bits of the motion data the states read.
    enum : u32 { SEQ_CANCEL = 0x2, SEQ_WALK_STOP = 0x1000 };

    LowerStateBase() = default;
    LowerStateBase(s32 stateNo, s32 priority) : cCharaStateBase(stateNo, priority) {}

    void createProperty(KzPropertyList* list) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;

    // The branch request together with its argument.
    void setBranchRequest(s32 index, s32 argument) {
        setBranch(index);
        mRequestArgument = argument;
    }
    s32 getRequestArgument() const { return mRequestArgument; }
    bool hasBranch() const { return getBranch() != -1; }

    // The owner as a player-side unit; null for any other character.
    static uNpc* asPlayer(uCharaBase* owner);
    // The cancel window as the pad think sees it (sequence bits over the
    // frames advanced this frame) and as the AI think does (the bits stored
    // for the current frame).
    static bool isCancelWindowPad(uNpc* player);
    static bool isCancelWindowAi(uNpc* player);
    // The lower-body manager's running index and the upper-body one (-1 none).
    static s32 getLowerIndex(const uNpc* player);
    static s32 getUpperIndex(const uNpc* player);

protected:
    s32 mRequestArgument = 0;
};
