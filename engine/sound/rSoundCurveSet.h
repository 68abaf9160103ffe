#pragma once
// rSoundCurveSet ("scsr"): the distance curves of the positional mixer. An
// entry names up to three curves (gain, reverb send, LFE send); a curve has
// a front and a rear element, each a piecewise-linear value over the
// distance as a fraction of the curve's maximum distance.
//
// File (little-endian): "SCSR", u32 version 1, u32 entry count, u32 curve
// count; 8-byte entries (an unused s16, then the three curve numbers, -1
// none); one u32 file offset per curve; each curve a 28-byte head (point
// counts of both elements, maximum distance, values at 0 and at the maximum
// of both elements) and its points (fraction, value). Every count, offset
// and curve number is checked; a refused file keeps the old curves.
#include <vector>

#include "engine/resource/cResource.h"

class rSoundCurveSet : public cResource {
    KZ_DTI_DECLARE(rSoundCurveSet)
public:
    static constexpr u32 VERSION = 1;

    struct Point {
        f32 fraction;
        f32 value;
    };
    struct Curve {
        f32 maxDistance = 0.0f;
        f32 zeroValue[2] = {};
        f32 maxValue[2] = {};
        std::vector<Point> points[2];  // front, rear
        bool ascending[2] = {true, true};  // fractions in order: found by binary search
    };
    struct Entry {
        s16 unused = 0;
        s16 curve[3] = {-1, -1, -1};  // gain, reverb send, LFE send
    };

    rSoundCurveSet();

    const char* getExtension() override { return "scsr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    // The curve's value for an entry at a distance, seen from a direction of
    // the listener's 4,096-step circle (2048 and above are the rear half);
    // 1.0 when there is no such entry or curve.
    f32 getGain(u32 entry, f32 distance, s32 direction) const { return evaluate(entry, 0, distance, direction); }
    f32 getReverbSend(u32 entry, f32 distance, s32 direction) const { return evaluate(entry, 1, distance, direction); }
    f32 getLfeSend(u32 entry, f32 distance, s32 direction) const { return evaluate(entry, 2, distance, direction); }

    u32 getEntryNum() const { return static_cast<u32>(mEntries.size()); }
    u32 getCurveNum() const { return static_cast<u32>(mCurves.size()); }

    static f32 evaluateCurve(const Curve& curve, f32 distance, s32 direction);

private:
    f32 evaluate(u32 entry, u32 column, f32 distance, s32 direction) const;

    bool mLoaded = false;
    std::vector<Entry> mEntries;
    std::vector<Curve> mCurves;
};
