#include "engine/zone/ShapeInfoPanel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeometry.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(ShapeInfoPanel, "nZone::ShapeInfoPanel", ShapeInfoBase, 0, 0, true);

namespace {

// How far from a triangle's plane a point still lies on the panel.
constexpr f32 kPanelPlaneTolerance = 0.001f;

}  // namespace

ShapeInfoPanel::ShapeInfoPanel()
    : mVertex{KzVector3(50.0f, 0.0f, 50.0f), KzVector3(50.0f, 0.0f, -50.0f), KzVector3(-50.0f, 0.0f, -50.0f),
              KzVector3(-50.0f, 0.0f, 50.0f)} {}

void ShapeInfoPanel::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    ShapeInfoBase::createProperty(list);
    list->add(P::event<&ShapeInfoPanel::reverseDirection>("Direction reversal", this));
    list->add(P::group("Shape", 0x0006));
    list->add(P::array("mVertex", P::ATTR_ARRAY, this, mVertex, 4));
    list->add(P::groupEnd());
    list->add(P::event<&ShapeInfoPanel::shiftDiagonal>("Shift Diagonal", this));
}

bool ShapeInfoPanel::copyFrom(const ShapeInfoBase* src) {
    mDecay = src->mDecay;
    std::copy(std::begin(static_cast<const ShapeInfoPanel*>(src)->mVertex),
              std::end(static_cast<const ShapeInfoPanel*>(src)->mVertex), mVertex);
    return true;
}

KzTriangle ShapeInfoPanel::getTriangle(u32 index) const {
    if (index == 0) return KzTriangle{mVertex[3], mVertex[0], mVertex[1]};
    if (index == 1) return KzTriangle{mVertex[2], mVertex[3], mVertex[1]};
    return KzTriangle{KzVector3(1.0f, 0.0f, 0.0f), KzVector3(0.0f, 1.0f, 0.0f), KzVector3(0.0f, 0.0f, 1.0f)};
}

void ShapeInfoPanel::reverseDirection() { std::swap(mVertex[1], mVertex[3]); }

void ShapeInfoPanel::shiftDiagonal() {
    const KzVector3 last = mVertex[3];
    mVertex[3] = mVertex[2];
    mVertex[2] = mVertex[1];
    mVertex[1] = mVertex[0];
    mVertex[0] = last;
}

bool ShapeInfoPanel::isHitPoint(const KzVector3& p) const {
    const KzVector3 q(p.x, p.y, p.z);
    return isHitTrianglePoint(getTriangle(0), q, true, kPanelPlaneTolerance) ||
           isHitTrianglePoint(getTriangle(1), q, true, kPanelPlaneTolerance);
}

bool ShapeInfoPanel::isHitSegment(const KzLineSegment& seg) const {
    return isHitTriangleLineSegment(getTriangle(0), seg) || isHitTriangleLineSegment(getTriangle(1), seg);
}

bool ShapeInfoPanel::isHitGeometry(const KzGeometry* geometry) const {
    return geometry != nullptr && (geometry->isHitTriangle(getTriangle(0)) || geometry->isHitTriangle(getTriangle(1)));
}

bool ShapeInfoPanel::isHitAABB(const KzAABB& box) const {
    const KzAABB own = getAABB();
    return box.minpos.x <= own.maxpos.x && own.minpos.x <= box.maxpos.x && box.minpos.y <= own.maxpos.y &&
           own.minpos.y <= box.maxpos.y && box.minpos.z <= own.maxpos.z && own.minpos.z <= box.maxpos.z;
}

bool ShapeInfoPanel::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    const KzVector3 q(p.x, p.y, p.z);
    ClosestPointResult a;
    ClosestPointResult b;
    a.prepare();
    b.prepare();
    const bool hitA = calcContactTrianglePoint(getTriangle(0), q, &a);
    const bool hitB = calcContactTrianglePoint(getTriangle(1), q, &b);
    out->copyFrom(std::fabs(b.distance) < std::fabs(a.distance) ? b : a);
    return hitA || hitB;
}

void ShapeInfoPanel::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    for (KzVector3& v : mVertex) v = readVector(reader);
}

void ShapeInfoPanel::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    for (const KzVector3& v : mVertex) writeVector(writer, v);
}

KzAABB ShapeInfoPanel::getAABB() const {
    KzAABB box{mVertex[0], mVertex[0]};
    for (const KzVector3& v : mVertex) {
        box.minpos = KzVector3(std::min(box.minpos.x, v.x), std::min(box.minpos.y, v.y), std::min(box.minpos.z, v.z));
        box.maxpos = KzVector3(std::max(box.maxpos.x, v.x), std::max(box.maxpos.y, v.y), std::max(box.maxpos.z, v.z));
    }
    return box;
}

KzSphere ShapeInfoPanel::getBoundingSphere() const {
    const KzVector3 c = getCenterPos();
    f32 best = 0.0f;
    for (const KzVector3& v : mVertex) best = std::max(best, (v - c).lengthSq());
    return KzSphere{KzVector3(c.x, c.y, c.z, std::sqrt(best))};
}

KzVector3 ShapeInfoPanel::getCenterPos() const { return mVertex[1] + (mVertex[3] - mVertex[1]) * 0.5f; }

void ShapeInfoPanel::setCenterPos(const KzVector3& pos) {
    translate(KzVector3(pos.x, pos.y, pos.z) - getCenterPos());
}

void ShapeInfoPanel::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    auto* t = static_cast<ShapeInfoPanel*>(target);
    for (u32 i = 0; i < 4; ++i) t->mVertex[i] = mVertex[i] + v;
}

void ShapeInfoPanel::rotateTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 c = getCenterPos();
    auto* t = static_cast<ShapeInfoPanel*>(target);
    for (u32 i = 0; i < 4; ++i) {
        const KzVector3 d = mVertex[i] - c;
        t->mVertex[i] = c + KzVector3(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                                      d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                                      d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
    }
}

void ShapeInfoPanel::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    auto* t = static_cast<ShapeInfoPanel*>(target);
    for (u32 i = 0; i < 4; ++i) {
        t->mVertex[i] = m.transformPoint(KzVector3(mVertex[i].x, mVertex[i].y, mVertex[i].z, 1.0f));
    }
}

}  // namespace nZone
