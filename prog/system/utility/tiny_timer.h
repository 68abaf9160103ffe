#pragma once
// tiny_timer: a count-down timer. cGameTimer advances one by the main
// object's frame time.
#include "engine/core/KzTypes.h"

class cUnit;

class tiny_timer {
public:
    enum : u32 {
        ACTIVE = 1,
        FINISHED = 2,
        PAUSED = 4,
    };

    void reset() {
        mTotal = mRemaining = 0.0f;
        mFlags = 0;
    }
    // Starts over with t (t >= 0).
    void set(f32 time, bool active);
    // True once finished (or while inactive); false while paused or running.
    bool update(f32 time);
    f32 getRemaining() const { return mRemaining; }
    f32 getElapsed() const { return mTotal <= 0.0f ? 0.0f : mTotal - mRemaining; }
    // 0 at the start, 1 at the end.
    f32 getRate() const;
    void setActive(bool on) { mFlags = on ? (mFlags | ACTIVE) : (mFlags & ~ACTIVE); }
    void setPause(bool on) { mFlags = on ? (mFlags | PAUSED) : (mFlags & ~PAUSED); }
    bool isActive() const { return (mFlags & ACTIVE) != 0; }
    bool isFinished() const { return (mFlags & FINISHED) != 0; }

protected:
    f32 mTotal = 0.0f;
    f32 mRemaining = 0.0f;
    u32 mFlags = 0;
};

class cGameTimer : public tiny_timer {
public:
    // By the main object's delta time, in frames.
    bool update();
    // By the main object's delta time in seconds (delta / fps).
    bool updateSeconds();
    // By the unit's delta time in seconds; the main object's without a unit.
    bool updateSecondsFor(const cUnit* unit);
};
