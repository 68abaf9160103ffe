#include "engine/geometry/KzGeomShapes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

KZ_DTI_DEFINE(KzGeomSphere, KzGeomConvex, 0, 0);
KZ_DTI_DEFINE(KzGeomCapsule, KzGeomConvex, 0, 0);
KZ_DTI_DEFINE(KzGeomLineSweptSphere, KzGeomCapsule, 0, 0);
KZ_DTI_DEFINE(KzGeomOBB, KzGeomConvex, 0, 0);
KZ_DTI_DEFINE(KzGeomAABB, KzGeomConvex, 0, 0);
KZ_DTI_DEFINE(KzGeomLineSegment, KzGeomConvex, 0, 0);
KZ_DTI_DEFINE(KzGeomTriangle, KzGeomConvex, 0, 0);
KZ_DTI_DEFINE(KzGeomCylinder, KzGeomConvex, 0, 0);
// Named under the convex base although it carries no margin.
KZ_DTI_DEFINE(KzGeomLineSegment4, KzGeomConvex, 0, 0);
KZ_DTI_DEFINE(KzGeomAABB4, KzGeometry, 0, 0);
KZ_DTI_DEFINE(KzGeomRay, KzGeometry, 0, 0);
KZ_DTI_DEFINE(KzGeomRayY, KzGeometry, 0, 0);
KZ_DTI_DEFINE(KzGeomLine, KzGeometry, 0, 0);
KZ_DTI_DEFINE(KzGeomPlane, KzGeometry, 0, 0);
KZ_DTI_DEFINE(KzGeomPlaneXZ, KzGeometry, 0, 0);

using kzgeom::EPSILON;

namespace {

constexpr u16 SINGLE = 0x2000;  // single fields: left out of the binary object form

template <class T>
KzProperty value(const char* name, KzPropertyCodeFor<T> type, u16 attributes, void* owner, T* address) {
    return KzProperty::field(name, type, attributes, owner, address);
}

KzVector3 point(const KzVector3& p) { return KzVector3(p.x, p.y, p.z, 0.0f); }

// The radius factor of a transform: the root of the largest squared length
// of rows 0-2, each over all four components.
f32 radiusScale(const KzMatrix& m) {
    f32 largest = 0.0f;
    for (u32 r = 0; r < 3; ++r) {
        const f32 l = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2] + m.m[r][3] * m.m[r][3];
        largest = std::max(largest, l);
    }
    return std::sqrt(largest);
}

void readVector4(KzBufferedReader* r, KzVector3& v) {
    v.x = r->readF32();
    v.y = r->readF32();
    v.z = r->readF32();
    v.w = r->readF32();
}

void writeVector4(KzBufferedWriter* w, const KzVector3& v) {
    w->writeF32(v.x);
    w->writeF32(v.y);
    w->writeF32(v.z);
    w->writeF32(v.w);
}

KzVector3 minOf(const KzVector3& a, const KzVector3& b) {
    return KzVector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
KzVector3 maxOf(const KzVector3& a, const KzVector3& b) {
    return KzVector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// The sphere around the ends of an axis: their midpoint, half the length
// plus r.
KzVector3* axisSphere(const KzVector3& p0, const KzVector3& p1, f32 r, KzVector3* out) {
    const KzVector3 mid = (p0 + p1) * 0.5f;
    *out = KzVector3(mid.x, mid.y, mid.z, (p1 - p0).length() * 0.5f + r);
    return out;
}

// The sphere around a box: its centre, half its diagonal.
KzVector3* boxSphere(const KzAABB& box, KzVector3* out) {
    const KzVector3 c = (box.minpos + box.maxpos) * 0.5f;
    *out = KzVector3(c.x, c.y, c.z, (box.maxpos - c).length());
    return out;
}

// The end of an axis farther along d (p1 on a tie).
const KzVector3& fartherEnd(const KzVector3& p0, const KzVector3& p1, const KzVector3& d) {
    return d.dot(p0) > d.dot(p1) ? p0 : p1;
}

// Box bounds of four lanes: per axis the minimum over the `lo` rows and the
// maximum over the `hi` rows.
KzAABB laneBounds(const f32 (*rows)[4], const u32 lo[], const u32 hi[], u32 count) {
    f32 mn[3];
    f32 mx[3];
    for (u32 a = 0; a < 3; ++a) {
        mn[a] = FLT_MAX;
        mx[a] = -FLT_MAX;
        for (u32 r = 0; r < count; ++r) {
            for (u32 i = 0; i < 4; ++i) {
                mn[a] = std::min(mn[a], rows[lo[r] + a][i]);
                mx[a] = std::max(mx[a], rows[hi[r] + a][i]);
            }
        }
    }
    return KzAABB{KzVector3(mn[0], mn[1], mn[2]), KzVector3(mx[0], mx[1], mx[2])};
}

}  // namespace

// ---- sphere ---------------------------------------------------------------------------

void KzGeomSphere::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(value("mSphere.pos", KzProperty::TYPE_FLOAT3, SINGLE, this, &mSphere.pos));
    list->add(KzProperty::field("mSphere.r", SINGLE, this, &mSphere.pos.w));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mSphere", 0, this, &mSphere));
}

void KzGeomSphere::load(KzBufferedReader* r) { readVector4(r, mSphere.pos); }
void KzGeomSphere::save(KzBufferedWriter* w) { writeVector4(w, mSphere.pos); }

void KzGeomSphere::transform(const KzGeometry* src, const KzMatrix& m) {
    const KzSphere& s = static_cast<const KzGeomSphere*>(src)->mSphere;
    const f32 r = s.pos.w * radiusScale(m);
    mSphere.pos = m.transformPoint(point(s.pos));
    mSphere.pos.w = r;
}

void KzGeomSphere::copy(const KzGeometry* src) { mSphere = static_cast<const KzGeomSphere*>(src)->mSphere; }

KzAABB* KzGeomSphere::getAABB(KzAABB* out) const {
    const f32 r = mSphere.radius();
    const KzVector3 c = point(mSphere.pos);
    out->minpos = c - KzVector3(r, r, r);
    out->maxpos = c + KzVector3(r, r, r);
    return out;
}

KzVector3* KzGeomSphere::getBoundingSphere(KzVector3* out) const {
    *out = mSphere.pos;
    return out;
}

bool KzGeomSphere::isEmpty() const { return mSphere.radius() < EPSILON; }

KzVector3* KzGeomSphere::getSupport(KzVector3* out, const KzVector3& d) const {
    *out = point(mSphere.pos) + d * mSphere.radius();
    return out;
}

KzVector3* KzGeomSphere::getCenter(KzVector3* out) const {
    *out = point(mSphere.pos);
    return out;
}

void KzGeomSphere::scale(f32 s) {
    mSphere.pos = KzVector3(mSphere.pos.x * s, mSphere.pos.y * s, mSphere.pos.z * s, mSphere.pos.w * s);
}

void KzGeomSphere::translate(const KzVector3& v) {
    mSphere.pos = KzVector3(mSphere.pos.x + v.x, mSphere.pos.y + v.y, mSphere.pos.z + v.z, mSphere.pos.w);
}

// ---- capsule and swept sphere ---------------------------------------------------------------

void KzGeomCapsule::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(KzProperty::field("mCapsule.p0", SINGLE, this, &mCapsule.p0));
    list->add(KzProperty::field("mCapsule.p1", SINGLE, this, &mCapsule.p1));
    list->add(KzProperty::field("mCapsule.r", SINGLE, this, &mCapsule.r));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mCapsule", 0, this, &mCapsule));
}

void KzGeomCapsule::load(KzBufferedReader* r) { loadTwoVectorsRadius(r, mCapsule.p0, mCapsule.p1, mCapsule.r); }
void KzGeomCapsule::save(KzBufferedWriter* w) { saveTwoVectorsRadius(w, mCapsule.p0, mCapsule.p1, mCapsule.r); }

void KzGeomCapsule::transform(const KzGeometry* src, const KzMatrix& m) {
    const KzCapsule& c = static_cast<const KzGeomCapsule*>(src)->mCapsule;
    const f32 r = c.r * radiusScale(m);
    const KzVector3 p0 = m.transformPoint(point(c.p0));
    const KzVector3 p1 = m.transformPoint(point(c.p1));
    mCapsule.p0 = p0;
    mCapsule.p1 = p1;
    mCapsule.r = r;
}

void KzGeomCapsule::copy(const KzGeometry* src) { mCapsule.assign(static_cast<const KzGeomCapsule*>(src)->mCapsule); }

KzAABB* KzGeomCapsule::getAABB(KzAABB* out) const { return calcCapsuleAABB(mCapsule, out); }

KzVector3* KzGeomCapsule::getBoundingSphere(KzVector3* out) const {
    return axisSphere(mCapsule.p0, mCapsule.p1, mCapsule.r, out);
}

KzVector3* KzGeomCapsule::getSupport(KzVector3* out, const KzVector3& d) const {
    *out = point(fartherEnd(mCapsule.p0, mCapsule.p1, d)) + d * mCapsule.r;
    return out;
}

KzVector3* KzGeomCapsule::getCenter(KzVector3* out) const {
    *out = (mCapsule.p0 + mCapsule.p1) * 0.5f;
    return out;
}

void KzGeomCapsule::scale(f32 s) {
    mCapsule.p0 = mCapsule.p0 * s;
    mCapsule.p1 = mCapsule.p1 * s;
    mCapsule.r *= s;
}

void KzGeomCapsule::translate(const KzVector3& v) {
    mCapsule.p0 = mCapsule.p0 + v;
    mCapsule.p1 = mCapsule.p1 + v;
}

void KzGeomLineSweptSphere::createPropertyAux(KzPropertyList* list) { createProperty(list); }

KzSphere KzGeomLineSweptSphere::getSphere() const {
    KzSphere s;
    s.pos = KzVector3(mCapsule.p0.x, mCapsule.p0.y, mCapsule.p0.z, mCapsule.r);
    return s;
}

// ---- oriented box -----------------------------------------------------------------------------

void KzGeomOBB::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(KzProperty::field("mOBB.extent", SINGLE, this, &mOBB.extent));
    list->add(KzProperty::field("mOBB.coord", SINGLE, this, &mOBB.coord));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mOBB", 0, this, &mOBB));
}

void KzGeomOBB::load(KzBufferedReader* r) {
    f32* e = &mOBB.extent.x;
    for (u32 row = 0; row < 4; ++row) {
        for (u32 c = 0; c < 4; ++c) mOBB.coord.m[row][c] = r->readF32();
        e[row] = r->readF32();
    }
}

void KzGeomOBB::save(KzBufferedWriter* w) {
    const f32* e = &mOBB.extent.x;
    for (u32 row = 0; row < 4; ++row) {
        for (u32 c = 0; c < 4; ++c) w->writeF32(mOBB.coord.m[row][c]);
        w->writeF32(e[row]);
    }
}

void KzGeomOBB::copy(const KzGeometry* src) { mOBB.assign(static_cast<const KzGeomOBB*>(src)->mOBB); }

KzAABB* KzGeomOBB::getAABB(KzAABB* out) const {
    const KzMatrix& m = mOBB.coord;
    const KzVector3 c(m.m[3][0], m.m[3][1], m.m[3][2]);
    KzVector3 lo = c;
    KzVector3 hi = c;
    for (u32 i = 0; i < 8; ++i) {
        KzVector3 p = c;
        for (u32 a = 0; a < 3; ++a) {
            const f32 e = (&mOBB.extent.x)[a] * ((i >> a) & 1 ? 1.0f : -1.0f);
            p = p + KzVector3(m.m[a][0], m.m[a][1], m.m[a][2]) * e;
        }
        lo = minOf(lo, p);
        hi = maxOf(hi, p);
    }
    out->minpos = lo;
    out->maxpos = hi;
    return out;
}

KzVector3* KzGeomOBB::getBoundingSphere(KzVector3* out) const {
    const KzMatrix& m = mOBB.coord;
    f32 largest = 0.0f;
    for (u32 r = 0; r < 3; ++r) {
        largest = std::max(largest, m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    }
    *out = KzVector3(m.m[3][0], m.m[3][1], m.m[3][2], point(mOBB.extent).length() * std::sqrt(largest));
    return out;
}

void KzGeomOBB::transform(const KzGeometry* src, const KzMatrix& m) {
    const KzOBB& b = static_cast<const KzGeomOBB*>(src)->mOBB;
    KzMatrix n = m;
    f32 scales[3];
    for (u32 r = 0; r < 3; ++r) {
        const f32 l = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2] +
                                m.m[r][3] * m.m[r][3]);
        // A zero row has no direction to keep: the axis stays unscaled.
        scales[r] = l > 0.0f ? l : 1.0f;
        for (u32 c = 0; c < 4; ++c) n.m[r][c] = m.m[r][c] / scales[r];
    }
    const KzVector3 extent(b.extent.x * scales[0], b.extent.y * scales[1], b.extent.z * scales[2]);
    mOBB.coord = b.coord * n;
    mOBB.extent = extent;
}

KzVector3* KzGeomOBB::getSupport(KzVector3* out, const KzVector3& d) const {
    *out = kzgeom::obbExtremeCorner(mOBB, d);
    return out;
}

KzVector3* KzGeomOBB::getCenter(KzVector3* out) const {
    *out = KzVector3(mOBB.coord.m[3][0], mOBB.coord.m[3][1], mOBB.coord.m[3][2]);
    return out;
}

void KzGeomOBB::scale(f32 s) { mOBB.extent = mOBB.extent * s; }

void KzGeomOBB::translate(const KzVector3& v) {
    mOBB.coord.m[3][0] += v.x;
    mOBB.coord.m[3][1] += v.y;
    mOBB.coord.m[3][2] += v.z;
}

// ---- box ------------------------------------------------------------------------------------------

void KzGeomAABB::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(KzProperty::field("mAABB.minpos", SINGLE, this, &mAABB.minpos));
    list->add(KzProperty::field("mAABB.maxpos", SINGLE, this, &mAABB.maxpos));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mAABB", 0, this, &mAABB));
}

void KzGeomAABB::load(KzBufferedReader* r) { loadTwoVectors(r, mAABB.minpos, mAABB.maxpos); }
void KzGeomAABB::save(KzBufferedWriter* w) { saveTwoVectors(w, mAABB.minpos, mAABB.maxpos); }

void KzGeomAABB::copy(const KzGeometry* src) {
    const KzAABB& b = static_cast<const KzGeomAABB*>(src)->mAABB;
    mAABB.minpos = point(b.minpos);
    mAABB.maxpos = point(b.maxpos);
}

KzAABB* KzGeomAABB::getAABB(KzAABB* out) const {
    *out = mAABB;
    return out;
}

KzVector3* KzGeomAABB::getBoundingSphere(KzVector3* out) const { return boxSphere(mAABB, out); }

KzVector3* KzGeomAABB::getSupport(KzVector3* out, const KzVector3& d) const {
    *out = KzVector3(d.x > 0.0f ? mAABB.maxpos.x : mAABB.minpos.x, d.y > 0.0f ? mAABB.maxpos.y : mAABB.minpos.y,
                     d.z > 0.0f ? mAABB.maxpos.z : mAABB.minpos.z);
    return out;
}

KzVector3* KzGeomAABB::getCenter(KzVector3* out) const {
    *out = (mAABB.minpos + mAABB.maxpos) * 0.5f;
    return out;
}

void KzGeomAABB::translate(const KzVector3& v) {
    mAABB.minpos = mAABB.minpos + v;
    mAABB.maxpos = mAABB.maxpos + v;
}

// ---- segment ---------------------------------------------------------------------------------------

void KzGeomLineSegment::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(KzProperty::field("mLineSegment.p0", SINGLE, this, &mLineSegment.p0));
    list->add(KzProperty::field("mLineSegment.p1", SINGLE, this, &mLineSegment.p1));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mLineSegment", 0, this, &mLineSegment));
}

void KzGeomLineSegment::load(KzBufferedReader* r) { loadTwoVectors(r, mLineSegment.p0, mLineSegment.p1); }
void KzGeomLineSegment::save(KzBufferedWriter* w) { saveTwoVectors(w, mLineSegment.p0, mLineSegment.p1); }

void KzGeomLineSegment::transform(const KzGeometry* src, const KzMatrix& m) {
    const KzLineSegment& s = static_cast<const KzGeomLineSegment*>(src)->mLineSegment;
    const KzVector3 p0 = m.transformPoint(point(s.p0));
    const KzVector3 p1 = m.transformPoint(point(s.p1));
    mLineSegment.p0 = p0;
    mLineSegment.p1 = p1;
}

void KzGeomLineSegment::copy(const KzGeometry* src) {
    mLineSegment.assign(static_cast<const KzGeomLineSegment*>(src)->mLineSegment);
}

KzAABB* KzGeomLineSegment::getAABB(KzAABB* out) const {
    out->minpos = minOf(mLineSegment.p0, mLineSegment.p1);
    out->maxpos = maxOf(mLineSegment.p0, mLineSegment.p1);
    return out;
}

KzVector3* KzGeomLineSegment::getBoundingSphere(KzVector3* out) const {
    return axisSphere(mLineSegment.p0, mLineSegment.p1, 0.0f, out);
}

bool KzGeomLineSegment::isEmpty() const { return (mLineSegment.p1 - mLineSegment.p0).lengthSq() < EPSILON; }

KzVector3* KzGeomLineSegment::getSupport(KzVector3* out, const KzVector3& d) const {
    *out = point(d.dot(mLineSegment.p0) > d.dot(mLineSegment.p1) ? mLineSegment.p0 : mLineSegment.p1);
    return out;
}

void KzGeomLineSegment::translate(const KzVector3& v) {
    mLineSegment.p0 = mLineSegment.p0 + v;
    mLineSegment.p1 = mLineSegment.p1 + v;
}

// ---- triangle ---------------------------------------------------------------------------------------

void KzGeomTriangle::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(KzProperty::field("mTriangle.p0", SINGLE, this, &mTriangle.p0));
    list->add(KzProperty::field("mTriangle.p1", SINGLE, this, &mTriangle.p1));
    list->add(KzProperty::field("mTriangle.p2", SINGLE, this, &mTriangle.p2));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mTriangle", 0, this, &mTriangle));
}

// Lane by lane: x of p0, p1, p2, then y, z and w.
void KzGeomTriangle::load(KzBufferedReader* r) {
    KzVector3* p[3] = {&mTriangle.p0, &mTriangle.p1, &mTriangle.p2};
    for (u32 lane = 0; lane < 4; ++lane) {
        for (KzVector3* v : p) (&v->x)[lane] = r->readF32();
    }
}

void KzGeomTriangle::save(KzBufferedWriter* w) {
    const KzVector3* p[3] = {&mTriangle.p0, &mTriangle.p1, &mTriangle.p2};
    for (u32 lane = 0; lane < 4; ++lane) {
        for (const KzVector3* v : p) w->writeF32((&v->x)[lane]);
    }
}

void KzGeomTriangle::transform(const KzGeometry* src, const KzMatrix& m) {
    const KzTriangle& t = static_cast<const KzGeomTriangle*>(src)->mTriangle;
    const KzTriangle out = {m.transformPoint(point(t.p0)), m.transformPoint(point(t.p1)),
                            m.transformPoint(point(t.p2))};
    mTriangle = out;
}

void KzGeomTriangle::copy(const KzGeometry* src) {
    const KzTriangle& t = static_cast<const KzGeomTriangle*>(src)->mTriangle;
    mTriangle = {point(t.p0), point(t.p1), point(t.p2)};
}

KzAABB* KzGeomTriangle::getAABB(KzAABB* out) const {
    out->minpos = minOf(minOf(mTriangle.p0, mTriangle.p1), mTriangle.p2);
    out->maxpos = maxOf(maxOf(mTriangle.p0, mTriangle.p1), mTriangle.p2);
    return out;
}

KzVector3* KzGeomTriangle::getBoundingSphere(KzVector3* out) const { return calcTriangleCircumsphere(mTriangle, out); }

bool KzGeomTriangle::isEmpty() const {
    const KzVector3 e1 = mTriangle.p1 - mTriangle.p0;
    const KzVector3 e2 = mTriangle.p2 - mTriangle.p1;
    const f32 l1 = e1.lengthSq();
    const f32 l2 = e2.lengthSq();
    if (l1 < EPSILON || l2 < EPSILON || (mTriangle.p0 - mTriangle.p2).lengthSq() < EPSILON) return true;
    const f32 cosine = (e2 * (1.0f / std::sqrt(l2))).dot(e1 * (1.0f / std::sqrt(l1)));
    if (std::fabs(cosine) >= 0.9999999f) return true;
    return (mTriangle.p2 - mTriangle.p0).cross(mTriangle.p1 - mTriangle.p0).lengthSq() < 1e-4f;
}

KzVector3* KzGeomTriangle::getSupport(KzVector3* out, const KzVector3& d) const {
    const bool zero = d.x == 0.0f && d.y == 0.0f && d.z == 0.0f;
    const KzVector3 dir = zero ? KzVector3(1.0f, 1.0f, 1.0f) : d;
    const KzVector3* kept = dir.dot(mTriangle.p0) > dir.dot(mTriangle.p1) ? &mTriangle.p0 : &mTriangle.p1;
    if (dir.dot(mTriangle.p2) > dir.dot(*kept)) kept = &mTriangle.p2;
    *out = point(*kept);
    return out;
}

KzVector3* KzGeomTriangle::getCenter(KzVector3* out) const { return calcTriangleCircumcenter(mTriangle, out); }

void KzGeomTriangle::scale(f32 s) {
    mTriangle.p0 = mTriangle.p0 * s;
    mTriangle.p1 = mTriangle.p1 * s;
    mTriangle.p2 = mTriangle.p2 * s;
}

void KzGeomTriangle::translate(const KzVector3& v) {
    mTriangle.p0 = mTriangle.p0 + v;
    mTriangle.p1 = mTriangle.p1 + v;
    mTriangle.p2 = mTriangle.p2 + v;
}

// ---- cylinder ----------------------------------------------------------------------------------------

void KzGeomCylinder::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::field("mCylinder", 0, this, &mCylinder));
}

void KzGeomCylinder::load(KzBufferedReader* r) { loadTwoVectorsRadius(r, mCylinder.p0, mCylinder.p1, mCylinder.r); }
void KzGeomCylinder::save(KzBufferedWriter* w) { saveTwoVectorsRadius(w, mCylinder.p0, mCylinder.p1, mCylinder.r); }

void KzGeomCylinder::transform(const KzGeometry* src, const KzMatrix& m) {
    const KzCylinder& c = static_cast<const KzGeomCylinder*>(src)->mCylinder;
    const f32 r = c.r * radiusScale(m);
    const KzVector3 p0 = m.transformPoint(point(c.p0));
    const KzVector3 p1 = m.transformPoint(point(c.p1));
    mCylinder.p0 = p0;
    mCylinder.p1 = p1;
    mCylinder.r = r;
}

void KzGeomCylinder::copy(const KzGeometry* src) {
    const KzCylinder& c = static_cast<const KzGeomCylinder*>(src)->mCylinder;
    mCylinder.p0 = point(c.p0);
    mCylinder.p1 = point(c.p1);
    mCylinder.r = c.r;
}

KzAABB* KzGeomCylinder::getAABB(KzAABB* out) const {
    return calcCapsuleAABB(KzCapsule{mCylinder.p0, mCylinder.p1, mCylinder.r}, out);
}

KzVector3* KzGeomCylinder::getBoundingSphere(KzVector3* out) const {
    return axisSphere(mCylinder.p0, mCylinder.p1, mCylinder.r, out);
}

KzVector3* KzGeomCylinder::getSupport(KzVector3* out, const KzVector3& d) const {
    const KzVector3& end = fartherEnd(mCylinder.p0, mCylinder.p1, d);
    const KzVector3 a = kzgeom::unitOrSelf(mCylinder.p1 - mCylinder.p0);
    const KzVector3 q = kzgeom::unitOrSelf(point(d) - a * a.dot(d));
    *out = point(end) + q * mCylinder.r;
    return out;
}

KzVector3* KzGeomCylinder::getCenter(KzVector3* out) const {
    *out = (mCylinder.p0 + mCylinder.p1) * 0.5f;
    return out;
}

void KzGeomCylinder::scale(f32 s) {
    mCylinder.p0 = mCylinder.p0 * s;
    mCylinder.p1 = mCylinder.p1 * s;
    mCylinder.r *= s;
}

void KzGeomCylinder::translate(const KzVector3& v) {
    mCylinder.p0 = mCylinder.p0 + v;
    mCylinder.p1 = mCylinder.p1 + v;
}

// ---- four segments ------------------------------------------------------------------------------------

void KzGeomLineSegment4::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);  // its value only: no type word, no margin
    list->add(KzProperty::field("mLineSegment4", 0, this, &mLineSegment4));
}

// For each coordinate x, y, z and each segment: the start's, then the end's.
void KzGeomLineSegment4::load(KzBufferedReader* r) {
    for (u32 c = 0; c < 3; ++c) {
        for (u32 i = 0; i < 4; ++i) {
            mLineSegment4.row[c][i] = r->readF32();
            mLineSegment4.row[c + 3][i] = r->readF32();
        }
    }
}

void KzGeomLineSegment4::save(KzBufferedWriter* w) {
    for (u32 c = 0; c < 3; ++c) {
        for (u32 i = 0; i < 4; ++i) {
            w->writeF32(mLineSegment4.row[c][i]);
            w->writeF32(mLineSegment4.row[c + 3][i]);
        }
    }
}

void KzGeomLineSegment4::copy(const KzGeometry* src) {
    mLineSegment4 = static_cast<const KzGeomLineSegment4*>(src)->mLineSegment4;
}

// Both ends' blocks count for the minimum and the maximum.
KzAABB* KzGeomLineSegment4::getAABB(KzAABB* out) const {
    const u32 rows[2] = {0, 3};
    *out = laneBounds(mLineSegment4.row, rows, rows, 2);
    return out;
}

KzVector3* KzGeomLineSegment4::getBoundingSphere(KzVector3* out) const {
    KzAABB box;
    return boxSphere(*getAABB(&box), out);
}

// ---- four boxes -------------------------------------------------------------------------------------------

void KzGeomAABB4::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(KzProperty::field("mAABB4", 0, this, &mAABB4));
}

// Box by box: its six coordinates in row order.
void KzGeomAABB4::load(KzBufferedReader* r) {
    for (u32 i = 0; i < 4; ++i) {
        for (u32 row = 0; row < 6; ++row) mAABB4.row[row][i] = r->readF32();
    }
}

void KzGeomAABB4::save(KzBufferedWriter* w) {
    for (u32 i = 0; i < 4; ++i) {
        for (u32 row = 0; row < 6; ++row) w->writeF32(mAABB4.row[row][i]);
    }
}

void KzGeomAABB4::copy(const KzGeometry* src) { mAABB4 = static_cast<const KzGeomAABB4*>(src)->mAABB4; }

// The minimum over the min blocks, the maximum over the max blocks.
KzAABB* KzGeomAABB4::getAABB(KzAABB* out) const {
    const u32 lo[1] = {0};
    const u32 hi[1] = {3};
    *out = laneBounds(mAABB4.row, lo, hi, 1);
    return out;
}

KzVector3* KzGeomAABB4::getBoundingSphere(KzVector3* out) const {
    KzAABB box;
    return boxSphere(*getAABB(&box), out);
}

// ---- ray ------------------------------------------------------------------------------------------------

void KzGeomRay::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(KzProperty::pageBegin("Single param"));
    list->add(KzProperty::field("mRay.from", SINGLE, this, &mRay.from));
    list->add(KzProperty::field("mRay.dir", SINGLE, this, &mRay.dir));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mRay", 0, this, &mRay));
}

void KzGeomRay::load(KzBufferedReader* r) { loadTwoVectors(r, mRay.from, mRay.dir); }
void KzGeomRay::save(KzBufferedWriter* w) { saveTwoVectors(w, mRay.from, mRay.dir); }

void KzGeomRay::copy(const KzGeometry* src) {
    const KzRay& ray = static_cast<const KzGeomRay*>(src)->mRay;
    mRay.from = point(ray.from);
    mRay.dir = point(ray.dir);
}

// ---- vertical ray -----------------------------------------------------------------------------------------

void KzGeomRayY::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(value("from", KzProperty::TYPE_FLOAT3, 0, this, &mRayY.from));
    list->add(KzProperty::field("dir", 0, this, &mRayY.dir));
}

void KzGeomRayY::load(KzBufferedReader* r) {
    mRayY.from[0] = r->readF32();
    mRayY.from[1] = r->readF32();
    mRayY.from[2] = r->readF32();
    mRayY.dir = r->readF32();
    mRayY.dir = r->readF32();
}

void KzGeomRayY::save(KzBufferedWriter* w) {
    w->writeF32(mRayY.from[0]);
    w->writeF32(mRayY.from[1]);
    w->writeF32(mRayY.from[2]);
    w->writeF32(mRayY.dir);
    w->writeF32(mRayY.dir);
}

void KzGeomRayY::copy(const KzGeometry* src) { mRayY = static_cast<const KzGeomRayY*>(src)->mRayY; }

// ---- line ---------------------------------------------------------------------------------------------------

void KzGeomLine::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(KzProperty::field("mLine.from", SINGLE, this, &mLine.from));
    list->add(KzProperty::field("mLine.dir", SINGLE, this, &mLine.dir));
    list->add(KzProperty::pageEnd());
    list->add(KzProperty::field("mLine", 0, this, &mLine));
}

void KzGeomLine::load(KzBufferedReader* r) { loadTwoVectors(r, mLine.from, mLine.dir); }
void KzGeomLine::save(KzBufferedWriter* w) { saveTwoVectors(w, mLine.from, mLine.dir); }

void KzGeomLine::copy(const KzGeometry* src) {
    const KzLine& line = static_cast<const KzGeomLine*>(src)->mLine;
    mLine.from = point(line.from);
    mLine.dir = point(line.dir);
}

// ---- planes --------------------------------------------------------------------------------------------------

void KzGeomPlane::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(KzProperty::field("mPlane", 0, this, &mPlane));
}

void KzGeomPlane::load(KzBufferedReader* r) {
    for (f32& v : mPlane.normal) v = r->readF32();
    mPlane.d = r->readF32();
}

void KzGeomPlane::save(KzBufferedWriter* w) {
    for (f32 v : mPlane.normal) w->writeF32(v);
    w->writeF32(mPlane.d);
}

void KzGeomPlane::copy(const KzGeometry* src) { mPlane = static_cast<const KzGeomPlane*>(src)->mPlane; }

void KzGeomPlaneXZ::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(KzProperty::field("mPlaneXZ", 0, this, &mPlaneXZ));
}

void KzGeomPlaneXZ::load(KzBufferedReader* r) { mPlaneXZ.h = r->readF32(); }
void KzGeomPlaneXZ::save(KzBufferedWriter* w) { w->writeF32(mPlaneXZ.h); }
void KzGeomPlaneXZ::copy(const KzGeometry* src) { mPlaneXZ = static_cast<const KzGeomPlaneXZ*>(src)->mPlaneXZ; }
