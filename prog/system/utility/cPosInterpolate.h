#pragma once
// cPosInterpolate: moves a position and a yaw from a start to an end over a
// time, turning the shorter way round.
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "prog/system/utility/tiny_timer.h"

class cPosInterpolate : public KzObject_Game<KzMemoryAllocator::UNIT> {
public:
    // keepHeight: the end keeps the start's height.
    void set(const KzVector3& startPos, f32 startAngle, const KzVector3& endPos, f32 endAngle, f32 time,
             bool keepHeight);
    // Advances by dt and gives the position and angle (either may be null);
    // true once finished.
    bool update(f32 dt, KzVector3* pos, f32* angle);

    cGameTimer mTimer;
    KzVector3 mStartPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mEndPos{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mStartAngle = 0.0f;
    f32 mEndAngle = 0.0f;
};

// The lock that keeps saving and achievement updates apart: a held mark
// and the owner's token, 0 at construction. Its users serialise the calls
// (the game systems' critical section).
class cSaveAchievementMutex : public KzObject_Game<KzMemoryAllocator::UNIT> {
public:
    // Records the owner; always granted.
    bool lock(u32 owner) {
        mWord1 = owner;
        return true;
    }
    // Clears the owner, whoever asks.
    void unlock(u32) { mWord1 = 0; }
    void reset() {
        mWord0 = 0;
        mWord1 = 0;
    }
    u32 getOwner() const { return mWord1; }

    u32 mWord0 = 0;
    u32 mWord1 = 0;
};
