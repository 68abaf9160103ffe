#include "engine/ai/cAIAStar.h"

#include <cstring>
#include <new>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAIAStar, cAIGraph, 0, 0);
KZ_DTI_DEFINE_NAMED(cAIAStar::PathEntry, "cAIAStar::PathEntry", KzObject, 0, 0, true);

// ---- open list ----

bool cAIAStar::OpenList::reserve(u32 capacity) {
    releaseStorage();
    if (!capacity) return true;
    mppItems = new (std::nothrow) WorkRecord*[capacity];
    if (!mppItems) return false;
    mCapacity = capacity;
    return true;
}

void cAIAStar::OpenList::releaseStorage() {
    delete[] mppItems;
    mppItems = nullptr;
    mCount = 0;
    mCapacity = 0;
}

bool cAIAStar::OpenList::insertSorted(WorkRecord* record) {
    if (mCount >= mCapacity) return false;
    // The first position whose key is not greater than the new key.
    u32 low = 0;
    u32 high = mCount;
    while (low < high) {
        const u32 mid = low + (high - low) / 2;
        if (mppItems[mid]->mKey > record->mKey) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    std::memmove(&mppItems[low + 1], &mppItems[low], sizeof(WorkRecord*) * (mCount - low));
    mppItems[low] = record;
    ++mCount;
    return true;
}

void cAIAStar::OpenList::removeAt(u32 index) {
    if (index >= mCount) return;
    std::memmove(&mppItems[index], &mppItems[index + 1], sizeof(WorkRecord*) * (mCount - index - 1));
    --mCount;
}

// ---- search ----

cAIAStar::~cAIAStar() {
    waitForWorker();
    releaseWork();
    freePath();
}

void cAIAStar::createProperty(KzPropertyList* list) {
    cAIGraph::createProperty(list);
    list->add(KzProperty::field("mSecurityCost", 0, this, &mSecurityCost));
}

void cAIAStar::createJobs(cAITaskJobPrimList* list) {
    auto* job = new cAITaskJobPrim;
    if (!job) return;
    job->mKind = 0;
    job->mStep = 0;
    job->setMember<cAIAStar, &cAIAStar::searchJob>(this);
    list->append(job);
}

void cAIAStar::searchJob() {
    // A stopped search reports no path on the following call, which ends it.
    if (mStopped) {
        mStopped = false;
        mSearchCode = CODE_NO_PATH;
        finish();
        return;
    }
    const u32 code = step();
    if (code == CODE_FOUND || code == CODE_NO_PATH) {
        finish();
    } else if (code == CODE_STOPPED) {
        mStopped = true;
    }
}

u32 cAIAStar::makeKey(f32 g, f32 h) {
    // Two floats add exactly in a double (short of far-apart exponents).
    const double key = (static_cast<double>(g) + static_cast<double>(h)) * 100.0;
    if (!(key > 0.0)) return 0;  // negative costs and NaN
    if (key >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<u32>(key);
}

void cAIAStar::freeWork() {
    // The buffers stay for the next search: a begin per frame would otherwise
    // allocate (and for large graphs map and fault in) arrays sized to the
    // whole graph every time. Only the search's view of them ends here.
    mSlotCount = 0;
    mOpen.clear();
}

void cAIAStar::releaseWork() {
    delete[] mpWork;
    delete[] mpStates;
    mpWork = nullptr;
    mpStates = nullptr;
    mWorkCapacity = 0;
    mSlotCount = 0;
    mOpen.releaseStorage();
}

bool cAIAStar::allocWork(u32 slots) {
    freeWork();
    if (!slots) return false;
    if (slots > mWorkCapacity || mOpen.getCapacity() < slots) {
        releaseWork();
        // Records are written when their slot opens; only the states start clear.
        mpWork = new (std::nothrow) WorkRecord[slots];
        mpStates = new (std::nothrow) u8[slots];
        if (!mpWork || !mpStates || !mOpen.reserve(slots)) {
            releaseWork();
            return false;
        }
        mWorkCapacity = slots;
    }
    std::memset(mpStates, STATE_UNSEEN, slots);
    mSlotCount = slots;
    return true;
}

void cAIAStar::clearSearch() {
    freeWork();
    freePath();
    mPathCost = 0.0f;
}

bool cAIAStar::followLink(Node*, Link* link, u32) { return link->mEnabled != 0; }

bool cAIAStar::setPath(Node* const* nodes, u32 count) {
    freePath();
    if (!count) return true;
    mpPath = new PathEntry[count];
    if (!mpPath) return false;
    for (u32 i = 0; i < count; ++i) mpPath[i].mpNode = nodes[i];
    mPathCount = count;
    return true;
}

void cAIAStar::freePath() {
    delete[] mpPath;
    mpPath = nullptr;
    mPathCount = 0;
}

u32 cAIAStar::slotOf(const Node* node) const {
    // A node's slot counts from its own graph's base: a search may run over
    // several graphs numbered one after another.
    if (mAreaSearch) return node->mID;
    const u16 base = node->mpOwner ? node->mpOwner->mIndexBase : mIndexBase;
    return static_cast<u32>(base) + node->mID;
}

bool cAIAStar::beginSearch(Node* a, Node* b, u32 initMode, bool forward) {
    if (!a || (!forward && !b)) return false;
    mAreaSearch = false;
    mStopped = false;
    Node* start = forward ? a : b;
    Node* goal = forward ? b : a;
    if (!allocWork(mSearchSlots ? mSearchSlots : getNodeCount())) return false;
    if (initMode == INIT_CLOSED) {
        std::memset(mpStates, STATE_CLOSED, mSlotCount);
        if (mRestriction && mpRestrictionObject) mRestriction(mpRestrictionObject, mpStates, mpPath, mPathCount);
    }
    freePath();
    mPathCost = 0.0f;
    mpGoal = goal;
    const u32 slot = slotOf(start);
    if (slot >= mSlotCount) {
        freeWork();
        return false;
    }
    WorkRecord& record = mpWork[slot];
    record = WorkRecord{};
    record.mpNode = start;
    mOpen.insertSorted(&record);
    mpStates[slot] = STATE_OPEN;
    mSearchCode = 0;
    return true;
}

bool cAIAStar::beginAreaSearch(Node* a, Node* b, Area* root) {
    if (!a || !b || !root) return false;
    freePath();
    mStopped = false;
    if (!allocWork(mSearchSlots ? mSearchSlots : getAreaCount())) return false;
    mAreaSearch = true;
    mpAreaRoot = root;
    // Descend while a child holds both; else the last children that hold A
    // and B, or the current area for both.
    Area* current = root;
    Area* areaA = nullptr;
    Area* areaB = nullptr;
    for (u32 depth = 0; depth < 0x10000; ++depth) {
        Area* lastA = nullptr;
        Area* lastB = nullptr;
        Area* next = nullptr;
        for (Link* child = current->mpFirstChild; child; child = child->mpNext) {
            auto* area = static_cast<Area*>(child->mpTarget);
            if (!area) continue;
            u8 aInside = 0;
            u8 bInside = 0;
            const bool both = mAreaClassifier && mpAreaObject &&
                              mAreaClassifier(mpAreaObject, a->mpUserObject, b->mpUserObject, &aInside, &bInside,
                                              area->mpUserObject);
            if (both) {
                next = area;
                break;
            }
            if (aInside) lastA = area;
            if (bInside) lastB = area;
        }
        if (next) {
            current = next;
            continue;
        }
        if (lastA && lastB) {
            areaA = lastA;
            areaB = lastB;
        } else {
            areaA = areaB = current;
        }
        break;
    }
    if (!areaA) areaA = areaB = current;
    mPathCost = 0.0f;
    mpGoal = areaA;
    const u32 slot = slotOf(areaB);
    if (slot >= mSlotCount) {
        freeWork();
        return false;
    }
    WorkRecord& record = mpWork[slot];
    record = WorkRecord{};
    record.mpNode = areaB;
    mOpen.insertSorted(&record);
    mpStates[slot] = STATE_OPEN;
    mSearchCode = 0;
    return true;
}

u32 cAIAStar::step() {
    if (!mSlotCount || mOpen.getCount() == 0) {
        freeWork();
        return mSearchCode = CODE_NO_PATH;
    }
    const u32 last = mOpen.getCount() - 1;
    WorkRecord* current = mOpen.get(last);
    mLastTaken = static_cast<u16>(last);

    if (current->mpNode == mpGoal) {
        u32 count = 0;
        for (WorkRecord* r = current; r && count <= mSlotCount; r = r->mpParent) ++count;
        freePath();
        mpPath = new PathEntry[count];
        if (mpPath) {
            mPathCount = count;
            u32 i = 0;
            for (WorkRecord* r = current; r && i < count; r = r->mpParent, ++i) {
                mpPath[i].mpNode = r->mpNode;
                mpPath[i].mpLinkUserData = r->mpLinkUserData;
            }
        }
        mPathCost = current->mG;
        freeWork();
        return mSearchCode = CODE_FOUND;
    }
    if (current->mH > mSecurityCost) {
        mOpen.clear();
        freeWork();
        return mSearchCode = CODE_STOPPED;
    }

    mOpen.removeAt(last);
    Node* node = current->mpNode;
    mpStates[slotOf(node)] = STATE_CLOSED;
    Link* link = mAreaSearch ? static_cast<Area*>(node)->mpFirstChild : node->mpFirstLink;
    const u32 links = mAreaSearch ? 0x10000u : node->mNumberOfLink;
    for (u32 position = 0; link && position < links; link = link->mpNext, ++position) {
        Node* target = link->mpTarget;
        // A link to nothing, or to a node outside the search's slots, is skipped.
        if (!target) continue;
        const u32 slot = slotOf(target);
        if (slot >= mSlotCount) continue;
        if (mpStates[slot] & STATE_CLOSED) continue;
        if (!followLink(node, link, position)) continue;
        if (mNodeFilter && mpNodeFilterObject &&
            !mNodeFilter(mpNodeFilterObject, target->mpUserObject, node->mpUserObject)) {
            continue;
        }
        if (mLinkFilter && mpLinkFilterObject && !mLinkFilter(mpLinkFilterObject, node->mpUserObject, position)) {
            continue;
        }
        const f32 h = mHeuristic && mpHeuristicObject && mpGoal
                          ? mHeuristic(mpHeuristicObject, mpGoal->mpUserObject, target->mpUserObject)
                          : 0.0f;
        f32 g = link->mCost + current->mG;
        if (mCost && mpCostObject) mCost(mpCostObject, target->mpUserObject, &g);
        WorkRecord& record = mpWork[slot];
        if (mpStates[slot] & STATE_OPEN) {
            if (record.mG + record.mH > g + h) {
                // A better route: the record changes in place.
                record.mpParent = current;
                record.mpLinkUserData = &link->mUserData;
                record.mG = g;
                record.mH = h;
                record.mKey = makeKey(g, h);
            }
        } else {
            record = WorkRecord{current, &link->mUserData, target, g, h, makeKey(g, h)};
            mpStates[slot] = STATE_OPEN;
            mOpen.insertSorted(&record);
        }
    }
    return mSearchCode = CODE_STEPPED;
}

KzObject* cAIAStar::getPathNode(u32 index, bool wantUserObject) const {
    if (index >= mPathCount || !mpPath) return nullptr;
    Node* node = mpPath[index].mpNode;
    if (!node) return nullptr;
    return wantUserObject ? node->mpUserObject : node;
}
