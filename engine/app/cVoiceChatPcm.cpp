// The voice chat plays through the sound system's PCM voice. The network
// layer does not know the sound system (they share a floor), so this floor,
// which knows both, hands the voice chat an output over sSound once, at
// program start. Each call asks for the sound system and does nothing
// while it is absent.
#include "engine/network/nNetworkVoiceChat.h"
#include "engine/sound/sSound.h"

namespace {

class SoundPcmOutput final : public nNetwork::VoiceChat::PcmOutput {
public:
    SoundPcmOutput() { nNetwork::VoiceChat::setPcmOutput(this); }
    ~SoundPcmOutput() override {
        if (nNetwork::VoiceChat::getPcmOutput() == this) nNetwork::VoiceChat::setPcmOutput(nullptr);
    }
    void openPcm(uintptr_t owner, u32 bits) override {
        if (sSound* s = sSound::getInstance()) s->openPcm(key(owner), bits);
    }
    void setPcmChannels(uintptr_t owner, u32 channels) override {
        if (sSound* s = sSound::getInstance()) s->setPcmChannels(key(owner), channels);
    }
    void setPcmVolume(uintptr_t owner, f32 linear) override {
        if (sSound* s = sSound::getInstance()) s->setPcmVolume(key(owner), linear, false);
    }
    void writePcm(uintptr_t owner, const void* data, u32 size) override {
        if (sSound* s = sSound::getInstance()) s->writePcm(key(owner), data, size);
    }
    void startPcm(uintptr_t owner) override {
        if (sSound* s = sSound::getInstance()) s->startPcm(key(owner));
    }
    bool isPcmQueueBelow(uintptr_t owner, u32 buffers) override {
        sSound* s = sSound::getInstance();
        return s && s->isPcmQueueBelow(key(owner), buffers);
    }
    void stopPcm(uintptr_t owner) override {
        if (sSound* s = sSound::getInstance()) s->stopPcm(key(owner));
    }

private:
    // The PCM voice names its owner by address; the voice chat's id stands for one.
    static const void* key(uintptr_t owner) { return reinterpret_cast<const void*>(owner); }
};

SoundPcmOutput gOutput;

}  // namespace
