#pragma once
// An action-command system with scripted pad frames.
#include <cmath>

#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/sActionCommand.h"

namespace ac_test {

constexpr f32 kAcTestDt = 1.0f / 30.0f;

struct AcTestWorld {
    sActionCommand mSystem;

    // Forgets the input history.
    void clearInput() {
        mSystem.mPadRecord[0] = sActionCommand::cPadRecord();
        mSystem.mPadRecord[1] = sActionCommand::cPadRecord();
    }
    // One frame straight into both pad records (stick already past the dead zone).
    void record(u32 trigger, u32 held = 0, f32 x = 0.0f, f32 y = 0.0f) {
        for (sActionCommand::cPadRecord& r : mSystem.mPadRecord) {
            for (u32 i = 3; i > 0; --i) {
                r.mTrigger[i] = r.mTrigger[i - 1];
                r.mHeld[i] = r.mHeld[i - 1];
                r.mStick[i][0] = r.mStick[i - 1][0];
                r.mStick[i][1] = r.mStick[i - 1][1];
                r.mGacha[i][0] = r.mGacha[i - 1][0];
                r.mGacha[i][1] = r.mGacha[i - 1][1];
            }
            r.mTrigger[0] = trigger;
            r.mHeld[0] = held;
            r.mStick[0][0] = r.mGacha[0][0] = x;
            r.mStick[0][1] = r.mGacha[0][1] = y;
        }
        // Every recorded frame is a whole frame unit.
        mSystem.mPrevFrameCount = mSystem.mFrameCount;
        mSystem.mFrameCount += 1.0f;
    }
    // A frame recorded, then the command judged.
    void step(cActionCommand& c, u32 trigger, u32 held = 0, f32 x = 0.0f, f32 y = 0.0f) {
        record(trigger, held, x, y);
        c.update(kAcTestDt);
    }
    // A stick position at an angle (0 up, positive towards negative x).
    void stepAngle(cActionCommand& c, f32 degrees) {
        const f32 a = degrees * 3.1415927f / 180.0f;
        step(c, 0, 0, -std::sin(a), std::cos(a));
    }
    // A frame through the system's own sampling and walk.
    void frame(u32 trigger, u32 held = 0, f32 rawX = 0.0f, f32 rawY = 0.0f, s32 padFlag = 0) {
        sActionCommand::cPadInput in;
        in.mTrigger = trigger;
        in.mHeld = held;
        in.mRawX = rawX;
        in.mRawY = rawY;
        in.mPadFlag = padFlag;
        mSystem.stepFrame(in);
    }
};

}  // namespace ac_test
