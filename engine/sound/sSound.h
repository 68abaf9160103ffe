#pragma once
// sSound: the sound system. Game code queues requests in two rings (sound
// effects and streams); each frame move() publishes them, and the update
// thread (every 5 ms) dispatches them to the 137 voices (128 sound-effect,
// 8 stream, 1 PCM), mixes every voice against up to four listeners and
// drives the native voices. The load thread (every 50 ms) reads ahead for
// the stream voices. Both threads run their steps through the native layer,
// so a native layer of a test can hold them on a gate.
//
// Besides, the PCM voice: one owner at a time (the movie player, the voice
// chat) opens it, writes PCM data into its ring and starts it; calls of any
// other owner change nothing.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzRandom.h"
#include "engine/system/cSystem.h"

class cResource;
class KzThread;
class rSoundBank;
class rSoundCurveSet;
class rSoundDirectionalSet;
class rSoundEQ;
class rSoundRequest;
class rSoundReverb;
class rSoundStreamRequest;
class uCoord;

class sSound : public cSystem {
    KZ_DTI_DECLARE(sSound)
public:
    class NativeSystem;
    class NativeSystemXAudio2;
    class NativeVoice;
    class NativeVoicePool;
    class cVoice;
    class cSeVoice;
    class cStreamVoice;
    class cPcmVoice;
    class cVoiceHandle;
    class ReverbApplier;
    class EqApplier;

    static constexpr u32 SE_VOICE_NUM = 128;
    static constexpr u32 STREAM_VOICE_NUM = 8;
    static constexpr u32 SE_RING_SIZE = 128;
    static constexpr u32 STREAM_RING_SIZE = 32;
    static constexpr u32 LISTENER_NUM = 4;
    static constexpr u32 EQ_NUM = 9;
    static constexpr f32 VOLUME_MAX = 1.9953f;
    static constexpr f32 DOWNMIX_DEFAULT = 0.70794576f;
    static constexpr u32 VARIATION_HISTORY = 16;

    enum Command : u32 { CMD_PLAY = 1, CMD_STOP = 3, CMD_PAUSE = 4, CMD_RESUME = 5, CMD_PARAM = 6 };
    using Callback = void (*)(cVoiceHandle handle, u32 user);

    // A request's five words: a play's position (x, y, z), attached unit and
    // joint; a parameter's values from the first word on.
    struct Params {
        union Word {
            f32 f;
            s32 i;
            u32 u;
        } w[5];
        uCoord* unit;  // the attached unit of a play (the fourth word)
    };
    struct Request {
        cResource* resource = nullptr;
        s32 requestNo = -1;
        intptr_t owner = -1;
        u32 command = 0;
        u32 subcommand = 0;
        Params params{};
        Callback callback = nullptr;
        u32 user = 0;
        bool links = false;
        bool holdsReference = false;  // the resource is counted while queued
    };

    struct Listener {
        KzMatrix matrix;
        KzMatrix inverse;
    };

    // The native layer on the mixer graph (NativeSystemXAudio2).
    sSound();
    // Takes `native` (null: the default); a test passes a layer of its own.
    explicit sSound(NativeSystem* native);
    ~sSound() override;

    static sSound* getInstance() { return spInstance; }

    // ---- Frame operations ----
    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    void move() override;
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;
    // Ends the threads and the native layer; runs once.
    void releaseAll();
    void reset();
    void stopAllVoices();
    void pauseAll();
    void resumeAll();

    // ---- Volumes ----
    void setTotalMasterVol(f32 value, bool isDecibel) { mMasterVol[0] = volumeLaw(value, isDecibel); }
    void setSeMasterVol(f32 value, bool isDecibel) { mMasterVol[1] = volumeLaw(value, isDecibel); }
    void setBgmMasterVol(f32 value, bool isDecibel) { mMasterVol[2] = volumeLaw(value, isDecibel); }
    void setEnvMasterVol(f32 value, bool isDecibel) { mMasterVol[3] = volumeLaw(value, isDecibel); }
    void setVoiceMasterVol(f32 value, bool isDecibel) { mMasterVol[4] = volumeLaw(value, isDecibel); }
    void setSystemMasterVol(f32 value, bool isDecibel) { mMasterVol[5] = volumeLaw(value, isDecibel); }
    void setEventMasterVol(f32 value, bool isDecibel) { mMasterVol[6] = volumeLaw(value, isDecibel); }
    // 0 total, 1 sound effects, 2 BGM, 3 environment, 4 voice, 5 system, 6 event.
    f32 getMasterVol(u32 index) const { return index < 7 ? mMasterVol[index] : 0.0f; }
    // Total times the category's master volume; 0 for a category above 5.
    f32 getCategoryVolume(u32 category) const;
    // Decibels (-96 or less silent) or linear, clamped to 0..VOLUME_MAX.
    static f32 volumeLaw(f32 value, bool isDecibel);
    static f32 toDecibel(f32 linear);

    // ---- Listeners ----
    bool setListener(const KzMatrix& matrix, u32 index);
    bool setActiveListeners(const KzMatrix& matrix);
    const KzMatrix& getListener(u32 index) const { return mListeners[index & 3].matrix; }
    const Listener& getListenerRecord(u32 index) const { return mListeners[index & 3]; }
    bool isListenerActive(u32 index) const { return index < LISTENER_NUM && (mActiveListenerMask >> index & 1); }
    u32 getActiveListenerMask() const { return mActiveListenerMask; }

    // ---- Speaker layout and down-mix ----
    void setSpeakerAngles(f32 leftFront, f32 rightFront, f32 leftRear, f32 rightRear);
    void setDefaultAngles() { setSpeakerAngles(0.25f, 0.25f, 0.75f, 0.75f); }
    void setItuAngles() { setSpeakerAngles(0.1666667f, 0.1666667f, 0.611111f, 0.611111f); }
    // Circle steps of the four speakers: 0 LF, 1 RF, 2 LR, 3 RR.
    s32 getSpeakerStep(u32 speaker) const { return mSpeakerStep[speaker & 3]; }
    f32 getSpeakerAngle(u32 speaker) const { return mSpeakerAngle[speaker & 3]; }
    // 0 centre, 1 LFE, 2 LS, 3 RS; decibels; ignored while EditEnable is off.
    void setDownMixGainDb(u32 which, f32 db);
    f32 getDownMixGainDb(u32 which) const;
    f32 getDownMixGain(u32 which) const { return mDownMix[which & 3]; }
    void setDefaultGain();
    void setEditEnable(bool on) { mEditEnable = on; }
    bool isStereoLFE() const { return mIsStereoLFE; }
    void setStereoLFE(bool on) { mIsStereoLFE = on; }
    bool isCorrectVolume() const { return mCorrectVolume; }
    void setCorrectVolume(bool on) { mCorrectVolume = on; }
    f32 getSonicSpeed() const { return mSonicSpeed; }
    void setSonicSpeed(f32 speed) { mSonicSpeed = speed; }
    f32 getDopplerMasterScaler() const { return mDopplerMasterScaler; }
    void setDopplerMasterScaler(f32 value);
    f32 getPitchOffset(u32 which) const { return mPitchOffset[which & 1]; }

    // ---- Resources and settings ----
    void setCurveSet(rSoundCurveSet* set);
    void setDirectionalSet(rSoundDirectionalSet* set);
    void setReverb(rSoundReverb* reverb);
    void setEq(rSoundEQ* eq);
    rSoundCurveSet* getCurveSet() const { return mpCurveSet; }
    rSoundDirectionalSet* getDirectionalSet() const { return mpDirectionalSet; }
    rSoundReverb* getReverb() const { return mpReverb; }
    rSoundEQ* getEq() const { return mpEq; }
    void setReverbSetting(s32 id, u32 listener, u32 time);
    EqApplier* setEqSetting(s32 id, u32 time);

    // ---- Requests: sound effects ----
    void requestSe(rSoundRequest* res, s32 no, intptr_t owner, Callback cb = nullptr, u32 user = 0);
    void requestSePos(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, Callback cb = nullptr,
                      u32 user = 0);
    void requestSePosDir(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, const f32 quat[4],
                         Callback cb = nullptr, u32 user = 0);
    void requestSeJoint(rSoundRequest* res, s32 no, intptr_t owner, uCoord* unit, s32 joint, Callback cb = nullptr,
                        u32 user = 0);
    void setSePosition(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, bool links);
    void setSeVolumeScale(rSoundRequest* res, s32 no, intptr_t owner, f32 value, bool links);
    void setSePitch(rSoundRequest* res, s32 no, intptr_t owner, s32 cents, bool links);
    void addSePitch(rSoundRequest* res, s32 no, intptr_t owner, s32 cents, bool links);
    void setSeOffset(rSoundRequest* res, s32 no, intptr_t owner, const f32 offset[4], bool links);
    void stopSe(rSoundRequest* res, s32 no, intptr_t owner, bool links);
    void releaseSe(rSoundRequest* res, s32 no, intptr_t owner, bool links);
    void pauseSe(rSoundRequest* res, s32 no, intptr_t owner, bool links);
    void resumeSe(rSoundRequest* res, s32 no, intptr_t owner, bool links);
    void stopSeNow(rSoundRequest* res, s32 no, intptr_t owner, bool links);

    // ---- Requests: streams ----
    void requestStream(rSoundStreamRequest* res, s32 no, intptr_t owner, Callback cb = nullptr, u32 user = 0);
    void requestStreamPos(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos,
                          Callback cb = nullptr, u32 user = 0);
    void requestStreamPosDir(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos,
                             const f32 quat[4], Callback cb = nullptr, u32 user = 0);
    void requestStreamJoint(rSoundStreamRequest* res, s32 no, intptr_t owner, uCoord* unit, s32 joint,
                            Callback cb = nullptr, u32 user = 0);
    void setStreamPosition(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos, bool links);
    void setStreamVolume(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value, bool links, bool isDecibel);
    void setStreamVolumeFactor(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value, bool links);
    void setStreamVolumeScale(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value, bool links);
    void setStreamPitch(rSoundStreamRequest* res, s32 no, intptr_t owner, s32 cents, bool links);
    void addStreamPitch(rSoundStreamRequest* res, s32 no, intptr_t owner, s32 cents, bool links);
    void setStreamStartPosition(rSoundStreamRequest* res, s32 no, intptr_t owner, u32 position, bool links);
    void setStreamOffset(rSoundStreamRequest* res, s32 no, intptr_t owner, const f32 offset[4], bool links);
    void stopStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    void pauseStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    void resumeStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    void stopStreamNow(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    u32 getStreamPosition(rSoundStreamRequest* res, s32 no, intptr_t owner) const;

    // Queues a filled record; false when the ring was full (the request is dropped).
    bool queueSeRequest(const Request& request);
    bool queueStreamRequest(const Request& request);
    void discardSeRequests();
    void discardStreamRequests();
    void dispatchRequests();
    // Requests waiting in a ring (queued, not yet dispatched).
    u32 getSeQueued() const;
    u32 getStreamQueued() const;
    // A copy of the i-th request waiting in a ring, oldest first; false past them.
    bool peekQueued(bool stream, u32 i, Request* out) const;

    // One parameter command on a voice, then the voice's limits.
    static void applyVoiceCommand(cVoice* voice, u32 code, const Params& params);

    // ---- Voice selection ----
    u32 findSeRequest(const cResource* res, s32 no, intptr_t owner) const;
    u32 findRequest(const cResource* res, s32 no, intptr_t owner) const;
    cStreamVoice* findNewestStream(const cResource* res, s32 no, intptr_t owner) const;
    bool isSeRequestLooping(const rSoundRequest* res, s32 no) const;
    bool isStreamRequestLooping(const rSoundStreamRequest* res, s32 no) const;
    s32 getSeUserParameter(const rSoundRequest* res, s32 no, u32 index) const;
    s32 getStreamUserParameter(const rSoundStreamRequest* res, s32 no, u32 index) const;
    // A link filter: the entry's mode and ids with a resource and an owner.
    struct LinkFilter {
        const cResource* resource = nullptr;
        u32 mode = 0;
        s32 id[3] = {-1, -1, -1};
        intptr_t owner = -1;
    };
    cSeVoice* findSeVictim(const LinkFilter& filter, bool includeLeaving) const;
    cStreamVoice* findStreamVictim(const LinkFilter& filter, bool includeLeaving) const;
    void stopSeByLink(const LinkFilter& filter, u32 mode);
    void stopStreamByLink(const LinkFilter& filter, u32 fadeTime, bool leave);
    void pauseStreamByLink(const LinkFilter& filter);
    void resumeStreamByLink(const LinkFilter& filter);
    // Fade values: percentages for type 9, else decibels.
    void fadeStreamByLink(const LinkFilter& filter, u32 type, u32 time, const f32 values[3]);
    void cutOffNotes(const cSeVoice* starting);

    // ---- Voices ----
    cSeVoice& getSeVoice(u32 index);
    cStreamVoice& getStreamVoice(u32 index);
    cPcmVoice& getPcmVoice();
    u32 getSoundClock() const { return mSoundClock.load(std::memory_order_relaxed); }
    u32 getFrameCounter() const { return mFrameCounter; }
    u32 getLastSeenFrame() const { return mLastSeenFrame; }
    f32 getFrameTime() const { return mFrameTime; }
    u32 getStartSerial() const { return mStartSerial; }
    bool isPaused() const { return mPaused; }
    NativeSystem* getNative() const { return mpNative.get(); }
    NativeVoicePool* getNativePool() const { return mpNativePool.get(); }
    u32 getSeLinkMax() const { return mSeLinkMax; }
    void setSeLinkMax(u32 n) { mSeLinkMax = n; }
    u32 getStreamLinkMax() const { return mStreamLinkMax; }
    void setStreamLinkMax(u32 n) { mStreamLinkMax = n; }
    KzRandom& getRandom() { return mRandom; }
    // The frame rate and delta time the measure step reads.
    f32 getFps() const;
    f32 getDeltaTime() const;

    // ---- Passes (the native layer's thread steps call them) ----
    // One update pass: try the work lock, advance the clock, dispatch.
    bool updatePass();
    // One load pass over the stream voices.
    void loadPass();
    // Set while the threads are being stopped: a gate that waits returns.
    bool isStopping() const { return mStopping.load(); }
    std::recursive_mutex& getWorkLock() { return mWorkLock; }
    std::mutex& getGraphLock() { return mGraphLock; }

    // ---- Positional mixing helpers ----
    static u16 getListenerAngle(const Listener& listener, const KzVector3& position);
    // Pan record: FL, FR, C, LFE, LS, RS.
    void panBetweenSpeakers(f32 pan[6], s32 step) const;
    void spreadPan(f32 pan[6], f32 x, s32 step) const;
    void correctVolume(f32 pan[6], u32 centrePercent, f32 x) const;
    static void applyCentrePercent(f32 pan[6], u32 centrePercent);
    static f32 boost(u32 index);

    // ---- The PCM voice ----
    // An owner opens the voice and repeats its id in every later call; calls
    // of any other owner change nothing (and answer as noted).
    void openPcm(const void* owner, u32 bitsPerSample);
    // True for another owner; false while the voice has no native voice.
    bool isPcmQueueBelow(const void* owner, u32 buffers);
    void setPcmChannels(const void* owner, u32 channels);
    void setPcmVolume(const void* owner, f32 value, bool isDecibel);
    void startPcm(const void* owner);
    void stopPcm(const void* owner);
    void writePcm(const void* owner, const void* data, u32 bytes);
    void clearPcmAhead(const void* owner);
    // False for another owner.
    bool isPcmPlaying(const void* owner);

    // ---- Bank variation history ----
    void recordVariation(const void* bank, u16 soundNo, u32 variation);
    // Searches the newest 15 records, newest first; false when none matches.
    bool findLastVariation(const void* bank, u16 soundNo, u32* variation) const;
    void clearVariationHistory();
    // Takes (bank, sound) out of the history and pushes it as the newest.
    void pushVariation(const void* bank, u16 soundNo, u32 variation);

private:
    friend class cVoice;
    friend class cSeVoice;
    friend class cStreamVoice;

    void construct(NativeSystem* native);
    void discardRing(bool stream);
    // Dispatch of one record of each ring.
    void handleSe(const Request& request, u32 batchBegin, u32 batchEnd);
    void handleStream(const Request& request, u32 batchBegin, u32 batchEnd);
    void startSeNote(const Request& request, const void* entry, const void* note, u32 variation, bool firstNote,
                     u32 batchBegin, u32 batchEnd);
    void startStreamVoice(const Request& request, const void* entry, u32 batchBegin, u32 batchEnd);
    cSeVoice* allocateSeVoice(u32 priority, u32 stealMode);
    cStreamVoice* allocateStreamVoice(u32 priority, u32 stealMode);
    void catchUpParameters(cVoice* voice, bool stream, const Request& play, u32 batchBegin, u32 batchEnd);
    void waitStreamIdle(cStreamVoice* voice);
    void runVoiceRequests();
    // Walks a request's link chain, calling `fn` with each number.
    template <class Fn>
    void walkChain(const cResource* resource, bool stream, s32 first, bool links, Fn fn) const;

    static sSound* spInstance;

    std::unique_ptr<NativeSystem> mpNative;
    std::unique_ptr<NativeVoicePool> mpNativePool;
    bool mReleased = false;
    std::atomic<bool> mStopping{false};
    u32 mTimerLast = 0;

    std::unique_ptr<cSeVoice[]> mpSeVoices;
    std::unique_ptr<cStreamVoice[]> mpStreamVoices;
    std::unique_ptr<cPcmVoice> mpPcmVoice;

    Request mSeRing[SE_RING_SIZE];
    Request mStreamRing[STREAM_RING_SIZE];
    mutable std::mutex mSeRingLock;
    mutable std::mutex mStreamRingLock;
    mutable std::mutex mSePublishLock;
    mutable std::mutex mStreamPublishLock;
    std::mutex mGraphLock;
    u32 mSeVoiceNum = SE_VOICE_NUM;
    u32 mStreamVoiceNum = STREAM_VOICE_NUM;
    u32 mSeLinkMax = 127;
    u32 mStreamLinkMax = 7;
    u32 mSeRead = 0, mSeWrite = 0, mSePublished = 0;
    u32 mStreamRead = 0, mStreamWrite = 0, mStreamPublished = 0;

    f32 mMasterVol[7] = {1, 1, 1, 1, 1, 1, 1};
    Listener mListeners[LISTENER_NUM];
    bool mCorrectVolume = true;
    u32 mActiveListenerMask = 1;
    f32 mSpeakerAngle[4] = {};  // LF, RF, LR, RR in half turns
    s32 mSpeakerStep[4] = {};
    bool mEditEnable = true;
    f32 mDownMix[4] = {DOWNMIX_DEFAULT, DOWNMIX_DEFAULT, DOWNMIX_DEFAULT, DOWNMIX_DEFAULT};
    f32 mSonicSpeed = 340029.0f;
    f32 mDopplerMasterScaler = 1.0f;
    f32 mFrameTime = 1.0f;
    u32 mFrameCounter = 0;
    u32 mLastSeenFrame = 0xFFFFFFFFu;
    std::atomic<u32> mSoundClock{0};
    u32 mStartSerial = 0;
    bool mPaused = false;
    bool mIsStereoLFE = false;
    f32 mPitchOffset[2] = {};
    std::unique_ptr<KzThread> mpUpdateThread;
    std::unique_ptr<KzThread> mpLoadThread;
    std::recursive_mutex mWorkLock;
    KzRandom mRandom;

    rSoundCurveSet* mpCurveSet = nullptr;
    rSoundDirectionalSet* mpDirectionalSet = nullptr;
    rSoundReverb* mpReverb = nullptr;
    rSoundEQ* mpEq = nullptr;
    std::unique_ptr<ReverbApplier> mpReverbAppliers[LISTENER_NUM];
    std::unique_ptr<EqApplier> mpEqAppliers[EQ_NUM];


    struct VariationRecord {
        const void* bank = nullptr;
        u16 soundNo = 0;
        u32 variation = 0;
    };
    mutable std::mutex mVariationLock;
    VariationRecord mVariations[VARIATION_HISTORY];
    u32 mVariationNext = 0;

    // Property accessors (volumes and down-mix gains in decibels).
    f32 propTotal() const { return toDecibel(mMasterVol[0]); }
    void propSetTotal(f32 v) { mMasterVol[0] = volumeLaw(v, true); }
    f32 propSe() const { return toDecibel(mMasterVol[1]); }
    void propSetSe(f32 v) { mMasterVol[1] = volumeLaw(v, true); }
    f32 propBgm() const { return toDecibel(mMasterVol[2]); }
    void propSetBgm(f32 v) { mMasterVol[2] = volumeLaw(v, true); }
    f32 propEnv() const { return toDecibel(mMasterVol[3]); }
    void propSetEnv(f32 v) { mMasterVol[3] = volumeLaw(v, true); }
    f32 propVoice() const { return toDecibel(mMasterVol[4]); }
    void propSetVoice(f32 v) { mMasterVol[4] = volumeLaw(v, true); }
    f32 propSystem() const { return toDecibel(mMasterVol[5]); }
    void propSetSystem(f32 v) { mMasterVol[5] = volumeLaw(v, true); }
    f32 propEvent() const { return toDecibel(mMasterVol[6]); }
    void propSetEvent(f32 v) { mMasterVol[6] = volumeLaw(v, true); }
    f32 propLF() const { return mSpeakerAngle[0]; }
    void propSetLF(f32 v) { setSpeakerAngles(v, mSpeakerAngle[1], mSpeakerAngle[2], mSpeakerAngle[3]); }
    f32 propRF() const { return mSpeakerAngle[1]; }
    void propSetRF(f32 v) { setSpeakerAngles(mSpeakerAngle[0], v, mSpeakerAngle[2], mSpeakerAngle[3]); }
    f32 propLR() const { return mSpeakerAngle[2]; }
    void propSetLR(f32 v) { setSpeakerAngles(mSpeakerAngle[0], mSpeakerAngle[1], v, mSpeakerAngle[3]); }
    f32 propRR() const { return mSpeakerAngle[3]; }
    void propSetRR(f32 v) { setSpeakerAngles(mSpeakerAngle[0], mSpeakerAngle[1], mSpeakerAngle[2], v); }
    f32 propCenter() const { return getDownMixGainDb(0); }
    void propSetCenter(f32 v) { setDownMixGainDb(0, v); }
    f32 propLfe() const { return getDownMixGainDb(1); }
    void propSetLfe(f32 v) { setDownMixGainDb(1, v); }
    f32 propLs() const { return getDownMixGainDb(2); }
    void propSetLs(f32 v) { setDownMixGainDb(2, v); }
    f32 propRs() const { return getDownMixGainDb(3); }
    void propSetRs(f32 v) { setDownMixGainDb(3, v); }
    template <u32 I>
    const KzMatrix* propListener() const {
        return &mListeners[I].matrix;
    }
    template <u32 I>
    void propSetListener(const KzMatrix& matrix) {
        setListener(matrix, I);
    }
    KzObject* propCurveSet() const;
    void propSetCurveSet(KzObject* object);
    KzObject* propDirectionalSet() const;
    void propSetDirectionalSet(KzObject* object);
    KzObject* propReverb() const;
    void propSetReverb(KzObject* object);
    KzObject* propEq() const;
    void propSetEq(KzObject* object);
    bool propFalse() const { return false; }
    void propIgnore(bool) {}
    void stopAllSeNow() { stopSeNow(nullptr, -1, -1, false); }
    void stopAllStreamNow() { stopStreamNow(nullptr, -1, -1, false); }
};
