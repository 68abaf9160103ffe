#include "engine/collision_model/uScrollCollisionSbc.h"

#include <cmath>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/model/uModel.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uScrollCollisionSbc, uScrollCollision, 0, 0);

namespace {

constexpr f32 kScrollSbcEpsilon = 1.1920929e-7f;

// v rotated by the unit quaternion q (x, y, z, w).
KzVector3 scrollSbcRotate(const KzVector3& q, const KzVector3& v) {
    const f32 tx = 2.0f * (q.y * v.z - q.z * v.y);
    const f32 ty = 2.0f * (q.z * v.x - q.x * v.z);
    const f32 tz = 2.0f * (q.x * v.y - q.y * v.x);
    return KzVector3(v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                     v.z + q.w * tz + (q.x * ty - q.y * tx), 0.0f);
}

bool scrollSbcDiffers(f32 a, f32 b) { return std::fabs(a - b) > kScrollSbcEpsilon; }

}  // namespace

uScrollCollisionSbc::uScrollCollisionSbc() = default;

uScrollCollisionSbc::~uScrollCollisionSbc() {
    unregister();
    if (mpResource) mpResource->release();
    mpResource = nullptr;
    SbcHandle = sCollision::NO_SBC;
}

KzObject* uScrollCollisionSbc::getOwnerObject() const { return mpOwner; }
void uScrollCollisionSbc::setOwnerObject(KzObject* owner) {
    setOwner(owner && owner->getDTI()->isKindOf(&uCoord::DTI) ? static_cast<uCoord*>(owner) : nullptr);
}
KzObject* uScrollCollisionSbc::getResourceObject() const { return mpResource; }
void uScrollCollisionSbc::setResourceObject(KzObject* resource) {
    setResource(resource && resource->getDTI()->isKindOf(&rCollision::DTI) ? static_cast<rCollision*>(resource)
                                                                            : nullptr);
}

void uScrollCollisionSbc::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uScrollCollision::createProperty(list);
    list->add(P::accessor<P::TYPE_CLASSREF, &uScrollCollisionSbc::getOwnerObject, &uScrollCollisionSbc::setOwnerObject>(
        "Owner", 0x0090, this));
    P resource;
    resource.initCustomAccessor(this, "Resource(rCollision)", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uScrollCollisionSbc::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uScrollCollisionSbc::setResourceObject>(), 0x0080,
                                nullptr, nullptr);
    list->add(resource);
    list->add(P::field("SbcHandle", 0x0003, this, &SbcHandle));
    list->add(P::accessor<P::TYPE_U32, &uScrollCollisionSbc::getSbcType, &uScrollCollisionSbc::setSbcType>(
        "SbcType", 0x0080, this));
    list->add(P::accessor<P::TYPE_U32, &uScrollCollisionSbc::getSbcGroup, &uScrollCollisionSbc::setSbcGroup>(
        "SbcGroup", 0x0080, this));
    list->add(P::pageBegin("JointConnect", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &uScrollCollisionSbc::getConnectEnable, &uScrollCollisionSbc::setConnectEnable>(
        "ConnectEnable", 0x0083, this));
    list->add(P::group("JointConnectSwitch", 0x0006));
    list->add(P::event<&uScrollCollisionSbc::connectOn>("Connect ON", this));
    list->add(P::event<&uScrollCollisionSbc::connectOff>("Connect OFF", this));
    list->add(P::group("JointConnectGroup", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &uScrollCollisionSbc::getUseJointNoFlag, &uScrollCollisionSbc::setUseJointNoFlag>(
        "UseJointNo(Flag)", 0x0082, this));
    list->add(
        P::accessor<P::TYPE_BOOL, &uScrollCollisionSbc::getUseJointIndexFlag, &uScrollCollisionSbc::setUseJointIndexFlag>(
            "UseJointIndex(Flag)", 0x0082, this));
    list->add(P::field("UseJointNo", 0x0002, this, &UseJointNo));
    list->add(P::field("JointIndex", 0x0002, this, &JointIndex));
    list->add(P::accessor<P::TYPE_BOOL, &uScrollCollisionSbc::getUseJointWorldMatrix,
                          &uScrollCollisionSbc::setUseJointWorldMatrix>("UseJointWorldMatrix", 0x0082, this));
    list->add(P::field("EraseWorldMatrixScale", 0, this, &EraseWorldMatrixScale));
    list->add(P::groupEnd());
    list->add(P::field("OffsetMode", 0, this, &OffsetMode));
    list->add(P::field("Offset", 0, this, &Offset));
    list->add(P::pageEnd());
    list->add(P::pageBegin("TargetLimitSetting", 0x0006));
    list->add(P::field("LimitMode", 0, this, &LimitMode));
    list->add(P::field("TargetPartsIndex", 0, this, &TargetPartsIndex));
    list->add(P::field("TargetPartsID", 0, this, &TargetPartsID));
    list->add(P::pageEnd());
    list->add(P::pageBegin("ActiveLinkSetting"));
    list->add(P::accessor<P::TYPE_BOOL, &uScrollCollisionSbc::getOwnerMoveSyncEnable,
                          &uScrollCollisionSbc::setOwnerMoveSyncEnable>("OwnerMoveSyncEnable", 0x0080, this));
    list->add(P::accessor<P::TYPE_BOOL, &uScrollCollisionSbc::getSbcActiveProperty,
                          &uScrollCollisionSbc::setSbcActiveProperty>("Sbc Active", 0x0080, this));
    list->add(P::field("mFlgNextForceUpdate", 0x0003, this, &mFlgNextForceUpdate));
    list->add(P::field("mFlgNextForceResetset", 0x0003, this, &mFlgNextForceResetset));
    list->add(P::pageEnd());
    list->add(P::pageBegin("BeforeFrameOwnerInfo"));
    list->add(P::field("Move", 0x0001, this, &Move));
    list->add(P::field("Pos", 0x0001, this, &Pos));
    list->add(P::field("Qt", P::TYPE_QUATERNION, 0x0001, this, &Qt));
    list->add(P::field("WMat", 0x0001, this, &WMat));
    list->add(P::pageEnd());
    // The same fields again, so that stored data restores them without the setters.
    list->add(P::pageBegin("For Serialize UI"));
    list->add(P::group("JointConnectGroup(IO)", 0x0006));
    list->add(P::field("ConnectModelJoint(IO)", 0x0001, this, &ConnectEnable));
    list->add(P::field("ConnectModelJointIndex(IO)", 0x0001, this, &mUseJointIndex));
    list->add(P::field("UseJointIndex(IO)", 0x0001, this, &JointIndex));
    list->add(P::field("ConnectJointNo(IO)", 0x0001, this, &ConnectEnable));
    list->add(P::field("UseJointNo(IO)", 0x0001, this, &UseJointNo));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
}

void uScrollCollisionSbc::unregister() {
    sCollision* col = sCollision::getInstance();
    if (col && !mBorrowedHandle && SbcHandle != sCollision::NO_SBC) col->releaseSbc(SbcHandle);
}

void uScrollCollisionSbc::setResource(rCollision* resource) {
    sCollision* col = sCollision::getInstance();
    sCollision::Sbc* body = col ? col->getSbc(SbcHandle) : nullptr;
    if (body && body->mpResource && body->mpResource == resource) {
        if (mpResource != resource) {
            if (mpResource) mpResource->release();
            mpResource = resource;
            resource->addRef();
        }
        return;
    }
    const bool live = body && body->mpResource;
    const u32 type = live ? col->getSbcScrType(SbcHandle) : 0xFFFFFFFFu;
    const u32 group = live ? col->getSbcScrGroupIndex(SbcHandle) : 0;
    unregister();
    if (mpResource) mpResource->release();
    mpResource = nullptr;
    SbcHandle = sCollision::NO_SBC;
    mBorrowedHandle = false;
    if (resource && col) {
        SbcHandle = col->registSbc(resource, type, group, true, false);
        mpResource = resource;
        resource->addRef();
    }
}

void uScrollCollisionSbc::adoptSbcHandle(u32 handle) {
    unregister();
    if (mpResource) mpResource->release();
    mpResource = nullptr;
    SbcHandle = handle;
    mBorrowedHandle = true;
}

void uScrollCollisionSbc::setOwner(uCoord* owner) {
    if (owner == mpOwner) return;
    mpOwner = owner;
    Move = false;
    if (!owner) return;
    const u32 ownerLine = owner->getMoveLine();
    if (ownerLine != NO_LINE && ownerLine >= getMoveLine()) {
        mpOwner = nullptr;
        return;
    }
    mAttached = true;
    const Followed f = followed();
    Pos = targetPosition(f);
    Qt = f.rotation;
    if (sCollision* col = sCollision::getInstance()) col->setSbcUser(owner, SbcHandle);
}

void uScrollCollisionSbc::connectJointNo(u32 no) {
    ConnectEnable = true;
    mUseJointIndex = false;
    JointIndex = 0;
    mUseJointNo = true;
    UseJointNo = no;
}

void uScrollCollisionSbc::connectOff() {
    ConnectEnable = false;
    mUseJointIndex = false;
    JointIndex = 0;
    mUseJointNo = false;
    UseJointNo = 0;
}

void uScrollCollisionSbc::setUseJointNoFlag(bool on) {
    JointIndex = 0;
    ConnectEnable = on;
    mUseJointIndex = false;
    mUseJointNo = on;
    if (!on) UseJointNo = 0;
}

void uScrollCollisionSbc::setUseJointIndexFlag(bool on) {
    mUseJointNo = false;
    UseJointNo = 0;
    ConnectEnable = on;
    mUseJointIndex = on;
    if (!on) JointIndex = 0;
}

u32 uScrollCollisionSbc::getSbcType() const {
    sCollision* col = sCollision::getInstance();
    return col && col->getSbc(SbcHandle) ? col->getSbcScrType(SbcHandle) : 0;
}
void uScrollCollisionSbc::setSbcType(u32 type) {
    if (sCollision* col = sCollision::getInstance()) col->setSbcScrType(SbcHandle, type);
}
u32 uScrollCollisionSbc::getSbcGroup() const {
    sCollision* col = sCollision::getInstance();
    return col && col->getSbc(SbcHandle) ? col->getSbcScrGroup(SbcHandle) : 0;
}
void uScrollCollisionSbc::setSbcGroup(u32 mask) {
    if (sCollision* col = sCollision::getInstance()) col->setSbcScrGroup(mask, SbcHandle);
}
bool uScrollCollisionSbc::isSbcActive() const {
    sCollision* col = sCollision::getInstance();
    return col && col->isSbcActive(SbcHandle);
}

void uScrollCollisionSbc::setTargetActive(sCollision* col, bool on) {
    switch (LimitMode) {
    case LIMIT_ALL:
        col->setSbcActive(SbcHandle, on);
        break;
    case LIMIT_PART_INDEX:
        col->setSbcPartEnable(SbcHandle, TargetPartsIndex, on);
        break;
    case LIMIT_PART_ID: {
        const rCollision* mesh = col->getSbcCollision(SbcHandle);
        for (u32 i = 0; mesh && i < mesh->getPartCount(); ++i)
            if (mesh->getPartId(i) == TargetPartsID) col->setSbcPartEnable(SbcHandle, i, on);
        break;
    }
    default:
        break;
    }
}

bool uScrollCollisionSbc::setSbcActive(bool on) {
    sCollision* col = sCollision::getInstance();
    if (!col || SbcHandle == sCollision::NO_SBC || OwnerMoveSyncEnable) return false;
    if (on != col->isSbcActive(SbcHandle)) {
        setTargetActive(col, on);
        if (on) {
            mFlgNextForceUpdate = true;
            mFlgNextForceResetset = true;
        }
    }
    return true;
}

uModel* uScrollCollisionSbc::ownerModel() const {
    // Only an owner that is a model has joints; any other follows itself.
    return mpOwner && mpOwner->getDTI()->isKindOf(&uModel::DTI) ? static_cast<uModel*>(mpOwner) : nullptr;
}

const void* uScrollCollisionSbc::getConnectJoint() const {
    uModel* model = ConnectEnable ? ownerModel() : nullptr;
    if (!model) return nullptr;
    if (mUseJointIndex) {
        if (JointIndex == NO_JOINT_INDEX || JointIndex >= model->getJointNum()) return nullptr;
        return model->getJoint(JointIndex);
    }
    if (mUseJointNo) return model->getJointByNo(UseJointNo);
    return nullptr;
}

uScrollCollisionSbc::Followed uScrollCollisionSbc::followed() const {
    Followed f{KzMatrix::identity(), KzVector3(0.0f, 0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f, 1.0f)};
    if (const auto* joint = static_cast<const uModel::Joint*>(getConnectJoint())) {
        f.matrix = joint->mWmat;
        f.position = KzVector3(joint->mWmat.m[3][0], joint->mWmat.m[3][1], joint->mWmat.m[3][2], 0.0f);
        f.rotation = joint->mQuat;
    } else if (mpOwner) {
        f.matrix = mpOwner->getWorldMatrix();
        f.position = KzVector3(mpOwner->mPos.x, mpOwner->mPos.y, mpOwner->mPos.z, 0.0f);
        f.rotation = mpOwner->mQuat;
    }
    return f;
}

KzVector3 uScrollCollisionSbc::targetPosition(const Followed& f) const {
    KzVector3 p = f.position;
    if (OffsetMode == OFFSET_WORLD) {
        p = KzVector3(p.x + Offset.x, p.y + Offset.y, p.z + Offset.z, 0.0f);
    } else if (OffsetMode == OFFSET_LOCAL) {
        const KzVector3 r = scrollSbcRotate(f.rotation, Offset);
        p = KzVector3(p.x + r.x, p.y + r.y, p.z + r.z, 0.0f);
    }
    p.w = 0.0f;
    return p;
}

KzMatrix uScrollCollisionSbc::targetMatrix(const Followed& f) const {
    KzMatrix m = f.matrix;
    if (EraseWorldMatrixScale) {
        for (u32 r = 0; r < 3; ++r) {
            const f32 len = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2] +
                                      m.m[r][3] * m.m[r][3]);
            if (len >= kScrollSbcEpsilon)
                for (u32 k = 0; k < 4; ++k) m.m[r][k] /= len;
        }
    }
    if (OffsetMode == OFFSET_WORLD) {
        for (u32 k = 0; k < 3; ++k) m.m[3][k] += (&Offset.x)[k];
    } else if (OffsetMode == OFFSET_LOCAL) {
        for (u32 k = 0; k < 3; ++k) m.m[3][k] += Offset.x * m.m[0][k] + Offset.y * m.m[1][k] + Offset.z * m.m[2][k];
    }
    return m;
}

void uScrollCollisionSbc::reserveReset(sCollision* col) {
    switch (LimitMode) {
    case LIMIT_ALL:
        col->reserveResetSbcAll(SbcHandle);
        break;
    case LIMIT_PART_INDEX:
        col->reserveResetSbcPart(SbcHandle, TargetPartsIndex);
        break;
    case LIMIT_PART_ID: {
        const rCollision* mesh = col->getSbcCollision(SbcHandle);
        for (u32 i = 0; mesh && i < mesh->getPartCount(); ++i)
            if (mesh->getPartId(i) == TargetPartsID) col->reserveResetSbcPart(SbcHandle, i);
        break;
    }
    default:
        break;
    }
}

void uScrollCollisionSbc::reserveMove(sCollision* col, const KzMatrix& m, bool still) {
    switch (LimitMode) {
    case LIMIT_ALL:
        col->reserveMoveSbcAll(SbcHandle, m, still);
        break;
    case LIMIT_PART_INDEX:
        col->reserveMoveSbcPart(SbcHandle, TargetPartsIndex, m, still);
        break;
    case LIMIT_PART_ID:
        col->reserveMoveSbcPartsById(SbcHandle, TargetPartsID, m, still);
        break;
    default:
        break;
    }
}

void uScrollCollisionSbc::followMatrix(sCollision* col, bool ownerMoving) {
    const KzMatrix m = targetMatrix(followed());
    const KzMatrix identity = KzMatrix::identity();
    bool same = true, isIdentity = true;
    for (u32 r = 0; r < 4; ++r) {
        for (u32 k = 0; k < 4; ++k) {
            if (scrollSbcDiffers(m.m[r][k], WMat.m[r][k])) same = false;
            if (m.m[r][k] != identity.m[r][k]) isIdentity = false;
        }
    }
    u8 reset = 1;
    const bool resetToRest = ownerMoving && (!Move || same) && isIdentity;
    if (mFlgNextForceUpdate) reset = mFlgNextForceResetset ? 1 : 0;
    if (resetToRest) {
        reserveReset(col);
    } else if (mFlgNextForceUpdate || !same || reset != mLastReset || (ownerMoving && !Move)) {
        reserveMove(col, m, reset != 0);
    }
    mLastReset = reset;
    Move = ownerMoving;
    WMat = m;
    mFlgNextForceUpdate = false;
}

void uScrollCollisionSbc::followPosture(sCollision* col, bool ownerMoving) {
    const Followed f = followed();
    const KzVector3 p = targetPosition(f);
    const KzVector3& q = f.rotation;
    const bool posChanged = scrollSbcDiffers(p.x, Pos.x) || scrollSbcDiffers(p.y, Pos.y) || scrollSbcDiffers(p.z, Pos.z);
    const bool rotChanged = scrollSbcDiffers(q.x, Qt.x) || scrollSbcDiffers(q.y, Qt.y) || scrollSbcDiffers(q.z, Qt.z) ||
                            scrollSbcDiffers(q.w, Qt.w);
    const bool zero = p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
    const bool unit = q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f;
    u8 reset = 1;
    bool resetToRest = false;
    if (ownerMoving) {
        if (Move && (posChanged || rotChanged)) reset = 0;
        else if (zero && unit) resetToRest = true;
    }
    if (mFlgNextForceUpdate) reset = mFlgNextForceResetset ? 1 : 0;
    if (resetToRest) {
        reserveReset(col);
    } else if (mFlgNextForceUpdate || posChanged || rotChanged || reset != mLastReset || (ownerMoving && !Move)) {
        const f32 quat[4] = {q.x, q.y, q.z, q.w};
        switch (LimitMode) {
        case LIMIT_ALL:
            col->reserveMoveSbcAll(SbcHandle, p, quat, reset != 0);
            break;
        case LIMIT_PART_INDEX:
            col->reserveMoveSbcPart(SbcHandle, TargetPartsIndex, p, quat, reset != 0);
            break;
        case LIMIT_PART_ID:
            col->reserveMoveSbcPartsById(SbcHandle, TargetPartsID, p, quat, reset != 0);
            break;
        default:
            break;
        }
    }
    mLastReset = reset;
    Move = ownerMoving;
    Pos = KzVector3(p.x, p.y, p.z, 0.0f);
    Qt = q;
    mFlgNextForceUpdate = false;
}

void uScrollCollisionSbc::move() {
    if (mAttached && (!mpOwner || mpOwner->getState() == STATE_KILL || mpOwner->getState() == STATE_DYING)) {
        kill();
        return;
    }
    if (!mpOwner) return;
    if (SbcHandle == sCollision::NO_SBC) {
        Move = false;
        return;
    }
    sCollision* col = sCollision::getInstance();
    if (!col) return;
    const bool ownerMoving = mpOwner->isMoveEnable();
    if (!mBorrowedHandle && OwnerMoveSyncEnable && LimitMode <= LIMIT_PART_ID) {
        setTargetActive(col, ownerMoving);
        if (!ownerMoving) {
            Move = false;
            return;
        }
    }
    if (UseJointWorldMatrix) followMatrix(col, ownerMoving);
    else followPosture(col, ownerMoving);
}
