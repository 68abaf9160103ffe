// Distances between points, lines, rays and segments.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

// The smallest squared distance between a(s) and b(t) over the ranges, by
// nested ternary search (the squared distance is convex in both).
f32 bruteDistance(const std::function<KzVector3(f64)>& a, f64 a0, f64 a1, const std::function<KzVector3(f64)>& b,
                  f64 b0, f64 b1) {
    auto inner = [&](f64 s) {
        const KzVector3 p = a(s);
        f64 lo = b0;
        f64 hi = b1;
        for (int i = 0; i < 64; ++i) {
            const f64 m1 = lo + (hi - lo) / 3;
            const f64 m2 = hi - (hi - lo) / 3;
            if ((p - b(m1)).lengthSq() < (p - b(m2)).lengthSq()) {
                hi = m2;
            } else {
                lo = m1;
            }
        }
        return static_cast<f64>((p - b((lo + hi) / 2)).lengthSq());
    };
    f64 lo = a0;
    f64 hi = a1;
    for (int i = 0; i < 64; ++i) {
        const f64 m1 = lo + (hi - lo) / 3;
        const f64 m2 = hi - (hi - lo) / 3;
        if (inner(m1) < inner(m2)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return static_cast<f32>(inner((lo + hi) / 2));
}

KzVector3 unit(const KzVector3& d) { return d * (1.0f / d.length()); }

}  // namespace

// Every pair routine agrees with a brute-force search on random shapes, and
// its parameters name points at that distance.
TEST(KzLineDistance, AgreesWithASearchOnRandomShapes) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<f32> coord(-5.0f, 5.0f);
    auto point = [&] { return v(coord(rng), coord(rng), coord(rng)); };
    constexpr f64 FAR = 2000.0;
    for (int i = 0; i < 100; ++i) {
        const KzLine la{point(), unit(point())};
        const KzLine lb{point(), unit(point())};
        const KzRay ra{point(), unit(point())};
        const KzRay rb{point(), unit(point())};
        const KzLineSegment sa{point(), point()};
        const KzLineSegment sb{point(), point()};
        const f32 lenA = (sa.p1 - sa.p0).length();
        const f32 lenB = (sb.p1 - sb.p0).length();
        auto onLine = [](const auto& l) { return [l](f64 s) { return l.from + l.dir * static_cast<f32>(s); }; };
        auto onSeg = [](const KzLineSegment& s) {
            const KzVector3 u = unit(s.p1 - s.p0);
            return [s, u](f64 t) { return s.p0 + u * static_cast<f32>(t); };
        };
        struct Case {
            const char* what;
            f32 got;
            f32 expected;
            KzVector3 pa;
            KzVector3 pb;
        };
        f32 t1 = 0;
        f32 t2 = 0;
        std::vector<Case> cases;
        f32 d = sqDistanceLineLine(la, lb, &t1, &t2, 0.001f);
        cases.push_back({"line-line", d, bruteDistance(onLine(la), -FAR, FAR, onLine(lb), -FAR, FAR), onLine(la)(t1),
                         onLine(lb)(t2)});
        d = sqDistanceRayLine(ra, la, &t1, &t2, 0.001f);
        cases.push_back({"ray-line", d, bruteDistance(onLine(ra), 0, FAR, onLine(la), -FAR, FAR), onLine(ra)(t1),
                         onLine(la)(t2)});
        d = sqDistanceRayRay(ra, rb, &t1, &t2, 0.001f);
        cases.push_back(
            {"ray-ray", d, bruteDistance(onLine(ra), 0, FAR, onLine(rb), 0, FAR), onLine(ra)(t1), onLine(rb)(t2)});
        d = sqDistanceSegmentLine(sa, la, &t1, &t2, 0.001f);
        cases.push_back({"segment-line", d, bruteDistance(onSeg(sa), 0, lenA, onLine(la), -FAR, FAR), onSeg(sa)(t1),
                         onLine(la)(t2)});
        d = sqDistanceRaySegment(ra, sa, &t1, &t2, 0.001f);
        cases.push_back(
            {"ray-segment", d, bruteDistance(onLine(ra), 0, FAR, onSeg(sa), 0, lenA), onLine(ra)(t1), onSeg(sa)(t2)});
        d = sqDistanceSegmentSegment(sa, sb, &t1, &t2, 0.001f);
        cases.push_back({"segment-segment", d, bruteDistance(onSeg(sa), 0, lenA, onSeg(sb), 0, lenB), onSeg(sa)(t1),
                         onSeg(sb)(t2)});
        // Nearly parallel pairs take the parallel answers, checked apart.
        auto skew = [](const KzVector3& a, const KzVector3& b) { return 1.0f - a.dot(b) * a.dot(b) > 0.01f; };
        const KzVector3 ua = unit(sa.p1 - sa.p0);
        const KzVector3 ub = unit(sb.p1 - sb.p0);
        if (!skew(la.dir, lb.dir) || !skew(ra.dir, la.dir) || !skew(ra.dir, rb.dir) || !skew(ua, la.dir) ||
            !skew(ra.dir, ua) || !skew(ua, ub)) {
            continue;
        }
        for (const Case& c : cases) {
            EXPECT_NEAR(c.got, c.expected, 1e-3f * (1.0f + c.expected)) << c.what << " #" << i;
            EXPECT_NEAR((c.pa - c.pb).lengthSq(), c.got, 1e-3f * (1.0f + c.got)) << c.what << " #" << i;
        }
    }
}

TEST(KzLineDistance, ClampsAndTies) {
    f32 ta = -9;
    f32 tb = -9;
    // A point behind a ray's origin: the origin, t 0.
    EXPECT_FLOAT_EQ(sqDistanceRayPoint({v(0, 0, 0), v(1, 0, 0)}, v(-3, 4, 0), &ta), 25.0f);
    EXPECT_EQ(ta, 0.0f);
    // A point beyond p1: t is the length, not 1.
    EXPECT_FLOAT_EQ(sqDistanceSegmentPoint({v(0, 0, 0), v(0, 0, 4)}, v(0, 0, 9), &ta), 25.0f);
    EXPECT_FLOAT_EQ(ta, 4.0f);
    KzVector3 offset;
    KzVector3 closest;
    EXPECT_FLOAT_EQ(closestPointSegmentPoint({v(0, 0, 0), v(4, 0, 0)}, v(1, 2, 0), &offset, &closest, &ta), 4.0f);
    EXPECT_TRUE(near(closest, v(1, 0, 0)));
    EXPECT_TRUE(near(offset, v(0, 2, 0)));
    EXPECT_FLOAT_EQ(projectSegmentPoint({v(0, 0, 0), v(4, 0, 0)}, v(6, 1, 0)), 1.5f);  // unclamped

    // Rays from one origin in opposite directions: parallel, distance 0, both at 0.
    EXPECT_EQ(sqDistanceRayRay({v(1, 1, 1), v(1, 0, 0)}, {v(1, 1, 1), v(-1, 0, 0)}, &ta, &tb, 0.001f), 0.0f);
    EXPECT_EQ(ta, 0.0f);
    EXPECT_EQ(tb, 0.0f);
    // Both unconstrained parameters negative (-2.75 and -1.25): the more
    // negative ray is held at its origin, the other goes to its projection.
    EXPECT_NEAR(sqDistanceRayRay({v(3, 0, 0), v(1, 0, 0)}, {v(1, 1, 0), v(0.6f, 0.8f, 0)}, &ta, &tb, 0.001f), 4.84f,
                1e-5f);
    EXPECT_EQ(ta, 0.0f);
    EXPECT_NEAR(tb, 0.4f, 1e-6f);

    // A segment wholly behind a ray: the distance from the origin, t ray 0.
    EXPECT_NEAR(sqDistanceRaySegment({v(0, 0, 0), v(1, 0, 0)}, {v(-5, 1, 0), v(-3, 2, 0)}, &ta, &tb, 0.001f), 13.0f,
                1e-5f);
    EXPECT_EQ(ta, 0.0f);
    EXPECT_NEAR(tb, std::sqrt(5.0f), 1e-5f);

    struct Parallel {
        const char* what;
        KzLineSegment b;
        f32 distance;
        f32 ta;
        f32 tb;
    };
    const KzLineSegment a{v(0, 0, 0), v(4, 0, 0)};
    const Parallel parallel[] = {
        {"A.p0 over B", {v(-1, 1, 0), v(5, 1, 0)}, 1.0f, 0.0f, 1.0f},
        {"A.p0 over an opposite B, measured from B.p0", {v(5, 1, 0), v(-1, 1, 0)}, 1.0f, 0.0f, 5.0f},
        {"only A.p1 over B", {v(3, 1, 0), v(9, 1, 0)}, 1.0f, 4.0f, 1.0f},
        {"B within A", {v(1, 1, 0), v(2, 1, 0)}, 1.0f, 1.0f, 0.0f},
        {"A beyond B: A.p0 to B's far end", {v(-6, 1, 0), v(-2, 1, 0)}, 5.0f, 0.0f, 4.0f},
        {"A before B", {v(6, 1, 0), v(8, 1, 0)}, 5.0f, 4.0f, 0.0f},
    };
    for (const Parallel& p : parallel) {
        EXPECT_NEAR(sqDistanceSegmentSegment(a, p.b, &ta, &tb, 0.001f), p.distance, 1e-5f) << p.what;
        EXPECT_NEAR(ta, p.ta, 1e-5f) << p.what;
        EXPECT_NEAR(tb, p.tb, 1e-5f) << p.what;
    }
    // Crossing segments: 0, both parameters at the crossing.
    EXPECT_EQ(sqDistanceSegmentSegment({v(-1, 0, 0), v(1, 0, 0)}, {v(0, -1, 0), v(0, 3, 0)}, &ta, &tb, 0.001f), 0.0f);
    EXPECT_FLOAT_EQ(ta, 1.0f);
    EXPECT_FLOAT_EQ(tb, 1.0f);
}

// A zero-length segment (as a file may hold) stands for its point p0 in
// every routine: finite answers, parameter 0 along it.
TEST(KzLineDistance, ZeroLengthSegmentIsItsPoint) {
    const KzLineSegment dot{v(1, 2, 0), v(1, 2, 0)};
    const KzLineSegment seg{v(0, 0, 0), v(4, 0, 0)};
    f32 t1 = -9;
    f32 t2 = -9;
    EXPECT_FLOAT_EQ(sqDistanceSegmentPoint(dot, v(1, 5, 0), &t1), 9.0f);
    EXPECT_EQ(t1, 0.0f);
    EXPECT_FLOAT_EQ(sqDistanceSegmentLine(dot, {v(0, 0, 0), v(1, 0, 0)}, &t1, &t2, 0.001f), 4.0f);
    EXPECT_EQ(t1, 0.0f);
    EXPECT_FLOAT_EQ(t2, 1.0f);
    EXPECT_FLOAT_EQ(sqDistanceRaySegment({v(0, 0, 0), v(1, 0, 0)}, dot, &t1, &t2, 0.001f), 4.0f);
    EXPECT_FLOAT_EQ(t1, 1.0f);
    EXPECT_EQ(t2, 0.0f);
    EXPECT_FLOAT_EQ(sqDistanceSegmentSegment(dot, seg, &t1, &t2, 0.001f), 4.0f);
    EXPECT_EQ(t1, 0.0f);
    EXPECT_FLOAT_EQ(t2, 1.0f);
    EXPECT_FLOAT_EQ(sqDistanceSegmentSegment(seg, dot, &t1, &t2, 0.001f), 4.0f);
    EXPECT_FLOAT_EQ(t1, 1.0f);
    EXPECT_EQ(t2, 0.0f);
    EXPECT_FLOAT_EQ(sqDistanceSegmentSegment(dot, {v(1, 0, 0), v(1, 0, 0)}, &t1, &t2, 0.001f), 4.0f);
    EXPECT_EQ(projectSegmentPoint(dot, v(9, 9, 9)), 0.0f);
}
