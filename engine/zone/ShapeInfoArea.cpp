#include "engine/zone/ShapeInfoArea.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/geometry/KzRay.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(ShapeInfoArea, "nZone::ShapeInfoArea", ShapeInfoBase, 0, 0, true);

namespace {

constexpr f32 kAreaMinHeight = 0.0625f;
constexpr f32 kAreaParallel = 0.001f;
constexpr f32 kAreaGjkInflation = 0.08f;

KzVector3 areaXYZ(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

KzVector3 areaUnitOrAsIs(const KzVector3& v) {
    const f32 len = v.length();
    return len < ZONE_POINT_TOLERANCE ? v : v * (1.0f / len);
}

// Where P lies against the corner A with the legs towards C and B.
u32 areaRegionCode(const KzVector3& p, const KzVector3& a, const KzVector3& b, const KzVector3& c) {
    const KzVector3 u = c - a, v = b - a, w = p - a;
    const f32 h = u.dot(u), m = v.dot(v), o = u.dot(v), g = w.dot(u), f = w.dot(v);
    const f32 den = h * m - o * o;
    const f32 r = g * m - f * o;
    const f32 t = f * h - g * o;
    if (den >= r + t) return (r < 0.0f ? 1u : 0u) + (t < 0.0f ? 2u : 0u);
    if (t < 0.0f) return 6;
    return 4 + (r < 0.0f ? 1u : 0u);
}

// The y component of (b - a) x (c - a).
f32 areaCrossY(const KzVector3& a, const KzVector3& b, const KzVector3& c) {
    return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
}

KzTriangle areaUpward(const KzVector3& p0, const KzVector3& p1, const KzVector3& p2) {
    if (areaCrossY(p0, p1, p2) < 0.0f) return KzTriangle{p0, p2, p1};
    return KzTriangle{p0, p1, p2};
}

bool areaInTriangleXZ(const KzTriangle& t, const KzVector3& p) {
    return areaCrossY(t.p0, t.p1, p) >= 0.0f && areaCrossY(t.p1, t.p2, p) >= 0.0f && areaCrossY(t.p2, t.p0, p) >= 0.0f;
}

// The closest approach of the lines through a0-a1 and b0-b1, on the first line.
KzVector3 areaLineApproach(const KzVector3& a0, const KzVector3& a1, const KzVector3& b0, const KzVector3& b1) {
    const KzVector3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
    const f32 a = d1.dot(d1), e = d2.dot(d2), b = d1.dot(d2), c = d1.dot(r), f = d2.dot(r);
    const f32 den = a * e - b * b;
    const f32 s = std::fabs(den) > 0.0f ? (b * f - c * e) / den : 0.0f;
    return a0 + d1 * s;
}

// The prism over one triangle (or the whole outline) against a convex
// geometry object, for the solver.
struct AreaPrismPair {
    const KzVector3* mPoints;
    u32 mCount;
    f32 mBottom;
    f32 mTop;
    const KzGeomConvex* mOther;
    KzVector3 mSupportA{0.0f, 0.0f, 0.0f};
    KzVector3 mSupportB{0.0f, 0.0f, 0.0f};

    KzVector3 prismSupport(const KzVector3& d) const {
        KzVector3 best = mPoints[0];
        f32 bestDot = d.x * best.x + d.z * best.z;
        for (u32 i = 1; i < mCount; ++i) {
            const f32 dd = d.x * mPoints[i].x + d.z * mPoints[i].z;
            if (dd > bestDot) {
                bestDot = dd;
                best = mPoints[i];
            }
        }
        return KzVector3(best.x, d.y > 0.0f ? mTop : mBottom, best.z);
    }
    KzVector3 centerA() const {
        KzVector3 c(0.0f, 0.0f, 0.0f);
        for (u32 i = 0; i < mCount; ++i) c += mPoints[i];
        c = c * (1.0f / static_cast<f32>(mCount));
        return KzVector3(c.x, (mBottom + mTop) * 0.5f, c.z);
    }
    KzVector3 centerB() const {
        KzVector3 c;
        mOther->getCenter(&c);
        return areaXYZ(c);
    }
    KzVector3 support(const KzVector3& d) {
        mSupportA = prismSupport(d);
        KzVector3 s;
        mOther->getSupport(&s, -d);
        mSupportB = areaXYZ(s);
        return mSupportA - mSupportB + d * kAreaGjkInflation;
    }
};

}  // namespace

ShapeInfoArea::ShapeInfoArea()
    : mVertex{KzVector3(50.0f, 0.0f, 50.0f), KzVector3(50.0f, 0.0f, -50.0f), KzVector3(-50.0f, 0.0f, -50.0f),
              KzVector3(-50.0f, 0.0f, 50.0f)} {}

void ShapeInfoArea::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using A = ShapeInfoArea;
    ShapeInfoBase::createProperty(list);
    list->add(P::group("Shape", 0x0006));
    list->add(P::accessorArray<P::TYPE_VECTOR3, &A::getVertex, &A::setVertex, &A::getVertexCount, &A::setVertexCount>(
        "mVertex", 0x00A0, this));
    list->add(P::accessor<P::TYPE_F32, &A::getBottom, &A::setBottom>("mBottom", 0x0080, this));
    list->add(P::accessor<P::TYPE_F32, &A::getHeight, &A::setHeight>("mHeight", 0x0080, this));
    list->add(P::field("mConcaveCrossPos", P::ATTR_READONLY, this, &mConcaveCrossPos));
    list->add(P::field("mFlgConvex", P::ATTR_READONLY, this, &mFlgConvex));
    list->add(P::field("mConcaveStatus", P::ATTR_READONLY, this, &mConcaveStatus));
    list->add(P::groupEnd());
}

bool ShapeInfoArea::copyFrom(const ShapeInfoBase* src) {
    const auto* a = static_cast<const ShapeInfoArea*>(src);
    mDecay = a->mDecay;
    std::copy(std::begin(a->mVertex), std::end(a->mVertex), mVertex);
    mConcaveCrossPos = a->mConcaveCrossPos;
    mBottom = a->mBottom;
    mHeight = a->mHeight;
    mFlgConvex = a->mFlgConvex;
    mConcaveStatus = a->mConcaveStatus;
    return true;
}

void ShapeInfoArea::setVertex(const KzVector3* pos, u32 index) {
    if (index >= 4) return;
    mVertex[index] = KzVector3(pos->x, mBottom, pos->z);
    analyzeOutline();
}

const KzVector3* ShapeInfoArea::getVertex(KzVector3* scratch, u32 index) const {
    *scratch = mVertex[index < 4 ? index : 0];
    return scratch;
}

void ShapeInfoArea::setBottom(f32 bottom) {
    mBottom = bottom;
    for (KzVector3& v : mVertex) v.y = bottom;
}

void ShapeInfoArea::setHeight(f32 height) { mHeight = height > kAreaMinHeight ? height : kAreaMinHeight; }

void ShapeInfoArea::analyzeOutline() {
    const KzVector3* v = mVertex;
    const u32 codes[4] = {areaRegionCode(v[0], v[1], v[3], v[2]), areaRegionCode(v[1], v[0], v[2], v[3]),
                          areaRegionCode(v[2], v[1], v[3], v[0]), areaRegionCode(v[3], v[0], v[2], v[1])};
    mConcaveStatus = 0;
    mFlgConvex = codes[0] == 1 && codes[1] == 1 && codes[2] == 1 && codes[3] == 1;
    if (mFlgConvex) return;
    f32 ta = 0.0f, tb = 0.0f;
    if (sqDistanceSegmentSegment(KzLineSegment{v[0], v[3]}, KzLineSegment{v[1], v[2]}, &ta, &tb, kAreaParallel) <
        ZONE_POINT_TOLERANCE) {
        mConcaveStatus = 2;
        mConcaveCrossPos = v[0] + areaUnitOrAsIs(v[3] - v[0]) * ta;
        return;
    }
    if (sqDistanceSegmentSegment(KzLineSegment{v[0], v[1]}, KzLineSegment{v[2], v[3]}, &ta, &tb, kAreaParallel) <
        ZONE_POINT_TOLERANCE) {
        mConcaveStatus = 3;
        mConcaveCrossPos = v[0] + areaUnitOrAsIs(v[1] - v[0]) * ta;
        return;
    }
    if (codes[1] != 1 || codes[3] != 1) {
        mConcaveStatus = 1;
        if (codes[0] == 6 || codes[2] == 6) mConcaveStatus = 0;
    }
}

void ShapeInfoArea::recomputeCrossing() {
    if (mFlgConvex) return;
    if (mConcaveStatus == 2) mConcaveCrossPos = areaLineApproach(mVertex[0], mVertex[3], mVertex[1], mVertex[2]);
    if (mConcaveStatus == 3) mConcaveCrossPos = areaLineApproach(mVertex[0], mVertex[1], mVertex[2], mVertex[3]);
}

KzTriangle ShapeInfoArea::getTriangle(u32 index) const {
    const KzVector3* v = mVertex;
    const KzVector3& x = mConcaveCrossPos;
    const u32 status = mFlgConvex || mConcaveStatus > 3 ? 0 : mConcaveStatus;
    switch (status) {
        case 1: return index == 0 ? areaUpward(v[1], v[3], v[2]) : areaUpward(v[0], v[3], v[1]);
        case 2: return index == 0 ? areaUpward(x, v[3], v[2]) : areaUpward(v[0], v[1], x);
        case 3: return index == 0 ? areaUpward(x, v[2], v[1]) : areaUpward(v[0], x, v[3]);
        default: return index == 0 ? areaUpward(v[0], v[3], v[2]) : areaUpward(v[0], v[2], v[1]);
    }
}

bool ShapeInfoArea::isInsideOutline(const KzVector3& p) const {
    return areaInTriangleXZ(getTriangle(0), p) || areaInTriangleXZ(getTriangle(1), p);
}

bool ShapeInfoArea::isHitPoint(const KzVector3& p) const {
    if (p.y < mBottom || p.y > mBottom + mHeight) return false;
    return isInsideOutline(p);
}

bool ShapeInfoArea::isHitSegment(const KzLineSegment& seg) const {
    const f32 top = mBottom + mHeight;
    if (seg.p0.y < mBottom || seg.p0.y > top || seg.p1.y < mBottom || seg.p1.y > top) return false;
    if (isInsideOutline(seg.p0) || isInsideOutline(seg.p1)) return true;
    for (u32 i = 0; i < 4; ++i) {
        const KzVector3& a = mVertex[i];
        const KzVector3& b = mVertex[(i + 1) & 3];
        const f32 s0 = areaCrossY(a, b, seg.p0), s1 = areaCrossY(a, b, seg.p1);
        const f32 e0 = areaCrossY(seg.p0, seg.p1, a), e1 = areaCrossY(seg.p0, seg.p1, b);
        if (((s0 < 0.0f && s1 > 0.0f) || (s0 > 0.0f && s1 < 0.0f)) &&
            ((e0 < 0.0f && e1 > 0.0f) || (e0 > 0.0f && e1 < 0.0f))) {
            return true;
        }
    }
    return false;
}

bool ShapeInfoArea::isHitGeometry(const KzGeometry* geometry) const {
    // The solver needs the object's support: only convex objects can touch.
    if (geometry == nullptr || !geometry->isKindOf(KzGeomConvex::DTI)) return false;
    const auto* convex = static_cast<const KzGeomConvex*>(geometry);
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    const f32 top = mBottom + mHeight;
    if (mFlgConvex) {
        AreaPrismPair pair{mVertex, 4, mBottom, top, convex};
        return gjk.calcContactPair(pair, nullptr, nullptr);
    }
    for (u32 i = 0; i < 2; ++i) {
        const KzTriangle t = getTriangle(i);
        const KzVector3 points[3] = {t.p0, t.p1, t.p2};
        AreaPrismPair pair{points, 3, mBottom, top, convex};
        if (gjk.calcContactPair(pair, nullptr, nullptr)) return true;
    }
    return false;
}

bool ShapeInfoArea::isHitAABB(const KzAABB& box) const {
    const KzAABB own = getAABB();
    return box.minpos.x <= own.maxpos.x && own.minpos.x <= box.maxpos.x && box.minpos.y <= own.maxpos.y &&
           own.minpos.y <= box.maxpos.y && box.minpos.z <= own.maxpos.z && own.minpos.z <= box.maxpos.z;
}

bool ShapeInfoArea::calcContactPoint(const KzVector3& p, ClosestPointResult* out) const {
    const KzVector3 q = areaXYZ(p);
    const f32 bottom = mVertex[0].y;
    const f32 top = bottom + mHeight;
    const bool inside = isInsideOutline(q);
    // The nearest point of the outline edges raised by `lift`; false when
    // none is nearer than `best`.
    auto nearestEdge = [&](f32 lift, f32* best, KzVector3* point) {
        bool won = false;
        for (u32 i = 0; i < 4; ++i) {
            const KzVector3 a = mVertex[i] + KzVector3(0.0f, lift, 0.0f);
            const KzVector3 b = mVertex[(i + 1) & 3] + KzVector3(0.0f, lift, 0.0f);
            KzVector3 offset, closest;
            f32 t = 0.0f;
            const f32 d2 = closestPointSegmentPoint(KzLineSegment{a, b}, q, &offset, &closest, &t);
            if (d2 < *best) {
                *best = d2;
                *point = closest;
                won = true;
            }
        }
        return won;
    };
    out->param = 0.0f;
    if (q.y >= bottom && q.y <= top) {
        f32 best = FLT_MAX;
        f32 faceDistance = 0.0f;
        out->point = q;
        out->normal = KzVector3(0.0f, 0.0f, 0.0f);
        if (inside) {
            const f32 toBottom = std::fabs(q.y - bottom), toTop = std::fabs(q.y - top);
            if (toTop < toBottom) {
                out->point = KzVector3(q.x, top, q.z);
                out->normal = KzVector3(0.0f, -1.0f, 0.0f);
                faceDistance = toTop;
            } else {
                out->point = KzVector3(q.x, bottom, q.z);
                out->normal = KzVector3(0.0f, 1.0f, 0.0f);
                faceDistance = toBottom;
            }
            best = faceDistance * faceDistance;
        }
        KzVector3 edgePoint;
        const bool edgeWon = nearestEdge(q.y - mBottom, &best, &edgePoint);
        if (edgeWon) {
            out->point = edgePoint;
            out->normal = areaUnitOrAsIs(edgePoint - q);
        }
        out->distance = edgeWon ? std::sqrt(best) : faceDistance;
        const bool hit = inside || (!edgeWon && out->distance < ZONE_POINT_TOLERANCE);
        if (hit) {
            out->normal = -out->normal;
            out->distance = -std::fabs(out->distance);
        }
        out->hit = hit ? 1 : 0;
        return hit;
    }
    const bool above = q.y > top;
    if (inside) {
        out->point = KzVector3(q.x, above ? top : bottom, q.z);
        out->normal = KzVector3(0.0f, above ? 1.0f : -1.0f, 0.0f);
        out->distance = above ? std::fabs(q.y - top) : std::fabs(q.y - bottom);
    } else {
        f32 best = FLT_MAX;
        KzVector3 edgePoint = q;
        nearestEdge(above ? mHeight : 0.0f, &best, &edgePoint);
        out->point = edgePoint;
        out->normal = areaUnitOrAsIs(edgePoint - q);
        out->distance = std::sqrt(best);
    }
    out->hit = out->distance < ZONE_POINT_TOLERANCE ? 1 : 0;
    return out->hit != 0;
}

void ShapeInfoArea::normalizeHeight() {
    if (mHeight >= 0.0f) return;
    mBottom += mHeight;
    mHeight = -mHeight;
    for (KzVector3& v : mVertex) v.y = mBottom;
}

void ShapeInfoArea::read(KzBufferedReader* reader) {
    ShapeInfoBase::read(reader);
    mHeight = reader->readF32();
    mBottom = reader->readF32();
    for (KzVector3& v : mVertex) v = readVector(reader);
    mConcaveCrossPos = readVector(reader);
    mFlgConvex = reader->readU8() != 0;
    mConcaveStatus = reader->readU32();
    normalizeHeight();
}

void ShapeInfoArea::write(KzBufferedWriter* writer) const {
    ShapeInfoArea stored;
    stored.copyFrom(this);
    stored.normalizeHeight();
    ShapeInfoBase::write(writer);
    writer->writeF32(stored.mHeight);
    writer->writeF32(stored.mBottom);
    for (const KzVector3& v : stored.mVertex) writeVector(writer, v);
    writeVector(writer, stored.mConcaveCrossPos);
    writer->writeU8(stored.mFlgConvex ? 1 : 0);
    writer->writeU32(stored.mConcaveStatus);
}

KzAABB ShapeInfoArea::getAABB() const {
    KzAABB box{mVertex[0], mVertex[0]};
    for (const KzVector3& v : mVertex) {
        box.minpos = KzVector3(std::min(box.minpos.x, v.x), std::min(box.minpos.y, v.y), std::min(box.minpos.z, v.z));
        box.maxpos = KzVector3(std::max(box.maxpos.x, v.x), std::max(box.maxpos.y, v.y), std::max(box.maxpos.z, v.z));
    }
    box.maxpos.y += mHeight;
    return box;
}

KzSphere ShapeInfoArea::getBoundingSphere() const {
    const KzVector3 c = getCenterPos();
    f32 best = 0.0f;
    for (const KzVector3& v : mVertex) best = std::max(best, (v - c).lengthSq());
    return KzSphere{KzVector3(c.x, c.y, c.z, std::sqrt(best))};
}

KzVector3 ShapeInfoArea::getCenterPos() const {
    const KzVector3 sum = mVertex[0] + mVertex[1] + mVertex[2] + mVertex[3];
    return KzVector3(sum.x * 0.25f, mBottom + mHeight * 0.5f, sum.z * 0.25f);
}

void ShapeInfoArea::setCenterPos(const KzVector3& pos) { translate(areaXYZ(pos) - getCenterPos()); }

void ShapeInfoArea::translateTo(ShapeInfoBase* target, const KzVector3& v) const {
    auto* t = static_cast<ShapeInfoArea*>(target);
    for (u32 i = 0; i < 4; ++i) t->mVertex[i] = mVertex[i] + v;
    t->mConcaveCrossPos = mConcaveCrossPos + v;
    t->mBottom = mBottom + v.y;
}

void ShapeInfoArea::rotateTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 sum = mVertex[0] + mVertex[1] + mVertex[2] + mVertex[3];
    const KzVector3 mid = sum * 0.25f;
    auto* t = static_cast<ShapeInfoArea*>(target);
    for (u32 i = 0; i < 4; ++i) {
        const KzVector3 d = mVertex[i] - mid;
        const KzVector3 turned = mid + KzVector3(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                                                 d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                                                 d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
        t->mVertex[i] = KzVector3(turned.x, mBottom, turned.z);
    }
    t->recomputeCrossing();
}

namespace {

KzMatrix areaYawMatrix(const KzVector3& angles, const KzVector3& translation) {
    return ShapeInfoBase::eulerMatrix(KzVector3(0.0f, angles.y, 0.0f), translation);
}

}  // namespace

void ShapeInfoArea::rotateEulerTo(ShapeInfoBase* target, const KzVector3& angles) const {
    rotateTo(target, areaYawMatrix(angles, KzVector3(0.0f, 0.0f, 0.0f)));
}
void ShapeInfoArea::rotateEuler(const KzVector3& angles) {
    rotate(areaYawMatrix(angles, KzVector3(0.0f, 0.0f, 0.0f)));
}
void ShapeInfoArea::transformEulerTo(ShapeInfoBase* target, const KzVector3& angles,
                                     const KzVector3& translation) const {
    transformTo(target, areaYawMatrix(angles, translation));
}
void ShapeInfoArea::transformEuler(const KzVector3& angles, const KzVector3& translation) {
    transform(areaYawMatrix(angles, translation));
}

void ShapeInfoArea::transformTo(ShapeInfoBase* target, const KzMatrix& m) const {
    const KzVector3 sum = mVertex[0] + mVertex[1] + mVertex[2] + mVertex[3];
    const KzVector3 mid = sum * 0.25f;
    const KzVector3 base = m.transformPoint(KzVector3(mid.x, mBottom, mid.z, 1.0f));
    const KzVector3 tip = m.transformPoint(KzVector3(mid.x, mBottom + mHeight, mid.z, 1.0f));
    KzVector3 moved[4];
    for (u32 i = 0; i < 4; ++i) {
        const KzVector3 v = m.transformPoint(KzVector3(mVertex[i].x, mVertex[i].y, mVertex[i].z, 1.0f));
        moved[i] = KzVector3(v.x, base.y, v.z);
    }
    auto* t = static_cast<ShapeInfoArea*>(target);
    t->mHeight = tip.y - base.y;
    t->mBottom = base.y;
    std::copy(std::begin(moved), std::end(moved), t->mVertex);
    t->recomputeCrossing();
}

f32 ShapeInfoArea::getDecayRate(const KzVector3& p) const {
    f32 rate;
    if (decayWithoutFade(p, &rate)) return rate;
    const KzVector3 q0 = areaXYZ(p);
    // The core: this area shrunk by mDecay about its centre, height included.
    ShapeInfoArea inner;
    inner.copyFrom(this);
    for (KzVector3& v : inner.mVertex) v = v * mDecay;
    inner.mConcaveCrossPos = mConcaveCrossPos * mDecay;
    inner.mBottom = mBottom * mDecay;
    inner.mHeight = mHeight * mDecay;
    for (KzVector3& v : inner.mVertex) v.y = inner.mBottom;
    inner.translate(getCenterPos() - inner.getCenterPos());
    if (inner.isHitPoint(q0)) return 1.0f;

    // The faces of a prism: four sides of two triangles each, then the top
    // and the bottom.
    auto faces = [](const ShapeInfoArea& a, KzTriangle out[12]) {
        const f32 b = a.mBottom, t = a.mBottom + a.mHeight;
        for (u32 i = 0; i < 4; ++i) {
            const KzVector3& v0 = a.mVertex[i];
            const KzVector3& v1 = a.mVertex[(i + 1) & 3];
            const KzVector3 b0(v0.x, b, v0.z), b1(v1.x, b, v1.z), t0(v0.x, t, v0.z), t1(v1.x, t, v1.z);
            out[i * 2] = KzTriangle{b0, b1, t1};
            out[i * 2 + 1] = KzTriangle{b0, t1, t0};
        }
        for (u32 i = 0; i < 2; ++i) {
            KzTriangle tri = a.getTriangle(i);
            tri.p0.y = tri.p1.y = tri.p2.y = t;
            out[8 + i] = tri;
            tri.p0.y = tri.p1.y = tri.p2.y = b;
            out[10 + i] = tri;
        }
    };
    KzTriangle innerFaces[12];
    faces(inner, innerFaces);
    f32 bestD2 = FLT_MAX;
    KzVector3 nearest = q0;
    for (const KzTriangle& tri : innerFaces) {
        ClosestPointResult r;
        r.prepare();
        r.point = q0;
        calcContactTrianglePoint(tri, q0, &r);
        const f32 d2 = (areaXYZ(r.point) - q0).lengthSq();
        if (d2 < bestD2) {
            bestD2 = d2;
            nearest = areaXYZ(r.point);
        }
    }
    const f32 distance = std::sqrt(bestD2);
    const KzRay ray{nearest, areaUnitOrAsIs(q0 - nearest)};
    KzTriangle outerFaces[12];
    faces(*this, outerFaces);
    for (const KzTriangle& tri : outerFaces) {
        KzVector3 hit;
        f32 t = 0.0f;
        if (!intersectTriangleRay(tri, ray, &hit, &t)) continue;
        const f32 band = (areaXYZ(hit) - nearest).length();
        if (band <= 0.0f) return 0.0f;
        const f32 v = 1.0f - distance / band;
        return v < 0.0f ? 0.0f : v;
    }
    return 0.0f;
}

}  // namespace nZone
