#include "engine/ai/cAIFieldPathTrace.h"

#include "engine/ai/cAISvOpenField.h"
#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/sAI.h"

KZ_DTI_DEFINE(cAIFieldPathTrace, cAIWayPathTrace, 0, 0);
KZ_DTI_DEFINE_NAMED(cAIFieldPathTrace::FieldTracePoint, "cAIFieldPathTrace::FieldTracePoint",
                    cAIPathTrace::TracePoint, 0, 0, true);

namespace {

// The window tag of the graph that owns a search-graph node: slot in the low
// 8 bits, field id in bits 8 to 23.
u32 fieldTagOf(const KzObject* node) {
    const auto* graphNode = static_cast<const cAIGraph::Node*>(node);
    return graphNode && graphNode->mpOwner ? graphNode->mpOwner->mOwnerIndex : 0;
}

}  // namespace

cAIFieldPathTrace::cAIFieldPathTrace() = default;

cAIFieldPathTrace::~cAIFieldPathTrace() { waitForWorker(); }

cAISvOpenField* cAIFieldPathTrace::fieldService() const {
    if (mpFieldService) return mpFieldService;
    sAI* ai = sAI::getInstance();
    return ai ? static_cast<cAISvOpenField*>(ai->findService(&cAISvOpenField::DTI, nullptr)) : nullptr;
}

void cAIFieldPathTrace::createJobs(cAITaskJobPrimList* list) {
    auto* search = new cAITaskJobPrim;
    auto* build = new cAITaskJobPrim;
    if (!search || !build) {
        delete search;
        delete build;
        return;
    }
    search->mStep = 0;
    search->setMember<cAIFieldPathTrace, &cAIFieldPathTrace::fieldSearchJob>(this);
    build->mStep = 1;
    build->setMember<cAIFieldPathTrace, &cAIFieldPathTrace::buildPoints>(this);
    list->append(search);
    list->append(build);
}

void cAIFieldPathTrace::fieldSearchJob() {
    runSearchJob([this](u32* slots) {
        cAISvOpenField* field = fieldService();
        if (field) *slots = field->getTotalNodeCount();
        return field != nullptr;
    });
}

void cAIFieldPathTrace::buildPoints() { buildStep(); }

cAIPathTrace::TracePoint* cAIFieldPathTrace::newPathPoint(const KzObject* pathNode, const KzObject* lastNode) {
    auto* point = new FieldTracePoint;
    if (!point) return nullptr;
    const u32 tag = fieldTagOf(pathNode ? pathNode : lastNode);
    point->mSlotIndex = static_cast<u8>(tag & 0xFF);
    point->mFieldId = static_cast<u16>((tag >> 8) & 0xFFFF);
    return point;
}

cAIPathTrace::TracePoint* cAIFieldPathTrace::newCurvePoint(const TracePoint* from) {
    // Curve points keep the slot and field of their segment's start.
    auto* point = new FieldTracePoint;
    if (point && from && from->isKindOf(FieldTracePoint::DTI)) {
        point->mSlotIndex = static_cast<const FieldTracePoint*>(from)->mSlotIndex;
        point->mFieldId = static_cast<const FieldTracePoint*>(from)->mFieldId;
    }
    return point;
}

bool cAIFieldPathTrace::setStartEnd(const KzVector3& start, const KzVector3& end, u32) {
    cAISvOpenField* field = fieldService();
    if (mKeepProgress) {
        const u32 resets = field ? field->getResetCount() : 0;
        const auto* before = mCurrentIndex ? static_cast<const FieldTracePoint*>(getTracePoint(mCurrentIndex - 1)) : nullptr;
        const auto* current = static_cast<const FieldTracePoint*>(getTracePoint(mCurrentIndex));
        if (resets != 0 && resets != mFieldResetCount) {
            mFieldResetCount = resets;
            mTargetNodeIndex = 0;
            mPrevNodeIndex = 0;
        } else if (mCurrentIndex > 0 && mCurrentIndex < getPathCount() && field && before && current &&
                   field->hasField(before->mFieldId) && field->hasField(current->mFieldId)) {
            saveProgress();
        } else {
            mTargetNodeIndex = 0;
            mPrevNodeIndex = 0;
        }
    }
    reset(true);
    const KzVector3 origin = mUseLocalOrigin ? mLocalOrigin : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    const KzVector3 from = start - origin;
    const KzVector3 to = end - origin;
    if (field) {
        mpStartNode = field->findNode(from, 1, true);
        mpEndNode = field->findNode(to, 1, true);
    }
    mStartPos = from;
    mEndPos = to;
    return mpStartNode && mpEndNode;
}

KzVector3 cAIFieldPathTrace::worldOf(const FieldTracePoint& point) const {
    cAISvOpenField* field = fieldService();
    const cAISvWayPathFinding* service = field ? field->getService(point.mSlotIndex) : nullptr;
    KzVector3 p = point.mPos;
    if (service && service->mUseTransform) {
        const KzMatrix* m = service->getTransform(0);
        p = transformCoord(m ? *m : KzMatrix::identity(), p);
    }
    if (mUseLocalOrigin) p = p + mLocalOrigin;
    return p;
}

KzVector3* cAIFieldPathTrace::getTracePointPosition(KzVector3* out, u32 index) {
    const TracePoint* point = getTracePoint(index);
    if (!point || !point->isKindOf(FieldTracePoint::DTI)) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    *out = worldOf(*static_cast<const FieldTracePoint*>(point));
    return out;
}

s32 cAIFieldPathTrace::trace(KzVector3* outTarget, const KzVector3& position, f32 radius, bool advanceSeveral) {
    if (!restartIfDue()) return TRACE_NOT_READY;
    const u32 count = getTracePointCount();
    if (count == 0) return mTaskStatus == STATUS_PREPARING ? TRACE_SEARCHING : TRACE_NOT_READY;
    cAISvOpenField* field = fieldService();
    if (!field) return TRACE_NOT_READY;
    const KzVector3 local = mUseLocalOrigin ? position - mLocalOrigin : position;
    const KzAABB bounds = field->getBounds();
    if (local.x < bounds.minpos.x || local.x > bounds.maxpos.x || local.y < bounds.minpos.y ||
        local.y > bounds.maxpos.y || local.z < bounds.minpos.z || local.z > bounds.maxpos.z) {
        reset(true);
        return TRACE_REPLAN;
    }
    for (u32 i = mCurrentIndex ? mCurrentIndex - 1 : 0; i < count; ++i) {
        const TracePoint* point = getTracePoint(i);
        const bool known = point->isKindOf(FieldTracePoint::DTI) &&
                           field->hasField(static_cast<const FieldTracePoint*>(point)->mFieldId);
        if (!known) {
            reset(true);
            return TRACE_REPLAN;
        }
    }
    if (field->getResetCount() == 0) {
        mFieldResetCount = 0;
    } else if (field->getResetCount() != mFieldResetCount) {
        mFieldResetCount = field->getResetCount();
        reset(true);
        return TRACE_REPLAN;
    }
    if (mEnableReplanCheck) {
        bool replan = false;
        if (mReplanFlags & REPLAN_CLOSED_LINK) {
            const auto* a = static_cast<const cAIGraph::Node*>(getPathNode(mCurrentIndex, false));
            const auto* b = static_cast<const cAIGraph::Node*>(getPathNode(mCurrentIndex + 1, false));
            replan = hasClosedLink(a, b);
        }
        if (!replan && (mReplanFlags & REPLAN_TIMEOUT)) replan = shouldReplan(nullptr);
        if (replan) {
            reset(true);
            return TRACE_REPLAN;
        }
    }
    if (mCurrentIndex >= count) mCurrentIndex = count - 1;
    *outTarget = worldOf(*static_cast<const FieldTracePoint*>(getTracePoint(mCurrentIndex)));
    while ((*outTarget - position).lengthSq() < radius * radius) {
        if (mEnableReplanCheck) mReplanTimer = 0.0f;
        if (++mCurrentIndex >= count) {
            destroyPoints(&mTracePointList);
            reset(true);
            return TRACE_ARRIVED;
        }
        if (!advanceSeveral) break;
        *outTarget = worldOf(*static_cast<const FieldTracePoint*>(getTracePoint(mCurrentIndex)));
    }
    return TRACE_HEADING;
}
