#include "engine/sound/sSound.h"

#include <cmath>
#include <thread>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzThread.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundDirectionalSet.h"
#include "engine/sound/rSoundEQ.h"
#include "engine/sound/rSoundReverb.h"
#include "engine/sound/sSoundApplier.h"
#include "engine/sound/sSoundNativeXAudio2.h"
#include "engine/sound/sSoundVoice.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/uCoord.h"
#include "platform/win32/Clock.h"

KZ_DTI_DEFINE(sSound, cSystem, 0, 0);

sSound* sSound::spInstance = nullptr;

namespace {

// The update and load threads: each loops over its native step until asked
// to quit.
class SoundPassThread : public KzThread {
public:
    SoundPassThread(u32 stack, const char* name, sSound* sound, bool load)
        : KzThread(stack, 0, name), mpSound(sound), mLoad(load) {}
    ~SoundPassThread() override { join(); }
    void run(u32) override {
        while (!isQuit()) {
            sSound::NativeSystem* native = mpSound->getNative();
            if (mLoad)
                native->loadStep(*mpSound);
            else
                native->updateStep(*mpSound);
        }
    }

private:
    sSound* mpSound;
    bool mLoad;
};

void soundCountedSwap(cResource*& slot, cResource* next) {
    if (next) next->addRef();
    if (slot) slot->release();
    slot = next;
}

}  // namespace

// ---- Construction ----

sSound::sSound() { construct(nullptr); }

sSound::sSound(NativeSystem* native) { construct(native); }

void sSound::construct(NativeSystem* native) {
    setLockFlag(true);
    mpSeVoices.reset(new cSeVoice[SE_VOICE_NUM]);
    mpStreamVoices.reset(new cStreamVoice[STREAM_VOICE_NUM]);
    mpPcmVoice.reset(new cPcmVoice);
    for (u32 l = 0; l < LISTENER_NUM; ++l) {
        mListeners[l].matrix.setIdentity();
        mListeners[l].inverse.setIdentity();
        mpReverbAppliers[l].reset(new ReverbApplier(l));
    }
    for (u32 e = 0; e < EQ_NUM; ++e) mpEqAppliers[e].reset(new EqApplier(e));
    mpUpdateThread.reset(new SoundPassThread(16384, "sSound::UpdateThread", this, false));
    mpLoadThread.reset(new SoundPassThread(32768, "sSound::LoadThread", this, true));
    mpNative.reset(native ? native : new NativeSystemXAudio2(this));
    if (spInstance) return;

    for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
        mpSeVoices[i].mIndex = i;
        mpSeVoices[i].mpSystem = this;
    }
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        mpStreamVoices[i].mIndex = i;
        mpStreamVoices[i].mpSystem = this;
    }
    mpPcmVoice->mpSystem = this;
    mPitchOffset[0] = 1200.0f * static_cast<f32>(std::log2(0.8604253238816916));
    mPitchOffset[1] = mPitchOffset[0] - 9600.0f;
    spInstance = this;
    mFrameTime = 1.0f;
    mFrameCounter = 0;
    mLastSeenFrame = 0xFFFFFFFFu;
    mTimerLast = timeGetTime();
    mSoundClock = mTimerLast;
    mSeRead = mSeWrite = mSePublished = 0;
    mStreamRead = mStreamWrite = mStreamPublished = 0;
    mSeVoiceNum = SE_VOICE_NUM;
    mStreamVoiceNum = STREAM_VOICE_NUM;
    mCorrectVolume = false;
    mSeLinkMax = 127;
    mStreamLinkMax = 7;
    mEditEnable = true;
    for (f32& gain : mDownMix) gain = DOWNMIX_DEFAULT;
    mIsStereoLFE = false;
    mPaused = false;

    mpNativePool.reset(mpNative->createVoicePool());
    setItuAngles();
    reset();
    mpNative->initialize();
    mpNative->setUpdateThreadPriority(mpUpdateThread.get());
    mpNative->setLoadThreadPriority(mpLoadThread.get());
    mpUpdateThread->start();
    mpLoadThread->start();
}

sSound::~sSound() {
    if (spInstance != this) {
        // A second instance never started anything.
        mpUpdateThread->join();
        mpLoadThread->join();
        return;
    }
    releaseAll();
    mpNativePool.reset();
    mpNative.reset();
    spInstance = nullptr;
    cResource* eq = mpEq;
    cResource* reverb = mpReverb;
    soundCountedSwap(eq, nullptr);
    soundCountedSwap(reverb, nullptr);
    mpEq = nullptr;
    mpReverb = nullptr;
}

void sSound::reset() {
    {
        std::lock_guard<std::recursive_mutex> work(mWorkLock);
        discardSeRequests();
        discardStreamRequests();
        for (f32& v : mMasterVol) v = 1.0f;
        for (u32 i = 0; i < SE_VOICE_NUM; ++i) mpSeVoices[i].resetVoice();
        for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) mpStreamVoices[i].resetVoice();
        mpPcmVoice->resetVoice();
        for (Listener& listener : mListeners) {
            listener.matrix.setIdentity();
            listener.inverse.setIdentity();
        }
        mActiveListenerMask = 1;
        clearVariationHistory();
        setCurveSet(nullptr);
        setDirectionalSet(nullptr);
    }
    mDopplerMasterScaler = 1.0f;
    mSonicSpeed = 340029.0f;
    mCorrectVolume = true;
}

void sSound::cleanup() {
    lock();
    stopAllVoices();
    reset();
    unlock();
}

void sSound::waitStreamIdle(cStreamVoice* voice) {
    // Without a device nobody else flushes the native voice; the update
    // then releases it itself, and the wait has a bound either way.
    for (u32 tries = 0; voice->mLifeState != cVoice::LIFE_IDLE && tries < 2000; ++tries) {
        voice->update();
        if (voice->mLifeState == cVoice::LIFE_IDLE) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (voice->mLifeState != cVoice::LIFE_IDLE) voice->release();
}

void sSound::stopAllVoices() {
    std::lock_guard<std::recursive_mutex> work(mWorkLock);
    discardSeRequests();
    discardStreamRequests();
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) mpSeVoices[i].stop();
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        mpStreamVoices[i].stop();
        waitStreamIdle(&mpStreamVoices[i]);
    }
    setCurveSet(nullptr);
    setDirectionalSet(nullptr);
}

void sSound::releaseAll() {
    if (mReleased) return;
    mStopping = true;
    mpUpdateThread->join();
    discardSeRequests();
    discardStreamRequests();
    {
        std::lock_guard<std::recursive_mutex> work(mWorkLock);
        for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
            cSeVoice& voice = mpSeVoices[i];
            if (voice.mLifeState != cVoice::LIFE_IDLE || voice.mpNative || voice.mpSource || voice.mpBank)
                voice.release();
        }
        for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
            cStreamVoice& voice = mpStreamVoices[i];
            voice.stop();
            waitStreamIdle(&voice);
        }
        // The load thread reads the stream voices: it ends before they are
        // cleared.
        mpLoadThread->join();
        for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) mpStreamVoices[i].release();
        mpPcmVoice->release();
    }
    setCurveSet(nullptr);
    setDirectionalSet(nullptr);
    mpNative->shutdown();
    mReleased = true;
}

// ---- Frame ----

f32 sSound::getFps() const {
    cFrameClock* clock = cFrameClock::getInstance();
    return clock ? clock->getFrameRate() : 60.0f;
}

f32 sSound::getDeltaTime() const {
    cFrameClock* clock = cFrameClock::getInstance();
    return clock ? clock->getDeltaTime() : 1.0f;
}

void sSound::move() {
    const f32 fps = getFps();
    mFrameTime = fps > 0.0f ? 1000.0f / fps * getDeltaTime() : 0.0f;
    {
        std::lock_guard<std::recursive_mutex> work(mWorkLock);
        cFrameClock* clock = cFrameClock::getInstance();
        const bool paused = clock && clock->isPaused();
        if (paused && !mPaused) pauseAll();
        if (!paused && mPaused) resumeAll();
        mPaused = paused;

        if (mPaused) {
            discardSeRequests();
            discardStreamRequests();
        } else {
            {
                std::lock_guard<std::mutex> publish(mSePublishLock);
                std::lock_guard<std::mutex> ring(mSeRingLock);
                mSePublished = mSeWrite;
            }
            {
                std::lock_guard<std::mutex> publish(mStreamPublishLock);
                std::lock_guard<std::mutex> ring(mStreamRingLock);
                mStreamPublished = mStreamWrite;
            }
            // A play attached to a unit that is gone keeps its position only.
            auto dropDead = [](Request* ring, u32 size, u32 from, u32 to) {
                for (u32 i = from; i != to; i = (i + 1) % size) {
                    Request& r = ring[i];
                    if (r.command != CMD_PLAY || !r.params.unit) continue;
                    const u32 state = r.params.unit->getState();
                    if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) r.params.unit = nullptr;
                }
            };
            dropDead(mSeRing, SE_RING_SIZE, mSeRead, mSePublished);
            dropDead(mStreamRing, STREAM_RING_SIZE, mStreamRead, mStreamPublished);

            auto callBack = [](cVoice& voice) {
                if ((voice.mLifeState == cVoice::LIFE_PLAYING || voice.mLifeState == cVoice::LIFE_PAUSED) &&
                    voice.mCallback)
                    voice.mCallback(cVoiceHandle(&voice), voice.mCallbackUser);
            };
            for (u32 i = 0; i < SE_VOICE_NUM; ++i) callBack(mpSeVoices[i]);
            for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) callBack(mpStreamVoices[i]);
            for (u32 i = 0; i < SE_VOICE_NUM; ++i) mpSeVoices[i].measure();
            for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) mpStreamVoices[i].measure();
            for (auto& applier : mpReverbAppliers) applier->step(*this, mpReverb, mFrameTime);
            for (auto& applier : mpEqAppliers) applier->step(*this, mpEq, mFrameTime);
        }
        mpNative->onFrame();
        ++mFrameCounter;
    }
}

void sSound::pauseAll() {
    std::lock_guard<std::recursive_mutex> work(mWorkLock);
    auto hold = [](cVoice& voice) {
        if (voice.mLifeState == cVoice::LIFE_PLAYING) {
            voice.mLifeState = cVoice::LIFE_PAUSED;
            if (voice.mpNative) voice.mpNative->pause();
            voice.mPauseClock = timeGetTime();
        }
        voice.mHold |= cVoice::HOLD_MAIN;
    };
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) hold(mpSeVoices[i]);
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) hold(mpStreamVoices[i]);
}

void sSound::resumeAll() {
    std::lock_guard<std::recursive_mutex> work(mWorkLock);
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
        cSeVoice& voice = mpSeVoices[i];
        voice.mHold &= ~cVoice::HOLD_MAIN;
        if (voice.mHold == 0 && voice.mLifeState == cVoice::LIFE_PAUSED) voice.mRequestState = cVoice::REQ_RESUME;
    }
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& voice = mpStreamVoices[i];
        voice.mHold &= ~cVoice::HOLD_MAIN;
        if (voice.mHold == 0 && voice.mLifeState == cVoice::LIFE_PAUSED) voice.mRequestState = cVoice::REQ_RESUME;
    }
}

void sSound::shiftOrigin(const KzVector3& offset, const KzVector3&) {
    if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) return;
    std::lock_guard<std::recursive_mutex> work(mWorkLock);
    for (u32 i = 0; i < SE_VOICE_NUM; ++i)
        if (mpSeVoices[i].mPositionMode == 1) mpSeVoices[i].mPosition += offset;
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i)
        if (mpStreamVoices[i].mPositionMode == 1) mpStreamVoices[i].mPosition += offset;
}

// ---- Passes ----

bool sSound::updatePass() {
    std::unique_lock<std::recursive_mutex> work(mWorkLock, std::try_to_lock);
    if (!work.owns_lock()) return false;
    const u32 now = timeGetTime();
    mSoundClock += now - mTimerLast;
    mTimerLast = now;
    mpNative->dispatchStep(*this);
    mLastSeenFrame = mFrameCounter;
    return true;
}

void sSound::loadPass() {
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& voice = mpStreamVoices[i];
        std::lock_guard<std::mutex> guard(voice.mLock);
        if (!mpNative->isDeviceUp() || !mpNative->isStreamLoadEnabled()) continue;
        voice.loadWork();
    }
}

// ---- Volumes ----

f32 sSound::volumeLaw(f32 value, bool isDecibel) {
    f32 v = value;
    if (isDecibel) v = value <= -96.0f ? 0.0f : std::pow(10.0f, value / 20.0f);
    if (!(v > 0.0f)) return 0.0f;
    return v > VOLUME_MAX ? VOLUME_MAX : v;
}

f32 sSound::toDecibel(f32 linear) { return linear > 0.0f ? 20.0f * std::log10(linear) : -96.0f; }

f32 sSound::getCategoryVolume(u32 category) const {
    if (category > 5) return 0.0f;
    return mMasterVol[0] * mMasterVol[category + 1];
}

void sSound::setDopplerMasterScaler(f32 value) {
    mDopplerMasterScaler = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// ---- Listeners ----

bool sSound::setListener(const KzMatrix& matrix, u32 index) {
    if (index >= LISTENER_NUM) return false;
    auto rowSq = [&](u32 r) {
        return matrix.m[r][0] * matrix.m[r][0] + matrix.m[r][1] * matrix.m[r][1] + matrix.m[r][2] * matrix.m[r][2] +
               matrix.m[r][3] * matrix.m[r][3];
    };
    const f32 a = rowSq(1);
    const f32 b = rowSq(2);
    auto unit = [](f32 sq, s32 centre) {
        const f32 scaled = sq * 1000.0f;
        if (!(std::fabs(scaled) < 1.0e9f)) return false;
        const s32 whole = static_cast<s32>(scaled);
        return whole >= centre - 1 && whole <= centre + 1;
    };
    if (!unit(a, 1000) || !unit(b, 1000) || !unit(a + b, 2000)) return false;
    mListeners[index].matrix = matrix;
    mListeners[index].inverse = kzgeom::inverseOrIdentity(matrix);
    return true;
}

bool sSound::setActiveListeners(const KzMatrix& matrix) {
    bool all = true;
    for (u32 i = 0; i < LISTENER_NUM; ++i)
        if (mActiveListenerMask >> i & 1) all = setListener(matrix, i) && all;
    return all;
}

// ---- Speakers ----

void sSound::setSpeakerAngles(f32 leftFront, f32 rightFront, f32 leftRear, f32 rightRear) {
    auto clamp = [](f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); };
    mSpeakerAngle[0] = clamp(leftFront, 0.0f, 0.5f);
    mSpeakerAngle[1] = clamp(rightFront, 0.0f, 0.5f);
    mSpeakerAngle[2] = clamp(leftRear, 0.5f, 1.0f);
    mSpeakerAngle[3] = clamp(rightRear, 0.5f, 1.0f);
    mSpeakerStep[0] = static_cast<s32>(1024.0f - mSpeakerAngle[0] * 2048.0f) & 0xFFF;
    mSpeakerStep[1] = static_cast<s32>(1024.0f + mSpeakerAngle[1] * 2048.0f) & 0xFFF;
    mSpeakerStep[2] = static_cast<s32>(1024.0f - mSpeakerAngle[2] * 2048.0f) & 0xFFF;
    mSpeakerStep[3] = static_cast<s32>(1024.0f + mSpeakerAngle[3] * 2048.0f) & 0xFFF;
}

void sSound::setDownMixGainDb(u32 which, f32 db) {
    if (!mEditEnable || which > 3) return;
    mDownMix[which] = std::pow(10.0f, db / 20.0f);
}

f32 sSound::getDownMixGainDb(u32 which) const { return toDecibel(mDownMix[which & 3]); }

void sSound::setDefaultGain() {
    for (f32& gain : mDownMix) gain = DOWNMIX_DEFAULT;
}

// ---- Resources ----

void sSound::setCurveSet(rSoundCurveSet* set) {
    cResource* slot = mpCurveSet;
    soundCountedSwap(slot, set);
    mpCurveSet = set;
}

void sSound::setDirectionalSet(rSoundDirectionalSet* set) {
    cResource* slot = mpDirectionalSet;
    soundCountedSwap(slot, set);
    mpDirectionalSet = set;
}

void sSound::setReverb(rSoundReverb* reverb) {
    cResource* slot = mpReverb;
    soundCountedSwap(slot, reverb);
    mpReverb = reverb;
}

void sSound::setEq(rSoundEQ* eq) {
    cResource* slot = mpEq;
    soundCountedSwap(slot, eq);
    mpEq = eq;
}

void sSound::setReverbSetting(s32 id, u32 listener, u32 time) {
    if (!mpReverb || listener >= LISTENER_NUM) return;
    mpReverbAppliers[listener]->take(id, time);
}

sSound::EqApplier* sSound::setEqSetting(s32 id, u32 time) {
    if (!mpEq) return nullptr;
    rSoundEQ::cEQData* entry = mpEq->findEntry(id);
    // An entry aimed past the nine EQs reaches none of them.
    if (!entry || entry->mCategory >= EQ_NUM) return nullptr;
    EqApplier* applier = mpEqAppliers[entry->mCategory].get();
    applier->take(id, time);
    return applier;
}

// ---- Voices ----

sSound::cSeVoice& sSound::getSeVoice(u32 index) { return mpSeVoices[index % SE_VOICE_NUM]; }
sSound::cStreamVoice& sSound::getStreamVoice(u32 index) { return mpStreamVoices[index % STREAM_VOICE_NUM]; }
sSound::cPcmVoice& sSound::getPcmVoice() { return *mpPcmVoice; }

// ---- Properties ----

KzObject* sSound::propCurveSet() const { return mpCurveSet; }
void sSound::propSetCurveSet(KzObject* o) {
    setCurveSet(o && o->isKindOf(rSoundCurveSet::DTI) ? static_cast<rSoundCurveSet*>(o) : nullptr);
}
KzObject* sSound::propDirectionalSet() const { return mpDirectionalSet; }
void sSound::propSetDirectionalSet(KzObject* o) {
    setDirectionalSet(o && o->isKindOf(rSoundDirectionalSet::DTI) ? static_cast<rSoundDirectionalSet*>(o) : nullptr);
}
KzObject* sSound::propReverb() const { return mpReverb; }
void sSound::propSetReverb(KzObject* o) {
    setReverb(o && o->isKindOf(rSoundReverb::DTI) ? static_cast<rSoundReverb*>(o) : nullptr);
}
KzObject* sSound::propEq() const { return mpEq; }
void sSound::propSetEq(KzObject* o) { setEq(o && o->isKindOf(rSoundEQ::DTI) ? static_cast<rSoundEQ*>(o) : nullptr); }

void sSound::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    static const char* const kListenerPages[4] = {"Listener0", "Listener1", "Listener2", "Listener3"};
    static const char* const kListenerNames[4] = {"ListeningMatrix[0]", "ListeningMatrix[1]", "ListeningMatrix[2]",
                                                  "ListeningMatrix[3]"};
    const KzProperty listenerEntries[4] = {
        P::accessor<P::TYPE_MATRIX44, &sSound::propListener<0>, &sSound::propSetListener<0>>(kListenerNames[0], 0x0080, this),
        P::accessor<P::TYPE_MATRIX44, &sSound::propListener<1>, &sSound::propSetListener<1>>(kListenerNames[1], 0x0080, this),
        P::accessor<P::TYPE_MATRIX44, &sSound::propListener<2>, &sSound::propSetListener<2>>(kListenerNames[2], 0x0080, this),
        P::accessor<P::TYPE_MATRIX44, &sSound::propListener<3>, &sSound::propSetListener<3>>(kListenerNames[3], 0x0080, this),
    };
    for (u32 i = 0; i < LISTENER_NUM; ++i) {
        list->add(P::pageBegin(kListenerPages[i], 0x0002));
        list->add(listenerEntries[i]);
        list->add(P::pageEnd());
    }
    list->add(P::group("Volume", 0x0006));
    list->add(P::accessor<P::TYPE_F32, &sSound::propTotal, &sSound::propSetTotal>("TotalMasterVol", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propSe, &sSound::propSetSe>("SeMasterVol", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propBgm, &sSound::propSetBgm>("BgmMasterVol", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propEnv, &sSound::propSetEnv>("EnvMasterVol", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propVoice, &sSound::propSetVoice>("VoiceMasterVol", 0x0080, this));
    list->add(
        P::accessor<P::TYPE_F32, &sSound::propSystem, &sSound::propSetSystem>("SystemMasterVol", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propEvent, &sSound::propSetEvent>("EventMasterVol", 0x0080, this));
    list->add(P::field("CorrectVolume", 0, this, &mCorrectVolume));
    list->add(P::groupEnd());
    struct ResourceRow {
        const char* name;
        KzPropertyFunc get;
        KzPropertyFunc set;
    } resources[4] = {
        {"mpCurveSet", P::getterOf<P::TYPE_CUSTOM, &sSound::propCurveSet>(),
         P::setterOf<P::TYPE_CUSTOM, &sSound::propSetCurveSet>()},
        {"mpDirectionalSet", P::getterOf<P::TYPE_CUSTOM, &sSound::propDirectionalSet>(),
         P::setterOf<P::TYPE_CUSTOM, &sSound::propSetDirectionalSet>()},
        {"Reverb", P::getterOf<P::TYPE_CUSTOM, &sSound::propReverb>(), P::setterOf<P::TYPE_CUSTOM, &sSound::propSetReverb>()},
        {"EQ", P::getterOf<P::TYPE_CUSTOM, &sSound::propEq>(), P::setterOf<P::TYPE_CUSTOM, &sSound::propSetEq>()},
    };
    for (const ResourceRow& row : resources) {
        KzProperty entry{};
        entry.initCustomAccessor(this, row.name, "resource", row.get, row.set, 0, nullptr, nullptr);
        list->add(entry);
    }
    list->add(P::group("Doppler", 0x0006));
    list->add(P::accessor<P::TYPE_F32, &sSound::getDopplerMasterScaler, &sSound::setDopplerMasterScaler>(
        "DopplerMasterScaler", 0x0080, this));
    list->add(P::field("mSonicSpeed", 0, this, &mSonicSpeed));
    list->add(P::groupEnd());
    list->add(P::group("SpeakerAngle", 0x0006));
    list->add(P::accessor<P::TYPE_F32, &sSound::propLF, &sSound::propSetLF>("LeftFront", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propRF, &sSound::propSetRF>("RightFront", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propLR, &sSound::propSetLR>("LeftRear", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propRR, &sSound::propSetRR>("RightRear", 0x0080, this));
    list->add(P::event<&sSound::setDefaultAngles>("Default Angle", this));
    list->add(P::event<&sSound::setItuAngles>("ITU-R Angle", this));
    list->add(P::groupEnd());
    list->add(P::group("DownMix", 0x0006));
    list->add(P::field("EditEnable", 0, this, &mEditEnable));
    list->add(P::event<&sSound::setDefaultGain>("Default Gain", this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propCenter, &sSound::propSetCenter>("CenterGain", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propLfe, &sSound::propSetLfe>("LFEGain", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propLs, &sSound::propSetLs>("LsGain", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &sSound::propRs, &sSound::propSetRs>("RsGain", 0x0080, this));
    list->add(P::groupEnd());
    list->add(P::group("Request", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &sSound::propFalse, &sSound::propIgnore>("SeRequestKill", 0x0080, this));
    list->add(P::accessor<P::TYPE_BOOL, &sSound::propFalse, &sSound::propIgnore>("StreamRequestKill", 0x0080, this));
    list->add(P::event<&sSound::stopAllSeNow>("SE All Stop", this));
    list->add(P::event<&sSound::stopAllStreamNow>("Stream All Stop", this));
    list->add(P::groupEnd());
    list->add(P::group("Mute Dry/Wet", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &sSound::propFalse, &sSound::propIgnore>("Dry", 0x0080, this));
    list->add(P::accessor<P::TYPE_BOOL, &sSound::propFalse, &sSound::propIgnore>("Wet", 0x0080, this));
    list->add(P::groupEnd());
    list->add(P::group("LinkLimit", 0x0006));
    list->add(P::field("SeLinkMax", 0, this, &mSeLinkMax));
    list->add(P::field("StreamLinkMax", 0, this, &mStreamLinkMax));
    list->add(P::groupEnd());
    list->add(P::group("Other", 0x0006));
    list->add(P::field("IsStereoLFE", 0, this, &mIsStereoLFE));
    list->add(P::groupEnd());
}
