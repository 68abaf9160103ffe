#pragma once
// cEaseVector: an eased vector {from, to, elapsed seconds, duration seconds,
// easing function}. Its value is from + (to - from) x ease(clamp(t / d, 0, 1)),
// ease(1) once the duration is not above the float epsilon.
#include <cmath>

#include "engine/core/KzVector3.h"

using EaseFunction = f32 (*)(f32);

inline f32 easeLinear(f32 t) { return t; }
inline f32 easeInOutCosine(f32 t) { return 0.5f - 0.5f * std::cos(t * 3.14159265f); }

class cEaseVector {
public:
    KzVector3 value() const {
        f32 rate = 1.0f;
        if (mDuration > 1.1920929e-7f) {
            rate = mTime / mDuration;
            rate = rate < 0.0f ? 0.0f : (rate > 1.0f ? 1.0f : rate);
        }
        const f32 e = (mEase ? mEase : easeLinear)(rate);
        return mFrom + (mTo - mFrom) * e;
    }
    // From the current value toward `to` over `duration` seconds.
    void start(const KzVector3& to, f32 duration, EaseFunction ease) {
        mFrom = value();
        mTo = KzVector3(to.x, to.y, to.z, 0.0f);
        mTime = 0.0f;
        mDuration = duration;
        mEase = ease ? ease : easeLinear;
    }
    void startFrom(const KzVector3& from, const KzVector3& to, f32 duration, EaseFunction ease) {
        mFrom = KzVector3(from.x, from.y, from.z, 0.0f);
        mTo = KzVector3(to.x, to.y, to.z, 0.0f);
        mTime = 0.0f;
        mDuration = duration;
        mEase = ease ? ease : easeLinear;
    }
    void advance(f32 seconds) { mTime += seconds; }
    bool isRunning() const { return mDuration > 1.1920929e-7f && mTime < mDuration; }
    void clear() { *this = cEaseVector{}; }

    KzVector3 mFrom{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mTo{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mTime = 0.0f;
    f32 mDuration = 0.0f;
    EaseFunction mEase = easeLinear;
};
