#pragma once
// The player's terrain moves (lower-body indices 7 to 16): climbing onto a
// low or high wall, climbing over, jumping down (normal, low, into water),
// jumping across, climbing a ladder and climbing out of water onto a ledge
// or up a ladder.
//
// Each aligns the player to the point and facing of its MoveActionParam
// (glide of 0.1 s unless said otherwise), plays fixed motions, helps the
// body where the motions need it (falls, leaps, height eases, ladder
// loops) and ends when its last motion ends. From start to end a move
// holds one invincibility count, the swim-action flag, lower status 8,
// upper status 3 and scale 1; MoveActionBase::end gives them all back, also
// when another state interrupts the move.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/LowerStateBase.h"
#include "prog/game/chara/player/MoveActionParam.h"

class MoveActionBase : public LowerStateBase {
    KZ_DTI_DECLARE(MoveActionBase)
public:
    // The rung size of the ladders and the drop after which a fall is helped.
    static constexpr f32 LADDER_RUNG = 50.0f;
    static constexpr f32 FALL_TRIGGER = 50.0f;

    MoveActionBase() : LowerStateBase(4, 0) {}
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkNet(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    // The target this move aligns to.
    const MoveActionParam& getTarget() const { return mTarget; }
    bool hasTarget() const { return mTargetValid; }

protected:
    // The process word in which the remote copy plays its idle motions once
    // the motion has ended (-1 any).
    virtual s32 netIdleProcess() const { return -1; }
    // Glides to the target (nothing when the target is not finite).
    void glideToTarget(uNpc* p, f32 seconds, bool moveHeight, f32 height);
    // Updates the glides; marks the state ended once process 0's motion has ended.
    void motionEndMove(uNpc* p);
    static void playMotion(uNpc* p, u32 id, f32 interFrames = 10.0f, f32 speed = 1.0f, u32 flags = 4);
    static bool layerEnded(uNpc* p, u32 layer);
    // Camera flag 10 of the first player's camera manager.
    static void setCameraFlag10(uNpc* p, bool on);

    f32 mSavedScale = 1.0f;
    MoveActionParam mTarget;
    bool mTargetValid = false;
};

class ClimbWallLow : public MoveActionBase {
    KZ_DTI_DECLARE(ClimbWallLow)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
};

class ClimbWallHigh : public MoveActionBase {
    KZ_DTI_DECLARE(ClimbWallHigh)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

class ClimbOver : public MoveActionBase {
    KZ_DTI_DECLARE(ClimbOver)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    f32 mHeightStart = 0.0f;
    f32 mFloorHeight = 0.0f;
    f32 mElapsed = 0.0f;
    f32 mDuration = 0.0f;
};

class JumpDownState : public MoveActionBase {
    KZ_DTI_DECLARE(JumpDownState)
public:
    static f32 sFallSpeed;
    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    f32 mStartHeight = 0.0f;
    f32 mLandingHeight = 0.0f;

protected:
    s32 netIdleProcess() const override { return 1; }
};

class JumpDownLowState : public MoveActionBase {
    KZ_DTI_DECLARE(JumpDownLowState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

class JumpDownToWaterState : public MoveActionBase {
    KZ_DTI_DECLARE(JumpDownToWaterState)
public:
    static f32 sWaterOffset;
    static f32 sWaterAdjustTime;
    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    f32 mStartHeight = 0.0f;
    f32 mDrop = 0.0f;
    f32 mEaseFrom = 0.0f;
    f32 mEaseTo = 0.0f;
    f32 mEaseElapsed = 0.0f;
    f32 mEaseDuration = 0.0f;

protected:
    s32 netIdleProcess() const override { return 1; }
};

class JumpAcrossState : public MoveActionBase {
    KZ_DTI_DECLARE(JumpAcrossState)
public:
    static f32 sJumpSpeed;
    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;

    KzVector3 mStartPosition{0.0f, 0.0f, 0.0f, 0.0f};

protected:
    s32 netIdleProcess() const override { return 4; }
};

// The ladder loops shared by both ladder states: entry, rung loops (26 and
// 27 in turn), exit.
class LadderStateBase : public MoveActionBase {
    KZ_DTI_DECLARE(LadderStateBase)
public:
    // The rung loops of a ladder of the given height.
    static s32 rungLoopsOf(f32 height);
    s32 getLoops() const { return mLoops; }

protected:
    s32 netIdleProcess() const override { return 4; }
    // One frame of processes 0 to 3; true when the exit (process 4) runs.
    bool stepLoops(uNpc* p);

    s32 mLoops = 0;
    bool mFloorFound = false;
    f32 mFloorHeight = 0.0f;
};

class ClimbLadderState : public LadderStateBase {
    KZ_DTI_DECLARE(ClimbLadderState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

private:
    bool mProbeDone = false;
};

class WaterClimbState : public MoveActionBase {
    KZ_DTI_DECLARE(WaterClimbState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

class WaterClimbLadderState : public LadderStateBase {
    KZ_DTI_DECLARE(WaterClimbLadderState)
public:
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};

// A downward stage probe of the ladders: the height of the first stage face
// on the segment (collision group 3), or false when nothing is hit or the
// collision system is absent.
bool moveActionProbeFloor(const KzVector3& from, const KzVector3& to, f32* height);
