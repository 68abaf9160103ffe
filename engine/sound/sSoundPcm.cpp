// The sound system's PCM operations: one owner at a time feeds the PCM voice.
#include <cmath>

#include "engine/sound/sSoundNative.h"
#include "engine/sound/sSoundVoice.h"

namespace {

// The PCM voice's native voice when `owner` holds the voice, else null.
sSound::NativeVoice* pcmNativeOf(sSound::cPcmVoice& voice, const void* owner) {
    return voice.mpPcmOwner == owner ? voice.mpNative : nullptr;
}

}  // namespace

void sSound::openPcm(const void* owner, u32 bitsPerSample) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    if (v.mLifeState != 0 || !v.bind()) return;
    v.mpPcmOwner = owner;
    if (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32) v.mBitsPerSample = bitsPerSample;
}

bool sSound::isPcmQueueBelow(const void* owner, u32 buffers) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    if (v.mpPcmOwner != owner) return true;
    return v.mpNative ? v.mpNative->hasFewerQueued(buffers) : false;
}

void sSound::setPcmChannels(const void* owner, u32 channels) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    if (NativeVoice* n = pcmNativeOf(v, owner)) n->setPcmChannels(channels);
}

void sSound::setPcmVolume(const void* owner, f32 value, bool isDecibel) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    NativeVoice* n = pcmNativeOf(v, owner);
    if (!n) return;
    v.mVolume = isDecibel ? (value <= -96.0f ? 0.0f : std::pow(10.0f, value / 20.0f)) : value;
    n->refreshPcm();
}

void sSound::startPcm(const void* owner) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    if (NativeVoice* n = pcmNativeOf(v, owner)) n->startPcm();
}

void sSound::stopPcm(const void* owner) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    NativeVoice* n = pcmNativeOf(v, owner);
    if (!n) return;
    n->stopPcm();
    v.mpNative = nullptr;
    v.mpPcmOwner = nullptr;
}

void sSound::writePcm(const void* owner, const void* data, u32 bytes) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    if (NativeVoice* n = pcmNativeOf(v, owner)) n->writePcm(data, bytes);
}

void sSound::clearPcmAhead(const void* owner) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    if (NativeVoice* n = pcmNativeOf(v, owner)) n->clearPcmAhead();
}

bool sSound::isPcmPlaying(const void* owner) {
    cPcmVoice& v = *mpPcmVoice;
    std::lock_guard<std::mutex> guard(v.mLock);
    NativeVoice* n = pcmNativeOf(v, owner);
    return n ? n->isPcmPlaying() : false;
}
