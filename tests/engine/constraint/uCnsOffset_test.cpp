// The joint-offset and rotate-limit constraints: rotation orders, weights,
// clamping and what happens at the edges (bad orders, zero scales).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/constraint/uCnsJointOffset.h"
#include "engine/constraint/uCnsRotateLimit.h"
#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

using cnstest::near;
using cnstest::rowIs;
constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kDeg = 0.017453292f;

KzMatrix offsetOf(uCnsJointOffset& unit, const KzMatrix& j, const KzMatrix& p) {
    KzMatrix out = j;
    unit.apply(out, p);
    return out;
}

TEST(CnsJointOffset, AppliesRotationScaleAndTranslationByWeight) {
    uCnsJointOffset unit;
    const KzMatrix parent = cnstest::translated(cnstest::rotation(0, 0.1f, 0.2f, 0.3f), 1, 2, 3);
    const KzMatrix joint = cnstest::translated(cnstest::rotation(0, 0.5f, 0.1f, -0.2f), 4, 2, 0) * parent;
    for (f32 w : {0.0f, 0.3f, 1.0f}) {
        unit.mBlendWeight = w;
        EXPECT_TRUE(near(offsetOf(unit, joint, parent), joint, 1e-4f)) << w;
    }
    unit.mBlendWeight = 1.0f;
    unit.mRot = KzVector3(90, 0, 0);
    const KzMatrix turned = offsetOf(unit, KzMatrix::identity(), KzMatrix::identity());
    EXPECT_TRUE(rowIs(turned, 1, 0, 0, 1));
    EXPECT_TRUE(rowIs(turned, 2, 0, -1, 0));

    // Half weight of 90 degrees about Y is 45 degrees (weighted from the identity).
    unit.mRot = KzVector3(0, 90, 0);
    unit.mBlendWeight = 0.5f;
    EXPECT_TRUE(near(offsetOf(unit, KzMatrix::identity(), KzMatrix::identity()),
                     cnstest::rotation(0, 0, 45 * kDeg, 0), 1e-5f));

    unit.mRot = KzVector3(0, 0, 0);
    unit.mScl = KzVector3(2, 1, 1);
    EXPECT_NEAR(cnstest::rowLength(offsetOf(unit, joint, KzMatrix::identity()), 0), 1.5f, 1e-5f);

    // The translation moves along the parent's axes: its Y is world -X here.
    unit.mScl = KzVector3(1, 1, 1);
    unit.mTrans = KzVector3(0, 10, 0);
    unit.mBlendWeight = 1.0f;
    const KzMatrix p = cnstest::rotation(0, 0, 0, kHalfPi);
    const KzMatrix moved = offsetOf(unit, p, p);
    EXPECT_NEAR(moved.m[3][0], -10.0f, 1e-4f);
    EXPECT_NEAR(moved.m[3][1], 0.0f, 1e-4f);
}

TEST(CnsJointOffset, EachOrderBuildsItsOwnRotationAndOthersNone) {
    uCnsJointOffset unit;
    unit.mRot = KzVector3(30, 45, 60);
    const KzMatrix rx = cnstest::rotation(0, 30 * kDeg, 0, 0), ry = cnstest::rotation(0, 0, 45 * kDeg, 0),
                   rz = cnstest::rotation(0, 0, 0, 60 * kDeg);
    const KzMatrix products[6] = {rx * ry * rz, rx * rz * ry, ry * rx * rz, ry * rz * rx, rz * rx * ry, rz * ry * rx};
    for (u32 order = 0; order < 6; ++order) {
        unit.mOrder = order;
        EXPECT_TRUE(near(offsetOf(unit, KzMatrix::identity(), KzMatrix::identity()), products[order], 1e-5f))
            << order;
        for (u32 other = 0; other < order; ++other) EXPECT_FALSE(near(products[order], products[other], 1e-3f));
    }
    // An order outside the table adds no rotation; a zero-scale row stays
    // zero instead of turning into NaN.
    unit.mOrder = 9;
    const KzMatrix flat = cnstest::scaled(cnstest::rotation(0, 0.2f, 0.3f, 0.4f), 0, 1, 1);
    const KzMatrix out = offsetOf(unit, flat, KzMatrix::identity());
    EXPECT_TRUE(near(out, flat, 1e-5f));
}

TEST(CnsRotateLimit, ClampsTheMaskedAxesOfTheLocalRotation) {
    cnstest::SmallModel m;
    uCnsRotateLimit unit;
    unit.setModel(&m.unit);
    EXPECT_TRUE(unit.setJoint(12));
    EXPECT_EQ(unit.mpParentJnt, &m.joint(12));
    unit.setOrder(0);
    unit.setAxis(2);
    unit.mRotMax = KzVector3(0.1f, 0.1f, 0.1f);
    unit.mRotMin = KzVector3(-0.1f, -0.1f, -0.1f);
    const KzMatrix parent = cnstest::translated(cnstest::rotation(0, 0.7f, 0.0f, 0.3f), 5, 0, 0);
    m.joint(11).mWmat = parent;
    m.joint(12).mWmat = cnstest::translated(cnstest::rotation(0, 0.2f, 0.4f, 0.1f), 1, 2, 3) * parent;
    unit.solve(&m.joint(12), &m.unit);
    EXPECT_TRUE(near(m.joint(12).mWmat, cnstest::translated(cnstest::rotation(0, 0.2f, 0.1f, 0.1f), 1, 2, 3) * parent,
                     1e-5f));

    // Full limits keep any pure rotation in every order; orders 6-15 limit nothing.
    unit.mRotMax = KzVector3(3.1415927f, 3.1415927f, 3.1415927f);
    unit.mRotMin = KzVector3(-3.1415927f, -3.1415927f, -3.1415927f);
    unit.setAxis(7);
    for (u32 order = 0; order < 16; ++order) {
        unit.setOrder(order);
        const KzMatrix local = cnstest::rotation(order % 6, 0.3f, -0.5f, 0.9f);
        const KzMatrix j = cnstest::scaled(local, order < 6 ? 1.0f : 2.0f, 1, 1) * parent;
        m.joint(12).mWmat = j;
        unit.solve(&m.joint(12), &m.unit);
        EXPECT_TRUE(near(m.joint(12).mWmat, j, 1e-5f)) << order;
    }
    // Scale on the local rows is dropped.
    unit.setOrder(3);
    m.joint(12).mWmat = cnstest::scaled(KzMatrix::identity(), 2, 2, 2) * parent;
    unit.solve(&m.joint(12), &m.unit);
    for (u32 r = 0; r < 3; ++r) EXPECT_NEAR(cnstest::rowLength(m.joint(12).mWmat, r), 1.0f, 1e-5f);
    // Weight 0 leaves the joint; a root joint is left alone.
    unit.mBlendWeight = 0.0f;
    const KzMatrix before = cnstest::scaled(KzMatrix::identity(), 2, 2, 2) * parent;
    m.joint(12).mWmat = before;
    unit.solve(&m.joint(12), &m.unit);
    EXPECT_TRUE(near(m.joint(12).mWmat, before, 1e-5f));
}

TEST(CnsRotateLimit, DegreesAreShownAndClampedRadiansStored) {
    cnstest::SmallModel m;
    uCnsRotateLimit unit;
    EXPECT_EQ(unit.getOrder(), 3u);
    EXPECT_EQ(unit.getAxis(), 7u);
    unit.setRotMax(KzVector3(200, -10, 90));
    EXPECT_FLOAT_EQ(unit.mRotMax.x, 3.1415927f);
    EXPECT_FLOAT_EQ(unit.mRotMax.y, 0.0f);
    EXPECT_FLOAT_EQ(unit.mRotMax.z, 90 * kDeg);
    EXPECT_NEAR(unit.getRotMax().x, 180.0f, 1e-3f);
    unit.setRotMin(KzVector3(10, -270, -45));
    EXPECT_FLOAT_EQ(unit.mRotMin.x, 0.0f);
    EXPECT_FLOAT_EQ(unit.mRotMin.y, -3.1415927f);

    // A resource's limits are kept as authored, above pi included.
    rCnsRotateLimit* res = new rCnsRotateLimit;
    res->mData.rotMax[0] = 4.0f;
    res->mData.order = 0x1F;
    res->mData.axis = 0x12;
    res->mData.jointNo = 12;
    unit.applyResource(res);
    res->release();
    EXPECT_FLOAT_EQ(unit.mRotMax.x, 4.0f);
    EXPECT_EQ(unit.getOrder(), 0xFu);
    EXPECT_EQ(unit.getAxis(), 2u);
    EXPECT_EQ(unit.getJoint(), 12u);
    EXPECT_EQ(unit.mpParentJnt, nullptr);  // linked at the next attach
    unit.setModel(&m.unit);
    EXPECT_EQ(unit.mpParentJnt, &m.joint(12));
    EXPECT_FALSE(unit.setJoint(77));
    EXPECT_EQ(unit.getJoint(), 12u);
}

}  // namespace
