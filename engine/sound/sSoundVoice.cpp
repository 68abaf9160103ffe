#include "engine/sound/sSoundVoice.h"

#include <cmath>

#include "engine/resource/cResource.h"
#include "engine/sound/SoundDataBytes.h"
#include "engine/sound/SoundSourceAccess.h"
#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundNative.h"
#include "platform/win32/Clock.h"

namespace {

SoundSourceInfo voiceSourceInfo(cResource* source) {
    SoundSourceInfo info;
    cSoundSourceAccess* access = cSoundSourceAccess::get();
    if (source && access && !access->describe(source, &info)) info = SoundSourceInfo{};
    return info;
}

f32 voiceClamp(f32 v, f32 lo, f32 hi) {
    if (!(v > lo)) return lo;
    return v > hi ? hi : v;
}

}  // namespace

s32 soundUserParameter(const u8* word, const u8* bytes, const u8* shorts, u32 index) {
    if (index < 8) return static_cast<s32>(nSoundData::getU32(word) >> (4 * index) & 0xF);
    if (index < 12) return bytes[index - 8];
    if (index < 16) return nSoundData::getS16(shorts + 2 * (index - 12));
    return 0;
}

// ---- Base voice ----

sSound::cVoice::~cVoice() {
    if (mpRequestResource) mpRequestResource->release();
    if (mpSource) mpSource->release();
}

void sSound::cVoice::setReferences(cResource* request, cResource* source) {
    if (request) request->addRef();
    if (mpRequestResource) mpRequestResource->release();
    mpRequestResource = request;
    if (source) source->addRef();
    if (mpSource) mpSource->release();
    mpSource = source;
}

void sSound::cVoice::giveBackSource() {
    if (!mpSource) return;
    mpSource->release();
    mpSource = nullptr;
}

void sSound::cVoice::resetVoice() {
    setReferences(nullptr, nullptr);
    mLifeState = LIFE_IDLE;
    mRequestState = REQ_NONE;
    mRequestNo = 0xFFFFFFFFu;
    mOwner = -1;
    mPosition = KzVector3(0, 0, 0, 0);
    for (f32& v : mOffset) v = 0.0f;
    mRotation[0] = mRotation[1] = mRotation[2] = 0.0f;
    mRotation[3] = 1.0f;
    mpFollowUnit = nullptr;
    mJointNo = -1;
    mVolume = 1.0f;
    mDirection = -1;
    mPitch = 0;
    mPriority = 0;
    mStealMode = 0;
    mLinkMode = 0;
    mLinkId[0] = mLinkId[1] = mLinkId[2] = 0;
    mLinkLimit = 0;
    mSendVolume = 0.0f;
    mVolumeScale = mSendScale = mLfeScale = mLfeSendScale = 1.0f;
    mLfeVolume = 0.0f;
    mChannels = 0;
    mCurveA = mCurveB = mCurveC = mDirectionalCurve = -1;
    mEndMargin = 0;
    mStartFlags = 0;
    mPositionMode = 0;
    mFrequencyRatio = 1.0f;
    mCallback = nullptr;
    mCallbackUser = 0;
    mUserWord[0] = mUserWord[1] = 0;
    mGain = mSendGain = 1.0f;
    mStartSerial = 0xFFFFFFFFu;
    mStartClock = 0;
    mStartDelay = 0;
    mPauseClock = 0;
    mPausedTotal = 0;
    mFlags = (mFlags & ~0xFDu) | FLAG_CHANGED;
    mBusSelect &= ~7u;
    mCenterPercent = 100;
    mOutputBus = mSendBus = -1;
    mListenerMask = 0;
    for (u32 j = 0; j < 4; ++j) {
        mDistance[j] = 0.0f;
        mListenerGain[j] = 0.0f;
        mCurveAValue[j] = mCurveBValue[j] = mCurveCValue[j] = 0.0f;
        mAngle[j] = 0;
    }
    for (f32& v : mOutput) v = 0.0f;
    for (f32& v : mChannelGain) v = 1.0f;
    for (auto& row : mChannelOutput)
        for (f32& v : row) v = 0.0f;
    for (f32& v : mChannelSend) v = 0.0f;
    mSendLevel = 0.0f;
    mMeanGain = 1.0f;
    mMeanDistance = 0.0f;
    mDopplerFactor = 0.0f;
    mDopplerCents = 0;
    mSpreadRadius = 0.0f;
    mpSpeakerSet = nullptr;
    mEnvGain = 1.0f;
    mEnvPitch = 0.0f;
    mPanOffset = 0.0f;
    mFilterRatio = 1.0f;
    mFilterFreq = mFilterGain = mFilterQ = mFilterCutoff = 0.0f;
    mpNative = nullptr;
    mHold = 0;
}

u32 sSound::cVoice::listenerBits() const {
    const u32 mask = mListenerMask != 0 ? mListenerMask : (mpSystem ? mpSystem->getActiveListenerMask() : 1u);
    return mask & 0xF;
}

bool sSound::cVoice::matchesLink(const LinkFilter& f) const {
    auto idsMatch = [&]() {
        for (u32 k = 0; k < 3; ++k)
            if (f.id[k] != -1 && f.id[k] != mLinkId[k]) return false;
        return true;
    };
    const bool ownerMatch = f.owner == -1 || f.owner == mOwner;
    if (f.mode == 0 || mLinkMode == 0)
        return (!f.resource || f.resource == mpRequestResource) && idsMatch() && ownerMatch;
    if (f.mode == 2) return idsMatch() && ownerMatch;
    return idsMatch();
}

void sSound::cVoice::computeFrequencyRatio() {
    mFrequencyRatio = std::exp2((static_cast<f32>(mDopplerCents + mPitch) + mEnvPitch) * 0.00083333335f);
}

void sSound::cVoice::play() {
    if (mLifeState != LIFE_IDLE) return;
    if (mpNative) {
        mpNative->applyLevels();
        mpNative->applyFrequency();
    }
    if (mStartFlags != 0) {
        mLifeState = LIFE_PAUSED;
        if (mpNative) mpNative->pause();
        mPauseClock = timeGetTime();
    } else {
        mLifeState = LIFE_PLAYING;
    }
    mStartClock = mpSystem ? mpSystem->getSoundClock() : 0;
}

void sSound::cVoice::stop() {
    if (mLifeState >= LIFE_PLAYING && mLifeState <= LIFE_PAUSING) mLifeState = LIFE_STOPPED;
}

void sSound::cVoice::release() {
    if (mpNative) {
        mpNative->stopAndFlush();
        mpNative->destroySourceVoices();
        mpNative->reset();
    }
    if (mpSource)
        if (cSoundSourceAccess* access = cSoundSourceAccess::get()) access->releaseVoice(mpSource, this);
    resetVoice();
}

void sSound::cVoice::fullUpdate() {
    const f32 category = mpSystem ? mpSystem->getNative()->getCategoryVolume(*mpSystem, mCategory) : 1.0f;
    mix(mVolume * mVolumeScale * category, mSendVolume * mSendScale * category, mLfeVolume * mLfeScale * category);
    computeFrequencyRatio();
    if (mFlags & FLAG_FILTER) mFilterCutoff = mFilterRatio * mFilterFreq;
    if (mpNative) {
        mpNative->takeValues();
        mpNative->applyLevels();
        mpNative->applyFrequency();
        mpNative->applyFilter();
    }
    mFlags &= ~FLAG_CHANGED;
}

void sSound::cVoice::baseUpdate() {
    if (mLifeState == LIFE_IDLE) {
        giveBackSource();
        return;
    }
    if (mLifeState != LIFE_PLAYING && mLifeState != LIFE_PAUSED) return;
    const bool newFrame = !mpSystem || mpSystem->getFrameCounter() != mpSystem->getLastSeenFrame();
    if (!(mFlags & FLAG_CHANGED) && !newFrame) {
        if ((mFlags & FLAG_AMP_ENV) && mpNative) mpNative->applyLevels();
        if (mFlags & FLAG_PITCH_ENV) {
            computeFrequencyRatio();
            if (mpNative) mpNative->applyFrequency();
        }
        return;
    }
    fullUpdate();
}

void sSound::cVoice::update() { baseUpdate(); }

// ---- Sound-effect voice ----

void sSound::cSeVoice::resetVoice() {
    if (mpBank) mpBank->release();
    mpBank = nullptr;
    cVoice::resetVoice();
    mKind = 0;
    mFlags &= ~FLAG_STARTED;
    mReleaseRequested = mReleaseRunning = false;
    mNoteGain = 1.0f;
    mNotePitch = 0.0f;
    mNotePan = 0.0f;
    mNoteFilterRatio = 1.0f;
    mAmpValue = 1.0f;
    mPitchValue = 0.0f;
    mNoteWord = 0xFF0;
    mpNote = nullptr;
    mNoteSetUp = false;
    mBankSound = mBankVariation = 0;
}

void sSound::cSeVoice::play() { cVoice::play(); }

void sSound::cSeVoice::stop() {
    if (mLifeState >= LIFE_PLAYING && mLifeState <= LIFE_PAUSING) {
        mLifeState = LIFE_STOPPED;
        if (mpNative) mpNative->stopAndFlush();
        mLifeState = LIFE_IDLE;
        release();
    } else if (mLifeState == LIFE_IDLE && (mpRequestResource || mpBank || mpSource)) {
        // Taken for a start that has not played yet: nothing sounds, the
        // references go back.
        release();
    }
}

void sSound::cSeVoice::release() { cVoice::release(); }

bool sSound::cSeVoice::bindNative() {
    NativeVoicePool* pool = mpSystem ? mpSystem->getNativePool() : nullptr;
    NativeVoice* native = pool ? pool->get(NativeVoice::KIND_SE, mIndex) : nullptr;
    if (!native) return false;
    mpNative = native;
    if (getNoteKind() != 0) {
        native->bind(this);
        native->prepareNote();
    } else {
        native->bind(this);
        if (voiceSourceInfo(mpSource).decodedWhole) native->playData();
    }
    native->takeValues();
    native->applyFrequency();
    native->applyLevels();
    native->applyFilter();
    return true;
}

void sSound::cSeVoice::update() {
    if (mLifeState == LIFE_PLAYING) {
        if (mFlags & (FLAG_AMP_ENV | FLAG_PITCH_ENV)) {
            stepEnvelopes();
            if (mLifeState != LIFE_PLAYING) return;
            mEnvGain = mNoteGain * mAmpValue;
            mEnvPitch = mNotePitch + mPitchValue;
        }
        mPanOffset = mNotePan;
        mFilterRatio = mNoteFilterRatio;
    }
    baseUpdate();
    if (mLifeState != LIFE_PLAYING || !mpSystem) return;
    const u32 clock = mpSystem->getSoundClock();
    if (!(mFlags & FLAG_STARTED)) {
        if (clock - mStartClock < mStartDelay) return;
        mpSystem->cutOffNotes(this);
        if (bindNative()) {
            mpNative->start();
            mFlags |= FLAG_STARTED;
        } else {
            mLifeState = LIFE_IDLE;
            release();
        }
        return;
    }
    const SoundSourceInfo info = voiceSourceInfo(mpSource);
    if (!info.loops() && (!mpNative || mpNative->isFinished()) && clock - mStartClock > mStartDelay + mEndMargin) {
        mLifeState = LIFE_IDLE;
        release();
    }
}

// ---- Stream voice ----

sSound::cStreamVoice::cStreamVoice() { mKind = 1; }

void sSound::cStreamVoice::resetVoice() {
    cVoice::resetVoice();
    mKind = 1;
    mErrorFlags = 0;
    mEndStatus = 0;
    mFadeMode = 0;
    mFadeTime = 0;
    for (u32 k = 0; k < 3; ++k) mFadeTarget[k] = mFadeCurrent[k] = mFadeStep[k] = 0.0f;
    mCategory = 1;
    mpSourceRecord = nullptr;
    mStartPoint = -1;
    mStartPointUnit = -1;
    mStartPosition = 0;
    mPlayPosition = 0;
    mSinceUpdate = 0;
    mClockSeen = false;
    mStartPending = false;
    mStolen = false;
    mHoldsSource = false;
    mFlushed = true;
    mPitchShift = 0;
}

const void* sSound::cStreamVoice::getEntry() const {
    if (!mpRequestResource || !mpRequestResource->isKindOf(rSoundStreamRequest::DTI)) return nullptr;
    return static_cast<const rSoundStreamRequest*>(mpRequestResource)->getRequest(mRequestNo);
}

void sSound::cStreamVoice::play() {
    if (mLifeState != LIFE_IDLE || !mpSourceRecord) return;
    if (NativeVoicePool* pool = mpSystem ? mpSystem->getNativePool() : nullptr) {
        mpNative = pool->get(NativeVoice::KIND_STREAM, mIndex);
        if (mpNative) {
            mpNative->applyLevels();
            mpNative->applyFrequency();
        }
    }
    cVoice::play();
    if (mLifeState == LIFE_PLAYING) mStartPending = false;
}

void sSound::cStreamVoice::resume() {
    if (mLifeState != LIFE_PAUSED) return;
    if (mpNative) {
        mpNative->applyLevels();
        mpNative->applyFrequency();
        mpNative->applyFilter();
    }
    mLifeState = LIFE_PLAYING;
    if (mpNative) mpNative->resume();
    mPausedTotal += timeGetTime() - mPauseClock;
    mStartPending = false;
}

void sSound::cStreamVoice::stop() {
    if (mLifeState < LIFE_PLAYING || mLifeState > LIFE_PAUSING) {
        if (mLifeState == LIFE_IDLE && mpRequestResource) release();
        return;
    }
    mLifeState = LIFE_STOPPED;
    for (f32& v : mOutput) v = 0.0f;
    for (auto& row : mChannelOutput)
        for (f32& v : row) v = 0.0f;
    if (mpNative) {
        mpNative->takeValues();
        mpNative->applyLevels();
    }
}

void sSound::cStreamVoice::release() {
    cVoice::release();
    mLifeState = LIFE_IDLE;
}

bool sSound::cStreamVoice::bindSource() {
    auto* record = static_cast<rSoundStreamRequest::SourceRecord*>(mpSourceRecord);
    cResource* source = record ? rSoundStreamRequest::getSource(record) : nullptr;
    if (!source) {
        mErrorFlags |= 1;
        return false;
    }
    source->addRef();
    if (mpSource) mpSource->release();
    mpSource = source;
    const SoundSourceInfo info = voiceSourceInfo(source);
    if (info.channels) mChannels = info.channels;
    if (mStartPoint != -1)
        if (cSoundSourceAccess* access = cSoundSourceAccess::get())
            mStartPosition = access->resolveStartPoint(source, static_cast<u32>(mStartPointUnit), mStartPoint);
    mPlayPosition = mStartPosition;
    if (NativeVoicePool* pool = mpSystem ? mpSystem->getNativePool() : nullptr) {
        mpNative = pool->get(NativeVoice::KIND_STREAM, mIndex);
        if (mpNative) {
            mpNative->bind(this);
            mpNative->takeValues();
            mpNative->applyLevels();
            mpNative->applyFrequency();
            mpNative->applyFilter();
        }
    }
    mFlushed = false;
    return true;
}

void sSound::cStreamVoice::loadWork() {
    if (mLifeState >= LIFE_PLAYING && mLifeState <= LIFE_PAUSING && !(mErrorFlags & 1)) {
        if (!mpSource && !bindSource()) return;
        if (!mpNative) return;
        if (!mpNative->isPrepared()) {
            if (!mHoldsSource) {
                if (!mpNative->openSource()) {
                    mErrorFlags |= 1;
                    return;
                }
                mHoldsSource = true;
            }
            mpNative->prepare();
        }
        mpNative->fill();
    } else if (mLifeState == LIFE_STOPPED && !mFlushed) {
        if (mpNative) mpNative->stopAndFlush();
        mFlushed = true;
    }
    if (mEndStatus == 1) {
        if (mpNative && mHoldsSource) mpNative->closeSource();
        mHoldsSource = false;
        mEndStatus = 2;
    }
}

void sSound::cStreamVoice::update() {
    if (!mpSystem) return;
    const u32 clock = mpSystem->getSoundClock();
    const bool deviceUp = mpSystem->getNative()->isDeviceUp();
    if ((mErrorFlags & 1) && mEndStatus == 0) mEndStatus = mHoldsSource ? 1 : 2;
    if (mLifeState == LIFE_PLAYING) {
        if (mFlags & FLAG_STARTED) {
            if (mpNative) mpNative->trackPosition();
            if ((!mpNative || mpNative->isFinished()) && clock - mStartClock > mStartDelay + mEndMargin) stop();
            if (mFlushed && mEndStatus == 0) mEndStatus = 1;
        } else if (clock - mStartClock >= mStartDelay && (!mpNative || mpNative->isPrepared())) {
            if (mpNative) mpNative->start();
            mFlags |= FLAG_STARTED;
            mLastUpdateClock = clock;
            mClockSeen = true;
        }
    }
    if (mLifeState == LIFE_STOPPED) {
        // Without a device the load thread skips the voice: nobody would
        // flush and close it, so the update ends it here.
        if (!deviceUp) {
            release();
            return;
        }
        if (mFlushed && mEndStatus == 0) mEndStatus = 1;
        if (mEndStatus == 2) {
            release();
            return;
        }
    }
    if (mLifeState == LIFE_PAUSING) {
        if (!mpNative || mpNative->isPrepared()) {
            mLifeState = LIFE_PAUSED;
            mPauseClock = clock;
        }
        if (mEndStatus == 2) {
            release();
            return;
        }
    }
    if (mLifeState == LIFE_PLAYING || mLifeState == LIFE_PAUSED) {
        mSinceUpdate = mClockSeen ? clock - mLastUpdateClock : 0;
        mLastUpdateClock = clock;
        mClockSeen = true;
        if (mLifeState == LIFE_PLAYING && (mFlags & FLAG_STARTED)) {
            const bool running = mFadeMode != 0;
            if (running) stepFade();
            if (running)
                mFlags |= FLAG_AMP_ENV | FLAG_CHANGED;
            else
                mFlags &= ~FLAG_AMP_ENV;
        }
    }
    if (mEndStatus == 2) {
        release();
        return;
    }
    baseUpdate();
}

// ---- PCM voice ----

void sSound::cPcmVoice::resetVoice() {
    cVoice::resetVoice();
    mKind = 2;
    mBitsPerSample = 16;
    mSampleRate = 48000;
    mCategory = 1;
}

bool sSound::cPcmVoice::bind() {
    resetVoice();
    NativeVoicePool* pool = mpSystem ? mpSystem->getNativePool() : nullptr;
    NativeVoice* native = pool ? pool->get(NativeVoice::KIND_PCM, 0) : nullptr;
    if (!native) return false;
    native->reset();
    native->bind(this);
    mpNative = native;
    return true;
}

// ---- Parameter commands ----

void sSound::applyVoiceCommand(cVoice* v, u32 code, const Params& p) {
    if (!v) return;
    const f32 f0 = p.w[0].f;
    const s32 i0 = p.w[0].i;
    const bool notStarted = !(v->mFlags & cVoice::FLAG_STARTED);
    const bool idle = v->mLifeState == cVoice::LIFE_IDLE;
    cStreamVoice* stream = v->mKind == 1 ? static_cast<cStreamVoice*>(v) : nullptr;
    switch (code) {
        case 0: v->mPosition = KzVector3(p.w[0].f, p.w[1].f, p.w[2].f, 0.0f); break;
        case 1: v->mVolume = f0; break;
        case 2: v->mVolume *= f0; break;
        case 3: v->mVolumeScale = f0; break;
        case 4:
        case 23: v->mSendVolume = f0; break;
        case 5: v->mSendVolume *= f0; break;
        case 6: v->mSendScale = f0; break;
        case 7: v->mDirection = i0; break;
        case 8: v->mDirection += i0; break;
        case 9: v->mPitch = i0; break;
        case 10: v->mPitch += i0; break;
        case 11: v->mListenerMask = 1u << (p.w[0].u & 31); break;
        case 12: v->mListenerMask = p.w[0].u; break;
        case 13:
            // Read as unsigned: a negative index must not reach before the words.
            if (p.w[0].u < 2) v->mUserWord[p.w[0].u] = p.w[1].u;
            break;
        case 14:
            if (notStarted && idle && v->mRequestState != cVoice::REQ_PREPARED) v->mStartDelay = p.w[0].u;
            break;
        case 15: v->mGain = f0; break;
        case 16: v->mSendGain = f0; break;
        case 17: v->mPriority = p.w[0].u; break;
        case 18: v->mStealMode = p.w[0].u; break;
        case 19:
            for (u32 k = 0; k < 4; ++k) v->mRotation[k] = p.w[k].f;
            break;
        case 20: v->mpFollowUnit = p.unit; break;
        case 21:
            if (stream && idle) stream->mStartPosition = stream->mPlayPosition = p.w[0].u;
            break;
        case 22:
            if (stream && idle) {
                stream->mStartPoint = i0;
                stream->mStartPointUnit = static_cast<s32>(p.w[1].u & 0xFFFF);
            }
            break;
        case 24:
            if (v->mKind == 0) static_cast<cSeVoice*>(v)->mNoteFilterRatio = std::exp2(f0);
            break;
        case 25:
            for (u32 k = 0; k < 4; ++k) v->mOffset[k] = p.w[k].f;
            break;
        case 26: v->mCurveA = i0; break;
        case 27: v->mCurveB = i0; break;
        case 28: v->mDirectionalCurve = i0; break;
        case 29:
            if (notStarted && idle) v->mBusSelect = (v->mBusSelect & ~7u) | (p.w[0].u & 7);
            break;
        case 30:
            if (notStarted && idle) v->mOutputBus = i0;
            break;
        case 31: v->mVolume = v->mSendVolume = v->mLfeVolume = f0; break;
        case 32:
            v->mVolume *= f0;
            v->mSendVolume *= f0;
            v->mLfeVolume *= f0;
            break;
        case 33: v->mVolumeScale = v->mSendScale = v->mLfeScale = f0; break;
        case 34: break;
        case 35: v->mLfeVolume = f0; break;
        case 36: v->mLfeVolume *= f0; break;
        case 37: v->mLfeScale = f0; break;
        case 38: v->mCurveC = i0; break;
        case 39:
            if (idle) v->mSendBus = i0;
            break;
        case 40: v->mDopplerFactor = f0; break;
        case 41:
            if (p.w[0].u < 6) v->mChannelGain[p.w[0].u] = p.w[1].f;
            break;
        case 42:
            if (stream && idle) stream->mPitchShift = i0;
            break;
        default: break;
    }
    v->mSendVolume = voiceClamp(v->mSendVolume, 0.0f, VOLUME_MAX);
    v->mLfeVolume = voiceClamp(v->mLfeVolume, 0.0f, VOLUME_MAX);
    if (static_cast<s32>(v->mListenerMask) >= 16) v->mListenerMask = 0;
    // A negative mask keeps the four listener bits only.
    if (static_cast<s32>(v->mListenerMask) < 0) v->mListenerMask &= 0xF;
    if (v->mOutputBus < -1 || v->mOutputBus > 3) v->mOutputBus = -1;
    if (v->mSendBus < -1 || v->mSendBus > 3) v->mSendBus = -1;
    if ((v->mBusSelect & 7) >= 4) v->mBusSelect &= ~7u;
    v->mDopplerFactor = voiceClamp(v->mDopplerFactor, 0.0f, 40.0f);
    if (v->mPriority > 127) v->mPriority = 127;
    if (v->mStealMode != 0) v->mStealMode = 1;
    v->mFlags |= cVoice::FLAG_CHANGED;
}

// ---- Handle ----

KzVector3 sSound::cVoiceHandle::getPosition() const {
    if (!mpVoice) return KzVector3(0, 0, 0, 0);
    return KzVector3(mpVoice->mPosition.x, mpVoice->mPosition.y, mpVoice->mPosition.z, 0.0f);
}

void sSound::cVoiceHandle::setVolumeScale(f32 value) {
    if (mpVoice) mpVoice->mVolumeScale = value;
}

s32 sSound::cVoiceHandle::getUserParameter(u32 index) const {
    if (!mpVoice || index >= 16 || !mpVoice->mpRequestResource) return 0;
    if (mpVoice->mKind == 0 && mpVoice->mpRequestResource->isKindOf(rSoundRequest::DTI)) {
        const auto* e = static_cast<const rSoundRequest*>(mpVoice->mpRequestResource)->getEntry(mpVoice->mRequestNo);
        return e ? soundUserParameter(e->getBytes() + 68, e->getBytes() + 72, e->getBytes() + 76, index) : 0;
    }
    if (mpVoice->mKind == 1 && mpVoice->mpRequestResource->isKindOf(rSoundStreamRequest::DTI)) {
        const auto* r =
            static_cast<const rSoundStreamRequest*>(mpVoice->mpRequestResource)->getRequest(mpVoice->mRequestNo);
        return r ? soundUserParameter(r->getBytes() + 76, r->getBytes() + 80, r->getBytes() + 84, index) : 0;
    }
    return 0;
}

u32 sSound::cVoiceHandle::getUserWord(u32 index) const { return mpVoice && index < 2 ? mpVoice->mUserWord[index] : 0; }

void sSound::cVoiceHandle::setUserWord(u32 index, u32 value) {
    if (mpVoice && index < 2) mpVoice->mUserWord[index] = value;
}

bool sSound::cVoiceHandle::isSoundEffect() const { return mpVoice && mpVoice->mKind == 0; }

u32 sSound::cVoiceHandle::getPositionMode() const { return mpVoice ? mpVoice->mPositionMode : 0; }
