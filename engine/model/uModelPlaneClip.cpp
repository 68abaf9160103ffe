#include "engine/model/uModelPlaneClip.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uModelPlaneClip, uModel, 0, 0);

void uModelPlaneClip::createProperty(KzPropertyList* list) {
    uModel::createProperty(list);
    using P = KzProperty;
    list->add(P::group("ClipPlane", 0x6));
    list->add(P::field("mEnableClip", 0, this, &mEnableClip));
    list->add(P::accessor<P::TYPE_VECTOR3, &uModelPlaneClip::getPlaneNormalProperty,
                          &uModelPlaneClip::setPlaneNormalProperty>("mPlaneNormal", 0, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &uModelPlaneClip::getPlaneOffsetProperty,
                          &uModelPlaneClip::setPlaneOffsetProperty>("mPlaneOffset", 0, this));
    list->add(P::groupEnd());
}

void uModelPlaneClip::setPlaneNormal(const KzVector3& normal) {
    const f32 length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length >= 1.1920929e-7f) {
        const f32 inv = 1.0f / length;
        mPlaneNormal = KzVector3(normal.x * inv, normal.y * inv, normal.z * inv, 0.0f);
    } else {
        mPlaneNormal = KzVector3(normal.x, normal.y, normal.z, 0.0f);
    }
}

void uModelPlaneClip::setPlaneOffset(const KzVector3& offset) {
    mPlaneOffset = KzVector3(offset.x, offset.y, offset.z, 0.0f);
    followUnit();
}

void uModelPlaneClip::followUnit() {
    const KzMatrix& world = getWorldMatrix();
    const f32 px = world.m[3][0] + mPlaneOffset.x;
    const f32 py = world.m[3][1] + mPlaneOffset.y;
    const f32 pz = world.m[3][2] + mPlaneOffset.z;
    mPlaneD = -(mPlaneNormal.x * px + mPlaneNormal.y * py + mPlaneNormal.z * pz);
}

void uModelPlaneClip::move() {
    uModel::move();
    if (mEnableClip) followUnit();
}
