#include "engine/core/KzOscillator.h"

#include "engine/core/KzRandom.h"
#include "engine/core/KzSinTable.h"

namespace {
// What the common start of every step decided.
enum class Advance { Ended, Running };

struct Cycle {
    Advance advance;
    f32 f;         // fraction of the cycle after the step
    f32 previous;  // fraction before the step
    bool wrapped;
};

// Advances the phase; at the end of a cycle a triggered oscillator stops
// (the caller then takes its end state), any other wraps to the next cycle.
Cycle advance(KzOscillator& o, f32 dt) {
    Cycle c{};
    c.previous = o.mPhase / o.mPeriod * o.mFrequency;
    o.mPhase = o.mPhase + dt;
    c.f = o.mPhase / o.mPeriod * o.mFrequency;
    if (c.f >= 1.0f) {
        if (o.mTriggerMode) {
            o.mFinished = 1;
            o.mPhase = 0.0f;
            c.advance = Advance::Ended;
            return c;
        }
        c.f = c.f - 1.0f;
        o.mPhase = o.mPeriod * c.f / o.mFrequency;
        c.wrapped = true;
    }
    c.advance = Advance::Running;
    return c;
}

void setOffset(KzOscillator& o, f32 offset) {
    o.mOffset = offset;
    o.mValue = o.mBaseValue + offset;
}

// amplitude x a factor from -1 up to just below 1, from the C runtime's rand().
f32 randomOffset(f32 amplitude) {
    const f64 factor = static_cast<f64>(crtRand()) * 32769.0 / 536870912.0 - 1.0;
    return static_cast<f32>(amplitude * factor);
}
}  // namespace

KzOscillator::KzOscillator()
    : mWaveform(~0u),
      mBaseValue(0.0f),
      mValue(0.0f),
      mAmplitude(0.0f),
      mOffset(0.0f),
      mPeriod(60.0f),
      mFrequency(1.0f),
      mPhase(0.0f),
      mEnable(0),
      mEnvMode(0),
      mTriggerMode(0),
      mFinished(0),
      mEnvTime(1.0f),
      mEnvState(0.0f),
      mStep(nullptr) {
    setup(Sine, 0.0f, 1.0f, 1.0f);
}

void KzOscillator::setup(u32 waveform, f32 baseValue, f32 amplitude, f32 frequency) {
    mBaseValue = baseValue;
    mValue = baseValue;
    mAmplitude = amplitude;
    mOffset = 0.0f;
    mPeriod = 60.0f;
    mFrequency = frequency;
    mPhase = 0.0f;
    if (waveform != mWaveform) {
        mWaveform = waveform;
        mStep = stepFor(waveform);
        mPhase = mPeriod / mFrequency;
        mEnvState = 0.0f;
        step(0.0f);
    }
    mEnable = 1;
    mEnvMode = 0;
    mTriggerMode = 0;
    mEnvTime = 1.0f;
    mEnvState = 0.0f;
}

void KzOscillator::setTriggerMode(bool on) {
    mTriggerMode = on ? 1 : 0;
    if (!on) return;
    mValue = mBaseValue;
    mPhase = mPeriod / mFrequency;
    mEnvState = 0.0f;
    step(0.0f);
    mFinished = 1;
}

KzOscillator::StepFunc KzOscillator::stepFor(u32 waveform) {
    switch (waveform) {
        case Saw: return &stepSaw;
        case Square: return &stepSquare;
        case Triangle: return &stepTriangle;
        case Sine: return &stepSine;
        case Random: return &stepRandom;
        default: return nullptr;
    }
}

void KzOscillator::stepSaw(KzOscillator& o, f32 dt) {
    const Cycle c = advance(o, dt);
    if (c.advance == Advance::Ended) {
        setOffset(o, -o.mAmplitude);
        return;
    }
    setOffset(o, o.mAmplitude * (1.0f - 2.0f * c.f));
}

void KzOscillator::stepSquare(KzOscillator& o, f32 dt) {
    const Cycle c = advance(o, dt);
    if (c.advance == Advance::Ended) {
        setOffset(o, o.mAmplitude);
        return;
    }
    f32 offset = o.mOffset;
    if (c.wrapped) offset = o.mAmplitude;
    if (c.f > 0.5f) offset = -o.mAmplitude;
    setOffset(o, offset);
}

void KzOscillator::stepTriangle(KzOscillator& o, f32 dt) {
    const Cycle c = advance(o, dt);
    if (c.advance == Advance::Ended) {
        setOffset(o, o.mAmplitude);
        return;
    }
    if (c.f < 0.5f)
        setOffset(o, o.mAmplitude * (1.0f - 4.0f * c.f));
    else
        setOffset(o, o.mAmplitude * (4.0f * (c.f - 0.5f) - 1.0f));
}

void KzOscillator::stepSine(KzOscillator& o, f32 dt) {
    const Cycle c = advance(o, dt);
    if (c.advance == Advance::Ended) {
        setOffset(o, 0.0f);
        return;
    }
    setOffset(o, o.mAmplitude * sinTable()[sinTableIndex(c.f * 6.2831855f * 651.8986f)]);
}

void KzOscillator::stepRandom(KzOscillator& o, f32 dt) {
    const Cycle c = advance(o, dt);
    if (c.advance == Advance::Ended) {
        setOffset(o, randomOffset(o.mAmplitude));
        return;
    }
    if (c.wrapped || (c.previous < 0.5f && c.f >= 0.5f))
        setOffset(o, randomOffset(o.mAmplitude));
    else
        setOffset(o, o.mOffset);
}
