#pragma once
// The reverb and EQ appliers: each moves one output effect of the native
// layer from its current setting toward an entry of the reverb or EQ
// resource over a transition time, a step per game frame.
#include "engine/sound/sSound.h"

namespace nSoundParams {

// The parameter record of a reverb (kind 0).
struct Reverb {
    u32 kind = 0;
    u32 listener = 0;
    u32 unused = 0;
    f32 outputLevel = 1.0f;
    s32 room = -10000;
    s32 roomHF = 0;
    f32 decayTime = 1.0f;
    f32 decayHFRatio = 0.5f;
    s32 reflections = -10000;
    f32 reflectionsDelay = 0.02f;
    s32 reverb = -10000;
    f32 reverbDelay = 0.04f;
    f32 diffusion = 100.0f;
    f32 density = 100.0f;
    f32 hfReference = 5000.0f;
    f32 earlyReflectionScale = 100.0f;
    f32 lfReference = 20000.0f;
    f32 roomLF = -400.0f;
};

// The parameter record of an EQ (kind 1): twelve band values in the order
// low, mid-low, mid-high, high, each frequency, gain and Q.
struct Eq {
    u32 kind = 1;
    u32 index = 0;
    u32 bands = 0;
    u32 lowType = 0;
    u32 highType = 0;
    f32 values[12] = {};
};

}  // namespace nSoundParams

class sSound::ReverbApplier {
public:
    explicit ReverbApplier(u32 listener) : mListener(listener) {}
    void take(s32 id, u32 time);
    // One frame with the current resource.
    void step(sSound& sound, rSoundReverb* resource, f32 frameTime);
    bool isPending() const { return mPending; }
    bool isRunning() const { return mRunning; }
    s32 getId() const { return mId; }

private:
    u32 mListener;
    s32 mId = -1;
    f32 mTime = 0;
    f32 mElapsed = 0;
    bool mPending = false;
    bool mRunning = false;
    nSoundParams::Reverb mStart, mTarget;
};

class sSound::EqApplier {
public:
    explicit EqApplier(u32 index) : mIndex(index) {}
    void take(s32 id, u32 time);
    void step(sSound& sound, rSoundEQ* resource, f32 frameTime);
    bool isPending() const { return mPending; }
    bool isRunning() const { return mRunning; }
    s32 getId() const { return mId; }
    u32 getIndex() const { return mIndex; }

private:
    u32 mIndex;
    s32 mId = -1;
    f32 mTime = 0;
    f32 mElapsed = 0;
    bool mPending = false;
    bool mRunning = false;
    bool mSetNextFrame = false;
    nSoundParams::Eq mStart, mTarget;
};
