#include "prog/game/chara/cHitInfoPool.h"

#include "engine/core/KzFatalError.h"

KZ_DTI_DEFINE(cHitInfoPool, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

namespace {
constexpr const char* kHitPoolFile = "prog/game/chara/cHitInfoPool";
}

cHitInfoPool::~cHitInfoPool() {
    delete[] mpOrder;
    delete[] mpRecords;
}

void cHitInfoPool::allocate(s32 capacity) {
    if (capacity < 0) capacity = 0;
    cFightHitInfo* records = new cFightHitInfo[static_cast<size_t>(capacity)];
    cFightHitInfo** order = capacity > 0 ? new cFightHitInfo*[static_cast<size_t>(capacity)]() : nullptr;
    delete[] mpOrder;
    delete[] mpRecords;
    mpRecords = records;
    mCapacity = records ? capacity : 0;
    mpOrder = order;
    mOrderCapacity = order ? capacity : 0;
    mUsed = 0;
}

cFightHitInfo* cHitInfoPool::add(const cFightHitInfo& hit) {
    std::lock_guard<std::mutex> hold(mLock);
    if (!mpRecords || !mpOrder || mUsed >= mCapacity || mUsed >= mOrderCapacity) return nullptr;
    cFightHitInfo* record = &mpRecords[mUsed];
    *record = hit;
    mpOrder[mUsed] = record;
    ++mUsed;
    return record;
}

// ---- walkers ---------------------------------------------------------------------

cHitInfoPool::GroupWalker::GroupWalker(cHitInfoPool* owner, bool merge) : mOwner(owner), mPos(0), mMerge(merge) {
    KZ_ASSERT_AT(kHitPoolFile, 120, mOwner != nullptr, "mOwner != nullptr");
    settle();
}

cFightHitInfo* cHitInfoPool::GroupWalker::get() const {
    KZ_ASSERT_AT(kHitPoolFile, 140, !isEnd(), "mPos != nullptr");
    return mOwner->mpOrder[mPos];
}

void cHitInfoPool::GroupWalker::next() {
    if (isEnd()) return;
    ++mPos;
    settle();
}

// Moves to the next live record at or after mPos and, when merging, folds
// the later records of its attack key into it.
void cHitInfoPool::GroupWalker::settle() {
    mMerged = 0;
    while (mPos < mOwner->mUsed && mOwner->mpOrder[mPos] == nullptr) ++mPos;
    if (!mMerge || isEnd()) return;
    cFightHitInfo* head = mOwner->mpOrder[mPos];
    for (s32 i = mPos + 1; i < mOwner->mUsed; ++i) {
        cFightHitInfo* r = mOwner->mpOrder[i];
        if (!r || r->mAttackKey != head->mAttackKey) continue;
        head->setDamage(head->getDamage() + r->getDamage());
        for (u32 v = 0; v < cFightHitInfo::SUMMED_VALUES; ++v) *head->summedValue(v) += *r->summedValue(v);
        mOwner->mpOrder[i] = nullptr;
        ++mMerged;
    }
}

cHitInfoPool::MergedWalker::MergedWalker(cHitInfoPool* owner, const cFightHitInfo* head)
    : mOwner(owner), mPos(0), mKey(0) {
    KZ_ASSERT_AT(kHitPoolFile, 170, mOwner != nullptr, "mOwner != nullptr");
    KZ_ASSERT_AT(kHitPoolFile, 171, head != nullptr, "mPos != nullptr");
    mKey = head->mAttackKey;
    const s32 headIndex = mOwner->mpRecords ? static_cast<s32>(head - mOwner->mpRecords) : 0;
    mPos = headIndex + 1;
    settle();
}

cFightHitInfo* cHitInfoPool::MergedWalker::get() const {
    KZ_ASSERT_AT(kHitPoolFile, 180, !isEnd(), "mPos != nullptr");
    return &mOwner->mpRecords[mPos];
}

void cHitInfoPool::MergedWalker::next() {
    if (isEnd()) return;
    ++mPos;
    settle();
}

void cHitInfoPool::MergedWalker::settle() {
    while (mPos < mOwner->mUsed && (mOwner->mpOrder[mPos] != nullptr || mOwner->mpRecords[mPos].mAttackKey != mKey))
        ++mPos;
}
