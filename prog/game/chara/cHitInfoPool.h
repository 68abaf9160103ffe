#pragma once
// cHitInfoPool: the hits a character received since its last applyMove, in
// arrival order, up to a capacity its class chooses (0 keeps nothing).
// The fight system adds through onHit (under the pool's lock); the states
// read the records; the damage sender walks them grouped by attack key.
//
//   for (auto g = pool.beginGroups(true); !g.isEnd(); g.next()) {
//       send(*g.get(), g.getMergeCount());
//       for (auto m = pool.beginMerged(g.get()); !m.isEnd(); m.next()) positions.push(m.get()->mPos);
//   }
#include <mutex>

#include "engine/core/KzObject.h"
#include "prog/game/chara/cFightHitInfo.h"

class cHitInfoPool : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cHitInfoPool)
public:
    // Walks the live records; with merging, each record reached first takes
    // in every later used record of its attack key.
    class GroupWalker {
    public:
        GroupWalker(cHitInfoPool* owner, bool merge);
        bool isEnd() const { return mPos >= mOwner->mUsed; }
        cFightHitInfo* get() const;
        // How many records were merged into the current one.
        s32 getMergeCount() const { return mMerged; }
        void next();

    private:
        void settle();
        cHitInfoPool* mOwner;
        s32 mPos;
        s32 mMerged = 0;
        bool mMerge;
    };
    // Walks the later used records merged into a head (same key, no longer live).
    class MergedWalker {
    public:
        MergedWalker(cHitInfoPool* owner, const cFightHitInfo* head);
        bool isEnd() const { return mPos >= mOwner->mUsed; }
        cFightHitInfo* get() const;
        void next();

    private:
        void settle();
        cHitInfoPool* mOwner;
        s32 mPos;
        u32 mKey;
    };

    cHitInfoPool() = default;
    ~cHitInfoPool() override;
    cHitInfoPool(const cHitInfoPool&) = delete;
    cHitInfoPool& operator=(const cHitInfoPool&) = delete;

    // New arrays of `capacity` records; everything held before is dropped.
    void allocate(s32 capacity);
    // Copies the hit in while there is room and answers the kept record; a
    // full or unsized pool drops it (null).
    cFightHitInfo* add(const cFightHitInfo& hit);
    void clear() { mUsed = 0; }
    s32 getCount() const { return mUsed; }
    s32 getCapacity() const { return mCapacity; }
    cFightHitInfo* begin() const { return mpRecords; }
    // The record after the last used one; null without records.
    cFightHitInfo* end() const { return mpRecords ? mpRecords + mUsed : nullptr; }
    cFightHitInfo* at(s32 i) const { return i >= 0 && i < mUsed ? mpRecords + i : nullptr; }

    GroupWalker beginGroups(bool merge) { return GroupWalker(this, merge); }
    MergedWalker beginMerged(const cFightHitInfo* head) { return MergedWalker(this, head); }

private:
    cFightHitInfo* mpRecords = nullptr;
    s32 mCapacity = 0;
    cFightHitInfo** mpOrder = nullptr;
    s32 mOrderCapacity = 0;
    s32 mUsed = 0;
    std::mutex mLock;
};
