#pragma once
// cNetInterpMove: makes a network copy (think mode 3) of a player character
// or an enemy follow the samples its owner's machine sends. Up to ten
// samples wait in a queue of reused nodes; the oldest is classified into a
// move kind (stay, walk, step back, side steps, run, about-turn, turns on
// the spot) from distance and angle, its motion plays, and the copy moves
// and turns toward it at the kind's speed until it arrives. It jumps to a
// sample that is too far away, not reached in time, or that it cannot get
// to (pushed back for a second). While a sample with a motion leads, the
// copy's own states may not start motions the interpolation owns.
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "prog/system/utility/list.h"
#include "prog/system/utility/tiny_timer.h"

class uCharaBase;

class cNetInterpMove : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cNetInterpMove)
public:
    static constexpr u32 NODE_NUM = 10;
    enum : u32 {
        KIND_STAY = 0,
        KIND_WALK = 1,
        KIND_BACK = 2,
        KIND_SIDE_RIGHT = 3,
        KIND_SIDE_LEFT = 4,
        KIND_RUN = 5,
        KIND_ABOUT_TURN = 6,
        KIND_TURN_LEFT = 7,
        KIND_TURN_RIGHT = 8,
        KIND_NONE = 9,
    };
    static constexpr u32 NO_MOTION = 0xFFFF;

    class Node : public utility::list_node<Node> {
    public:
        void reset();
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mAngle{0.0f, 0.0f, 0.0f, 0.0f};
        u32 mKind = KIND_NONE;
        u32 mMotion = NO_MOTION;
        f32 mSpeed = 1.0f;
        f32 mElapsed = 0.0f;
    };

    cNetInterpMove() = default;
    explicit cNetInterpMove(uCharaBase* owner);
    ~cNetInterpMove() override;
    cNetInterpMove(const cNetInterpMove&) = delete;
    cNetInterpMove& operator=(const cNetInterpMove&) = delete;

    void receiveSample(const KzVector3& position, const KzVector3& angles, s32 stateNo, u32 flags);
    void update();
    // The motion gate: codes above 4 refuse the character's own setMotion.
    u32 canPlayMotion(u32 layer, u32 motion) const;
    static bool isSendableState(s32 stateNo, u32 flags);
    static bool isHeldState(s32 stateNo, u32 flags);
    bool isMoving() const { return !mQueue.empty(); }
    bool hasQueuedMotion() const;
    void reset();
    void replayHeadMotion();
    void setPitchSample(f32 pitch, u32 flags);

    // The move kind from the character at C toward a sample at T.
    u32 classifyMove(const KzVector3& cPos, const KzVector3& cAngle, const KzVector3& tPos, const KzVector3& tAngle);
    // Whether a sample at `offset` from the character must be taken by jumping.
    bool needsWarp(s32 stateNo, u32 flags, const KzVector3& offset) const;
    u32 getQueuedNum() const { return static_cast<u32>(mQueue.size()); }
    const Node* getHead() const { return mQueue.front(); }
    uCharaBase* getOwner() const { return mpOwner; }

private:
    void queueSample(const KzVector3& position, const KzVector3& angles);
    void classify(Node* head);
    void playMoveMotion(u32 kind, u32 motion, f32 speed, u32 flags);
    void jumpTo(const KzVector3& position, const KzVector3& angles);
    bool isSampleReached(const Node* head) const;
    void settleIdle(bool hadMotion);
    void freeNode(Node* node);
    bool isFree(const Node* node) const { return !node->linked(); }

    uCharaBase* mpOwner = nullptr;
    uCharaBase* mpPlayer = nullptr;
    utility::list<Node> mQueue;
    Node mNodes[NODE_NUM];
    cGameTimer mStuckTimer;
};
