#pragma once
// cBitSet: a bit set sized at run time, its operations reached through a
// table of operation pointers held in the object. Bit i is bit i % 32 of word
// i / 32. An object never initialised answers false to every query.
// Indexes at or beyond the bit count are the caller's error: not checked.
#include "engine/core/KzTypes.h"

class cBitSet {
public:
    struct Operations {
        bool (*any)(const cBitSet*);
        void (*invertAll)(cBitSet*);
        void (*invert)(cBitSet*, u32);
        void (*clearAll)(cBitSet*);
        void (*clear)(cBitSet*, u32);
        void (*setAll)(cBitSet*);
        void (*set)(cBitSet*, u32, bool);
        bool (*test)(const cBitSet*, u32);
        void (*release)(cBitSet*);
    };

    cBitSet() = default;
    ~cBitSet() { release(); }
    cBitSet(const cBitSet&) = delete;
    cBitSet& operator=(const cBitSet&) = delete;

    // Releases what an earlier init took, then allocates count bits, all 0.
    void init(u32 count);
    void release() {
        if (mOps.release) mOps.release(this);
    }

    bool any() const { return mOps.any ? mOps.any(this) : false; }
    void invertAll() {
        if (mOps.invertAll) mOps.invertAll(this);
    }
    void invert(u32 i) {
        if (mOps.invert) mOps.invert(this, i);
    }
    void clearAll() {
        if (mOps.clearAll) mOps.clearAll(this);
    }
    void clear(u32 i) {
        if (mOps.clear) mOps.clear(this, i);
    }
    void setAll() {
        if (mOps.setAll) mOps.setAll(this);
    }
    void set(u32 i, bool value) {
        if (mOps.set) mOps.set(this, i, value);
    }
    bool test(u32 i) const { return mOps.test ? mOps.test(this, i) : false; }

    u32 getCount() const { return mCount; }
    u32 getWordCount() const { return mWords ? mLastWord + 1 : 0; }
    const u32* getWords() const { return mWords; }

private:
    void allocate(u32 count);
    static const Operations kStandard;

    Operations mOps{};
    u32 mCount = 0;
    u32 mBitsPerWord = 0;
    u32 mLastWord = 0;
    u32* mWords = nullptr;
};
