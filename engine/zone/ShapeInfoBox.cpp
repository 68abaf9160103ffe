#include "engine/zone/ShapeInfoBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeometry.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(ShapeInfoAABB, "nZone::ShapeInfoAABB", ShapeInfoBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ShapeInfoOBB, "nZone::ShapeInfoOBB", ShapeInfoBase, 0, 0, true);

namespace {

// The smallest gap the corner setters keep between a box's two corners.
constexpr f32 kZoneBoxMinGap = 0.001f;

f32* zoneBoxAxis(KzVector3& v, int axis) { return axis == 0 ? &v.x : axis == 1 ? &v.y : &v.z; }
f32 zoneBoxAxisValue(const KzVector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Writes one coordinate of a corner: the minimum's when toMax is false.
void zoneBoxSetCoordinate(KzAABB& box, int axis, bool toMax, f32 value) {
    f32* mn = zoneBoxAxis(box.minpos, axis);
    f32* mx = zoneBoxAxis(box.maxpos, axis);
    if (toMax) {
        *mx = value < *mn ? *mn + kZoneBoxMinGap : value;
    } else {
        *mn = value > *mx ? *mx - kZoneBoxMinGap : value;
    }
}

KzVector3 zoneBoxRow(const KzMatrix& m, u32 r) { return KzVector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

}  // namespace

f32 zoneBoxDecayRate(const f32 p[3], const f32 h[3], const f32 k[3]) {
    f32 q[3];
    f32 diff[3];
    f32 t2 = 0.0f;
    for (u32 i = 0; i < 3; ++i) {
        const f32 ki = std::fabs(k[i]);
        q[i] = std::clamp(p[i], -ki, ki);
        diff[i] = p[i] - q[i];
        t2 += diff[i] * diff[i];
    }
    if (t2 <= 0.0f) return 1.0f;
    const f32 t = std::sqrt(t2);
    if (t >= ZONE_POINT_TOLERANCE) {
        for (f32& d : diff) d /= t;
    }
    // From the inner box's nearest point towards p, where the outer box ends.
    f32 border = FLT_MAX;
    for (u32 i = 0; i < 3; ++i) {
        if (diff[i] == 0.0f) continue;
        const f32 face = diff[i] > 0.0f ? std::fabs(h[i]) : -std::fabs(h[i]);
        border = std::min(border, (face - q[i]) / diff[i]);
    }
    border = std::max(border, 0.0f);
    if (t2 >= border * border || border <= 0.0f) return 0.0f;
    return 1.0f - t / border;
}

// ---- axis-aligned box -------------------------------------------------------------------------

ShapeInfoAABB::ShapeInfoAABB() : mAABB{KzVector3(-50.0f, 0.0f, -50.0f), KzVector3(50.0f, 100.0f, 50.0f)} {}

template <int X, int Y, int Z>
const KzVector3* ShapeInfoAABB::getCorner(KzVector3* scratch) const {
    *scratch = KzVector3(X ? mAABB.maxpos.x : mAABB.minpos.x, Y ? mAABB.maxpos.y : mAABB.minpos.y,
                         Z ? mAABB.maxpos.z : mAABB.minpos.z);
    return scratch;
}

template <int X, int Y, int Z>
void ShapeInfoAABB::setCorner(const KzVector3* pos) {
    zoneBoxSetCoordinate(mAABB, 0, X != 0, pos->x);
    zoneBoxSetCoordinate(mAABB, 1, Y != 0, pos->y);
    zoneBoxSetCoordinate(mAABB, 2, Z != 0, pos->z);
}

// Every corner is reachable from outside (the reflected entries, tests), so
// all eight are emitted here whatever the optimiser inlines.
#define QV_ZONE_BOX_CORNER(X, Y, Z)                                                   \
    template const KzVector3* ShapeInfoAABB::getCorner<X, Y, Z>(KzVector3*) const; \
    template void ShapeInfoAABB::setCorner<X, Y, Z>(const KzVector3*);
QV_ZONE_BOX_CORNER(0, 0, 0)
QV_ZONE_BOX_CORNER(0, 0, 1)
QV_ZONE_BOX_CORNER(0, 1, 0)
QV_ZONE_BOX_CORNER(0, 1, 1)
QV_ZONE_BOX_CORNER(1, 0, 0)
QV_ZONE_BOX_CORNER(1, 0, 1)
QV_ZONE_BOX_CORNER(1, 1, 0)
QV_ZONE_BOX_CORNER(1, 1, 1)
#undef QV_ZONE_BOX_CORNER

void ShapeInfoAABB::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using S = ShapeInfoAABB;
    ShapeInfoBase::createProperty(list);
    list->add(P::group("Shape", 0x0006));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<0, 0, 0>, &S::setCorner<0, 0, 0>>("std::minpos", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<1, 1, 1>, &S::setCorner<1, 1, 1>>("std::maxpos", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<0, 0, 0>, &S::setCorner<0, 0, 0>>("v000", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<1, 0, 0>, &S::setCorner<1, 0, 0>>("v100", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<0, 1, 0>, &S::setCorner<0, 1, 0>>("v010", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<1, 1, 0>, &S::setCorner<1, 1, 0>>("v110", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<0, 0, 1>, &S::setCorner<0, 0, 1>>("v001", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<1, 0, 1>, &S::setCorner<1, 0, 1>>("v101", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<0, 1, 1>, &S::setCorner<0, 1, 1>>("v011", 0x0082, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &S::getCorner<1, 1, 1>, &S::setCorner<1, 1, 1>>("v111", 0x0082, this));
    list->add(P::groupEnd());
    list->add(P::group("ShapeData", 0x0002));
    list->add(P::field("mAABB", 0, this, &mAABB));
    list->add(P::groupEnd());
}

bool ShapeInfoAABB::copyFrom(const ShapeInfoBase* src) {
    const auto* box = static_cast<const ShapeInfoAABB*>(src);
    mDecay = box->mDecay;
    mAABB = box->mAABB;
    return true;
}

bool ShapeInfoAABB::isHitPoint(const KzVector3& p) const {
    return mAABB.minpos.x <= p.x && p.x <= mAABB.maxpos.x && mAABB.minpos.y <= p.y && p.y <= mAABB.maxpos.y &&
           mAABB.minpos.z <= p.z && p.z <= mAABB.maxpos.z;
}

bool ShapeInfoAABB::isHitSegment(const KzLineSegment& seg) const { return isHitAABBLineSegment(mAABB, seg); }

bool ShapeInfoAABB::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && geometry->isHitAABB(mAABB);
}

bool ShapeInfoAABB::isHitAABB(const KzAABB& box) const {
    return box.minpos.x <= mAABB.maxpos.x && mAABB.minpos.x <= box.maxpos.x && box.minpos.y <= mAABB.maxpos.y &&
           mAABB.minpos.y <= box.maxpos.y && box.minpos.z <= mAABB.maxpos.z && mAABB.minpos.z <= box.maxpos.z;
}

bool ShapeInfoAABB::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    return calcContactAABBPoint(mAABB, p, out);
}

void ShapeInfoAABB::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    mAABB.minpos = readVector(reader);
    mAABB.maxpos = readVector(reader);
}

void ShapeInfoAABB::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    writeVector(writer, mAABB.minpos);
    writeVector(writer, mAABB.maxpos);
}

KzSphere ShapeInfoAABB::getBoundingSphere() const {
    const KzVector3 c = getCenterPos();
    return KzSphere{KzVector3(c.x, c.y, c.z, (mAABB.maxpos - c).length())};
}

KzVector3 ShapeInfoAABB::getCenterPos() const { return (mAABB.minpos + mAABB.maxpos) * 0.5f; }

void ShapeInfoAABB::setCenterPos(const KzVector3& pos) { translate(pos - getCenterPos()); }

void ShapeInfoAABB::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    auto* t = static_cast<ShapeInfoAABB*>(target);
    t->mAABB = KzAABB{mAABB.minpos + v, mAABB.maxpos + v};
}

void ShapeInfoAABB::translate(const KzVector3& v) { translateTo(this, v); }

void ShapeInfoAABB::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 c = getCenterPos();
    const KzVector3 h = mAABB.maxpos - c;
    const KzVector3 moved = m.transformPoint(KzVector3(c.x, c.y, c.z, 1.0f));
    auto* t = static_cast<ShapeInfoAABB*>(target);
    t->mAABB = KzAABB{moved - h, moved + h};
}

f32 ShapeInfoAABB::getDecayRate(const KzVector3& p) const {
    f32 rate;
    if (decayWithoutFade(p, &rate)) return rate;
    const KzVector3 c = getCenterPos();
    const f32 local[3] = {p.x - c.x, p.y - c.y, p.z - c.z};
    const f32 h[3] = {mAABB.maxpos.x - c.x, mAABB.maxpos.y - c.y, mAABB.maxpos.z - c.z};
    const f32 k[3] = {h[0] * mDecay, h[1] * mDecay, h[2] * mDecay};
    return zoneBoxDecayRate(local, h, k);
}

// ---- oriented box -----------------------------------------------------------------------------

ShapeInfoOBB::ShapeInfoOBB() {
    mOBB.coord = KzMatrix::identity();
    mOBB.coord.m[3][1] = 50.0f;
    mOBB.extent = KzVector3(50.0f, 50.0f, 50.0f);
}

void ShapeInfoOBB::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    ShapeInfoBase::createProperty(list);
    list->add(P::group("Extended Decay", 0x0006));
    list->add(P::field("mIsEnableExtendedDecay", 0, this, &mIsEnableExtendedDecay));
    list->add(P::field("mDecayX", P::ATTR_NOSAVE, this, &mDecay));
    list->add(P::field("mDecayY", 0, this, &mDecayY));
    list->add(P::field("mDecayZ", 0, this, &mDecayZ));
    list->add(P::groupEnd());
    list->add(P::group("Shape", 0x0006));
    list->add(P::accessor<P::TYPE_F32, &ShapeInfoOBB::getHeight, &ShapeInfoOBB::setHeight>("Height", 0x0082, this));
    list->add(P::field("mOBB.extent", 0, this, &mOBB.extent));
    list->add(P::field("mOBB.coord", 0, this, &mOBB.coord));
    list->add(P::groupEnd());
    list->add(P::group("ShapeData", 0x0002));
    list->add(P::field("mOBB", P::ATTR_NOSAVE, this, &mOBB));
    list->add(P::groupEnd());
}

bool ShapeInfoOBB::copyFrom(const ShapeInfoBase* src) {
    const auto* box = static_cast<const ShapeInfoOBB*>(src);
    mDecay = box->mDecay;
    mOBB = box->mOBB;
    mDecayY = box->mDecayY;
    mDecayZ = box->mDecayZ;
    mIsEnableExtendedDecay = box->mIsEnableExtendedDecay;
    return true;
}

bool ShapeInfoOBB::isHitPoint(const KzVector3& p) const { return isHitOBBPoint(mOBB, p); }
bool ShapeInfoOBB::isHitSegment(const KzLineSegment& seg) const { return isHitOBBLineSegment(mOBB, seg); }
bool ShapeInfoOBB::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && geometry->isHitOBB(mOBB);
}
bool ShapeInfoOBB::isHitAABB(const KzAABB& box) const { return isHitOBBAABB(mOBB, box); }
bool ShapeInfoOBB::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    return calcContactOBBPoint(mOBB, p, out);
}

void ShapeInfoOBB::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    readBlock(reader, &mOBB, sizeof(mOBB));
    mDecayY = reader->readF32();
    mDecayZ = reader->readF32();
    mIsEnableExtendedDecay = reader->readU8() == 1;
}

void ShapeInfoOBB::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    writer->write(&mOBB, sizeof(mOBB));
    writer->writeF32(mDecayY);
    writer->writeF32(mDecayZ);
    writer->writeU8(mIsEnableExtendedDecay ? 1 : 0);
}

KzAABB ShapeInfoOBB::getAABB() const {
    const KzVector3 c = getCenterPos();
    const KzVector3 a0 = zoneBoxRow(mOBB.coord, 0) * mOBB.extent.x;
    const KzVector3 a1 = zoneBoxRow(mOBB.coord, 1) * mOBB.extent.y;
    const KzVector3 a2 = zoneBoxRow(mOBB.coord, 2) * mOBB.extent.z;
    KzAABB out{c, c};
    for (int i = 0; i < 8; ++i) {
        const KzVector3 corner = c + a0 * ((i & 1) ? 1.0f : -1.0f) + a1 * ((i & 2) ? 1.0f : -1.0f) +
                                 a2 * ((i & 4) ? 1.0f : -1.0f);
        for (int axis = 0; axis < 3; ++axis) {
            const f32 v = zoneBoxAxisValue(corner, axis);
            *zoneBoxAxis(out.minpos, axis) = std::min(zoneBoxAxisValue(out.minpos, axis), v);
            *zoneBoxAxis(out.maxpos, axis) = std::max(zoneBoxAxisValue(out.maxpos, axis), v);
        }
    }
    return out;
}

KzSphere ShapeInfoOBB::getBoundingSphere() const {
    const KzVector3 c = getCenterPos();
    return KzSphere{KzVector3(c.x, c.y, c.z, mOBB.extent.length() * transformScale(mOBB.coord))};
}

KzVector3 ShapeInfoOBB::getCenterPos() const { return zoneBoxRow(mOBB.coord, 3); }

void ShapeInfoOBB::setCenterPos(const KzVector3& pos) {
    mOBB.coord.m[3][0] = pos.x;
    mOBB.coord.m[3][1] = pos.y;
    mOBB.coord.m[3][2] = pos.z;
}

void ShapeInfoOBB::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    auto* t = static_cast<ShapeInfoOBB*>(target);
    t->mOBB = mOBB;
    t->setCenterPos(getCenterPos() + v);
}

void ShapeInfoOBB::translate(const KzVector3& v) { translateTo(this, v); }

void ShapeInfoOBB::rotateTo(ShapeInfoBase* target, const KzMatrix& m) const {
    KzMatrix turned = mOBB.coord * m;
    for (u32 c = 0; c < 4; ++c) turned.m[3][c] = mOBB.coord.m[3][c];
    auto* t = static_cast<ShapeInfoOBB*>(target);
    t->mOBB.coord = turned;
    t->mOBB.extent = mOBB.extent;
}

void ShapeInfoOBB::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    f32 lengths[3];
    KzMatrix unit = m;
    for (u32 r = 0; r < 3; ++r) {
        const f32* row = m.m[r];
        lengths[r] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3]);
        if (lengths[r] > 0.0f) {
            for (u32 c = 0; c < 4; ++c) unit.m[r][c] = row[c] / lengths[r];
        }
    }
    auto* t = static_cast<ShapeInfoOBB*>(target);
    const KzVector3 e = mOBB.extent;
    t->mOBB.coord = mOBB.coord * unit;
    t->mOBB.extent = KzVector3(e.x * lengths[0], e.y * lengths[1], e.z * lengths[2]);
}

void ShapeInfoOBB::setHeight(f32 h) {
    if (h < 0.0f) return;
    const KzVector3 up = zoneBoxRow(mOBB.coord, 1);
    setCenterPos(getCenterPos() + up * ((h - 2.0f * mOBB.extent.y) * 0.5f));
    mOBB.extent.y = h * 0.5f;
}

f32 ShapeInfoOBB::getDecayRate(const KzVector3& p) const {
    // With extended decay the second and third axes may fade although
    // mDecay alone says no fade.
    const bool fadesAcross = mIsEnableExtendedDecay && (mDecayY < 1.0f || mDecayZ < 1.0f);
    f32 rate;
    if (!fadesAcross && decayWithoutFade(p, &rate)) return rate;
    const KzVector3 d = p - getCenterPos();
    const f32 local[3] = {d.dot(zoneBoxRow(mOBB.coord, 0)), d.dot(zoneBoxRow(mOBB.coord, 1)),
                          d.dot(zoneBoxRow(mOBB.coord, 2))};
    const f32 h[3] = {mOBB.extent.x, mOBB.extent.y, mOBB.extent.z};
    const f32 fy = mIsEnableExtendedDecay ? mDecayY : mDecay;
    const f32 fz = mIsEnableExtendedDecay ? mDecayZ : mDecay;
    const f32 k[3] = {h[0] * mDecay, h[1] * fy, h[2] * fz};
    return zoneBoxDecayRate(local, h, k);
}

}  // namespace nZone
