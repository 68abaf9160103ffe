// The external stream of sSound and the history of bank variations.
#include <cstring>

#include "engine/sound/sSound.h"

void sSound::claimExternalStream(const void* owner, u32 bitsPerSample) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    mpExternalOwner = owner;
    mExternalBits = bitsPerSample;
    mExternalStarted = false;
    mExternalEnded = false;
    mExternalQueue.clear();
    mExternalOffset = 0;
}

void sSound::setExternalChannels(const void* owner, u32 channels) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    if (owner == mpExternalOwner) mExternalChannels = channels;
}

void sSound::setExternalVolume(const void* owner, f32 gain) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    if (owner == mpExternalOwner) mExternalVolume = gain;
}

void sSound::startExternal(const void* owner) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    if (owner == mpExternalOwner) mExternalStarted = true;
}

void sSound::stopExternal(const void* owner) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    if (owner != mpExternalOwner) return;
    mExternalStarted = false;
    mExternalQueue.clear();
    mExternalOffset = 0;
}

void sSound::submitExternal(const void* owner, const void* data, u32 length) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    if (owner != mpExternalOwner || !data || length == 0) return;
    const u8* bytes = static_cast<const u8*>(data);
    mExternalQueue.emplace_back(bytes, bytes + length);
}

void sSound::endExternal(const void* owner) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    if (owner == mpExternalOwner) mExternalEnded = true;
}

bool sSound::canSubmitExternal(const void* owner, u32 maxQueued) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    return owner == mpExternalOwner && mExternalQueue.size() < maxQueued;
}

bool sSound::isExternalPlaying(const void* owner) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    return owner == mpExternalOwner && mExternalStarted && !(mExternalEnded && mExternalQueue.empty());
}

u32 sSound::pullExternal(void* out, u32 size) {
    std::lock_guard<std::mutex> guard(mExternalLock);
    if (!mExternalStarted) return 0;
    u8* dst = static_cast<u8*>(out);
    u32 taken = 0;
    while (taken < size && !mExternalQueue.empty()) {
        std::vector<u8>& front = mExternalQueue.front();
        const u32 n = static_cast<u32>(front.size()) - mExternalOffset < size - taken
                          ? static_cast<u32>(front.size()) - mExternalOffset
                          : size - taken;
        if (dst) std::memcpy(dst + taken, front.data() + mExternalOffset, n);
        taken += n;
        mExternalOffset += n;
        if (mExternalOffset == front.size()) {
            mExternalQueue.pop_front();
            mExternalOffset = 0;
        }
    }
    return taken;
}

u32 sSound::getExternalBits() const {
    std::lock_guard<std::mutex> guard(mExternalLock);
    return mExternalBits;
}

u32 sSound::getExternalChannels() const {
    std::lock_guard<std::mutex> guard(mExternalLock);
    return mExternalChannels;
}

f32 sSound::getExternalVolume() const {
    std::lock_guard<std::mutex> guard(mExternalLock);
    return mExternalVolume;
}

bool sSound::isExternalEnded() const {
    std::lock_guard<std::mutex> guard(mExternalLock);
    return mExternalEnded;
}

u32 sSound::getExternalQueued() const {
    std::lock_guard<std::mutex> guard(mExternalLock);
    return static_cast<u32>(mExternalQueue.size());
}

void sSound::recordVariation(const void* bank, u16 soundNo, u32 variation) {
    std::lock_guard<std::mutex> guard(mVariationLock);
    mVariations[mVariationNext] = VariationRecord{bank, soundNo, variation};
    mVariationNext = (mVariationNext + 1) % VARIATION_HISTORY;
}

bool sSound::findLastVariation(const void* bank, u16 soundNo, u32* variation) const {
    std::lock_guard<std::mutex> guard(mVariationLock);
    for (u32 back = 1; back < VARIATION_HISTORY; ++back) {
        const VariationRecord& record = mVariations[(mVariationNext + VARIATION_HISTORY - back) % VARIATION_HISTORY];
        if (record.bank && record.bank == bank && record.soundNo == soundNo) {
            if (variation) *variation = record.variation;
            return true;
        }
    }
    return false;
}

void sSound::clearVariationHistory() {
    std::lock_guard<std::mutex> guard(mVariationLock);
    for (VariationRecord& record : mVariations) record = VariationRecord{};
    mVariationNext = 0;
}

void sSound::pushVariation(const void* bank, u16 soundNo, u32 variation) {
    {
        std::lock_guard<std::mutex> guard(mVariationLock);
        for (VariationRecord& record : mVariations)
            if (record.bank == bank && record.soundNo == soundNo) record = VariationRecord{};
    }
    recordVariation(bank, soundNo, variation);
}
