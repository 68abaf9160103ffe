#include "engine/unit/uCoord.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCoord, cUnit, 0, 0);

KzMatrix quaternionToMatrix(const KzVector3& q) {
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[0][1] = 2.0f * (x * y + w * z);
    m.m[0][2] = 2.0f * (x * z - w * y);
    m.m[1][0] = 2.0f * (x * y - w * z);
    m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m.m[1][2] = 2.0f * (y * z + w * x);
    m.m[2][0] = 2.0f * (x * z + w * y);
    m.m[2][1] = 2.0f * (y * z - w * x);
    m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    return m;
}

KzVector3 matrixToQuaternion(const KzMatrix& mat) {
    const auto& m = mat.m;
    KzVector3 q;
    const f32 trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const f32 s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const f32 s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;  // 4x
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] > m[2][2]) {
        const f32 s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;  // 4y
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const f32 s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;  // 4z
        q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
    }
    if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
    return q;
}

uCoord::uCoord() = default;
uCoord::~uCoord() = default;

void uCoord::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Coord"));
    list->add(P::field("mPos", P::ATTR_CONFIG_ALSO, this, &mPos));
    list->add(P::accessor<P::TYPE_VECTOR3, &uCoord::getAngleProperty, &uCoord::setAngleProperty>("mAngle",
                                                                                                 P::ATTR_NOSAVE, this));
    list->add(P::field("mScale", P::ATTR_CONFIG_ALSO, this, &mScale));
    list->add(P::field("mQuat", P::TYPE_QUATERNION, P::ATTR_CONFIG_ALSO, this, &mQuat));
    list->add(P::accessor<P::TYPE_U32, &uCoord::getParentFlagsProperty, &uCoord::setParentFlagsProperty>(
        "mParentFlags", 0, this));
    list->add(P::accessor<P::TYPE_U32, &uCoord::getOrderProperty, &uCoord::setOrderProperty>("mOrder", 0, this));
    list->add(P::field("mParentNo", 0, this, &mParentNo));
    list->add(P::field("mpParent", P::ATTR_REFERENCE, this, &mpParent));
    list->add(P::groupEnd());
}

void uCoord::shiftPosition(const KzVector3* offset, u32) {
    if (!offset) return;
    mWorldMatrix.m[3][0] += offset->x;
    mWorldMatrix.m[3][1] += offset->y;
    mWorldMatrix.m[3][2] += offset->z;
    if (!mpParent) mPos += *offset;
}

void uCoord::setParent(uCoord* parent, s32 jointNo) {
    mpParent = parent;
    mParentNo = jointNo;
}

void uCoord::updateLocalMatrix() {
    mLocalMatrix = quaternionToMatrix(mQuat);
    mLocalMatrix.m[3][0] = mPos.x;
    mLocalMatrix.m[3][1] = mPos.y;
    mLocalMatrix.m[3][2] = mPos.z;
    mLocalMatrix.m[3][3] = 1.0f;
}

void uCoord::updateWorldMatrix() {
    // A parent on its way out is let go before the unit system deletes it.
    if (mpParent && mpParent->getState() != STATE_NEW && mpParent->getState() != STATE_ACTIVE) mpParent = nullptr;
    if (!mpParent) {
        mWorldMatrix = mLocalMatrix;
    } else {
        const KzMatrix* parent = mParentNo < 0 ? &mpParent->mWorldMatrix : mpParent->getJointMatrix(mParentNo);
        mWorldMatrix = mLocalMatrix * *parent;
        auto& m = mWorldMatrix.m;
        switch (mParentFlags) {
            case PARENT_POSITION:
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
                }
                break;
            case PARENT_NO_SCALE:
                for (int r = 0; r < 3; ++r) {
                    const f32 len = std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
                    if (len < 1.1920929e-7f) continue;
                    for (int c = 0; c < 3; ++c) m[r][c] /= len;
                }
                break;
            case PARENT_NO_ROTATION:
                for (int r = 0; r < 3; ++r) {
                    const f32 len = std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
                    for (int c = 0; c < 3; ++c) m[r][c] = r == c ? len : 0.0f;
                }
                break;
            default:
                break;
        }
    }
    const f32 scale[3] = {mScale.x, mScale.y, mScale.z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) mWorldMatrix.m[r][c] *= scale[r];
    }
}

KzMatrix* uCoord::getJointMatrix(s32) { return &mWorldMatrix; }

KzVector3 uCoord::getAngle() const {
    KzVector3 angles{0.0f, 0.0f, 0.0f, 0.0f};
    quaternionToMatrix(mQuat).getEulerAngles(mOrder, angles);
    return angles;
}

void uCoord::setAngle(const KzVector3& angles) {
    KzMatrix rotation;
    rotation.setRotation(mOrder, angles);  // identity for an unknown order
    mQuat = matrixToQuaternion(rotation);
}

void uCoord::setAngleY(f32 y) {
    KzVector3 angles = getAngle();
    angles.y = y;
    setAngle(angles);
}

KzVector3 uCoord::getWorldPos() const {
    return {mWorldMatrix.m[3][0], mWorldMatrix.m[3][1], mWorldMatrix.m[3][2], 0.0f};
}
