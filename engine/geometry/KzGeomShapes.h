#pragma once
// The geometry object classes, one per shape value. Each constructor sets
// the type number and, for convex classes, the default margin, and clears
// the w lanes of its value's points; the coordinates are left for the owner.
//
// Pairwise slots: each class overrides the slots for which a test of its
// pair exists; the others keep the base's answer (false, records untouched).
// A slot's record is always its own object's, whichever position the
// object takes in the pair test. The line-like classes (line, ray,
// segment) report only whether they touch and their own parameter: their
// contact records carry a zero point and normal and distance 0.
//
// Each shape class is in its own source (KzGeomBox.cpp, KzGeomCapsule.cpp,
// KzGeomLine.cpp, KzGeomLineSegment.cpp, KzGeomRay.cpp, KzGeomSphere.cpp,
// KzGeomTriangle.cpp); the pairwise slots are in KzGeomPairSlots.cpp.
#include "engine/geometry/KzAABB4.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/geometry/KzLineSegment4.h"
#include "engine/geometry/KzRayY.h"

class KzGeomSphere : public KzGeomConvex {
    KZ_DTI_DECLARE(KzGeomSphere)
public:
    KzGeomSphere() { mType = KZ_GEOM_SPHERE; }
    explicit KzGeomSphere(const KzSphere& s) : KzGeomSphere() { mSphere = s; }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    bool isEmpty() const override;
    void transform(const KzGeometry* src, const KzMatrix& m) override;
    void copy(const KzGeometry* src) override;
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    KzVector3* getCenter(KzVector3* out) const override;
    void scale(f32 s) override;
    void translate(const KzVector3& v) override;

    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitPlaneXZ(const KzPlaneXZ& other) const override;
    bool isHitPlane(const KzPlane& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const override;
    bool calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const override;
    bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepBothSphere(const KzSphere& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                         ClosestPointResult* own, ClosestPointResult* otherRecord) const override;
    bool sweepBothCapsule(const KzCapsule& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                          ClosestPointResult* own, ClosestPointResult* otherRecord) const override;
    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;
    // Horizontal push-outs of this sphere from the other shape.
    bool calcPenetrationOBB(const KzOBB& other, ClosestPointResult* own) const override;
    bool calcPenetrationAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const override;

    KzSphere mSphere;
};

class KzGeomCapsule : public KzGeomConvex {
    KZ_DTI_DECLARE(KzGeomCapsule)
public:
    KzGeomCapsule() {
        mType = KZ_GEOM_CAPSULE;
        mCapsule.p0.w = 0.0f;
        mCapsule.p1.w = 0.0f;
    }
    explicit KzGeomCapsule(const KzCapsule& c) : KzGeomCapsule() { mCapsule.assign(c); }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    void transform(const KzGeometry* src, const KzMatrix& m) override;
    void copy(const KzGeometry* src) override;
    // The end with the larger d . p (p1 on a tie) plus r * d.
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    KzVector3* getCenter(KzVector3* out) const override;
    void scale(f32 s) override;
    void translate(const KzVector3& v) override;

    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitPlane(const KzPlane& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;
    // The capsule casts (no plane sweeps) and the two-body sweeps.
    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepBothCapsule(const KzCapsule& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                          ClosestPointResult* own, ClosestPointResult* otherRecord) const override;
    bool sweepBothSphere(const KzSphere& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                         ClosestPointResult* own, ClosestPointResult* otherRecord) const override;
    // Horizontal push-outs: of this capsule from a box or oriented box, of
    // the other capsule or the sphere from this one.
    bool calcPenetrationOBB(const KzOBB& other, ClosestPointResult* own) const override;
    bool calcPenetrationAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const override;

    KzCapsule mCapsule;
};

// A sphere of radius r moving from p0 to p1, kept as a capsule value. It has
// the capsule's list and every capsule operation but the sweeps, which move
// the sphere at p0 by p1 - p0 whatever motion they are given.
class KzGeomLineSweptSphere : public KzGeomCapsule {
    KZ_DTI_DECLARE(KzGeomLineSweptSphere)
public:
    KzGeomLineSweptSphere() { mType = KZ_GEOM_LINESWEPTSPHERE; }
    // Fills the list exactly as createProperty does (the capsule's entries).
    virtual void createPropertyAux(KzPropertyList* list);

    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepBothSphere(const KzSphere& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                         ClosestPointResult* own, ClosestPointResult* otherRecord) const override;
    bool sweepBothCapsule(const KzCapsule& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                          ClosestPointResult* own, ClosestPointResult* otherRecord) const override;

    // The moving sphere: centre p0, radius r; and its motion p1 - p0 (w 0).
    KzSphere getSphere() const;
    KzVector3 getDisplacement() const { return mCapsule.p1 - mCapsule.p0; }
};

class KzGeomOBB : public KzGeomConvex {
    KZ_DTI_DECLARE(KzGeomOBB)
public:
    KzGeomOBB() {
        mType = KZ_GEOM_OBB;
        mOBB.extent.w = 0.0f;
    }
    explicit KzGeomOBB(const KzOBB& b) : KzGeomOBB() { mOBB.assign(b); }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    // coord = src.coord x m with m's axis rows made unit; the extent takes
    // the rows' lengths. A zero row is left as it is and its axis unscaled.
    void transform(const KzGeometry* src, const KzMatrix& m) override;
    void copy(const KzGeometry* src) override;
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    KzVector3* getCenter(KzVector3* out) const override;
    // Scales the extent only.
    void scale(f32 s) override;
    void translate(const KzVector3& v) override;

    bool isHitLine(const KzLine& other) const override;
    bool calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const override;
    bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitPlane(const KzPlane& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    // The capsule or sphere pushed out horizontally from this box.
    bool calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const override;

    KzOBB mOBB;
};

class KzGeomAABB : public KzGeomConvex {
    KZ_DTI_DECLARE(KzGeomAABB)
public:
    KzGeomAABB() {
        mType = KZ_GEOM_AABB;
        mAABB.minpos.w = 0.0f;
        mAABB.maxpos.w = 0.0f;
    }
    explicit KzGeomAABB(const KzAABB& b) : KzGeomAABB(b.minpos, b.maxpos) {}
    KzGeomAABB(const KzVector3& minpos, const KzVector3& maxpos) : KzGeomAABB() {
        mAABB.minpos = KzVector3(minpos.x, minpos.y, minpos.z);
        mAABB.maxpos = KzVector3(maxpos.x, maxpos.y, maxpos.z);
    }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    void copy(const KzGeometry* src) override;
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    KzVector3* getCenter(KzVector3* out) const override;
    void translate(const KzVector3& v) override;

    bool isHitPlane(const KzPlane& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const override;
    bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;
    bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;
    // The capsule or sphere pushed out horizontally from this box.
    bool calcPenetrationCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcPenetrationSphere(const KzSphere& other, ClosestPointResult* own) const override;

    KzAABB mAABB;
};

class KzGeomLineSegment : public KzGeomConvex {
    KZ_DTI_DECLARE(KzGeomLineSegment)
public:
    KzGeomLineSegment() {
        mType = KZ_GEOM_LINESEGMENT;
        mLineSegment.p0.w = 0.0f;
        mLineSegment.p1.w = 0.0f;
    }
    explicit KzGeomLineSegment(const KzLineSegment& s) : KzGeomLineSegment() { mLineSegment.assign(s); }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    bool isEmpty() const override;
    void transform(const KzGeometry* src, const KzMatrix& m) override;
    void copy(const KzGeometry* src) override;
    // p0 when d . p0 > d . p1, else p1. Its centre stays the base's zero
    // vector and scale does nothing.
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    void translate(const KzVector3& v) override;

    bool isHitPlane(const KzPlane& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactPlaneXZ(const KzPlaneXZ& other, ClosestPointResult* own) const override;
    bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    // Casts along the segment itself (the motion is not used).
    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;

    KzLineSegment mLineSegment;
};

class KzGeomTriangle : public KzGeomConvex {
    KZ_DTI_DECLARE(KzGeomTriangle)
public:
    KzGeomTriangle() {
        mType = KZ_GEOM_TRIANGLE;
        mTriangle.p0.w = 0.0f;
        mTriangle.p1.w = 0.0f;
        mTriangle.p2.w = 0.0f;
    }
    explicit KzGeomTriangle(const KzTriangle& t) : KzGeomTriangle() {
        mTriangle = {KzVector3(t.p0.x, t.p0.y, t.p0.z), KzVector3(t.p1.x, t.p1.y, t.p1.z),
                     KzVector3(t.p2.x, t.p2.y, t.p2.z)};
    }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    // Short or nearly parallel edges, or an area too small.
    bool isEmpty() const override;
    // Each point of src becomes x * row0 + y * row1 + z * row2 + row3 (w 0).
    void transform(const KzGeometry* src, const KzMatrix& m) override;
    void copy(const KzGeometry* src) override;
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    // The circumcentre.
    KzVector3* getCenter(KzVector3* out) const override;
    void scale(f32 s) override;
    void translate(const KzVector3& v) override;

    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;

    KzTriangle mTriangle;
};

class KzGeomCylinder : public KzGeomConvex {
    KZ_DTI_DECLARE(KzGeomCylinder)
public:
    KzGeomCylinder() {
        mType = KZ_GEOM_CYLINDER;
        mCylinder.p0.w = 0.0f;
        mCylinder.p1.w = 0.0f;
    }
    explicit KzGeomCylinder(const KzCylinder& c) : KzGeomCylinder() {
        mCylinder.p0 = KzVector3(c.p0.x, c.p0.y, c.p0.z);
        mCylinder.p1 = KzVector3(c.p1.x, c.p1.y, c.p1.z);
        mCylinder.r = c.r;
    }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    void transform(const KzGeometry* src, const KzMatrix& m) override;
    void copy(const KzGeometry* src) override;
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    KzVector3* getCenter(KzVector3* out) const override;
    void scale(f32 s) override;
    void translate(const KzVector3& v) override;

    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitPlane(const KzPlane& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;

    KzCylinder mCylinder;
};

// Four segments side by side. Its descriptor names the convex base, but it
// is laid out and behaves as a plain geometry object: no margin, and a list
// with its value only.
class KzGeomLineSegment4 : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomLineSegment4)
public:
    KzGeomLineSegment4() { mType = KZ_GEOM_LINESEGMENT4; }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    void copy(const KzGeometry* src) override;

    KzLineSegment4 mLineSegment4;
};

class KzGeomAABB4 : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomAABB4)
public:
    KzGeomAABB4() { mType = KZ_GEOM_AABB4; }
    explicit KzGeomAABB4(const KzAABB4& boxes) : mAABB4(boxes) { mType = KZ_GEOM_AABB4; }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    KzAABB* getAABB(KzAABB* out) const override;
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    void copy(const KzGeometry* src) override;

    KzAABB4 mAABB4;
};

class KzGeomRay : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomRay)
public:
    KzGeomRay() {
        mType = KZ_GEOM_RAY;
        mRay.from.w = 0.0f;
        mRay.dir.w = 0.0f;
    }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    void copy(const KzGeometry* src) override;

    bool isHitPlane(const KzPlane& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    // Casts along the ray itself (the motion is not used).
    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlaneXZ(const KzPlaneXZ& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const override;

    KzRay mRay;
};

class KzGeomRayY : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomRayY)
public:
    KzGeomRayY() { mType = KZ_GEOM_RAYY; }
    void createProperty(KzPropertyList* list) override;
    // from x, y, z, dir, dir: the second dir read is the one kept.
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    void copy(const KzGeometry* src) override;

    bool isHitPlane(const KzPlane& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;

    KzRayY mRayY;
};

// The infinite line. Its type word is 1 (KZ_GEOM_LINE), the number the
// generic entries route to the line slots.
class KzGeomLine : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomLine)
public:
    KzGeomLine() {
        mType = KZ_GEOM_LINE;
        mLine.from.w = 0.0f;
        mLine.dir.w = 0.0f;
    }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    void copy(const KzGeometry* src) override;

    bool isHitCylinder(const KzCylinder& other) const override;
    bool isHitTriangle(const KzTriangle& other) const override;
    bool isHitOBB(const KzOBB& other) const override;
    bool isHitPlane(const KzPlane& other) const override;
    bool isHitAABB(const KzAABB& other) const override;
    bool isHitCapsule(const KzCapsule& other) const override;
    bool isHitSphere(const KzSphere& other) const override;
    bool isHitLineSegment(const KzLineSegment& other) const override;
    bool isHitRay(const KzRay& other) const override;
    bool isHitLine(const KzLine& other) const override;
    bool isHitPoint(const KzVector3& other) const override;
    bool calcContactTriangle(const KzTriangle& other, ClosestPointResult* own) const override;
    bool calcContactOBB(const KzOBB& other, ClosestPointResult* own) const override;
    bool calcContactAABB(const KzAABB& other, ClosestPointResult* own) const override;
    bool calcContactPlane(const KzPlane& other, ClosestPointResult* own) const override;
    bool calcContactCapsule(const KzCapsule& other, ClosestPointResult* own) const override;
    bool calcContactSphere(const KzSphere& other, ClosestPointResult* own) const override;
    bool calcContactLineSegment(const KzLineSegment& other, ClosestPointResult* own) const override;
    bool calcContactRay(const KzRay& other, ClosestPointResult* own) const override;
    bool calcContactLine(const KzLine& other, ClosestPointResult* own) const override;
    bool calcContactPoint(const KzVector3& other, ClosestPointResult* own) const override;
    // Casts along the line itself (the motion is not used).
    bool sweepTriangle(const KzTriangle& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepPlane(const KzPlane& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepOBB(const KzOBB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepAABB(const KzAABB& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepCapsule(const KzCapsule& other, const KzVector3& motion, ClosestPointResult* own) const override;
    bool sweepSphere(const KzSphere& other, const KzVector3& motion, ClosestPointResult* own) const override;

    KzLine mLine;
};

class KzGeomPlane : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomPlane)
public:
    KzGeomPlane() { mType = KZ_GEOM_PLANE; }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    void copy(const KzGeometry* src) override;

    KzPlane mPlane;
};

class KzGeomPlaneXZ : public KzGeometry {
    KZ_DTI_DECLARE(KzGeomPlaneXZ)
public:
    KzGeomPlaneXZ() { mType = KZ_GEOM_PLANEXZ; }
    void createProperty(KzPropertyList* list) override;
    void load(KzBufferedReader* reader) override;
    void save(KzBufferedWriter* writer) override;
    void copy(const KzGeometry* src) override;

    KzPlaneXZ mPlaneXZ;
};
