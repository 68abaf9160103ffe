#include "engine/geometry/KzGeometry.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomShapes.h"

KZ_DTI_DEFINE_NAMED(KzGeometry, "KzGeometry", KzObject, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(KzGeomConvex, "KzGeomConvex", KzGeometry, 0, KzDTI::FLAG_ABSTRACT, false);

// ---- KzGeometry -------------------------------------------------------------------

void KzGeometry::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mType", 0x2001, this, &mType));
}

void KzGeometry::load(KzBufferedReader*) {}
void KzGeometry::save(KzBufferedWriter*) {}

KzAABB* KzGeometry::getAABB(KzAABB* out) const {
    out->minpos = KzVector3(-1.0f, -1.0f, -1.0f);
    out->maxpos = KzVector3(1.0f, 1.0f, 1.0f);
    return out;
}

KzVector3* KzGeometry::getBoundingSphere(KzVector3* out) const {
    *out = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

bool KzGeometry::isEmpty() const { return false; }
void KzGeometry::transform(const KzGeometry*, const KzMatrix&) {}
void KzGeometry::copy(const KzGeometry*) {}

bool KzGeometry::isHitCylinder(const KzCylinder&) const { return false; }
bool KzGeometry::isHitTriangle(const KzTriangle&) const { return false; }
bool KzGeometry::isHitPlaneXZ(const KzPlaneXZ&) const { return false; }
bool KzGeometry::isHitPlane(const KzPlane&) const { return false; }
bool KzGeometry::isHitOBB(const KzOBB&) const { return false; }
bool KzGeometry::isHitAABB(const KzAABB&) const { return false; }
bool KzGeometry::isHitCapsule(const KzCapsule&) const { return false; }
bool KzGeometry::isHitSphere(const KzSphere&) const { return false; }
bool KzGeometry::isHitLineSegment(const KzLineSegment&) const { return false; }
bool KzGeometry::isHitRay(const KzRay&) const { return false; }
bool KzGeometry::isHitLine(const KzLine&) const { return false; }
bool KzGeometry::isHitPoint(const KzVector3&) const { return false; }

bool KzGeometry::calcContactTriangle(const KzTriangle&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactPlaneXZ(const KzPlaneXZ&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactPlane(const KzPlane&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactOBB(const KzOBB&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactAABB(const KzAABB&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactCapsule(const KzCapsule&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactSphere(const KzSphere&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactLineSegment(const KzLineSegment&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactRay(const KzRay&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactLine(const KzLine&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcContactPoint(const KzVector3&, ClosestPointResult*) const { return false; }

bool KzGeometry::calcPenetrationOBB(const KzOBB&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcPenetrationAABB(const KzAABB&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcPenetrationCapsule(const KzCapsule&, ClosestPointResult*) const { return false; }
bool KzGeometry::calcPenetrationSphere(const KzSphere&, ClosestPointResult*) const { return false; }

bool KzGeometry::sweepTriangle(const KzTriangle&, const KzVector3&, ClosestPointResult*) const { return false; }
bool KzGeometry::sweepPlaneXZ(const KzPlaneXZ&, const KzVector3&, ClosestPointResult*) const { return false; }
bool KzGeometry::sweepPlane(const KzPlane&, const KzVector3&, ClosestPointResult*) const { return false; }
bool KzGeometry::sweepOBB(const KzOBB&, const KzVector3&, ClosestPointResult*) const { return false; }
bool KzGeometry::sweepAABB(const KzAABB&, const KzVector3&, ClosestPointResult*) const { return false; }
bool KzGeometry::sweepCapsule(const KzCapsule&, const KzVector3&, ClosestPointResult*) const { return false; }
bool KzGeometry::sweepSphere(const KzSphere&, const KzVector3&, ClosestPointResult*) const { return false; }

bool KzGeometry::sweepBothCapsule(const KzCapsule&, const KzVector3&, const KzVector3&, ClosestPointResult*,
                                  ClosestPointResult*) const {
    return false;
}
bool KzGeometry::sweepBothSphere(const KzSphere&, const KzVector3&, const KzVector3&, ClosestPointResult*,
                                 ClosestPointResult*) const {
    return false;
}

// ---- generic entries ---------------------------------------------------------------

namespace {

// The kinds that the GJK solver takes against a convex hull: segment,
// sphere, capsule, box, oriented box, hull, triangle and swept sphere.
bool isHullCapable(u32 type) {
    switch (type) {
        case KZ_GEOM_LINESEGMENT:
        case KZ_GEOM_SPHERE:
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_AABB:
        case KZ_GEOM_OBB:
        case KZ_GEOM_CONVEXHULL:
        case KZ_GEOM_TRIANGLE:
        case KZ_GEOM_LINESWEPTSPHERE:
            return true;
        default:
            return false;
    }
}

bool isLineLike(u32 type) { return type == KZ_GEOM_LINE || type == KZ_GEOM_LINESEGMENT || type == KZ_GEOM_RAY; }

// The convex-hull pairs, which only the GJK solver answers, on a solver
// built on the stack with the set-up values. Both objects are of kinds
// that isHullCapable admits, all of them convex objects.
bool hullContact(const KzGeometry* a, const KzGeometry* b, ClosestPointResult* own) {
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    return gjk.calcContact(static_cast<const KzGeomConvex*>(a), static_cast<const KzGeomConvex*>(b), own, nullptr);
}
bool hullSweep(const KzGeometry* a, const KzGeometry* b, const KzVector3& motion, ClosestPointResult* own) {
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    return gjk.sweep(static_cast<const KzGeomConvex*>(a), static_cast<const KzGeomConvex*>(b), motion, own, nullptr,
                     true);
}
bool hullSweepBoth(const KzGeometry* a, const KzGeometry* b, const KzVector3& motionA, const KzVector3& motionB,
                   ClosestPointResult* own, ClosestPointResult* other) {
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    return gjk.sweepBoth(static_cast<const KzGeomConvex*>(a), static_cast<const KzGeomConvex*>(b), motionA, motionB,
                         own, other);
}

}  // namespace

bool KzGeometry::isHit(const KzGeometry* other) const {
    switch (other->mType) {
        case KZ_GEOM_LINE: return isHitLine(static_cast<const KzGeomLine*>(other)->mLine);
        case KZ_GEOM_LINESEGMENT: return isHitLineSegment(static_cast<const KzGeomLineSegment*>(other)->mLineSegment);
        case KZ_GEOM_RAY: return isHitRay(static_cast<const KzGeomRay*>(other)->mRay);
        case KZ_GEOM_PLANE: return isHitPlane(static_cast<const KzGeomPlane*>(other)->mPlane);
        case KZ_GEOM_SPHERE: return isHitSphere(static_cast<const KzGeomSphere*>(other)->mSphere);
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE: return isHitCapsule(static_cast<const KzGeomCapsule*>(other)->mCapsule);
        case KZ_GEOM_AABB: return isHitAABB(static_cast<const KzGeomAABB*>(other)->mAABB);
        case KZ_GEOM_OBB: return isHitOBB(static_cast<const KzGeomOBB*>(other)->mOBB);
        case KZ_GEOM_TRIANGLE: return isHitTriangle(static_cast<const KzGeomTriangle*>(other)->mTriangle);
        case KZ_GEOM_PLANEXZ: return isHitPlaneXZ(static_cast<const KzGeomPlaneXZ*>(other)->mPlaneXZ);
        case KZ_GEOM_CONVEXHULL: return isHullCapable(mType) && hullContact(this, other, nullptr);
        default: return false;
    }
}

bool KzGeometry::calcContact(const KzGeometry* other, ClosestPointResult* own) const {
    switch (other->mType) {
        case KZ_GEOM_LINE: return calcContactLine(static_cast<const KzGeomLine*>(other)->mLine, own);
        case KZ_GEOM_LINESEGMENT:
            return calcContactLineSegment(static_cast<const KzGeomLineSegment*>(other)->mLineSegment, own);
        case KZ_GEOM_RAY: return calcContactRay(static_cast<const KzGeomRay*>(other)->mRay, own);
        case KZ_GEOM_PLANE: return calcContactPlane(static_cast<const KzGeomPlane*>(other)->mPlane, own);
        case KZ_GEOM_SPHERE: return calcContactSphere(static_cast<const KzGeomSphere*>(other)->mSphere, own);
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE:
            return calcContactCapsule(static_cast<const KzGeomCapsule*>(other)->mCapsule, own);
        case KZ_GEOM_AABB: return calcContactAABB(static_cast<const KzGeomAABB*>(other)->mAABB, own);
        case KZ_GEOM_OBB: return calcContactOBB(static_cast<const KzGeomOBB*>(other)->mOBB, own);
        case KZ_GEOM_TRIANGLE: return calcContactTriangle(static_cast<const KzGeomTriangle*>(other)->mTriangle, own);
        case KZ_GEOM_PLANEXZ: return calcContactPlaneXZ(static_cast<const KzGeomPlaneXZ*>(other)->mPlaneXZ, own);
        case KZ_GEOM_CONVEXHULL: return isHullCapable(mType) && hullContact(this, other, own);
        default: return false;
    }
}

bool KzGeometry::calcPenetration(const KzGeometry* other, ClosestPointResult* own) const {
    switch (other->mType) {
        case KZ_GEOM_SPHERE: return calcPenetrationSphere(static_cast<const KzGeomSphere*>(other)->mSphere, own);
        case KZ_GEOM_CAPSULE:
            return calcPenetrationCapsule(static_cast<const KzGeomCapsule*>(other)->mCapsule, own);
        case KZ_GEOM_AABB: return calcPenetrationAABB(static_cast<const KzGeomAABB*>(other)->mAABB, own);
        case KZ_GEOM_OBB: return calcPenetrationOBB(static_cast<const KzGeomOBB*>(other)->mOBB, own);
        case KZ_GEOM_LINESWEPTSPHERE:
            return calcPenetrationCapsule(static_cast<const KzGeomCapsule*>(other)->mCapsule, nullptr);
        default: return false;
    }
}

bool KzGeometry::sweep(const KzGeometry* other, const KzVector3& motion, ClosestPointResult* own) const {
    switch (other->mType) {
        case KZ_GEOM_LINE:
        case KZ_GEOM_LINESEGMENT:
        case KZ_GEOM_RAY:
            // Exchanged roles: the partner is cast along itself against this
            // object. Two line-like objects would hand the call back and
            // forth: they answer false.
            if (isLineLike(mType)) return false;
            if (mType == KZ_GEOM_CONVEXHULL) {
                return other->mType == KZ_GEOM_LINESEGMENT && hullSweep(other, this, motion, own);
            }
            return sweepCastBy(other, motion, own);
        case KZ_GEOM_PLANE: return sweepPlane(static_cast<const KzGeomPlane*>(other)->mPlane, motion, own);
        case KZ_GEOM_SPHERE: return sweepSphere(static_cast<const KzGeomSphere*>(other)->mSphere, motion, own);
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE:
            return sweepCapsule(static_cast<const KzGeomCapsule*>(other)->mCapsule, motion, own);
        case KZ_GEOM_AABB: return sweepAABB(static_cast<const KzGeomAABB*>(other)->mAABB, motion, own);
        case KZ_GEOM_OBB: return sweepOBB(static_cast<const KzGeomOBB*>(other)->mOBB, motion, own);
        case KZ_GEOM_TRIANGLE: return sweepTriangle(static_cast<const KzGeomTriangle*>(other)->mTriangle, motion, own);
        case KZ_GEOM_PLANEXZ: return sweepPlaneXZ(static_cast<const KzGeomPlaneXZ*>(other)->mPlaneXZ, motion, own);
        case KZ_GEOM_CONVEXHULL: return isHullCapable(mType) && hullSweep(this, other, motion, own);
        default: return false;
    }
}

bool KzGeometry::sweepCastBy(const KzGeometry* caster, const KzVector3& motion, ClosestPointResult* own) const {
    switch (mType) {
        case KZ_GEOM_PLANE: return caster->sweepPlane(static_cast<const KzGeomPlane*>(this)->mPlane, motion, own);
        case KZ_GEOM_SPHERE: return caster->sweepSphere(static_cast<const KzGeomSphere*>(this)->mSphere, motion, own);
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE:
            return caster->sweepCapsule(static_cast<const KzGeomCapsule*>(this)->mCapsule, motion, own);
        case KZ_GEOM_AABB: return caster->sweepAABB(static_cast<const KzGeomAABB*>(this)->mAABB, motion, own);
        case KZ_GEOM_OBB: return caster->sweepOBB(static_cast<const KzGeomOBB*>(this)->mOBB, motion, own);
        case KZ_GEOM_TRIANGLE:
            return caster->sweepTriangle(static_cast<const KzGeomTriangle*>(this)->mTriangle, motion, own);
        case KZ_GEOM_PLANEXZ:
            return caster->sweepPlaneXZ(static_cast<const KzGeomPlaneXZ*>(this)->mPlaneXZ, motion, own);
        default: return false;  // cylinders, vertical rays and the rest have no cast slot
    }
}

bool KzGeometry::sweepBoth(const KzGeometry* other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                           ClosestPointResult* own, ClosestPointResult* otherRecord) const {
    switch (other->mType) {
        case KZ_GEOM_SPHERE:
            return sweepBothSphere(static_cast<const KzGeomSphere*>(other)->mSphere, ownMotion, otherMotion, own,
                                   otherRecord);
        case KZ_GEOM_CAPSULE:
            return sweepBothCapsule(static_cast<const KzGeomCapsule*>(other)->mCapsule, ownMotion, otherMotion, own,
                                    otherRecord);
        case KZ_GEOM_LINESWEPTSPHERE: {
            // The partner's own sphere and motion: radius r at p0, moving by p1 - p0.
            const KzCapsule& c = static_cast<const KzGeomCapsule*>(other)->mCapsule;
            const KzSphere sphere{KzVector3(c.p0.x, c.p0.y, c.p0.z, c.r)};
            return sweepBothSphere(sphere, ownMotion, c.p1 - c.p0, own, otherRecord);
        }
        case KZ_GEOM_CONVEXHULL:
            return isHullCapable(mType) && hullSweepBoth(this, other, ownMotion, otherMotion, own, otherRecord);
        default: return false;
    }
}

// ---- the type-number factory ------------------------------------------------------------

KzGeometry* KzGeometry::create(u32 type) {
    const KzVector3 origin(0.0f, 0.0f, 0.0f);
    const KzVector3 up(0.0f, 1.0f, 0.0f);
    switch (type) {
        case KZ_GEOM_LINE: {
            auto* g = new KzGeomLine;
            if (g) g->mLine = {origin, up};
            return g;
        }
        case KZ_GEOM_LINESEGMENT: {
            auto* g = new KzGeomLineSegment;
            if (g) g->mLineSegment = {origin, KzVector3(100.0f, 0.0f, 0.0f)};
            return g;
        }
        case KZ_GEOM_RAY: {
            auto* g = new KzGeomRay;
            if (g) g->mRay = {origin, up};
            return g;
        }
        case KZ_GEOM_PLANE: {
            auto* g = new KzGeomPlane;
            if (g) g->mPlane = {{up.x, up.y, up.z}, -up.dot(origin)};
            return g;
        }
        case KZ_GEOM_SPHERE: {
            auto* g = new KzGeomSphere;
            if (g) g->mSphere.pos = KzVector3(0.0f, 0.0f, 0.0f, 100.0f);
            return g;
        }
        case KZ_GEOM_CAPSULE: {
            auto* g = new KzGeomCapsule;
            if (g) g->mCapsule.assign({origin, KzVector3(0.0f, 100.0f, 0.0f), 100.0f});
            return g;
        }
        case KZ_GEOM_AABB: {
            auto* g = new KzGeomAABB;
            if (g) g->mAABB = {KzVector3(-100.0f, -100.0f, -100.0f), KzVector3(100.0f, 100.0f, 100.0f)};
            return g;
        }
        case KZ_GEOM_OBB: {
            auto* g = new KzGeomOBB;
            if (g) {
                g->mOBB.coord = KzMatrix::identity();
                g->mOBB.extent = KzVector3(100.0f, 100.0f, 100.0f);
            }
            return g;
        }
        case KZ_GEOM_CYLINDER: {
            auto* g = new KzGeomCylinder;
            if (g) g->mCylinder = {origin, KzVector3(0.0f, 100.0f, 0.0f), 100.0f};
            return g;
        }
        case KZ_GEOM_TRIANGLE: {
            auto* g = new KzGeomTriangle;
            if (g) g->mTriangle = {origin, KzVector3(0.0f, 100.0f, 0.0f), KzVector3(100.0f, 0.0f, 0.0f)};
            return g;
        }
        case KZ_GEOM_LINESEGMENT4:
            return new KzGeomLineSegment4;
        case KZ_GEOM_AABB4:
            return new KzGeomAABB4;
        case KZ_GEOM_LINESWEPTSPHERE: {
            auto* g = new KzGeomLineSweptSphere;
            if (g) g->mCapsule.assign({origin, origin, 100.0f});
            return g;
        }
        default:
            return nullptr;
    }
}

// ---- stored forms ----------------------------------------------------------------------

void KzGeometry::saveTwoVectors(KzBufferedWriter* w, const KzVector3& a, const KzVector3& b) {
    w->writeF32(a.x);
    w->writeF32(b.x);
    w->writeF32(a.y);
    w->writeF32(b.y);
    w->writeF32(a.z);
    w->writeF32(b.z);
    w->writeF32(a.w);
    w->writeF32(b.w);
}

void KzGeometry::loadTwoVectors(KzBufferedReader* r, KzVector3& a, KzVector3& b) {
    a.x = r->readF32();
    b.x = r->readF32();
    a.y = r->readF32();
    b.y = r->readF32();
    a.z = r->readF32();
    b.z = r->readF32();
    a.w = r->readF32();
    b.w = r->readF32();
}

void KzGeometry::saveTwoVectorsRadius(KzBufferedWriter* w, const KzVector3& a, const KzVector3& b, f32 r) {
    saveTwoVectors(w, a, b);
    w->writeF32(r);
}

void KzGeometry::loadTwoVectorsRadius(KzBufferedReader* reader, KzVector3& a, KzVector3& b, f32& r) {
    loadTwoVectors(reader, a, b);
    r = reader->readF32();
}

// ---- KzGeomConvex -----------------------------------------------------------------------

void KzGeomConvex::createProperty(KzPropertyList* list) {
    KzGeometry::createProperty(list);
    list->add(KzProperty::field("mMargin", 0x2000, this, &mMargin));
}

namespace {

// Adds the margin along the unit direction; a zero direction has none, and
// the point stays on the core shape.
void addMargin(KzVector3* out, const KzVector3& d, f32 lengthSq, f32 margin) {
    if (!(lengthSq > 0.0f)) return;
    const f32 k = margin / std::sqrt(lengthSq);
    out->x += d.x * k;
    out->y += d.y * k;
    out->z += d.z * k;
}

}  // namespace

KzVector3* KzGeomConvex::getMarginSupport(KzVector3* out, const KzVector3& d) const {
    const f32 lengthSq = d.lengthSq();
    const f32 margin = getMargin();
    getSupport(out, d);
    addMargin(out, d, lengthSq, margin);
    return out;
}

KzVector3* KzGeomConvex::getMarginSupportAux(KzVector3* out, const KzVector3& d) const {
    const f32 lengthSq = d.lengthSq();
    const f32 margin = getMargin();
    getSupportAux(out, d);
    addMargin(out, d, lengthSq, margin);
    return out;
}

KzVector3* KzGeomConvex::getSupport(KzVector3* out, const KzVector3&) const {
    *out = KzVector3(0.0f, 0.0f, 0.0f);
    return out;
}

KzVector3* KzGeomConvex::getSupportAux(KzVector3* out, const KzVector3& d) const { return getSupport(out, d); }

KzVector3* KzGeomConvex::getCenter(KzVector3* out) const {
    *out = KzVector3(0.0f, 0.0f, 0.0f);
    return out;
}

void KzGeomConvex::scale(f32) {}
void KzGeomConvex::translate(const KzVector3&) {}
