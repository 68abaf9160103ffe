#include "engine/core/KzPropertyList.h"

#include <cstring>
#include <mutex>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzFatalError.h"

KZ_DTI_DEFINE(KzPropertyList, KzObject, 0, 0);

namespace {

// Header of a pool block. Heap blocks keep it in front of their records.
struct PoolBlock {
    KzProperty* first;  // the block's records
    u16 used;           // records handed out
    u16 capacity;       // 8,192 for the static block, 1,024 for heap blocks
    PoolBlock* newer;
    PoolBlock* older;
};

constexpr size_t kBlockHeaderSize = (sizeof(PoolBlock) + 15) & ~size_t(15);
constexpr size_t kExtraBlockSize = kBlockHeaderSize + KzPropertyList::EXTRA_BLOCK_RECORDS * sizeof(KzProperty);
static_assert(KzPropertyList::STATIC_BLOCK_RECORDS <= 0xFFFF && KzPropertyList::EXTRA_BLOCK_RECORDS <= 0xFFFF);

alignas(16) KzProperty sStaticRecords[KzPropertyList::STATIC_BLOCK_RECORDS];
PoolBlock sStaticBlock;
PoolBlock* sNewest = nullptr;    // null until the first record is taken
KzProperty* sFreeList = nullptr;  // newest returned first, linked through mpPrev
std::mutex sPoolLock;

KzAllocator* poolAllocator() { return KzPropertyList::DTI.getAllocator(); }

void returnRecord(KzProperty* r) {
    r->mpNext = nullptr;
    r->mpPrev = sFreeList;
    if (sFreeList) sFreeList->mpNext = r;
    sFreeList = r;
}

}  // namespace

KzProperty* KzPropertyList::allocProperty() {
    std::lock_guard<std::mutex> lock(sPoolLock);
    if (KzProperty* r = sFreeList) {
        sFreeList = r->mpPrev;
        if (sFreeList) sFreeList->mpNext = nullptr;
        return r;
    }
    if (!sNewest) {
        sStaticBlock = PoolBlock{sStaticRecords, 0, static_cast<u16>(STATIC_BLOCK_RECORDS), nullptr, nullptr};
        sNewest = &sStaticBlock;
    } else if (sNewest->used == sNewest->capacity) {
        KzAllocator* a = poolAllocator();
        void* piece = a ? a->alloc(kExtraBlockSize, 16) : nullptr;
        if (!piece) fatalError("KzPropertyList: no memory for %u more property records", EXTRA_BLOCK_RECORDS);
        auto* block = static_cast<PoolBlock*>(piece);
        auto* records = reinterpret_cast<KzProperty*>(static_cast<u8*>(piece) + kBlockHeaderSize);
        *block = PoolBlock{records, 0, static_cast<u16>(EXTRA_BLOCK_RECORDS), nullptr, sNewest};
        sNewest->newer = block;
        sNewest = block;
    }
    return &sNewest->first[sNewest->used++];
}

void KzPropertyList::freeProperty(KzProperty* record) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(sPoolLock);
    returnRecord(record);
}

void KzPropertyList::releasePool() {
    std::lock_guard<std::mutex> lock(sPoolLock);
    for (PoolBlock* b = sNewest; b && b != &sStaticBlock;) {
        PoolBlock* older = b->older;
        poolAllocator()->free(b);
        b = older;
    }
    // Records of the freed blocks may sit in the free list, so the pool starts
    // over rather than keep pointers into freed memory.
    sNewest = nullptr;
    sFreeList = nullptr;
}

KzProperty* KzPropertyList::add(const KzProperty& record) {
    KzProperty* r = allocProperty();
    std::memmove(static_cast<void*>(r), static_cast<const void*>(&record), sizeof(KzProperty));
    r->mpNext = nullptr;
    r->mpPrev = mpHead;
    if (mpHead) mpHead->mpNext = r;
    mpHead = r;
    return r;
}

KzProperty* KzPropertyList::insertCopy(const KzProperty* record, KzProperty* after) {
    KzProperty* r = allocProperty();
    std::memmove(static_cast<void*>(r), static_cast<const void*>(record), sizeof(KzProperty));
    if (after) {
        r->mpPrev = after;
        r->mpNext = after->mpNext;
        if (after->mpNext) after->mpNext->mpPrev = r;
        after->mpNext = r;
        if (after == mpHead) mpHead = r;
    } else {
        KzProperty* oldest = getOldest();
        r->mpPrev = nullptr;
        r->mpNext = oldest;
        if (oldest) {
            oldest->mpPrev = r;
        } else {
            mpHead = r;
        }
    }
    return r;
}

KzProperty* KzPropertyList::appendAll(const KzPropertyList* other, KzProperty* after) {
    if (!other) return after;
    // Count first: copying a list into itself must not visit its own copies.
    u32 n = other->getCount();
    for (const KzProperty* p = other->getOldest(); p && n; p = p->mpNext, --n) {
        after = insertCopy(p, after);
    }
    return after;
}

void KzPropertyList::remove(KzProperty* record) {
    if (!record) return;
    if (record->mpNext) record->mpNext->mpPrev = record->mpPrev;
    if (record->mpPrev) record->mpPrev->mpNext = record->mpNext;
    if (mpHead == record) mpHead = record->mpPrev;
    freeProperty(record);
}

void KzPropertyList::clear() {
    if (!mpHead) return;
    std::lock_guard<std::mutex> lock(sPoolLock);
    for (KzProperty* r = mpHead; r;) {
        KzProperty* prev = r->mpPrev;
        returnRecord(r);
        r = prev;
    }
    mpHead = nullptr;
}

u32 KzPropertyList::getCount() const {
    u32 n = 0;
    for (const KzProperty* r = mpHead; r; r = r->mpPrev) ++n;
    return n;
}

KzProperty* KzPropertyList::getOldest() const {
    KzProperty* r = mpHead;
    while (r && r->mpPrev) r = r->mpPrev;
    return r;
}

KzProperty* KzPropertyList::getByIndex(u32 i) const {
    KzProperty* r = getOldest();
    while (r && i--) r = r->mpNext;
    return r;
}

namespace {
bool propertyListSameName(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}
}  // namespace

KzProperty* KzPropertyList::findTyped(u16 type, const char* name) const {
    for (KzProperty* r = mpHead; r; r = r->mpPrev) {
        if (r->mType == type && propertyListSameName(r->mName, name)) return r;
    }
    return nullptr;
}

KzProperty* KzPropertyList::findByName(const char* name) const {
    for (KzProperty* r = mpHead; r; r = r->mpPrev) {
        if (propertyListSameName(r->mName, name)) return r;
    }
    return nullptr;
}
