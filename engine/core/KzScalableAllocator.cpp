#include "engine/core/KzScalableAllocator.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KZ_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KZ_POISON(p, n) ((void)(p), (void)(n))
#define KZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

KZ_DTI_DEFINE(KzScalableAllocator, KzAllocator, 0, 0);

// The 48-byte header in front of every segment and block. Links are unit
// offsets from the region base (NIL for none).
struct KzScalableAllocator::Header {
    u32 segment;   // blocks: the segment that holds them; segments: NIL
    u32 inUse;     // segments: blocks of the segment in use
    u32 prev;      // free or in-use list
    u32 next;
    u32 physNext;  // neighbours in address order (segments in the region, blocks in their segment)
    u32 physPrev;
    u32 state;     // bit 0 in use, bits 1-27 size in units (header included), bits 28-29 kind
    u32 owner;     // bits 0-4 manager number, bits 24-29 registry index
    u64 requested; // blocks: the size asked for
    u32 spare;
    u32 distance;  // a 16-aligned block's distance word lands here

    bool used() const { return state & 1u; }
    u32 units() const { return (state >> 1) & 0x7FFFFFFu; }
    u32 kind() const { return (state >> 28) & 3u; }
    u32 manager() const { return owner & 0x1Fu; }
    void setUsed(bool on) { state = (state & ~1u) | (on ? 1u : 0u); }
    void setUnits(u32 u) { state = (state & ~(0x7FFFFFFu << 1)) | ((u & 0x7FFFFFFu) << 1); }
    void setKind(u32 k) { state = (state & ~(3u << 28)) | ((k & 3u) << 28); }
    void setOwner(u32 managerNumber, u32 registryIndex) {
        owner = (managerNumber & 0x1Fu) | ((registryIndex & 0x3Fu) << 24);
    }
};

namespace {
constexpr u32 kSmallRequest = 64;
constexpr u32 kMinSplitUnits = 4;
constexpr u32 kHashMultiplier = 0x9E377A00u;  // (sqrt(5) - 1) / 2 in single precision, times 2^32
// A block held in a cache carries this in its header's blocks-in-use word,
// which only segments use otherwise: a second free of it is ignored.
constexpr u32 kCachedMark = 0xCAC4EDu;
// Bytes one thread's cache of one heap may hold before a stack is trimmed.
constexpr u64 kCacheBudget = u64(1) << 20;
constexpr u32 kStacks = KzScalableAllocator::CACHE_MAX_UNITS - KzScalableAllocator::CACHE_MIN_UNITS + 1;

// The calling thread's cache slot: the same index in every heap.
constexpr u32 kSlotUnassigned = 0xFFFFFFFFu;
constexpr u32 kSlotNone = 0xFFFFFFFEu;  // no cache: none was free, or the thread is ending
thread_local u32 tSlot = kSlotUnassigned;

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits a moment for another thread (spins, then yields the processor).
void backOff(u32& spins) {
    if (spins++ < 64) cpuRelax();
    else std::this_thread::yield();
}

// A cache's owner announces a push or pop with a plain store, and another
// thread that empties the cache announces that with a claim; each then reads
// the other's flag, so at most one of them goes on. Where the system offers a
// process-wide barrier, the owner's side needs no fence (the emptying thread,
// which is rare, issues the barrier for both); otherwise, and under the
// thread sanitizer, which does not model that barrier, both sides use
// sequentially consistent operations.
bool asymmetricBarrier() {
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    static const bool registered = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return registered;
#endif
}
std::atomic<bool> gAsymmetric{false};

// Only called once the process is registered for it, which leaves the
// command no reason to fail.
void heavyBarrier() {
#if !defined(__SANITIZE_THREAD__)
    while (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0 && errno == EINTR) {
    }
#endif
}
}  // namespace

// One thread's cache in one heap. Only its owner pushes and pops; another
// thread takes the blocks out only while it holds a claim and the owner is
// not inside a push or pop (inspection, a request about to fail). An owner
// that finds its cache claimed goes to the managers for that one request.
struct KzScalableAllocator::Cache {
    struct Stack {
        u32 top = NIL;  // unit offset of the newest block; each links the next in its header's spare word
        u32 count = 0;
    };
    std::atomic<u32> active{0};   // the owner is inside a push or pop
    std::atomic<u32> claimed{0};  // another thread is emptying the cache
    u32 home = 0;   // the manager kept for cached sizes (0: not chosen yet); owner only
    // Bytes of the blocks in the stacks. Written by whoever has the cache to
    // itself, read by anyone summing the used bytes.
    std::atomic<u64> bytes{0};
    Stack stacks[kStacks];

    void addBytes(u64 n) { bytes.store(bytes.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }

    u32 held() const {
        u32 n = 0;
        for (const Stack& s : stacks) n += s.count;
        return n;
    }

    // The owner's side: false when the cache is claimed.
    bool enter(bool asymmetric) {
        if (asymmetric) {
            active.store(1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (claimed.load(std::memory_order_acquire) == 0) return true;
        } else {
            active.store(1, std::memory_order_seq_cst);
            if (claimed.load(std::memory_order_seq_cst) == 0) return true;
        }
        active.store(0, std::memory_order_release);
        return false;
    }
    void leave() { active.store(0, std::memory_order_release); }
};

// The slots in use and the heaps that have caches. Built on first use and
// never destroyed: threads may end during static destruction.
namespace {
struct CacheRegistry {
    std::mutex lock;
    bool taken[KzScalableAllocator::MAX_CACHED_THREADS] = {};
    KzScalableAllocator* heaps = nullptr;
};
alignas(CacheRegistry) unsigned char gCacheRegistryStorage[sizeof(CacheRegistry)];
CacheRegistry& cacheRegistry() {
    static CacheRegistry* r = new (gCacheRegistryStorage) CacheRegistry();
    return *r;
}
}  // namespace

// Armed when a thread takes a cache slot; when the thread ends it gives the
// blocks of its caches back to their managers and frees the slot.
struct KzScalableThreadSlot {
    bool armed = false;
    ~KzScalableThreadSlot() {
        const u32 slot = tSlot;
        tSlot = kSlotNone;  // frees from later thread-exit code go to the managers
        if (!armed || slot >= KzScalableAllocator::MAX_CACHED_THREADS) return;
        CacheRegistry& r = cacheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (KzScalableAllocator* h = r.heaps; h; h = h->mNextCached) {
            // This thread owns the cache and is in no push or pop; the flush
            // lock keeps any thread that empties caches away.
            std::lock_guard<std::mutex> flush(h->mFlushLock);
            KzScalableAllocator::Cache* c = h->mCaches[slot].load(std::memory_order_acquire);
            if (!c) continue;
            h->returnAllCached(*c);
            c->home = 0;
        }
        r.taken[slot] = false;
    }
};

namespace {
thread_local KzScalableThreadSlot tSlotKeeper;
}  // namespace

KzScalableAllocator::KzScalableAllocator() { static_assert(sizeof(Header) == HEADER_UNITS * UNIT, "headers are three units"); }

KzScalableAllocator::~KzScalableAllocator() {
    if (mCacheListed) {
        CacheRegistry& r = cacheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (KzScalableAllocator** h = &r.heaps; *h; h = &(*h)->mNextCached) {
            if (*h == this) {
                *h = mNextCached;
                break;
            }
        }
        mCacheListed = false;
    }
    discardCaches();
    releaseRegion();
}

void KzScalableAllocator::discardCaches() {
    for (auto& slot : mCaches) {
        Cache* c = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (c) {
            c->~Cache();
            std::free(c);
        }
    }
}

inline KzScalableAllocator::Cache* KzScalableAllocator::threadCache() {
    const u32 slot = tSlot;
    if (slot < MAX_CACHED_THREADS) {
        if (Cache* c = mCaches[slot].load(std::memory_order_acquire)) return c;
    }
    return slot == kSlotNone ? nullptr : makeThreadCache();
}

KzScalableAllocator::Cache* KzScalableAllocator::makeThreadCache() {
    u32 slot = tSlot;
    if (slot >= MAX_CACHED_THREADS) {
        CacheRegistry& r = cacheRegistry();
        {
            std::lock_guard<std::mutex> guard(r.lock);
            for (u32 i = 0; i < MAX_CACHED_THREADS; ++i) {
                if (!r.taken[i]) {
                    r.taken[i] = true;
                    slot = i;
                    break;
                }
            }
        }
        if (slot >= MAX_CACHED_THREADS) {
            tSlot = kSlotNone;
            return nullptr;
        }
        tSlot = slot;
        tSlotKeeper.armed = true;
        // A thread that ended may have left this slot's cache (empty, with
        // its count): it carries on with the new owner.
        if (Cache* c = mCaches[slot].load(std::memory_order_acquire)) return c;
    }
    // Only the slot's owner makes its cache. The C library's heap, since the
    // heaps themselves may be what the global allocator serves from.
    void* memory = std::calloc(1, sizeof(Cache));
    if (!memory) return nullptr;
    Cache* c = new (memory) Cache();
    mCaches[slot].store(c, std::memory_order_release);
    return c;
}

void KzScalableAllocator::refreshUsedSize() const {
    // What the managers handed out, less what waits in caches.
    u64 used = mTakenBytes.load(std::memory_order_relaxed);
    for (const auto& slot : mCaches) {
        if (const Cache* c = slot.load(std::memory_order_acquire)) used -= c->bytes.load(std::memory_order_relaxed);
    }
    mUsedSize.store(static_cast<u32>(used), std::memory_order_relaxed);
}

void KzScalableAllocator::returnCached(Cache& c, u32 stack, u32 keep) {
    Cache::Stack& s = c.stacks[stack];
    Manager* locked = nullptr;
    while (s.count > keep) {
        Header* block = at(s.top);
        s.top = block->spare;
        --s.count;
        block->spare = 0;
        block->inUse = 0;
        c.addBytes(u64(0) - u64(block->units()) * UNIT);
        Manager& m = mManagers[block->manager() - 1];
        if (&m != locked) {
            if (locked) locked->lock.unlock();
            locked = &m;
            locked->lock.lock();
        }
        giveBack(m, block);
    }
    if (locked) locked->lock.unlock();
}

void KzScalableAllocator::returnAllCached(Cache& c) {
    for (u32 i = 0; i < kStacks && c.bytes.load(std::memory_order_relaxed) != 0; ++i) {
        if (c.stacks[i].count != 0) returnCached(c, i, 0);
    }
}

template <class Visit>
void KzScalableAllocator::claimCaches(Visit visit) const {
    auto* self = const_cast<KzScalableAllocator*>(this);
    std::lock_guard<std::mutex> guard(mFlushLock);
    const bool asymmetric = gAsymmetric.load(std::memory_order_relaxed);
    Cache* claimed[MAX_CACHED_THREADS];
    u32 n = 0;
    for (auto& slot : self->mCaches) {
        if (Cache* c = slot.load(std::memory_order_acquire)) {
            c->claimed.store(1, asymmetric ? std::memory_order_relaxed : std::memory_order_seq_cst);
            claimed[n++] = c;
        }
    }
    if (n == 0) return;
    if (asymmetric) heavyBarrier();
    for (u32 i = 0; i < n; ++i) {
        Cache& c = *claimed[i];
        for (u32 spins = 0; c.active.load(asymmetric ? std::memory_order_acquire : std::memory_order_seq_cst) != 0;) {
            backOff(spins);
        }
        visit(c);
        c.claimed.store(0, std::memory_order_release);
    }
}

bool KzScalableAllocator::flushCaches() const {
    bool any = false;
    claimCaches([&](Cache& c) {
        if (c.bytes.load(std::memory_order_relaxed) == 0) return;
        any = true;
        const_cast<KzScalableAllocator*>(this)->returnAllCached(c);
    });
    return any;
}

u32 KzScalableAllocator::getCachedBlockCount() const {
    u32 n = 0;
    claimCaches([&](Cache& c) { n += c.held(); });
    return n;
}

void KzScalableAllocator::releaseRegion() {
    if (mRegion && mOwnsRegion) {
        KZ_UNPOISON(mRegion, mRegionBytes);
        freeRegion(mType, mRegion, mRegionBytes);
    } else if (mRegion) {
        KZ_UNPOISON(mRegion, mRegionBytes);
    }
    mRegion = mRegionEnd = nullptr;
    mOwnsRegion = 0;
    mRegionBytes = 0;
}

void KzScalableAllocator::create(const char* name, u16 type, size_t size, u16 attr) {
    createEx(name, type, size, attr, 6, MAX_MANAGERS);
}

void KzScalableAllocator::createEx(const char* name, u16 type, size_t size, u16 attr, u32 granuleIndex, u32 managerCount) {
    KzAllocator::create(name, type, size, attr);
    mGranuleIndex = granuleIndex < 9 ? granuleIndex : 6;
    mManagerCount = managerCount >= 1 && managerCount <= MAX_MANAGERS ? managerCount : MAX_MANAGERS;
    mRequestedSize = size;
    size_t rounded = (size + (UNIT - 1)) & ~size_t(UNIT - 1);
    // An unregistered allocator cannot mark its headers, so it gets no region.
    if (size != 0 && rounded <= MAX_REGION_SIZE && mRegistryIndex != NO_INDEX) {
        void* region = allocateRegion(type, rounded);
        if (region) {
            mRegion = static_cast<u8*>(region);
            mRegionBytes = rounded;
            mOwnsRegion = 1;
        }
    }
    layOut(mRegion ? rounded : 0);
}

void KzScalableAllocator::createInRegion(const char* name, void* region, size_t size, u16 attr, u32 granuleIndex,
                                         u32 managerCount) {
    KzAllocator::create(name, 0, size, attr);
    mGranuleIndex = granuleIndex < 9 ? granuleIndex : 6;
    mManagerCount = managerCount >= 1 && managerCount <= MAX_MANAGERS ? managerCount : MAX_MANAGERS;
    mRequestedSize = size;
    // The caller's region is used from its first 16-byte boundary on.
    size_t usable = 0;
    if (region && mRegistryIndex != NO_INDEX) {
        uintptr_t base = reinterpret_cast<uintptr_t>(region);
        uintptr_t aligned = (base + UNIT - 1) & ~uintptr_t(UNIT - 1);
        if (size > aligned - base) usable = (size - (aligned - base)) & ~size_t(UNIT - 1);
        if (usable > MAX_REGION_SIZE) usable = MAX_REGION_SIZE;
        if (usable >= HEADER_UNITS * UNIT * 2) {
            mRegion = reinterpret_cast<u8*>(aligned);
            mRegionBytes = usable;
            mOwnsRegion = 0;
        } else {
            usable = 0;
        }
    }
    layOut(usable);
    mReady = 0;  // the region belongs to the caller
}

void KzScalableAllocator::layOut(size_t size) {
    discardCaches();
    mTakenBytes.store(0, std::memory_order_relaxed);
    if (mRegion && asymmetricBarrier()) gAsymmetric.store(true, std::memory_order_relaxed);
    if (mRegion && !mCacheListed) {
        CacheRegistry& r = cacheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        mNextCached = r.heaps;
        r.heaps = this;
        mCacheListed = true;
    }
    mGranule = GRANULES[mGranuleIndex];
    if (mRegion) {
        mTotalSize = static_cast<u32>(size);
        mRegionUnits = static_cast<u32>(size / UNIT);
        mRegionEnd = mRegion + size;
        mRegionFree = List();
        Header* h = newHeader(0);
        h->segment = NIL;
        h->inUse = 0;
        h->setUnits(mRegionUnits);
        h->setKind(KIND_FREE);
        h->setOwner(0, mRegistryIndex);
        insertBySize(mRegionFree, h);
    }
    mExtraBytes = (mAttr & ATTR_EXTRA_HEADER) ? 8 : 4;
    for (u32 i = 0; i < MAX_MANAGERS; ++i) {
        mManagers[i].number = i + 1;
        mManagers[i].spare = NIL;
        std::snprintf(mManagers[i].name, sizeof(mManagers[i].name), "Manager-%d", static_cast<int>(i + 1));
    }
}

// ---- Lists and headers ----------------------------------------------------

KzScalableAllocator::Header* KzScalableAllocator::at(u32 offset) const {
    return reinterpret_cast<Header*>(mRegion + size_t(offset) * UNIT);
}

u32 KzScalableAllocator::offsetOf(const Header* h) const {
    return static_cast<u32>(size_t(reinterpret_cast<const u8*>(h) - mRegion) / UNIT);
}

KzScalableAllocator::Header* KzScalableAllocator::newHeader(u32 offset) {
    Header* h = at(offset);
    KZ_UNPOISON(h, sizeof(Header));
    std::memset(h, 0, sizeof(Header));
    h->segment = h->prev = h->next = h->physNext = h->physPrev = NIL;
    return h;
}

void KzScalableAllocator::pushFront(List& list, Header* h) {
    u32 off = offsetOf(h);
    h->prev = NIL;
    h->next = list.first;
    if (list.first != NIL) at(list.first)->prev = off;
    else list.last = off;
    list.first = off;
    ++list.count;
    list.units += h->units();
}

void KzScalableAllocator::pushBack(List& list, Header* h) {
    u32 off = offsetOf(h);
    h->next = NIL;
    h->prev = list.last;
    if (list.last != NIL) at(list.last)->next = off;
    else list.first = off;
    list.last = off;
    ++list.count;
    list.units += h->units();
}

void KzScalableAllocator::unlink(List& list, Header* h) {
    if (h->prev != NIL) at(h->prev)->next = h->next;
    else list.first = h->next;
    if (h->next != NIL) at(h->next)->prev = h->prev;
    else list.last = h->prev;
    h->prev = h->next = NIL;
    --list.count;
    list.units -= h->units();
}

void KzScalableAllocator::insertBySize(List& list, Header* h) {
    u32 pos = list.first;
    while (pos != NIL && at(pos)->units() < h->units()) pos = at(pos)->next;
    if (pos == NIL) {
        pushBack(list, h);
        return;
    }
    Header* before = at(pos);
    u32 off = offsetOf(h);
    h->next = pos;
    h->prev = before->prev;
    if (before->prev != NIL) at(before->prev)->next = off;
    else list.first = off;
    before->prev = off;
    ++list.count;
    list.units += h->units();
}

// ---- Allocation -----------------------------------------------------------

u32 KzScalableAllocator::unitsFor(size_t size, u32 align, u32 extraBytes) {
    size_t a = align < UNIT ? UNIT : align;
    size_t bytes = (size + extraBytes + 2 * a - 1) & ~(a - 1);
    return static_cast<u32>(bytes / UNIT + HEADER_UNITS);
}

u32 KzScalableAllocator::chooseManager(size_t size) {
    if (mManagerCount <= 1) return 1;
    if (size < kSmallRequest) return mManagerCount;
    u32 k = mSpread.fetch_add(1, std::memory_order_relaxed) + 1;
    u32 h = (static_cast<u32>(size) * kHashMultiplier) >> 30;
    return ((k + h) % (mManagerCount - 1)) + 1;
}

void* KzScalableAllocator::allocate(size_t size, u32 align, u32, u32) {
    if (!mRegion) return nullptr;
    return request(0, size, align);
}

void* KzScalableAllocator::alloc(size_t size, u32 align) {
    if (!mRegion) return nullptr;
    return request(0, size, align);
}

void* KzScalableAllocator::allocateInManager(size_t size, u32 managerIndex, u32 align, u32, u32) {
    if (!mRegion) return nullptr;
    return request(managerIndex < mManagerCount ? managerIndex + 1 : 0, size, align);
}

void* KzScalableAllocator::request(u32 first, size_t size, u32 align) {
    if (align & (align - 1)) return nullptr;  // not a power of two
    // Anything larger than the region can never fit (and would overflow the unit count).
    if (size > mRegionBytes || align > mRegionBytes) return nullptr;
    const u32 a = align < UNIT ? UNIT : align;
    const u32 u = unitsFor(size, a, mExtraBytes);
    const u32 slot = tSlot;
    Cache* c = slot < MAX_CACHED_THREADS ? mCaches[slot].load(std::memory_order_acquire) : nullptr;
    if (c && u <= CACHE_MAX_UNITS && c->enter(gAsymmetric.load(std::memory_order_relaxed))) {
        Cache::Stack& s = c->stacks[u - CACHE_MIN_UNITS];
        if (s.count != 0) {
            Header* block = at(s.top);
            s.top = block->spare;
            --s.count;
            block->inUse = 0;
            c->addBytes(u64(0) - u64(u) * UNIT);
            c->leave();
            return finishBlock(block, size, a);
        }
        c->leave();
    }
    return requestFromManager(first, size, a, u);
}

void* KzScalableAllocator::requestFromManager(u32 first, size_t size, u32 a, u32 u) {
    Cache* c = threadCache();
    if (c && u <= CACHE_MAX_UNITS && first == 0 && size >= kSmallRequest) {
        if (c->home == 0) c->home = chooseManager(size);
        first = c->home;
    }
    if (first == 0) first = chooseManager(size);
    Header* block = tryAll(first, u);
    if (!block) return nullptr;
    return finishBlock(block, size, a);
}

KzScalableAllocator::Header* KzScalableAllocator::tryAll(u32 first, u32 u) {
    if (Header* h = tryManager(first, u)) return h;
    for (u32 n = 1; n <= mManagerCount; ++n) {
        if (Header* h = tryManager(n, u)) return h;
    }
    // What is missing may sit in threads' caches or in the empty segments
    // that managers keep: give both back and try once more before failing.
    bool any = flushCaches();
    if (dropSpares()) any = true;
    if (!any) return nullptr;
    for (u32 n = 1; n <= mManagerCount; ++n) {
        if (Header* h = tryManager(n, u)) return h;
    }
    return nullptr;
}

KzScalableAllocator::Header* KzScalableAllocator::tryManager(u32 number, u32 u) {
    Manager& m = mManagers[number - 1];
    std::lock_guard<std::mutex> guard(m.lock);
    return requestInManager(m, u);
}

KzScalableAllocator::Header* KzScalableAllocator::requestInManager(Manager& m, u32 u) {
    Header* block = nullptr;
    for (u32 pos = m.freeList.first; pos != NIL; pos = at(pos)->next) {
        if (at(pos)->units() >= u) {
            block = at(pos);
            break;
        }
    }
    if (block) {
        unlink(m.freeList, block);
        u32 have = block->units();
        if (have - u >= kMinSplitUnits) {
            Header* rest = newHeader(offsetOf(block) + u);
            rest->segment = block->segment;
            rest->setUnits(have - u);
            rest->setKind(block->kind());
            rest->setOwner(m.number, mRegistryIndex);
            rest->physPrev = offsetOf(block);
            rest->physNext = block->physNext;
            if (block->physNext != NIL) at(block->physNext)->physPrev = offsetOf(rest);
            block->physNext = offsetOf(rest);
            block->setUnits(u);
            if (rest->kind() == KIND_FREE) pushFront(m.freeList, rest);
            else pushBack(m.freeList, rest);
        }
    } else {
        if (m.freeList.last != NIL && at(m.freeList.last)->kind() == KIND_TAIL) {
            Header* tail = at(m.freeList.last);
            unlink(m.freeList, tail);
            releaseFreeBlock(m, tail, false);
        }
        u32 need = u + HEADER_UNITS;
        u32 preferred = ((need + mGranule - 1) / mGranule) * mGranule;
        Header* segment = regionRequest(need, preferred, m.number);
        if (!segment) return nullptr;
        u32 segOff = offsetOf(segment);
        u32 room = segment->units() - HEADER_UNITS;
        block = newHeader(segOff + HEADER_UNITS);
        block->segment = segOff;
        if (room - u < kMinSplitUnits) {
            block->setUnits(room);
        } else {
            block->setUnits(u);
            Header* tail = newHeader(segOff + HEADER_UNITS + u);
            tail->segment = segOff;
            tail->setUnits(room - u);
            tail->setKind(KIND_TAIL);
            tail->setOwner(m.number, mRegistryIndex);
            tail->physPrev = offsetOf(block);
            block->physNext = offsetOf(tail);
            pushBack(m.freeList, tail);
        }
    }

    block->setUsed(true);
    block->setKind(KIND_FREE);
    block->setOwner(m.number, mRegistryIndex);
    pushBack(m.inUse, block);
    ++at(block->segment)->inUse;
    u32 bytes = block->units() * UNIT;
    m.bytesInUse += bytes;
    raiseMaxUsed(static_cast<u32>(mTakenBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes));
    return block;
}

inline void* KzScalableAllocator::finishBlock(Header* block, size_t size, u32 a) {
    u8* start = reinterpret_cast<u8*>(block);
    uintptr_t addr = (reinterpret_cast<uintptr_t>(start) + HEADER_UNITS * UNIT + a - 1) & ~uintptr_t(a - 1);
    u8* user = reinterpret_cast<u8*>(addr);
    KZ_UNPOISON(start, size_t(block->units()) * UNIT);
    block->requested = size;
    u32 distance = static_cast<u32>(user - start);
    std::memcpy(user - 4, &distance, 4);
    // Slack behind the block stays poisoned so that overruns are caught.
    KZ_POISON(user + size, start + size_t(block->units()) * UNIT - (user + size));
    if (mAttr & ATTR_ZERO_FILL) std::memset(user, 0, size);
    return user;
}

// ---- Freeing --------------------------------------------------------------

void KzScalableAllocator::free(void* address) {
    if (!mRegion || !address) return;
    u8* user = static_cast<u8*>(address);
    // A block of another allocator is not ours to touch.
    if (user < mRegion + HEADER_UNITS * UNIT || user >= mRegionEnd) return;
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    if (distance < HEADER_UNITS * UNIT || distance > size_t(user - mRegion) || (distance & (UNIT - 1))) return;
    Header* block = reinterpret_cast<Header*>(user - distance);
    u32 number = block->manager();
    if (number < 1 || number > MAX_MANAGERS || !block->used() || block->inUse == kCachedMark) return;

    const u32 units = block->units();
    const u64 bytes = u64(units) * UNIT;
    const u32 slot = tSlot;
    Cache* c = slot < MAX_CACHED_THREADS ? mCaches[slot].load(std::memory_order_acquire) : nullptr;
    if (c && units <= CACHE_MAX_UNITS && c->enter(gAsymmetric.load(std::memory_order_relaxed))) {
        // The block stays in use for its manager; its body is poisoned as on
        // a free list.
        KZ_POISON(reinterpret_cast<u8*>(block) + sizeof(Header), size_t(bytes) - sizeof(Header));
        const u32 stack = units - CACHE_MIN_UNITS;
        Cache::Stack& s = c->stacks[stack];
        block->inUse = kCachedMark;
        block->spare = s.top;
        s.top = offsetOf(block);
        ++s.count;
        c->addBytes(bytes);
        if (s.count > CACHE_DEPTH || c->bytes.load(std::memory_order_relaxed) > kCacheBudget) returnCached(*c, stack, s.count / 2);
        c->leave();
        return;
    }
    freeToManager(block);
}

void KzScalableAllocator::freeToManager(Header* block) {
    // A thread's first free makes its cache; the next free of this size uses it.
    (void)threadCache();
    Manager& m = mManagers[block->manager() - 1];
    std::lock_guard<std::mutex> guard(m.lock);
    giveBack(m, block);
}

void KzScalableAllocator::giveBack(Manager& m, Header* block) {
    if (!block->used()) return;
    unlink(m.inUse, block);
    block->setUsed(false);
    --at(block->segment)->inUse;
    u32 bytes = block->units() * UNIT;
    m.bytesInUse -= bytes;
    mTakenBytes.fetch_sub(bytes, std::memory_order_relaxed);
    KZ_POISON(reinterpret_cast<u8*>(block) + sizeof(Header), size_t(block->units()) * UNIT - sizeof(Header));
    block->setKind(KIND_FREE);
    releaseFreeBlock(m, block);
}

// Merges a free block (on no list) with its free neighbours, then either
// gives its empty segment back to the region or files it on the free list.
void KzScalableAllocator::releaseFreeBlock(Manager& m, Header* block, bool keepSpare) {
    bool tail = block->kind() == KIND_TAIL;
    if (block->physNext != NIL) {
        Header* next = at(block->physNext);
        if (!next->used() && next->manager() == m.number && next->segment == block->segment) {
            unlink(m.freeList, next);
            if (next->kind() == KIND_TAIL) tail = true;
            block->setUnits(block->units() + next->units());
            block->physNext = next->physNext;
            if (next->physNext != NIL) at(next->physNext)->physPrev = offsetOf(block);
        }
    }
    Header* result = block;
    if (block->physPrev != NIL) {
        Header* prev = at(block->physPrev);
        if (!prev->used() && prev->kind() == KIND_FREE && prev->manager() == m.number && prev->segment == block->segment) {
            unlink(m.freeList, prev);
            prev->setUnits(prev->units() + block->units());
            prev->physNext = block->physNext;
            if (block->physNext != NIL) at(block->physNext)->physPrev = offsetOf(prev);
            result = prev;
        }
    }
    Header* segment = at(result->segment);
    if (segment->inUse == 0) {
        // One empty segment stays with the manager (a kept one that has been
        // used again since does not count); any other goes back at once.
        const bool spareTaken = m.spare != NIL && m.spare != result->segment && at(m.spare)->inUse == 0;
        if (!keepSpare || spareTaken) {
            if (m.spare == result->segment) m.spare = NIL;
            returnSegment(segment);
            return;
        }
        m.spare = result->segment;
    }
    if (tail) {
        result->setKind(KIND_TAIL);
        pushBack(m.freeList, result);
    } else {
        result->setKind(KIND_FREE);
        pushFront(m.freeList, result);
    }
}

bool KzScalableAllocator::dropSpare(Manager& m) {
    if (m.spare == NIL) return false;
    Header* segment = at(m.spare);
    m.spare = NIL;
    if (segment->inUse != 0) return false;  // in use again: no longer spare
    // An empty segment is one free block behind its header.
    Header* block = at(offsetOf(segment) + HEADER_UNITS);
    unlink(m.freeList, block);
    returnSegment(segment);
    return true;
}

bool KzScalableAllocator::dropSpares() const {
    auto* self = const_cast<KzScalableAllocator*>(this);
    bool any = false;
    for (u32 n = 0; n < mManagerCount; ++n) {
        Manager& m = self->mManagers[n];
        std::lock_guard<std::mutex> guard(m.lock);
        if (self->dropSpare(m)) any = true;
    }
    return any;
}

// ---- The region -----------------------------------------------------------

KzScalableAllocator::Header* KzScalableAllocator::regionRequest(u32 minUnits, u32 preferredUnits, u32 managerNumber) {
    std::lock_guard<std::mutex> guard(mRegionLock);
    Header* taken = nullptr;
    for (u32 pos = mRegionFree.first; pos != NIL; pos = at(pos)->next) {
        Header* s = at(pos);
        if (s->units() < preferredUnits) continue;
        unlink(mRegionFree, s);
        u32 slack = s->units() - preferredUnits;
        u32 keepWhole = mGranule > 1 ? mGranule : HEADER_UNITS;
        if (slack >= keepWhole) {
            Header* rest = newHeader(pos + preferredUnits);
            rest->setUnits(slack);
            rest->setKind(KIND_FREE);
            rest->setOwner(0, mRegistryIndex);
            rest->physPrev = pos;
            rest->physNext = s->physNext;
            if (s->physNext != NIL) at(s->physNext)->physPrev = offsetOf(rest);
            s->physNext = offsetOf(rest);
            s->setUnits(preferredUnits);
            insertBySize(mRegionFree, rest);
        }
        taken = s;
        break;
    }
    if (!taken && mRegionFree.last != NIL && at(mRegionFree.last)->units() >= minUnits) {
        taken = at(mRegionFree.last);
        unlink(mRegionFree, taken);
    }
    // The segment is marked taken under the region lock: a neighbour that is
    // given back at the same time reads this header to decide on merging.
    if (taken) {
        taken->setKind(KIND_SEGMENT);
        taken->setUsed(true);
        taken->setOwner(managerNumber, mRegistryIndex);
        taken->inUse = 0;
    }
    return taken;
}

void KzScalableAllocator::returnSegment(Header* s) {
    std::lock_guard<std::mutex> guard(mRegionLock);
    s->setOwner(0, mRegistryIndex);
    s->setUsed(false);
    s->setKind(KIND_FREE);
    s->inUse = 0;
    auto isFreeSegment = [](const Header* h) { return h->manager() == 0 && !h->used() && h->kind() == KIND_FREE; };
    if (s->physNext != NIL) {
        Header* next = at(s->physNext);
        if (isFreeSegment(next)) {
            unlink(mRegionFree, next);
            s->setUnits(s->units() + next->units());
            s->physNext = next->physNext;
            if (next->physNext != NIL) at(next->physNext)->physPrev = offsetOf(s);
        }
    }
    if (s->physPrev != NIL) {
        Header* prev = at(s->physPrev);
        if (isFreeSegment(prev)) {
            unlink(mRegionFree, prev);
            prev->setUnits(prev->units() + s->units());
            prev->physNext = s->physNext;
            if (s->physNext != NIL) at(s->physNext)->physPrev = offsetOf(prev);
            s = prev;
        }
    }
    insertBySize(mRegionFree, s);
}

// ---- Inspection -----------------------------------------------------------

size_t KzScalableAllocator::getBlockSize(void* address) {
    if (!address || !mRegion) return 0;
    u8* user = static_cast<u8*>(address);
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    return static_cast<size_t>(reinterpret_cast<Header*>(user - distance)->requested);
}

u32 KzScalableAllocator::getBlockManager(void* address) const {
    u8* user = static_cast<u8*>(address);
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    return reinterpret_cast<Header*>(user - distance)->manager();
}

u32 KzScalableAllocator::getBlockUnits(void* address) const {
    u8* user = static_cast<u8*>(address);
    u32 distance;
    std::memcpy(&distance, user - 4, 4);
    return reinterpret_cast<Header*>(user - distance)->units();
}

u32 KzScalableAllocator::getManagerBytesInUse(u32 number) const {
    if (number < 1 || number > MAX_MANAGERS) return 0;
    flushCaches();
    Manager& m = const_cast<Manager&>(mManagers[number - 1]);
    std::lock_guard<std::mutex> guard(m.lock);
    return m.bytesInUse;
}

const char* KzScalableAllocator::getManagerName(u32 number) const {
    return number >= 1 && number <= MAX_MANAGERS ? mManagers[number - 1].name : nullptr;
}

u32 KzScalableAllocator::getManagerFreeCount(u32 number) const {
    if (number < 1 || number > MAX_MANAGERS) return 0;
    flushCaches();
    Manager& m = const_cast<Manager&>(mManagers[number - 1]);
    std::lock_guard<std::mutex> guard(m.lock);
    const_cast<KzScalableAllocator*>(this)->dropSpare(m);
    return m.freeList.count;
}

u32 KzScalableAllocator::getRegionFreeCount() const {
    flushCaches();
    dropSpares();
    std::lock_guard<std::mutex> guard(mRegionLock);
    return mRegionFree.count;
}

u32 KzScalableAllocator::getRegionFreeUnits() const {
    flushCaches();
    dropSpares();
    std::lock_guard<std::mutex> guard(mRegionLock);
    return mRegionFree.units;
}

u32 KzScalableAllocator::getRegionFreeSizes(u32* out, u32 capacity) const {
    flushCaches();
    dropSpares();
    std::lock_guard<std::mutex> guard(mRegionLock);
    u32 n = 0;
    for (u32 pos = mRegionFree.first; pos != NIL && n < capacity; pos = at(pos)->next) out[n++] = at(pos)->units();
    return n;
}
