#pragma once
// MoveState: standing, walking, running, side and back steps and turning in
// place (lower-body index 5). Each frame it reads the sticks, chooses a
// movement kind and the motions of the lower (layer 0) and upper (layer 1)
// body, keeps the foot phase when it switches between walk and run, slides
// the body where the stick points off the motion's own direction, and turns
// the body by the rotate stick within the player's turn limits. While the
// player idles it counts down to an extra wait.
//
// The kinds it writes to the lower status: 0 stand, 2 walk (also back, side
// and aim walk), 3 run, 4 turn in place, 5 walk stop, 6 run break.
//
// Lists 4 and 5 of the motion ids below stand for the held weapon's lower
// and upper lists.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/LowerStateBase.h"

class MoveState : public LowerStateBase {
    KZ_DTI_DECLARE(MoveState)
public:
    enum : s32 { KIND_STAND = 0, KIND_WALK = 2, KIND_RUN = 3, KIND_TURN = 4, KIND_WALK_STOP = 5, KIND_RUN_BREAK = 6 };

    // The turn the rotate (or, in aim walk, the aim) stick asks this frame.
    struct Turn {
        bool on = false;
        s32 sign = -1;        // +1 for a stick to the right
        f32 factor = 0.0f;    // motion speed factor of turning in place
        f32 yawStep = 0.0f;
        f32 pitchStep = 0.0f;
        bool hasPitch = false;
    };
    // What a frame of the move state chose.
    struct Choice {
        s32 kind = KIND_STAND;
        u32 lowerMotion = 0xFFFF;
        u32 upperMotion = 0xFFFF;
        f32 speed = 1.0f;
        bool reverse = false;
        Turn turn;
        KzVector3 slide{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 scale{1.0f, 1.0f, 1.0f, 0.0f};
        s32 idleRow = -1;
    };

    // Class-wide tuning.
    static f32 sDamagedMoveSpeed;
    static f32 sMoveFrontRotateDegPerFrame;
    static f32 sMoveBackRotateDegPerFrame;
    static f32 sRotateRate[3];
    static f32 sRunBreakTime;
    static f32 sExWaitTime;

    MoveState() : LowerStateBase(2, 0) {}

    void createProperty(KzPropertyList* list) override;
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkAi(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;

    // The choice of kind, motions, speed, turn and slide for this frame
    // (steps that write nothing on the player but the rotate status).
    Choice choose(uNpc* player) const;

    static bool isAimWalk(const uNpc* player);
    static bool isRunRequested(const uNpc* player);
    static bool isReversePlay(const uNpc* player);
    static bool isSameFootPhase(u32 a, u32 b);
    // The turn-in-place step alone, for states that hold the player in place
    // but let it turn.
    static void turnByRotateAnalog(uNpc* player);
    // The turn of this frame from the sticks; writes mRotateStatus.
    static Turn computeTurn(uNpc* player, bool aimWalk);
    // Applies a turn's yaw (unless AI-controlled) and pitch (think modes 1, 2).
    static void applyTurn(uNpc* player, const Turn& turn);
    // The custom-wait timer set to a random time between 0.8 and 1 times
    // the character's interval.
    static void armCustomWait(uNpc* player);
    // Start frame of a walk or run switched from the playing motion.
    static f32 switchStartFrame(u32 oldId, f32 oldFrame, u32 oldFrames, u32 newId, u32 newFrames, s32 kind,
                                bool* keepRoot);
    // The aim wall push: the position the muzzle keeps from a wall hit, or
    // false when the result is not finite or would move the player by the
    // muzzle offset's length or more.
    static bool wallPushPosition(const KzVector3& position, const KzVector3& start, const KzVector3& end,
                                 const KzVector3& hit, f32 offsetLength, KzVector3* out);

    f32 mSideMoveSpeed = 7.07f;
    f32 mFrontBackMoveSpeed = 7.07f;

private:
    void exWaitThink(uNpc* player);
};
