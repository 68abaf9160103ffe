// The generic pair entries: which slot each partner type reaches, the role
// exchange of sweeps against line-like partners, the swept-sphere partner of
// sweepBoth, convex-hull partners; and pair answers through the objects.
#include <gtest/gtest.h>

#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// What a slot was handed.
struct Call {
    int slot = 0;
    const void* value = nullptr;
    KzVector3 motion{0, 0, 0};
    KzVector3 otherMotion{0, 0, 0};
    const ClosestPointResult* record = nullptr;
    KzSphere sphere{};
};

// A sphere that notes which pairwise slot each entry reaches.
class SphereProbe : public KzGeomSphere {
public:
    mutable Call call;
    bool note(int slot, const void* value, ClosestPointResult* record = nullptr) const {
        call = Call{};
        call.slot = slot;
        call.value = value;
        call.record = record;
        return true;
    }
    bool noteSweep(int slot, const void* value, const KzVector3& motion, ClosestPointResult* record) const {
        note(slot, value, record);
        call.motion = motion;
        return true;
    }
    bool isHitTriangle(const KzTriangle& o) const override { return note(13, &o); }
    bool isHitPlaneXZ(const KzPlaneXZ& o) const override { return note(14, &o); }
    bool isHitPlane(const KzPlane& o) const override { return note(15, &o); }
    bool isHitOBB(const KzOBB& o) const override { return note(16, &o); }
    bool isHitAABB(const KzAABB& o) const override { return note(17, &o); }
    bool isHitCapsule(const KzCapsule& o) const override { return note(18, &o); }
    bool isHitSphere(const KzSphere& o) const override { return note(19, &o); }
    bool isHitLineSegment(const KzLineSegment& o) const override { return note(20, &o); }
    bool isHitRay(const KzRay& o) const override { return note(21, &o); }
    bool isHitLine(const KzLine& o) const override { return note(22, &o); }
    bool calcContactTriangle(const KzTriangle& o, ClosestPointResult* r) const override { return note(24, &o, r); }
    bool calcContactPlaneXZ(const KzPlaneXZ& o, ClosestPointResult* r) const override { return note(25, &o, r); }
    bool calcContactPlane(const KzPlane& o, ClosestPointResult* r) const override { return note(26, &o, r); }
    bool calcContactOBB(const KzOBB& o, ClosestPointResult* r) const override { return note(27, &o, r); }
    bool calcContactAABB(const KzAABB& o, ClosestPointResult* r) const override { return note(28, &o, r); }
    bool calcContactCapsule(const KzCapsule& o, ClosestPointResult* r) const override { return note(29, &o, r); }
    bool calcContactSphere(const KzSphere& o, ClosestPointResult* r) const override { return note(30, &o, r); }
    bool calcContactLineSegment(const KzLineSegment& o, ClosestPointResult* r) const override {
        return note(31, &o, r);
    }
    bool calcContactRay(const KzRay& o, ClosestPointResult* r) const override { return note(32, &o, r); }
    bool calcContactLine(const KzLine& o, ClosestPointResult* r) const override { return note(33, &o, r); }
    bool sweepTriangle(const KzTriangle& o, const KzVector3& m, ClosestPointResult* r) const override {
        return noteSweep(39, &o, m, r);
    }
    bool sweepPlaneXZ(const KzPlaneXZ& o, const KzVector3& m, ClosestPointResult* r) const override {
        return noteSweep(40, &o, m, r);
    }
    bool sweepPlane(const KzPlane& o, const KzVector3& m, ClosestPointResult* r) const override {
        return noteSweep(41, &o, m, r);
    }
    bool sweepOBB(const KzOBB& o, const KzVector3& m, ClosestPointResult* r) const override {
        return noteSweep(42, &o, m, r);
    }
    bool sweepAABB(const KzAABB& o, const KzVector3& m, ClosestPointResult* r) const override {
        return noteSweep(43, &o, m, r);
    }
    bool sweepCapsule(const KzCapsule& o, const KzVector3& m, ClosestPointResult* r) const override {
        return noteSweep(44, &o, m, r);
    }
    bool sweepSphere(const KzSphere& o, const KzVector3& m, ClosestPointResult* r) const override {
        return noteSweep(45, &o, m, r);
    }
    bool sweepBothCapsule(const KzCapsule& o, const KzVector3& m, const KzVector3& om, ClosestPointResult* r,
                          ClosestPointResult*) const override {
        noteSweep(46, &o, m, r);
        call.otherMotion = om;
        return true;
    }
    bool sweepBothSphere(const KzSphere& o, const KzVector3& m, const KzVector3& om, ClosestPointResult* r,
                         ClosestPointResult*) const override {
        noteSweep(47, &o, m, r);
        call.otherMotion = om;
        call.sphere = o;
        return true;
    }
};

// A segment that notes the casts handed to it.
class SegmentProbe : public KzGeomLineSegment {
public:
    mutable Call call;
    bool note(int slot, const void* value, const KzVector3& motion, ClosestPointResult* record) const {
        call = Call{};
        call.slot = slot;
        call.value = value;
        call.motion = motion;
        call.record = record;
        return true;
    }
    bool sweepTriangle(const KzTriangle& o, const KzVector3& m, ClosestPointResult* r) const override {
        return note(39, &o, m, r);
    }
    bool sweepPlaneXZ(const KzPlaneXZ& o, const KzVector3& m, ClosestPointResult* r) const override {
        return note(40, &o, m, r);
    }
    bool sweepPlane(const KzPlane& o, const KzVector3& m, ClosestPointResult* r) const override {
        return note(41, &o, m, r);
    }
    bool sweepOBB(const KzOBB& o, const KzVector3& m, ClosestPointResult* r) const override {
        return note(42, &o, m, r);
    }
    bool sweepAABB(const KzAABB& o, const KzVector3& m, ClosestPointResult* r) const override {
        return note(43, &o, m, r);
    }
    bool sweepCapsule(const KzCapsule& o, const KzVector3& m, ClosestPointResult* r) const override {
        return note(44, &o, m, r);
    }
    bool sweepSphere(const KzSphere& o, const KzVector3& m, ClosestPointResult* r) const override {
        return note(45, &o, m, r);
    }
};

// A convex hull partner (type 10).
class HullStandIn : public KzGeomConvex {
public:
    HullStandIn() { mType = KZ_GEOM_CONVEXHULL; }
};

// The value that follows an object's type word, as the dispatchers hand it on.
const void* valueOf(const KzGeometry* g) {
    switch (g->getType()) {
        case KZ_GEOM_LINE: return &static_cast<const KzGeomLine*>(g)->mLine;
        case KZ_GEOM_LINESEGMENT: return &static_cast<const KzGeomLineSegment*>(g)->mLineSegment;
        case KZ_GEOM_RAY: return &static_cast<const KzGeomRay*>(g)->mRay;
        case KZ_GEOM_PLANE: return &static_cast<const KzGeomPlane*>(g)->mPlane;
        case KZ_GEOM_SPHERE: return &static_cast<const KzGeomSphere*>(g)->mSphere;
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE: return &static_cast<const KzGeomCapsule*>(g)->mCapsule;
        case KZ_GEOM_AABB: return &static_cast<const KzGeomAABB*>(g)->mAABB;
        case KZ_GEOM_OBB: return &static_cast<const KzGeomOBB*>(g)->mOBB;
        case KZ_GEOM_TRIANGLE: return &static_cast<const KzGeomTriangle*>(g)->mTriangle;
        case KZ_GEOM_PLANEXZ: return &static_cast<const KzGeomPlaneXZ*>(g)->mPlaneXZ;
        default: return nullptr;
    }
}

}  // namespace

TEST(KzGeomDispatch, EachPartnerTypeReachesItsSlot) {
    struct Case {
        u32 type;
        int isHit;
        int contact;
        int sweep;  // this object moving against the partner
    };
    // Line-like partners exchange roles in sweep (checked below).
    const Case cases[] = {
        {1, 22, 33, 0},  {2, 20, 31, 0},  {3, 21, 32, 0},  {4, 15, 26, 41},  {5, 19, 30, 45},
        {6, 18, 29, 44}, {7, 17, 28, 43}, {8, 16, 27, 42}, {11, 13, 24, 39}, {19, 18, 29, 44},
        {20, 14, 25, 40}, {9, 0, 0, 0},   {17, 0, 0, 0},   {18, 0, 0, 0},   {21, 0, 0, 0},
    };
    SphereProbe probe;
    const KzVector3 motion = v(1, 2, 3);
    ClosestPointResult record;
    for (const Case& c : cases) {
        KzGeometry* other = c.type == 20 ? new KzGeomPlaneXZ : c.type == 21 ? new KzGeomRayY : KzGeometry::create(c.type);
        ASSERT_NE(other, nullptr) << c.type;
        probe.call = Call{};
        EXPECT_EQ(probe.isHit(other), c.isHit != 0) << c.type;
        EXPECT_EQ(probe.call.slot, c.isHit) << c.type;
        if (c.isHit) {
            EXPECT_EQ(probe.call.value, valueOf(other)) << c.type;
        }
        probe.call = Call{};
        EXPECT_EQ(probe.calcContact(other, &record), c.contact != 0) << c.type;
        EXPECT_EQ(probe.call.slot, c.contact) << c.type;
        if (c.contact) {
            EXPECT_EQ(probe.call.record, &record) << c.type;
        }
        if (c.type > 3) {
            probe.call = Call{};
            EXPECT_EQ(probe.sweep(other, motion, &record), c.sweep != 0) << c.type;
            EXPECT_EQ(probe.call.slot, c.sweep) << c.type;
            if (c.sweep) {
                EXPECT_TRUE(near(probe.call.motion, motion)) << c.type;
                EXPECT_EQ(probe.call.value, valueOf(other)) << c.type;
            }
        }
        delete other;
    }
    // A partner still carrying the base's type word reaches nothing.
    KzGeomSphere blank;
    blank.mType = KZ_GEOM_NONE;
    probe.call = Call{};
    EXPECT_FALSE(probe.isHit(&blank));
    EXPECT_FALSE(probe.sweepBoth(&blank, motion, motion, &record, nullptr));
    EXPECT_EQ(probe.call.slot, 0);
}

// Against a line, ray or segment the partner is cast along itself against
// this object: the partner's slot for this object's kind, with this
// object's value, the same motion and the same record.
TEST(KzGeomDispatch, SweepExchangesRolesWithLineLikePartners) {
    KzGeomPlane plane;
    KzGeomSphere ball(sphere(0, 0, 0, 1));
    KzGeomCapsule cap(capsule(v(0, 0, 0), v(0, 1, 0), 1));
    KzGeomLineSweptSphere swept;
    KzGeomAABB box(v(0, 0, 0), v(1, 1, 1));
    KzGeomOBB obb;
    KzGeomTriangle tri;
    KzGeomPlaneXZ planeXZ;
    struct Case {
        const KzGeometry* own;
        int slot;
    };
    const Case cases[] = {{&plane, 41}, {&ball, 45}, {&cap, 44},     {&swept, 44},
                          {&box, 43},   {&obb, 42},  {&tri, 39},     {&planeXZ, 40}};
    SegmentProbe segment;
    const KzVector3 motion = v(0, -5, 0);
    ClosestPointResult record;
    for (const Case& c : cases) {
        segment.call = Call{};
        EXPECT_TRUE(c.own->sweep(&segment, motion, &record)) << c.slot;
        EXPECT_EQ(segment.call.slot, c.slot);
        EXPECT_EQ(segment.call.value, valueOf(c.own)) << c.slot;
        EXPECT_EQ(segment.call.record, &record) << c.slot;
        EXPECT_TRUE(near(segment.call.motion, motion)) << c.slot;
    }
    // Kinds without a cast slot and another line-like object (which would
    // hand the call back and forth) answer false.
    KzGeomCylinder cylinder;
    KzGeomRayY rayY;
    KzGeomLine line;
    KzGeomRay ray;
    SegmentProbe otherSegment;
    for (const KzGeometry* own : std::initializer_list<const KzGeometry*>{&cylinder, &rayY, &line, &ray,
                                                                           &otherSegment}) {
        segment.call = Call{};
        EXPECT_FALSE(own->sweep(&segment, motion, &record)) << own->getType();
        EXPECT_EQ(segment.call.slot, 0) << own->getType();
    }
    // A hull casts the segment through the GJK solver, not the segment's slots.
    HullStandIn hull;
    segment.call = Call{};
    hull.sweep(&segment, motion, &record);
    EXPECT_EQ(segment.call.slot, 0);
    KzGeomLine lineProbePartner;
    EXPECT_FALSE(segment.sweep(&lineProbePartner, motion, &record));
    EXPECT_EQ(segment.call.slot, 0);
}

TEST(KzGeomDispatch, SweepBothWithASweptSpherePartner) {
    SphereProbe probe;
    KzGeomLineSweptSphere swept;
    swept.mCapsule.assign(capsule(v(1, 2, 3), v(4, 2, 3), 0.5f));
    ClosestPointResult own;
    ClosestPointResult other;
    // The partner's sphere at p0 moving by p1 - p0, whatever motion was passed.
    EXPECT_TRUE(probe.sweepBoth(&swept, v(0, 1, 0), v(9, 9, 9), &own, &other));
    EXPECT_EQ(probe.call.slot, 47);
    EXPECT_TRUE(near(probe.call.motion, v(0, 1, 0)));
    EXPECT_TRUE(near(probe.call.otherMotion, v(3, 0, 0)));
    EXPECT_TRUE(near(KzVector3(probe.call.sphere.pos.x, probe.call.sphere.pos.y, probe.call.sphere.pos.z), v(1, 2, 3)));
    EXPECT_EQ(probe.call.sphere.radius(), 0.5f);
    KzGeomCapsule cap(capsule(v(0, 0, 0), v(1, 0, 0), 1));
    EXPECT_TRUE(probe.sweepBoth(&cap, v(0, 1, 0), v(9, 9, 9), &own, &other));
    EXPECT_EQ(probe.call.slot, 46);
    EXPECT_TRUE(near(probe.call.otherMotion, v(9, 9, 9)));
    KzGeomAABB box(v(0, 0, 0), v(1, 1, 1));
    probe.call = Call{};
    EXPECT_FALSE(probe.sweepBoth(&box, v(0, 1, 0), v(0, 0, 0), &own, &other));
    EXPECT_EQ(probe.call.slot, 0);
}

// Hull pairs belong to the GJK solver (its own tests cover the answers);
// kinds it does not take never reach it: false, records untouched.
TEST(KzGeomDispatch, ConvexHullPartners) {
    HullStandIn hull;
    KzGeomCylinder cylinder;
    cylinder.mCylinder = {v(0, 0, 0), v(0, 1, 0), 1};
    KzGeomPlane plane;
    ClosestPointResult r = untouched();
    for (const KzGeometry* own : std::initializer_list<const KzGeometry*>{&plane, &cylinder}) {
        EXPECT_FALSE(own->isHit(&hull));
        EXPECT_FALSE(own->calcContact(&hull, &r));
        EXPECT_FALSE(own->sweep(&hull, v(1, 0, 0), &r));
        EXPECT_FALSE(own->sweepBoth(&hull, v(1, 0, 0), v(0, 1, 0), &r, nullptr));
    }
    EXPECT_TRUE(isUntouched(r));
}

TEST(KzGeomDispatch, PairsThroughTheObjects) {
    ClosestPointResult r = untouched();
    // Spheres of radii 1 and 2, centres 3 apart.
    KzGeomSphere a(sphere(0, 0, 0, 1));
    KzGeomSphere b(sphere(3, 0, 0, 2));
    EXPECT_TRUE(a.isHit(&b));
    EXPECT_TRUE(a.calcContact(&b, &r));
    EXPECT_TRUE(isRecord(r, v(1, 0, 0), v(1, 0, 0), 0, 0, true));
    EXPECT_TRUE(b.calcContact(&a, &r));
    EXPECT_TRUE(isRecord(r, v(1, 0, 0), v(-1, 0, 0), 0, 0, true));  // c2 - 2n
    KzGeomSphere same(sphere(0, 0, 0, 2));
    EXPECT_TRUE(a.calcContact(&same, &r));
    EXPECT_TRUE(isRecord(r, v(1, 0, 0), v(1, 0, 0), -3, 0, true));

    // The box and a crossing segment, from the box's side.
    KzGeomAABB cube(v(-1, -1, -1), v(1, 1, 1));
    KzGeomLineSegment seg(KzLineSegment{v(-2, 0, 0), v(2, 0, 0)});
    EXPECT_TRUE(cube.calcContact(&seg, &r));
    EXPECT_TRUE(isRecord(r, v(1, 0, 1), v(0, 0, 1), -1, 0, true));
    // From the segment's side only whether it touches and where along it.
    EXPECT_TRUE(seg.calcContact(&cube, &r));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, 0, 0), 0, 3, true));

    // Boxes apart corner to corner.
    KzGeomAABB lo(v(0, 0, 0), v(1, 1, 1));
    KzGeomAABB hi(v(2, 2, 2), v(3, 3, 3));
    EXPECT_FALSE(lo.isHit(&hi));
    EXPECT_FALSE(lo.calcContact(&hi, &r));
    EXPECT_TRUE(near(r.point, v(1, 1, 1)));
    EXPECT_FLOAT_EQ(r.distance, std::sqrt(3.0f));
    EXPECT_TRUE(lo.isHit(&lo));

    // A capsule with length wholly behind a plane hits it; a degenerate one does not.
    KzGeomPlane ground;
    ground.mPlane = plane(0, 1, 0, 0);
    KzGeomCapsule behind(capsule(v(0, -10, 0), v(4, -10, 0), 1));
    KzGeomCapsule dot(capsule(v(0, -10, 0), v(0, -10, 0), 1));
    EXPECT_TRUE(behind.isHit(&ground));
    EXPECT_FALSE(dot.isHit(&ground));

    // A sphere swept against a segment: the segment cast along itself.
    KzGeomSphere target(sphere(5, 0, 0, 2));
    KzGeomLineSegment ray(KzLineSegment{v(0, 0, 0), v(10, 0, 0)});
    r = untouched();
    EXPECT_TRUE(target.sweep(&ray, v(0, 99, 0), &r));
    EXPECT_TRUE(isRecord(r, v(3, 0, 0), v(1, 0, 0), 0, 3, true));
    // And a moving sphere against another sphere.
    KzGeomSphere mover(sphere(0, 0, 0, 1));
    EXPECT_TRUE(mover.sweep(&target, v(10, 0, 0), &r));
    EXPECT_FLOAT_EQ(r.param, 2.0f);
    EXPECT_FALSE(mover.sweep(&target, v(1, 0, 0), &r));
}

TEST(KzGeomDispatch, LineLikeSlots) {
    // A ray against a point: a zero point and normal, distance 0, the ray's
    // parameter, hit only below the float epsilon squared distance.
    KzGeomRay ray;
    ray.mRay = {v(0, 0, 0), v(1, 0, 0)};
    ClosestPointResult r = untouched();
    EXPECT_TRUE(ray.calcContactPoint(v(4, 0.0001f, 0), &r));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, 0, 0), 0, 4, true));
    EXPECT_FALSE(ray.calcContactPoint(v(4, 0.001f, 0), &r));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, 0, 0), 0, 4, false));
    EXPECT_TRUE(ray.calcContactOBB(KzOBB{KzMatrix::identity(), v(1, 1, 1)}, nullptr));

    // The vertical ray: downwards into a box's footprint from far above.
    KzGeomRayY down;
    down.mRayY = {{0.5f, 1000, 0.5f}, -1};
    EXPECT_TRUE(down.isHitAABB(box(v(0, 0, 0), v(1, 1, 1))));
    down.mRayY.from[1] = -0.5f;  // below the bottom
    EXPECT_FALSE(down.isHitAABB(box(v(0, 0, 0), v(1, 1, 1))));
    down.mRayY = {{1.5f, 1000, 0.5f}, -1};  // outside the footprint
    EXPECT_FALSE(down.isHitAABB(box(v(0, 0, 0), v(1, 1, 1))));
    down.mRayY = {{0, 5, 0}, -2};
    r = untouched();
    EXPECT_TRUE(down.sweepPlane(plane(0, 1, 0, 0), v(0, 0, 0), &r));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, -1, 0), 0, 2.5f, true));

    // The segment cast along itself against a plane: a distance along it,
    // never while lying in the plane.
    KzGeomLineSegment seg(KzLineSegment{v(0, 3, 0), v(0, -1, 0)});
    r = untouched();
    EXPECT_TRUE(seg.sweepPlane(plane(0, 1, 0, 0), v(0, 0, 0), &r));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, -1, 0), 0, 3, true));
    KzGeomLineSegment flat(KzLineSegment{v(0, 0, 0), v(4, 0, 0)});
    r = untouched();
    EXPECT_FALSE(flat.sweepPlane(plane(0, 1, 0, 0), v(0, 0, 0), &r));
    EXPECT_TRUE(isUntouched(r));
    // Its contact slot against the plane is one-sided: the crossing itself.
    EXPECT_TRUE(seg.calcContactPlane(plane(0, 1, 0, 0), &r));
    EXPECT_TRUE(isRecord(r, v(0, 0, 0), v(0, 0, 0), 0, 3, true));
}
