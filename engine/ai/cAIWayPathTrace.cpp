#include "engine/ai/cAIWayPathTrace.h"

#include "engine/ai/AICollisionProbe.h"
#include "engine/ai/cAISvPathFinding.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE(cAIWayPathTrace, cAIPathTrace, 0, 0);

cAIWayPathTrace::cAIWayPathTrace() {
    mWeight = 0.125f;
    mNumberOfCurvePoint = 4;
}

cAIWayPathTrace::~cAIWayPathTrace() { waitForWorker(); }

void cAIWayPathTrace::createJobs(cAITaskJobPrimList* list) {
    auto* search = new cAITaskJobPrim;
    auto* build = new cAITaskJobPrim;
    if (!search || !build) {
        delete search;
        delete build;
        return;
    }
    search->mStep = 0;
    search->setMember<cAIWayPathTrace, &cAIWayPathTrace::searchStep>(this);
    build->mStep = 1;
    build->setMember<cAIWayPathTrace, &cAIWayPathTrace::buildStep>(this);
    list->append(search);
    list->append(build);
}

void cAIWayPathTrace::searchStep() {
    // Only a plain start begins a search here.
    if (mSearchStatus == SEARCH_START_CORRIDOR) {
        finish();
        return;
    }
    runSearchJob(&cAISvWayPathFinding::DTI);
}

cAIPathTrace::TracePoint* cAIWayPathTrace::newPathPoint(const KzObject*, const KzObject*) { return new TracePoint; }

KzObject* cAIWayPathTrace::getTracePathNode(u32 index) {
    // Curve points come mNumberOfCurvePoint to a segment; a count of 0 has
    // no remainder to take.
    if (mEnableCurve && mNumberOfCurvePoint) index %= mNumberOfCurvePoint;
    return index < getPathCount() ? getPathNode(index, true) : nullptr;
}

void cAIWayPathTrace::buildStep() {
    if (mSearchStatus != SEARCH_FOUND) {
        finish();
        return;
    }
    const u32 count = getPathCount();
    const auto* endRecord =
        mpEndNode ? static_cast<const cAISvPathFinding::Node*>(mpEndNode->mpUserObject) : nullptr;
    auto fail = [this] { destroyPoints(&mTracePointList); };
    for (u32 h = 0; h < count; ++h) {
        const auto* b = static_cast<const cAISvPathFinding::Node*>(getPathNode(h, true));
        TracePoint* point = newPathPoint(getPathNode(h, false), nullptr);
        if (!point) {
            fail();
            return;
        }
        if (b) {
            point->mPos = {b->mPos.x, b->mPos.y, b->mPos.z, 0.0f};
            if (mEnableOffset && count > 1) {
                const auto* before = h > 0 ? static_cast<const cAISvPathFinding::Node*>(getPathNode(h - 1, true))
                                           : nullptr;
                const auto* after = static_cast<const cAISvPathFinding::Node*>(getPathNode(1, true));
                KzVector3 d(0.0f, 0.0f, 0.0f, 0.0f);
                if (h > 0 && before) d = b->mPos - before->mPos;
                if (h == 0 && after) d = after->mPos - b->mPos;
                const f32 length = d.length();
                // A direction of no length gives no side to shift to.
                if (length > 0.0f) {
                    point->mPos.x += mOffsetWidth * d.z / length;
                    point->mPos.z -= mOffsetWidth * d.x / length;
                }
            }
            const auto* next = h + 1 < count ? static_cast<const cAISvPathFinding::Node*>(getPathNode(h + 1, true))
                                             : endRecord;
            if (next && b->mpLinks) {
                for (u32 l = 0; l < b->mNumberOfLink; ++l) {
                    const cAISvPathFinding::LinkRecord& link = b->mpLinks[l];
                    if (link.mTarget != next->mIndex || link.mNumberOfAttribute == 0 || !link.mpAttribute) continue;
                    point->mParam = link.mpAttribute[0];
                    break;
                }
            }
            point->mpArea = b->mpGeometry;
        }
        mTracePointList.add(point);
    }
    TracePoint* last = newPathPoint(nullptr, count ? getPathNode(count - 1, false) : nullptr);
    if (!last) {
        fail();
        return;
    }
    // Points lie in the network's frame (trace takes them out to the world);
    // start and end are world positions.
    const cAISvPathFinding* service = takeService(&cAISvWayPathFinding::DTI);
    const KzVector3 start = toServiceFrame(service, mStartPos);
    const KzVector3 end = toServiceFrame(service, mEndPos);
    last->mPos = {end.x, end.y, end.z, 0.0f};
    mTracePointList.add(last);

    if (mEnableCurve) buildCurve();
    const u32 n = getTracePointCount();
    if (mSnapStart && n > 1 && (getTracePoint(0)->mPos - getTracePoint(1)->mPos).lengthSq() > 0.001f) {
        getTracePoint(0)->mPos = projectOntoSegment(0, 1, start);
    }
    if (mSnapEnd && n > 2) {
        const u32 i = n - 2;
        if ((getTracePoint(i)->mPos - getTracePoint(i - 1)->mPos).lengthSq() > 0.001f) {
            getTracePoint(i)->mPos = projectOntoSegment(i, i - 1, end);
        }
    }
    for (u32 i = 1; i < n; ++i) mTotalLength += (getTracePoint(i)->mPos - getTracePoint(i - 1)->mPos).length();
    mCurrentIndex = 0;
    finish();
}

KzVector3 cAIWayPathTrace::toWorld(const cAISvPathFinding* service, const KzVector3& p) const {
    if (!service || !service->mUseTransform) return p;
    const KzMatrix* m = service->getTransform(0);
    return transformCoord(m ? *m : KzMatrix::identity(), p);
}

KzVector3 cAIWayPathTrace::toServiceFrame(const cAISvPathFinding* service, const KzVector3& p) const {
    if (!service || !service->mUseTransform) return p;
    const KzMatrix* m = service->getTransform(0);
    if (!m) return p;
    const KzVector3 d(p.x - m->m[3][0], p.y - m->m[3][1], p.z - m->m[3][2]);
    return {m->m[0][0] * d.x + m->m[0][1] * d.y + m->m[0][2] * d.z,
            m->m[1][0] * d.x + m->m[1][1] * d.y + m->m[1][2] * d.z,
            m->m[2][0] * d.x + m->m[2][1] * d.y + m->m[2][2] * d.z, 0.0f};
}

s32 cAIWayPathTrace::trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) {
    if (!restartIfDue()) return TRACE_NOT_READY;
    cAISvPathFinding* service = takeService(&cAISvWayPathFinding::DTI);
    const u32 count = getTracePointCount();
    if (count == 0) return mTaskStatus == STATUS_PREPARING ? TRACE_SEARCHING : TRACE_NOT_READY;
    if (mEnableReplanCheck && shouldReplan(service)) {
        reset(true);
        return TRACE_REPLAN;
    }
    if (mCurrentIndex >= count) mCurrentIndex = count - 1;
    const TracePoint* s = getTracePoint(mCurrentIndex);
    *outTarget = toWorld(service, s->mPos);
    const KzVector3 unit = toServiceFrame(service, position);
    for (;;) {
        const bool inArea = mUseAreaArrival && s->mpArea && s->mpArea->isHitPoint(unit);
        const bool reached = inArea || (s->mPos - unit).lengthSq() < radius * radius;
        if (!reached) return TRACE_HEADING;
        if (mEnableReplanCheck) mReplanTimer = 0.0f;
        ++mCurrentIndex;
        if (mCurrentIndex >= count) {
            destroyPoints(&mTracePointList);
            reset(true);
            return TRACE_ARRIVED;
        }
        if (!advanceSeveral) return TRACE_HEADING;
        s = getTracePoint(mCurrentIndex);
        *outTarget = toWorld(service, s->mPos);
    }
}

bool cAIWayPathTrace::projectToGround(const KzVector3& position, KzVector3* out) {
    const KzVector3 from(position.x, position.y, position.z, 0.0f);
    const KzVector3 to(position.x, -position.y, position.z, 0.0f);
    KzVector3 hit(0.0f, 0.0f, 0.0f, 0.0f);
    if (aiCastSegment(from, to, &hit)) {
        *out = {hit.x, hit.y, hit.z, 0.0f};
        return true;
    }
    *out = position;
    return false;
}
