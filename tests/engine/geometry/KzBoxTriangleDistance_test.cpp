// Box regions, edges and intervals; triangle regions; distances from boxes
// and triangles.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/KzMatrix.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

const KzAABB BOX_TRIANGLE_DISTANCE_UNIT = box(v(-1, -1, -1), v(1, 1, 1));

u32 markedEdges(u32 code) {
    u8 mask[12];
    boxEdgeMask(code, mask);
    u32 bits = 0;
    for (u32 i = 0; i < 12; ++i) bits |= mask[i] ? 1u << i : 0u;
    return bits;
}

}  // namespace

TEST(KzBoxRegion, CodesEdgesAndFeatures) {
    EXPECT_EQ(boxRegionCode(BOX_TRIANGLE_DISTANCE_UNIT, v(-2, 3, 0)), 9u);
    EXPECT_EQ(boxRegionCode(BOX_TRIANGLE_DISTANCE_UNIT, v(0, 0, 1)), 0u);  // on the face counts as inside
    EXPECT_EQ(boxRegionCode(BOX_TRIANGLE_DISTANCE_UNIT, v(2, -2, 2)), 2u | 4u | 32u);

    // Every bit marks the four edges lying on its own face; the z bits too.
    EXPECT_EQ(markedEdges(8), (1u << 0) | (1u << 4) | (1u << 8) | (1u << 9));
    EXPECT_EQ(markedEdges(0), 0xFFFu);
    for (u32 bit = 0; bit < 6; ++bit) {
        const u32 code = 1u << bit;
        const u32 axis = bit / 2;
        const f32 side = (bit & 1) ? 1.0f : -1.0f;
        u8 mask[12];
        boxEdgeMask(code, mask);
        u32 count = 0;
        for (u32 i = 0; i < 12; ++i) {
            KzLineSegment e;
            if (!getBoxEdge(BOX_TRIANGLE_DISTANCE_UNIT, &e, mask, i)) continue;
            ++count;
            EXPECT_EQ((&e.p0.x)[axis], side) << "code " << code << " edge " << i;
            EXPECT_EQ((&e.p1.x)[axis], side) << "code " << code << " edge " << i;
        }
        EXPECT_EQ(count, 4u) << code;
    }

    KzLineSegment edges[4];
    for (u32 code = 0; code < 64; ++code) {
        u32 axes = 0;
        bool valid = true;
        for (u32 a = 0; a < 3; ++a) {
            const u32 bits = (code >> (2 * a)) & 3;
            if (bits == 3) valid = false;
            if (bits) ++axes;
        }
        const u32 expected = !valid ? 0 : (axes == 1 ? 4 : (axes == 2 ? 1 : (axes == 3 ? 3 : 0)));
        EXPECT_EQ(getBoxRegionEdges(edges, BOX_TRIANGLE_DISTANCE_UNIT, code), expected) << code;
    }
    // Edge 5 runs along z at x-, y-, from the minimum to the maximum.
    KzLineSegment edge;
    ASSERT_TRUE(getBoxRegionEdge(&edge, BOX_TRIANGLE_DISTANCE_UNIT, 5));
    EXPECT_TRUE(near(edge.p0, v(-1, -1, -1)));
    EXPECT_TRUE(near(edge.p1, v(-1, -1, 1)));
    KzVector3 corner;
    ASSERT_TRUE(getBoxRegionCorner(&corner, BOX_TRIANGLE_DISTANCE_UNIT, 26));
    EXPECT_TRUE(near(corner, v(1, 1, -1)));
    EXPECT_FALSE(getBoxRegionCorner(&corner, BOX_TRIANGLE_DISTANCE_UNIT, 10));
    // A corner's three edges lead to its neighbours across x, y and z.
    ASSERT_EQ(getBoxRegionEdges(edges, BOX_TRIANGLE_DISTANCE_UNIT, 42), 3u);
    EXPECT_TRUE(near(edges[0].p1, v(-1, 1, 1)));
    EXPECT_TRUE(near(edges[1].p1, v(1, -1, 1)));
    EXPECT_TRUE(near(edges[2].p1, v(1, 1, -1)));
}

TEST(KzBoxRegion, IntervalSeparation) {
    struct Case {
        f32 a, b, c, d;
        int result;
        f32 separation;
        u8 side;
    };
    const Case cases[] = {
        {0, 1, 1, 2, 0, 0.0f, 1},     // touching counts as apart
        {0, 2, 1, 3, 1, -1.0f, 1},    // overlapping, smaller push downwards
        {2, 5, 0, 3, 1, -1.0f, 0},    // overlapping from above
        {4, 6, 0, 3, 0, 1.0f, 0},     // apart above
        {-1, 1, -2, 2, 1, -3.0f, 0},  // equal pushes: side 0
    };
    for (const Case& c : cases) {
        f32 separation = 99;
        u8 side = 9;
        EXPECT_EQ(calcIntervalSeparation(c.a, c.b, c.c, c.d, &separation, &side), c.result) << c.a << " " << c.b;
        EXPECT_EQ(separation, c.separation) << c.a << " " << c.b;
        EXPECT_EQ(side, c.side) << c.a << " " << c.b;
    }
    // Two points, or the same interval: nothing written.
    f32 separation = 99;
    u8 side = 9;
    EXPECT_EQ(calcIntervalSeparation(0, 0, 5, 5, &separation, &side), 2);
    EXPECT_EQ(calcIntervalSeparation(-1, 1, -1, 1, &separation, &side), 2);
    EXPECT_EQ(separation, 99.0f);
    EXPECT_EQ(side, 9);
}

TEST(KzTriangleRegion, RegionsAndWeights) {
    const KzTriangle t{v(0, 0, 0), v(4, 0, 0), v(0, 4, 0)};
    struct Case {
        KzVector3 p;
        u32 region;
    };
    // The numbering of both routines: 1 edge p0-p1, 2 edge p2-p0, 4 edge
    // p1-p2, 3 / 5 / 6 the corners.
    const Case cases[] = {{v(1, 1, 9), 0},  {v(2, -1, 0), 1}, {v(-1, 2, 0), 2}, {v(-1, -1, 0), 3},
                          {v(3, 3, -5), 4}, {v(6, -1, 0), 5}, {v(-1, 6, 0), 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(classifyTriangleRegion(t, c.p), c.region) << c.p.x << "," << c.p.y;
        EXPECT_EQ(classifyTriangleBarycentric(t, c.p, nullptr, nullptr, nullptr), c.region) << c.p.x << "," << c.p.y;
    }
    u32 pair[2];
    classifyTriangleRegionPair(pair, t, v(1, 1, 0), v(6, -1, 0));
    EXPECT_EQ(pair[0], 0u);
    EXPECT_EQ(pair[1], 5u);
    f32 wa = 0;
    f32 wb = 0;
    f32 wc = 0;
    EXPECT_EQ(classifyTriangleBarycentric(t, v(4, 0, 3), &wa, &wb, &wc), 0u);  // a corner: its weight 1
    EXPECT_FLOAT_EQ(wb, 1.0f);
    EXPECT_FLOAT_EQ(wa + wb + wc, 1.0f);
}

// A flat triangle has no plane: its longest edge answers, with finite
// weights, and never "inside".
TEST(KzTriangleRegion, FlatTriangleAnswersByItsLongestEdge) {
    const KzTriangle flat{v(0, 0, 0), v(4, 0, 0), v(1, 0, 0)};  // longest edge p0-p1
    f32 w[3] = {9, 9, 9};
    EXPECT_EQ(classifyTriangleBarycentric(flat, v(3, 2, 0), &w[0], &w[1], &w[2]), 1u);
    EXPECT_FLOAT_EQ(w[0], 0.25f);
    EXPECT_FLOAT_EQ(w[1], 0.75f);
    EXPECT_EQ(w[2], 0.0f);
    EXPECT_EQ(classifyTriangleBarycentric(flat, v(-2, 0, 0), nullptr, nullptr, nullptr), 3u);
    EXPECT_EQ(classifyTriangleBarycentric(flat, v(7, 0, 0), nullptr, nullptr, nullptr), 5u);
    const KzTriangle dot{v(1, 1, 1), v(1, 1, 1), v(1, 1, 1)};
    EXPECT_EQ(classifyTriangleBarycentric(dot, v(5, 5, 5), &w[0], &w[1], &w[2]), 1u);
    EXPECT_TRUE(std::isfinite(w[0]) && std::isfinite(w[1]));
    // The distances built on it measure to that edge.
    EXPECT_FLOAT_EQ(sqDistanceTrianglePoint(flat, v(3, 2, 0)), 4.0f);
    EXPECT_FLOAT_EQ(sqDistanceTrianglePoint(flat, v(6, 0, 0)), 4.0f);
}

TEST(KzBoxTriangleDistance, BoxDistances) {
    KzVector3 closest;
    EXPECT_EQ(closestPointAABBPoint(BOX_TRIANGLE_DISTANCE_UNIT, v(0.5f, 0, 0), &closest), 0.0f);
    EXPECT_TRUE(near(closest, v(0.5f, 0, 0)));
    EXPECT_FLOAT_EQ(closestPointAABBPoint(BOX_TRIANGLE_DISTANCE_UNIT, v(2, 3, -3), &closest), 1 + 4 + 4);
    EXPECT_TRUE(near(closest, v(1, 1, -1)));

    f32 t = -9;
    // A line through the box: 0 and the entry parameter.
    EXPECT_EQ(sqDistanceAABBLine(BOX_TRIANGLE_DISTANCE_UNIT, {v(-5, 0, 0), v(1, 0, 0)}, &t), 0.0f);
    EXPECT_FLOAT_EQ(t, 4.0f);
    // Parallel to x above the box: the height over the top, found on an end face's edge.
    EXPECT_FLOAT_EQ(sqDistanceAABBLine(BOX_TRIANGLE_DISTANCE_UNIT, {v(-5, 3, 0), v(1, 0, 0)}, &t), 4.0f);
    EXPECT_FLOAT_EQ(t, 4.0f);  // of two equally near edges the lower-numbered one (x = -1)
    // A ray leaving a face region: the face gap, t 0.
    EXPECT_FLOAT_EQ(sqDistanceAABBRay(BOX_TRIANGLE_DISTANCE_UNIT, {v(0, 3, 0), v(0, 1, 0)}, &t), 4.0f);
    EXPECT_EQ(t, 0.0f);
    // ... unless an edge lies strictly nearer along it.
    const f32 s = std::sqrt(0.5f);
    EXPECT_NEAR(sqDistanceAABBRay(BOX_TRIANGLE_DISTANCE_UNIT, {v(0, 3, 0), v(s, -s, 0)}, &t), 0.5f, 1e-5f);
    EXPECT_NEAR(t, 3.0f * s, 1e-5f);

    // Segments with both ends in one region.
    EXPECT_FLOAT_EQ(sqDistanceAABBSegment(BOX_TRIANGLE_DISTANCE_UNIT, {v(-0.5f, 4, 0), v(0.5f, 3, 0)}, &t), 4.0f);
    EXPECT_NEAR(t, std::sqrt(2.0f), 1e-6f);  // the nearer end p1
    EXPECT_FLOAT_EQ(sqDistanceAABBSegment(BOX_TRIANGLE_DISTANCE_UNIT, {v(-0.5f, 3, 0), v(0.5f, 3, 0)}, &t), 4.0f);
    EXPECT_FLOAT_EQ(t, 1.0f);  // equal gaps report p1
    EXPECT_FLOAT_EQ(sqDistanceAABBSegment(BOX_TRIANGLE_DISTANCE_UNIT, {v(2, 2, 2), v(3, 2, 4)}, &t), 3.0f);  // corner region
    EXPECT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(sqDistanceAABBSegment(BOX_TRIANGLE_DISTANCE_UNIT, {v(2, 2, -0.5f), v(3, 3, 0.5f)}, &t), 2.0f);  // edge region
    // Through the box: 0 with the entry distance.
    EXPECT_EQ(sqDistanceAABBSegment(BOX_TRIANGLE_DISTANCE_UNIT, {v(0, -4, 0), v(0, 4, 0)}, &t), 0.0f);
    EXPECT_FLOAT_EQ(t, 3.0f);

    // The oriented box measures in its frame and answers in the world.
    KzOBB turned;
    turned.coord = KzMatrix::identity();
    turned.coord.m[0][0] = 0;
    turned.coord.m[0][2] = -1;
    turned.coord.m[2][0] = 1;
    turned.coord.m[2][2] = 0;
    turned.coord.m[3][0] = 10;
    turned.extent = v(1, 2, 3);
    EXPECT_FLOAT_EQ(sqDistanceOBBPoint(turned, v(10, 0, -5), &closest), 16.0f);
    EXPECT_TRUE(near(closest, v(10, 0, -1)));
}

// Segment distances to a box agree with a search along the segment.
TEST(KzBoxTriangleDistance, BoxSegmentAgreesWithASearch) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<f32> coord(-4.0f, 4.0f);
    for (int i = 0; i < 300; ++i) {
        const KzLineSegment seg{v(coord(rng), coord(rng), coord(rng)), v(coord(rng), coord(rng), coord(rng))};
        f32 best = FLT_MAX;
        for (int k = 0; k <= 4000; ++k) {
            const KzVector3 p = seg.p0 + (seg.p1 - seg.p0) * (k / 4000.0f);
            best = std::min(best, sqDistanceAABBPoint(BOX_TRIANGLE_DISTANCE_UNIT, p));
        }
        f32 t = 0;
        const f32 d = sqDistanceAABBSegment(BOX_TRIANGLE_DISTANCE_UNIT, seg, &t);
        EXPECT_NEAR(d, best, 2e-3f * (1 + best)) << i;
        const KzVector3 at = seg.p0 + (seg.p1 - seg.p0) * (1.0f / (seg.p1 - seg.p0).length()) * t;
        if (d > 0.0f) {
            EXPECT_NEAR(sqDistanceAABBPoint(BOX_TRIANGLE_DISTANCE_UNIT, at), d, 2e-3f * (1 + d)) << i;
        }
    }
}

TEST(KzBoxTriangleDistance, TriangleDistances) {
    const KzTriangle t{v(0, 0, 0), v(4, 0, 0), v(0, 4, 0)};
    EXPECT_FLOAT_EQ(sqDistanceTrianglePoint(t, v(1, 1, 3)), 9.0f);   // over the face
    EXPECT_FLOAT_EQ(sqDistanceTrianglePoint(t, v(2, -2, 1)), 5.0f);  // beyond edge p0-p1
    EXPECT_FLOAT_EQ(sqDistanceTrianglePoint(t, v(6, -1, 0)), 5.0f);  // beyond p1

    f32 s = -9;
    // Crossing the face: 0 at the crossing.
    EXPECT_EQ(sqDistanceTriangleSegment(t, {v(1, 1, -1), v(1, 1, 3)}, &s), 0.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    // Crossing within 0.01 of edge-function slack outside edge p0-p1 still counts.
    EXPECT_EQ(sqDistanceTriangleSegment(t, {v(2, -0.002f, -1), v(2, -0.002f, 1)}, &s), 0.0f);
    // Beside the triangle: through the edges.
    EXPECT_NEAR(sqDistanceTriangleSegment(t, {v(2, -2, -1), v(2, -2, 1)}, &s), 4.0f, 1e-5f);
    EXPECT_NEAR(s, 1.0f, 1e-5f);
    // Above the face without crossing: the lower end's height.
    EXPECT_FLOAT_EQ(sqDistanceTriangleSegment(t, {v(1, 1, 5), v(1, 1, 2)}, &s), 4.0f);
    EXPECT_FLOAT_EQ(s, 3.0f);
    // In the plane (parallel): never a crossing, the ends and edges decide.
    EXPECT_NEAR(sqDistanceTriangleSegment(t, {v(-3, 1, 0), v(-1, 1, 0)}, &s), 1.0f, 1e-5f);
    EXPECT_NEAR(s, 2.0f, 1e-5f);
    // A zero-length segment is its point.
    EXPECT_FLOAT_EQ(sqDistanceTriangleSegment(t, {v(1, 1, 2), v(1, 1, 2)}, &s), 4.0f);
    EXPECT_EQ(s, 0.0f);

    // One end beyond edge p1-p2, the other in the corner region of p0: the
    // edges those regions name (p1-p2, p0-p1) are not the nearest; p2-p0 is.
    const KzTriangle far{v(-1.06324f, 0.329767f, -0.107988f), v(-0.776948f, 1.33529f, 1.28737f),
                         v(-1.17989f, -1.00392f, -1.60593f)};
    const KzLineSegment seg{v(1.49009f, -0.898842f, -1.12284f), v(-1.36613f, 0.59146f, -1.53488f)};
    ASSERT_EQ(classifyTriangleRegion(far, seg.p0), 4u);
    ASSERT_EQ(classifyTriangleRegion(far, seg.p1), 3u);
    EXPECT_NEAR(std::sqrt(sqDistanceTriangleSegment(far, seg, &s)), 0.92331f, 1e-4f);
}
