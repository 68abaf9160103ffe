#include "prog/game/chara/uCnsCommon.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/CharaJointMath.h"

KZ_DTI_DEFINE_NO_FACTORY(uCnsJointUnit, uConstraint, 0, 0);
KZ_DTI_DEFINE(uCnsAttachModel, uCnsJointUnit, 0, 0);
KZ_DTI_DEFINE(uCnsGlobalOffset, uCnsJointUnit, 0, 0);
KZ_DTI_DEFINE(uCnsGlobalRotX, uCnsJointUnit, 0, 0);
KZ_DTI_DEFINE(uCnsGlobalRotY, uCnsGlobalRotX, 0, 0);
KZ_DTI_DEFINE(uCnsModelOffset, uCnsJointUnit, 0, 0);
KZ_DTI_DEFINE(uCnsScale, uCnsJointUnit, 0, 0);

namespace {
// The joint's rotation rows (normalised) as a quaternion: by the trace, or
// by the largest diagonal element when the trace is not above 0.
KzVector3 commonQuatOf(const KzMatrix& m) {
    f32 r[3][3];
    for (u32 i = 0; i < 3; ++i) {
        const f32 l = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        for (u32 c = 0; c < 3; ++c) r[i][c] = l > 0.0f ? m.m[i][c] / l : 0.0f;
    }
    const f32 trace = r[0][0] + r[1][1] + r[2][2];
    KzVector3 q;
    if (trace > 0.0f) {
        const f32 s = std::sqrt(trace + 1.0f) * 2.0f;
        q = KzVector3((r[1][2] - r[2][1]) / s, (r[2][0] - r[0][2]) / s, (r[0][1] - r[1][0]) / s, 0.25f * s);
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const f32 s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        q = KzVector3(0.25f * s, (r[0][1] + r[1][0]) / s, (r[2][0] + r[0][2]) / s, (r[1][2] - r[2][1]) / s);
    } else if (r[1][1] > r[2][2]) {
        const f32 s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        q = KzVector3((r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[2][0] - r[0][2]) / s);
    } else {
        const f32 s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
        q = KzVector3((r[2][0] + r[0][2]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[0][1] - r[1][0]) / s);
    }
    return q;
}

KzVector3 commonSlerp(const KzVector3& a, KzVector3 b, f32 t) {
    f32 cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (cosine < 0.0f) {
        cosine = -cosine;
        b = KzVector3(-b.x, -b.y, -b.z, -b.w);
    }
    f32 wa = 1.0f - t, wb = t;
    if (cosine < 0.9999999f) {
        const f32 angle = std::acos(cosine);
        const f32 s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    return KzVector3(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
}

// d = x * model X + y * model Y + z * model Z.
void commonModelVector(const KzMatrix& model, const KzVector3& v, f32 out[4]) {
    for (u32 c = 0; c < 4; ++c) out[c] = v.x * model.m[0][c] + v.y * model.m[1][c] + v.z * model.m[2][c];
}
}  // namespace

// ---- the shared part ----

uCnsJointUnit::~uCnsJointUnit() { uModel::Constraint::detach(this); }

void uCnsJointUnit::init() {
    uConstraint::init();
    onModelAttached();
}

void uCnsJointUnit::onModelAttached() { mAttached = uModel::Constraint::attach(this, mpModel, mJointNo); }

void uCnsJointUnit::onModelDetached() {
    uModel::Constraint::detach(this);
    mAttached = false;
}

// ---- hanging on another model ----

void uCnsAttachModel::setup(uModel* model, u32 jointNo, uModel* target, u32 targetJointNo, const KzVector3& offset,
                            const KzVector3& rotation) {
    bindModel(model);
    mJointNo = jointNo;
    mpTarget = target;
    mTargetJointNo = targetJointNo;
    mOffset = offset;
    mRotation = rotation;
    mAttached = true;
}

void uCnsAttachModel::solve(uModel::Joint* joint, uModel*) {
    if (!active() || !joint || !mpTarget) return;
    const uModel::Joint* target = mpTarget->getJointByNo(mTargetJointNo);
    if (!target) return;
    const f32 sx = std::sin(mRotation.x), cx = std::cos(mRotation.x);
    const f32 sy = std::sin(mRotation.y), cy = std::cos(mRotation.y);
    const f32 sz = std::sin(mRotation.z), cz = std::cos(mRotation.z);
    KzMatrix local = KzMatrix::identity();
    local.m[0][0] = cy * cz + sx * sy * sz, local.m[0][1] = cx * sz, local.m[0][2] = sx * cy * sz - sy * cz;
    local.m[1][0] = sx * sy * cz - cy * sz, local.m[1][1] = cx * cz, local.m[1][2] = sx * cy * cz + sy * sz;
    local.m[2][0] = cx * sy, local.m[2][1] = -sx, local.m[2][2] = cx * cy;
    local.m[3][0] = mOffset.x, local.m[3][1] = mOffset.y, local.m[3][2] = mOffset.z;
    const KzMatrix world = local * target->mWmat;
    if (mBlendWeight >= 1.0f) {
        joint->mWmat = world;
        return;
    }
    const KzVector3 q = commonSlerp(commonQuatOf(joint->mWmat), commonQuatOf(world), mBlendWeight);
    const f32 l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    KzMatrix out = nCharaJoint::quatMatrix(q.x / l, q.y / l, q.z / l, q.w / l);
    for (u32 c = 0; c < 3; ++c)
        out.m[3][c] = joint->mWmat.m[3][c] + (world.m[3][c] - joint->mWmat.m[3][c]) * mBlendWeight;
    out.m[3][3] = 1.0f;
    joint->mWmat = out;
}

// ---- shift along the model's axes ----

void uCnsGlobalOffset::createProperty(KzPropertyList* list) {
    uConstraint::createProperty(list);
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
    list->add(KzProperty::field("mOffset", 0, this, &mOffset));
}

void uCnsGlobalOffset::solve(uModel::Joint* joint, uModel* model) {
    if (!active() || !joint || !model) return;
    f32 d[4];
    commonModelVector(model->getWorldMatrix(), mOffset, d);
    const f32 w = mBlendWeight < 1.0f ? mBlendWeight : 1.0f;
    for (u32 c = 0; c < 4; ++c) joint->mWmat.m[3][c] += d[c] * w;
}

// ---- turn about the model's X or Y axis ----

void uCnsGlobalRotX::createProperty(KzPropertyList* list) {
    uConstraint::createProperty(list);
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
    list->add(KzProperty::field(angleName(), 0, this, &mRotate));
}

void uCnsGlobalRotX::setup(uModel* model, u32 jointNo) {
    bindModel(model);
    mJointNo = jointNo;
}

void uCnsGlobalRotX::solve(uModel::Joint* joint, uModel* model) {
    if (!active() || !joint || !model) return;
    const f32* a = model->getWorldMatrix().m[axisRow()];
    nCharaJoint::turnAxes(joint->mWmat, nCharaJoint::axisRotation(a[0], a[1], a[2], mRotate * mBlendWeight));
}

// ---- shift and turn with an axis order ----

void uCnsModelOffset::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    list->add(P::field("mJointNo", 0, this, &mJointNo));
    list->add(P::field("mOffset", 0, this, &mOffset));
    list->add(P::field("mRotate", 0, this, &mRotate));
    list->add(P::accessor<P::TYPE_S32, &uCnsModelOffset::getRotOrder, &uCnsModelOffset::setRotOrder>(
        "mRotOrder", P::ATTR_ACCESSOR, this));
}

void uCnsModelOffset::solve(uModel::Joint* joint, uModel* model) {
    if (!active() || !joint || !model) return;
    const KzMatrix& m = model->getWorldMatrix();
    const KzVector3 axis[3] = {
        nCharaJoint::axisQuat(m.m[0][0], m.m[0][1], m.m[0][2], mRotate.x),
        nCharaJoint::axisQuat(m.m[1][0], m.m[1][1], m.m[1][2], mRotate.y),
        nCharaJoint::axisQuat(m.m[2][0], m.m[2][1], m.m[2][2], mRotate.z),
    };
    static const u8 kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const u8* order = kOrders[mRotOrder >= 0 && mRotOrder < 6 ? mRotOrder : 0];
    KzVector3 q = nCharaJoint::quatThen(nCharaJoint::quatThen(axis[order[0]], axis[order[1]]), axis[order[2]]);
    if (q.w < 0.0f) q = KzVector3(-q.x, -q.y, -q.z, -q.w);
    const f32 w = mBlendWeight;
    KzVector3 b(q.x * w, q.y * w, q.z * w, 1.0f - w + q.w * w);
    const f32 l = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w);
    if (l > 0.0f) b = KzVector3(b.x / l, b.y / l, b.z / l, b.w / l);
    nCharaJoint::turnAxes(joint->mWmat, nCharaJoint::quatMatrix(b.x, b.y, b.z, b.w));
    f32 d[4];
    commonModelVector(m, mOffset, d);
    for (u32 c = 0; c < 3; ++c) joint->mWmat.m[3][c] += d[c] * w;
}

// ---- scale ----

void uCnsScale::createProperty(KzPropertyList* list) {
    uConstraint::createProperty(list);
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
    list->add(KzProperty::field("mScale", 0, this, &mScale));
}

void uCnsScale::solve(uModel::Joint* joint, uModel*) {
    if (!active() || !joint) return;
    const f32 f = (mScale - 1.0f) * mBlendWeight + 1.0f;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) joint->mWmat.m[r][c] *= f;
}
