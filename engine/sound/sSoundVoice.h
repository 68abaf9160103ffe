#pragma once
// The voices of sSound: one record per sound that plays or is about to, a
// small state machine run by the update thread, the parameter commands that
// change a playing voice, and the handle game code holds.
//
// Life states: 0 idle, 1 playing, 2 paused, 3 pausing (a stream waiting for
// its native voice), 4 stopped (a stream waiting to be released). Request
// states: 0 none, 1 start, 2 stop, 3 pause, 4 resume, 5 prepared.
#include <mutex>

#include "engine/sound/sSound.h"

class sSound::cVoice {
public:
    enum : u32 { LIFE_IDLE = 0, LIFE_PLAYING = 1, LIFE_PAUSED = 2, LIFE_PAUSING = 3, LIFE_STOPPED = 4 };
    enum : s32 { REQ_NONE = 0, REQ_START = 1, REQ_STOP = 2, REQ_PAUSE = 3, REQ_RESUME = 4, REQ_PREPARED = 5 };
    enum : u32 {
        FLAG_STARTED = 1u << 0,
        FLAG_CHANGED = 1u << 1,
        FLAG_AMP_ENV = 1u << 2,
        FLAG_PITCH_ENV = 1u << 3,
        FLAG_FILTER = 1u << 4,
    };
    // Hold bits: the main object's pause and a pause by request.
    enum : u32 { HOLD_MAIN = 1u << 0, HOLD_REQUEST = 1u << 1 };

    cVoice() = default;
    virtual ~cVoice();
    cVoice(const cVoice&) = delete;
    cVoice& operator=(const cVoice&) = delete;

    virtual void play();
    virtual void stop();
    virtual void update();
    virtual void release();

    // Back to the reset state, keeping the index and kind.
    virtual void resetVoice();
    // Active for matching: not idle and not being stopped, or about to start.
    bool isActive() const {
        return (mLifeState != LIFE_IDLE && mRequestState != REQ_STOP) || mRequestState == REQ_START ||
               mRequestState == REQ_PREPARED;
    }
    bool matchesRequest(const cResource* res, s32 no, intptr_t owner) const {
        return (!res || res == mpRequestResource) && (no == -1 || static_cast<u32>(no) == mRequestNo) &&
               (owner == -1 || owner == mOwner);
    }
    bool matchesLink(const LinkFilter& filter) const;
    // The listeners that hear the voice.
    u32 listenerBits() const;
    void computeFrequencyRatio();

    // The positional mix of the three inputs, and the distance/doppler step.
    void mix(f32 main, f32 send, f32 lfe);
    void measure();
    // The full update's mix and hand-over to the native voice.
    void fullUpdate();
    // The base update of every voice.
    void baseUpdate();
    void giveBackSource();
    void setReferences(cResource* request, cResource* source);

    sSound* mpSystem = nullptr;

    u32 mLifeState = 0;
    s32 mRequestState = 0;
    cResource* mpRequestResource = nullptr;  // counted while the voice holds it
    u32 mRequestNo = 0xFFFFFFFFu;
    intptr_t mOwner = -1;
    u32 mLinkMode = 0;
    s32 mLinkId[3] = {};
    u32 mPriority = 0;
    u32 mStealMode = 0;
    u32 mLinkLimit = 0;
    u32 mStartSerial = 0xFFFFFFFFu;
    u32 mCategory = 0;
    KzVector3 mPosition{0, 0, 0, 0};
    f32 mOffset[4] = {};
    f32 mRotation[4] = {0, 0, 0, 1};
    uCoord* mpFollowUnit = nullptr;
    s32 mJointNo = -1;
    f32 mVolume = 1.0f;
    s32 mDirection = -1;
    s32 mPitch = 0;
    f32 mVolumeScale = 1.0f;
    f32 mSendScale = 1.0f;
    f32 mSendVolume = 0.0f;
    u32 mChannels = 0;
    s32 mCurveA = -1, mCurveB = -1;
    s32 mDirectionalCurve = -1;
    u32 mEndMargin = 0;
    u32 mStartFlags = 0;
    u32 mPositionMode = 0;
    f32 mFrequencyRatio = 1.0f;
    Callback mCallback = nullptr;
    u32 mCallbackUser = 0;
    u32 mUserWord[2] = {};
    f32 mGain = 1.0f;
    f32 mSendGain = 1.0f;
    u32 mKind = 0;
    u32 mIndex = 0;
    u32 mStartClock = 0;
    u32 mPauseClock = 0;
    u32 mPausedTotal = 0;
    u32 mStartDelay = 0;
    u32 mFlags = FLAG_CHANGED;
    f32 mFilterFreq = 0, mFilterGain = 0, mFilterQ = 0;
    f32 mFilterCutoff = 0;
    f32 mSendLevel = 0;
    f32 mLfeVolume = 0, mLfeScale = 1.0f;
    u32 mCenterPercent = 100;
    s32 mCurveC = -1;
    s32 mOutputBus = -1;
    s32 mSendBus = -1;
    u32 mListenerMask = 0;
    f32 mDistance[4] = {};
    f32 mOutput[6] = {};
    f32 mMeanGain = 1.0f;
    f32 mChannelGain[6] = {1, 1, 1, 1, 1, 1};
    f32 mListenerGain[4] = {};
    f32 mCurveAValue[4] = {}, mCurveBValue[4] = {}, mCurveCValue[4] = {};
    f32 mLfeSendScale = 1.0f;
    f32 mMeanDistance = 0;
    f32 mDopplerFactor = 0;
    s32 mDopplerCents = 0;
    f32 mSpreadRadius = 0;
    const u8* mpSpeakerSet = nullptr;
    f32 mChannelOutput[6][6] = {};
    f32 mChannelSend[6] = {};
    u16 mAngle[4] = {};
    f32 mEnvGain = 1.0f;
    f32 mEnvPitch = 0;
    f32 mPanOffset = 0;
    f32 mFilterRatio = 1.0f;
    u32 mBusSelect = 0;
    cResource* mpSource = nullptr;  // counted
    NativeVoice* mpNative = nullptr;
    u32 mHold = 0;
    // Set while the voice takes part in the first-pass mix at its start.
    bool mStopRequested = false;
};

class sSound::cSeVoice : public cVoice {
public:
    cSeVoice() { mKind = 0; }
    void play() override;
    void stop() override;
    void update() override;
    void release() override;
    void resetVoice() override;

    // The note of a bank sound: pitch from the note number, then the rest.
    void setupNotePitch(const void* note, u32 noteNumber);
    void setupNote(u32 velocity, u32 noteNumber);
    void stepEnvelopes();
    void releaseNote();
    bool bindNative();
    bool isLeaving() const { return mReleaseRequested || mReleaseRunning; }
    u32 getNoteKind() const { return mNoteWord & 0xF; }
    const void* getNote() const { return mpNote; }

    rSoundBank* mpBank = nullptr;  // counted
    u16 mBankSound = 0;
    u16 mBankVariation = 0;
    const void* mpNote = nullptr;  // the bank entry (bytes)
    u32 mNoteWord = 0xFF0;
    bool mNoteSetUp = false;
    // Note state.
    f32 mNoteGain = 1.0f, mNotePitch = 0, mNotePan = 0, mNoteFilterRatio = 1.0f;
    f32 mAmpValue = 1.0f;
    u32 mAttack = 0, mDecay = 0, mRelease = 0;
    f32 mSustain = 1.0f, mSustainRate = 0;
    f32 mAmpRecip[3] = {1, 1, 1};
    f32 mPitchValue = 0;
    u32 mPitchTime[3] = {};
    f32 mPitchLevel[4] = {};
    f32 mPitchRate = 0;
    f32 mPitchRecip[3] = {1, 1, 1};
    bool mReleaseRequested = false;
    bool mReleaseRunning = false;
    u32 mReleaseClock = 0;
    f32 mAmpAtRelease = 0, mPitchAtRelease = 0;
};

class sSound::cStreamVoice : public cVoice {
public:
    cStreamVoice();
    void play() override;
    void stop() override;
    void update() override;
    void release() override;
    void resetVoice() override;
    void resume();

    // type 5 fade in, 6 fade out, 7/8/9 fade to.
    void startFade(u32 type, u32 time, f32 v1, f32 v2, f32 v3);
    void stepFade();
    // Takes the source, resolves the start point and binds the native voice.
    bool bindSource();
    // The load thread's work on this voice.
    void loadWork();
    const void* getEntry() const;

    std::mutex mLock;
    u32 mFadeMode = 0;
    u32 mFadeTime = 0;
    f32 mFadeTarget[3] = {}, mFadeCurrent[3] = {}, mFadeStep[3] = {};
    u32 mSinceUpdate = 0;
    u32 mLastUpdateClock = 0;
    bool mClockSeen = false;
    u32 mSourceType = 0;
    s32 mStartPoint = -1;
    s32 mStartPointUnit = -1;
    u32 mStartPosition = 0;
    u32 mPlayPosition = 0;
    void* mpSourceRecord = nullptr;  // rSoundStreamRequest::SourceRecord
    u32 mErrorFlags = 0;
    bool mHoldsSource = false;
    bool mFlushed = true;
    bool mStartPending = false;
    bool mStolen = false;
    u32 mEndStatus = 0;
    s32 mPitchShift = 0;
};

class sSound::cPcmVoice : public cVoice {
public:
    cPcmVoice() { mKind = 2; mCategory = 1; }
    void resetVoice() override;
    void update() override {}
    bool bind();

    std::mutex mLock;
    u32 mBitsPerSample = 16;
    u32 mSampleRate = 48000;
    const void* mpPcmOwner = nullptr;
};

// One word: the voice. Game code reads and changes a few of its values.
class sSound::cVoiceHandle {
public:
    cVoiceHandle() = default;
    explicit cVoiceHandle(cVoice* voice) : mpVoice(voice) {}
    cVoice* get() const { return mpVoice; }

    KzVector3 getPosition() const;
    void setVolumeScale(f32 value);
    s32 getUserParameter(u32 index) const;
    u32 getUserWord(u32 index) const;
    void setUserWord(u32 index, u32 value);
    bool isSoundEffect() const;
    u32 getPositionMode() const;

private:
    cVoice* mpVoice = nullptr;
};

// The user parameter of a request entry's three groups: 0-7 4-bit values
// in `word`, 8-11 `bytes`, 12-15 the signed 16-bit values at `shorts`.
s32 soundUserParameter(const u8* word, const u8* bytes, const u8* shorts, u32 index);
