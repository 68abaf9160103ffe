#include "engine/core/KzAllocator.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/KzDefaultAllocator.h"
#include "engine/core/KzNameValueTable.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NO_FACTORY(KzAllocator, KzObject, 0, 0);

namespace {

std::atomic<bool> gMultiThread{false};

// The registry, the table and the default allocator are built on first use
// and never destroyed: objects may be created during static initialisation
// and freed during static destruction, in any translation unit.
struct AllocatorState {
    std::mutex lock;
    KzAllocator* registry[KzMemoryAllocator::TABLE_SIZE] = {};
    u32 count = 0;
    KzAllocator* table[KzMemoryAllocator::TABLE_SIZE] = {};
    KzAllocator* stringAllocator = nullptr;
    KzDefaultAllocator* defaultAllocator = nullptr;
};

AllocatorState* buildState();

AllocatorState& state() {
    static AllocatorState* s = buildState();
    return *s;
}

alignas(AllocatorState) unsigned char gStateStorage[sizeof(AllocatorState)];
alignas(KzDefaultAllocator) unsigned char gDefaultStorage[sizeof(KzDefaultAllocator)];

AllocatorState* buildState() {
    AllocatorState* s = new (gStateStorage) AllocatorState();
    return s;
}

KzDefaultAllocator* buildDefault(AllocatorState& s) {
    // Built outside state()'s own initialisation, since create() registers
    // through state().
    KzDefaultAllocator* d = new (gDefaultStorage) KzDefaultAllocator();
    s.defaultAllocator = d;
    d->create("Default", 0, 0, KzAllocator::ATTR_LOCK | KzAllocator::ATTR_LOCK_MT | 0x0040);
    std::lock_guard<std::mutex> guard(s.lock);
    for (KzAllocator*& e : s.table) e = d;
    s.stringAllocator = d;
    return d;
}

KzDefaultAllocator& defaultAllocator() {
    static KzDefaultAllocator* d = buildDefault(state());
    return *d;
}

// Category names: 64 names of 64 bytes and a count.
char gCategoryNames[KzMemoryAllocator::TABLE_SIZE][ALLOCATOR_CATEGORY_NAME_SIZE];
u32 gCategoryCount = 0;

struct StaticInit {
    StaticInit() {
        initAllocatorCategoryNames();
        defaultAllocator();
    }
} gStaticInit;

}  // namespace

// ---- KzAllocator ------------------------------------------------------------

KzAllocator::KzAllocator() = default;

KzAllocator::~KzAllocator() { unregisterAllocator(this); }

void KzAllocator::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    refreshUsedSize();
    using P = KzProperty;
    list->add(P::field("mName", P::ATTR_READONLY | P::ATTR_NOSAVE, this, &mName));
    list->add(P::field("mType", P::ATTR_READONLY, this, &mType));
    list->add(P::field("mAttr", 0, this, &mAttr));
    list->add(P::field("mTotalSize", P::ATTR_READONLY, this, &mTotalSize));
    list->add(P::field("mUsedSize", P::ATTR_READONLY, this, &mUsedSize));
    list->add(P::field("mMaxUsedSize", P::ATTR_READONLY, this, &mMaxUsedSize));
    list->add(P::accessor<P::TYPE_U32, &KzAllocator::getTotalSize>("Total", P::ATTR_READONLY, this));
    list->add(P::accessor<P::TYPE_U32, &KzAllocator::getUsedSize>("Used", P::ATTR_READONLY, this));
    list->add(P::accessor<P::TYPE_U32, &KzAllocator::getAvailSize>("Avail", P::ATTR_READONLY, this));
    list->add(P::accessor<P::TYPE_U32, &KzAllocator::getUsedSize>("Map", 0, this));
}

void KzAllocator::create(const char* name, u16 type, size_t, u16 attr) {
    u32 index = registerAllocator(this);
    std::snprintf(mNameBuf, sizeof(mNameBuf), "%s", name ? name : "");
    mName = mNameBuf;
    mType = type;
    mAttr = attr;
    mUsedSize.store(0, std::memory_order_relaxed);
    mMaxUsedSize.store(0, std::memory_order_relaxed);
    mTotalSize = 0;
    mOwnerThread = static_cast<u64>(pthread_self());
    mReady = index != NO_INDEX ? 1 : 0;
}

void* KzAllocator::allocateTagged(size_t size, u32 align, u32 tag) { return allocate(size, align, tag, 0); }
void* KzAllocator::alloc(size_t size, u32 align) { return allocate(size, align, 0, 0); }
void* KzAllocator::allocateHigh(size_t, u32, u32, u32) { return nullptr; }
void* KzAllocator::allocateHighTagged(size_t size, u32 align, u32 tag) { return allocateHigh(size, align, tag, 0); }
void* KzAllocator::allocHigh(size_t size, u32 align) { return allocateHigh(size, align, 0, 0); }

u32 KzAllocator::getUsedSize() const {
    refreshUsedSize();
    return mUsedSize.load(std::memory_order_relaxed);
}

u32 KzAllocator::getTotalSize() const {
    refreshUsedSize();
    return std::atomic_ref<u32>(const_cast<u32&>(mTotalSize)).load(std::memory_order_relaxed);
}

void KzAllocator::addUsed(u32 bytes) { raiseMaxUsed(mUsedSize.fetch_add(bytes, std::memory_order_relaxed) + bytes); }

void KzAllocator::raiseMaxUsed(u32 used) {
    u32 max = mMaxUsedSize.load(std::memory_order_relaxed);
    while (used > max && !mMaxUsedSize.compare_exchange_weak(max, used, std::memory_order_relaxed)) {
    }
}

KzAllocator::Lock::Lock(KzAllocator& a) : mLocked(nullptr) {
    if ((a.mAttr & ATTR_LOCK) || ((a.mAttr & ATTR_LOCK_MT) && isAllocatorMultiThread())) {
        mLocked = &a.mLock;
        mLocked->lock();
    }
}

KzAllocator::Lock::~Lock() {
    if (mLocked) mLocked->unlock();
}

// ---- Table and registry -----------------------------------------------------

KzAllocator* getAllocator(u32 category) {
    defaultAllocator();
    return category < KzMemoryAllocator::TABLE_SIZE ? state().table[category] : nullptr;
}

void setAllocator(u32 category, KzAllocator* allocator) {
    defaultAllocator();
    if (category < KzMemoryAllocator::TABLE_SIZE) state().table[category] = allocator;
}

KzAllocator* getDefaultAllocator() { return &defaultAllocator(); }

KzAllocator* getStringAllocator() {
    defaultAllocator();
    return state().stringAllocator;
}

void setStringAllocator(KzAllocator* allocator) {
    defaultAllocator();
    state().stringAllocator = allocator;
}

std::mutex& getAllocatorRegistryLock() { return state().lock; }

u32 registerAllocator(KzAllocator* allocator) {
    AllocatorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    u32 index = KzAllocator::NO_INDEX;
    for (u32 i = 1; i < s.count; ++i) {
        if (!s.registry[i]) {
            index = i;
            break;
        }
    }
    if (index == KzAllocator::NO_INDEX) {
        // The registry index is kept in 6 bits of every scalable block
        // header: a 65th allocator alive at once is refused.
        if (s.count >= KzMemoryAllocator::TABLE_SIZE) {
            allocator->setRegistryIndex(KzAllocator::NO_INDEX);
            return KzAllocator::NO_INDEX;
        }
        index = s.count++;
    }
    s.registry[index] = allocator;
    allocator->setRegistryIndex(index);
    return index;
}

void unregisterAllocator(KzAllocator* allocator) {
    AllocatorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (u32 i = 1; i < s.count; ++i) {
        if (s.registry[i] == allocator) {
            s.registry[i] = nullptr;
            break;
        }
    }
}

KzAllocator* getRegisteredAllocator(u32 index) {
    AllocatorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return index < s.count ? s.registry[index] : nullptr;
}

u32 getRegisteredAllocatorCount() {
    AllocatorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.count;
}

void destroyAllocators() {
    AllocatorState& s = state();
    defaultAllocator();
    for (u32 i = 1; i < KzMemoryAllocator::TABLE_SIZE; ++i) s.table[i] = nullptr;
    if (s.stringAllocator != s.defaultAllocator) s.stringAllocator = s.defaultAllocator;
    // Deleting an allocator unregisters it (taking the lock), so pick each
    // one under the lock and delete it outside.
    for (u32 i = 1;; ++i) {
        KzAllocator* a = nullptr;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (i >= s.count) break;
            a = s.registry[i];
            s.registry[i] = nullptr;
        }
        delete a;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    s.count = s.count > 0 ? 1 : 0;  // the default allocator keeps slot 0
}

void* allocateRegion(u32 kind, size_t size) {
    if (kind > 6 || size == 0) return nullptr;
    std::lock_guard<std::mutex> guard(state().lock);
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void freeRegion(u32 kind, void* address, size_t size) {
    if (kind > 6 || !address) return;
    std::lock_guard<std::mutex> guard(state().lock);
    munmap(address, size);
}

void setAllocatorMultiThread(bool on) { gMultiThread.store(on, std::memory_order_relaxed); }
bool isAllocatorMultiThread() { return gMultiThread.load(std::memory_order_relaxed); }

// ---- Category names ---------------------------------------------------------

void setAllocatorCategoryName(u32 index, const char* name) {
    if (index >= KzMemoryAllocator::TABLE_SIZE) return;
    std::snprintf(gCategoryNames[index], ALLOCATOR_CATEGORY_NAME_SIZE, "%s", name ? name : "");
}

void setAllocatorCategoryCount(u32 count) {
    gCategoryCount = count <= KzMemoryAllocator::TABLE_SIZE ? count : KzMemoryAllocator::TABLE_SIZE;
}

void initAllocatorCategoryNames() {
    static const char* const names[] = {"DEFAULT", "GLOBAL", "STRING", "ARRAY", "COLLISION",
                                        "TEMPORARY", "DEVELOP", "UI", "COLLADA", "UNDEFINED"};
    for (u32 i = 0; i < 10; ++i) setAllocatorCategoryName(i, names[i]);
    setAllocatorCategoryCount(10);
}

void addAllocatorCategoryNames() {
    static const char* const names[] = {"RESOURCE", "SYSTEM", "UNIT", "AREA", "SOUND", "PHYSICS",
                                        "NETWORK", "AI", "EFFECT", "GUI", "INSTANCING"};
    for (u32 i = 0; i < 11; ++i) setAllocatorCategoryName(10 + i, names[i]);
    setAllocatorCategoryCount(21);
}

const char* getAllocatorCategoryName(u32 index) {
    return index < KzMemoryAllocator::TABLE_SIZE ? gCategoryNames[index] : nullptr;
}

u32 getAllocatorCategoryCount() { return gCategoryCount; }
