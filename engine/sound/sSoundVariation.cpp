// The history of bank variations of sSound.
#include <cstring>

#include "engine/sound/sSound.h"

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
