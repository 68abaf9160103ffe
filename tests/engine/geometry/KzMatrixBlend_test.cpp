// The transform blend of the skeleton constraints and the shared sine table.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzSinTable.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

KzMatrix rows(const KzVector3& r0, const KzVector3& r1, const KzVector3& r2, const KzVector3& r3) {
    KzMatrix m;
    const KzVector3* r[4] = {&r0, &r1, &r2, &r3};
    for (int i = 0; i < 4; ++i) {
        m.m[i][0] = r[i]->x;
        m.m[i][1] = r[i]->y;
        m.m[i][2] = r[i]->z;
        m.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return m;
}

KzVector3 row(const KzMatrix& m, int i) { return KzVector3(m.m[i][0], m.m[i][1], m.m[i][2], 0.0f); }

}  // namespace

TEST(KzMatrixBlend, EndWeightsRebuildTheAxesAndKeepScales) {
    // A sheared, scaled A: x along +x (length 2), y skewed, z along +z (length 3).
    const KzMatrix a = rows(v(2, 0, 0), v(0.5f, 1, 0), v(0, 0, 3), v(1, 2, 3));
    const KzMatrix b = rows(v(0, 0, -1), v(0, 1, 0), v(1, 0, 0), v(-4, 0, 0));
    KzMatrix out;
    KzMatrix::blendTransform(out, a, b, 1.0f);
    EXPECT_TRUE(near(row(out, 0), v(2, 0, 0)));
    EXPECT_TRUE(near(row(out, 1), v(0, std::sqrt(1.25f), 0)));  // y rebuilt from z and x, |A.row1| kept
    EXPECT_TRUE(near(row(out, 2), v(0, 0, 3)));
    EXPECT_TRUE(near(row(out, 3), v(1, 2, 3)));
    KzMatrix::blendTransform(out, a, b, 0.0f);
    EXPECT_TRUE(near(row(out, 0), v(0, 0, -1)));
    EXPECT_TRUE(near(row(out, 1), v(0, 1, 0)));
    EXPECT_TRUE(near(row(out, 2), v(1, 0, 0)));
    EXPECT_TRUE(near(row(out, 3), v(-4, 0, 0)));
    // Half way: a 45 degree turn, scales and translation halved between.
    const KzMatrix id = rows(v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), v(0, 0, 0));
    const KzMatrix turned = rows(v(0, 0, -3), v(0, 3, 0), v(3, 0, 0), v(2, 4, 6));
    KzMatrix::blendTransform(out, id, turned, 0.5f);
    const f32 h = std::sqrt(0.5f) * 2.0f;
    EXPECT_TRUE(near(row(out, 0), v(h, 0, -h)));
    EXPECT_TRUE(near(row(out, 1), v(0, 2, 0)));
    EXPECT_TRUE(near(row(out, 2), v(h, 0, h)));
    EXPECT_TRUE(near(row(out, 3), v(1, 2, 3)));
}

TEST(KzMatrixBlend, OpposedAxesBlendToZeroRows) {
    const KzMatrix a = rows(v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), v(0, 0, 0));
    const KzMatrix b = rows(v(-1, 0, 0), v(0, -1, 0), v(0, 0, 1), v(0, 0, 0));
    KzMatrix out;
    KzMatrix::blendTransform(out, a, b, 0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(row(out, i), v(0, 0, 0), 0.0f)) << i;
        EXPECT_FALSE(std::isnan(out.m[i][3])) << i;
    }
}

TEST(KzMatrixBlend, SineTableQuarters) {
    const f32* t = sinTable();
    EXPECT_NEAR(t[0], 0.0f, 1e-7f);
    EXPECT_NEAR(t[1024], 1.0f, 1e-7f);
    EXPECT_NEAR(t[2048], 0.0f, 1e-6f);
    EXPECT_NEAR(t[3072], -1.0f, 1e-7f);
}
