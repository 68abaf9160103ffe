#include "engine/ai/cAIWayGraphTrace.h"

#include <algorithm>

#include "engine/ai/AICollisionProbe.h"
#include "engine/ai/cAISvWayPointGraph.h"
#include "engine/core/KzGlobalRandom.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE(cAIWayGraphTrace, cAIPathTrace, 0, 0);

namespace {

const cAISvPathFinding::Node* graphRecordOf(const cAIGraph::Node* node) {
    return node ? static_cast<const cAISvPathFinding::Node*>(node->mpUserObject) : nullptr;
}

f32 graphDistanceSq(const cAIGraph::Node* node, const KzVector3& p) {
    const auto* record = graphRecordOf(node);
    return record ? (record->mPos - p).lengthSq() : 3.4028235e38f;
}

// Of a group's low nodes 0 and 1, the one nearer the position: node 1 unless
// node 0 is strictly nearer.
cAIGraph::Node* graphNearerEntry(const cAISvWayPointGraph& sv, s32 group, const KzVector3& p) {
    cAIGraph::Node* first = sv.getGroupArea(group, 0);
    cAIGraph::Node* second = sv.getGroupArea(group, 1);
    if (first && (!second || graphDistanceSq(first, p) < graphDistanceSq(second, p))) return first;
    return second;
}

// A random offset within the width on x and z.
KzVector3 graphDrawOffset(f32 w) {
    const f32 u1 = static_cast<f32>(kzGlobalRandom().next()) * 2.3283064e-10f;
    const f32 u2 = static_cast<f32>(kzGlobalRandom().next()) * 2.3283064e-10f;
    return {(2.0f * u2 - 1.0f) * w, 0.0f, (2.0f * u1 - 1.0f) * w, 0.0f};
}

}  // namespace

cAIWayGraphTrace::cAIWayGraphTrace() {
    mWeight = 0.125f;
    mNumberOfCurvePoint = 4;
}

cAIWayGraphTrace::~cAIWayGraphTrace() { waitForWorker(); }

cAISvWayPointGraph* cAIWayGraphTrace::graphService() const {
    cAISvPathFinding* service = takeService(&cAISvWayPointGraph::DTI);
    return service && service->isKindOf(cAISvWayPointGraph::DTI) ? static_cast<cAISvWayPointGraph*>(service) : nullptr;
}

void cAIWayGraphTrace::createJobs(cAITaskJobPrimList* list) {
    cAITaskJobPrim* jobs[5] = {new cAITaskJobPrim, new cAITaskJobPrim, new cAITaskJobPrim, new cAITaskJobPrim,
                               new cAITaskJobPrim};
    for (cAITaskJobPrim* job : jobs) {
        if (job) continue;
        for (cAITaskJobPrim* made : jobs) delete made;
        return;
    }
    jobs[0]->setMember<cAIWayGraphTrace, &cAIWayGraphTrace::highSearchJob>(this);
    jobs[1]->setMember<cAIWayGraphTrace, &cAIWayGraphTrace::entrySearchJob>(this);
    jobs[2]->setMember<cAIWayGraphTrace, &cAIWayGraphTrace::linkStageJob>(this);
    jobs[3]->setMember<cAIWayGraphTrace, &cAIWayGraphTrace::exitSearchJob>(this);
    jobs[4]->setMember<cAIWayGraphTrace, &cAIWayGraphTrace::buildJob>(this);
    for (u32 i = 0; i < 5; ++i) {
        jobs[i]->mStep = i;
        list->append(jobs[i]);
    }
}

void cAIWayGraphTrace::reset(bool clearNodes) {
    mLinkIndex = 0;
    mHighPathList.clear();
    mHighPathList.shrink_to_fit();
    mLowPathList.clear();
    cAIPathTrace::reset(clearNodes);
}

bool cAIWayGraphTrace::setStartEnd(const KzVector3& start, const KzVector3& end, u32) {
    saveProgress();
    reset(true);
    mpStartEntry = mpStartHigh = mpExitEntry = mpEnterEntry = mpEndHigh = mpEndEntry = nullptr;
    cAISvWayPointGraph* sv = graphService();
    if (!sv) return false;
    mpStartHigh = sv->findNodeDefault(start);
    mpEndHigh = sv->findNodeDefault(end);
    if (!mpStartHigh || !mpEndHigh) return false;
    s32 a = -1;
    s32 b = -1;
    mpStartEntry = sv->findLowArea(mpStartHigh, start, &a);
    mpEnterEntry = graphNearerEntry(*sv, a, graphRecordOf(mpStartHigh)->mPos);
    mpEndEntry = sv->findLowArea(mpEndHigh, end, &b);
    mpExitEntry = graphNearerEntry(*sv, b, graphRecordOf(mpEndHigh)->mPos);
    if (!mpStartEntry || !mpEndEntry) return false;
    if (mpStartHigh == mpEndHigh) {
        cAIGraph::Node* nearStart = a == b ? mpExitEntry : graphNearerEntry(*sv, b, graphRecordOf(mpStartEntry)->mPos);
        const auto* startRecord = graphRecordOf(mpStartEntry);
        const auto* near = graphRecordOf(nearStart);
        const bool within = near && startRecord->mpGeometry && startRecord->mpGeometry->isHitPoint(near->mPos);
        if (a == b || within) {
            mpExitEntry = nearStart;
            mpEnterEntry = nullptr;
        }
    }
    mpStartNode = mpStartHigh;
    mpEndNode = mpEndHigh;
    mStartPos = {start.x, start.y, start.z, 0.0f};
    mEndPos = {end.x, end.y, end.z, 0.0f};
    return true;
}

KzObject* cAIWayGraphTrace::getTracePathNode(u32 index) { return getHighPathNode(index); }

bool cAIWayGraphTrace::beginLow(cAIGraph::Node* a, cAIGraph::Node* b) {
    cAISvWayPointGraph* sv = graphService();
    cAIGraph* graph = sv ? sv->getGraph() : nullptr;
    if (!graph) return false;
    setSearchSlotCount(graph->getAreaCount());
    return beginSearch(a, b, INIT_OPEN, false);
}

void cAIWayGraphTrace::appendFoundPath() {
    for (u32 i = 0; i < getPathCount(); ++i) {
        if (KzObject* node = getPathNode(i, true)) mLowPathList.push_back(node);
    }
}

void cAIWayGraphTrace::highSearchJob() {
    cAISvWayPointGraph* sv = graphService();
    if (mSearchStatus == SEARCH_START) {
        cAIGraph* graph = sv ? sv->getGraph() : nullptr;
        if (!graph) {
            finish();
            return;
        }
        setSearchSlotCount(graph->getNodeCount());
        if (!beginSearch(mpStartNode, mpEndNode, INIT_OPEN, false)) {
            mSearchStatus = mpStartNode && mpEndNode ? SEARCH_BEGIN_FAILED : SEARCH_NO_NODE;
            finish();
            return;
        }
    }
    const u32 code = step();
    mSearchStatus = static_cast<s32>(code);
    if (code & CODE_FAILED_BIT) {
        finish();
        return;
    }
    if (code != CODE_FOUND) return;
    mHighPathList.clear();
    for (u32 i = 0; i < getPathCount(); ++i) {
        if (KzObject* node = getPathNode(i, true)) mHighPathList.push_back(node);
    }
    // Entries already in the group of the first or last high link need no
    // search of their own.
    auto leadsInto = [&](u32 from, u32 to, const cAIGraph::Node* entry) {
        const auto* s = static_cast<const cAISvPathFinding::Node*>(mHighPathList[from]);
        const auto* t = static_cast<const cAISvPathFinding::Node*>(mHighPathList[to]);
        const cAISvPathFinding::LinkRecord* entryLink = sv && entry ? sv->getLowNodeLink(entry->mpUserObject) : nullptr;
        if (!entryLink || !s->mpLinks) return false;
        for (u32 l = 0; l < s->mNumberOfLink; ++l) {
            if (s->mpLinks[l].mTarget == t->mIndex) return s->mpLinks[l].mGroup == entryLink->mGroup;
        }
        return false;
    };
    const u32 n = getHighPathCount();
    if (n > 1) {
        if (leadsInto(0, 1, mpStartEntry)) mpEnterEntry = nullptr;
        if (leadsInto(n - 2, n - 1, mpEndEntry)) mpExitEntry = nullptr;
    }
    mLinkIndex = 0;
    mSearchStatus = SEARCH_START;
    nextJob();
}

void cAIWayGraphTrace::entrySearchJob() {
    if (!mpStartEntry || !mpEnterEntry || mpStartEntry == mpEnterEntry) {
        nextJob();
        return;
    }
    if (mSearchStatus == SEARCH_START && !beginLow(mpStartEntry, mpEnterEntry)) {
        nextJob();
        return;
    }
    const u32 code = step();
    mSearchStatus = static_cast<s32>(code);
    if (code == CODE_STEPPED) return;
    if (code == CODE_FOUND) appendFoundPath();
    mSearchStatus = SEARCH_START;
    mLinkIndex = 0;
    nextJob();
}

void cAIWayGraphTrace::linkStageJob() {
    cAISvWayPointGraph* sv = graphService();
    const u32 n = getHighPathCount();
    if (!sv || mLinkIndex + 1 >= n) {
        mLinkIndex = 0;
        mSearchStatus = SEARCH_START;
        nextJob();
        return;
    }
    const u32 k = mLinkIndex;
    auto* s = static_cast<cAISvPathFinding::Node*>(mHighPathList[k]);
    auto* t = static_cast<cAISvPathFinding::Node*>(mHighPathList[k + 1]);
    if (mSearchStatus == SEARCH_START) {
        const cAISvPathFinding::LinkRecord* link = nullptr;
        for (u32 l = 0; s->mpLinks && l < s->mNumberOfLink; ++l) {
            if (s->mpLinks[l].mTarget == t->mIndex) {
                link = &s->mpLinks[l];
                break;
            }
        }
        if (!link) {
            mLowPathList.push_back(s);
            mLowPathList.push_back(t);
            ++mLinkIndex;
            mSearchStatus = SEARCH_START;
            return;
        }
        const s32 g = link->mGroup;
        cAIGraph::Node* first = sv->getGroupArea(g, 0);
        cAIGraph::Node* second = sv->getGroupArea(g, 1);
        cAIGraph::Node* p = first;
        cAIGraph::Node* q = second;
        if (graphDistanceSq(second, s->mPos) < graphDistanceSq(first, s->mPos)) std::swap(p, q);
        u32 lo = 0;
        u32 hi = 0;
        sv->getGroupRange(g, &lo, &hi);
        auto inGroup = [lo, hi](const cAIGraph::Node* node) { return node && node->mID >= lo && node->mID < hi; };
        if (k == 0 && inGroup(mpStartEntry)) p = mpStartEntry;
        if (k + 2 == n && inGroup(mpEndEntry)) q = mpEndEntry;
        if (!beginLow(p, q)) {
            mSearchStatus = SEARCH_BEGIN_FAILED;
            finish();
            return;
        }
    }
    const u32 code = step();
    mSearchStatus = static_cast<s32>(code);
    if (code == CODE_STEPPED) return;
    if (code == CODE_FOUND) appendFoundPath();
    ++mLinkIndex;
    mSearchStatus = SEARCH_START;
}

void cAIWayGraphTrace::exitSearchJob() {
    const bool search = mpExitEntry && mpEndEntry && mpExitEntry != mpEndEntry;
    if (search) {
        if (mSearchStatus == SEARCH_START && !beginLow(mpExitEntry, mpEndEntry)) {
            mSearchStatus = SEARCH_BEGIN_FAILED;
            finish();
            return;
        }
        const u32 code = step();
        mSearchStatus = static_cast<s32>(code);
        if (code == CODE_STEPPED) return;
        if (code == CODE_FOUND) appendFoundPath();
    }
    mHighPathList.swap(mLowPathList);
    mLowPathList.clear();
    mLowPathList.shrink_to_fit();
    if (!mHighPathList.empty()) {
        mSearchStatus = SEARCH_FOUND;
    } else {
        mSearchStatus = mpExitEntry && mpExitEntry == mpEndEntry ? SEARCH_SAME_NODE : static_cast<s32>(CODE_NO_PATH);
    }
    nextJob();
}

void cAIWayGraphTrace::buildJob() {
    if (mSearchStatus != SEARCH_FOUND || mStopAfterSearch) {
        finish();
        return;
    }
    cAISvWayPointGraph* sv = graphService();
    const u32 n = getHighPathCount();
    const bool offsets = mEnableLinkSizeCheck && mEnableOffset && sv;
    bool drawn = false;
    KzVector3 offset(0.0f, 0.0f, 0.0f);
    f32 width = 0.0f;
    u32 stretch = 0;
    u32 previousWord = 0;
    const auto* endRecord = graphRecordOf(mpEndNode);
    for (u32 i = 0; i < n; ++i) {
        const auto* e = static_cast<const cAISvPathFinding::Node*>(mHighPathList[i]);
        auto* point = new TracePoint;
        if (!point) {
            destroyPoints(&mTracePointList);
            return;
        }
        point->mPos = {e->mPos.x, e->mPos.y, e->mPos.z, 0.0f};
        if (offsets) {
            const cAISvPathFinding::LinkRecord* link = sv->getLowNodeLink(e);
            const u32 word = link ? link->mTarget : 0;
            const f32 size = link ? link->mSize : 0.0f;
            if (i == 0 || word != previousWord || i + 1 == n) {
                if (!drawn) {
                    offset = graphDrawOffset(size - mUnitWidth);
                    drawn = true;
                } else {
                    const KzVector3 next = graphDrawOffset(std::min(size, width) - mUnitWidth);
                    const u32 w = i - stretch - 1;
                    for (u32 j = stretch; j < i; ++j) {
                        const f32 t = w ? static_cast<f32>(j - stretch) / static_cast<f32>(w) : 0.0f;
                        TracePoint* at = getTracePoint(j);
                        at->mPos = at->mPos + offset * (1.0f - t) + next * t;
                    }
                    offset = next;
                }
                stretch = i;
                width = size;
            }
            previousWord = word;
        }
        const auto* next = i + 1 < n ? static_cast<const cAISvPathFinding::Node*>(mHighPathList[i + 1]) : endRecord;
        for (u32 l = 0; next && e->mpLinks && l < e->mNumberOfLink; ++l) {
            const cAISvPathFinding::LinkRecord& link = e->mpLinks[l];
            if (link.mTarget != next->mIndex || link.mNumberOfAttribute == 0 || !link.mpAttribute) continue;
            point->mParam = link.mpAttribute[0];
            break;
        }
        point->mpArea = e->mpGeometry;
        mTracePointList.add(point);
    }
    auto* last = new TracePoint;
    if (!last) {
        destroyPoints(&mTracePointList);
        return;
    }
    last->mPos = mEndPos;
    mTracePointList.add(last);
    if (mEnableCurve) buildCurve();
    const u32 count = getTracePointCount();
    if (mSnapStart && count > 1 && (getTracePoint(0)->mPos - getTracePoint(1)->mPos).lengthSq() > 0.001f) {
        getTracePoint(0)->mPos = projectOntoSegment(0, 1, mStartPos);
    }
    if (mSnapEnd && count > 2) {
        const u32 i = count - 2;
        if ((getTracePoint(i)->mPos - getTracePoint(i - 1)->mPos).lengthSq() > 0.001f) {
            getTracePoint(i)->mPos = projectOntoSegment(i, i - 1, mEndPos);
        }
    }
    for (u32 i = 1; i < count; ++i) mTotalLength += (getTracePoint(i)->mPos - getTracePoint(i - 1)->mPos).length();
    mCurrentIndex = 0;
    finish();
}

s32 cAIWayGraphTrace::trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) {
    if (!restartIfDue()) return TRACE_NOT_READY;
    cAISvWayPointGraph* sv = graphService();
    const u32 count = getTracePointCount();
    if (count == 0) return mTaskStatus == STATUS_PREPARING ? TRACE_SEARCHING : TRACE_NOT_READY;
    if (mEnableReplanCheck && shouldReplan(sv)) {
        reset(true);
        return TRACE_REPLAN;
    }
    if (mCurrentIndex >= count) mCurrentIndex = count - 1;
    const TracePoint* s = getTracePoint(mCurrentIndex);
    *outTarget = s->mPos;
    for (;;) {
        const bool inArea = mUseAreaArrival && s->mpArea && s->mpArea->isHitPoint(position);
        if (!inArea && (s->mPos - position).lengthSq() >= radius * radius) return TRACE_HEADING;
        if (mEnableReplanCheck) mReplanTimer = 0.0f;
        if (++mCurrentIndex >= count) {
            destroyPoints(&mTracePointList);
            reset(true);
            return TRACE_ARRIVED;
        }
        if (!advanceSeveral) return TRACE_HEADING;
        s = getTracePoint(mCurrentIndex);
        *outTarget = s->mPos;
    }
}

bool cAIWayGraphTrace::projectToGround(const KzVector3& position, KzVector3* out) {
    KzVector3 hit(0.0f, 0.0f, 0.0f);
    if (aiCastSegment(position, KzVector3(position.x, -position.y, position.z), &hit)) {
        *out = {hit.x, hit.y, hit.z, 0.0f};
        return true;
    }
    *out = position;
    return false;
}
