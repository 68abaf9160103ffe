// Joint-bound shapes: world forms by attach mode, the span capsule, scale,
// the world setters, swept spheres, fallbacks and copying.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/KzCollisionUtil.h"
#include "engine/collision_model/cGeometryJoint.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/collision_model/JointModelFixture.h"

namespace {

using nCollision::cGeometryJoint;
using jointgeo::JointModel;

void expectPoint(const KzVector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

class JointShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Joint 5 turned a quarter about y and placed at (10, 0, 0).
        model.setJoint(5, jointgeo::yTurn(1.5707963f, 10.0f, 0.0f, 0.0f));
        model.setJoint(1, jointgeo::translation(0.0f, 0.0f, 0.0f));
        model.setJoint(2, jointgeo::translation(1.0f, 0.0f, 0.0f));
    }
    cGeometryJoint& sphere(u8 mode, u32 joint, const KzVector3& centre, float r) {
        shape.setType(KZ_GEOM_SPHERE);
        static_cast<KzGeomSphere*>(shape.getGeometry())->mSphere.pos = KzVector3(centre.x, centre.y, centre.z, r);
        shape.mAttachMode = mode;
        shape.mJointNo[0] = joint;
        shape.setModel(&model.unit);
        return shape;
    }
    cGeometryJoint& capsule(u8 mode, u32 j0, u32 j1, float r) {
        shape.setType(KZ_GEOM_CAPSULE);
        auto& c = static_cast<KzGeomCapsule*>(shape.getGeometry())->mCapsule;
        c.p0 = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
        c.p1 = KzVector3(0.0f, 2.0f, 0.0f, 0.0f);
        c.r = r;
        shape.mAttachMode = mode;
        shape.mJointNo[0] = j0;
        shape.mJointNo[1] = j1;
        shape.setModel(&model.unit);
        return shape;
    }

    JointModel model;
    cGeometryJoint shape;
};

TEST_F(JointShapeTest, ASphereFollowsItsJointByAttachMode) {
    // (0, 1, 0) turned about y stays (0, 1, 0); a local x offset shows the turn.
    struct Case {
        u8 mode;
        KzVector3 local;
        float x, y, z;
    } cases[] = {
        {2, KzVector3(0, 1, 0), 10, 1, 0},   // times the joint's matrix
        {2, KzVector3(1, 0, 0), 10, 0, -1},  // the turn moves +x to -z
        {1, KzVector3(1, 0, 0), 11, 0, 0},   // offset: rotation ignored
        {3, KzVector3(1, 0, 0), 10, 0, 0},   // snap: the joint's position
        {4, KzVector3(1, 0, 0), 10, 0, -1},  // span transforms a sphere
        {5, KzVector3(1, 0, 0), 1, 0, 0},    // the local sphere
        {200, KzVector3(1, 0, 0), 1, 0, 0},
    };
    for (const Case& c : cases) {
        sphere(c.mode, 5, c.local, 0.5f).update();
        const KzSphere w = shape.getWorldSphere();
        expectPoint(w.pos, c.x, c.y, c.z, "mode");
        EXPECT_FLOAT_EQ(w.pos.w, 0.5f) << int(c.mode);
        // The box is the world form's.
        expectPoint(shape.getGeometryAABB().minpos, c.x - 0.5f, c.y - 0.5f, c.z - 0.5f, "box");
    }
}

TEST_F(JointShapeTest, UnitJointNumbersAndModeZeroUseTheUnitPose) {
    model.place(3.0f, 4.0f, 5.0f);
    sphere(2, 0xFFFFFFFFu, KzVector3(0, 1, 0), 1.0f);
    expectPoint(shape.getWorldSphere().pos, 3, 5, 5, "0xFFFFFFFF in mode 2");
    sphere(2, 0xFFFFFFFEu, KzVector3(0, 1, 0), 1.0f);
    expectPoint(shape.getWorldSphere().pos, 3, 5, 5, "0xFFFFFFFE in mode 2");
    sphere(0, 5, KzVector3(0, 1, 0), 1.0f);
    expectPoint(shape.getWorldSphere().pos, 3, 5, 5, "mode 0 ignores the joint");
    // The unit pose takes the unit's rotation, not its scale: a quarter turn
    // about y moves local +x to -z.
    model.unit.mQuat = KzVector3(0.0f, std::sin(0.7853982f), 0.0f, std::cos(0.7853982f));
    model.unit.mScale = KzVector3(2.0f, 2.0f, 2.0f, 0.0f);
    sphere(0, 5, KzVector3(1, 0, 0), 1.0f);
    expectPoint(shape.getWorldSphere().pos, 3, 4, 4, "rotated unit pose");
    model.unit.mQuat = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
    model.unit.mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    // A joint the model does not have leaves the shape at its local place.
    sphere(2, 77, KzVector3(0, 1, 0), 1.0f);
    expectPoint(shape.getWorldSphere().pos, 0, 1, 0, "missing joint");
}

TEST_F(JointShapeTest, ASpanCapsuleRunsBetweenItsJointsShortenedByItsRadius) {
    capsule(4, 1, 2, 0.3f);
    KzCapsule w = shape.getWorldCapsule();
    expectPoint(w.p0, 0.3f, 0, 0, "first end");
    expectPoint(w.p1, 0.7f, 0, 0, "second end");
    // Joints 0.4 apart: the ends would cross, so a segment of length 2 about
    // the midpoint.
    model.setJoint(2, jointgeo::translation(0.4f, 0.0f, 0.0f));
    w = shape.getWorldCapsule();
    expectPoint(w.p0, -0.8f, 0, 0, "crossed first end: midpoint - u");
    expectPoint(w.p1, 1.2f, 0, 0, "crossed second end: midpoint + u");
    // Coincident joints keep d unnormalised: both ends at the joint.
    model.setJoint(2, jointgeo::translation(0.0f, 0.0f, 0.0f));
    w = shape.getWorldCapsule();
    expectPoint(w.p0, 0, 0, 0, "coincident");
    expectPoint(w.p1, 0, 0, 0, "coincident");
}

TEST_F(JointShapeTest, ACapsuleEndFollowsItsOwnJointAndACylinderFollowsTheFirst) {
    capsule(1, 5, 2, 0.3f);
    KzCapsule w = shape.getWorldCapsule();
    expectPoint(w.p0, 10, 1, 0, "capsule p0 on joint 5");
    expectPoint(w.p1, 1, 2, 0, "capsule p1 on joint 2");
    shape.setType(KZ_GEOM_CYLINDER);
    auto& c = static_cast<KzGeomCylinder*>(shape.getGeometry())->mCylinder;
    c.p0 = KzVector3(0, 1, 0, 0);
    c.p1 = KzVector3(0, 2, 0, 0);
    c.r = 0.3f;
    const KzCylinder cw = shape.getWorldCylinder();
    expectPoint(cw.p0, 10, 1, 0, "cylinder p0");
    expectPoint(cw.p1, 10, 2, 0, "cylinder p1 on joint 5 too");
}

TEST_F(JointShapeTest, ModelScaleSizesTheShapesAndTheSettersTakeItBack) {
    model.unit.mScale = KzVector3(1.0f, 2.0f, 3.0f, 0.0f);
    sphere(2, 5, KzVector3(0, 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(shape.getWorldSphere().pos.w, 1.5f);
    shape.mScaleSwitch = 0;
    EXPECT_FLOAT_EQ(shape.getWorldSphere().pos.w, 0.5f);
    shape.mScaleSwitch = 1;

    shape.setType(KZ_GEOM_OBB);
    auto& box = static_cast<KzGeomOBB*>(shape.getGeometry())->mOBB;
    box.coord = jointgeo::translation(0.0f, 1.0f, 0.0f);
    box.extent = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    const KzOBB w = shape.getWorldOBB();
    expectPoint(w.extent, 1, 2, 3, "extents");
    expectPoint(KzVector3(w.coord.m[3][0], w.coord.m[3][1], w.coord.m[3][2], 0), 10, 1, 0, "centre");
    shape.setWorldOBB(w);
    expectPoint(box.extent, 1, 1, 1, "local extents back");
    expectPoint(KzVector3(box.coord.m[3][0], box.coord.m[3][1], box.coord.m[3][2], 0), 0, 1, 0, "local centre back");
}

TEST_F(JointShapeTest, AZeroScaleComponentLeavesThatSizeAsItWas) {
    model.unit.mScale = KzVector3(0.0f, 2.0f, 0.0f, 0.0f);
    shape.setType(KZ_GEOM_OBB);
    auto& box = static_cast<KzGeomOBB*>(shape.getGeometry())->mOBB;
    box.extent = KzVector3(4.0f, 4.0f, 4.0f, 0.0f);
    shape.mAttachMode = 5;
    shape.setModel(&model.unit);
    KzOBB w = shape.getWorldOBB();
    w.extent = KzVector3(9.0f, 6.0f, 9.0f, 0.0f);
    shape.setWorldOBB(w);
    expectPoint(box.extent, 4, 3, 4, "zero-scaled axes keep their size");
    EXPECT_TRUE(std::isfinite(box.extent.x));

    model.unit.mScale = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    sphere(5, 5, KzVector3(0, 0, 0), 0.5f);
    shape.setWorldSphere(KzSphere{KzVector3(0, 0, 0, 7.0f)});
    EXPECT_FLOAT_EQ(static_cast<KzGeomSphere*>(shape.getGeometry())->mSphere.pos.w, 0.5f);
}

TEST_F(JointShapeTest, TheWorldSettersInvertEachMode) {
    for (u8 mode : {u8{1}, u8{2}}) {
        sphere(mode, 5, KzVector3(1, 2, 3), 0.5f);
        const KzSphere w = shape.getWorldSphere();
        static_cast<KzGeomSphere*>(shape.getGeometry())->mSphere.pos = KzVector3(0, 0, 0, 9);
        shape.setWorldSphere(w);
        expectPoint(static_cast<KzGeomSphere*>(shape.getGeometry())->mSphere.pos, 1, 2, 3, "inverted");
    }
    // Snap has no local offset to recover; span capsules lose their points.
    sphere(3, 5, KzVector3(1, 2, 3), 0.5f);
    shape.setWorldSphere(shape.getWorldSphere());
    expectPoint(static_cast<KzGeomSphere*>(shape.getGeometry())->mSphere.pos, 0, 0, 0, "snap");
    // A setter for another shape type changes nothing.
    shape.setWorldCapsule(KzCapsule{KzVector3(5, 5, 5, 0), KzVector3(6, 6, 6, 0), 2.0f});
    EXPECT_EQ(shape.getType(), u32{KZ_GEOM_SPHERE});
}

TEST_F(JointShapeTest, ASweptSphereSpansTheEndsMovementSinceTheLastUpdate) {
    shape.setType(KZ_GEOM_LINESWEPTSPHERE);
    auto& local = static_cast<KzGeomCapsule*>(shape.getGeometry())->mCapsule;
    local.p0 = local.p1 = KzVector3(0, 1, 0, 0);
    local.r = 0.2f;
    shape.mAttachMode = 1;
    shape.mJointNo[0] = 2;
    shape.setModel(&model.unit);
    shape.resetSweptSphere();
    auto* world = static_cast<KzGeomCapsule*>(shape.getAttachGeometry());
    expectPoint(world->mCapsule.p0, 1, 1, 0, "collapsed start");
    expectPoint(world->mCapsule.p1, 1, 1, 0, "collapsed end");
    model.setJoint(2, jointgeo::translation(4.0f, 0.0f, 0.0f));
    shape.update();
    expectPoint(world->mCapsule.p0, 1, 1, 0, "start at the old end");
    expectPoint(world->mCapsule.p1, 4, 1, 0, "end at the new one");
    EXPECT_FLOAT_EQ(shape.getGeometryAABB().minpos.x, 0.8f);
    EXPECT_FLOAT_EQ(shape.getGeometryAABB().maxpos.x, 4.2f);
}

TEST_F(JointShapeTest, GettersFallBackBySizeWhenTheShapeIsMissingOrOfAnotherType) {
    EXPECT_FLOAT_EQ(shape.getWorldSphere().pos.w, 0.1f);
    EXPECT_FLOAT_EQ(shape.getWorldOBB().extent.y, 0.1f);
    shape.setType(KZ_GEOM_SPHERE);
    const KzCapsule c = shape.getWorldCapsule();
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    expectPoint(c.p1, 1, 1, 1, "fallback second point");
    // Without a model the world form is the local one.
    sphere(2, 5, KzVector3(1, 2, 3), 0.5f);
    shape.setModel(nullptr);
    expectPoint(shape.getWorldSphere().pos, 1, 2, 3, "no model");
}

TEST_F(JointShapeTest, ActivationWritesTheWorldFormFirst) {
    sphere(3, 5, KzVector3(0, 0, 0), 0.5f);
    shape.setActive(false);
    shape.update();  // inactive: nothing written
    auto* world = static_cast<KzGeomSphere*>(shape.getAttachGeometry());
    expectPoint(world->mSphere.pos, 0, 0, 0, "stale while inactive");
    shape.setActive(true);
    expectPoint(world->mSphere.pos, 10, 0, 0, "written on activation");
}

TEST_F(JointShapeTest, CopyingTakesTheBindingButNotTheIdOrFreeValues) {
    sphere(2, 5, KzVector3(0, 1, 0), 0.5f);
    shape.mID = 7;
    shape.mFree[0] = 9;
    shape.setFreeObjectClass(&KzDtiSelecter::DTI);
    cGeometryJoint copy;
    copy.copyFrom(&shape);
    EXPECT_EQ(copy.mAttachMode, 2);
    EXPECT_EQ(copy.mJointNo[0], 5u);
    EXPECT_EQ(copy.getModel(), &model.unit);
    EXPECT_EQ(copy.mID, 0xFFFFFFFFu);
    EXPECT_EQ(copy.mFree[0], 0u);
    ASSERT_NE(copy.getFreeObject(), nullptr);
    EXPECT_NE(copy.getFreeObject(), shape.getFreeObject());
    ASSERT_NE(copy.getGeometry(), nullptr);
    EXPECT_NE(copy.getGeometry(), shape.getGeometry());
    copy.copyJointFrom(&shape, true, true);
    EXPECT_EQ(copy.mFree[0], 9u);
    copy.update();
    expectPoint(copy.getWorldSphere().pos, 10, 1, 0, "the copy follows the same joint");
}

}  // namespace
