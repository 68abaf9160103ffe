#include "engine/zone/ShapeInfoBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(ShapeInfoBase, "nZone::ShapeInfoBase", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ShapeInfoGlobal, "nZone::ShapeInfoGlobal", ShapeInfoBase, 0, 0, true);

void ShapeInfoBase::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::group("Common", 0x0006));
    list->add(P::field("mIsNativeData", P::ATTR_READONLY, this, &mIsNativeData));
    list->add(P::accessor<P::TYPE_VECTOR3, &ShapeInfoBase::getCenterPosProperty, &ShapeInfoBase::setCenterPosProperty>(
        "CenterPos", 0x0082, this));
    list->add(P::field("mDecay", 0, this, &mDecay));
    list->add(P::groupEnd());
}

bool ShapeInfoBase::copyFrom(const ShapeInfoBase* src) {
    mDecay = src->mDecay;
    return true;
}

void ShapeInfoBase::shiftPosition(const KzVector3&) {}
u32 ShapeInfoBase::getShapeType() const { return SHAPE_BASE; }
bool ShapeInfoBase::isHitPoint(const KzVector3&) const { return false; }
bool ShapeInfoBase::isHitSegment(const KzLineSegment&) const { return false; }
bool ShapeInfoBase::isHitGeometry(const KzGeometry*) const { return false; }
bool ShapeInfoBase::isHitAABB(const KzAABB&) const { return false; }
bool ShapeInfoBase::calcContactPoint(const KzVector3&, ClosestPointResult*) const { return false; }

void ShapeInfoBase::read(KzBufferedReader* reader) {
    mDecay = reader->readF32();
    mIsNativeData = reader->readU8() == 1;
}

void ShapeInfoBase::write(KzBufferedWriter* writer) const {
    writer->writeF32(mDecay);
    writer->writeU8(mIsNativeData ? 1 : 0);
}

bool ShapeInfoBase::hasAABB() const { return false; }
KzAABB ShapeInfoBase::getAABB() const {
    return KzAABB{KzVector3(-50.0f, 0.0f, -50.0f), KzVector3(50.0f, 100.0f, 50.0f)};
}
bool ShapeInfoBase::hasBoundingSphere() const { return false; }
KzSphere ShapeInfoBase::getBoundingSphere() const { return KzSphere{KzVector3(0.0f, 50.0f, 0.0f, 50.0f)}; }
KzVector3 ShapeInfoBase::getCenterPos() const { return KzVector3(0.0f, 50.0f, 0.0f); }
void ShapeInfoBase::setCenterPos(const KzVector3&) {}
void ShapeInfoBase::translateTo(ShapeInfoBase*, const KzVector3&) const {}
void ShapeInfoBase::translate(const KzVector3&) {}
void ShapeInfoBase::rotateTo(ShapeInfoBase*, const KzMatrix&) const {}
void ShapeInfoBase::rotate(const KzMatrix&) {}

void ShapeInfoBase::rotateEulerTo(ShapeInfoBase* target, const KzVector3& angles) const {
    rotateTo(target, eulerMatrix(angles, KzVector3(0.0f, 0.0f, 0.0f)));
}
void ShapeInfoBase::rotateEuler(const KzVector3& angles) { rotate(eulerMatrix(angles, KzVector3(0.0f, 0.0f, 0.0f))); }
void ShapeInfoBase::transformTo(ShapeInfoBase*, const KzMatrix&) const {}
void ShapeInfoBase::transform(const KzMatrix&) {}
void ShapeInfoBase::transformEulerTo(ShapeInfoBase* target, const KzVector3& angles,
                                     const KzVector3& translation) const {
    transformTo(target, eulerMatrix(angles, translation));
}
void ShapeInfoBase::transformEuler(const KzVector3& angles, const KzVector3& translation) {
    transform(eulerMatrix(angles, translation));
}
void ShapeInfoBase::transformQuaternionTo(ShapeInfoBase* target, const KzVector3& quaternion,
                                          const KzVector3& translation) const {
    transformTo(target, quaternionMatrix(quaternion, translation));
}
void ShapeInfoBase::transformQuaternion(const KzVector3& quaternion, const KzVector3& translation) {
    transform(quaternionMatrix(quaternion, translation));
}
f32 ShapeInfoBase::getDecayRate(const KzVector3&) const { return 0.0f; }

KzMatrix ShapeInfoBase::eulerMatrix(const KzVector3& a, const KzVector3& t) {
    const f32 cx = std::cos(a.x), sx = std::sin(a.x);
    const f32 cy = std::cos(a.y), sy = std::sin(a.y);
    const f32 cz = std::cos(a.z), sz = std::sin(a.z);
    KzMatrix m;
    const f32 rows[4][4] = {
        {cy * cz, cy * sz, -sy, 0.0f},
        {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0f},
        {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0f},
        {t.x, t.y, t.z, 1.0f},
    };
    std::memcpy(m.m, rows, sizeof(rows));
    return m;
}

KzMatrix ShapeInfoBase::quaternionMatrix(const KzVector3& q, const KzVector3& t) {
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    KzMatrix m;
    const f32 rows[4][4] = {
        {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * w * z, 2.0f * x * z - 2.0f * w * y, 0.0f},
        {2.0f * x * y - 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z + 2.0f * w * x, 0.0f},
        {2.0f * x * z + 2.0f * w * y, 2.0f * y * z - 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y, 0.0f},
        {t.x, t.y, t.z, 1.0f},
    };
    std::memcpy(m.m, rows, sizeof(rows));
    return m;
}

f32 ShapeInfoBase::transformScale(const KzMatrix& m) {
    f32 best = 0.0f;
    for (u32 r = 0; r < 3; ++r) {
        const f32* row = m.m[r];
        best = std::max(best, row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3]);
    }
    return std::sqrt(best);
}

bool ShapeInfoBase::decayWithoutFade(const KzVector3& p, f32* rate) const {
    if (mDecay < 1.0f) return false;
    *rate = isHitPoint(p) ? 1.0f : 0.0f;
    return true;
}

void ShapeInfoBase::readBlock(KzBufferedReader* reader, void* dst, u32 n) {
    std::memset(dst, 0, n);
    reader->read(dst, n);
}

KzVector3 ShapeInfoBase::readVector(KzBufferedReader* reader) {
    KzVector3 v;
    readBlock(reader, &v, sizeof(v));
    return v;
}

void ShapeInfoBase::writeVector(KzBufferedWriter* writer, const KzVector3& v) { writer->write(&v, sizeof(v)); }

bool ShapeInfoGlobal::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    out->point = KzVector3(p.x, p.y, p.z);
    out->normal = KzVector3(0.0f, 0.0f, 0.0f);
    out->distance = 0.0f;
    out->param = 0.0f;
    out->hit = 1;
    return true;
}

}  // namespace nZone
