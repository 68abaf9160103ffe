#include "engine/sound/cSoundPitchShifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const XAPO_REGISTRATION_PROPERTIES kShifterRegistration = {
    {0x4E49CACF, 0x325A, 0x4F1B, {0xA3, 0x9E, 0x51, 0x7D, 0x23, 0xBC, 0x56, 0xA8}},
    L"XAPOBase", L"", 1, 0, 0x3F, 1, 1, 1, 1};

constexpr f32 kShifterPi = 3.14159265f;

}  // namespace

cSoundPitchShifter::cSoundPitchShifter() : CXAPOBase(&kShifterRegistration) {
    for (u32 k = 0; k < FILTER_NUM; ++k) {
        const f32 ratio = std::pow(2.0f, (static_cast<f32>(k) - 12.0f) / 12.0f);
        mFilterLength[k] = static_cast<u32>(std::floor(480.0f * ratio + 0.5f));
        mFilterStep[k] = 480.0f / static_cast<f32>(mFilterLength[k]);
        const f32 a = kShifterPi / mFilterStep[k];
        const f32 g = std::sin(a) / a;
        mKernel[k][0] = g / (1.0f + 2.0f * g);
        mKernel[k][1] = 1.0f / (1.0f + 2.0f * g);
        mKernel[k][2] = g / (1.0f + 2.0f * g);
    }
    mPeriods.reserve(4096);
}

void cSoundPitchShifter::setShift(s32 cents) {
    std::lock_guard<std::mutex> guard(mLock);
    if (cents < -1200) {
        cents = -1200;
    } else if (cents > 1200) {
        cents = 1200;
    } else {
        const s32 magnitude = (std::abs(cents) + 50) / 100 * 100;
        cents = cents < 0 ? -magnitude : magnitude;
    }
    mCents = cents;
    mL = static_cast<u32>(std::floor(std::pow(2.0f, static_cast<f32>(cents) * 0.00083333335f) * 480.0f + 0.5f));
    mF = static_cast<f32>(mL) / 480.0f;
    mFilter = -1;
    for (u32 k = 0; k < FILTER_NUM; ++k)
        if (mFilterLength[k] == mL) mFilter = static_cast<s32>(k);
}

void cSoundPitchShifter::setPeriods(u32 count, const PeriodEntry* table) {
    std::lock_guard<std::mutex> guard(mLock);
    mPeriods.assign(table, table + (table ? count : 0));
}

void cSoundPitchShifter::setLoop(bool on, s32 start, s32 end) {
    std::lock_guard<std::mutex> guard(mLock);
    mLoopOn = on;
    mLoopStart = start;
    mLoopEnd = end;
}

void cSoundPitchShifter::setStreamPosition(s32 position) {
    std::lock_guard<std::mutex> guard(mLock);
    mStreamPosition = position;
}

void cSoundPitchShifter::reset() {
    std::lock_guard<std::mutex> guard(mLock);
    std::memset(mDelay, 0, sizeof mDelay);
    std::memset(mHistory, 0, sizeof mHistory);
    std::memset(mWork, 0, sizeof mWork);
    mCurrentPeriod = 0;
    mP = mD = mQ = mR = 0;
    mO = 0;
    mWindowCounter = mCrossCounter = 0;
    mDRemainder = mAccumulated = 0.0f;
    mBlockCounter = 0;
}

void cSoundPitchShifter::lookUpPeriod() {
    const size_t count = mPeriods.size();
    for (size_t i = 0; i + 1 < count; ++i)
        if (mPeriods[i].position <= mStreamPosition && mStreamPosition <= mPeriods[i + 1].position) {
            mCurrentPeriod = mPeriods[i].period;
            break;
        }
    mCurrentPeriod = std::clamp(mCurrentPeriod, PERIOD_MIN, PERIOD_MAX);
    mP = mCurrentPeriod;
    // With no shift the period is never repeated or skipped.
    if (mF == 1.0f) {
        mD = 0;
        mDRemainder = 0.0f;
        return;
    }
    const f32 x = mF > 1.0f ? static_cast<f32>(mP) / (mF - 1.0f) : mF * static_cast<f32>(mP) / (1.0f - mF);
    mD = static_cast<s32>(std::floor(x + 0.5f));
    mDRemainder = x - static_cast<f32>(mD);
}

void cSoundPitchShifter::timeScale() {
    const u32 L = mL;
    std::memmove(mWork, mWork + L, 2 * L * sizeof(f32));
    if (mQ == 0 && mR == 0) {
        mS = L;
        mQ = mD;
        mR = mP;
        mO = 0;
    }
    const bool stretch = mF > 1.0f;
    s64 counted = 0;
    for (u32 i = 0; i < mS; ++i) {
        f32 out;
        bool count = true;
        const s64 at = HISTORY_READ + mO + i;
        if (mS == mN) {
            out = historyAt(HISTORY_READ + i);
            ++mStreamPosition;
            count = false;
        } else if (mWindowCounter >= mR) {
            out = historyAt(at);
            ++mStreamPosition;
        } else {
            const f32 m = static_cast<f32>(mCrossCounter) / static_cast<f32>(mR);
            if (stretch) {
                out = (1.0f - m) * historyAt(at) + m * historyAt(at - mR);
            } else {
                out = (1.0f - m) * historyAt(at) + m * historyAt(at + mR);
                mStreamPosition += 2;
            }
            ++mCrossCounter;
        }
        if (mWindowCounter + 1 == mR) mO += stretch ? -mCrossCounter : mCrossCounter;
        if (mLoopOn && mStreamPosition >= mLoopEnd) mStreamPosition = mLoopStart + (mStreamPosition - mLoopEnd);
        if ((stretch && mWindowCounter + 1 >= mR + mQ) || (!stretch && mWindowCounter + 1 >= mQ)) {
            mWindowCounter = mCrossCounter = 0;
            lookUpPeriod();
            mS = L;
            mQ = mD;
            mR = mP;
            mAccumulated += mDRemainder;
            const s32 k = static_cast<s32>(std::floor(mAccumulated + 0.5f));
            if (k != 0) {
                mQ += k;
                mAccumulated -= static_cast<f32>(k);
            }
        } else {
            ++mWindowCounter;
        }
        if (count) ++counted;
        if (2 * L + i < WORK_SIZE) mWork[2 * L + i] = out;
    }
    mO += counted - static_cast<s64>(mN);
}

void cSoundPitchShifter::resample(f32* out, u32 frames) const {
    const f32* k = mKernel[mFilter];
    const s64 base = mL;  // q: the working buffer from index L
    auto v = [&](f32 x) {
        const f32 n = std::floor(x);
        const f32 t = x - n;
        const s64 at = base + static_cast<s64>(n);
        const f32 a = workAt(at), b = workAt(at + 1);
        return a + (b - a) * t * t;
    };
    for (u32 i = 0; i < BLOCK; ++i) {
        f32 sum = 0.0f;
        for (s32 j = static_cast<s32>(i) - 1; j <= static_cast<s32>(i) + 1; ++j)
            sum += k[j - static_cast<s32>(i) + 1] * v(static_cast<f32>(j) * static_cast<f32>(mL) / 480.0f);
        if (i < frames) out[i] = sum;
    }
}

void cSoundPitchShifter::processBlock(f32* buffer, u32 frames, bool valid) {
    std::lock_guard<std::mutex> guard(mLock);
    if (!buffer) return;
    mN = std::min(frames, BLOCK);
    if (!valid) {
        if (mTail == 0) {
            if (mBlockCounter != 0) {
                std::fill(buffer, buffer + mN, 0.0f);
                mBlockCounter = 0;
                mActive = false;
            }
            return;
        }
        std::fill(buffer, buffer + mN, 0.0f);
        --mTail;
    }
    if (mBlockCounter == 0) {
        std::memset(mDelay, 0, sizeof mDelay);
        std::memset(mHistory, 0, sizeof mHistory);
        std::memset(mWork, 0, sizeof mWork);
        mActive = true;
    }
    std::memmove(mDelay, mDelay + BLOCK, DELAY * sizeof(f32));
    std::memcpy(mDelay + DELAY, buffer, mN * sizeof(f32));
    std::memmove(mHistory, mHistory + BLOCK, (HISTORY_SIZE - BLOCK) * sizeof(f32));
    std::memcpy(mHistory + HISTORY_WRITE, mDelay, mN * sizeof(f32));
    std::fill(buffer, buffer + mN, 0.0f);
    ++mBlockCounter;
    if (mBlockCounter == 1) {
        lookUpPeriod();
        mStreamPosition -= static_cast<s32>(DELAY);
        mTail = TAIL_BLOCKS;
    }
    if (mBlockCounter >= 4) timeScale();
    if (mBlockCounter >= 5 && mFilter >= 0) resample(buffer, mN);
}

void cSoundPitchShifter::Process(UINT32, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32,
                                 XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) {
    if (isEnabled)
        processBlock(static_cast<f32*>(inputs[0].pBuffer), inputs[0].ValidFrameCount,
                     inputs[0].BufferFlags == XAPO_BUFFER_VALID);
    outputs[0].BufferFlags = mActive ? XAPO_BUFFER_VALID : inputs[0].BufferFlags;
    outputs[0].ValidFrameCount = inputs[0].ValidFrameCount;
}
