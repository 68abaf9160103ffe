#include "prog/system/utility/cBitSet.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzObject.h"

namespace {

bool opAny(const cBitSet* s) {
    for (u32 i = 0; i < s->getWordCount(); ++i) {
        if (s->getWords()[i]) return true;
    }
    return false;
}

}  // namespace

const cBitSet::Operations cBitSet::kStandard = {
    opAny,
    [](cBitSet* s) {
        for (u32 i = 0; i < s->getWordCount(); ++i) s->mWords[i] = ~s->mWords[i];
    },
    // The bit operations do nothing without words (released, or an
    // allocation that failed), rather than write through a null pointer.
    [](cBitSet* s, u32 i) {
        if (s->mWords) s->mWords[i >> 5] ^= 1u << (i & 31);
    },
    [](cBitSet* s) {
        if (s->mWords) std::memset(s->mWords, 0, s->getWordCount() * sizeof(u32));
    },
    [](cBitSet* s, u32 i) {
        if (s->mWords) s->mWords[i >> 5] &= ~(1u << (i & 31));
    },
    [](cBitSet* s) {
        if (s->mWords) std::memset(s->mWords, 0xFF, s->getWordCount() * sizeof(u32));
    },
    [](cBitSet* s, u32 i, bool value) {
        if (!s->mWords) return;
        if (value) {
            s->mWords[i >> 5] |= 1u << (i & 31);
        } else {
            s->mWords[i >> 5] &= ~(1u << (i & 31));
        }
    },
    [](const cBitSet* s, u32 i) { return s->mWords != nullptr && ((s->mWords[i >> 5] >> (i & 31)) & 1u) != 0; },
    [](cBitSet* s) {
        if (s->mWords) getAllocator(KzMemoryAllocator::GLOBAL)->free(s->mWords);
        s->mWords = nullptr;
        s->mCount = s->mBitsPerWord = s->mLastWord = 0;
    },
};

void cBitSet::allocate(u32 count) {
    mCount = count;
    mBitsPerWord = 32;
    mLastWord = count ? (count - 1) >> 5 : 0;
    const u64 bytes = (static_cast<u64>(mLastWord) + 1) * sizeof(u32);
    const u32 size = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(bytes);
    mWords = static_cast<u32*>(getAllocator(KzMemoryAllocator::GLOBAL)->alloc(size, 16));
    if (mWords) std::memset(mWords, 0, size);
}

void cBitSet::init(u32 count) {
    release();
    allocate(count);
    mOps = kStandard;
}
