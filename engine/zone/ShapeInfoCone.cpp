#include "engine/zone/ShapeInfoCone.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(ShapeInfoCone, "nZone::ShapeInfoCone", ShapeInfoBase, 0, 0, true);

namespace {

constexpr f32 kConeMinSize = 0.001f;

f32 coneAtLeastMin(f32 v) { return v > kConeMinSize ? v : kConeMinSize; }

KzVector3 coneUnitOrAsIs(const KzVector3& v) {
    const f32 len = v.length();
    return len < ZONE_POINT_TOLERANCE ? v : v * (1.0f / len);
}

}  // namespace

void ShapeInfoCone::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    ShapeInfoBase::createProperty(list);
    list->add(P::group("Shape", 0x0006));
    list->add(P::field("mPos", 0, this, &mPos));
    list->add(P::accessor<P::TYPE_F32, &ShapeInfoCone::getHeight, &ShapeInfoCone::setHeight>("mHeight", 0x0080, this));
    list->add(P::field("mTopRadius", 0, this, &mTopRadius));
    list->add(P::field("mBottomRadius", 0, this, &mBottomRadius));
    list->add(P::groupEnd());
}

void ShapeInfoCone::setHeight(f32 h) { mHeight = coneAtLeastMin(h); }
void ShapeInfoCone::setTopRadius(f32 r) { mTopRadius = coneAtLeastMin(r); }
void ShapeInfoCone::setBottomRadius(f32 r) { mBottomRadius = coneAtLeastMin(r); }

f32 ShapeInfoCone::radiusAt(f32 y) const {
    // A flat cone (possible in a record) has only its bottom radius.
    if (std::fabs(mHeight) <= ZONE_POINT_TOLERANCE) return mBottomRadius;
    const f32 s = (y - mPos.y) / mHeight;
    return mTopRadius * s + mBottomRadius * (1.0f - s);
}

bool ShapeInfoCone::copyFrom(const ShapeInfoBase* src) {
    const auto* c = static_cast<const ShapeInfoCone*>(src);
    mDecay = c->mDecay;
    mPos = c->mPos;
    mHeight = c->mHeight;
    mTopRadius = c->mTopRadius;
    mBottomRadius = c->mBottomRadius;
    return true;
}

bool ShapeInfoCone::isHitPoint(const KzVector3& p) const {
    const f32 bottom = mPos.y;
    if (p.y < bottom || p.y > bottom + mHeight) return false;
    const f32 dx = p.x - mPos.x, dz = p.z - mPos.z;
    const f32 rho2 = dx * dx + dz * dz;
    const f32 widest = std::max(mTopRadius, mBottomRadius);
    if (rho2 > widest * widest) return false;
    if (mHeight <= ZONE_POINT_TOLERANCE) return true;
    const f32 r = radiusAt(p.y);
    return rho2 <= r * r;
}

bool ShapeInfoCone::isHitAABB(const KzAABB& box) const {
    const KzAABB own = getAABB();
    return box.minpos.x <= own.maxpos.x && own.minpos.x <= box.maxpos.x && box.minpos.y <= own.maxpos.y &&
           own.minpos.y <= box.maxpos.y && box.minpos.z <= own.maxpos.z && own.minpos.z <= box.maxpos.z;
}

bool ShapeInfoCone::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    const f32 bottom = mPos.y;
    const f32 top = bottom + mHeight;
    const KzVector3 flat(p.x - mPos.x, 0.0f, p.z - mPos.z);
    const f32 w = flat.length();
    const KzVector3 u = w < ZONE_POINT_TOLERANCE ? flat : flat * (1.0f / w);

    if (p.y > top || p.y < bottom) {
        const bool above = p.y > top;
        const f32 discRadius = above ? mTopRadius : mBottomRadius;
        const f32 reach = std::min(w, discRadius);
        const KzVector3 q(mPos.x + u.x * reach, above ? top : bottom, mPos.z + u.z * reach);
        out->point = q;
        out->normal = coneUnitOrAsIs(KzVector3(p.x, p.y, p.z) - q);
        out->distance = (KzVector3(p.x, p.y, p.z) - q).length();
        out->param = 0.0f;
        out->hit = 0;
        return false;
    }

    const f32 rc = radiusAt(p.y);
    const f32 h = w - rc;
    const KzVector3 side(p.x - u.x * h, p.y, p.z - u.z * h);
    if (w > rc) {
        out->point = side;
        out->normal = u;
        out->distance = h;
        out->param = 0.0f;
        out->hit = 0;
        return false;
    }

    KzVector3 chosen = side;
    f32 signedDistance = h;
    if (w > std::min(mTopRadius, mBottomRadius)) {
        // The slanted side may lie nearer along p's vertical.
        const KzVector3 rim(mPos.x + u.x * mBottomRadius, bottom, mPos.z + u.z * mBottomRadius);
        const KzVector3 d1 = coneUnitOrAsIs(side - rim);
        const KzVector3 d2(0.0f, -1.0f, 0.0f);
        const f32 k = d1.dot(d2);
        const f32 denom = 1.0f - k * k;
        f32 m = 0.0f;
        if (denom > 0.001f) {
            const KzVector3 r = rim - KzVector3(p.x, p.y, p.z);
            m = (d2.dot(r) - k * d1.dot(r)) / denom;
        }
        KzVector3 vertical;
        f32 verticalDistance;
        if (m > 0.0f) {
            if (m < top - p.y) {
                vertical = KzVector3(p.x, p.y - m, p.z);
                verticalDistance = -m;
            } else {
                vertical = KzVector3(p.x, top, p.z);
                verticalDistance = -(top - p.y);
            }
        } else if (m > bottom - p.y) {
            vertical = KzVector3(p.x, p.y - m, p.z);
            verticalDistance = m;
        } else {
            vertical = KzVector3(p.x, bottom, p.z);
            verticalDistance = bottom - p.y;
        }
        if (verticalDistance > signedDistance) {
            chosen = vertical;
            signedDistance = verticalDistance;
        }
    } else {
        const bool upper = mHeight > ZONE_POINT_TOLERANCE && (p.y - bottom) / mHeight > 0.5f;
        const f32 discDistance = upper ? -(top - p.y) : bottom - p.y;
        if (discDistance > signedDistance) {
            chosen = KzVector3(p.x, upper ? top : bottom, p.z);
            signedDistance = discDistance;
        }
    }
    out->point = chosen;
    out->normal = coneUnitOrAsIs(KzVector3(p.x, p.y, p.z) - chosen);
    out->distance = signedDistance;
    out->param = 0.0f;
    out->hit = 1;
    return true;
}

void ShapeInfoCone::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    mHeight = reader->readF32();
    mTopRadius = reader->readF32();
    mPos = readVector(reader);
    mBottomRadius = reader->readF32();
}

void ShapeInfoCone::write(KzBufferedWriter* writer) const {
    ShapeInfoBase::write(writer);
    writer->writeF32(mHeight);
    writer->writeF32(mTopRadius);
    writeVector(writer, mPos);
    writer->writeF32(mBottomRadius);
}

KzAABB ShapeInfoCone::getAABB() const {
    const f32 m = std::max(mTopRadius, mBottomRadius);
    return KzAABB{KzVector3(mPos.x - m, mPos.y, mPos.z - m), KzVector3(mPos.x + m, mPos.y + mHeight, mPos.z + m)};
}

KzSphere ShapeInfoCone::getBoundingSphere() const {
    const KzVector3 c = getCenterPos();
    return KzSphere{KzVector3(c.x, c.y, c.z, mHeight * 0.5f + std::max(mTopRadius, mBottomRadius))};
}

KzVector3 ShapeInfoCone::getCenterPos() const { return KzVector3(mPos.x, mPos.y + mHeight * 0.5f, mPos.z); }

void ShapeInfoCone::setCenterPos(const KzVector3& pos) { translate(pos - getCenterPos()); }

void ShapeInfoCone::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    static_cast<ShapeInfoCone*>(target)->mPos = mPos + v;
}

void ShapeInfoCone::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 base = m.transformPoint(KzVector3(mPos.x, mPos.y, mPos.z, 1.0f));
    const KzVector3 tip = m.transformPoint(KzVector3(mPos.x, mPos.y + mHeight, mPos.z, 1.0f));
    const f32 s = transformScale(m);
    auto* t = static_cast<ShapeInfoCone*>(target);
    const f32 top = mTopRadius * s, bottomR = mBottomRadius * s;
    t->mHeight = std::fabs(tip.y - base.y);
    t->mTopRadius = top;
    t->mBottomRadius = bottomR;
    t->mPos = base;
}

f32 ShapeInfoCone::getDecayRate(const KzVector3& p) const {
    f32 rate;
    if (decayWithoutFade(p, &rate)) return rate;
    // A flat cone has no slope to fade along: it answers as without fade
    // rather than dividing by its height.
    if (std::fabs(mHeight) <= ZONE_POINT_TOLERANCE) return isHitPoint(p) ? 1.0f : 0.0f;
    const f32 outer = radiusAt(p.y);
    const f32 inner = mDecay * outer;
    const KzLineSegment axis{mPos, mPos + KzVector3(0.0f, mHeight, 0.0f)};
    const f32 d2 = sqDistanceSegmentPoint(axis, KzVector3(p.x, p.y, p.z), nullptr);
    if (d2 <= inner * inner) return 1.0f;
    const f32 v = 1.0f - (std::sqrt(d2) - inner) / (outer - inner);
    return v < 0.0f ? 0.0f : v;
}

}  // namespace nZone
