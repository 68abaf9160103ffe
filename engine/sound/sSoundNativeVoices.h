#pragma once
// Native voices on the mixer graph. Every class shares one body (routing,
// level matrices, frequency, the voice filter, start and stop); the
// sound-effect voice plays a source decoded whole as one MS-ADPCM buffer.
#include <atomic>
#include <memory>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "engine/sound/cSoundEffects.h"
#include "engine/sound/rSoundSource.h"
#include "engine/sound/sSoundNativeXAudio2.h"

class cSoundXAudio2Voice : public sSound::NativeVoice {
public:
    cSoundXAudio2Voice(sSound::NativeSystemXAudio2* layer, u32 kind, u32 index);
    ~cSoundXAudio2Voice() override;

    void start() override;
    void resume() override { start(); }
    void pause() override;
    void stopAndFlush() override;
    void applyLevels() override;
    void applyFrequency() override;
    void applyFilter() override;
    bool isFinished() override;

    IXAudio2SourceVoice* getSourceVoice() const { return mpCurrent; }
    IXAudio2Voice* getMainDestination() const { return mpMain; }
    IXAudio2Voice* getSendDestination() const { return mpSendTarget; }
    cSoundVoiceFilter* getFilter() const { return mpFilter; }

protected:
    // Picks the main and send destinations from the buses and routes the
    // current source voice to them, under the graph lock.
    void setOutputs();
    // Attaches the voice filter as the current source voice's one effect.
    void attachFilter();
    u32 queuedBuffers() const;

    sSound::NativeSystemXAudio2* mpLayer;
    IXAudio2SourceVoice* mpCurrent = nullptr;
    IXAudio2Voice* mpMain = nullptr;
    IXAudio2Voice* mpSendTarget = nullptr;
    cSoundVoiceFilter* mpFilter = nullptr;
    cSoundVoiceFilter::Params mFilterSent{};
    bool mFilterKnown = false;
};

class cSoundSeNativeVoice final : public cSoundXAudio2Voice {
public:
    cSoundSeNativeVoice(sSound::NativeSystemXAudio2* layer, u32 index)
        : cSoundXAudio2Voice(layer, KIND_SE, index) {}
    ~cSoundSeNativeVoice() override { destroySourceVoices(); }
    void destroySourceVoices() override;
    void playData() override;
};

// A stream voice: the load thread decodes the source into four 128 KiB
// quarters of a 512 KiB ring, the update thread submits each filled quarter
// as one end-of-stream buffer and follows which one plays. Each voice keeps
// six PCM source voices (mono, stereo, six channels, each twice: the second
// marked as music for voices of category 1).
class cSoundStreamNativeVoice final : public cSoundXAudio2Voice {
public:
    static constexpr u32 QUARTER_BYTES = 0x20000;
    static constexpr u32 RING_BYTES = QUARTER_BYTES * 4;
    static constexpr u32 NONE = 15;

    cSoundStreamNativeVoice(sSound::NativeSystemXAudio2* layer, u32 index);
    ~cSoundStreamNativeVoice() override;

    void reset() override;
    void bind(sSound::cVoice* voice) override;
    void destroySourceVoices() override;
    void prepare() override;
    bool isFinished() override;
    bool isPrepared() override { return mPrepared; }
    void fill() override;
    void submit() override;
    void trackPosition() override;
    bool openSource() override;
    bool closeSource() override;
    void applyLevels() override;

    // The pitch shifter slot the voice plays through (-1 none).
    s32 getShifter() const { return mShifter; }
    // The ring word's fields.
    u32 getPrefill() const { return mPrefill; }
    u32 getLastFilled() const { return mLastFilled; }
    u32 getLastSubmitted() const { return mLastSubmitted; }
    u32 getPlaying() const { return mPlaying; }
    u32 getQueued() const { return mQueued; }
    bool isSourceEnded() const { return mSourceEnded; }
    u32 getStreamPosition() const { return mStreamPosition; }
    IXAudio2SourceVoice* getVoiceOf(u32 slot) const { return slot < 6 ? mpVoices[slot] : nullptr; }

private:
    void fillOne();
    void submitOne();
    void giveUpShifter();
    // Through the lent shifter's submix instead of the buses.
    void routeToShifter();

    s32 mShifter = -1;

    // The load thread writes the quarters, their sample counts, the last
    // filled quarter and the end flag; the update thread the rest. A quarter
    // is handed over by storing the last filled index after its samples.
    std::unique_ptr<u8[]> mpRing;
    std::atomic<u32> mSamples[4] = {};
    u32 mStreamPosition = 0;
    u32 mPrefill = 3;
    std::atomic<u32> mLastFilled{NONE};
    u32 mLastSubmitted = NONE;
    std::atomic<u32> mPlaying{NONE};
    u32 mQueued = 0;
    std::atomic<bool> mSourceEnded{false};
    u64 mPlayedBase = 0;
    u64 mPlayedLast = 0;
    bool mPrepared = false;
    OggVorbis_File mDecoder{};
    rSoundSource::DecoderSource mUser{};
    u32 mCursor = 0;
    bool mDecoderOpen = false;
    IXAudio2SourceVoice* mpVoices[6] = {};  // mono, stereo, six; then their music twins
};

// The PCM voice: PCM data handed in by another subsystem (a movie, the voice
// chat) goes into a 1 MiB ring and is submitted as it is written.
class cSoundPcmNativeVoice final : public cSoundXAudio2Voice {
public:
    static constexpr u32 RING_BYTES = 0x100000;
    static constexpr u32 CLEAR_DISTANCE = 0x40000;
    static constexpr u32 CLEAR_BYTES = 2880;

    cSoundPcmNativeVoice(sSound::NativeSystemXAudio2* layer, u32 index);
    ~cSoundPcmNativeVoice() override { destroySourceVoices(); }

    void reset() override;
    void destroySourceVoices() override;
    void startPcm() override;
    void stopPcm() override;
    void holdPcm() override;
    void releasePcm() override;
    void refreshPcm() override;
    bool hasFewerQueued(u32 n) override;
    void writePcm(const void* data, u32 bytes) override;
    void clearPcmAhead() override;
    bool isPcmPlaying() override { return mpCurrent && queuedBuffers() > 0; }
    void setPcmChannels(u32 n) override { mPcmChannels = n; }

    u32 getWritePosition() const { return mWrite; }
    u32 getWrapMark() const { return mWrapMark; }
    const u8* getRing() const { return mpRing.get(); }
    // The byte counts of the buffers submitted so far, oldest first (kept
    // for inspection; cleared by reset).
    const std::vector<u32>& getSubmitted() const { return mSubmitted; }

private:
    void submitRange(u32 from, u32 bytes);

    std::unique_ptr<u8[]> mpRing;
    u32 mWrite = 0;
    u32 mWrapMark = 0;
    u32 mPcmChannels = 2;
    std::vector<u32> mSubmitted;
};
