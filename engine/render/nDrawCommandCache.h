#pragma once
// nDraw::CommandCache: draw commands recorded once and replayed every frame.
//
// A model that draws the same thing each frame records it between
// cDraw::beginCache and cDraw::endCache; the context builds a cache from
// those records and afterwards replays it with cDraw::drawCache, one block
// copy and a few pointer patches instead of the whole state commit. The
// cache keeps private copies of every record its draws point to (targets,
// streams, render states, shader snapshots, and the frame-memory values of
// constants that are never patched); the constants that may change from
// frame to frame are patched from the replaying context's constant table.
//
// The signature over the id words of the constant-table entries the cached
// programs depend on (textures, samplers, options, substituted functions)
// tells the model when the cache has gone stale.
//
// In memory the data block holds, in order: the sort entries {key, record},
// the enable mask (one bit per entry), the patch positions, then the copied
// records, filled from the end of the block downward. Positions and
// relocations are indices of pointer-sized slots of the block.
#include <vector>

#include "engine/render/cDraw.h"
#include "engine/render/nDrawResource.h"

namespace nDraw {

class CommandCache : public Resource {
    KZ_DTI_DECLARE(CommandCache)
public:
    static constexpr u32 PATCH_MAX = 32;
    static constexpr u32 DEPENDENCY_MAX = 64;
    // Patch word: bit 0 a target-record patch, bits 1-12 the constant-table
    // index, bits 13-31 the number of positions.
    struct Patch {
        u32 packed;
        const u32* positions;
    };

    CommandCache();
    ~CommandCache() override;
    CommandCache(const CommandCache&) = delete;
    CommandCache& operator=(const CommandCache&) = delete;

    // True while the signature of `table` (a context's constant table)
    // equals the one the cache was built with.
    bool isValid(const sShader2::RuntimeEntry* table) const;
    using KzObject::isValid;
    // CRC-32 over the dependencies' id words with their index bits cleared,
    // each least significant byte first.
    static u32 signatureOf(const u16* dependencies, u32 count, const sShader2::RuntimeEntry* table);

    u32 getEntryCount() const { return mEntryNum; }
    // The enable bit of entry i (replayed only while set); entries past
    // the count read as off and are not written.
    bool isEnabled(u32 i) const { return i < mEntryNum && mpEnableMask && ((mpEnableMask[i >> 5] >> (i & 31)) & 1); }
    void setEnabled(u32 i, bool on) {
        if (i >= mEntryNum || !mpEnableMask) return;
        const u32 bit = 1u << (i & 31);
        mpEnableMask[i >> 5] = on ? (mpEnableMask[i >> 5] | bit) : (mpEnableMask[i >> 5] & ~bit);
    }
    const cDraw::SortEntry* getEntries() const { return mpEntries; }
    u32 getPatchCount() const { return mCounts >> 26; }
    const Patch& getPatch(u32 i) const { return mPatches[i < PATCH_MAX ? i : 0]; }
    u32 getDependencyCount() const { return mCounts & 0x3FFFFFF; }
    u16 getDependency(u32 i) const { return mDependencies[i < DEPENDENCY_MAX ? i : 0]; }
    u32 getSignature() const { return mSignature; }
    u32 getDataSize() const { return mDataSize; }
    const u8* getData() const { return mpData; }

private:
    friend class ::cDraw;

    u8* mpData = nullptr;
    u32 mDataSize = 0;
    u32 mFill = 0;
    cDraw::SortEntry* mpEntries = nullptr;
    Patch mPatches[PATCH_MAX] = {};
    u32 mEntryNum = 0;
    u16 mDependencies[DEPENDENCY_MAX] = {};
    u32 mCounts = 0;
    u32* mpEnableMask = nullptr;
    u32 mSignature = 0;
    // Slots of the block that point into it, moved with every replayed copy.
    std::vector<u32> mRelocations;
};

}  // namespace nDraw
