// cDraw: command caches. The draws recorded between beginCache and endCache
// are taken off the sort list and copied, with everything they point to,
// into one block that drawCache copies back into command memory each frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/render/nDrawCommandCache.h"
#include "engine/render/sRender.h"

namespace {

constexpr u32 drawCacheRoundUp(u32 value, u32 unit) { return (value + unit - 1) / unit * unit; }

// Built-in constants whose values are copied into the cache instead of
// being patched at each replay.
constexpr u32 kNeverPatched[7] = {341, 350, 539, 625, 832, 833, 883};
// Entries that never count as dependencies (978 is the face entry).
constexpr u32 kNoDependency[5] = {1367, 1238, 1246, 1509, 978};
// Nesting of function children a dependency walk follows.
constexpr u32 kDependencyDepthMax = 32;

template <size_t N>
bool listed(const u32 (&list)[N], u32 index) {
    return std::find(std::begin(list), std::end(list), index) != std::end(list);
}

const rShader2::Object* descriptorOf(u32 index) {
    const sShader2* shaders = sShader2::getInstance();
    return shaders ? shaders->getDescriptor(index & 0xFFF) : nullptr;
}

// The descriptor words these rules test, as the description loader holds
// them:
//   - the second word (offset 4) is the object's second name, `name2`;
//   - the third word (offset 8) is its kind word, `kindWord`: bits 0-5 the
//     kind, so that any of them set means the object is no constant buffer;
//     bit 18 is a flag of the word kept as it was read;
//   - the eighteenth word (offset 68) falls in the parameter record at 56
//     that function objects carry, at that record's offset 12: its second
//     name, `inlineParam->name2`. Objects of other kinds have no record
//     there and count as zero.
enum SlotKind { SLOT_LEAVE, SLOT_PATCH, SLOT_COPY };

SlotKind slotKind(u32 index) {
    index &= 0xFFF;
    const rShader2::Object* o = descriptorOf(index);
    // Without a description the built-in constants are still known; any
    // other binding is left as it was recorded.
    if (!o) return listed(kNeverPatched, index) ? SLOT_COPY : SLOT_LEAVE;
    if (o->kindWord & 0x3F) return SLOT_LEAVE;
    if (listed(kNeverPatched, index) || o->name2) return SLOT_COPY;
    return SLOT_PATCH;
}

bool excludedDependency(u32 index) {
    if (listed(kNoDependency, index)) return true;
    const rShader2::Object* o = descriptorOf(index);
    if (!o) return false;
    if (o->kindWord & (1u << 18)) return true;
    return o->inlineParam && o->inlineParam->name2;
}

// One record the cache holds a copy of.
struct Item {
    enum Type : u8 { TARGET, STREAM, STATE, SNAPSHOT, VALUE, DRAW } type;
    const void* source;
    u32 size;
    u32 offset;  // in the block, once laid out
};

struct PatchPlan {
    u32 index;
    std::vector<u32> positions;  // (snapshot item, slot) packed as item << 12 | slot until laid out
};

struct SlotRef {
    u32 item;
    u32 slot;
};

}  // namespace

void cDraw::beginCache() {
    mFlags |= CTX_CACHE;
    mEntriesAtCache = mTagNum;
    mSequence = 0;
}

nDraw::CommandCache* cDraw::endCache() {
    const bool caching = (mFlags & CTX_CACHE) != 0;
    mFlags &= ~CTX_CACHE;
    if (!caching || !mpList || mTagNum <= mEntriesAtCache) return nullptr;
    const u32 first = mEntriesAtCache;
    const u32 count = mTagNum - first;
    mTagNum = first;
    return buildCache(mpList + first, count);
}

const cDraw::TargetRecord* cDraw::currentTargetRecord() {
    if (!(mState.target.targetWord & TARGET_CHANGED) && mState.targetRecord) return mState.targetRecord;
    auto* record = static_cast<TargetRecord*>(allocCommand(sizeof(TargetRecord)));
    if (!record) return nullptr;
    mState.target.targetWord &= ~TARGET_CHANGED;
    record->target = mState.target;
    mState.targetRecord = record;
    mState.backFaceCopy = DepthCopyRecords{};
    mState.depthCopy = DepthCopyRecords{};
    return record;
}

nDraw::CommandCache* cDraw::buildCache(const SortEntry* entries, u32 count) {
    const sRender* render = sRender::getInstance();
    std::vector<Item> items;
    struct DrawPlan {
        u32 key;
        u32 draw, target, stream, state, snapshot;  // item indices, ~0u for none
    };
    std::vector<DrawPlan> draws;
    std::vector<PatchPlan> patches;
    std::vector<u16> dependencies;
    std::vector<std::pair<SlotRef, u32>> copiedValues;  // slot, value item
    std::vector<SlotRef> patchedSlots;
    const void* last[4] = {};
    u32 lastItem[4] = {~0u, ~0u, ~0u, ~0u};
    bool overflow = false;

    // Every entry of the table the programs read, through function children.
    auto addDependencies = [&](auto& self, u32 index, u32 depth) -> void {
        index &= 0xFFF;
        if (overflow || depth > kDependencyDepthMax) return;
        const bool known = std::find(dependencies.begin(), dependencies.end(), index) != dependencies.end();
        if (!known && !excludedDependency(index)) {
            if (dependencies.size() >= nDraw::CommandCache::DEPENDENCY_MAX) {
                overflow = true;
                return;
            }
            dependencies.push_back(static_cast<u16>(index));
        } else if (known) {
            return;
        }
        if (const rShader2::Object* o = descriptorOf(index))
            for (u16 child : o->children) self(self, child, depth + 1);
    };
    auto share = [&](u32 slot, Item::Type type, const void* source, u32 size) -> u32 {
        if (!source) return ~0u;
        if (source != last[slot]) {
            last[slot] = source;
            lastItem[slot] = static_cast<u32>(items.size());
            items.push_back(Item{type, source, drawCacheRoundUp(size, 16), 0});
        }
        return lastItem[slot];
    };

    // 1. What is copied and what is patched.
    for (u32 i = 0; i < count && !overflow; ++i) {
        const u32* record = entries[i].record;
        if (!record || kindOf(record) > KIND_DRAW_INDEXED_INSTANCED) continue;
        const auto* d = reinterpret_cast<const DrawRecord*>(record);
        DrawPlan plan{entries[i].key, 0, ~0u, ~0u, ~0u, ~0u};
        plan.target = share(0, Item::TARGET, d->target, sizeof(TargetRecord));
        plan.stream = share(1, Item::STREAM, d->stream, sizeof(StreamRecord));
        plan.state = share(2, Item::STATE, d->renderState, sizeof(RenderStateRecord));
        const u32 before = static_cast<u32>(items.size());
        const ShaderSnapshot* snapshot = d->snapshot;
        const u32 slots = snapshot ? snapshot->count : 0;
        plan.snapshot = share(3, Item::SNAPSHOT, snapshot,
                              static_cast<u32>(offsetof(ShaderSnapshot, values)) + 8 * std::max(slots, 1u));
        if (plan.snapshot != ~0u && plan.snapshot >= before) {
            const sShader2::ShaderRecord* program = snapshot->program;
            const u32 objects = program && program->objects ? std::min(program->objectNum, slots) : 0;
            for (u32 k = 0; k < objects; ++k) addDependencies(addDependencies, program->objects[k], 0);
            for (u32 k = 0; k < objects && !overflow; ++k) {
                const u32 index = program->objects[k] & 0xFFF;
                switch (slotKind(index)) {
                    case SLOT_PATCH: {
                        auto it = std::find_if(patches.begin(), patches.end(),
                                               [&](const PatchPlan& p) { return p.index == index; });
                        if (it == patches.end()) {
                            if (patches.size() >= nDraw::CommandCache::PATCH_MAX) {
                                overflow = true;
                                break;
                            }
                            patches.push_back(PatchPlan{index, {}});
                            it = patches.end() - 1;
                        }
                        it->positions.push_back(static_cast<u32>(patchedSlots.size()));
                        patchedSlots.push_back(SlotRef{plan.snapshot, k});
                        break;
                    }
                    case SLOT_COPY: {
                        const void* value = snapshot->values[k];
                        if (!value || !render || !render->isInDrawBuffer(value)) break;
                        copiedValues.push_back({SlotRef{plan.snapshot, k}, static_cast<u32>(items.size())});
                        items.push_back(Item{Item::VALUE, value, drawCacheRoundUp(descriptorWords(index) * 4, 16), 0});
                        break;
                    }
                    case SLOT_LEAVE: break;
                }
            }
        }
        plan.draw = static_cast<u32>(items.size());
        items.push_back(Item{Item::DRAW, d, drawCacheRoundUp(sizeof(DrawRecord), 16), 0});
        draws.push_back(plan);
    }
    // Past its limits a cache cannot be replayed correctly: none is made.
    if (overflow || draws.empty()) return nullptr;

    // 2. The layout: entries, mask, positions, then the records downward.
    const u32 n = static_cast<u32>(draws.size());
    const u32 maskWords = (n + 31) / 32;
    const u32 entryBytes = n * static_cast<u32>(sizeof(SortEntry));
    const u32 positionBytes = static_cast<u32>(patchedSlots.size()) * 4;
    const u32 head = drawCacheRoundUp(entryBytes + maskWords * 4 + positionBytes, 16);
    u64 total = head;
    for (const Item& item : items) total += item.size;
    if (total > 0x7FFFFFF0u) return nullptr;
    auto* cache = new nDraw::CommandCache;
    if (!cache) return nullptr;
    u8* block = static_cast<u8*>(kzDtiAllocate(nDraw::CommandCache::DTI, static_cast<size_t>(total)));
    if (!block) {
        cache->release();
        return nullptr;
    }
    std::memset(block, 0, static_cast<size_t>(total));
    cache->mpData = block;
    cache->mDataSize = static_cast<u32>(total);
    u32 fill = static_cast<u32>(total);
    for (Item& item : items) {
        fill -= item.size;
        item.offset = fill;
    }
    cache->mFill = fill;
    cache->mpEntries = reinterpret_cast<SortEntry*>(block);
    cache->mpEnableMask = reinterpret_cast<u32*>(block + entryBytes);
    for (u32 w = 0; w < maskWords; ++w) cache->mpEnableMask[w] = ~0u;
    u32* positions = reinterpret_cast<u32*>(block + entryBytes + maskWords * 4);
    auto slotOf = [&](const SlotRef& ref) {
        return (items[ref.item].offset + static_cast<u32>(offsetof(ShaderSnapshot, values)) + 8 * ref.slot) / 8;
    };
    auto pointerAt = [&](u32 offset) { return reinterpret_cast<const void**>(block + offset); };
    auto relocate = [&](u32 offset, const void* target) {
        *pointerAt(offset) = target;
        cache->mRelocations.push_back(offset / 8);
    };

    // 3. The copies.
    for (const Item& item : items) {
        const u32 bytes = item.type == Item::SNAPSHOT
                              ? static_cast<u32>(offsetof(ShaderSnapshot, values)) +
                                    8 * static_cast<const ShaderSnapshot*>(item.source)->count
                          : item.type == Item::TARGET ? static_cast<u32>(sizeof(TargetRecord))
                          : item.type == Item::STREAM ? static_cast<u32>(sizeof(StreamRecord))
                          : item.type == Item::STATE  ? static_cast<u32>(sizeof(RenderStateRecord))
                          : item.type == Item::DRAW   ? static_cast<u32>(sizeof(DrawRecord))
                                                      : item.size;
        std::memcpy(block + item.offset, item.source, std::min(bytes, item.size));
    }
    u32 position = 0;
    for (u32 p = 0; p < patches.size(); ++p) {
        const PatchPlan& plan = patches[p];
        const u32 start = position;
        for (u32 ref : plan.positions) {
            const u32 slot = slotOf(patchedSlots[ref]);
            positions[position++] = slot;
            *pointerAt(slot * 8) = nullptr;
        }
        cache->mPatches[p] = nDraw::CommandCache::Patch{
            (plan.index & 0xFFF) << 1 | static_cast<u32>(plan.positions.size()) << 13, positions + start};
    }
    for (const auto& [ref, value] : copiedValues) relocate(slotOf(ref) * 8, block + items[value].offset);
    for (u32 i = 0; i < n; ++i) {
        const DrawPlan& plan = draws[i];
        const u32 at = items[plan.draw].offset;
        auto* d = reinterpret_cast<DrawRecord*>(block + at);
        auto place = [&](u32 item, const void* field) {
            if (item == ~0u) return;
            relocate(at + static_cast<u32>(static_cast<const u8*>(field) - reinterpret_cast<const u8*>(d)),
                     block + items[item].offset);
        };
        place(plan.target, &d->target);
        place(plan.stream, &d->stream);
        place(plan.state, &d->renderState);
        place(plan.snapshot, &d->snapshot);
        cache->mpEntries[i].key = plan.key;
        relocate(i * static_cast<u32>(sizeof(SortEntry)) + static_cast<u32>(offsetof(SortEntry, record)), d);
    }
    cache->mEntryNum = n;
    std::copy(dependencies.begin(), dependencies.end(), cache->mDependencies);
    cache->mCounts = static_cast<u32>(dependencies.size()) | static_cast<u32>(patches.size()) << 26;
    cache->mSignature = nDraw::CommandCache::signatureOf(cache->mDependencies, cache->getDependencyCount(), mConstants);
    return cache;
}

bool cDraw::drawCache(nDraw::CommandCache* cache) {
    if (!cache || !cache->mpData || !mpList) return false;
    cache->markUsed();
    const TargetRecord* target = currentTargetRecord();
    if (!target) return false;
    const u32 n = cache->mEntryNum;
    u32 enabled = 0;
    for (u32 i = 0; i < n; ++i) enabled += (cache->mpEnableMask[i >> 5] >> (i & 31)) & 1;
    if (enabled > mMaxTag - mTagNum) {
        ++mRefused;
        return false;
    }
    u8* copy = static_cast<u8*>(allocCommand(drawCacheRoundUp(cache->mDataSize, 16)));
    if (!copy) return false;
    std::memcpy(copy, cache->mpData, cache->mDataSize);
    const std::ptrdiff_t delta = copy - cache->mpData;
    for (u32 slot : cache->mRelocations) {
        auto* pointer = reinterpret_cast<const u8**>(copy + 8 * static_cast<size_t>(slot));
        *pointer += delta;
    }
    for (u32 p = 0; p < cache->getPatchCount(); ++p) {
        const nDraw::CommandCache::Patch& patch = cache->mPatches[p];
        const void* source = nullptr;
        if (patch.packed & 1) {
            // A target-record patch names nothing else.
            source = (patch.packed & 0x1FFE) ? nullptr : target;
        } else {
            source = mConstants[(patch.packed >> 1) & 0xFFF].object;
        }
        if (!source) return false;
        const u32 positions = patch.packed >> 13;
        for (u32 k = 0; k < positions; ++k)
            *reinterpret_cast<const void**>(copy + 8 * static_cast<size_t>(patch.positions[k])) = source;
    }
    const auto* copied = reinterpret_cast<const SortEntry*>(copy);
    for (u32 i = 0; i < n; ++i) {
        if (!((cache->mpEnableMask[i >> 5] >> (i & 31)) & 1)) continue;
        const SortEntry entry = copied[i];
        if (!mState.scene) {
            const auto offset = reinterpret_cast<const u8*>(entry.record) - copy;
            reinterpret_cast<DrawRecord*>(copy + offset)->target = target;
        }
        mpList[mTagNum++] = entry;
    }
    return true;
}
