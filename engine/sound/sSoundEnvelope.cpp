// Notes of sound banks (pitch from the note number, gain, pan and filter
// from the bank entry, amplitude and pitch envelopes, release and cut-off)
// and the fades of stream voices.
#include <cmath>

#include "engine/sound/SoundDataBytes.h"
#include "engine/sound/SoundSourceAccess.h"
#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundVoice.h"

namespace {

f32 envelopeDraw(sSound* sound) {
    return sound ? static_cast<f32>(static_cast<f64>(sound->getRandom().next()) * (1.0 / 4294967296.0)) : 0.0f;
}

f32 envelopeRecip(u32 time) { return time ? 1.0f / static_cast<f32>(time) : 1.0f; }

f32 envelopeFadeClamp(f32 v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > sSound::VOLUME_MAX ? sSound::VOLUME_MAX : v;
}

s8 envelopeS8(const u8* b, u32 at) { return static_cast<s8>(b[at]); }

}  // namespace

void sSound::cSeVoice::setupNotePitch(const void* notePtr, u32 played) {
    const auto* note = static_cast<const rSoundBank::Entry*>(notePtr);
    if (!note) return;
    const u32 kind = note->getKind();
    const bool fixed = (note->getFlags() & 1) != 0;
    const u32 root = note->getRootNote();
    mNoteSetUp = true;
    if (kind != 0) {
        const u32 n = fixed ? root : played;
        const f32 first = mpSystem ? mpSystem->getPitchOffset(0) : 0.0f;
        f32 cents;
        if (kind == 7) {
            cents = (mpSystem ? mpSystem->getPitchOffset(1) : 0.0f) + static_cast<f32>(static_cast<s32>(n) * 100 - 3300);
        } else if (n < 48) {
            cents = first + static_cast<f32>(static_cast<s32>(n) * 100 - 5700);
        } else if (n < 96) {
            cents = first + static_cast<f32>(static_cast<s32>(n % 12) * 100 - 900);
        } else {
            cents = first + static_cast<f32>(static_cast<s32>(n) * 100 - 9300);
        }
        mNotePitch = cents;
        mNoteWord = (mNoteWord & ~0xFF0u) | ((n & 0xFF) << 4);
        return;
    }
    SoundSourceInfo info;
    cSoundSourceAccess* access = cSoundSourceAccess::get();
    if (!mpSource || !access || !access->describe(mpSource, &info) || !info.decodedWhole) {
        mNoteSetUp = false;
        return;
    }
    if (!fixed) {
        mNotePitch = static_cast<f32>((static_cast<s32>(played) - static_cast<s32>(root)) * 100);
        mNoteWord = (mNoteWord & ~0xFF0u) | ((played & 0xFF) << 4);
    }
}

void sSound::cSeVoice::setupNote(u32 velocity, u32 noteNumber) {
    const auto* note = static_cast<const rSoundBank::Entry*>(mpNote);
    if (!note || !mNoteSetUp) return;
    const u8* b = note->bytes;
    const u8 flags = note->getFlags();
    const u8 flags2 = b[10];

    f32 gain = static_cast<f32>(b[13]) * 0.007874016f;
    f32 t = 1.0f;
    const u32 lo = b[28], hi = b[29];
    if (lo >= hi) {
        gain *= static_cast<f32>(b[31]) / 127.0f;
    } else {
        t = (static_cast<f32>(velocity) - static_cast<f32>(lo)) / static_cast<f32>(hi - lo);
        const f32 c1 = nSoundData::getF32(b + 32), c2 = nSoundData::getF32(b + 36);
        const f32 u = 1.0f - t;
        const f32 e = 3.0f * c1 * t * u * u + 3.0f * c2 * t * t * u + t * t * t;
        const f32 vLow = static_cast<f32>(b[30]) / 127.0f, vHigh = static_cast<f32>(b[31]) / 127.0f;
        gain *= vLow + (vHigh - vLow) * e;
    }
    if (flags & 0x02) {
        const f32 r = envelopeDraw(mpSystem);
        gain *= (static_cast<f32>(b[14]) + static_cast<f32>(b[15] - b[14]) * r) / 127.0f;
    }
    mNotePitch += static_cast<f32>(nSoundData::getS16(b + 20));
    if (flags & 0x04) {
        const f32 r = envelopeDraw(mpSystem);
        const f32 plo = nSoundData::getS16(b + 22), phi = nSoundData::getS16(b + 24);
        mNotePitch += plo + (phi - plo) * r;
    }
    if (mpBank) {
        const rSoundBank::Sound* sound = mpBank->findSound(mBankSound);
        if (const rSoundBank::Group* group = sound ? mpBank->findGroup(static_cast<u8>(sound->getGroupIndex())) : nullptr) {
            gain *= group->getGain();
            mNotePitch += static_cast<f32>(group->getPitch());
        }
    }
    mNoteGain = gain;
    mEnvGain = gain;
    mEnvPitch = mNotePitch;
    if (flags & 0x08) {
        const f32 r = envelopeDraw(mpSystem);
        const f32 plo = envelopeS8(b, 17), phi = envelopeS8(b, 18);
        mNotePan = (plo + (phi - plo) * r) / 128.0f;
    } else {
        mNotePan = static_cast<f32>(envelopeS8(b, 16)) / 128.0f;
    }
    mPanOffset = mNotePan;
    mNoteWord = (mNoteWord & ~0xFFF000u) | (static_cast<u32>(note->getGroupNumber() & 0xFFF) << 12);

    const bool filterFlag = (flags2 & 0x02) != 0;
    f32 f = 0.0f;
    if ((mOutputBus != -1 || filterFlag) && (flags2 & 0x04))
        f = (2.0f * envelopeDraw(mpSystem) - 1.0f) * static_cast<f32>(nSoundData::getU16(b + 76));
    if (mOutputBus == -1 && filterFlag) {
        mFlags = (mFlags & ~(7u << 5)) | FLAG_FILTER | (static_cast<u32>(b[70] & 7) << 5);
        const f32 follow = envelopeS8(b, 78);
        mFilterFreq = static_cast<f32>(nSoundData::getU16(b + 74)) *
                      std::exp2((follow * (t - 1.0f) * 100.0f + f + mNotePitch) / 1200.0f);
        mFilterGain = static_cast<f32>(nSoundData::getS16(b + 72)) * 24.0f / 32767.0f;
        mFilterQ = static_cast<f32>(b[71]) * 0.039215688f;
    }

    const bool fixed = (flags & 0x01) != 0;
    auto keyFollow = [&](u32 k) {
        return std::exp2((static_cast<f32>(noteNumber) - static_cast<f32>(note->getRootNote())) / 12.0f *
                         static_cast<f32>(k) / 32.0f);
    };
    if (flags & 0x10) {
        mAttack = nSoundData::getU16(b + 40);
        mDecay = nSoundData::getU16(b + 42);
        mRelease = nSoundData::getU16(b + 46);
        mSustain = static_cast<f32>(b[56]) / 127.0f;
        mSustainRate = static_cast<f32>(nSoundData::getS16(b + 44)) / 4096.0f * 0.001f;
        if (!fixed && b[57] != 0) {
            const f32 g = keyFollow(b[57]);
            mAttack = static_cast<u32>(static_cast<f32>(mAttack) / g);
            mDecay = static_cast<u32>(static_cast<f32>(mDecay) / g);
            mSustainRate *= g;
        }
        mAmpValue = mAttack ? 0.0f : 1.0f;
        mAmpRecip[0] = envelopeRecip(mAttack);
        mAmpRecip[1] = envelopeRecip(mDecay);
        mAmpRecip[2] = envelopeRecip(mRelease);
        mFlags |= FLAG_AMP_ENV;
    }
    if (flags & 0x20) {
        const f32 depth = static_cast<f32>(envelopeS8(b, 65)) * 100.0f;
        for (u32 k = 0; k < 4; ++k) mPitchLevel[k] = static_cast<f32>(envelopeS8(b, 59 + k)) * depth / 127.0f;
        mPitchRate = static_cast<f32>(nSoundData::getS16(b + 52)) * depth / 4096.0f * 0.001f;
        mPitchTime[0] = nSoundData::getU16(b + 48);
        mPitchTime[1] = nSoundData::getU16(b + 50);
        mPitchTime[2] = nSoundData::getU16(b + 54);
        if (!fixed && b[63] != 0) {
            const f32 g = keyFollow(b[63]);
            mPitchTime[0] = static_cast<u32>(static_cast<f32>(mPitchTime[0]) / g);
            mPitchTime[1] = static_cast<u32>(static_cast<f32>(mPitchTime[1]) / g);
            mPitchRate *= g;
        }
        mPitchValue = mPitchLevel[0];
        for (u32 k = 0; k < 3; ++k) mPitchRecip[k] = envelopeRecip(mPitchTime[k]);
        mFlags |= FLAG_PITCH_ENV;
    }
    if ((flags & 0x40) && note->getWeight() != 0 && mpBank && mpSystem) {
        const rSoundBank::Sound* sound = mpBank->findSound(mBankSound);
        if (sound && (sound->word >> 31)) mpSystem->pushVariation(mpBank, mBankSound, mBankVariation);
    }
}

void sSound::cSeVoice::stepEnvelopes() {
    if (!mpSystem) return;
    const u32 clock = mpSystem->getSoundClock();
    const f32 b = static_cast<f32>(static_cast<s32>(clock - mStartClock - mStartDelay));
    const f32 sinceRelease = static_cast<f32>(clock - mReleaseClock);
    if (mFlags & FLAG_AMP_ENV) {
        const f32 attack = static_cast<f32>(mAttack), decay = static_cast<f32>(mDecay);
        if (mReleaseRunning) {
            mAmpValue = mAmpAtRelease * (1.0f - sinceRelease * mAmpRecip[2]);
        } else if (b < attack) {
            mAmpValue = b * mAmpRecip[0];
            if (mAmpValue == 0.0f) mAmpValue = 0.001f;
        } else if (b < attack + decay) {
            mAmpValue = 1.0f + (b - attack) * mAmpRecip[1] * (mSustain - 1.0f);
        } else {
            mAmpValue = mSustain - mSustainRate * (b - attack - decay);
        }
        if (!(mAmpValue > 0.0f)) {
            mAmpValue = 0.0f;
            mLifeState = LIFE_IDLE;
            release();
            return;
        }
    }
    if (mFlags & FLAG_PITCH_ENV) {
        const f32 t1 = static_cast<f32>(mPitchTime[0]), t2 = static_cast<f32>(mPitchTime[1]);
        if (mReleaseRunning) {
            mPitchValue = mPitchAtRelease + sinceRelease * mPitchRecip[2] * (mPitchLevel[3] - mPitchAtRelease);
        } else if (b < t1) {
            mPitchValue = mPitchLevel[0] + b * mPitchRecip[0] * (mPitchLevel[1] - mPitchLevel[0]);
        } else if (b < t1 + t2) {
            mPitchValue = mPitchLevel[1] + (b - t1) * mPitchRecip[1] * (mPitchLevel[2] - mPitchLevel[1]);
        } else {
            mPitchValue = mPitchLevel[2] + mPitchRate * (b - t1 - t2);
        }
    }
    if (mReleaseRequested && !mReleaseRunning) {
        mReleaseRunning = true;
        mReleaseClock = clock;
        mAmpAtRelease = mAmpValue;
        mPitchAtRelease = mPitchValue;
    }
}

void sSound::cSeVoice::releaseNote() {
    const auto* note = static_cast<const rSoundBank::Entry*>(mpNote);
    if (!note || !(note->getFlags() & 0x10)) {
        stop();
        return;
    }
    if ((mFlags & FLAG_STARTED) && !mReleaseRequested) mReleaseRequested = true;
}

void sSound::cStreamVoice::startFade(u32 type, u32 time, f32 v1, f32 v2, f32 v3) {
    if (mFadeMode == 3) return;
    f32* volumes[3] = {&mVolume, &mSendVolume, &mLfeVolume};
    const f32 t = static_cast<f32>(time);
    switch (type) {
        case 5: {
            mFadeMode = 1;
            const f32 targets[3] = {v1, v2, v3};
            for (u32 k = 0; k < 3; ++k) {
                mFadeTarget[k] = targets[k];
                mFadeStep[k] = time ? targets[k] / t : 1.0f;
                mFadeCurrent[k] = 0.0f;
                *volumes[k] = 0.0f;
            }
            break;
        }
        case 6: {
            if (!(mFlags & FLAG_STARTED)) {
                mRequestState = REQ_STOP;
                return;
            }
            mFadeMode = 3;
            bool allZero = true;
            for (u32 k = 0; k < 3; ++k) {
                mFadeTarget[k] = 0.0f;
                mFadeCurrent[k] = *volumes[k];
                mFadeStep[k] = time ? -mFadeCurrent[k] / t : 0.0f;
                if (mFadeStep[k] != 0.0f) allZero = false;
            }
            if (time == 0 || allZero)
                for (f32& step : mFadeStep) step = -1.0f;
            break;
        }
        case 7:
        case 8:
        case 9: {
            f32 targets[3] = {v1, v2, v3};
            if (type == 8) {
                for (u32 k = 0; k < 3; ++k) targets[k] = *volumes[k] * targets[k];
            } else if (type == 9) {
                const auto* entry = static_cast<const rSoundStreamRequest::Request*>(getEntry());
                for (u32 k = 0; k < 3; ++k) {
                    static const u32 kAt[3] = {36, 40, 100};
                    if (!entry) {
                        targets[k] = 0.0f;
                        continue;
                    }
                    const f32 db = nSoundData::getF32(entry->getBytes() + kAt[k]);
                    const f32 linear = db <= -96.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
                    targets[k] = linear * targets[k] * 0.01f;
                }
            }
            mFadeMode = 2;
            bool allZero = true;
            for (u32 k = 0; k < 3; ++k) {
                mFadeTarget[k] = envelopeFadeClamp(targets[k]);
                mFadeCurrent[k] = *volumes[k];
                mFadeStep[k] = time ? (mFadeTarget[k] - mFadeCurrent[k]) / t : 0.0f;
                if (mFadeStep[k] != 0.0f) allZero = false;
            }
            if (time == 0 || allZero)
                for (f32& step : mFadeStep) step = 1.0f;
            break;
        }
        default: return;
    }
    mFadeTime = time;
}

void sSound::cStreamVoice::stepFade() {
    if (mFadeMode == 0) return;
    const f32 dt = static_cast<f32>(mSinceUpdate);
    if (mFadeMode == 1 || mFadeMode == 2) {
        // A value that does not move has no direction to reach its target in.
        bool reached = mFadeStep[0] == 0.0f && mFadeStep[1] == 0.0f && mFadeStep[2] == 0.0f;
        for (u32 k = 0; k < 3; ++k) {
            mFadeCurrent[k] += mFadeStep[k] * dt;
            if ((mFadeStep[k] > 0.0f && mFadeCurrent[k] >= mFadeTarget[k]) ||
                (mFadeStep[k] < 0.0f && mFadeCurrent[k] <= mFadeTarget[k]))
                reached = true;
        }
        if (reached) {
            mFadeMode = 0;
            for (u32 k = 0; k < 3; ++k) mFadeCurrent[k] = mFadeTarget[k];
        }
        for (f32& v : mFadeCurrent) v = envelopeFadeClamp(v);
    } else if (mFadeMode == 3) {
        bool silent = false;
        for (u32 k = 0; k < 3; ++k) {
            mFadeCurrent[k] += mFadeStep[k] * dt;
            if (mFadeStep[k] < 0.0f && mFadeCurrent[k] <= 0.0f) silent = true;
        }
        if (silent) {
            for (f32& v : mFadeCurrent) v = 0.0f;
            mFadeMode = 0;
            mRequestState = REQ_STOP;
        }
    }
    mVolume = mFadeCurrent[0];
    mSendVolume = mFadeCurrent[1];
    mLfeVolume = mFadeCurrent[2];
}
