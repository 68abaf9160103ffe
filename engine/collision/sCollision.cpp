#include "engine/collision/sCollision.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "engine/collision/cBVHCollision.h"
#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/collision/cSbcHeightField.h"
#include "engine/collision/cSbcSkinMesh.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionCollider.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/system/cJobQueue.h"
#include "platform/win32/Kernel.h"

KZ_DTI_DEFINE(sCollision, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sCollision::cSystemInitializeParam, "sCollision::cSystemInitializeParam", KzObject, 0, 0, true);

namespace {

// The registered thread ids: written rarely (under a lock), read by every
// query thread without one.
std::atomic<u32> gCollisionThreadIds[sCollision::REGISTERED_THREAD_MAX];
std::atomic<u32> gCollisionThreadIdCount{0};
std::mutex gCollisionThreadIdLock;

std::atomic<sCollision*> gCollisionInstance{nullptr};

constexpr f32 kCollisionDegToRad = 0.017453292f;
constexpr u32 kCollisionPoolBytes = 0x20000;
constexpr u32 kCollisionPoolBlock = 832;

// Takes the system lock for the frame steps when the frame lock is on.
class CollisionFrameLock {
public:
    CollisionFrameLock(sCollision* system, bool on) : mSystem(on ? system : nullptr) {
        if (mSystem) mSystem->lock();
    }
    ~CollisionFrameLock() {
        if (mSystem) mSystem->unlock();
    }
    CollisionFrameLock(const CollisionFrameLock&) = delete;
    CollisionFrameLock& operator=(const CollisionFrameLock&) = delete;

private:
    sCollision* mSystem;
};


}  // namespace


u32 sCollision::getThreadSlot() {
    if (cJobQueue* queue = cJobQueue::getInstance()) {
        const s32 job = queue->getJobThreadIndex();
        if (job >= 0 && job < static_cast<s32>(WORKER_SLOT_BASE)) return static_cast<u32>(job);
        const s32 worker = queue->getWorkerIndex();
        if (worker >= 0 && worker < static_cast<s32>(REGISTERED_SLOT_BASE - WORKER_SLOT_BASE)) {
            return WORKER_SLOT_BASE + static_cast<u32>(worker);
        }
    }
    const u32 me = static_cast<u32>(GetCurrentThreadId());
    const u32 count = gCollisionThreadIdCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < count; ++i) {
        if (gCollisionThreadIds[i].load(std::memory_order_relaxed) != me) continue;
        // The table holds more ids than there are slots for them: the ones
        // past the sixteenth share the slot of every other thread.
        return i < REGISTERED_SLOT_NUM ? REGISTERED_SLOT_BASE + i : OTHER_SLOT;
    }
    return OTHER_SLOT;
}

s32 sCollision::registerThreadId(u32 threadId) {
    std::lock_guard<std::mutex> guard(gCollisionThreadIdLock);
    const u32 count = gCollisionThreadIdCount.load(std::memory_order_relaxed);
    for (u32 i = 0; i < count; ++i) {
        if (gCollisionThreadIds[i].load(std::memory_order_relaxed) == threadId) return static_cast<s32>(i);
    }
    if (count >= REGISTERED_THREAD_MAX) return -1;
    gCollisionThreadIds[count].store(threadId, std::memory_order_relaxed);
    gCollisionThreadIdCount.store(count + 1, std::memory_order_release);
    return static_cast<s32>(count);
}

void sCollision::clearRegisteredThreadIds() {
    std::lock_guard<std::mutex> guard(gCollisionThreadIdLock);
    gCollisionThreadIdCount.store(0, std::memory_order_release);
}

// ---- creation ----

sCollision::cSystemInitializeParam::cSystemInitializeParam() {
    for (u32 g = 0; g < GROUP_NUM; ++g) {
        mTreeNodes0[g] = 3;
        mTreeNodes1[g] = 0;
        mTreeNodes2[g] = 0;
        mTreeNodes3[g] = 0;
        mTreeNodes4[g] = 0;
    }
}

sCollision::sCollision() { construct(nullptr); }

sCollision::sCollision(const cSystemInitializeParam* param) { construct(param); }

void sCollision::construct(const cSystemInitializeParam* param) {
    mpSbcArray = new cSbcArrayBP;
    mpHeightField = new cSbcHeightField;
    mpCollider = new Collider;
    mpSkinMesh = new cSbcSkinMesh;
    mpSbcObject = new SbcObject;
    // Scratch shapes, six per thread slot, built once.
    mpScratchOBB = new KzGeomOBB[SCRATCH_NUM];
    mpScratchSphere = new KzGeomSphere[SCRATCH_NUM];
    mpScratchCapsule = new KzGeomCapsule[SCRATCH_NUM];
    mpScratchTriangle = new KzGeomTriangle[SCRATCH_NUM];
    mpScratchSegment = new KzGeomLineSegment[SCRATCH_NUM];
    mpScratchAABB = new KzGeomAABB[SCRATCH_NUM];
    for (u32 i = 0; i < SCRATCH_NUM; ++i) {
        mpScratchOBB[i].setMargin(0.04f);
        mpScratchSphere[i].setMargin(0.04f);
        mpScratchCapsule[i].setMargin(0.04f);
        mpScratchTriangle[i].setMargin(0.04f);
        mpScratchSegment[i].setMargin(0.04f);
        mpScratchAABB[i].setMargin(0.04f);
    }
    mpMoveReserve = new Reserve<cSbcMoveReserveInfo>;
    mpMoveReserveAll = new Reserve<cSbcMoveReserveInfoAll>;
    mpMoveResetReserve = new Reserve<cSbcMoveResetReserveInfo>;
    mpMoveResetReserveAll = new Reserve<cSbcMoveResetReserveInfoAll>;
    mpReleaseReserve = new Reserve<u32>;
    mpRegistReserve = new Reserve<cSbcRegistReserveInfo>;
    mpBlockPool = new BlockPool;
    mOrigin = {0.0f, 0.0f, 0.0f, 0.0f};

    const cSystemInitializeParam defaults;
    if (!param) param = &defaults;

    setLockFlag(true);
    gCollisionInstance.store(this, std::memory_order_release);

    cBVHCollision::createTraverseStacks();
    cDynamicBVHCollision::createTraversalStacks();

    mNoAttribute = 0x3FFFFFFF;
    mPreUpdated = 0;
    mMoved = 0;
    mFrameLock = 0;
    mFloorAngle = 60.0f;
    mWallAngle = 80.0f;
    mCeilingAngle = -10.0f;
    setFloorAngle(60.0f);
    setWallAngle(80.0f);
    setCeilingAngle(-10.0f);
    mLandDistance = 0.0625f;
    mMovingLandDistance = 0.001f;
    mFloorAttrMask = 0;
    mSlopeAttrMask = 0x80000000u;
    mWallAttrMask = 0;
    for (u32 i = 0; i < THREAD_SLOT_NUM; ++i) {
        mSlotIterations[i] = 0;
        mSlotSecondPlacement[i] = 2;
        mSlotFirstPlacement[i] = 0;
    }
    mFastMoveSpeed = 15.0f;
    mStallMoveSq = 5.0f;
    mStallDotSlow = 0.001f;
    mStallDotFast = 0.00001f;
    mSbcSlotCount = param->mSbcSlotCount;

    mpSbcArray->reserve(*param);
    mpCollider->setup(param->mColliderGroups);
    mColliderEnable = 1;

    mpMoveReserve->reserveEach(param->mMoveReserveCapacity);
    mpMoveResetReserve->reserveEach(param->mMoveResetReserveCapacity);
    mpRegistReserve->reserveEach(param->mRegistReserveCapacity);
    mpReleaseReserve->reserveEach(param->mReleaseReserveCapacity);
    mpMoveReserveAll->reserveEach(param->mMoveReserveAllCapacity);
    mpMoveResetReserveAll->reserveEach(param->mMoveResetReserveAllCapacity);

    mLongSegmentSq = 9000000.0f;
    mpBlockPool->setup(DTI.getAllocator(), kCollisionPoolBytes, kCollisionPoolBlock);
    mOrigin = {0.0f, 0.0f, 0.0f, 0.0f};
}

sCollision::~sCollision() {
    clearAll();
    sCollision* self = this;
    gCollisionInstance.compare_exchange_strong(self, nullptr);
    delete mpSbcArray;
    mpSbcArray = nullptr;
    cDynamicBVHCollision::destroyTraversalStacks();
    cBVHCollision::releaseTraverseStacks();
    delete mpBlockPool;
    delete mpMoveReserve;
    delete mpMoveReserveAll;
    delete mpMoveResetReserve;
    delete mpMoveResetReserveAll;
    delete mpReleaseReserve;
    delete mpRegistReserve;
    delete[] mpScratchOBB;
    delete[] mpScratchSphere;
    delete[] mpScratchCapsule;
    delete[] mpScratchTriangle;
    delete[] mpScratchSegment;
    delete[] mpScratchAABB;
    delete mpCollider;
    delete mpHeightField;
    delete mpSkinMesh;
    delete mpSbcObject;
}

sCollision* sCollision::getInstance() { return gCollisionInstance.load(std::memory_order_acquire); }

// ---- frame ----

void sCollision::preUpdate() {
    mPreUpdated = 1;
    mMoved = 0;
    mpCollider->beginFrame();
    CollisionFrameLock guard(this, mFrameLock != 0);
}

void sCollision::move() {
    CollisionFrameLock guard(this, mFrameLock != 0);
    mpSbcObject->updateAll();
    applyReserves();
    mpSkinMesh->update();
    if (mColliderEnable) mpCollider->runPass();
    mPreUpdated = 0;
    mMoved = 1;
}

void sCollision::finishFrame() { mpCollider->endFrame(); }

void sCollision::applyReserves() {
    cSbcArrayBP* array = mpSbcArray;
    mpMoveReserve->drain([array](cSbcMoveReserveInfo& r) { array->updatePart(r); });
    if (mpMoveReserveAll->mTotal.load() > 0) {
        array->beginMoveBatch();
        mpMoveReserveAll->drain([array](cSbcMoveReserveInfoAll& r) { array->updateSbc(r); });
        array->endMoveBatch();
    }
    mpMoveResetReserve->drain([array](cSbcMoveResetReserveInfo& r) { array->unregisterPart(r); });
    mpMoveResetReserveAll->drain([array](cSbcMoveResetReserveInfoAll& r) { array->resetSbc(r); });
    mpReleaseReserve->drain([this](u32& slot) { releaseSbc(slot); });
    mpRegistReserve->drain([array](cSbcRegistReserveInfo& r) { array->executeRegistRequest(r); });
}

void sCollision::cleanup() { clearAll(); }

void sCollision::createProperty(KzPropertyList* list) {
    list->add(KzProperty::accessor<KzProperty::TYPE_BOOL, &sCollision::getShowModel, &sCollision::setShowModel>(
        "Show Model", KzProperty::ATTR_ACCESSOR, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_BOOL, &sCollision::getShowModel, &sCollision::setShowModel>(
        "Show Model Triangle", KzProperty::ATTR_ACCESSOR, this));
}

void sCollision::createMenu(KzPropertyList*) {}

void sCollision::shiftOrigin(const KzVector3& offset, const KzVector3& origin) {
    if (origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f) {
        mOrigin = {origin.x, origin.y, origin.z, 0.0f};
    } else {
        mOrigin = mOrigin + offset;
        mOrigin.w = 0.0f;
    }
    using Move = nCollision::cScrCollisionMoveMatrix;
    const auto shifted = [&offset](const KzMatrix& m) {
        KzMatrix out = m;
        out.m[3][0] += offset.x;
        out.m[3][1] += offset.y;
        out.m[3][2] += offset.z;
        return out;
    };
    struct PartPlacement {
        u32 mPart;
        bool mStill;
        KzMatrix mCurrent;
        KzMatrix mPrevious;
    };
    mpSbcObject->shiftOrigin(offset);
    std::vector<PartPlacement> parts;
    for (u32 i = 0; i < getSbcNum(); ++i) {
        Sbc* body = getSbc(i);
        if (!body || !body->mpResource) continue;
        // Placing the mesh resets its parts: their placements are taken
        // first and given back after it.
        parts.clear();
        for (u32 j = 0; j < body->mPartCount; ++j) {
            Sbc::Parts& part = body->mpParts[j];
            if (!part.mMove.isValid()) continue;
            parts.push_back({j, part.mMove.isStill(), shifted(part.mMove.getMatrix(Move::SLOT_CURRENT)),
                             shifted(part.mMove.getMatrix(Move::SLOT_PREVIOUS))});
        }
        if (body->mMove.isValid()) {
            // A moving mesh keeps its motion: its previous placement goes
            // first, shifted the same way, then the current one.
            const bool still = body->mMove.isStill();
            const KzMatrix previous = shifted(body->mMove.getMatrix(Move::SLOT_PREVIOUS));
            const KzMatrix current = shifted(body->mMove.getMatrix(Move::SLOT_CURRENT));
            if (!still) moveSbcAll(i, &previous, false);
            moveSbcAll(i, &current, still);
        }
        for (const PartPlacement& placed : parts) {
            if (!placed.mStill) moveSbcPart(i, placed.mPart, &placed.mPrevious, false);
            moveSbcPart(i, placed.mPart, &placed.mCurrent, placed.mStill);
        }
    }
}

// ---- surfaces ----

u32 sCollision::classifySurface(u16 mode, f32 y) const {
    const bool floor = y > mFloorCos;
    const bool steep = y > mWallCos;
    const bool upright = y > 0.0f ? y <= mWallCos : y >= mCeilingSin;
    switch (mode) {
        case 0: return floor ? SURFACE_FLOOR : steep ? SURFACE_SLOPE : upright ? SURFACE_WALL : SURFACE_CEILING;
        case 1: return (floor || steep) ? SURFACE_FLOOR : upright ? SURFACE_WALL : SURFACE_CEILING;
        case 2: return (floor || steep) ? SURFACE_SLOPE : upright ? SURFACE_WALL : SURFACE_CEILING;
        case 3: return (floor || steep || upright) ? SURFACE_WALL : SURFACE_CEILING;
        case 4: return SURFACE_OTHER;
        case 5: return floor ? SURFACE_FLOOR : (steep || upright) ? SURFACE_WALL : SURFACE_CEILING;
        default: return SURFACE_SLOPE;
    }
}

u32 sCollision::classifySurfaceAttr(u16 mode, const KzVector3& normal, u32 attribute) const {
    if (attribute & mFloorAttrMask) return 0x81;
    if (attribute & mSlopeAttrMask) return 0x102;
    if (attribute & mWallAttrMask) return 0x204;
    return classifySurface(mode, normal.y);
}

void sCollision::setFloorAngle(f32 degrees) {
    mFloorAngle = degrees;
    mFloorCos = std::sin((90.0f - degrees) * kCollisionDegToRad);
    if (mFloorAngle > mWallAngle) setWallAngle(degrees);
}

void sCollision::setWallAngle(f32 degrees) {
    mWallAngle = degrees;
    mWallCos = std::sin((90.0f - degrees) * kCollisionDegToRad);
    if (mWallAngle < mFloorAngle) {
        mFloorAngle = mWallAngle;
        mFloorCos = mWallCos;
    }
}

void sCollision::setCeilingAngle(f32 degrees) {
    mCeilingAngle = degrees;
    mCeilingSin = std::sin(degrees * kCollisionDegToRad);
}

bool sCollision::checkFilter(u32 query, const u32* objectWord) {
    const u32 object = objectWord ? *objectWord : 0;
    const bool common = (query & object & 0x3FFFFFFFu) != 0;
    return ((query ^ object) & 0x40000000u) == 0 ? common : !common;
}

void sCollision::getDebugColor(u32* out, u32, u32, u32) {
    if (out) *out = 0xFF808080u;
}

void sCollision::getDefaultFilter(u32* out, u32, u32, u32) {
    if (out) *out = 0x3FFFFFFFu;
}

// ---- static collision slots ----

bool sCollision::isValidSlot(u32 slot) const { return slot != NO_SBC && getSbc(slot) != nullptr; }

u32 sCollision::getSbcNum() const { return mpSbcArray->mLength; }

sCollision::Sbc* sCollision::getSbc(u32 slot) const { return mpSbcArray->getSbc(slot); }

u32 sCollision::registSbc(rCollision* resource, u32 scrType, u32 group, bool newSlot, bool movableParts) {
    return mpSbcArray->regist(resource, scrType, group, newSlot, movableParts);
}

void sCollision::releaseSbc(u32 slot) {
    Sbc* body = getSbc(slot);
    if (!body) return;
    if (body->mRegistCount > 1) {
        --body->mRegistCount;
        return;
    }
    body->mRegistCount = 0;
    body->release();
}

bool sCollision::reserveRegistSbc(rCollision* resource, u32* outIndex, u32 scrType, u32 group) {
    if (group >= GROUP_NUM) return false;  // would index past the 32 trees
    cSbcRegistReserveInfo record;
    if (!record.set(resource, outIndex, scrType, group)) return false;
    mpRegistReserve->push(record);
    return true;
}

void sCollision::reserveReleaseSbc(u32 slot) {
    if (slot == NO_SBC || slot >= getSbcNum()) return;
    if (Sbc* body = getSbc(slot)) body->mActive = 0;
    mpReleaseReserve->push(slot);
}

rCollision* sCollision::getSbcCollision(u32 slot) const {
    const Sbc* body = getSbc(slot);
    return body ? body->mpResource : nullptr;
}

void sCollision::setSbcActive(u32 slot, bool active) {
    if (Sbc* body = getSbc(slot)) body->mActive = active ? 1 : 0;
}

bool sCollision::isSbcActive(u32 slot) const {
    const Sbc* body = getSbc(slot);
    return body && body->mActive;
}

void sCollision::setSbcUser(void* user, u32 slot) {
    if (Sbc* body = getSbc(slot)) body->mpUser = user;
}

void* sCollision::getSbcUser(u32 slot) const {
    const Sbc* body = getSbc(slot);
    return body ? body->mpUser : nullptr;
}

void sCollision::setSbcScrType(u32 slot, u32 type) {
    if (Sbc* body = getSbc(slot)) body->mFilter.setScrType(type);
}

u32 sCollision::getSbcScrType(u32 slot) const {
    const Sbc* body = getSbc(slot);
    return body ? body->mFilter.getScrType() : 0;
}

void sCollision::setSbcScrGroup(u32 mask, u32 slot) {
    if (Sbc* body = getSbc(slot)) body->setGroupMask(mask);
}

u32 sCollision::getSbcScrGroup(u32 slot) const {
    const Sbc* body = getSbc(slot);
    return body ? body->mFilter.getGroupMask() : 0;
}

u32 sCollision::getSbcScrGroupIndex(u32 slot) const {
    const Sbc* body = getSbc(slot);
    return body ? body->mFilter.getGroupIndex() : 0;
}

void sCollision::setSbcPartEnable(u32 slot, u32 part, bool enabled) {
    Sbc* body = getSbc(slot);
    if (Sbc::Parts* p = body ? body->getPart(part) : nullptr) p->mEnabled = enabled ? 1 : 0;
}

bool sCollision::moveSbcPart(u32 slot, u32 part, const KzMatrix* matrix, bool still) {
    Sbc* body = getSbc(slot);
    Sbc::Parts* p = body ? body->getPart(part) : nullptr;
    if (!p) return false;
    if (matrix) {
        cSbcMoveReserveInfo record;
        if (!record.set(body, p, *matrix, still)) return false;
        mpSbcArray->updatePart(record);
        return true;
    }
    cSbcMoveResetReserveInfo record;
    if (!record.set(body, p)) return false;
    mpSbcArray->unregisterPart(record);
    return true;
}

bool sCollision::moveSbcAll(u32 slot, const KzMatrix* matrix, bool still) {
    Sbc* body = getSbc(slot);
    if (!body || !body->mpResource) return false;
    if (matrix) {
        cSbcMoveReserveInfoAll record;
        if (!record.set(body, *matrix, still)) return false;
        mpSbcArray->updateSbc(record);
        return true;
    }
    cSbcMoveResetReserveInfoAll record;
    record.set(body);
    mpSbcArray->resetSbc(record);
    return true;
}

KzMatrix sCollision::poseMatrix(const KzVector3& p, const f32 q[4]) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    KzMatrix m;
    m.m[0][0] = 1 - 2 * y * y - 2 * z * z;
    m.m[0][1] = 2 * x * y + 2 * w * z;
    m.m[0][2] = 2 * x * z - 2 * w * y;
    m.m[0][3] = 0;
    m.m[1][0] = 2 * x * y - 2 * w * z;
    m.m[1][1] = 1 - 2 * x * x - 2 * z * z;
    m.m[1][2] = 2 * y * z + 2 * w * x;
    m.m[1][3] = 0;
    m.m[2][0] = 2 * x * z + 2 * w * y;
    m.m[2][1] = 2 * y * z - 2 * w * x;
    m.m[2][2] = 1 - 2 * x * x - 2 * y * y;
    m.m[2][3] = 0;
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    m.m[3][3] = 1;
    return m;
}

bool sCollision::reserveMoveSbcPart(u32 slot, u32 part, const KzMatrix& matrix, bool still) {
    Sbc* body = getSbc(slot);
    Sbc::Parts* p = body ? body->getPart(part) : nullptr;
    cSbcMoveReserveInfo record;
    if (!p || !record.set(body, p, matrix, still)) return false;
    mpMoveReserve->push(record);
    return true;
}

bool sCollision::reserveMoveSbcPart(u32 slot, u32 part, const KzVector3& position, const f32 quaternion[4],
                                    bool still) {
    return reserveMoveSbcPart(slot, part, poseMatrix(position, quaternion), still);
}

bool sCollision::reserveMoveSbcAll(u32 slot, const KzMatrix& matrix, bool still) {
    Sbc* body = getSbc(slot);
    cSbcMoveReserveInfoAll record;
    if (!body || !record.set(body, matrix, still)) return false;
    mpMoveReserveAll->push(record);
    return true;
}

bool sCollision::reserveMoveSbcAll(u32 slot, const KzVector3& position, const f32 quaternion[4], bool still) {
    return reserveMoveSbcAll(slot, poseMatrix(position, quaternion), still);
}

bool sCollision::reserveResetSbcPart(u32 slot, u32 part) {
    Sbc* body = getSbc(slot);
    Sbc::Parts* p = body ? body->getPart(part) : nullptr;
    cSbcMoveResetReserveInfo record;
    if (!p || !record.set(body, p)) return false;
    mpMoveResetReserve->push(record);
    return true;
}

bool sCollision::reserveResetSbcAll(u32 slot) {
    Sbc* body = getSbc(slot);
    if (!body || !body->mpResource) return false;
    cSbcMoveResetReserveInfoAll record;
    record.set(body);
    mpMoveResetReserveAll->push(record);
    return true;
}

bool sCollision::reserveMoveSbcPartsById(u32 slot, u32 partId, const KzMatrix& matrix, bool still) {
    Sbc* body = getSbc(slot);
    if (!body || !body->mpResource) return false;
    bool all = true;
    const u32 count = body->mpResource->getPartCount();
    for (u32 i = 0; i < count; ++i) {
        if (body->mpResource->getPartId(i) != partId) continue;
        if (!reserveMoveSbcPart(slot, i, matrix, still)) all = false;
    }
    return all;
}

bool sCollision::reserveMoveSbcPartsById(u32 slot, u32 partId, const KzVector3& position, const f32 quaternion[4],
                                         bool still) {
    return reserveMoveSbcPartsById(slot, partId, poseMatrix(position, quaternion), still);
}

bool sCollision::getSbcPartMatrixById(u32 slot, u32 partId, KzMatrix* out) const {
    if (!out) return false;
    Sbc* body = getSbc(slot);
    if (!body || !body->mpResource) return false;
    for (u32 i = 0; i < body->mPartCount; ++i) {
        if (body->mpResource->getPartId(i) != partId) continue;
        Sbc::Parts& part = body->mpParts[i];
        *out = part.mMove.isValid() ? part.mMove.getMatrix(nCollision::cScrCollisionMoveMatrix::SLOT_CURRENT)
                                    : KzMatrix::identity();
        return true;
    }
    return false;
}

bool sCollision::applySbcPartMove(Sbc* body, u32 part, const KzMatrix* matrix, bool still) {
    if (!body || (matrix && !body->mPartsMovable) || part >= body->mPartCount) return false;
    Sbc::Parts* p = &body->mpParts[part];
    if (matrix) {
        cSbcMoveReserveInfo record;
        if (!record.set(body, p, *matrix, still)) return false;
        mpSbcArray->updatePart(record);
        return true;
    }
    cSbcMoveResetReserveInfo record;
    if (!record.set(body, p)) return false;
    mpSbcArray->unregisterPart(record);
    return true;
}

void sCollision::clearAll() {
    lock();
    mpSbcArray->clearAll();
    mpSbcArray->clearTrees();
    mpHeightField->clear();
    mpCollider->clear();
    mpSkinMesh->flushRemovals();
    mpSkinMesh->releaseUnusedNodes();
    mpSbcObject->mReleaseRecycled = 1;
    mpSbcObject->applyRemovals();
    mpSbcObject->cleanup();
    mLongSegmentSq = 9000000.0f;
    mpMoveReserve->clear();
    mpMoveReserveAll->clear();
    mpMoveResetReserve->clear();
    mpMoveResetReserveAll->clear();
    mpReleaseReserve->clear();
    mpRegistReserve->clear();
    mOrigin = {0.0f, 0.0f, 0.0f, 0.0f};
    unlock();
}

void sCollision::freePoolBlock(PoolArray* list) {
    if (!list) return;
    if (list->mpData) mpBlockPool->free(list->mpData);
    list->mCount = 0;
}

s32 sCollision::getPendingMoveParts() const { return mpMoveReserve->mTotal.load(); }
s32 sCollision::getPendingMoves() const { return mpMoveReserveAll->mTotal.load(); }
s32 sCollision::getPendingResetParts() const { return mpMoveResetReserve->mTotal.load(); }
s32 sCollision::getPendingResets() const { return mpMoveResetReserveAll->mTotal.load(); }
s32 sCollision::getPendingReleases() const { return mpReleaseReserve->mTotal.load(); }
s32 sCollision::getPendingRegists() const { return mpRegistReserve->mTotal.load(); }

u32 sCollision::getQueuedRecordNum() const {
    return mpMoveReserve->count() + mpMoveReserveAll->count() + mpMoveResetReserve->count() +
           mpMoveResetReserveAll->count() + mpReleaseReserve->count() + mpRegistReserve->count();
}

KzGeomOBB* sCollision::getScratchOBB(u32 slot, u32 k) const { return &mpScratchOBB[k * THREAD_SLOT_NUM + slot]; }
KzGeomSphere* sCollision::getScratchSphere(u32 slot, u32 k) const {
    return &mpScratchSphere[k * THREAD_SLOT_NUM + slot];
}
KzGeomCapsule* sCollision::getScratchCapsule(u32 slot, u32 k) const {
    return &mpScratchCapsule[k * THREAD_SLOT_NUM + slot];
}
KzGeomTriangle* sCollision::getScratchTriangle(u32 slot, u32 k) const {
    return &mpScratchTriangle[k * THREAD_SLOT_NUM + slot];
}
KzGeomLineSegment* sCollision::getScratchSegment(u32 slot, u32 k) const {
    return &mpScratchSegment[k * THREAD_SLOT_NUM + slot];
}
KzGeomAABB* sCollision::getScratchAABB(u32 slot, u32 k) const { return &mpScratchAABB[k * THREAD_SLOT_NUM + slot]; }
