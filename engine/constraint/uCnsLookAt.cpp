// The look-at constraint.
#include "engine/constraint/uCnsLookAt.h"

#include "engine/constraint/CnsBind.h"
#include "engine/constraint/CnsMath.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsLookAt, uConstraint, 0, 0);

namespace {
constexpr u32 kLookAtDirBits[6] = {0x10, 0x20, 0x40, 0x90, 0xA0, 0xC0};
constexpr u32 kLookAtUpBits[6] = {0x001, 0x102, 0x204, 0x009, 0x10A, 0x20C};
constexpr f32 kLookAtMinCrossSq = 0.1f;

KzVector3 lookAtRow(const KzMatrix& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }

// 0 X, 1 Y, 2 Z from an axis nibble's low bits; 3 for none.
u32 lookAtAxisIndex(u32 nibble) {
    switch (nibble & 7) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        default: return 3;
    }
}
}  // namespace

uCnsLookAt::uCnsLookAt() = default;

uCnsLookAt::~uCnsLookAt() {
    onModelDetached();
    cnsReleaseResource(mpCnsLookAtRes);
}

void uCnsLookAt::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpCnsLookAtRes", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsLookAt::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsLookAt::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_S32, &uCnsLookAt::getJointProperty, &uCnsLookAt::setJointProperty>("Joint", 0, this));
    list->add(P::group("Direction"));
    list->add(P::accessor<P::TYPE_U8, &uCnsLookAt::getDirProperty, &uCnsLookAt::setDirProperty>("mDir", 0, this));
    list->add(P::accessor<P::TYPE_U8, &uCnsLookAt::getUpProperty, &uCnsLookAt::setUpProperty>("mUp", 0, this));
    list->add(P::groupEnd());
    list->add(P::group("Target"));
    KzProperty* model = list->add(
        P::accessor<P::TYPE_CLASSREF, &uCnsLookAt::getTargetModelObject, &uCnsLookAt::setTargetModelObject>(
            "mpTargetModel", 0x0090, this));
    if (model) model->mpClass = &uModel::DTI;
    list->add(P::accessor<P::TYPE_S32, &uCnsLookAt::getTargetJointProperty, &uCnsLookAt::setTargetJointProperty>(
        "mpTargetJoint", 0, this));
    list->add(P::field("mTargetPos", 0, this, &mTargetPos));
    list->add(P::accessor<P::TYPE_VECTOR3, &uCnsLookAt::getTargetWPosProperty, &uCnsLookAt::setTargetWPosProperty>(
        "TargetWPos", 0x0082, this));
    list->add(P::groupEnd());
}

void uCnsLookAt::setDir(u32 dir) {
    mDir = static_cast<u8>(dir);
    if (dir < 6) mAxisCode = (mAxisCode & 0xF0F) | kLookAtDirBits[dir];
}

void uCnsLookAt::setUp(u32 up) {
    mUp = static_cast<u8>(up);
    if (up < 6) mAxisCode = (mAxisCode & 0x0F0) | kLookAtUpBits[up];
}

void uCnsLookAt::setJoint(u32 jointNo) {
    if (!uModel::isValidJointNo(mpModel, jointNo)) return;
    mJointNo = static_cast<u8>(jointNo);
    onModelAttached();
}

void uCnsLookAt::bindJoints(uModel::Joint* joints, u32 count) {
    if (joints && count) setJoint(joints[0].mNo);
}

void uCnsLookAt::onModelAttached() { uModel::Constraint::attach(this, mpModel, mJointNo); }
void uCnsLookAt::onModelDetached() { uModel::Constraint::detach(this); }

void uCnsLookAt::applyResource(cResource* resource) {
    if (!cnsBindResource(mpCnsLookAtRes, resource)) return;
    uConstraint::applyResource(resource);
    const rCnsLookAt::Data& d = mpCnsLookAtRes->mData;
    setDir(d.dir);
    setUp(d.up);
    if (uModel::isValidJointNo(mpModel, d.jointNo)) {
        mJointNo = d.jointNo;
        onModelAttached();
    }
    mTargetJointNo = d.targetJointNo;
    mTargetPos = KzVector3(d.targetPos[0], d.targetPos[1], d.targetPos[2], 0.0f);
}

void uCnsLookAt::move() {
    if (mTargetModel) {
        const u32 state = mTargetModel->getState();
        if (state != STATE_NEW && state != STATE_ACTIVE) mTargetModel = nullptr;
    }
    uConstraint::move();
}

void uCnsLookAt::shiftPosition(const KzVector3* offset, u32) {
    if (offset && !getTargetModel()) mTargetPos = mTargetPos + *offset;
}

uModel::Joint* uCnsLookAt::getDependJoint(u32) { return nCnsMath::jointByNo(getTargetModel(), mTargetJointNo); }

const KzMatrix& uCnsLookAt::targetSpace() const {
    uModel* model = getTargetModel();
    if (const uModel::Joint* j = nCnsMath::jointByNo(model, mTargetJointNo)) return j->mWmat;
    return *model->getJointMatrix(-1);
}

KzVector3 uCnsLookAt::getTargetWPos() const {
    if (!getTargetModel()) return mTargetPos;
    const KzMatrix& t = targetSpace();
    const KzVector3 p = lookAtRow(t, 0) * mTargetPos.x + lookAtRow(t, 1) * mTargetPos.y +
                        lookAtRow(t, 2) * mTargetPos.z + lookAtRow(t, 3);
    return {p.x, p.y, p.z, 0.0f};
}

void uCnsLookAt::setTargetWPos(const KzVector3& position) {
    if (!getTargetModel()) {
        mTargetPos = KzVector3(position.x, position.y, position.z, 0.0f);
        return;
    }
    const KzMatrix& t = targetSpace();
    const KzVector3 d = position - lookAtRow(t, 3);
    mTargetPos = KzVector3(d.dot(lookAtRow(t, 0)), d.dot(lookAtRow(t, 1)), d.dot(lookAtRow(t, 2)), 0.0f);
}

void uCnsLookAt::solve(uModel::Joint* joint, uModel*) {
    if (!mEnable || !joint) return;
    KzVector3 s = mTargetPos;
    if (uModel* target = getTargetModel()) {
        const uModel::Joint* tj = nCnsMath::jointByNo(target, mTargetJointNo);
        if (mTargetJointNo == 255 || !tj) {
            s = mTargetPos + lookAtRow(*target->getJointMatrix(-1), 3);
        } else {
            const KzMatrix& t = tj->mWmat;
            const f32 x = mTargetPos.x, y = mTargetPos.y, z = mTargetPos.z;
            const f32 h = x * t.m[0][3] + y * t.m[1][3] + z * t.m[2][3] + t.m[3][3];
            const f32 r = h == 0.0f ? 0.0f : 1.0f / h;
            s = (lookAtRow(t, 0) * x + lookAtRow(t, 1) * y + lookAtRow(t, 2) * z + lookAtRow(t, 3)) * r;
        }
    }
    mSolvedTargetPos = KzVector3(s.x, s.y, s.z, 0.0f);

    KzMatrix& j = joint->mWmat;
    const u32 upNibble = mAxisCode & 0xF;
    const u32 dirNibble = (mAxisCode >> 4) & 0xF;
    const u32 upRow = (mAxisCode >> 8) & 0xF;
    const u32 dirAxis = lookAtAxisIndex(dirNibble), upAxis = lookAtAxisIndex(upNibble);
    // Both on one axis, or no axis: no frame to build, the joint keeps its pose.
    if (dirAxis == 3 || upAxis == 3 || dirAxis == upAxis || upRow > 2) return;
    KzVector3 u = lookAtRow(j, upRow);
    if (upNibble & 8) u = -u;
    const KzVector3 pos = lookAtRow(j, 3);
    const KzVector3 d = (dirNibble & 8) ? pos - s : s - pos;
    if (d.cross(u).lengthSq() < kLookAtMinCrossSq) return;

    KzMatrix m = j;
    const KzVector3 position(j.m[3][0], j.m[3][1], j.m[3][2], j.m[3][3]);
    switch (dirAxis * 3 + upAxis) {
        case 0 * 3 + 1: m.setAimXY(d, u, position); break;
        case 0 * 3 + 2: m.setAimXZ(d, u, position); break;
        case 1 * 3 + 0: m.setAimYX(d, u, position); break;
        case 1 * 3 + 2: m.setAimYZ(d, u, position); break;
        case 2 * 3 + 0: m.setAimZX(d, u, position); break;
        default: m.setAimZY(d, u, position); break;
    }
    for (u32 r = 0; r < 4; ++r) m.m[3][r] = j.m[3][r];
    for (u32 r = 0; r < 3; ++r) nCnsMath::scaleRow(m, r, nCnsMath::rowLength(j, r));
    if (mBlendWeight == 1.0f) {
        j = m;
    } else {
        j = nCnsMath::blend(m, j, mBlendWeight);
    }
}
