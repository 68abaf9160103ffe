#include "engine/core/KzRect3dCollision.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectNear(const KzVector3& v, f32 x, f32 y, f32 z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
    EXPECT_EQ(v.w, 0.0f);
}

TEST(KzRect3dCollision, AxesTurnedOntoTheNormal) {
    struct Case {
        KzVector3 normal;
        KzVector3 a, b;  // expected half-size axes for size (4, 2)
    };
    const Case cases[] = {
        {KzVector3(0, 1, 0), KzVector3(2, 0, 0), KzVector3(0, 0, 1)},   // unturned
        {KzVector3(0, 0, 1), KzVector3(2, 0, 0), KzVector3(0, -1, 0)},  // a quarter turn about x
        {KzVector3(0, -1, 0), KzVector3(-2, 0, 0), KzVector3(0, 0, 1)}, // straight down: half turn about z
        {KzVector3(1, 0, 0), KzVector3(0, -2, 0), KzVector3(0, 0, 1)},  // a quarter turn about -z
    };
    const KzVector3 c(1, 2, 3);
    for (const Case& t : cases) {
        KzRect3dCollision r;
        buildRect3dCollision(&r, t.normal, c, 4.0f, 2.0f);
        const KzVector3 a = t.a, b = t.b;
        expectNear(r.corner[0], c.x - a.x - b.x, c.y - a.y - b.y, c.z - a.z - b.z);
        expectNear(r.corner[1], c.x - a.x + b.x, c.y - a.y + b.y, c.z - a.z + b.z);
        expectNear(r.corner[2], c.x + a.x - b.x, c.y + a.y - b.y, c.z + a.z - b.z);
        expectNear(r.corner[3], c.x + a.x + b.x, c.y + a.y + b.y, c.z + a.z + b.z);
        EXPECT_EQ(r.plane[0], t.normal.x);
        EXPECT_EQ(r.plane[2], t.normal.z);
        EXPECT_NEAR(r.plane[3], -c.dot(t.normal), 1e-5f);
        expectNear(r.edge[0], 2 * a.x, 2 * a.y, 2 * a.z);
        expectNear(r.edge[1], 2 * b.x, 2 * b.y, 2 * b.z);
        EXPECT_NEAR(r.length[0], 4.0f, 1e-5f);
        EXPECT_NEAR(r.length[1], 2.0f, 1e-5f);
        expectNear(r.unitEdge[0], a.x / 2, a.y / 2, a.z / 2);
        expectNear(r.unitEdge[1], b.x, b.y, b.z);
        EXPECT_EQ(r.unused[0], 0.0f);
    }
}

TEST(KzRect3dCollision, ObliqueNormalKeepsTheRectangleInItsPlane) {
    const f32 s = 1.0f / std::sqrt(3.0f);
    const KzVector3 n(s, s, s);
    KzRect3dCollision r;
    buildRect3dCollision(&r, n, KzVector3(0, 0, 0), 3.0f, 5.0f);
    for (const KzVector3& corner : r.corner) EXPECT_NEAR(corner.dot(n), 0.0f, 1e-5f);
    EXPECT_NEAR(r.edge[0].dot(r.edge[1]), 0.0f, 1e-4f);
    EXPECT_NEAR(r.length[0], 3.0f, 1e-5f);
    EXPECT_NEAR(r.length[1], 5.0f, 1e-5f);
    // A zero size leaves a zero edge whose unit direction stays zero (not
    // NaN), while the other edge is whole.
    buildRect3dCollision(&r, n, KzVector3(0, 0, 0), 0.0f, 5.0f);
    EXPECT_EQ(r.length[0], 0.0f);
    expectNear(r.unitEdge[0], 0, 0, 0);
    EXPECT_NEAR(r.unitEdge[1].length(), 1.0f, 1e-5f);
}

// Nearly straight down still takes the half turn; just above the limit the
// arc holds, and both give edges in the plane.
TEST(KzRect3dCollision, NearlyDownwardNormals) {
    for (const f32 tilt : {0.01f, 0.1f}) {
        const KzVector3 n = KzVector3(tilt, -1.0f, 0.0f) * (1.0f / std::sqrt(1.0f + tilt * tilt));
        KzRect r;
        const f32 size[2] = {4.0f, 2.0f};
        r.set(n, KzVector3(0, 0, 0), size);
        EXPECT_NEAR(r.unitEdge[0].dot(n), 0.0f, tilt < 0.05f ? 2e-2f : 1e-5f) << tilt;
        EXPECT_NEAR(r.unitEdge[1].dot(n), 0.0f, 1e-5f) << tilt;
        EXPECT_NEAR(r.length[0], 4.0f, 1e-5f) << tilt;
        EXPECT_NEAR(r.length[1], 2.0f, 1e-5f) << tilt;
        EXPECT_TRUE(std::isfinite(r.unitEdge[0].x) && std::isfinite(r.unitEdge[1].z)) << tilt;
    }
}

TEST(KzRect3dCollision, FromCorners) {
    KzRect r;
    r.setCorners(KzVector3(0, 2, 0), KzVector3(0, 2, 3), KzVector3(4, 2, 0), KzVector3(4, 2, 3), KzVector3(0, 1, 0));
    EXPECT_EQ(r.plane[3], -2.0f);
    expectNear(r.edge[0], 4, 0, 0);
    expectNear(r.edge[1], 0, 0, 3);
    EXPECT_EQ(r.length[0], 4.0f);
    EXPECT_EQ(r.length[1], 3.0f);
    expectNear(r.unitEdge[0], 1, 0, 0);
    expectNear(r.unitEdge[1], 0, 0, 1);
    expectNear(r.corner[3], 4, 2, 3);
}

}  // namespace
