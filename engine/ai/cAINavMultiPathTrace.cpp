#include "engine/ai/cAINavMultiPathTrace.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/ai/cAISvNavPathFinding.h"
#include "engine/ai/cAISvPathManager.h"
#include "engine/ai/sAI.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/system/cFrameClock.h"

KZ_DTI_DEFINE(cAINavMultiPathTrace, cAINavPathTrace, 0, 0);
KZ_DTI_DEFINE_NAMED(cAINavMultiPathTrace::MultiTracePoint, "cAINavMultiPathTrace::MultiTracePoint",
                    cAIPathTrace::TracePoint, 0, 0, true);

namespace {

constexpr f32 kMultiNearSq = 1.0000001e-6f;

// Crossed only when both segment pairs lie strictly across each other in
// the plane that drops `axis`: touching is not crossing here.
bool multiCrosses(const KzVector3& a0, const KzVector3& a1, const KzVector3& b0, const KzVector3& b1, u32 axis) {
    auto u = [axis](const KzVector3& v) { return axis == 0 ? v.y : v.x; };
    auto w = [axis](const KzVector3& v) { return axis == 2 ? v.y : v.z; };
    auto cross = [&](const KzVector3& d, const KzVector3& q) { return u(d) * w(q) - w(d) * u(q); };
    const KzVector3 da = a1 - a0;
    const KzVector3 db = b1 - b0;
    return cross(da, b0 - a1) * cross(da, b1 - a1) < 0.0f && cross(db, a0 - b1) * cross(db, a1 - b1) < 0.0f;
}

u32 multiAxis(const KzVector3& anchor, const KzVector3& a, const KzVector3& b) {
    const KzVector3 pa = a - anchor;
    const KzVector3 pb = b - anchor;
    const f32 x = std::fabs(pa.y * pb.z - pa.z * pb.y);
    const f32 y = std::fabs(pa.z * pb.x - pa.x * pb.z);
    const f32 z = std::fabs(pa.x * pb.y - pa.y * pb.x);
    return x > y && x > z ? 0u : (y > x && y > z ? 1u : 2u);
}

// A vertical plane through `through` holding the x-z direction from the
// anchor (left as it is when too short to divide).
KzVector3 multiNormal(const KzVector3& anchor, const KzVector3& through) {
    KzVector3 n(-(through.z - anchor.z), 0.0f, through.x - anchor.x);
    const f32 length = n.length();
    if (length >= 1.1920929e-7f) n = n * (1.0f / length);
    return n;
}

KzVector3 multiCut(const KzVector3& n, f32 offset, const KzVector3& a, const KzVector3& b) {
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

}  // namespace

cAINavMultiPathTrace::cAINavMultiPathTrace() = default;

cAINavMultiPathTrace::~cAINavMultiPathTrace() {
    waitForWorker();
    for (cAISvPathFinding::Node& node : mComposed) node.freeLists();
}

cAISvPathManager* cAINavMultiPathTrace::manager() const {
    if (mpPathManager) return mpPathManager;
    sAI* ai = sAI::getInstance();
    return ai ? static_cast<cAISvPathManager*>(ai->findService(&cAISvPathManager::DTI, nullptr)) : nullptr;
}

s32 cAINavMultiPathTrace::partOf(const cAIGraph::Node* node) const {
    cAISvPathManager* m = manager();
    if (!m || !node || !node->mpOwner) return -1;
    const u32 index = node->mpOwner->mOwnerIndex;
    const cAISvPathManager::PartsInfo* part = m->getPart(index);
    return part && part->mpGraph == node->mpOwner ? static_cast<s32>(index) : -1;
}

s32 cAINavMultiPathTrace::partOfRecord(const KzObject* record) const {
    cAISvPathManager* m = manager();
    if (!m || !isServiceNode(record)) return -1;
    const u32 index = static_cast<const cAISvPathFinding::Node*>(record)->mIndex;
    for (u32 p = 0; p < m->getPartCount(); ++p) {
        const cAISvPathManager::PartsInfo* part = m->getPart(p);
        if (index < part->mNodes.size() && part->mNodes[index].get() == record) return static_cast<s32>(p);
    }
    return -1;
}

KzMatrix cAINavMultiPathTrace::partMatrix(s32 index) const {
    cAISvPathManager* m = manager();
    const cAISvPathManager::PartsInfo* part = m && index >= 0 ? m->getPart(static_cast<u32>(index)) : nullptr;
    const cAISvPathFinding* service = part ? m->getServiceEntry(part->mServiceID) : nullptr;
    const KzMatrix* matrix = service ? service->getTransform(part->mMatrixID) : nullptr;
    return matrix ? *matrix : KzMatrix::identity();
}

KzVector3 cAINavMultiPathTrace::intoPart(const KzMatrix& m, const KzVector3& p) {
    const KzVector3 d(p.x - m.m[3][0], p.y - m.m[3][1], p.z - m.m[3][2]);
    return {m.m[0][0] * d.x + m.m[0][1] * d.y + m.m[0][2] * d.z, m.m[1][0] * d.x + m.m[1][1] * d.y + m.m[1][2] * d.z,
            m.m[2][0] * d.x + m.m[2][1] * d.y + m.m[2][2] * d.z, 0.0f};
}

void cAINavMultiPathTrace::createJobs(cAITaskJobPrimList* list) {
    auto* search = new cAITaskJobPrim;
    auto* build = new cAITaskJobPrim;
    if (!search || !build) {
        delete search;
        delete build;
        return;
    }
    search->mStep = 0;
    search->setMember<cAINavMultiPathTrace, &cAINavMultiPathTrace::partSearchJob>(this);
    build->mStep = 1;
    build->setMember<cAINavMultiPathTrace, &cAINavMultiPathTrace::buildJob>(this);
    list->append(search);
    list->append(build);
}

bool cAINavMultiPathTrace::setStartEnd(const KzVector3& start, const KzVector3& end, u32 option) {
    reset(true);
    if (cAISvPathManager* m = manager()) {
        mpStartNode = m->findNearestNode(start, option == 1);
        mpEndNode = m->findNearestNode(end, option == 1);
    }
    mStartPos = {start.x, start.y, start.z, 0.0f};
    mEndPos = {end.x, end.y, end.z, 0.0f};
    return mpStartNode && mpEndNode;
}

KzVector3* cAINavMultiPathTrace::getTracePointPosition(KzVector3* out, u32 index) {
    const TracePoint* point = getTracePoint(index);
    if (!point) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    const s32 part = point->isKindOf(MultiTracePoint::DTI) ? static_cast<const MultiTracePoint*>(point)->mPartIndex & 0xFF
                                                           : 0;
    *out = transformCoord(partMatrix(part), point->mPos);
    return out;
}

KzVector3 cAINavMultiPathTrace::pointToWorld(const cAISvPathFinding*, u32 index) const {
    KzVector3 out(0.0f, 0.0f, 0.0f);
    const_cast<cAINavMultiPathTrace*>(this)->getTracePointPosition(&out, index);
    return out;
}

bool cAINavMultiPathTrace::compose(cAISvPathFinding::Node& into, const KzObject* record) {
    const s32 p = partOfRecord(record);
    cAISvPathManager* m = manager();
    const cAISvPathManager::PartsInfo* part = m && p >= 0 ? m->getPart(static_cast<u32>(p)) : nullptr;
    const auto* from = static_cast<const cAISvPathFinding::Node*>(record);
    if (!part || !part->hasEntry(from->mIndex)) return false;
    into.freeLists();
    into.mIndex = from->mIndex;
    into.mPos = from->mPos;
    const std::vector<u32>& words = part->mAttributes[from->mIndex];
    into.mNumberOfAttribute = static_cast<u8>(std::min<size_t>(words.size(), 255));
    into.mpAttribute = into.mNumberOfAttribute ? new (std::nothrow) u32[into.mNumberOfAttribute] : nullptr;
    if (into.mNumberOfAttribute && !into.mpAttribute) into.mNumberOfAttribute = 0;
    for (u32 i = 0; i < into.mNumberOfAttribute; ++i) into.mpAttribute[i] = words[i];
    into.mNumberOfLink = from->mNumberOfLink;
    into.mpLinks = into.mNumberOfLink ? new (std::nothrow) cAISvPathFinding::LinkRecord[into.mNumberOfLink] : nullptr;
    if (into.mNumberOfLink && !into.mpLinks) into.mNumberOfLink = 0;
    for (u32 l = 0; l < into.mNumberOfLink; ++l) {
        into.mpLinks[l] = from->mpLinks[l];
        into.mpLinks[l].mpAttribute = nullptr;
        into.mpLinks[l].mNumberOfAttribute = 0;
    }
    return true;
}

void cAINavMultiPathTrace::adjustCost(KzObject* node, f32* cost) {
    if (!mNodeCostCallback.mpObject || !mNodeCostCallback.mFunction || !isServiceNode(node)) return;
    if (compose(mComposed[0], node)) mNodeCostCallback.mFunction(mNodeCostCallback.mpObject, &mComposed[0], cost);
}

bool cAINavMultiPathTrace::canEnter(KzObject* node, KzObject* from) {
    if (!isServiceNode(node)) return true;
    // Both nodes need their entries in their parts.
    if (!compose(mComposed[0], node) || !compose(mComposed[1], from)) return false;
    if (!mNodeEnterCallback.mpObject || !mNodeEnterCallback.mFunction) return true;
    return mNodeEnterCallback.mFunction(mNodeEnterCallback.mpObject, &mComposed[0], &mComposed[1]);
}

bool cAINavMultiPathTrace::followLink(Node* node, Link*, u32 position) {
    // The parts' gates decide; the links' own flags are not consulted.
    const s32 p = partOf(node);
    const cAISvPathManager::PartsInfo* part = p >= 0 ? manager()->getPart(static_cast<u32>(p)) : nullptr;
    return !part || !part->hasEntry(node->mID) || part->gateOpen(node->mID, position);
}

bool cAINavMultiPathTrace::replanDue(cAISvPathFinding*) {
    bool result = false;
    if (mReplanFlags & REPLAN_CLOSED_LINK) {
        result = hasClosedLink(static_cast<const cAIGraph::Node*>(getPathNode(mCurrentIndex, false)),
                               static_cast<const cAIGraph::Node*>(getPathNode(mCurrentIndex + 1, false)));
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

void cAINavMultiPathTrace::beforeDetour() {
    // The detour works in the part of the point last reached.
    const TracePoint* point = getTracePoint(mCurrentIndex ? mCurrentIndex - 1 : 0);
    cAISvPathManager* m = manager();
    if (!m || !point || !point->isKindOf(MultiTracePoint::DTI)) return;
    const cAISvPathManager::PartsInfo* part = m->getPart(static_cast<const MultiTracePoint*>(point)->mPartIndex & 0xFF);
    if (part) setService(m->getServiceEntry(part->mServiceID), static_cast<s32>(part->mMatrixID));
}

// ---- jobs ----

void cAINavMultiPathTrace::partSearchJob() {
    runSearchJob([this](u32* slots) {
        cAISvPathManager* m = manager();
        if (m) *slots = m->getNextBase();
        return m != nullptr;
    });
}

bool cAINavMultiPathTrace::addPoint(const KzVector3& p, s32 part) {
    auto* point = new MultiTracePoint;
    if (!point) {
        destroyPoints(&mTracePointList);
        return false;
    }
    point->mPos = {p.x, p.y, p.z, 0.0f};
    point->mPartIndex = static_cast<u16>(part < 0 ? 0 : part);
    mTracePointList.add(point);
    return true;
}

void cAINavMultiPathTrace::buildJob() {
    if (mSearchStatus == SEARCH_FOUND) {
        destroyPoints(&mTracePointList);
        const s32 startPart = partOf(mpStartNode);
        const KzMatrix m = partMatrix(startPart);
        if (addPoint(intoPart(m, mStartPos), startPart)) {
            const u32 n = getPathCount();
            for (u32 first = 0; first < n;) {
                const s32 part = partOf(static_cast<const cAIGraph::Node*>(getPathNode(first, false)));
                u32 end = first + 1;
                while (end < n && partOf(static_cast<const cAIGraph::Node*>(getPathNode(end, false))) == part) ++end;
                straightenRun(first, end);
                first = end;
            }
            if (getTracePointCount() < 2) addPoint(intoPart(m, mEndPos), partOf(mpEndNode));
        }
        mCurrentIndex = 1;
    }
    finish();
}

void cAINavMultiPathTrace::straightenRun(u32 first, u32 end) {
    if (end - first < 2) return;
    cAISvPathManager* m = manager();
    const s32 partIndex = partOf(static_cast<const cAIGraph::Node*>(getPathNode(first, false)));
    const cAISvPathManager::PartsInfo* part = m && partIndex >= 0 ? m->getPart(static_cast<u32>(partIndex)) : nullptr;
    cAISvPathFinding* service = part ? m->getServiceEntry(part->mServiceID) : nullptr;
    if (!service || !service->isKindOf(cAISvNavPathFinding::DTI)) return;
    auto* nav = static_cast<cAISvNavPathFinding*>(service);
    const KzMatrix matrix = partMatrix(partIndex);
    const u32 count = getPathCount();
    auto recordAt = [this](u32 k) { return static_cast<const cAISvPathFinding::Node*>(getPathNode(k, true)); };

    std::vector<Portal> portals;
    portals.reserve(end - first);
    for (u32 k = first; k + 1 < end; ++k) {
        const auto* from = recordAt(k);
        const auto* to = recordAt(k + 1);
        const cAISvNavPathFinding::navCell* cell = from && to ? nav->getCell(from->mIndex) : nullptr;
        if (!cell || !cell->mpCorner || !cell->mNumberOfCorner) continue;
        u32 edge = 0;
        for (u32 l = 0; from->mpLinks && l < from->mNumberOfLink; ++l) {
            if (from->mpLinks[l].mTarget != to->mIndex) continue;
            edge = cell->mpEdge ? cell->mpEdge[l] : 0;
            break;
        }
        if (edge >= cell->mNumberOfCorner) continue;
        const KzVector3 a = nav->getVertex(cell->mpCorner[edge]);
        const KzVector3 b = nav->getVertex(cell->mpCorner[(edge + 1) % cell->mNumberOfCorner]);
        if ((a - b).lengthSq() < kMultiNearSq) continue;
        portals.push_back({a, b});
    }
    const u32 mCount = static_cast<u32>(portals.size());
    KzVector3 anchor = first == 0 ? intoPart(matrix, mStartPos) : recordAt(first)->mPos;
    u32 i = 0;
    for (u32 a = 1; a <= mCount;) {
        const KzVector3 target = first + a == count - 1 ? intoPart(matrix, mEndPos) : recordAt(first + a)->mPos;
        bool bend = false;
        for (u32 j = i; j < a; ++j) {
            if (i == a - 1) continue;  // the next node after the anchor's portal
            if (!multiCrosses(anchor, target, portals[j].a, portals[j].b, multiAxis(anchor, portals[j].a, portals[j].b))) {
                bend = true;
                break;
            }
        }
        if (!bend) {
            ++a;
            continue;
        }
        const KzVector3 through = recordAt(first + a - 1)->mPos;
        const KzVector3 normal = multiNormal(anchor, through);
        const f32 offset = -normal.dot(through);
        for (u32 j = i; j + 1 < a; ++j) {
            if ((anchor - through).lengthSq() < kMultiNearSq) continue;
            const KzVector3 c = multiCut(normal, offset, portals[j].a, portals[j].b);
            if (!addPoint(c, partIndex)) return;
            anchor = c;
        }
        i = a - 1;
    }
    // The final stretch: to the end, or to the run's connection point.
    KzVector3 t(0.0f, 0.0f, 0.0f);
    if (end == count) {
        t = intoPart(matrix, mEndPos);
    } else {
        const auto* last = recordAt(end - 1);
        const KzVector3 point = last->mPos + last->mDirection * last->mFactor;
        ClosestPointResult contact{};
        calcContactTrianglePoint(nav->getCellTriangle(last->mIndex), point, &contact);
        t = {contact.point.x, contact.point.y, contact.point.z, 0.0f};
    }
    if ((anchor - t).lengthSq() > kMultiNearSq) {
        const KzVector3 normal = multiNormal(anchor, t);
        const f32 offset = -normal.dot(t);
        for (u32 j = i; j < mCount; ++j) {
            if (!addPoint(multiCut(normal, offset, portals[j].a, portals[j].b), partIndex)) return;
        }
    }
    const KzVector3 closing = end == count ? intoPart(partMatrix(partOf(mpEndNode)), mEndPos) : t;
    addPoint(closing, partIndex);
}
