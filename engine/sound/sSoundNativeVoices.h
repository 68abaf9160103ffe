#pragma once
// Native voices on the mixer graph. Every class shares one body (routing,
// level matrices, frequency, the voice filter, start and stop); the
// sound-effect voice plays a source decoded whole as one MS-ADPCM buffer.
#include "engine/sound/cSoundEffects.h"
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
