// The chain job object.
#include "engine/constraint/ChainCoprocessorObject.h"

#include "engine/core/KzAllocator.h"

namespace {
// Joint indices the job accepts from the map (255: none).
constexpr u32 kChainJobPoseCount = 255;

KzGeometry* chainJobCopy(const KzGeometry* g) {
    if (!g) return nullptr;
    KzGeometry* copy = nullptr;
    switch (g->getType()) {
        case KZ_GEOM_SPHERE: copy = new KzGeomSphere(); break;
        case KZ_GEOM_CAPSULE: copy = new KzGeomCapsule(); break;
        case KZ_GEOM_AABB: copy = new KzGeomAABB(); break;
        case KZ_GEOM_OBB: copy = new KzGeomOBB(); break;
        default: return nullptr;
    }
    if (copy) copy->copy(g);
    return copy;
}
}  // namespace

ChainCoprocessorObject::~ChainCoprocessorObject() { freeCopies(); }

void ChainCoprocessorObject::bindBlocks() {
    mpParam = static_cast<ChainParam*>(getInput(IN_PARAM));
    mpChainInfo = static_cast<const ChainInfo*>(getInput(IN_CHAIN));
    mpJointMap = static_cast<const u8*>(getInput(IN_JOINT_MAP));
    mpColInfo = static_cast<const ColInfo*>(getInput(IN_COL_INFO));
    mpShapes = static_cast<ColShapeWork*>(getInput(IN_SHAPES));
    mpNodes = static_cast<ChainJointWork*>(getInput(IN_NODES));
    mpPose = static_cast<JointPose*>(getOutput(OUT_POSE));
    mpResult = static_cast<JointPose*>(getOutput(OUT_RESULT));
}

ChainStage ChainCoprocessorObject::makeStage() {
    ChainStage st;
    st.cp = mpParam;
    st.info = mpChainInfo;
    st.work = mpNodes;
    st.jointMap = mpJointMap;
    st.animated = mpPose;
    st.result = mpResult;
    st.poseCount = kChainJobPoseCount;
    st.shapes = mpShapes;
    st.shapeNum = mpShapes && mpParam ? mpParam->mColInfoNum : 0;
    st.shapeGeometry = mpShapeCopies;
    st.shapeStep = mShapeStep != 0;
    st.staticCol = mStaticCol != 0;
    return st;
}

void ChainCoprocessorObject::getJointPose(KzMatrix* out, u32 jointNo) const {
    const u8 i = mpJointMap && jointNo <= 255 ? mpJointMap[jointNo] : 255;
    *out = mpPose && i < kChainJobPoseCount ? mpPose[i].world : KzMatrix::identity();
}

void ChainCoprocessorObject::setJointResult(u32 jointNo, const KzMatrix& m) {
    const u8 i = mpJointMap && jointNo <= 255 ? mpJointMap[jointNo] : 255;
    if (mpResult && i < kChainJobPoseCount) mpResult[i].world = m;
}

void ChainCoprocessorObject::freeCopies() {
    if (mpShapeCopies && mCopiesLive) {
        for (u32 i = 0; i < mCopyNum; ++i) delete mpShapeCopies[i];
        getAllocator(KzMemoryAllocator::DEFAULT)->free(mpShapeCopies);
    }
    mCopiesLive = false;
    mCopyNum = 0;
}

bool ChainCoprocessorObject::copyShapes() {
    freeCopies();
    mpShapeCopies = nullptr;
    const u32 n = mpParam ? mpParam->mColInfoNum : 0;
    KzAllocator* heap = getAllocator(KzMemoryAllocator::DEFAULT);
    auto** copies = static_cast<KzGeometry**>(heap->alloc(sizeof(KzGeometry*) * (n ? n : 1), 16));
    if (!copies) return false;
    for (u32 i = 0; i < n; ++i) {
        const KzGeometry* g = mpShapes ? mpShapes[i].geometry : nullptr;
        copies[i] = chainJobCopy(g);
        if (g && !copies[i]) {
            for (u32 k = 0; k < i; ++k) delete copies[k];
            heap->free(copies);
            return false;
        }
    }
    mpShapeCopies = copies;
    mCopyNum = n;
    mCopiesLive = true;
    return true;
}

void ChainCoprocessorObject::execute() {
    bindBlocks();
    if (mJobType > JOB_STEP || !mpParam || !mpChainInfo || !mpNodes) return;
    if ((mJobType == JOB_SHAPE_COLLISION || mJobType == JOB_STEP) && !copyShapes()) return;
    ChainStage st = makeStage();
    u32 hit = mLastHitId < 0 ? nChainSim::HIT_NONE : static_cast<u32>(mLastHitId);
    st.lastHit = &hit;
    switch (mJobType) {
        case JOB_FORCE: st.typeStage(); break;
        case JOB_SHAPE_COLLISION:
            if (st.staticCol) st.collideShapes();
            break;
        case JOB_ANGLE_LIMIT: st.angleLimits(); break;
        case JOB_JOINTS: st.jointMatrices(); break;
        case JOB_STEP: {
            const f32 dt = mpParam->stepTime * mpChainInfo->timeScale;
            st.iterate(dt);
            st.damp(dt);
            st.jointMatrices();
            break;
        }
        default: break;
    }
    mLastHitId = static_cast<s32>(hit);
}

void ChainCoprocessorObject::releaseWork() {
    if (mJobType == JOB_SHAPE_COLLISION || mJobType == JOB_STEP) {
        // The copies are freed; the pointer stays until clearResult.
        freeCopies();
    }
}
