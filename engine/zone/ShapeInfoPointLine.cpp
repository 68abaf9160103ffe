#include "engine/zone/ShapeInfoPointLine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeometry.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(ShapeInfoPoint, "nZone::ShapeInfoPoint", ShapeInfoBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ShapeInfoLine, "nZone::ShapeInfoLine", ShapeInfoBase, 0, 0, true);

namespace {

// The parallel tolerance of the segment-segment distance.
constexpr f32 kPointLineParallel = 0.001f;

KzVector3 pointLineXYZ(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

KzVector3 pointLineUnitOrAsIs(const KzVector3& v) {
    const f32 len = v.length();
    return len < ZONE_POINT_TOLERANCE ? v : v * (1.0f / len);
}

}  // namespace

// ---- point --------------------------------------------------------------------------------------

void ShapeInfoPoint::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    ShapeInfoBase::createProperty(list);
    list->add(P::group("Shape", 0x0006));
    list->add(P::field("mPos", 0, this, &mPos));
    list->add(P::groupEnd());
}

bool ShapeInfoPoint::copyFrom(const ShapeInfoBase* src) {
    mDecay = src->mDecay;
    mPos = static_cast<const ShapeInfoPoint*>(src)->mPos;
    return true;
}

bool ShapeInfoPoint::isHitPoint(const KzVector3& p) const {
    return (mPos - pointLineXYZ(p)).lengthSq() < ZONE_POINT_TOLERANCE;
}

bool ShapeInfoPoint::isHitSegment(const KzLineSegment& seg) const {
    return sqDistanceSegmentPoint(seg, mPos, nullptr) < ZONE_POINT_TOLERANCE;
}

bool ShapeInfoPoint::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && geometry->isHitPoint(mPos);
}

bool ShapeInfoPoint::isHitAABB(const KzAABB& box) const {
    return box.minpos.x <= mPos.x && mPos.x <= box.maxpos.x && box.minpos.y <= mPos.y && mPos.y <= box.maxpos.y &&
           box.minpos.z <= mPos.z && mPos.z <= box.maxpos.z;
}

bool ShapeInfoPoint::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    const KzVector3 offset = pointLineXYZ(p) - mPos;
    const f32 distance = offset.length();
    out->point = pointLineXYZ(mPos);
    out->normal = pointLineUnitOrAsIs(offset);
    out->distance = distance;
    out->param = 0.0f;
    out->hit = distance < ZONE_POINT_TOLERANCE ? 1 : 0;
    return out->hit != 0;
}

void ShapeInfoPoint::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    mPos = readVector(reader);
}

void ShapeInfoPoint::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    writeVector(writer, mPos);
}

KzAABB ShapeInfoPoint::getAABB() const {
    const KzVector3 one(1.0f, 1.0f, 1.0f);
    return KzAABB{mPos - one, mPos + one};
}

void ShapeInfoPoint::setCenterPos(const KzVector3& pos) { mPos = pointLineXYZ(pos); }

void ShapeInfoPoint::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    static_cast<ShapeInfoPoint*>(target)->mPos = mPos + v;
}

void ShapeInfoPoint::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    static_cast<ShapeInfoPoint*>(target)->mPos = m.transformPoint(KzVector3(mPos.x, mPos.y, mPos.z, 1.0f));
}

// ---- line ---------------------------------------------------------------------------------------

ShapeInfoLine::ShapeInfoLine() : mSegment{KzVector3(-50.0f, 0.0f, 0.0f), KzVector3(50.0f, 0.0f, 0.0f)} {}

void ShapeInfoLine::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    ShapeInfoBase::createProperty(list);
    list->add(P::group("Shape", 0x0006));
    list->add(P::field("Position0", 0, this, &mSegment.p0));
    list->add(P::field("Position1", 0, this, &mSegment.p1));
    list->add(P::groupEnd());
}

bool ShapeInfoLine::copyFrom(const ShapeInfoBase* src) {
    mDecay = src->mDecay;
    mSegment = static_cast<const ShapeInfoLine*>(src)->mSegment;
    return true;
}

bool ShapeInfoLine::isHitPoint(const KzVector3& p) const {
    return sqDistanceSegmentPoint(mSegment, pointLineXYZ(p), nullptr) < ZONE_POINT_TOLERANCE;
}

bool ShapeInfoLine::isHitSegment(const KzLineSegment& seg) const {
    return sqDistanceSegmentSegment(mSegment, seg, nullptr, nullptr, kPointLineParallel) < ZONE_POINT_TOLERANCE;
}

bool ShapeInfoLine::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && geometry->isHitLineSegment(mSegment);
}

bool ShapeInfoLine::isHitAABB(const KzAABB& box) const { return isHitAABBLineSegment(box, mSegment); }

bool ShapeInfoLine::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    KzVector3 offset;
    KzVector3 closest;
    f32 t = 0.0f;
    const f32 d2 = closestPointSegmentPoint(mSegment, pointLineXYZ(p), &offset, &closest, &t);
    out->point = closest;
    out->normal = pointLineUnitOrAsIs(offset);
    out->distance = std::sqrt(d2);
    out->param = 0.0f;
    out->hit = d2 < ZONE_POINT_TOLERANCE ? 1 : 0;
    return out->hit != 0;
}

void ShapeInfoLine::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    mSegment.p0 = readVector(reader);
    mSegment.p1 = readVector(reader);
}

void ShapeInfoLine::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    writeVector(writer, mSegment.p0);
    writeVector(writer, mSegment.p1);
}

KzAABB ShapeInfoLine::getAABB() const {
    const KzVector3& a = mSegment.p0;
    const KzVector3& b = mSegment.p1;
    return KzAABB{KzVector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                  KzVector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))};
}

KzSphere ShapeInfoLine::getBoundingSphere() const {
    const KzVector3 m = getCenterPos();
    return KzSphere{KzVector3(m.x, m.y, m.z, (mSegment.p1 - mSegment.p0).length() * 0.5f)};
}

KzVector3 ShapeInfoLine::getCenterPos() const { return mSegment.p0 + (mSegment.p1 - mSegment.p0) * 0.5f; }

void ShapeInfoLine::setCenterPos(const KzVector3& pos) { translate(pointLineXYZ(pos) - getCenterPos()); }

void ShapeInfoLine::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    auto* t = static_cast<ShapeInfoLine*>(target);
    t->mSegment = KzLineSegment{mSegment.p0 + v, mSegment.p1 + v};
}

void ShapeInfoLine::rotateTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 mid = getCenterPos();
    const KzVector3 d = mSegment.p0 - mid;
    const KzVector3 h(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                      d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                      d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
    static_cast<ShapeInfoLine*>(target)->mSegment = KzLineSegment{mid + h, mid - h};
}

void ShapeInfoLine::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 a = m.transformPoint(KzVector3(mSegment.p0.x, mSegment.p0.y, mSegment.p0.z, 1.0f));
    const KzVector3 b = m.transformPoint(KzVector3(mSegment.p1.x, mSegment.p1.y, mSegment.p1.z, 1.0f));
    static_cast<ShapeInfoLine*>(target)->mSegment = KzLineSegment{a, b};
}

}  // namespace nZone
