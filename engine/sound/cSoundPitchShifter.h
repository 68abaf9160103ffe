#pragma once
// A semitone pitch shifter that keeps a stream's duration, for one mono
// channel: each block is time-scaled by overlapping one pitch period
// (repeating it to stretch, skipping it to shrink, with a crossfade of one
// period) to L = 480·2^(cents/1200) samples, then resampled back to 480
// samples by one of 25 precomputed three-tap filters. The periods come from
// the stream source's period table. Everything is allocated at
// construction; the setters and the processing take the shifter's lock.
#include <mutex>
#include <vector>

#include "engine/core/KzTypes.h"
#include "platform/audio/XAPO.h"

class cSoundPitchShifter final : public CXAPOBase {
public:
    static constexpr u32 BLOCK = 480;
    static constexpr u32 FILTER_NUM = 25;
    static constexpr u32 DELAY = 288;
    static constexpr u32 DELAY_SIZE = DELAY + BLOCK;
    static constexpr u32 HISTORY_SIZE = 9 * BLOCK;
    static constexpr u32 HISTORY_READ = 1920;
    static constexpr u32 HISTORY_WRITE = 3840;
    static constexpr u32 WORK_SIZE = 3 * 960;
    static constexpr s32 PERIOD_MIN = 192;
    static constexpr s32 PERIOD_MAX = 960;
    static constexpr u32 TAIL_BLOCKS = 5;

    struct PeriodEntry {
        s32 position;
        s32 period;
    };

    cSoundPitchShifter();

    void Process(UINT32 inputCount, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32 outputCount,
                 XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) override;
    // One block in place (`frames` mono samples, at most 480).
    void processBlock(f32* buffer, u32 frames, bool valid);

    // Cents, limited to ±1200 and rounded to a multiple of 100 (halves away
    // from zero).
    void setShift(s32 cents);
    void setPeriods(u32 count, const PeriodEntry* table);
    void setLoop(bool on, s32 start, s32 end);
    void setStreamPosition(s32 position);
    void reset();
    void setSlot(u32 slot) { mSlot = slot; }

    s32 getShift() const { return mCents; }
    u32 getLength() const { return mL; }
    s32 getFilterIndex() const { return mFilter; }
    u32 getFilterLength(u32 k) const { return k < FILTER_NUM ? mFilterLength[k] : 0; }
    s32 getPeriod() const { return mP; }
    s32 getRepeatDistance() const { return mD; }
    s32 getStreamPosition() const { return mStreamPosition; }
    bool isActive() const { return mActive; }
    u32 getBlockCounter() const { return mBlockCounter; }
    std::mutex& getLock() { return mLock; }

private:
    void lookUpPeriod();
    void timeScale();
    void resample(f32* out, u32 frames) const;
    f32 historyAt(s64 index) const { return index >= 0 && index < HISTORY_SIZE ? mHistory[index] : 0.0f; }
    f32 workAt(s64 index) const { return index >= 0 && index < WORK_SIZE ? mWork[index] : 0.0f; }

    std::mutex mLock;
    u32 mN = BLOCK;
    u32 mChannels = 1;
    u32 mSlot = 0;
    s32 mCents = 0;
    u32 mL = BLOCK;
    f32 mF = 1.0f;
    u32 mFilterLength[FILTER_NUM] = {};
    f32 mFilterStep[FILTER_NUM] = {};
    f32 mKernel[FILTER_NUM][3] = {};
    s32 mFilter = 12;
    f32 mDelay[DELAY_SIZE] = {};
    f32 mHistory[HISTORY_SIZE] = {};
    f32 mWork[WORK_SIZE] = {};
    // Time scaling.
    u32 mS = 0;
    s32 mCurrentPeriod = 0;
    s32 mP = 0, mD = 0;
    f32 mDRemainder = 0.0f;
    s32 mR = 0, mQ = 0;
    f32 mAccumulated = 0.0f;
    s64 mO = 0;
    s32 mWindowCounter = 0;
    s32 mCrossCounter = 0;
    std::vector<PeriodEntry> mPeriods;
    bool mLoopOn = false;
    s32 mLoopStart = -1, mLoopEnd = -1;
    s32 mStreamPosition = 0;
    u32 mBlockCounter = 0;
    u32 mTail = 0;
    bool mActive = false;
};
