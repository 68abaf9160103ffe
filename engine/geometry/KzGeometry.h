#pragma once
// Geometry objects: reflected engine objects that each wrap one shape value
// behind a geometry type number and a table of virtual operations.
//
// Pair tests: a geometry object answers questions about itself and one other
// shape through its pairwise slots, one slot per kind of other shape, each
// taking that shape's value. The generic entries (isHit, calcContact,
// calcPenetration) pick the slot from the other object's type number. Every
// slot a class does not fill answers false without touching the records.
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
    virtual KzAABB* getAABB(KzAABB* out);
    virtual KzVector3* getBoundingSphere(KzVector3* out);
    virtual bool isEmpty();
    // Sets this object's value to src's value transformed by m (src is an
    // object of the same class, possibly this one).
    virtual void transform(const KzGeometry* src, const KzMatrix& m);
    // Copies the value of src, an object of the same class.
    virtual void copy(const KzGeometry* src);

    // ---- pairwise slots ----------------------------------------------------------
    virtual bool isHitCylinder(const KzCylinder& other);
    virtual bool isHitTriangle(const KzTriangle& other);
    virtual bool isHitPlaneXZ(const KzPlaneXZ& other);
    virtual bool isHitPlane(const KzPlane& other);
    virtual bool isHitOBB(const KzOBB& other);
    virtual bool isHitAABB(const KzAABB& other);
    virtual bool isHitCapsule(const KzCapsule& other);
    virtual bool isHitSphere(const KzSphere& other);
    virtual bool isHitLineSegment(const KzLineSegment& other);
    virtual bool isHitRay(const KzRay& other);
    virtual bool isHitLine(const KzLine& other);
    virtual bool isHitPoint(const KzVector3& other);

    virtual bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own);
    virtual bool calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own);
    virtual bool calcContactPlane(const KzPlane& other, ClosestPointResult* own);
    virtual bool calcContactOBB(const KzOBB& other, ClosestPointResult* own);
    virtual bool calcContactAABB(const KzAABB& other, ClosestPointResult* own);
    virtual bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own);
    virtual bool calcContactSphere(const KzSphere& other, ClosestPointResult* own);
    virtual bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own);
    virtual bool calcContactRay(const KzRay& other, ClosestPointResult* own);
    virtual bool calcContactLine(const KzLine& other, ClosestPointResult* own);
    virtual bool calcContactPoint(const KzVector3& other, ClosestPointResult* own);

    virtual bool calcPenetrationOBB(const KzOBB& other, ClosestPointResult* own);
    virtual bool calcPenetrationAABB(const KzAABB& other, ClosestPointResult* own);
    virtual bool calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own);
    virtual bool calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own);

    virtual bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own);
    virtual bool sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own);
    virtual bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own);
    virtual bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own);
    virtual bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own);
    virtual bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own);
    virtual bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own);

    virtual bool sweepBothCapsule(const KzCapsule& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                                  ClosestPointResult* own, ClosestPointResult* otherRecord);
    virtual bool sweepBothSphere(const KzSphere& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                                 ClosestPointResult* own, ClosestPointResult* otherRecord);

    // ---- generic entries -------------------------------------------------------------
    // The overlap and contact slot for the other object's type. A partner of
    // an unknown type (or of type 0) answers false.
    bool isHit(const KzGeometry* other);
    bool calcContact(const KzGeometry* other, ClosestPointResult* own);
    // The penetration slot for a sphere, capsule, box or oriented box
    // partner; a swept sphere counts as its capsule, without a record, so
    // only the hit comes back. Any other partner answers false.
    bool calcPenetration(const KzGeometry* other, ClosestPointResult* own);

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
};

// Base of the convex shapes: adds the margin and the support queries.
class KzGeomConvex : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomConvex)
public:
    KzGeomConvex() = default;

    void createProperty(KzPropertyList* list) override;

    // The support point moved by the margin along d / |d|.
    virtual KzVector3* getMarginSupport(KzVector3* out, const KzVector3& d);
    virtual KzVector3* getMarginSupportAux(KzVector3* out, const KzVector3& d);
    // The point of the core shape (margin not included) farthest along d.
    virtual KzVector3* getSupport(KzVector3* out, const KzVector3& d);
    virtual KzVector3* getSupportAux(KzVector3* out, const KzVector3& d);
    virtual KzVector3* getCenter(KzVector3* out);
    virtual void setMargin(f32 margin) { mMargin = margin; }
    virtual f32 getMargin() { return mMargin; }
    virtual void scale(f32 s);
    virtual void translate(const KzVector3& v);

    f32 mMargin = DEFAULT_MARGIN;
};
