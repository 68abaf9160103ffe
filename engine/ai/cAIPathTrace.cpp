#include "engine/ai/cAIPathTrace.h"

#include <cmath>
#include <cstring>

#include "engine/ai/cAISvDynamicPathFinding.h"
#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cFrameClock.h"

KZ_DTI_DEFINE_NO_FACTORY(cAIPathTrace, cAIAStar, 0, KzDTI::FLAG_ABSTRACT);
KZ_DTI_DEFINE_NAMED(cAIPathTrace::TracePoint, "cAIPathTrace::TracePoint", KzObject, 0, 0, true);

namespace {

KzVector3 traceUnit(const KzVector3& v) {
    const f32 length = v.length();
    return length > 0.0f ? v * (1.0f / length) : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

cAISvDynamicPathFinding* traceDynamicService() {
    sAI* ai = sAI::getInstance();
    return ai ? static_cast<cAISvDynamicPathFinding*>(ai->findService(&cAISvDynamicPathFinding::DTI, nullptr))
              : nullptr;
}

}  // namespace

cAIPathTrace::cAIPathTrace() {
    mTracePointList.mAutoDelete = true;
    mDetourPointList.mAutoDelete = true;
    setCostFunction(this, [](KzObject* o, KzObject* node, f32* cost) {
        static_cast<cAIPathTrace*>(o)->adjustCost(node, cost);
    });
    setNodeFilter(this, [](KzObject* o, KzObject* node, KzObject* from) {
        return static_cast<cAIPathTrace*>(o)->canEnter(node, from);
    });
    setHeuristic(this, [](KzObject* o, KzObject* goal, KzObject* target) {
        return static_cast<cAIPathTrace*>(o)->estimateCost(goal, target);
    });
    setLinkFilter(this, [](KzObject* o, KzObject* node, u32 link) {
        return static_cast<cAIPathTrace*>(o)->acceptLink(node, link);
    });
    setAreaClassifier(this, [](KzObject* o, KzObject* a, KzObject* b, u8* aInside, u8* bInside, KzObject* area) {
        bool inA = false;
        bool inB = false;
        const bool both = static_cast<cAIPathTrace*>(o)->checkAreaPair(a, b, &inA, &inB, area);
        if (aInside) *aInside = inA ? 1 : 0;
        if (bInside) *bInside = inB ? 1 : 0;
        return both;
    });
    setRestriction(this, [](KzObject* o, u8* marks, const PathEntry* entries, u32 count) {
        static_cast<cAIPathTrace*>(o)->markCorridor(marks, entries, count);
    });
    if (cAISvDynamicPathFinding* dynamic = traceDynamicService()) {
        mDynamicPathEnable = true;
        dynamic->registerTrace(this);
    }
}

cAIPathTrace::~cAIPathTrace() {
    // The jobs use this trace's members: a posted worker call ends first.
    waitForWorker();
    if (mDynamicPathEnable) {
        if (cAISvDynamicPathFinding* dynamic = traceDynamicService()) dynamic->unregisterTrace(this);
    }
    destroyPoints(&mTracePointList);
    destroyPoints(&mDetourPointList);
    delete[] mpDetourWork;
    mpDetourWork = nullptr;
}

void cAIPathTrace::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::group("StartNodeInformation", P::ATTR_NOSAVE));
    list->add(P::field("mStartPos", P::ATTR_READONLY, this, &mStartPos));
    list->add(P::objectField("mpStartNode", P::ATTR_NOSAVE, this, &mpStartNode, &cAIGraph::Node::DTI));
    list->add(P::groupEnd());
    list->add(P::group("EndNodeInformation", 0));
    list->add(P::field("mEndPos", P::ATTR_READONLY, this, &mEndPos));
    list->add(P::objectField("mpEndNode", P::ATTR_NOSAVE, this, &mpEndNode, &cAIGraph::Node::DTI));
    list->add(P::groupEnd());
    list->add(P::field("mDynamicPathEnable", 0, this, &mDynamicPathEnable));
    list->add(P::group("Curve Setting", 0));
    list->add(P::field("mWeight", 0, this, &mWeight));
    list->add(P::field("mNumberOfCurvePoint", 0, this, &mNumberOfCurvePoint));
    list->add(P::field("mSlope", 0, this, &mSlope));
    list->add(P::field("mEnableCurve", 0, this, &mEnableCurve));
    list->add(P::field("mEnableAxisY", 0, this, &mEnableAxisY));
    list->add(P::groupEnd());
    cAIAStar::createProperty(list);
    if (KzProperty* group = list->findTyped(P::TYPE_GROUP, "AI Task")) group->mAttr = P::ATTR_NOSAVE;
}

// ---- helpers ----

KzVector3 cAIPathTrace::transformCoord(const KzMatrix& m, const KzVector3& p) {
    const f32 x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const f32 y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    const f32 z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    const f32 w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {x / w, y / w, z / w, 0.0f};
}

KzMatrix cAIPathTrace::getTransform() const { return getTransform(0); }

KzMatrix cAIPathTrace::getTransform(u32 index) const {
    const KzMatrix* m = mpService ? mpService->getTransform(index) : nullptr;
    return m ? *m : KzMatrix::identity();
}

cAISvPathFinding* cAIPathTrace::takeService(const KzDTI* serviceClass) const {
    if (mpService) return mpService;
    sAI* ai = sAI::getInstance();
    return ai ? static_cast<cAISvPathFinding*>(ai->findService(serviceClass, nullptr)) : nullptr;
}

void cAIPathTrace::destroyPoints(KzArray* list) {
    list->mAutoDelete = true;
    list->clear(true);
}

bool cAIPathTrace::isServiceNode(const KzObject* node) {
    if (!node) return false;
    const KzDTI* dti = node->getDTI();
    return dti == &cAISvPathFinding::Node::DTI || dti->getParent() == &cAISvPathFinding::Node::DTI;
}

s32 cAIPathTrace::graphIndexOf(const KzObject* node) {
    return isServiceNode(node) ? static_cast<const cAISvPathFinding::Node*>(node)->mIndex : -1;
}

f32 cAIPathTrace::nodeDistance(const KzObject* a, const KzObject* b) {
    const KzVector3 d = static_cast<const cAISvPathFinding::Node*>(a)->mPos -
                        static_cast<const cAISvPathFinding::Node*>(b)->mPos;
    return d.length();
}

bool cAIPathTrace::hasClosedLink(const cAIGraph::Node* a, const cAIGraph::Node* b) {
    if (!a || !b) return false;
    u32 n = 0;
    for (const cAIGraph::Link* link = a->mpFirstLink; link && n < 0x10000; link = link->mpNext, ++n) {
        if (link->mpTarget == b && link->mEnabled == 0) return true;
    }
    return false;
}

// ---- virtual operations ----

u32 cAIPathTrace::progressCount() const { return getPathCount(); }

KzObject* cAIPathTrace::progressNode(u32 index) const { return getPathNode(index, true); }

void cAIPathTrace::saveProgress() {
    if (mKeepProgress && mCurrentIndex > 0 && mCurrentIndex < progressCount()) {
        mTargetNodeIndex = static_cast<s16>(graphIndexOf(getTracePathNode(mCurrentIndex)));
        mPrevNodeIndex = static_cast<s16>(graphIndexOf(getTracePathNode(mCurrentIndex - 1)));
    } else {
        mTargetNodeIndex = 0;
        mPrevNodeIndex = 0;
    }
}

void cAIPathTrace::applyProgress() {
    if (!mKeepProgress || getTracePointCount() == 0 || progressCount() <= 1) return;
    if (graphIndexOf(progressNode(0)) == mPrevNodeIndex && graphIndexOf(progressNode(1)) == mTargetNodeIndex) {
        ++mCurrentIndex;
    }
}

bool cAIPathTrace::restartIfDue() {
    const bool due = (mSearchStatus & 0x1) || (mSearchStatus & 0x8) || mTaskStatus == STATUS_RUNNING ||
                     ((mSearchStatus & 0x2) && getTracePointCount() == 0);
    if (!due) return true;
    if (!mpStartNode || !mpEndNode) return false;
    // A run already queued with the AI system (or on a worker) goes on
    // there; starting it again here would run the same jobs twice at once.
    sAI* ai = sAI::getInstance();
    if (ai && ai->isTaskPending(this)) return true;
    run();
    applyProgress();
    return true;
}

bool cAIPathTrace::setStartEnd(const KzVector3& start, const KzVector3& end, u32 option) {
    saveProgress();
    reset(true);
    cAISvPathFinding* service = takeService(&cAISvPathFinding::DTI);
    if (service) {
        mpStartNode = service->findNode(start, option, service->mSearchHeightBelow, service->mSearchHeightAbove, 0, 0,
                                        0, 0);
        mpEndNode =
            service->findNode(end, option, service->mSearchHeightBelow, service->mSearchHeightAbove, 0, 0, 0, 0);
    }
    mStartPos = {start.x, start.y, start.z, 0.0f};
    mEndPos = {end.x, end.y, end.z, 0.0f};
    return mpStartNode && mpEndNode;
}

void cAIPathTrace::setStartEndNodes(cAIGraph::Node* startNode, cAIGraph::Node* endNode) {
    saveProgress();
    reset(true);
    if (!startNode || !endNode) return;
    const auto* a = static_cast<const cAISvPathFinding::Node*>(startNode->mpUserObject);
    const auto* b = static_cast<const cAISvPathFinding::Node*>(endNode->mpUserObject);
    const KzVector3 from = a ? a->mPos : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    const KzVector3 to = b ? b->mPos : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (mpService && mpService->mUseTransform) {
        const KzMatrix m = getTransform();
        mStartPos = transformCoord(m, from);
        mEndPos = transformCoord(m, to);
    } else {
        mStartPos = from;
        mEndPos = to;
    }
    mTotalLength = 0.0f;
    mpStartNode = startNode;
    mpEndNode = endNode;
}

s32 cAIPathTrace::trace(KzVector3*, const KzVector3&, f32, bool) { return TRACE_NOT_READY; }

KzObject* cAIPathTrace::getTracePathNode(u32) { return nullptr; }

KzVector3* cAIPathTrace::getTracePointPosition(KzVector3* out, u32 index) {
    const u32 count = getTracePointCount();
    if (count == 0) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    const TracePoint* point = getTracePoint(index < count ? index : count - 1);
    *out = point->mPos;
    cAISvPathFinding* service = takeService(&cAISvPathFinding::DTI);
    if (service && service->mUseTransform) {
        const KzMatrix* m = service->getTransform(0);
        *out = transformCoord(m ? *m : KzMatrix::identity(), *out);
    }
    return out;
}

void cAIPathTrace::reset(bool clearNodes) {
    if (clearNodes) {
        mpStartNode = nullptr;
        mpEndNode = nullptr;
    }
    destroyPoints(&mTracePointList);
    mTotalLength = 0.0f;
    mSearchStatus = SEARCH_START;
    clearSearch();
    mDetourActive = 0;
    mDynamicRecheck = 0;
    mDynamicCheckPending = 0;
    destroyPoints(&mDetourPointList);
    mDetourWord = 0;
    mDynamicGroupIndex = -1;
    mDetourIndex = 0;
    delete[] mpDetourWork;
    mpDetourWork = nullptr;
    finish();
}

void cAIPathTrace::onCurveSegment(u32, u32, u32, KzArray*) {}

cAIPathTrace::TracePoint* cAIPathTrace::newCurvePoint(const TracePoint*) { return new TracePoint; }

bool cAIPathTrace::skipPointsInBox(KzVector3* position, u32* index, const KzAABB& box) {
    for (;;) {
        const KzVector3& p = *position;
        const bool inside = p.x >= box.minpos.x && p.x <= box.maxpos.x && p.y >= box.minpos.y &&
                            p.y <= box.maxpos.y && p.z >= box.minpos.z && p.z <= box.maxpos.z;
        if (!inside) return true;
        ++*index;
        if (*index >= getTracePointCount()) return false;
        const KzVector3& next = getTracePoint(*index)->mPos;
        *position = {next.x, next.y, next.z, 0.0f};
    }
}

bool cAIPathTrace::projectToGround(const KzVector3&, KzVector3*) { return false; }

bool cAIPathTrace::isOnGraph(const KzVector3&) { return false; }

void cAIPathTrace::adjustCost(KzObject* node, f32* cost) {
    if (mNodeCostCallback.mpObject && mNodeCostCallback.mFunction && isServiceNode(node)) {
        mNodeCostCallback.mFunction(mNodeCostCallback.mpObject, node, cost);
    }
}

bool cAIPathTrace::canEnter(KzObject* node, KzObject* from) {
    if (mNodeEnterCallback.mpObject && mNodeEnterCallback.mFunction && isServiceNode(node)) {
        return mNodeEnterCallback.mFunction(mNodeEnterCallback.mpObject, node, from);
    }
    return true;
}

f32 cAIPathTrace::estimateCost(KzObject* nodeA, KzObject* nodeB) {
    if (!nodeA || !nodeB) return 0.0f;
    // A search asks about one goal many times: its kind is looked up once.
    if (nodeA != mpEstimateGoal) {
        mpEstimateGoal = nodeA;
        mEstimateGoalIsNode = isServiceNode(nodeA);
    }
    if (!mEstimateGoalIsNode) return 0.0f;
    return nodeDistance(nodeA, nodeB) * 0.01f;
}

bool cAIPathTrace::checkAreaPair(KzObject*, KzObject*, bool*, bool*, KzObject*) { return true; }

void cAIPathTrace::markCorridor(u8*, const PathEntry*, u32) {}

bool cAIPathTrace::acceptLink(KzObject* node, u32 linkIndex) {
    if (!mEnableLinkSizeCheck || !node || node->getDTI() != &cAISvPathFinding::Node::DTI) return true;
    const auto* record = static_cast<const cAISvPathFinding::Node*>(node);
    if (!record->mpLinks || linkIndex >= record->mNumberOfLink) return true;
    const f32 w = record->mpLinks[linkIndex].mSize;
    const f32 h = record->mpLinks[linkIndex].mHeight;
    return w < 0.001f || h < 0.001f || (mUnitWidth < w + 0.001f && h + 0.001f > mUnitHeight);
}

// ---- replanning ----

bool cAIPathTrace::shouldReplan(cAISvPathFinding* service) {
    bool result = false;
    if (mReplanFlags & REPLAN_CLOSED_LINK) {
        const KzObject* a = getTracePathNode(mCurrentIndex);
        const KzObject* b = getTracePathNode(mCurrentIndex + 1);
        cAIGraph* graph = service ? service->getGraph() : nullptr;
        if (a && b && graph) {
            result = hasClosedLink(graph->getNode(static_cast<u32>(graphIndexOf(a))),
                                   graph->getNode(static_cast<u32>(graphIndexOf(b))));
        }
    }
    if ((mReplanFlags & REPLAN_TIMEOUT) && !result) {
        const cFrameClock* clock = cFrameClock::getInstance();
        mReplanTimer += clock ? clock->getDeltaTime() : 1.0f;
        if (mReplanTimer > mReplanTimeout) {
            mReplanTimer = 0.0f;
            result = true;
        }
    }
    return result;
}

// ---- the search job ----

void cAIPathTrace::runSearchJob(const KzDTI* serviceClass) {
    runSearchJob([this, serviceClass](u32* slots) {
        cAISvPathFinding* service = takeService(serviceClass);
        cAIGraph* graph = service ? service->getGraph() : nullptr;
        if (graph) *slots = graph->getNodeCount();
        return graph != nullptr;
    });
}

void cAIPathTrace::runSearchJob(const std::function<bool(u32* slots)>& slotCount) {
    if (mSearchStatus == SEARCH_START || mSearchStatus == SEARCH_START_CORRIDOR) {
        u32 slots = 0;
        if (!slotCount(&slots)) {
            finish();
            return;
        }
        setSearchSlotCount(slots);
        if (!beginSearch(mpStartNode, mpEndNode, static_cast<u32>(mSearchStatus), false)) {
            mSearchStatus = mpStartNode && mpEndNode ? SEARCH_BEGIN_FAILED : SEARCH_NO_NODE;
            finish();
            return;
        }
    } else if (mSearchStatus == SEARCH_FOUND) {
        if (mStopAfterSearch) {
            finish();
        } else {
            nextJob();
        }
        return;
    }
    const u32 code = step();
    mSearchStatus = static_cast<s32>(code);
    if (code == CODE_FOUND) {
        if (mStopAfterSearch) {
            finish();
        } else {
            nextJob();
        }
    } else if (code & CODE_FAILED_BIT) {
        if (mpStartNode == mpEndNode) mSearchStatus = SEARCH_SAME_NODE;
        finish();
    }
}

// ---- curves ----

KzVector3 cAIPathTrace::projectOntoSegment(u32 from, u32 to, const KzVector3& point) const {
    const TracePoint* a = getTracePoint(from);
    const TracePoint* b = getTracePoint(to);
    if (!a || !b) return {0.0f, 0.0f, 0.0f, 0.0f};
    const KzVector3 axis = b->mPos - a->mPos;
    const f32 length = axis.length();
    if (length <= 0.0f) return {a->mPos.x, a->mPos.y, a->mPos.z, 0.0f};
    f32 t = (point - a->mPos).dot(axis) / (length * length);
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const KzVector3 at = a->mPos + axis * (1.0f / length) * (t * length);
    return {at.x, at.y, at.z, 0.0f};
}

void cAIPathTrace::buildCurve() {
    const u32 n = getTracePointCount();
    if (n < 3) return;
    const f32 limit = (90.0f - mSlope) * 0.017453292f;
    KzArray built;
    built.mAutoDelete = true;
    const TracePoint* segment = nullptr;
    auto add = [this, &built, &segment](const KzVector3& p, u32 param) {
        TracePoint* point = newCurvePoint(segment);
        if (!point) return false;
        point->mPos = {p.x, p.y, p.z, 0.0f};
        point->mParam = param;
        built.add(point);
        return true;
    };
    u32 count = 0;
    auto P = [this](u32 i) -> const KzVector3& { return getTracePoint(i)->mPos; };
    for (u32 s = 0; s + 1 < n; ++s) {
        const u32 i = s;
        segment = getTracePoint(i);
        const KzVector3 seg = P(i + 1) - P(i);
        const f32 c = std::fabs(traceUnit(seg).y);
        if (c > limit) {
            if (!add(P(i), getTracePoint(i)->mParam) || !add(P(i + 1), getTracePoint(i + 1)->mParam)) {
                destroyPoints(&built);
                return;
            }
            count += 2;
            continue;
        }
        const f32 k = seg.length() * mWeight;
        KzVector3 c1(0.0f, 0.0f, 0.0f);
        KzVector3 c2(0.0f, 0.0f, 0.0f);
        if (s == 0) {
            c1 = P(i) + traceUnit(P(i + 1) - P(i)) * k;
            c2 = P(i + 1) + traceUnit(P(i + 1) - P(i + 2)) * k;
        } else if (s == n - 2) {
            c1 = P(i) + traceUnit(P(i) - P(i - 1)) * k;
            c2 = P(i + 1) + traceUnit(P(i) - P(i + 1)) * k;
        } else {
            c1 = P(i) + traceUnit(P(i) - P(i - 1)) * k;
            c2 = P(i + 1) + traceUnit(P(i + 1) - P(i + 2)) * k;
        }
        for (u32 m = 0; m < mNumberOfCurvePoint; ++m) {
            const f32 t = static_cast<f32>(m) / static_cast<f32>(mNumberOfCurvePoint);
            const f32 u = 1.0f - t;
            KzVector3 p = P(i) * (u * u * u) + c1 * (3.0f * t * u * u) + c2 * (3.0f * t * t * u) + P(i + 1) * (t * t * t);
            if (!mEnableAxisY) {
                p.y = P(i).y + static_cast<f32>(m) * (P(i + 1).y - P(i).y) / static_cast<f32>(mNumberOfCurvePoint);
            }
            if (!add(p, 0)) {
                destroyPoints(&built);
                return;
            }
        }
        onCurveSegment(i, i + 1, count, &built);
        count += mNumberOfCurvePoint;
    }
    segment = getTracePoint(n - 1);
    if (!add(P(n - 1), 0)) {
        destroyPoints(&built);
        return;
    }
    destroyPoints(&mTracePointList);
    // The list takes the new points' storage.
    mTracePointList.mpArray = built.mpArray;
    mTracePointList.mLength = built.mLength;
    mTracePointList.mCapacity = built.mCapacity;
    built.mpArray = nullptr;
    built.mLength = 0;
    built.mCapacity = 0;
}
