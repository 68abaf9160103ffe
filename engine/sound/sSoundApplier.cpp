#include "engine/sound/sSoundApplier.h"

#include <cmath>

#include "engine/sound/rSoundEQ.h"
#include "engine/sound/rSoundReverb.h"
#include "engine/sound/sSoundNative.h"

namespace {

nSoundParams::Reverb applierReverbOf(const rSoundReverb::cSoundReverbData& e, u32 listener) {
    nSoundParams::Reverb r;
    r.listener = listener;
    r.outputLevel = e.mOutputLevel;
    r.room = e.mRoom;
    r.roomHF = e.mRoomHF;
    r.decayTime = e.mDecayTime;
    r.decayHFRatio = e.mDecayHFRatio;
    r.reflections = e.mReflections;
    r.reflectionsDelay = e.mReflectionsDelay;
    r.reverb = e.mReverb;
    r.reverbDelay = e.mReverbDelay;
    r.diffusion = e.mDiffusion;
    r.density = e.mDensity;
    r.hfReference = e.mHFReference;
    return r;
}

nSoundParams::Eq applierEqOf(const rSoundEQ::cEQData& e) {
    nSoundParams::Eq q;
    q.index = e.mCategory;
    q.bands = e.mEnable;
    q.lowType = e.mLowType;
    q.highType = e.mHighType;
    const f32 v[12] = {e.mLowFreq,     e.mLowGain,     e.mLowQ,     e.mMidLowFreq, e.mMidLowGain, e.mMidLowQ,
                       e.mMidHighFreq, e.mMidHighGain, e.mMidHighQ, e.mHighFreq,   e.mHighGain,   e.mHighQ};
    for (u32 k = 0; k < 12; ++k) q.values[k] = v[k];
    return q;
}

f32 applierLerp(f32 a, f32 b, f32 t) { return a + (b - a) * t; }
s32 applierLerpMb(s32 a, s32 b, f32 t) { return static_cast<s32>(static_cast<f32>(a) + static_cast<f32>(b - a) * t); }

}  // namespace

void sSound::ReverbApplier::take(s32 id, u32 time) {
    mId = id;
    mTime = static_cast<f32>(time);
    mPending = true;
    mRunning = false;
}

void sSound::ReverbApplier::step(sSound& sound, rSoundReverb* resource, f32 frameTime) {
    if (!resource) return;
    NativeSystem* native = sound.getNative();
    if (mPending) {
        mPending = false;
        const rSoundReverb::cSoundReverbData* entry = resource->findEntry(mId);
        if (!entry) {
            mRunning = false;
            mId = -1;
            return;
        }
        mTarget = applierReverbOf(*entry, mListener);
        if (mTime <= 0.0f) {
            native->setEffectParams(&mTarget);
            mRunning = false;
            return;
        }
        mStart = mTarget;
        native->getEffectParams(&mStart);
        mStart.kind = 0;
        mStart.listener = mListener;
        mElapsed = 0.0f;
        mRunning = true;
        return;
    }
    if (!mRunning) return;
    mElapsed += frameTime;
    if (mElapsed >= mTime) {
        native->setEffectParams(&mTarget);
        mRunning = false;
        return;
    }
    const f32 t = mElapsed / mTime;
    nSoundParams::Reverb now = mTarget;
    now.outputLevel = applierLerp(mStart.outputLevel, mTarget.outputLevel, t);
    now.room = applierLerpMb(mStart.room, mTarget.room, t);
    now.roomHF = applierLerpMb(mStart.roomHF, mTarget.roomHF, t);
    now.decayTime = applierLerp(mStart.decayTime, mTarget.decayTime, t);
    now.decayHFRatio = applierLerp(mStart.decayHFRatio, mTarget.decayHFRatio, t);
    now.reflections = applierLerpMb(mStart.reflections, mTarget.reflections, t);
    now.reflectionsDelay = applierLerp(mStart.reflectionsDelay, mTarget.reflectionsDelay, t);
    now.reverb = applierLerpMb(mStart.reverb, mTarget.reverb, t);
    now.reverbDelay = applierLerp(mStart.reverbDelay, mTarget.reverbDelay, t);
    now.diffusion = applierLerp(mStart.diffusion, mTarget.diffusion, t);
    now.density = applierLerp(mStart.density, mTarget.density, t);
    now.hfReference = applierLerp(mStart.hfReference, mTarget.hfReference, t);
    native->setEffectParams(&now);
}

void sSound::EqApplier::take(s32 id, u32 time) {
    mId = id;
    mTime = static_cast<f32>(time);
    mPending = true;
    mRunning = false;
    mSetNextFrame = false;
}

void sSound::EqApplier::step(sSound& sound, rSoundEQ* resource, f32 frameTime) {
    if (!resource) return;
    NativeSystem* native = sound.getNative();
    if (mSetNextFrame) {
        mSetNextFrame = false;
        native->setEffectParams(&mTarget);
        return;
    }
    if (mPending) {
        mPending = false;
        const rSoundEQ::cEQData* entry = resource->findEntry(mId);
        if (!entry || entry->mCategory >= EQ_NUM) {
            mRunning = false;
            mId = -1;
            return;
        }
        mTarget = applierEqOf(*entry);
        if (mTime <= 0.0f) {
            mSetNextFrame = true;
            mRunning = false;
            return;
        }
        mStart = mTarget;
        native->getEffectParams(&mStart);
        mStart.kind = 1;
        mStart.index = mTarget.index;
        mElapsed = 0.0f;
        mRunning = true;
        return;
    }
    if (!mRunning) return;
    mElapsed += frameTime;
    if (mElapsed >= mTime) {
        native->setEffectParams(&mTarget);
        mRunning = false;
        return;
    }
    const f32 t = mElapsed / mTime;
    nSoundParams::Eq now = mTarget;
    for (u32 k = 0; k < 12; ++k) now.values[k] = applierLerp(mStart.values[k], mTarget.values[k], t);
    native->setEffectParams(&now);
}
