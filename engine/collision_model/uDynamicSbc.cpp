#include "engine/collision_model/uDynamicSbc.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/model/rModel.h"
#include "engine/model/uModel.h"
#include "engine/resource/sResource.h"
#include "engine/system/cJobQueue.h"

KZ_DTI_DEFINE(uDynamicSbc, cUnit, 0, 0);

namespace {

const KzAABB kDynamicSbcEmptyBox{KzVector3(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), KzVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f)};

void dynamicSbcSkinJob(void* unit, uintptr_t range) { static_cast<uDynamicSbc*>(unit)->skinRange(static_cast<u32>(range)); }

void dynamicSbcRefitJob(void* unit, uintptr_t argument) {
    static_cast<uDynamicSbc*>(unit)->refitRecord(static_cast<u32>(argument & 0xFFFF), static_cast<u32>(argument >> 16));
}

void dynamicSbcGrow(KzAABB* box, const KzVector3& lo, const KzVector3& hi) {
    box->minpos = KzVector3(std::min(box->minpos.x, lo.x), std::min(box->minpos.y, lo.y), std::min(box->minpos.z, lo.z), 0.0f);
    box->maxpos = KzVector3(std::max(box->maxpos.x, hi.x), std::max(box->maxpos.y, hi.y), std::max(box->maxpos.z, hi.z), 0.0f);
}

}  // namespace

uDynamicSbc::uDynamicSbc() {
    mWorldAABB = kDynamicSbcEmptyBox;
    std::memset(mFlgPartsActive, 1, sizeof(mFlgPartsActive));
}

uDynamicSbc::~uDynamicSbc() { releaseAll(); }

KzObject* uDynamicSbc::getOwnerObject() const { return mpOwner; }
void uDynamicSbc::setOwnerObject(KzObject* owner) {
    uModel* model = owner && owner->getDTI()->isKindOf(&uModel::DTI) ? static_cast<uModel*>(owner) : nullptr;
    setOwner(model, nullptr);
}
KzObject* uDynamicSbc::getStaticDataObject() const { return mpStaticData; }
void uDynamicSbc::setStaticDataObject(KzObject* resource) {
    setStaticData(resource && resource->getDTI()->isKindOf(&rDynamicSbc::DTI) ? static_cast<rDynamicSbc*>(resource)
                                                                                : nullptr);
}

void uDynamicSbc::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cUnit::createProperty(list);
    list->add(P::accessor<P::TYPE_U32, &uDynamicSbc::getSbcType, &uDynamicSbc::setSbcType>("mSbcType", 0x0080, this));
    list->add(P::accessor<P::TYPE_U32, &uDynamicSbc::getSbcGroup, &uDynamicSbc::setSbcGroup>("mSbcGroup", 0x0080, this));
    list->add(P::accessor<P::TYPE_CLASSREF, &uDynamicSbc::getOwnerObject, &uDynamicSbc::setOwnerObject>(
        "mpOwner", 0x0090, this));
    P resource;
    resource.initCustomAccessor(this, "mpStaticData", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uDynamicSbc::getStaticDataObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uDynamicSbc::setStaticDataObject>(), 0x0080, nullptr,
                                nullptr);
    list->add(resource);
    list->add(P::field("mFlgMultiThread", 0, this, &mFlgMultiThread));
    list->add(P::group("PartsActive", 0x0006));
    list->add(P::array("mFlgPartsActive", P::TYPE_BOOL, 0, this, mFlgPartsActive, PARTS_ACTIVE_NUM));
    list->add(P::groupEnd());
}

void uDynamicSbc::setStaticData(rDynamicSbc* resource) {
    if (mpStaticData) mpStaticData->release();
    delete[] mpSkinMatrix;
    mpSkinMatrix = nullptr;
    mpStaticData = resource;
    if (resource) {
        mpSkinMatrix = new SkinMatrix[resource->mJointNum ? resource->mJointNum : 1]();
        resource->addRef();
    }
}

void uDynamicSbc::setOwner(uModel* owner, rDynamicSbc* resource) {
    mpOwner = owner;
    if (!owner) return;
    if (resource) {
        setStaticData(resource);
    } else {
        rModel* model = owner->getModel();
        if (!model) return;
        sResource* manager = sResource::getInstance();
        cResource* loaded =
            manager ? manager->create(&rDynamicSbc::DTI, model->getPath(), sResource::FLAG_LOAD) : nullptr;
        setStaticData(loaded && loaded->getDTI()->isKindOf(&rDynamicSbc::DTI) ? static_cast<rDynamicSbc*>(loaded)
                                                                               : nullptr);
        if (loaded) loaded->release();
    }
    if (mpStaticData) build();
    else mpOwner = nullptr;
}

void uDynamicSbc::releaseParts() {
    for (u32 p = mPartsWorkNum; p-- > 0;) {
        for (cBVHRecord& r : mpPartsWork[p].mRecord) {
            delete r.mpBVH;
            delete[] r.mpLeafBoxes;
            r = cBVHRecord();
        }
    }
    delete[] mpPartsWork;
    mpPartsWork = nullptr;
    mPartsWorkNum = 0;
    mTriangleRecords.clear();
    mNormalWriter.clear();
}

bool uDynamicSbc::build() {
    releaseParts();
    delete[] mpSkinVertex;
    mpSkinVertex = nullptr;
    rDynamicSbc* data = mpStaticData;
    if (!data) return false;
    const u32 n = data->mVertexNum;
    mpSkinVertex = new KzVector3[n ? n : 1];
    for (u32 i = 0; i < n; ++i) mpSkinVertex[i] = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    const u32 q = n >> 2;
    const u32 bounds[5] = {0, q, 2 * q, 3 * q, n};
    for (u32 k = 0; k < 4; ++k) {
        mSkinRange[k][0] = bounds[k];
        mSkinRange[k][1] = bounds[k + 1];
    }
    mSkinRange[4][0] = 0;
    mSkinRange[4][1] = n;
    const u32 p = data->mPartsNum;
    // An online tree holds at most so many leaves: a part that needs more
    // in one tree is refused before anything is made.
    for (u32 i = 0; i < p; ++i) {
        const u32 t = data->mpParts[i].mIndexNum;
        const u32 largest = t <= SPLIT_TRIANGLES ? t : t - 3 * (t >> 2);
        if (largest > cBVHCollision::ONLINE_PRIMITIVE_MAX) return false;
    }
    mTriangleRecords.assign(data->mTriangleNum, rCollision::Triangle{});
    mNormalWriter.assign(data->mTriangleNum, 0xFFFFFFFFu);
    for (u32 t = 0; t < data->mTriangleNum; ++t)
        for (u32 c = 0; c < 3; ++c) mTriangleRecords[t].mVertex[c] = data->mpTriangle[t].mVertex[c];
    mpPartsWork = new cPartsWork[p ? p : 1]();
    mPartsWorkNum = p;
    for (u32 i = 0; i < p; ++i) {
        cPartsWork& work = mpPartsWork[i];
        const u32 t = data->mpParts[i].mIndexNum;
        work.mPartNo = data->mpParts[i].mId;
        u32 first[4] = {0, 0, 0, 0}, count[4] = {t, 0, 0, 0};
        work.mRecordNum = 1;
        if (t > SPLIT_TRIANGLES) {
            const u32 f = t >> 2;
            for (u32 k = 0; k < 3; ++k) {
                first[k] = k * f;
                count[k] = f;
            }
            first[3] = 3 * f;
            count[3] = t - 3 * f;
            work.mRecordNum = 4;
        }
        for (u32 k = 0; k < work.mRecordNum; ++k) {
            cBVHRecord& r = work.mRecord[k];
            r.mpBVH = new cBVHCollision();
            r.mpLeafBoxes = new KzAABB[count[k] ? count[k] : 1];
            r.mPartIndex = i;
            r.mFirst = first[k];
            r.mCount = count[k];
            r.mpBVH->setPrimitiveCount(this, count[k], true, true);
            for (u32 e = 0; e < count[k]; ++e) {
                u32& writer = mNormalWriter[data->mpParts[i].mpIndex[first[k] + e]];
                if (writer == 0xFFFFFFFFu) writer = i << 2 | k;
            }
        }
    }
    sCollision* col = sCollision::getInstance();
    if (col && !mpRegistHandle) mpRegistHandle = col->getSkinMesh()->regist(this);
    return true;
}

void uDynamicSbc::computeSkinMatrices() {
    const rDynamicSbc* data = mpStaticData;
    if (!mpOwner || !data || !mpSkinMatrix) return;
    const u8* ownerMap = mpOwner->getJointNoMap();
    for (u32 j = 0; j < 256; ++j) {
        const u8 a = ownerMap ? ownerMap[j] : rDynamicSbc::NO_JOINT;
        const u8 c = data->mJointMap[j];
        if (a == rDynamicSbc::NO_JOINT || c == rDynamicSbc::NO_JOINT || c >= data->mJointNum) continue;
        const uModel::Joint* joint = mpOwner->getJoint(a);
        if (!joint) continue;
        const KzMatrix m = data->mpJoint[c].mInvBind * joint->mWmat;
        SkinMatrix& s = mpSkinMatrix[c];
        for (u32 row = 0; row < 3; ++row)
            for (u32 k = 0; k < 4; ++k) s.m[row][k] = m.m[k][row];
    }
}

void uDynamicSbc::skinRange(u32 range) {
    const rDynamicSbc* data = mpStaticData;
    if (!data || !mpSkinVertex || range >= RANGE_NUM) return;
    for (u32 v = mSkinRange[range][0]; v < mSkinRange[range][1]; ++v) {
        const u32 joints = data->mpVertexJoint[v];
        const KzVector3& wv = data->mpVertexWeight[v];
        const f32 w[4] = {wv.x, wv.y, wv.z, wv.w};
        SkinMatrix m;
        const SkinMatrix& s0 = mpSkinMatrix[joints & 0xFF];
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 4; ++k) m.m[r][k] = w[0] * s0.m[r][k];
        // Further influences count only while every weight before them is non-zero.
        for (u32 i = 1; i < 4 && w[i] != 0.0f; ++i) {
            const SkinMatrix& s = mpSkinMatrix[(joints >> (8 * i)) & 0xFF];
            for (u32 r = 0; r < 3; ++r)
                for (u32 k = 0; k < 4; ++k) m.m[r][k] += w[i] * s.m[r][k];
        }
        const KzVector3& p = data->mpVertexPos[v];
        f32 out[3];
        for (u32 r = 0; r < 3; ++r) out[r] = m.m[r][0] * p.x + m.m[r][1] * p.y + m.m[r][2] * p.z + m.m[r][3] * p.w;
        mpSkinVertex[v] = KzVector3(out[0], out[1], out[2], 0.0f);
    }
}

void uDynamicSbc::refitRecord(u32 part, u32 record) {
    const rDynamicSbc* data = mpStaticData;
    if (!data || part >= mPartsWorkNum || record >= mpPartsWork[part].mRecordNum) return;
    cBVHRecord& r = mpPartsWork[part].mRecord[record];
    const rDynamicSbc::DscParts& dp = data->mpParts[r.mPartIndex];
    KzAABB bounds = kDynamicSbcEmptyBox;
    const KzVector3 widen(1.0f, 1.0f, 1.0f, 0.0f);
    for (u32 k = 0; k < r.mCount; ++k) {
        const rDynamicSbc::DscTriangle& t = data->mpTriangle[dp.mpIndex[r.mFirst + k]];
        const KzVector3& a = mpSkinVertex[t.mVertex[0]];
        const KzVector3& b = mpSkinVertex[t.mVertex[1]];
        const KzVector3& c = mpSkinVertex[t.mVertex[2]];
        KzAABB& leaf = r.mpLeafBoxes[k];
        leaf.minpos = KzVector3(std::min({a.x, b.x, c.x}) - 1.0f, std::min({a.y, b.y, c.y}) - 1.0f,
                                std::min({a.z, b.z, c.z}) - 1.0f, 0.0f);
        leaf.maxpos = KzVector3(std::max({a.x, b.x, c.x}) + 1.0f, std::max({a.y, b.y, c.y}) + 1.0f,
                                std::max({a.z, b.z, c.z}) + 1.0f, 0.0f);
        dynamicSbcGrow(&bounds, leaf.minpos, leaf.maxpos);
        const u32 triangle = dp.mpIndex[r.mFirst + k];
        if (mNormalWriter[triangle] == (part << 2 | record)) {
            const KzVector3 n = (b - a).cross(c - a);
            rCollision::Triangle& out = mTriangleRecords[triangle];
            out.mNormal[0] = n.x;
            out.mNormal[1] = n.y;
            out.mNormal[2] = n.z;
        }
    }
    r.mpBVH->build(bounds, r.mpLeafBoxes, false);
}

void uDynamicSbc::queueJob(void (*job)(void*, uintptr_t), uintptr_t second) {
    cJobQueue* jobs = cJobQueue::getInstance();
    if (!jobs) {
        job(this, second);
        return;
    }
    // A full batch is run and the job queued into the emptied one.
    if (jobs->queueJob(this, job, second)) return;
    jobs->runJobs(cJobQueue::JOB_SECOND);
    if (!jobs->queueJob(this, job, second)) job(this, second);
}

void uDynamicSbc::update(bool skin, bool refit, bool bounds, bool kick) {
    if (!mpOwner || !mpStaticData || !mpSkinVertex) return;
    mFlgUpdated = true;
    cJobQueue* jobs = cJobQueue::getInstance();
    if (skin) {
        computeSkinMatrices();
        if (mFlgMultiThread) {
            for (u32 k = 0; k < 4; ++k) queueJob(dynamicSbcSkinJob, k);
            if (kick && jobs) jobs->runJobs(cJobQueue::JOB_SECOND);
        } else {
            skinRange(4);
        }
    }
    if (refit) {
        for (u32 p = 0; p < mPartsWorkNum; ++p) {
            if (!isPartActive(mpPartsWork[p].mPartNo)) continue;
            for (u32 k = 0; k < mpPartsWork[p].mRecordNum; ++k) {
                if (mFlgMultiThread) queueJob(dynamicSbcRefitJob, static_cast<uintptr_t>(k) << 16 | p);
                else refitRecord(p, k);
            }
        }
        if (mFlgMultiThread && kick && jobs) jobs->runJobs(cJobQueue::JOB_SECOND);
    }
    if (bounds) {
        mWorldAABB = kDynamicSbcEmptyBox;
        for (u32 p = 0; p < mPartsWorkNum; ++p) {
            if (!isPartActive(mpPartsWork[p].mPartNo)) continue;
            for (u32 k = 0; k < mpPartsWork[p].mRecordNum; ++k) {
                const cBVHRecord& r = mpPartsWork[p].mRecord[k];
                if (!r.mCount) continue;
                const KzAABB root = r.mpBVH->getBounds();
                dynamicSbcGrow(&mWorldAABB, root.minpos, root.maxpos);
            }
        }
    }
}

cBVHCollision* uDynamicSbc::getSkinTree(u32 i, const u32** triangles, const void** part) const {
    const u32 p = i >> 2, k = i & 3;
    if (p >= mPartsWorkNum || k >= mpPartsWork[p].mRecordNum || !isPartActive(mpPartsWork[p].mPartNo) ||
        !mpStaticData) {
        return nullptr;
    }
    const cBVHRecord& r = mpPartsWork[p].mRecord[k];
    if (!r.mCount) return nullptr;
    const rDynamicSbc::DscParts& dp = mpStaticData->mpParts[r.mPartIndex];
    if (triangles) *triangles = dp.mpIndex + r.mFirst;
    if (part) *part = &dp;
    return r.mpBVH;
}

const rCollision::Triangle* uDynamicSbc::getSkinTriangle(u32 triangle) const {
    return triangle < mTriangleRecords.size() ? &mTriangleRecords[triangle] : nullptr;
}

bool uDynamicSbc::isActive() const {
    return mpOwner && mpOwner->getModel() && mFlgUpdated && isMoveEnable();
}

void uDynamicSbc::releaseAll() {
    if (mpRegistHandle) {
        sCollision* col = sCollision::getInstance();
        if (col) col->getSkinMesh()->unregist(mpRegistHandle);
        mpRegistHandle = nullptr;
    }
    if (mpStaticData) mpStaticData->release();
    mpStaticData = nullptr;
    delete[] mpSkinVertex;
    mpSkinVertex = nullptr;
    releaseParts();
    delete[] mpSkinMatrix;
    mpSkinMatrix = nullptr;
}

void uDynamicSbc::move() {
    if (!mpOwner) return;
    for (u32 j = 0; j < PARTS_ACTIVE_NUM; ++j) mFlgPartsActive[j] = mpOwner->isPartVisible(j) ? 1 : 0;
    if (mpOwner->getState() >= cUnit::STATE_KILL) {
        mpOwner = nullptr;
        releaseAll();
    }
}

void uDynamicSbc::kill() {
    cUnit::kill();
    releaseAll();
}
