// The cross-section of an oriented box by a plane, the direction where two
// planes meet, and one clipping step of a polygon by a plane.
#include "engine/geometry/KzPairSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzMatrix.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

KzOBB cube(f32 half) {
    KzOBB b;
    b.coord = KzMatrix::identity();
    b.extent = v(half, half, half);
    return b;
}

}  // namespace

// Each segment is one face's chord: it lies in the plane, on the box's
// surface, and joins with its neighbours into a closed polygon.
TEST(KzPairSupport, SliceOBBByPlane) {
    const f32 s3 = 1.0f / std::sqrt(3.0f);
    struct Case {
        const char* name;
        KzPlane plane;
        u32 count;
    };
    const Case cases[] = {
        {"through the middle across y", plane(0, 1, 0, 0), 4},
        {"hexagon across the diagonal", plane(s3, s3, s3, 0), 6},
        {"triangle near a corner", plane(s3, s3, s3, -1.2f * s3), 3},
        {"missing the box", plane(0, 1, 0, -5), 0},
    };
    const KzOBB box = cube(0.5f);
    for (const Case& c : cases) {
        KzLineSegment out[6];
        ASSERT_EQ(sliceOBBByPlane(box, c.plane, out), c.count) << c.name;
        const KzVector3 n(c.plane.normal[0], c.plane.normal[1], c.plane.normal[2]);
        for (u32 i = 0; i < c.count; ++i) {
            for (const KzVector3& p : {out[i].p0, out[i].p1}) {
                EXPECT_NEAR(n.dot(p) + c.plane.d, 0.0f, 1e-5f) << c.name << " segment " << i;
                const f32 outer = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
                EXPECT_NEAR(outer, 0.5f, 1e-5f) << c.name << " segment " << i;
                EXPECT_EQ(p.w, 0.0f);
            }
            EXPECT_GT((out[i].p1 - out[i].p0).length(), 1e-3f) << c.name << " segment " << i;
        }
        // Every chord end meets the end of another chord.
        for (u32 i = 0; i < c.count; ++i) {
            for (const KzVector3& p : {out[i].p0, out[i].p1}) {
                u32 meetings = 0;
                for (u32 j = 0; j < c.count; ++j) {
                    if (j == i) continue;
                    if ((out[j].p0 - p).length() < 1e-5f || (out[j].p1 - p).length() < 1e-5f) ++meetings;
                }
                EXPECT_EQ(meetings, 1u) << c.name << " segment " << i;
            }
        }
    }
    // The y = 0 slice comes from the z and x faces, in the face order -r2,
    // +r2, -r0, +r0: its first chord runs along the z = -0.5 face.
    KzLineSegment out[6];
    ASSERT_EQ(sliceOBBByPlane(box, plane(0, 1, 0, 0), out), 4u);
    EXPECT_TRUE(near(out[0].p0, v(0.5f, 0, -0.5f)));
    EXPECT_TRUE(near(out[0].p1, v(-0.5f, 0, -0.5f)));
    EXPECT_TRUE(near(out[3].p0, v(0.5f, 0, -0.5f)));
    EXPECT_TRUE(near(out[3].p1, v(0.5f, 0, 0.5f)));
}

TEST(KzPairSupport, PlanePlaneDirection) {
    KzLine line{v(7, 7, 7), v(7, 7, 7)};
    EXPECT_FALSE(calcPlanePlaneDirection(plane(0, 1, 0, 0), plane(0, 1, 0, 3), &line));
    EXPECT_TRUE(near(line.dir, v(7, 7, 7)));  // nothing written
    ASSERT_TRUE(calcPlanePlaneDirection(plane(1, 0, 0, 0), plane(0, 1, 0, 0), &line));
    EXPECT_TRUE(near(line.dir, v(0, 0, 1)));
    EXPECT_TRUE(near(line.from, v(7, 7, 7)));
    // Planes facing each other are parallel too, but answer true with the
    // vanishing cross product left as it is.
    ASSERT_TRUE(calcPlanePlaneDirection(plane(0, 1, 0, 0), plane(0, -1, 0, 2), &line));
    EXPECT_LT(line.dir.length(), 1e-6f);
    // An oblique pair gives a unit direction along both planes.
    const f32 s = 1.0f / std::sqrt(2.0f);
    ASSERT_TRUE(calcPlanePlaneDirection(plane(s, s, 0, 0), plane(0, 0, 1, 0), &line));
    EXPECT_TRUE(near(line.dir, v(s, -s, 0), 1e-6f));
}

// One clipping step keeps the side where n . p + d >= 0; the crossing points
// carry distance 0, and a vertex lying on the plane stays without a second
// crossing point after it.
TEST(KzPairSupport, ClipPolygonByPlane) {
    const KzVector3 square[4] = {v(-1, -1, 0), v(1, -1, 0), v(1, 1, 0), v(-1, 1, 0)};
    KzVector3 out[8];
    f32 distance[8];
    u32 count = 99;
    ASSERT_TRUE(clipPolygonByPlane(plane(1, 0, 0, 0), square, 4, out, distance, &count, 8));
    ASSERT_EQ(count, 4u);
    const KzVector3 expected[4] = {v(0, -1, 0), v(1, -1, 0), v(1, 1, 0), v(0, 1, 0)};
    const f32 expectedDistance[4] = {0, 1, 1, 0};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(out[i], expected[i])) << i;
        EXPECT_EQ(distance[i], expectedDistance[i]) << i;
    }
    // The plane x = 1 passes through two corners: they stay, nothing is added.
    ASSERT_TRUE(clipPolygonByPlane(plane(-1, 0, 0, 1), square, 4, out, distance, &count, 8));
    EXPECT_EQ(count, 4u);
    // Wholly on the cut side, or an empty input: false and no vertex.
    EXPECT_FALSE(clipPolygonByPlane(plane(1, 0, 0, -5), square, 4, out, distance, &count, 8));
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_FALSE(clipPolygonByPlane(plane(1, 0, 0, 0), square, 0, out, distance, &count, 8));
    EXPECT_EQ(count, 0u);
    // The output never runs past its capacity.
    ASSERT_TRUE(clipPolygonByPlane(plane(1, 0, 0, 5), square, 4, out, distance, &count, 2));
    EXPECT_EQ(count, 2u);
}
