#include "engine/core/KzShapeValues.h"

#include <gtest/gtest.h>

TEST(KzShapeValues, BuildersLayOutTheirValues) {
    const KzEllipsoid e = buildEllipsoid(KzVector3(1, 2, 3, 7), KzVector3(4, 5, 6, 8));
    const f32* ef = &e.center.x;
    const f32 ellipsoid[] = {1, 2, 3, 0, 4, 5, 6, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ef[i], ellipsoid[i]) << i;

    const KzRect3dXZ r = buildRect3dXz(10, 20, 4, 6, 2.5f);
    const f32* rf = &r.corner[0][0];
    const f32 rect[] = {8, 17, 8, 23, 12, 17, 12, 23, 2.5f};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rf[i], rect[i]) << i;

    const KzRect3d q = buildRect3d(KzVector3(0, 1, 0), KzVector3(3, 4, 5), 6, 7);
    const f32* qf = q.normal;
    const f32 rect3d[] = {0, 1, 0, 6, 3, 4, 5, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(qf[i], rect3d[i]) << i;
}

TEST(KzVector3, OperationsKeepWZero) {
    const KzVector3 a(1, 2, 3, 5), b(4, -5, 6, 9);
    const KzVector3 c = a.cross(b);
    EXPECT_EQ(c.x, 27.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -13.0f);
    EXPECT_EQ(c.w, 0.0f);
    EXPECT_EQ(a.dot(b), 12.0f);  // w takes no part
    EXPECT_EQ((a + b).w, 0.0f);
    EXPECT_EQ((a * 2.0f).z, 6.0f);
    EXPECT_FLOAT_EQ(KzVector3(3, 4, 0).length(), 5.0f);
}
