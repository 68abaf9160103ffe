#include "engine/geometry/KzGeomShapes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzPropertyList.h"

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

namespace {

constexpr u16 SINGLE = 0x2000;  // single fields: left out of the binary object form

KzProperty value(const char* name, u16 type, u16 attributes, void* owner, void* address) {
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

}  // namespace

// ---- sphere ---------------------------------------------------------------------------

void KzGeomSphere::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(value("mSphere.pos", KzProperty::TYPE_FLOAT3, SINGLE, this, &mSphere.pos));
    list->add(value("mSphere.r", KzProperty::TYPE_F32, SINGLE, this, &mSphere.pos.w));
    list->add(KzProperty::pageEnd());
    list->add(value("mSphere", KzProperty::TYPE_SPHERE, 0, this, &mSphere));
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

// ---- capsule and swept sphere ---------------------------------------------------------------

void KzGeomCapsule::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(value("mCapsule.p0", KzProperty::TYPE_VECTOR3, SINGLE, this, &mCapsule.p0));
    list->add(value("mCapsule.p1", KzProperty::TYPE_VECTOR3, SINGLE, this, &mCapsule.p1));
    list->add(value("mCapsule.r", KzProperty::TYPE_F32, SINGLE, this, &mCapsule.r));
    list->add(KzProperty::pageEnd());
    list->add(value("mCapsule", KzProperty::TYPE_CAPSULE, 0, this, &mCapsule));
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

void KzGeomLineSweptSphere::createCapsuleProperty(KzPropertyList* list) { createProperty(list); }

KzSphere KzGeomLineSweptSphere::getSphere() const {
    KzSphere s;
    s.pos = KzVector3(mCapsule.p0.x, mCapsule.p0.y, mCapsule.p0.z, mCapsule.r);
    return s;
}

// ---- oriented box -----------------------------------------------------------------------------

void KzGeomOBB::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(value("mOBB.extent", KzProperty::TYPE_VECTOR3, SINGLE, this, &mOBB.extent));
    list->add(value("mOBB.coord", KzProperty::TYPE_MATRIX44, SINGLE, this, &mOBB.coord));
    list->add(KzProperty::pageEnd());
    list->add(value("mOBB", KzProperty::TYPE_OBB, 0, this, &mOBB));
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

// ---- box ------------------------------------------------------------------------------------------

void KzGeomAABB::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(value("mAABB.minpos", KzProperty::TYPE_VECTOR3, SINGLE, this, &mAABB.minpos));
    list->add(value("mAABB.maxpos", KzProperty::TYPE_VECTOR3, SINGLE, this, &mAABB.maxpos));
    list->add(KzProperty::pageEnd());
    list->add(value("mAABB", KzProperty::TYPE_AABB, 0, this, &mAABB));
}

void KzGeomAABB::load(KzBufferedReader* r) { loadTwoVectors(r, mAABB.minpos, mAABB.maxpos); }
void KzGeomAABB::save(KzBufferedWriter* w) { saveTwoVectors(w, mAABB.minpos, mAABB.maxpos); }

void KzGeomAABB::copy(const KzGeometry* src) {
    const KzAABB& b = static_cast<const KzGeomAABB*>(src)->mAABB;
    mAABB.minpos = point(b.minpos);
    mAABB.maxpos = point(b.maxpos);
}

// ---- segment ---------------------------------------------------------------------------------------

void KzGeomLineSegment::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(value("mLineSegment.p0", KzProperty::TYPE_VECTOR3, SINGLE, this, &mLineSegment.p0));
    list->add(value("mLineSegment.p1", KzProperty::TYPE_VECTOR3, SINGLE, this, &mLineSegment.p1));
    list->add(KzProperty::pageEnd());
    list->add(value("mLineSegment", KzProperty::TYPE_LINESEGMENT, 0, this, &mLineSegment));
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

// ---- triangle ---------------------------------------------------------------------------------------

void KzGeomTriangle::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(KzProperty::pageBegin("Single Param"));
    list->add(value("mTriangle.p0", KzProperty::TYPE_VECTOR3, SINGLE, this, &mTriangle.p0));
    list->add(value("mTriangle.p1", KzProperty::TYPE_VECTOR3, SINGLE, this, &mTriangle.p1));
    list->add(value("mTriangle.p2", KzProperty::TYPE_VECTOR3, SINGLE, this, &mTriangle.p2));
    list->add(KzProperty::pageEnd());
    list->add(value("mTriangle", KzProperty::TYPE_TRIANGLE, 0, this, &mTriangle));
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

// ---- cylinder ----------------------------------------------------------------------------------------

void KzGeomCylinder::createProperty(KzPropertyList* list) {
    KzGeomConvex::createProperty(list);
    list->add(value("mCylinder", KzProperty::TYPE_CYLINDER, 0, this, &mCylinder));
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

// ---- four segments ------------------------------------------------------------------------------------

void KzGeomLineSegment4::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);  // its value only: no type word, no margin
    list->add(value("mLineSegment4", KzProperty::TYPE_LINESEGMENT4, 0, this, &mLineSegment4));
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

// ---- four boxes -------------------------------------------------------------------------------------------

void KzGeomAABB4::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(value("mAABB4", KzProperty::TYPE_AABB4, 0, this, &mAABB4));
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

// ---- ray ------------------------------------------------------------------------------------------------

void KzGeomRay::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(KzProperty::pageBegin("Single param"));
    list->add(value("mRay.from", KzProperty::TYPE_VECTOR3, SINGLE, this, &mRay.from));
    list->add(value("mRay.dir", KzProperty::TYPE_VECTOR3, SINGLE, this, &mRay.dir));
    list->add(KzProperty::pageEnd());
    list->add(value("mRay", KzProperty::TYPE_RAY, 0, this, &mRay));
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
    list->add(value("from", KzProperty::TYPE_FLOAT3, 0, this, mRayY.from));
    list->add(value("dir", KzProperty::TYPE_F32, 0, this, &mRayY.dir));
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
    list->add(value("mLine.from", KzProperty::TYPE_VECTOR3, SINGLE, this, &mLine.from));
    list->add(value("mLine.dir", KzProperty::TYPE_VECTOR3, SINGLE, this, &mLine.dir));
    list->add(KzProperty::pageEnd());
    list->add(value("mLine", KzProperty::TYPE_LINE, 0, this, &mLine));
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
    list->add(value("mPlane", KzProperty::TYPE_PLANE, 0, this, &mPlane));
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
    list->add(value("mPlaneXZ", KzProperty::TYPE_PLANE_XZ, 0, this, &mPlaneXZ));
}

void KzGeomPlaneXZ::load(KzBufferedReader* r) { mPlaneXZ.h = r->readF32(); }
void KzGeomPlaneXZ::save(KzBufferedWriter* w) { w->writeF32(mPlaneXZ.h); }
void KzGeomPlaneXZ::copy(const KzGeometry* src) { mPlaneXZ = static_cast<const KzGeomPlaneXZ*>(src)->mPlaneXZ; }
