#pragma once
// nNetwork::VoiceChat: voice between the members of the current session.
// The store records and compresses the local microphone; the talker sends
// the compressed frames to the other members on session channel 4 every
// 100 ms. What arrives from up to 16 members is decompressed and mixed into
// one mono second at 11,025 Hz (one lane per member); every 200 ms 2,205
// mixed samples are clamped, resampled to about 47,935 Hz stereo and written
// to the sound system's PCM voice. Loopback plays the own voice locally.
//
// Two things it reaches without owning: the session (installed with
// setSession by the session that runs it; without one nothing is sent or
// received) and the sound system's PCM voice (a PcmOutput the program
// installs once; without one nothing is played, the mixing still runs).
//
//   network->createVoiceChat();                 // made and started
//   voice->mTalker.init();                       // record and send
//   voice->setSession(&session);                 // the current session
//   ... voice->update() every frame (the network system does it)
//
// The program's PcmOutput over the sound system is engine/app/cVoiceChatPcm.cpp.
#include <mutex>

#include "engine/core/KzObject.h"
#include "engine/network/nNetworkCallbackTarget.h"

namespace nNetwork {

class Callback;
class SessionDatabase;

class VoiceChat : public KzObject {
    KZ_DTI_DECLARE(VoiceChat)
public:
    static constexpr u32 CHANNEL = 4;
    static constexpr u32 MEMBER_MAX = 16;
    static constexpr u32 MIX_SAMPLES = 11025;  // one second at 11,025 Hz
    static constexpr u32 FEED_SAMPLES = 2205;  // 200 ms
    static constexpr u32 PHASE_STEP = 23;      // hundredths of an input sample per output sample
    // Output frames of one feed, at most.
    static constexpr u32 FEED_FRAMES_MAX = FEED_SAMPLES * 100 / PHASE_STEP + 2;
    static constexpr u32 VOICE_BUFFER = 1024;
    static constexpr u32 DECODE_BUFFER = 22050;
    static constexpr u64 TICK_MS = 100;
    static constexpr u64 FEED_MS = 200;
    static constexpr s32 DST_ALL_BUT_SENDER = 192;
    static constexpr uintptr_t PCM_OWNER = 0x12345678;

    // What the voice chat needs of the session it runs in.
    class Session {
    public:
        virtual ~Session() = default;
        virtual SessionDatabase* getDatabase() = 0;
        virtual Callback* getCallback() = 0;
        // Sends on a channel to the targets (a member slot or a selector).
        virtual void send(u32 channel, s32 target, u32 flags, const void* data, u32 size) = 0;
    };

    // The sound system's PCM voice, every call naming its owner.
    class PcmOutput {
    public:
        virtual ~PcmOutput() = default;
        virtual void openPcm(uintptr_t owner, u32 bitsPerSample) = 0;
        virtual void setPcmChannels(uintptr_t owner, u32 channels) = 0;
        virtual void setPcmVolume(uintptr_t owner, f32 linear) = 0;
        virtual void writePcm(uintptr_t owner, const void* data, u32 size) = 0;
        virtual void startPcm(uintptr_t owner) = 0;
        virtual bool isPcmQueueBelow(uintptr_t owner, u32 buffers) = 0;
        virtual void stopPcm(uintptr_t owner) = 0;
    };
    // The program's PCM output (null: nothing is played).
    static void setPcmOutput(PcmOutput* output);
    static PcmOutput* getPcmOutput();

    class Talker : public KzObject {
    public:
        enum : u32 { TASK_SEND = 1, TASK_RESTART = 2, TASK_LOOPBACK = 4 };
        void createProperty(KzPropertyList* list) override;
        // The events: send the own voice, stop, play the own voice locally.
        void init();
        void final();
        void loopback();

        bool mInit = false;
        bool mLoopback = false;
        s32 mDst = DST_ALL_BUT_SENDER;
        u32 mTask = 0;
        u64 mUpdateTime = 0;
    };

    VoiceChat();
    ~VoiceChat() override;
    VoiceChat(const VoiceChat&) = delete;
    VoiceChat& operator=(const VoiceChat&) = delete;

    void createProperty(KzPropertyList* list) override;

    void start();
    void update();
    void setSession(Session* session);
    Session* getSession() const { return mpSession; }

    void setSpeakerVolume(f32 volume);
    f32 getSpeakerVolume() const { return mSpeakerVolume; }
    bool addTalker(u32 member);
    void removeTalker(u32 member);
    u32 getTalkerId(u32 member) const { return member < MEMBER_MAX ? mTalkerId[member] : 0; }

    // Channel 4's receiver: a member's compressed voice (the sender is a
    // member slot, or a route index in route mode).
    void receive(s32 sender, const void* data, u32 size);

    // Steps 1 and 2 of a feed: takes 2,205 mixed samples (clamped), moves
    // the lanes on and resamples them into `out` as stereo frames; the
    // frames written (at most FEED_FRAMES_MAX).
    u32 mixAndResample(s16* out);

    bool isPlaying() const { return mPlaying; }
    u32 getWritePosition(u32 member) const { return member < MEMBER_MAX ? mWritePosition[member] : 0; }
    s32 getSum(u32 index) const { return index < MIX_SAMPLES ? mSum[index] : 0; }

    bool mInit = false;
    bool mRouteMode = false;
    bool mAutoAdd = true;
    bool mRestrictCheck = true;
    s32 mSendFlags = 0;
    s32 mExtraSendFlags = 12;
    Talker mTalker;

private:
    SessionDatabase* database() const;
    bool ownMemberValid() const;
    void tick();
    void captureAndSend();
    void send(const void* data, u32 size, s32 target);
    void decodeAndMix(u32 member, const void* data, u32 size);
    void feed();
    void stopRecording();
    void clearMixer();
    void registerReceiver();
    void unregisterReceiver();

    std::recursive_mutex mLock;
    u32 mTalkerId[MEMBER_MAX] = {};
    Session* mpSession = nullptr;
    Callback* mpRegistered = nullptr;  // the dispatcher channel 4 is registered with
    CallbackTarget mReceiver;
    bool mPlaying = false;
    f32 mSpeakerVolume = 1.0f;
    u64 mNextFeed = 0;
    // Mixer.
    u32 mWritePosition[MEMBER_MAX] = {};
    s32 mSum[MIX_SAMPLES] = {};
    // Resampler.
    u32 mHistory = 0;
    u32 mPhase = 100;
    s32 mPrevious = 0;
    s32 mCurrent = 0;
    s16 mFeed[FEED_FRAMES_MAX * 2] = {};
};

}  // namespace nNetwork
