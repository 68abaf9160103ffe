#pragma once
// Geometry objects: reflected engine objects that each wrap one shape value
// behind a geometry type number and a table of virtual operations.
//
// Pair tests: a geometry object answers questions about itself and one other
// shape through its pairwise slots, one slot per kind of other shape, each
// taking that shape's value. The generic entries (isHit, calcContact,
// calcPenetration, sweep, sweepBoth) pick the slot from the other object's
// type number. Every slot a class does not fill answers false without
// touching the records. The slots are const: a pair test reads both shapes.
#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzCylinder.h"
#include "engine/geometry/KzLine.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"
#include "engine/geometry/KzPlaneXZ.h"
#include "engine/geometry/KzRay.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzTriangle.h"

class KzBufferedReader;
class KzBufferedWriter;
struct KzMatrix;

// Geometry type numbers (the word mType of every geometry object). 0 is the
// word the base constructor writes before a class sets its own.
enum KzGeomType : u32 {
    KZ_GEOM_NONE = 0,
    KZ_GEOM_LINE = 1,
    KZ_GEOM_LINESEGMENT = 2,
    KZ_GEOM_RAY = 3,
    KZ_GEOM_PLANE = 4,
    KZ_GEOM_SPHERE = 5,
    KZ_GEOM_CAPSULE = 6,
    KZ_GEOM_AABB = 7,
    KZ_GEOM_OBB = 8,
    KZ_GEOM_CYLINDER = 9,
    KZ_GEOM_CONVEXHULL = 10,
    KZ_GEOM_TRIANGLE = 11,
    KZ_GEOM_LINESEGMENT4 = 17,
    KZ_GEOM_AABB4 = 18,
    KZ_GEOM_LINESWEPTSPHERE = 19,
    KZ_GEOM_PLANEXZ = 20,
    KZ_GEOM_RAYY = 21,
};

class KzGeometry : public KzObject {
    KZ_DTI_DECLARE(KzGeometry)
public:
    // The default margin that new convex objects take.
    static constexpr f32 DEFAULT_MARGIN = 0.04f;
    // The single tolerance for degenerate lengths and thin-shape overlaps.
    static constexpr f32 EPSILON = 1.1920929e-7f;

    KzGeometry() = default;
    ~KzGeometry() override = default;

    void createProperty(KzPropertyList* list) override;

    // Stored form: 32-bit floats in the class's order.
    virtual void load(KzBufferedReader* reader);
    virtual void save(KzBufferedWriter* writer);
    virtual KzAABB* getAABB(KzAABB* out) const;
    // Centre in x, y, z, radius in w.
    virtual KzVector3* getBoundingSphere(KzVector3* out) const;
    // True when the shape is degenerate.
    virtual bool isEmpty() const;
    // Sets this object's value to src's value transformed by m (src is an
    // object of the same class, possibly this one).
    virtual void transform(const KzGeometry* src, const KzMatrix& m);
    // Copies the value of src, an object of the same class.
    virtual void copy(const KzGeometry* src);

    // ---- pairwise slots ----------------------------------------------------------
    virtual bool isHitCylinder(const KzCylinder& other) const;
    virtual bool isHitTriangle(const KzTriangle& other) const;
    virtual bool isHitPlaneXZ(const KzPlaneXZ& other) const;
    virtual bool isHitPlane(const KzPlane& other) const;
    virtual bool isHitOBB(const KzOBB& other) const;
    virtual bool isHitAABB(const KzAABB& other) const;
    virtual bool isHitCapsule(const KzCapsule& other) const;
    virtual bool isHitSphere(const KzSphere& other) const;
    virtual bool isHitLineSegment(const KzLineSegment& other) const;
    virtual bool isHitRay(const KzRay& other) const;
    virtual bool isHitLine(const KzLine& other) const;
    virtual bool isHitPoint(const KzVector3& other) const;

    virtual bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const;
    virtual bool calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const;
    virtual bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const;
    virtual bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const;
    virtual bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const;
    virtual bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const;
    virtual bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const;
    virtual bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const;
    virtual bool calcContactRay(const KzRay& other, ClosestPointResult* own) const;
    virtual bool calcContactLine(const KzLine& other, ClosestPointResult* own) const;
    virtual bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const;

    virtual bool calcPenetrationOBB(const KzOBB& other, ClosestPointResult* own) const;
    virtual bool calcPenetrationAABB(const KzAABB& other, ClosestPointResult* own) const;
    virtual bool calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const;
    virtual bool calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const;

    virtual bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const;
    virtual bool sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const;
    virtual bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const;
    virtual bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const;
    virtual bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const;
    virtual bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const;
    virtual bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const;

    virtual bool sweepBothCapsule(const KzCapsule& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                                  ClosestPointResult* own, ClosestPointResult* otherRecord) const;
    virtual bool sweepBothSphere(const KzSphere& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                                 ClosestPointResult* own, ClosestPointResult* otherRecord) const;

    // ---- generic entries -------------------------------------------------------------
    // The slot for the other object's type, given the other's value. A
    // partner of an unknown type (or of type 0), or one this kind has no
    // test for, answers false and leaves the records alone. A swept sphere
    // partner counts as its capsule. Convex-hull partners go to the GJK
    // solver when this object is a segment, sphere, capsule, box, oriented
    // box, hull, triangle or swept sphere.
    bool isHit(const KzGeometry* other) const;
    bool calcContact(const KzGeometry* other, ClosestPointResult* own) const;
    // The penetration slot for a sphere, capsule, box or oriented box
    // partner; a swept sphere counts as its capsule, without a record, so
    // only the hit comes back. Any other partner answers false.
    bool calcPenetration(const KzGeometry* other, ClosestPointResult* own) const;
    // This object moving by `motion` against the still other one. With a
    // line, ray or segment partner the roles are exchanged: the partner is
    // cast along itself against this object, the record staying this
    // object's argument. Two line-like objects answer false.
    bool sweep(const KzGeometry* other, const KzVector3& motion, ClosestPointResult* own) const;
    // Both move. A swept-sphere partner moves its sphere at p0 by p1 - p0,
    // whatever otherMotion says.
    bool sweepBoth(const KzGeometry* other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                   ClosestPointResult* own, ClosestPointResult* otherRecord) const;

    // A new object of the type with its starting values, or null for a type
    // that has none or when the heap is exhausted.
    static KzGeometry* create(u32 type);

    // Writes two vectors interleaved lane by lane: a.x, b.x, a.y, b.y, ...
    static void saveTwoVectors(KzBufferedWriter* writer, const KzVector3& a, const KzVector3& b);
    static void loadTwoVectors(KzBufferedReader* reader, KzVector3& a, KzVector3& b);
    // The same followed by the radius.
    static void saveTwoVectorsRadius(KzBufferedWriter* writer, const KzVector3& a, const KzVector3& b, f32 r);
    static void loadTwoVectorsRadius(KzBufferedReader* reader, KzVector3& a, KzVector3& b, f32& r);

    u32 getType() const { return mType; }

    u32 mType = KZ_GEOM_NONE;

private:
    // The exchanged roles of sweep: `caster`'s sweep slot for this object's
    // kind, with this object's value.
    bool sweepCastBy(const KzGeometry* caster, const KzVector3& motion, ClosestPointResult* own) const;
};

// Base of the convex shapes: adds the margin and the support queries.
class KzGeomConvex : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomConvex)
public:
    KzGeomConvex() = default;

    void createProperty(KzPropertyList* list) override;

    // The support point moved by the margin along d / |d| (not moved for a
    // zero direction, which has no unit vector).
    virtual KzVector3* getMarginSupport(KzVector3* out, const KzVector3& d) const;
    virtual KzVector3* getMarginSupportAux(KzVector3* out, const KzVector3& d) const;
    // The point of the core shape (margin not included) farthest along d.
    virtual KzVector3* getSupport(KzVector3* out, const KzVector3& d) const;
    // Calls getSupport; no class overrides it.
    virtual KzVector3* getSupportAux(KzVector3* out, const KzVector3& d) const;
    // An interior reference point (w 0).
    virtual KzVector3* getCenter(KzVector3* out) const;
    virtual void setMargin(f32 margin) { mMargin = margin; }
    virtual f32 getMargin() const { return mMargin; }
    virtual void scale(f32 s);
    virtual void translate(const KzVector3& v);

    f32 mMargin = DEFAULT_MARGIN;
};
