#pragma once
// What the voices need to know of a sound source, behind a small interface:
// the source resources live beside the voices and install their answers
// here once they exist. Without an installed access every source counts as
// not ready, so notes that need one start nothing.
#include "engine/core/KzTypes.h"

class cResource;

struct SoundSourceInfo {
    bool ready = false;         // the data is there to be played
    bool decodedWhole = false;  // the whole sound is in memory
    u32 channels = 0;
    u32 length = 0;  // in samples
    s32 loopStart = 0;
    s32 loopEnd = 0;  // equal to loopStart when the source does not loop

    bool loops() const { return loopStart != loopEnd; }
};

class cSoundSourceAccess {
public:
    virtual ~cSoundSourceAccess() = default;
    // False when `source` is not a sound source.
    virtual bool describe(cResource* source, SoundSourceInfo* out) = 0;
    // A stream start point: unit 0 a marker number, 1 a sample position, 2 a
    // seek point index; the sample position of the seek point it names (0
    // when there is none or it lies at or beyond the loop end of a loop).
    virtual u32 resolveStartPoint(cResource* source, u32 unit, s32 value) = 0;
    // A voice no longer plays the source.
    virtual void releaseVoice(cResource* source, const void* voice) = 0;

    // The installed access, or null. One at a time; install(null) removes it.
    static cSoundSourceAccess* get();
    static void install(cSoundSourceAccess* access);
};
