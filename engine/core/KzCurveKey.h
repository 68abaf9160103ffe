#pragma once
// Curve keys of the keyed float tracks (facial animation): a frame, the
// interpolation mode of the segment that starts at the key, the value and
// the handles of the Bezier and Hermite forms. 36 bytes in files.
#include "engine/core/KzTypes.h"

struct KzCurveKey {
    enum : u32 {
        MODE_DEFAULT = 0,  // the track's default value
        MODE_STEP = 1,     // this key's value
        MODE_LINEAR = 2,
        MODE_BEZIER = 3,
        MODE_HERMITE = 4,
    };
    static constexpr u32 FILE_SIZE = 36;

    s32 frame;
    u32 mode;
    f32 value;
    f32 outTangent;    // Bezier value handle (added to the value); Hermite slope per frame
    f32 inTangent;     // the same for the segment that ends at the key
    f32 hermiteStart;  // Hermite value of the segment that starts here
    f32 hermiteEnd;    // Hermite value of the segment that ends here
    f32 outFrame;      // Bezier frame handle (added to the frame)
    f32 inFrame;
};

// The value at `frame` of the segment from k0 to k1, by k0's mode. With
// s = (frame - frame0) / (frame1 - frame0) (0 when both keys are on one
// frame): the default value, k0's value, the linear mix, the cubic Bezier
// whose frame curve is solved for the frame by 21 halvings of [0, 1], or the
// cubic Hermite in s from k0's start value to k1's end value with the
// tangents scaled by the span; an unknown mode gives 0.
f32 interpolateCurveKey(f32 frame, const KzCurveKey& k0, const KzCurveKey& k1, f32 defaultValue);
