#pragma once
// cFrameClock: the frame's length and pause state as the systems below the
// main object read them. The main object paces the frame and implements this
// interface; it installs itself for its lifetime. Systems ask
//
//   if (cFrameClock* clock = cFrameClock::getInstance()) dt = clock->getDeltaTime();
//
// and use their own defaults (a delta of one target frame, not paused) while
// no main object exists, as in tests that drive one system alone.
#include "engine/core/KzTypes.h"

class KzObject;

class cFrameClock {
public:
    // The last frame's length, counted in target frames (1.0 is one frame).
    virtual f32 getDeltaTime() const = 0;
    // True while pausable work is to be skipped.
    virtual bool isPaused() const = 0;
    // True once the program is ending (the main object asked its window to
    // close); services stop reporting errors then.
    virtual bool isEnding() const = 0;
    // The main object itself: its reflected fields name the systems (a
    // scheduler's system tracks search them). Null for a clock that is not
    // the main object.
    virtual KzObject* getMainObject() { return nullptr; }
    // The target frame rate (frames a second).
    virtual f32 getFrameRate() const { return 60.0f; }
    // The main object's frame counter (the time base of animated material
    // values); 0 for a clock that keeps none.
    virtual u32 getFrameTimer() const { return 0; }

    // The installed clock, or null.
    static cFrameClock* getInstance();

protected:
    cFrameClock() = default;
    ~cFrameClock() = default;
    // Makes `clock` the one getInstance answers; uninstall forgets it only
    // when it is still the installed one.
    static void install(cFrameClock* clock);
    static void uninstall(cFrameClock* clock);
};
