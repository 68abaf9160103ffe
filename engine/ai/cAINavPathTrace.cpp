#include "engine/ai/cAINavPathTrace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/ai/AICollisionProbe.h"
#include "engine/ai/cAISvDynamicPathFinding.h"
#include "engine/ai/cAISvNavPathFinding.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzGlobalRandom.h"
#include "engine/core/KzRandom.h"
#include "engine/geometry/KzGeomPrimitives.h"

KZ_DTI_DEFINE(cAINavPathTrace, cAIPathTrace, 0, 0);

namespace {

constexpr f32 kNavDegenerateSq = 1.0000001e-6f;
constexpr f32 kNavNear = 0.001f;

// Which side of the x-z line a->b the point lies on.
f32 navSide(const KzVector3& a, const KzVector3& b, const KzVector3& p) {
    return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
}

// The plane's normal through the corners (normalised unless too short).
KzVector3 navPlaneNormal(const KzTriangle& t) {
    const KzVector3 u = t.p1 - t.p0;
    const KzVector3 v = t.p2 - t.p0;
    KzVector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const f32 length = n.length();
    if (length >= 1.1920929e-7f) n = n * (1.0f / length);
    return n;
}

KzVector3 navClosestOnPlane(const KzTriangle& t, const KzVector3& p) {
    const KzVector3 n = navPlaneNormal(t);
    const f32 lengthSq = n.lengthSq();
    if (lengthSq <= 0.0f) return p;
    const f32 d = (p - t.p0).dot(n) / lengthSq;
    const KzVector3 q = p - n * d;
    return {q.x, q.y, q.z, 0.0f};
}

// A vertical plane through `through`: normal (-d.z, 0, d.x) for the x-z
// direction d, or, when d is too short, along the fallback direction.
KzVector3 navVerticalNormal(const KzVector3& d, const KzVector3& fallback) {
    KzVector3 n(0.0f, 0.0f, 0.0f);
    if (d.x * d.x + d.z * d.z >= 0.001f) {
        n = {-d.z, 0.0f, d.x, 0.0f};
    } else {
        n = {fallback.x, 0.0f, fallback.z, 0.0f};
    }
    const f32 length = n.length();
    if (length >= 1.1920929e-7f) n = n * (1.0f / length);
    return n;
}

// Where the plane (n, offset) meets the segment a->b; the projection of a
// (before a, or parallel) or of b (beyond b) otherwise.
KzVector3 navPlaneCut(const KzVector3& n, f32 offset, const KzVector3& a, const KzVector3& b) {
    const f32 da = n.dot(a) + offset;
    const f32 db = n.dot(b) + offset;
    const f32 denominator = da - db;
    if (denominator == 0.0f) return a - n * da;
    const f32 t = da / denominator;
    if (t < 0.0f) return a - n * da;
    if (t > 1.0f) return b - n * db;
    const KzVector3 c = a + (b - a) * t;
    return {c.x, c.y, c.z, 0.0f};
}

// The point in the triangle (in its plane, within the tolerance).
bool navInTriangle(const KzTriangle& t, const KzVector3& p, f32 tolerance) {
    const KzVector3 n = navPlaneNormal(t);
    const KzVector3* c[3] = {&t.p0, &t.p1, &t.p2};
    for (u32 k = 0; k < 3; ++k) {
        const KzVector3 e = *c[(k + 1) % 3] - *c[k];
        const KzVector3 q = p - *c[k];
        const KzVector3 x(e.y * q.z - e.z * q.y, e.z * q.x - e.x * q.z, e.x * q.y - e.y * q.x);
        if (x.dot(n) < -tolerance) return false;
    }
    return true;
}

cAISvDynamicPathFinding* navDynamicService() {
    sAI* ai = sAI::getInstance();
    return ai ? static_cast<cAISvDynamicPathFinding*>(ai->findService(&cAISvDynamicPathFinding::DTI, nullptr))
              : nullptr;
}

}  // namespace

cAINavPathTrace::cAINavPathTrace() {
    mProbeHeight = 70.0f;
    mWeight = 0.125f;
    mNumberOfCurvePoint = 6;
}

cAINavPathTrace::~cAINavPathTrace() { waitForWorker(); }

void cAINavPathTrace::createProperty(KzPropertyList* list) {
    cAIPathTrace::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Navigation Setting", 0x0006));
    list->add(P::field("mPreStraightExamination", 0, this, &mPreStraightExamination));
    list->add(P::field("mEnableWidthRev", 0, this, &mEnableWidthRev));
    list->add(P::field("mWidthRev", 0, this, &mWidthRev));
    list->add(P::field("mHeight", 0, this, &mHeight));
    list->add(P::groupEnd());
}

void cAINavPathTrace::createJobs(cAITaskJobPrimList* list) {
    cAITaskJobPrim* jobs[4] = {new cAITaskJobPrim, new cAITaskJobPrim, new cAITaskJobPrim, new cAITaskJobPrim};
    for (cAITaskJobPrim* job : jobs) {
        if (job) continue;
        for (cAITaskJobPrim* made : jobs) delete made;
        return;
    }
    jobs[0]->setMember<cAINavPathTrace, &cAINavPathTrace::preStraightJob>(this);
    jobs[1]->setMember<cAINavPathTrace, &cAINavPathTrace::areaSearchJob>(this);
    jobs[2]->setMember<cAINavPathTrace, &cAINavPathTrace::cellSearchJob>(this);
    jobs[3]->setMember<cAINavPathTrace, &cAINavPathTrace::buildJob>(this);
    for (u32 i = 0; i < 4; ++i) {
        jobs[i]->mStep = i;
        list->append(jobs[i]);
    }
}

cAISvNavPathFinding* cAINavPathTrace::navService() const {
    cAISvPathFinding* service = takeService(&cAISvNavPathFinding::DTI);
    return service && service->isKindOf(cAISvNavPathFinding::DTI) ? static_cast<cAISvNavPathFinding*>(service)
                                                                   : nullptr;
}

KzVector3 cAINavPathTrace::toServiceFrame(const cAISvPathFinding* service, const KzVector3& p) const {
    if (!service || !service->mUseTransform) return p;
    const KzMatrix* m = service->getTransform(0);
    if (!m) return p;
    const KzVector3 d(p.x - m->m[3][0], p.y - m->m[3][1], p.z - m->m[3][2]);
    return {m->m[0][0] * d.x + m->m[0][1] * d.y + m->m[0][2] * d.z,
            m->m[1][0] * d.x + m->m[1][1] * d.y + m->m[1][2] * d.z,
            m->m[2][0] * d.x + m->m[2][1] * d.y + m->m[2][2] * d.z, 0.0f};
}

KzVector3 cAINavPathTrace::toWorld(const cAISvPathFinding* service, const KzVector3& p) const {
    if (!service || !service->mUseTransform) return p;
    const KzMatrix* m = service->getTransform(0);
    return transformCoord(m ? *m : KzMatrix::identity(), p);
}

// ---- start and end ----

bool cAINavPathTrace::setStartEnd(const KzVector3& start, const KzVector3& end, u32 option) {
    reset(true);
    cAISvPathFinding* service = takeService(&cAISvPathFinding::DTI);
    if (service) {
        mpStartNode = service->findNodeInRange(start, mHeight, mProbeHeight, option);
        mpEndNode = service->findNodeInRange(end, mHeight, mProbeHeight, option);
    }
    mStartPos = {start.x, start.y, start.z, 0.0f};
    mEndPos = {end.x, end.y, end.z, 0.0f};
    cAISvNavPathFinding* nav = service && service->isKindOf(cAISvNavPathFinding::DTI)
                                   ? static_cast<cAISvNavPathFinding*>(service)
                                   : nullptr;
    if (nav && mSnapEndToCell && mpEndNode) {
        ClosestPointResult contact{};
        if (!calcContactTrianglePoint(nav->getCellTriangle(mpEndNode), mEndPos, &contact)) {
            mEndPos = {contact.point.x, contact.point.y, contact.point.z, 0.0f};
        }
    }
    if (nav && mSnapStartToCell && mpStartNode) mStartPos = navClosestOnPlane(nav->getCellTriangle(mpStartNode), mStartPos);
    return mpStartNode && mpEndNode;
}

KzObject* cAINavPathTrace::getTracePathNode(u32 index) {
    const u32 count = getPathCount();
    if (mEnableCurve) {
        const TracePoint* point = getTracePoint(index);
        if (!point) return nullptr;
        index = point->mParam;
    } else if (count && index >= count) {
        index = count - 1;
    }
    return index < count ? getPathNode(index, true) : nullptr;
}

bool cAINavPathTrace::projectToGround(const KzVector3& position, KzVector3* out) {
    cAISvNavPathFinding* nav = navService();
    cAIGraph::Node* node =
        nav ? nav->findNode(position, 1, nav->mSearchHeightBelow, nav->mSearchHeightAbove, 0, 0, 0, 0) : nullptr;
    if (!node) {
        *out = position;
        return false;
    }
    *out = navClosestOnPlane(nav->getCellTriangle(node), position);
    return true;
}

bool cAINavPathTrace::isOnGraph(const KzVector3& position) {
    cAISvNavPathFinding* nav = navService();
    return nav && nav->findNode(position, 0, nav->mSearchHeightBelow, nav->mSearchHeightAbove, 0, 0, 0, 0);
}

void cAINavPathTrace::adjustCost(KzObject* node, f32* cost) {
    if (!mNodeCostCallback.mFunction && !mCellCostCallback.mFunction) return;
    if (node && node->getDTI() == &cAISvPathFinding::Node::DTI) {
        if (mNodeCostCallback.mpObject && mNodeCostCallback.mFunction) {
            mNodeCostCallback.mFunction(mNodeCostCallback.mpObject, node, cost);
        }
    } else if (mCellCostCallback.mpObject && mCellCostCallback.mFunction) {
        mCellCostCallback.mFunction(mCellCostCallback.mpObject, node, cost);
    }
}

bool cAINavPathTrace::canEnter(KzObject* node, KzObject* from) {
    if (!mNodeEnterCallback.mFunction && !mCellEnterCallback.mFunction) return true;
    const NodeEnterCallback& callback =
        node && node->getDTI() == &cAISvPathFinding::Node::DTI ? mNodeEnterCallback : mCellEnterCallback;
    if (!callback.mpObject || !callback.mFunction) return true;
    return callback.mFunction(callback.mpObject, node, from);
}

bool cAINavPathTrace::areaRange(const KzObject* area, u32* first, u32* end) {
    if (!area || !area->isKindOf(cAISvNavPathFinding::NavArea::DTI)) return false;
    const auto* record = static_cast<const cAISvNavPathFinding::NavArea*>(area);
    *first = record->mFirstCell;
    *end = record->mEndCell;
    return true;
}

bool cAINavPathTrace::checkAreaPair(KzObject* nodeA, KzObject* nodeB, bool* aInside, bool* bInside, KzObject* area) {
    u32 first = 0;
    u32 end = 0;
    if (areaRange(area, &first, &end)) {
        const s32 a = graphIndexOf(nodeA);
        const s32 b = graphIndexOf(nodeB);
        if (a >= 0 && static_cast<u32>(a) >= first && static_cast<u32>(a) < end) *aInside = true;
        if (b >= 0 && static_cast<u32>(b) >= first && static_cast<u32>(b) < end) *bInside = true;
    }
    return *aInside && *bInside;
}

void cAINavPathTrace::markCorridor(u8* marks, const PathEntry* entries, u32 count) {
    cAISvNavPathFinding* nav = navService();
    const u32 cells = nav && nav->getGraph() ? nav->getGraph()->getNodeCount() : 0;
    for (u32 i = 0; marks && entries && i < count; ++i) {
        const cAIGraph::Node* area = entries[i].mpNode;
        u32 first = 0;
        u32 end = 0;
        if (!area || !areaRange(area->mpUserObject, &first, &end)) continue;
        for (u32 c = first; c < end && c < cells; ++c) marks[c] = STATE_UNSEEN;
    }
}

// ---- jobs ----

void cAINavPathTrace::preStraightJob() {
    if (mSearchStatus != SEARCH_START || !mPreStraightExamination) {
        nextJob();
        return;
    }
    if (!mpStartNode || !mpEndNode) {
        mSearchStatus = SEARCH_NO_NODE;
        finish();
        return;
    }
    cAISvNavPathFinding* nav = navService();
    cAIGraph* graph = nav ? nav->getGraph() : nullptr;
    const KzVector3 s = mStartPos;
    const KzVector3 e = mEndPos;
    const KzVector3 d(s.x - e.x, 0.0f, s.z - e.z);
    if (!graph || d.x * d.x + d.z * d.z < 0.001f) {
        nextJob();
        return;
    }
    const KzVector3 n = navVerticalNormal(KzVector3(e.x - s.x, 0.0f, e.z - s.z), d);
    const f32 offset = -n.dot(s);

    std::vector<cAIGraph::Node*> cells;
    std::vector<KzVector3> crossings;
    cells.reserve(100);
    crossings.reserve(100);
    cAIGraph::Node* current = mpEndNode;
    cAIGraph::Node* left = nullptr;
    KzVector3 lastA(0.0f, 0.0f, 0.0f);
    KzVector3 lastB(0.0f, 0.0f, 0.0f);
    bool stepped = false;
    // A walk longer than the mesh has cells goes round in a circle.
    const u32 limit = graph->getNodeCount();
    for (u32 walked = 0;; ++walked) {
        if (current == mpStartNode) {
            cells.push_back(current);
            break;
        }
        const cAISvNavPathFinding::navCell* cell = nav->getCell(current->mID);
        const auto* record = static_cast<const cAISvPathFinding::Node*>(current->mpUserObject);
        cAIGraph::Node* next = nullptr;
        KzVector3 nextA(0.0f, 0.0f, 0.0f);
        KzVector3 nextB(0.0f, 0.0f, 0.0f);
        u32 ordinal = 0;
        for (cAIGraph::Link* link = current->mpFirstLink; cell && link && ordinal < current->mNumberOfLink;
             link = link->mpNext, ++ordinal) {
            cAIGraph::Node* target = link->mpTarget;
            if (!link->mEnabled || !target || target == left || !target->mpUserObject) continue;
            if (!canEnter(target->mpUserObject, current->mpUserObject)) continue;
            if (!cell->mpEdge || !record || ordinal >= record->mNumberOfLink || !cell->mpCorner) continue;
            const u32 edge = cell->mpEdge[ordinal];
            if (edge >= cell->mNumberOfCorner) continue;
            const KzVector3 a = nav->getVertex(cell->mpCorner[edge]);
            const KzVector3 b = nav->getVertex(cell->mpCorner[(edge + 1) % cell->mNumberOfCorner]);
            if ((b - a).lengthSq() < kNavDegenerateSq) continue;
            if ((a - e).lengthSq() < kNavNear || (b - e).lengthSq() < kNavNear) continue;
            const f32 sa = navSide(s, e, a);
            const f32 sb = navSide(s, e, b);
            if ((sa > 0.0f && sb > 0.0f) || (sa < 0.0f && sb < 0.0f)) continue;
            const f32 ss = navSide(a, b, s);
            const f32 se = navSide(a, b, e);
            if ((ss > 0.0f && se > 0.0f) || (ss < 0.0f && se < 0.0f)) continue;
            if (stepped) {
                const KzVector3* shared = nullptr;
                const KzVector3* other = nullptr;
                if ((a - lastA).lengthSq() < kNavNear) {
                    shared = &a;
                    other = &b;
                } else if ((b - lastA).lengthSq() < kNavNear) {
                    shared = &b;
                    other = &a;
                }
                if (shared && navSide(s, *shared, *other) * navSide(s, *shared, lastB) < 0.0f) continue;
            }
            next = target;
            nextA = a;
            nextB = b;
            break;
        }
        if (!next || walked >= limit) {
            nextJob();
            return;
        }
        if (mWalkRevisitCheck && std::find(cells.begin(), cells.end(), next) != cells.end()) {
            nextJob();
            return;
        }
        crossings.push_back(navPlaneCut(n, offset, nextA, nextB));
        cells.push_back(current);
        left = current;
        current = next;
        lastA = nextA;
        lastB = nextB;
        stepped = true;
    }
    // From the start side to the end cell.
    std::reverse(cells.begin(), cells.end());
    std::reverse(crossings.begin(), crossings.end());
    mSearchStatus = SEARCH_FOUND;
    destroyPoints(&mTracePointList);
    bool made = setPath(cells.data(), static_cast<u32>(cells.size()));
    auto add = [this, &made](const KzVector3& p) {
        if (!made) return;
        auto* point = new TracePoint;
        if (!point) {
            made = false;
            return;
        }
        point->mPos = {p.x, p.y, p.z, 0.0f};
        mTracePointList.add(point);
    };
    add(mStartPos);
    for (const KzVector3& c : crossings) add(c);
    add(mEndPos);
    if (!made) destroyPoints(&mTracePointList);
    mCurrentIndex = 1;
    finish();
}

void cAINavPathTrace::areaSearchJob() {
    if (mSearchStatus == SEARCH_START) {
        cAISvNavPathFinding* nav = navService();
        cAIGraph* graph = nav ? nav->getGraph() : nullptr;
        if (!graph) {
            finish();
            return;
        }
        if (graph->getAreaCount() < 2) {
            nextJob();
            return;
        }
        setSearchSlotCount(graph->getAreaCount());
        if (!beginAreaSearch(mpStartNode, mpEndNode, graph->getArea(0))) {
            mSearchStatus = mpStartNode && mpEndNode ? SEARCH_BEGIN_FAILED : SEARCH_NO_NODE;
            finish();
            return;
        }
        // Started: the first step follows at once.
    } else if (mSearchStatus == SEARCH_FOUND) {
        if (mStopAfterSearch) {
            finish();
        } else {
            nextJob();
        }
        return;
    } else if (mSearchStatus == SEARCH_START_CORRIDOR) {
        nextJob();
        return;
    }
    const u32 code = step();
    mSearchStatus = static_cast<s32>(code);
    if (code == CODE_FOUND) {
        mSearchStatus = SEARCH_START_CORRIDOR;
        nextJob();
    } else if (code & CODE_FAILED_BIT) {
        mSearchStatus = SEARCH_AREA_FAILED;
        finish();
    }
}

void cAINavPathTrace::cellSearchJob() { runSearchJob(&cAISvNavPathFinding::DTI); }

void cAINavPathTrace::buildJob() {
    if (mSearchStatus == SEARCH_FOUND) {
        if (mEnableWidthRev) {
            straightenPathNarrowed(mStartPos);
        } else {
            straightenPath(mStartPos);
        }
        if (mEnableCurve) buildCurve();
        mCurrentIndex = 1;
    }
    finish();
}

// ---- straightening ----

bool cAINavPathTrace::isSeparatedInPlane(const KzVector3& a0, const KzVector3& a1, const KzVector3& b0,
                                         const KzVector3& b1, u32 axis) {
    auto u = [axis](const KzVector3& v) { return axis == 0 ? v.y : v.x; };
    auto w = [axis](const KzVector3& v) { return axis == 2 ? v.y : v.z; };
    auto cross = [&](const KzVector3& d, const KzVector3& q) { return u(d) * w(q) - w(d) * u(q); };
    const KzVector3 da = a1 - a0;
    const KzVector3 db = b1 - b0;
    const f32 c1 = cross(da, b0 - a1);
    const f32 c2 = cross(da, b1 - a1);
    const f32 c3 = cross(db, a0 - b1);
    const f32 c4 = cross(db, a1 - b1);
    return c1 * c2 > 0.0f || c3 * c4 > 0.0f;
}

void cAINavPathTrace::straightenPath(const KzVector3& start) { straighten(start, false); }

void cAINavPathTrace::straightenPathNarrowed(const KzVector3& start) { straighten(start, true); }

void cAINavPathTrace::straighten(const KzVector3& start, bool narrowed) {
    destroyPoints(&mTracePointList);
    cAISvNavPathFinding* nav = navService();
    if (!nav) return;
    const u32 n = getPathCount();
    std::vector<Portal> portals;
    std::vector<u32> words;
    portals.reserve(n);
    words.reserve(n);
    bool made = true;
    auto add = [this, &made](const KzVector3& p, u32 param) {
        if (!made) return;
        auto* point = new TracePoint;
        if (!point) {
            made = false;
            return;
        }
        point->mPos = {p.x, p.y, p.z, 0.0f};
        point->mParam = param;
        mTracePointList.add(point);
    };
    add(toServiceFrame(nav, start), 0);

    for (u32 k = 0; k + 1 < n; ++k) {
        const auto* from = static_cast<const cAISvPathFinding::Node*>(getPathNode(k, true));
        const auto* to = static_cast<const cAISvPathFinding::Node*>(getPathNode(k + 1, true));
        if (!from || !to) continue;
        const cAISvNavPathFinding::navCell* cell = nav->getCell(from->mIndex);
        if (!cell || !cell->mpCorner || cell->mNumberOfCorner == 0) continue;
        u32 edge = 0;
        for (u32 l = 0; from->mpLinks && l < from->mNumberOfLink; ++l) {
            if (from->mpLinks[l].mTarget != to->mIndex) continue;
            edge = cell->mpEdge ? cell->mpEdge[l] : 0;
            break;
        }
        // An edge the cell does not have crosses nothing.
        if (edge >= cell->mNumberOfCorner) continue;
        const KzVector3 a = nav->getVertex(cell->mpCorner[edge]);
        const KzVector3 b = nav->getVertex(cell->mpCorner[(edge + 1) % cell->mNumberOfCorner]);
        if ((a - b).lengthSq() < kNavDegenerateSq) continue;
        portals.push_back({a, b});
        words.push_back((edge << 16) | from->mIndex);
    }
    const u32 m = static_cast<u32>(portals.size());
    KzVector3 anchor = toServiceFrame(nav, mStartPos);
    const KzVector3 end = toServiceFrame(nav, mEndPos);
    const f32 slope = (90.0f - mSlope) * 0.017453292f;
    const bool curves = mEnableCurve;
    const f32 w = mWidthRev;
    auto middle = [&](u32 j) { return (portals[j].a + portals[j].b) * 0.5f; };
    auto steep = [&](u32 j) {
        const KzVector3 next = j + 1 < m ? middle(j + 1) : end;
        const KzVector3 d = next - middle(j);
        const f32 lengthSq = d.lengthSq();
        return lengthSq > kNavDegenerateSq && std::fabs(d.y) / std::sqrt(lengthSq) > slope;
    };
    auto clearance = [&](u32 j, const KzVector3& c) {
        if (!mEnableLinkSizeCheck || !mEnableOffset) return c;
        const cAISvNavPathFinding::navCell* cell = nav->getCell(words[j] & 0xFFFF);
        const u32 edge = words[j] >> 16;
        if (!cell || !cell->mpCorner || edge >= cell->mNumberOfCorner) return c;
        const u32 va = cell->mpCorner[edge];
        const u32 vb = cell->mpCorner[(edge + 1) % cell->mNumberOfCorner];
        const KzVector3 a = nav->getVertex(va);
        const KzVector3 b = nav->getVertex(vb);
        const KzVector3 u = (b - a) * (1.0f / (b - a).length());
        KzVector3 moved = c;
        if (nav->getClearanceFlag(va)) {
            const f32 q = mUnitWidth - static_cast<f32>(nav->getClearance(va));
            if (q > 0.0f && (c - a).lengthSq() < q * q) moved = a + u * q;
        }
        if (nav->getClearanceFlag(vb)) {
            const f32 q = mUnitWidth - static_cast<f32>(nav->getClearance(vb));
            if (q > 0.0f && (c - b).lengthSq() < q * q) moved = b - u * q;
        }
        return moved;
    };
    // Whether the line from the anchor to the targets passes portals i..a-1.
    auto crossesAll = [&](u32 i, u32 a, const KzVector3& t0, const KzVector3& t1) {
        for (u32 j = i; j < a; ++j) {
            const KzVector3 pa = portals[j].a - anchor;
            const KzVector3 pb = portals[j].b - anchor;
            const KzVector3 nn(pa.y * pb.z - pa.z * pb.y, pa.z * pb.x - pa.x * pb.z, pa.x * pb.y - pa.y * pb.x);
            const f32 ax = std::fabs(nn.x);
            const f32 ay = std::fabs(nn.y);
            const f32 az = std::fabs(nn.z);
            const u32 axis = ax > ay && ax > az ? 0u : (ay > ax && ay > az ? 1u : 2u);
            if (isSeparatedInPlane(anchor, t0, portals[j].a, portals[j].b, axis)) return false;
            if (narrowed && isSeparatedInPlane(anchor, t1, portals[j].a, portals[j].b, axis)) return false;
        }
        return true;
    };
    auto cutPortals = [&](u32 i, u32 last, const KzVector3& through, const KzVector3& fallback, u32 bendParam,
                          bool skipAtThrough) {
        const KzVector3 normal = navVerticalNormal(through - anchor, fallback);
        const f32 offset = -normal.dot(through);
        for (u32 j = i; j < last; ++j) {
            if (skipAtThrough && (anchor - through).lengthSq() < kNavDegenerateSq) continue;
            const KzVector3 c = navPlaneCut(normal, offset, portals[j].a, portals[j].b);
            if (!curves) {
                add(clearance(j, c), 0);
                anchor = c;
            } else if (skipAtThrough && j == last - 1) {
                add(c, bendParam);
                anchor = c;
            } else if (steep(j)) {
                add(c, j);
            }
        }
    };

    u32 i = 0;
    while (made && i < m) {
        u32 bendAt = 0;
        for (u32 a = i + 1; a <= m; ++a) {
            KzVector3 t0 = end;
            KzVector3 t1 = end;
            if (a < m) {
                if (narrowed) {
                    const KzVector3 s = (portals[a].b - portals[a].a) * ((1.0f - w) * 0.5f);
                    t0 = portals[a].a + s;
                    t1 = portals[a].b - s;
                } else {
                    t0 = middle(a);
                }
            }
            if (!crossesAll(i, a, t0, t1)) {
                bendAt = a;
                break;
            }
        }
        if (bendAt == 0) {
            // The end is in sight through every remaining portal.
            if ((anchor - end).lengthSq() > kNavDegenerateSq) {
                const Portal& lastPortal = portals[m - 1];
                cutPortals(i, m, end, lastPortal.a - lastPortal.b, 0, false);
            }
            break;
        }
        const Portal& bend = portals[bendAt - 1];
        KzVector3 through = (bend.a + bend.b) * 0.5f;
        if (narrowed) {
            const f32 r = static_cast<f32>(kzGlobalRandom().next()) * 2.3283064e-10f;
            through = bend.a + (bend.b - bend.a) * ((1.0f - w) * 0.5f + r * w);
        }
        cutPortals(i, bendAt, through, bend.a - bend.b, bendAt - 1, true);
        i = bendAt;
    }
    add(end, n ? n - 1 : 0);
    if (!made) {
        destroyPoints(&mTracePointList);
        return;
    }
    for (u32 k = 1; k < getTracePointCount(); ++k) {
        mTotalLength += (getTracePoint(k)->mPos - getTracePoint(k - 1)->mPos).length();
    }
}

void cAINavPathTrace::onCurveSegment(u32 from, u32 to, u32 firstNew, KzArray* newPoints) {
    cAISvNavPathFinding* nav = navService();
    const TracePoint* a = getTracePoint(from);
    const TracePoint* b = getTracePoint(to);
    if (!nav || !a || !b || !newPoints) return;
    for (u32 i = firstNew; i < firstNew + mNumberOfCurvePoint && i < newPoints->mLength; ++i) {
        auto* point = static_cast<TracePoint*>(newPoints->mpArray[i]);
        for (u32 j = a->mParam; j <= b->mParam && j < getPathCount(); ++j) {
            const auto* record = static_cast<const cAISvPathFinding::Node*>(getPathNode(j, true));
            if (!record) continue;
            const KzTriangle t = nav->getCellTriangle(record->mIndex);
            if (navInTriangle(t, navClosestOnPlane(t, point->mPos), 0.001f)) {
                point->mParam = j;
                break;
            }
        }
    }
}

// ---- following ----

s32 cAINavPathTrace::trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) {
    if (!restartIfDue()) return TRACE_NOT_READY;
    cAISvPathFinding* service = takeService(&cAISvNavPathFinding::DTI);
    const u32 count = getTracePointCount();
    if (count == 0) return mTaskStatus == STATUS_PREPARING ? TRACE_SEARCHING : TRACE_NOT_READY;
    if (mEnableReplanCheck && replanDue(service)) {
        reset(true);
        return TRACE_REPLAN;
    }
    if (mCurrentIndex >= count) mCurrentIndex = count - 1;
    const f32 r2 = radius * radius;
    auto pointTarget = [&]() { return pointToWorld(service, mCurrentIndex); };

    if (!mDynamicPathEnable) {
        *outTarget = pointTarget();
        for (;;) {
            if ((*outTarget - position).lengthSq() >= r2) return TRACE_HEADING;
            if (mEnableReplanCheck) mReplanTimer = 0.0f;
            if (++mCurrentIndex >= getTracePointCount()) {
                destroyPoints(&mTracePointList);
                reset(true);
                return TRACE_ARRIVED;
            }
            if (!advanceSeveral) return TRACE_HEADING;
            *outTarget = pointTarget();
        }
    }

    if (!mDetourActive) mDynamicCheckPending = findDynamicGroup(position) ? 1 : 0;
    if (mDynamicRecheck) {
        mDynamicGroupIndex = -1;
        mDynamicCheckPending = findDynamicGroup(position) ? 1 : 0;
        mDetourActive = 0;
        mDynamicRecheck = 0;
        mDetourIndex = 0;
        destroyPoints(&mDetourPointList);
    }
    if (mDynamicCheckPending) {
        beforeDetour();
        const TracePoint* before = getTracePoint(mCurrentIndex ? mCurrentIndex - 1 : 0);
        const u32 r = buildDetour(mCurrentIndex, mDynamicGroupIndex, before->mPos);
        if (r != 0 && mDetourPointList.mLength > 0 && r < getTracePointCount()) {
            mCurrentIndex = r;
            mDetourActive = 1;
        } else {
            mDetourActive = 0;
        }
        mDynamicCheckPending = 0;
    }
    auto detourTarget = [&]() {
        const auto* p = static_cast<const TracePoint*>(mDetourPointList.mpArray[mDetourIndex]);
        return p->mPos;
    };
    *outTarget = mDetourActive && mDetourIndex < mDetourPointList.mLength ? detourTarget() : pointTarget();
    if ((*outTarget - position).lengthSq() >= r2) return TRACE_HEADING;
    for (;;) {
        if (mEnableReplanCheck) mReplanTimer = 0.0f;
        if (mDetourActive) {
            if (++mDetourIndex >= mDetourPointList.mLength) {
                mDetourActive = 0;
                destroyPoints(&mDetourPointList);
                mDetourIndex = 0;
                *outTarget = pointTarget();
            } else {
                *outTarget = detourTarget();
            }
        } else {
            ++mCurrentIndex;
            mDetourIndex = 0;
            mDetourActive = 0;
            if (mCurrentIndex >= getTracePointCount()) {
                destroyPoints(&mTracePointList);
                reset(true);
                return TRACE_ARRIVED;
            }
        }
        if (!advanceSeveral) return TRACE_HEADING;
        *outTarget = pointTarget();
        if ((*outTarget - position).lengthSq() >= r2) return TRACE_HEADING;
    }
}

bool cAINavPathTrace::replanDue(cAISvPathFinding* service) { return shouldReplan(service); }

KzVector3 cAINavPathTrace::pointToWorld(const cAISvPathFinding* service, u32 index) const {
    const TracePoint* point = getTracePoint(index);
    return point ? toWorld(service, point->mPos) : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

void cAINavPathTrace::beforeDetour() {}

bool cAINavPathTrace::findDynamicGroup(const KzVector3& position) {
    cAISvDynamicPathFinding* dynamic = navDynamicService();
    if (!dynamic) return false;
    const KzVector3 p(position.x, position.y + 1.0f, position.z);
    for (u32 g = 0; g < dynamic->getGroupCount(); ++g) {
        if (static_cast<s32>(g) == mDynamicGroupIndex) continue;
        const KzAABB& box = dynamic->getGroup(g)->mBounds;
        if (p.x >= box.minpos.x - 20.0f && p.x <= box.maxpos.x + 20.0f && p.y >= box.minpos.y - 20.0f &&
            p.y <= box.maxpos.y + 20.0f && p.z >= box.minpos.z - 20.0f && p.z <= box.maxpos.z + 20.0f) {
            mDynamicGroupIndex = static_cast<s32>(g);
            return true;
        }
    }
    return false;
}

u32 cAINavPathTrace::buildDetour(u32 index, s32 groupIndex, const KzVector3& previous) {
    cAISvDynamicPathFinding* dynamic = navDynamicService();
    const auto* group = dynamic && groupIndex >= 0 ? dynamic->getGroup(static_cast<u32>(groupIndex)) : nullptr;
    if (!group) return 0;
    const KzAABB& box = group->mBounds;
    auto inBox = [&box](const KzVector3& p) {
        return p.x >= box.minpos.x && p.x <= box.maxpos.x && p.y >= box.minpos.y && p.y <= box.maxpos.y &&
               p.z >= box.minpos.z && p.z <= box.maxpos.z;
    };
    if (mpService && mpService->getTree()) {
        KzAABB bounds{};
        mpService->getTree()->getAABB(&bounds);
        const KzMatrix m = mTransformIndex >= 0 ? getTransform(static_cast<u32>(mTransformIndex)) : KzMatrix::identity();
        if (inBox(transformCoord(m, bounds.minpos)) && inBox(transformCoord(m, bounds.maxpos))) return 0;
    }
    const TracePoint* at = getTracePoint(index);
    if (!at) return index;
    KzVector3 z = at->mPos;
    if (!skipPointsInBox(&z, &index, box)) return index;

    const u32 n = static_cast<u32>(group->mOutline.size());
    std::vector<KzVector3> p(n);
    for (u32 k = 0; k < n; ++k) projectToGround(group->mOutline[k], &p[k]);
    const KzVector3 d = previous - z;
    auto side = [&](const KzVector3& v, const KzVector3& from) { return d.x * (v.z - from.z) - d.z * (v.x - from.x); };
    f32 positiveSum = 0.0f;
    f32 negativeSum = 0.0f;
    struct NavCrossing {
        u32 edge;
        u32 positive;
        u32 negative;
    };
    NavCrossing crossing[2] = {};
    u32 crossings = 0;
    for (u32 k = 0; k < n; ++k) {
        const u32 k1 = (k + 1) % n;
        const f32 s0 = side(p[k], z);
        const f32 s1 = side(p[k1], z);
        if ((s0 > 0.0f && s1 > 0.0f) || (s0 < 0.0f && s1 < 0.0f)) {
            f32 length = (p[k1] - p[k]).lengthSq();
            const KzVector3 lift(0.0f, mProbeHeight, 0.0f);
            KzVector3 hit(0.0f, 0.0f, 0.0f);
            if (aiCastSegment(p[k] + lift, p[k1] + lift, &hit)) length *= 100.0f;
            (s0 > 0.0f ? positiveSum : negativeSum) += length;
            continue;
        }
        const f32 cz = navSide(p[k], p[k1], z);
        const f32 cp = navSide(p[k], p[k1], previous);
        if (cz * cp < 0.0f) {
            const u32 positive = s0 > 0.0f ? k : k1;
            const u32 negative = positive == k ? k1 : k;
            positiveSum += std::min((p[positive] - z).lengthSq(), (p[positive] - previous).lengthSq());
            negativeSum += std::min((p[negative] - z).lengthSq(), (p[negative] - previous).lengthSq());
            crossing[crossings == 0 ? 0 : 1] = {k, positive, negative};
            ++crossings;
        }
    }
    if (crossings == 0) return index;
    if (crossings == 1) {
        u32 nearest = 0;
        f32 best = FLT_MAX;
        for (u32 k = 0; k < n; ++k) {
            const KzVector3 a = p[k];
            const KzVector3 ab = p[(k + 1) % n] - a;
            const f32 lengthSq = ab.lengthSq();
            const f32 t = lengthSq > 0.0f ? std::clamp((previous - a).dot(ab) / lengthSq, 0.0f, 1.0f) : 0.0f;
            const f32 dist = (previous - (a + ab * t)).lengthSq();
            if (dist < best) {
                best = dist;
                nearest = k;
            }
        }
        if (nearest == crossing[0].edge) return index;
        const u32 k1 = (nearest + 1) % n;
        const u32 positive = side(p[nearest], previous) > 0.0f ? nearest : k1;
        crossing[1] = {nearest, positive, positive == nearest ? k1 : nearest};
    }
    const bool positiveSide = positiveSum < negativeSum;
    const u32 v0 = positiveSide ? crossing[0].positive : crossing[0].negative;
    const u32 v1 = positiveSide ? crossing[1].positive : crossing[1].negative;
    const f32 d0 = (p[v0] - previous).lengthSq();
    const f32 d1 = (p[v1] - previous).lengthSq();
    const u32 first = d0 < d1 ? v0 : v1;
    const u32 stop = first == v0 ? v1 : v0;
    destroyPoints(&mDetourPointList);
    auto add = [this](const KzVector3& q) {
        auto* point = new TracePoint;
        if (!point) return false;
        point->mPos = {q.x, q.y, q.z, 0.0f};
        mDetourPointList.add(point);
        return true;
    };
    for (u32 k = first, walked = 0; k != stop && walked < n; ++walked) {
        if (!add(p[k])) {
            destroyPoints(&mDetourPointList);
            return index;
        }
        k = positiveSide ? (k + n - 1) % n : (k + 1) % n;
    }
    if (!add(p[stop])) destroyPoints(&mDetourPointList);
    return index;
}
