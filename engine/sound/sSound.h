#pragma once
// sSound: the sound system, reduced to its external stream: one stream of
// PCM data that an owner (the movie player) claims, feeds and ends, and that
// the mixer plays out. The stream has its own lock; every call names its
// owner and calls of any other object are ignored.
//
// Voices, requests, the mixer and the rest of the sound system are not
// built; the mixer's side of the stream is pullExternal.
#include <deque>
#include <mutex>
#include <vector>

#include "engine/system/cSystem.h"

class sSound : public cSystem {
    KZ_DTI_DECLARE(sSound)
public:
    sSound();
    ~sSound() override;

    static sSound* getInstance() { return spInstance; }

    // Takes the stream for the owner: emptied, stopped, not ended.
    void claimExternalStream(const void* owner, u32 bitsPerSample);
    void setExternalChannels(const void* owner, u32 channels);
    // Linear gain.
    void setExternalVolume(const void* owner, f32 gain);
    void startExternal(const void* owner);
    // Stops and empties the stream.
    void stopExternal(const void* owner);
    void submitExternal(const void* owner, const void* data, u32 length);
    // No more data comes.
    void endExternal(const void* owner);
    // True while fewer than `maxQueued` buffers wait.
    bool canSubmitExternal(const void* owner, u32 maxQueued);
    // Started and not yet played out (data waiting or more announced).
    bool isExternalPlaying(const void* owner);

    // ---- The mixer's side ----
    // Takes up to `size` bytes of the started stream; the bytes taken.
    u32 pullExternal(void* out, u32 size);
    u32 getExternalBits() const;
    u32 getExternalChannels() const;
    f32 getExternalVolume() const;
    bool isExternalEnded() const;
    u32 getExternalQueued() const;

    // ---- Bank variation history ----
    // The notes recently chosen from banks, newest last: the no-repeat rule
    // of a bank asks which variation of a sound was chosen last.
    static constexpr u32 VARIATION_HISTORY = 16;
    void recordVariation(const void* bank, u16 soundNo, u32 variation);
    // Searches the newest 15 records, newest first; false when none matches.
    bool findLastVariation(const void* bank, u16 soundNo, u32* variation) const;
    void clearVariationHistory();

private:
    static sSound* spInstance;

    mutable std::mutex mExternalLock;
    const void* mpExternalOwner = nullptr;
    u32 mExternalBits = 16;
    u32 mExternalChannels = 2;
    f32 mExternalVolume = 1.0f;
    bool mExternalStarted = false;
    bool mExternalEnded = false;
    std::deque<std::vector<u8>> mExternalQueue;
    u32 mExternalOffset = 0;

    struct VariationRecord {
        const void* bank = nullptr;
        u16 soundNo = 0;
        u32 variation = 0;
    };
    mutable std::mutex mVariationLock;
    VariationRecord mVariations[VARIATION_HISTORY];
    u32 mVariationNext = 0;
};
