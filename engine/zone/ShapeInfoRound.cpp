#include "engine/zone/ShapeInfoRound.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeometry.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(ShapeInfoSphere, "nZone::ShapeInfoSphere", ShapeInfoBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ShapeInfoCapsule, "nZone::ShapeInfoCapsule", ShapeInfoBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ShapeInfoCylinder, "nZone::ShapeInfoCylinder", ShapeInfoBase, 0, 0, true);

namespace {

KzVector3 zoneRoundPoint(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }
KzVector3 zoneRoundTransform(const KzMatrix& m, const KzVector3& p) {
    return m.transformPoint(KzVector3(p.x, p.y, p.z, 1.0f));
}

// The linear fade between a core of radius |k| and the border at |r|, for a
// point at squared distance d2 from the centre or axis.
f32 zoneRoundFade(f32 d2, f32 r, f32 k) {
    if (d2 >= r * r) return 0.0f;
    if (d2 <= k * k) return 1.0f;
    const f32 outer = std::sqrt(r * r);
    const f32 inner = std::sqrt(k * k);
    return 1.0f - (std::sqrt(d2) - inner) / (outer - inner);
}

}  // namespace

// ---- sphere -----------------------------------------------------------------------------------

ShapeInfoSphere::ShapeInfoSphere() : mSphere{KzVector3(0.0f, 50.0f, 0.0f, 50.0f)} {}

void ShapeInfoSphere::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    ShapeInfoBase::createProperty(list);
    list->add(P::group("Shape", 0x0006));
    list->add(P::field("mSphere", 0, this, &mSphere));
    list->add(P::groupEnd());
}

bool ShapeInfoSphere::copyFrom(const ShapeInfoBase* src) {
    const auto* s = static_cast<const ShapeInfoSphere*>(src);
    mDecay = s->mDecay;
    mSphere = s->mSphere;
    return true;
}

bool ShapeInfoSphere::isHitPoint(const KzVector3& p) const {
    const f32 r = mSphere.radius();
    return (zoneRoundPoint(p) - getCenterPos()).lengthSq() <= r * r;
}
bool ShapeInfoSphere::isHitSegment(const KzLineSegment& seg) const { return isHitSphereLineSegment(mSphere, seg); }
bool ShapeInfoSphere::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && geometry->isHitSphere(mSphere);
}
bool ShapeInfoSphere::isHitAABB(const KzAABB& box) const { return isHitAABBSphere(box, mSphere); }
bool ShapeInfoSphere::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    return calcContactSpherePoint(mSphere, p, out);
}

void ShapeInfoSphere::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    mSphere.pos = readVector(reader);
}

void ShapeInfoSphere::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    writeVector(writer, mSphere.pos);
}

KzAABB ShapeInfoSphere::getAABB() const {
    const f32 r = mSphere.radius();
    const KzVector3 c = getCenterPos();
    return KzAABB{c - KzVector3(r, r, r), c + KzVector3(r, r, r)};
}

KzVector3 ShapeInfoSphere::getCenterPos() const { return zoneRoundPoint(mSphere.pos); }

void ShapeInfoSphere::setCenterPos(const KzVector3& pos) {
    mSphere.pos = KzVector3(pos.x, pos.y, pos.z, mSphere.radius());
}

void ShapeInfoSphere::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    const KzVector3 c = getCenterPos() + v;
    static_cast<ShapeInfoSphere*>(target)->mSphere.pos = KzVector3(c.x, c.y, c.z, mSphere.radius());
}

void ShapeInfoSphere::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 c = zoneRoundTransform(m, mSphere.pos);
    static_cast<ShapeInfoSphere*>(target)->mSphere.pos =
        KzVector3(c.x, c.y, c.z, mSphere.radius() * transformScale(m));
}

f32 ShapeInfoSphere::getDecayRate(const KzVector3& p) const {
    f32 rate;
    if (decayWithoutFade(p, &rate)) return rate;
    const f32 r = mSphere.radius();
    return zoneRoundFade((zoneRoundPoint(p) - getCenterPos()).lengthSq(), r, r * mDecay);
}

// ---- capsule and cylinder ---------------------------------------------------------------------

template <class Value>
ShapeInfoSegmentRound<Value>::ShapeInfoSegmentRound(const KzVector3& p0, const KzVector3& p1, f32 r) {
    mValue.p0 = p0;
    mValue.p1 = p1;
    mValue.r = r;
}

template <class Value>
void ShapeInfoSegmentRound<Value>::addShapeProperties(KzPropertyList* list, const char* dataName) {
    using P = KzProperty;
    list->add(P::group("Shape", 0x0006));
    list->add(P::field("Position0", P::ATTR_NOSAVE, this, &mValue.p0));
    list->add(P::field("Position1", P::ATTR_NOSAVE, this, &mValue.p1));
    list->add(P::field("Radius", P::ATTR_NOSAVE, this, &mValue.r));
    list->add(P::groupEnd());
    list->add(P::group("ShapeData", 0x0002));
    list->add(P::field(dataName, 0, this, &mValue));
    list->add(P::groupEnd());
}

template <class Value>
bool ShapeInfoSegmentRound<Value>::copyFrom(const ShapeInfoBase* src) {
    const auto* s = static_cast<const ShapeInfoSegmentRound*>(src);
    mDecay = s->mDecay;
    mValue.p0 = s->mValue.p0;
    mValue.p1 = s->mValue.p1;
    mValue.r = s->mValue.r;
    return true;
}

template <class Value>
void ShapeInfoSegmentRound<Value>::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    readBlock(reader, &mValue, sizeof(mValue));
}

template <class Value>
void ShapeInfoSegmentRound<Value>::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    writer->write(&mValue, sizeof(mValue));
}

template <class Value>
KzAABB ShapeInfoSegmentRound<Value>::getAABB() const {
    const f32 r = mValue.r;
    const KzVector3& a = mValue.p0;
    const KzVector3& b = mValue.p1;
    return KzAABB{KzVector3(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::min(a.z, b.z) - r),
                  KzVector3(std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, std::max(a.z, b.z) + r)};
}

template <class Value>
KzSphere ShapeInfoSegmentRound<Value>::getBoundingSphere() const {
    const KzVector3 m = getCenterPos();
    return KzSphere{KzVector3(m.x, m.y, m.z, (mValue.p1 - mValue.p0).length() * 0.5f + mValue.r)};
}

template <class Value>
KzVector3 ShapeInfoSegmentRound<Value>::getCenterPos() const {
    return mValue.p0 + (mValue.p1 - mValue.p0) * 0.5f;
}

template <class Value>
void ShapeInfoSegmentRound<Value>::setCenterPos(const KzVector3& pos) {
    translate(zoneRoundPoint(pos) - getCenterPos());
}

template <class Value>
void ShapeInfoSegmentRound<Value>::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    auto* t = static_cast<ShapeInfoSegmentRound*>(target);
    const f32 r = mValue.r;
    t->mValue.p0 = mValue.p0 + v;
    t->mValue.p1 = mValue.p1 + v;
    t->mValue.r = r;
}

template <class Value>
void ShapeInfoSegmentRound<Value>::rotateTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 mid = getCenterPos();
    const KzVector3 d = mValue.p0 - mid;
    const KzVector3 h(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                      d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                      d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
    auto* t = static_cast<ShapeInfoSegmentRound*>(target);
    const f32 r = mValue.r;
    t->mValue.p0 = mid + h;
    t->mValue.p1 = mid - h;
    t->mValue.r = r;
}

template <class Value>
void ShapeInfoSegmentRound<Value>::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    auto* t = static_cast<ShapeInfoSegmentRound*>(target);
    const f32 r = mValue.r * transformScale(m);
    const KzVector3 p0 = zoneRoundTransform(m, mValue.p0);
    const KzVector3 p1 = zoneRoundTransform(m, mValue.p1);
    t->mValue.p0 = p0;
    t->mValue.p1 = p1;
    t->mValue.r = r;
}

template <class Value>
f32 ShapeInfoSegmentRound<Value>::getDecayRate(const KzVector3& p) const {
    f32 rate;
    if (decayWithoutFade(p, &rate)) return rate;
    const KzLineSegment axis{mValue.p0, mValue.p1};
    const f32 d2 = sqDistanceSegmentPoint(axis, zoneRoundPoint(p), nullptr);
    return zoneRoundFade(d2, mValue.r, mValue.r * mDecay);
}

template class ShapeInfoSegmentRound<KzCapsule>;
template class ShapeInfoSegmentRound<KzCylinder>;

ShapeInfoCapsule::ShapeInfoCapsule()
    : ShapeInfoSegmentRound(KzVector3(-50.0f, 50.0f, 0.0f), KzVector3(50.0f, 50.0f, 0.0f), 50.0f) {}

void ShapeInfoCapsule::createProperty(KzPropertyList* list) {
    ShapeInfoBase::createProperty(list);
    addShapeProperties(list, "mCapsule");
}

bool ShapeInfoCapsule::isHitPoint(const KzVector3& p) const { return isHitCapsulePoint(mValue, p); }
bool ShapeInfoCapsule::isHitSegment(const KzLineSegment& seg) const { return isHitCapsuleLineSegment(mValue, seg); }
bool ShapeInfoCapsule::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && geometry->isHitCapsule(mValue);
}
bool ShapeInfoCapsule::isHitAABB(const KzAABB& box) const { return isHitCapsuleAABB(mValue, box); }
bool ShapeInfoCapsule::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    return calcContactCapsulePoint(mValue, p, out);
}

ShapeInfoCylinder::ShapeInfoCylinder()
    : ShapeInfoSegmentRound(KzVector3(0.0f, 100.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f), 50.0f) {}

void ShapeInfoCylinder::createProperty(KzPropertyList* list) {
    ShapeInfoBase::createProperty(list);
    addShapeProperties(list, "mCylinder");
}

bool ShapeInfoCylinder::isHitPoint(const KzVector3& p) const { return isHitCylinderPoint(mValue, p); }
bool ShapeInfoCylinder::isHitSegment(const KzLineSegment& seg) const {
    return isHitCylinderLineSegment(mValue, seg);
}
bool ShapeInfoCylinder::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && geometry->isHitCylinder(mValue);
}
bool ShapeInfoCylinder::isHitAABB(const KzAABB& box) const { return isHitCylinderAABB(mValue, box); }
bool ShapeInfoCylinder::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    return calcContactCylinderPoint(mValue, p, *out);
}

}  // namespace nZone
