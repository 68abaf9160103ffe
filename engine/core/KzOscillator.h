#pragma once
// The oscillator value: a base value plus an offset that follows one of five
// waveforms over a period of 60 time units.
#include "engine/core/KzTypes.h"

struct KzOscillator {
    enum Waveform : u32 { Saw = 0, Square = 1, Triangle = 2, Sine = 3, Random = 4, WaveformCount = 5 };

    using StepFunc = void (*)(KzOscillator& osc, f32 dt);

    u32 mWaveform;      // "type"
    f32 mBaseValue;     // "default_value"
    f32 mValue;         // output: base value + offset
    f32 mAmplitude;     // "amplitude"
    f32 mOffset;        // current deviation from the base value
    f32 mPeriod;        // always 60
    f32 mFrequency;     // "frequency": cycles per period
    f32 mPhase;         // time accumulated in the current cycle
    u8 mEnable;         // "enable"
    u8 mEnvMode;        // "env_mode"
    u8 mTriggerMode;    // "trigger_mode": run one cycle when triggered, then rest
    u8 mFinished;       // set when a cycle ends in trigger mode
    f32 mEnvTime;       // "env_time"
    f32 mEnvState;
    StepFunc mStep;     // chosen by the waveform; null for a waveform outside 0..4

    // The default oscillator: a sine of amplitude 1 and frequency 1 around 0.
    KzOscillator();

    // Sets the oscillator up; a new waveform restarts the cycle and sets the
    // first output. Enable 1, envelope mode 0, trigger mode 0, envelope time 1.
    void setup(u32 waveform, f32 baseValue, f32 amplitude, f32 frequency);

    // Turning trigger mode on parks the oscillator at the end of its cycle,
    // finished; turning it off changes nothing else.
    void setTriggerMode(bool on);

    // Advances by dt through the step function (nothing without one).
    void step(f32 dt) {
        if (mStep) mStep(*this, dt);
    }

    // The step function of a waveform number; null outside 0..4. Readers of
    // stored oscillators choose the function from the waveform they read.
    static StepFunc stepFor(u32 waveform);

    static void stepSaw(KzOscillator& osc, f32 dt);
    static void stepSquare(KzOscillator& osc, f32 dt);
    static void stepTriangle(KzOscillator& osc, f32 dt);
    static void stepSine(KzOscillator& osc, f32 dt);
    static void stepRandom(KzOscillator& osc, f32 dt);
};
