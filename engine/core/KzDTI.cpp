#include "engine/core/KzDTI.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzCrc.h"
#include "engine/core/KzNameValueTable.h"
#include "engine/core/KzObject.h"

namespace {

// Constant-initialised, so it exists before any descriptor registers,
// whatever the order of the static initialisers.
constinit KzDTI gRoot{KzDTI::RootTag{}};
constinit KzDTI* gIdTable[256] = {};

// Descriptors constructed and not yet linked, in construction order, and the
// lock that guards them and the tree's links.
constinit KzDTI* gPendingHead = nullptr;
constinit KzDTI** gPendingTail = &gPendingHead;
constinit std::mutex gRegistryLock;
constinit std::atomic<u32> gPendingCount{0};
// The descriptors already in the tree; a parent outside it may not have been
// constructed yet.
std::unordered_set<const KzDTI*>& linkedSet() {
    static auto* linked = new std::unordered_set<const KzDTI*>();
    return *linked;
}

// Name look-ups go through an index from name text to every descriptor of
// that name, in the tree's pre-order, so that the first one below a given
// start is the one a depth-first walk would meet first. Linking descriptors
// or re-ordering a child list marks it stale; the next look-up rebuilds it
// (one walk of the tree, rare after start-up).
constinit std::atomic<bool> gIndexStale{true};
struct NameIndex {
    std::shared_mutex lock;
    std::unordered_map<std::string_view, std::vector<KzDTI*>> byName;
};
NameIndex& nameIndex() {
    static auto* index = new NameIndex();  // kept past exit, like the tree
    return *index;
}

// True when `ancestor` lies on the parent chain of `d` (not `d` itself).
bool isBelow(const KzDTI* d, const KzDTI* ancestor) {
    for (const KzDTI* p = d->getParent(); p; p = p->getParent()) {
        if (p == ancestor) return true;
    }
    return false;
}

int compareNames(const char* a, const char* b) {
    // Byte order as unsigned characters; strcmp compares so.
    return std::strcmp(a ? a : "", b ? b : "");
}

bool sameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

KzDTI::KzDTI(const char* name_, KzDTI* parent_, u32 size, u32 id_, u32 flags, u32 allocatorIndex)
    : name(name_),
      nextSibling(nullptr),
      firstChild(nullptr),
      parent(parent_ ? parent_ : &gRoot),
      nextInBucket(nullptr),
      nextPending(nullptr),
      packed((size & 0x7FFFFFu) | ((flags & 7u) << 29)),
      id(id_ != 0 ? id_ : nameId(name_)) {
    setAllocatorIndex(allocatorIndex);
    // Only this descriptor and the constant-initialised queue are written
    // here: the parent may live in a file whose initialisers have not run.
    std::lock_guard<std::mutex> hold(gRegistryLock);
    *gPendingTail = this;
    gPendingTail = &nextPending;
    gPendingCount.fetch_add(1, std::memory_order_release);
}

KzDTI::~KzDTI() = default;

void KzDTI::linkPending() {
    if (gPendingCount.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::mutex> hold(gRegistryLock);
    // Passes over the queue in construction order: a descriptor joins the
    // tree once its parent has (the root always has), so siblings keep the
    // order in which their constructors ran.
    bool progress = true;
    while (progress && gPendingHead) {
        progress = false;
        KzDTI** link = &gPendingHead;
        while (KzDTI* d = *link) {
            const bool parentLinked = d->parent == &gRoot || linkedSet().contains(d->parent);
            if (!parentLinked) {
                link = &d->nextPending;
                continue;
            }
            *link = d->nextPending;
            d->nextPending = nullptr;
            KzDTI** child = &d->parent->firstChild;
            while (*child) child = &(*child)->nextSibling;
            *child = d;
            KzDTI** bucket = &gIdTable[d->id & 0xFFu];
            while (*bucket) bucket = &(*bucket)->nextInBucket;
            *bucket = d;
            linkedSet().insert(d);
            gIndexStale.store(true, std::memory_order_release);
            gPendingCount.fetch_sub(1, std::memory_order_release);
            progress = true;
        }
        gPendingTail = link;
    }
}

KzObject* KzDTI::newInstance() { return nullptr; }

u32 KzDTI::nameId(const char* name) { return crc32Text(name ? name : "", 0xFFFFFFFFu) & 0x7FFFFFFFu; }

KzDTI* KzDTI::root() {
    linkPending();
    return &gRoot;
}

bool KzDTI::isKindOf(const KzDTI* other) const {
    if (!other) return false;
    for (const KzDTI* d = this; d && d != &gRoot; d = d->parent) {
        if (d->name == other->name) return true;
    }
    return false;
}

KzAllocator* KzDTI::getAllocator() const { return ::getAllocator(getAllocatorIndex()); }

KzDTI* KzDTI::findById(u32 id) {
    linkPending();
    for (KzDTI* d = gIdTable[id & 0xFFu]; d; d = d->nextInBucket) {
        if (d->id == id) return d;
    }
    return nullptr;
}

KzDTI* KzDTI::find(const char* name, const KzDTI* start) {
    if (!name) return nullptr;
    linkPending();
    if (!start) start = &gRoot;
    if (sameName(start->name, name)) return const_cast<KzDTI*>(start);
    return start->findDescendant(name);
}

void KzDTI::refreshNameIndex() {
    if (!gIndexStale.load(std::memory_order_acquire)) return;
    NameIndex& index = nameIndex();
    std::unique_lock<std::shared_mutex> write(index.lock);
    std::lock_guard<std::mutex> hold(gRegistryLock);  // the tree's links stay still meanwhile
    if (!gIndexStale.load(std::memory_order_acquire)) return;
    gIndexStale.store(false, std::memory_order_release);
    index.byName.clear();
    // Pre-order, depth first, without recursion: class trees can be deep.
    std::vector<KzDTI*> stack;
    for (KzDTI* c = gRoot.firstChild; c; c = c->nextSibling) stack.push_back(c);
    std::reverse(stack.begin(), stack.end());
    std::vector<KzDTI*> children;
    while (!stack.empty()) {
        KzDTI* d = stack.back();
        stack.pop_back();
        if (d->name) index.byName[std::string_view(d->name)].push_back(d);
        children.clear();
        for (KzDTI* c = d->firstChild; c; c = c->nextSibling) children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

KzDTI* KzDTI::findDescendant(const char* className) const {
    if (!className) return nullptr;
    linkPending();
    refreshNameIndex();
    NameIndex& index = nameIndex();
    std::shared_lock<std::shared_mutex> read(index.lock);
    auto it = index.byName.find(std::string_view(className));
    if (it == index.byName.end()) return nullptr;
    for (KzDTI* d : it->second) {
        if (this == &gRoot || isBelow(d, this)) return d;
    }
    return nullptr;
}

void KzDTI::sortChildren() {
    linkPending();
    // A stable sort gives exactly what repeatedly taking the smallest (first
    // among equals) child gives, without its quadratic cost on KzObject's
    // few thousand children.
    std::vector<KzDTI*> children;
    for (KzDTI* c = firstChild; c; c = c->nextSibling) children.push_back(c);
    std::stable_sort(children.begin(), children.end(),
                     [](const KzDTI* a, const KzDTI* b) { return compareNames(a->name, b->name) < 0; });
    KzDTI** link = &firstChild;
    for (KzDTI* c : children) {
        *link = c;
        link = &c->nextSibling;
    }
    *link = nullptr;
    gIndexStale.store(true, std::memory_order_release);
    for (KzDTI* c : children) c->sortChildren();
}

void KzDTI::sortAll() { gRoot.sortChildren(); }

void KzDTI::inheritAllocator() {
    linkPending();
    for (KzDTI* c = firstChild; c; c = c->nextSibling) {
        c->setAllocatorIndex(getAllocatorIndex());
        c->inheritAllocator();
    }
}

namespace {

// The first table value among `d` and its ancestors, stopping before KzObject.
s32 lookUpAncestors(const KzDTI* d, const KzNameValueTable& table) {
    for (; d && d != &KzObject::DTI && d != &gRoot; d = d->getParent()) {
        s32 c = table.find(d->getName());
        if (c != KzNameValueTable::NOT_FOUND) return c;
    }
    return KzNameValueTable::NOT_FOUND;
}

}  // namespace

void KzDTI::assignAllocator(KzDTI* d, const KzNameValueTable& table, char* scratch, u32 scratchSize) {
    s32 c = d->name ? table.find(d->name) : KzNameValueTable::NOT_FOUND;
    if (c == KzNameValueTable::NOT_FOUND) c = lookUpAncestors(d->parent, table);
    if (c == KzNameValueTable::NOT_FOUND && d->name && scratchSize > 0) {
        std::strncpy(scratch, d->name, scratchSize - 1);
        scratch[scratchSize - 1] = '\0';
        bool more = cutOuterClassName(scratch);
        while (more && c == KzNameValueTable::NOT_FOUND) {
            c = table.find(scratch);
            if (c == KzNameValueTable::NOT_FOUND) {
                if (const KzDTI* outer = find(scratch, &gRoot)) c = lookUpAncestors(outer, table);
            }
            if (c == KzNameValueTable::NOT_FOUND) more = cutOuterClassName(scratch);
        }
    }
    if (c != KzNameValueTable::NOT_FOUND) {
        d->setAllocatorIndex(static_cast<u32>(c));
        d->inheritAllocator();
    }
    for (KzDTI* child = d->firstChild; child; child = child->nextSibling) assignAllocator(child, table, scratch, scratchSize);
}

void KzDTI::assignAllocators(const KzNameValueTable& table) {
    linkPending();
    KzDTI& object = KzObject::DTI;
    s32 c = table.find(object.name);
    if (c != KzNameValueTable::NOT_FOUND) {
        object.setAllocatorIndex(static_cast<u32>(c));
        object.inheritAllocator();
    }
    constexpr u32 SCRATCH = 512;
    KzAllocator* a0 = ::getAllocator(KzMemoryAllocator::DEFAULT);
    char* scratch = static_cast<char*>(a0->alloc(SCRATCH, 16));
    if (!scratch) return;
    for (KzDTI* child = object.firstChild; child; child = child->nextSibling) assignAllocator(child, table, scratch, SCRATCH);
    a0->free(scratch);
}

void* kzDtiAllocate(const KzDTI& dti, size_t size) noexcept {
    KzAllocator* a = dti.getAllocator();
    return a ? a->allocateTagged(size, 16, dti.getID()) : nullptr;
}

void kzDtiFree(const KzDTI& dti, void* block) noexcept {
    if (!block) return;
    if (KzAllocator* a = dti.getAllocator()) a->free(block);
}
