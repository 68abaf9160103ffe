#include "engine/core/KzMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr f32 kPi = 3.14159265f;

void expectRows(const KzMatrix& m, const f32 (&rows)[16], f32 tolerance = 1e-6f)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.m[i / 4][i % 4], rows[i], tolerance) << "element m" << i / 4 << i % 4;
    }
}

void expectMatrixNear(const KzMatrix& a, const KzMatrix& b, f32 tolerance)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.m[i / 4][i % 4], b.m[i / 4][i % 4], tolerance) << "element m" << i / 4 << i % 4;
    }
}

const char* const kOrderNames[] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};

// The element each order's decomposition tests for gimbal lock (row, column).
const int kLockElement[][2] = {{0, 2}, {0, 1}, {1, 2}, {1, 0}, {2, 1}, {2, 0}};

// The axis (0 x, 1 y, 2 z) in the middle of each order: the one whose angle
// is limited to (-pi/2, pi/2).
const int kMiddleAxis[] = {1, 2, 0, 2, 0, 1};

f32 lane(const KzVector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

KzVector3 withLane(KzVector3 v, int axis, f32 value)
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
    return v;
}

}  // namespace

TEST(KzMatrix, RotationXYZIsTheCompositionOfItsAxes)
{
    KzMatrix m;
    m.setRotationXYZ({0, 0, 0}, {1, 2, 3});
    expectRows(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});

    // A quarter turn about Z takes +X to +Y (row vectors: v' = v * M).
    m.setRotationXYZ({0, 0, kPi / 2}, {0, 0, 0});
    const KzVector3 p = m.transformPoint({1, 0, 0});
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);

    // The closed form equals Rx * Ry * Rz with the translation added.
    const KzVector3 angles(0.3f, -0.5f, 1.1f);
    m.setRotationXYZ(angles, {4, 5, 6});
    KzMatrix composed;
    ASSERT_TRUE(composed.setRotation(KzMatrix::ORDER_XYZ, angles));
    composed.m[3][0] = 4, composed.m[3][1] = 5, composed.m[3][2] = 6;
    expectMatrixNear(m, composed, 1e-6f);

    // rotateXYZ appends: points go through the old matrix first.
    KzMatrix base;
    base.setRotationXYZ({0.2f, 0.1f, -0.4f}, {1, -1, 2});
    KzMatrix rotated = base;
    rotated.rotateXYZ(angles, {7, 8, 9});
    const KzVector3 q(0.5f, -2.0f, 3.0f);
    const KzVector3 expected = m.transformPoint(base.transformPoint(q)) + KzVector3(3, 3, 3);
    const KzVector3 got = rotated.transformPoint(q);
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);

    EXPECT_FALSE(composed.setRotation(6, angles));
    expectRows(composed, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(KzMatrix, EulerAnglesRoundTripInEveryOrder)
{
    const KzVector3 cases[] = {
        {0.3f, -0.5f, 1.1f},  {-2.9f, 0.2f, 3.0f}, {1.2f, -1.3f, -0.7f},
        {0.0f, 0.0f, 0.0f},   {-0.4f, 1.4f, 2.2f}, {3.1f, 0.9f, -3.1f},
    };
    for (u32 order = 0; order < KzMatrix::ORDER_COUNT; ++order) {
        SCOPED_TRACE(kOrderNames[order]);
        for (KzVector3 a : cases) {
            // The middle axis stays inside (-pi/2, pi/2); the others use the whole turn.
            const int mid = kMiddleAxis[order];
            a = withLane(a, mid, std::fmod(lane(a, mid), 1.5f));
            KzMatrix m;
            ASSERT_TRUE(m.setRotation(order, a));
            KzVector3 back(9, 9, 9, 9);
            ASSERT_TRUE(m.getEulerAngles(order, back));
            EXPECT_NEAR(back.x, a.x, 2e-5f) << a.x << " " << a.y << " " << a.z;
            EXPECT_NEAR(back.y, a.y, 2e-5f) << a.x << " " << a.y << " " << a.z;
            EXPECT_NEAR(back.z, a.z, 2e-5f) << a.x << " " << a.y << " " << a.z;
            EXPECT_EQ(back.w, 0.0f);
        }
    }
    KzMatrix m = KzMatrix::identity();
    KzVector3 untouched(1, 2, 3, 4);
    EXPECT_FALSE(m.getEulerAngles(KzMatrix::ORDER_COUNT, untouched));
    EXPECT_EQ(untouched.x, 1.0f);
}

TEST(KzMatrix, EulerAnglesAtGimbalLockRebuildTheMatrix)
{
    // With the middle axis at +-pi/2 only the sum or difference of the other
    // two angles is defined: the last-acting one is reported as 0, and the
    // angles must still rebuild the same matrix.
    constexpr f32 kHalfPi = 1.5707964f;
    for (u32 order = 0; order < KzMatrix::ORDER_COUNT; ++order) {
        SCOPED_TRACE(kOrderNames[order]);
        const int mid = kMiddleAxis[order];
        for (f32 sign : {1.0f, -1.0f}) {
            const KzVector3 a = withLane(KzVector3(0.7f, -0.3f, 1.9f), mid, sign * kHalfPi);
            KzMatrix m;
            m.setRotation(order, a);
            // Exactly at the lock (the built element may be an ulp short of +-1).
            f32& lock = m.m[kLockElement[order][0]][kLockElement[order][1]];
            ASSERT_NEAR(std::fabs(lock), 1.0f, 1e-6f);
            lock = lock > 0 ? 1.0f : -1.0f;
            KzVector3 back;
            ASSERT_TRUE(m.getEulerAngles(order, back));
            EXPECT_EQ(std::fabs(lane(back, mid)), kHalfPi);
            KzMatrix rebuilt;
            rebuilt.setRotation(order, back);
            expectMatrixNear(rebuilt, m, 1e-5f);
        }
    }

    // The element alone decides: m02 at -1 gives y = pi/2 and z = 0, at +1 y = -pi/2.
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0, m.m[0][2] = -1, m.m[2][0] = 1, m.m[2][2] = 0;
    KzVector3 a = m.getEulerAnglesXYZ();
    EXPECT_EQ(a.y, kHalfPi);
    EXPECT_EQ(a.z, 0.0f);
    m.m[0][2] = 1, m.m[2][0] = -1;
    a = m.getEulerAnglesXYZ();
    EXPECT_EQ(a.y, -kHalfPi);
    EXPECT_EQ(a.z, 0.0f);
}

TEST(KzMatrix, ProjectionsMapNearToZeroAndFarToOne)
{
    KzMatrix m;
    m.setPerspectiveRH(1, 100, kPi / 2, 2);
    expectRows(m, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -100.0f / 99, -1, 0, 0, -100.0f / 99, 0});
    m.setOrthoLH(2, 2, 0, 1);
    expectRows(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    // Right-handed views look down -Z, left-handed down +Z; depth after the
    // divide by w runs from 0 at the near plane to 1 at the far plane.
    struct Case {
        const char* name;
        void (*build)(KzMatrix&);
        f32 viewSign;
    };
    const Case cases[] = {
        {"PerspectiveRH", [](KzMatrix& p) { p.setPerspectiveRH(2, 50, 1.0f, 1.5f); }, -1},
        {"PerspectiveLH", [](KzMatrix& p) { p.setPerspectiveLH(2, 50, 1.0f, 1.5f); }, 1},
        {"PerspectiveWidthRH", [](KzMatrix& p) { p.setPerspectiveWidthRH(4, 3, 2, 50); }, -1},
        {"PerspectiveWidthLH", [](KzMatrix& p) { p.setPerspectiveWidthLH(4, 3, 2, 50); }, 1},
        {"OrthoRH", [](KzMatrix& p) { p.setOrthoRH(4, 3, 2, 50); }, -1},
        {"OrthoLH", [](KzMatrix& p) { p.setOrthoLH(4, 3, 2, 50); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KzMatrix p;
        c.build(p);
        for (auto [z, depth] : {std::pair{2.0f, 0.0f}, std::pair{50.0f, 1.0f}}) {
            const f32 vz = c.viewSign * z;
            const f32 clipZ = vz * p.m[2][2] + p.m[3][2];
            const f32 clipW = vz * p.m[2][3] + p.m[3][3];
            EXPECT_NEAR(clipZ / clipW, depth, 1e-5f) << "view z " << vz;
        }
    }
    // The width form: the corner (width / 2, height / 2) of the near plane
    // lands on the corner (1, 1) of the screen.
    m.setPerspectiveWidthLH(4, 3, 2, 50);
    const f32 w = 2 * m.m[2][3];  // view z = near
    EXPECT_NEAR(2.0f * m.m[0][0] / w, 1, 1e-6f);
    EXPECT_NEAR(1.5f * m.m[1][1] / w, 1, 1e-6f);
}

TEST(KzMatrix, LookAtPutsTheEyeAtTheOrigin)
{
    KzMatrix m;
    m.setLookAtLH({0, 0, 0}, {0, 0, 5}, {0, 1, 0});
    expectRows(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    m.setLookAtRH({0, 0, 0}, {0, 0, 5}, {0, 1, 0});
    expectRows(m, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});

    const KzVector3 eye(3, 4, -2), target(-1, 6, 5), up(0, 1, 0);
    const f32 distance = (target - eye).length();
    for (bool rightHanded : {false, true}) {
        SCOPED_TRACE(rightHanded ? "RH" : "LH");
        if (rightHanded) {
            m.setLookAtRH(eye, target, up);
        } else {
            m.setLookAtLH(eye, target, up);
        }
        const KzVector3 e = m.transformPoint(eye);
        EXPECT_NEAR(e.length(), 0, 1e-5f);
        const KzVector3 t = m.transformPoint(target);
        EXPECT_NEAR(t.x, 0, 1e-5f);
        EXPECT_NEAR(t.y, 0, 1e-5f);
        EXPECT_NEAR(t.z, rightHanded ? -distance : distance, 1e-5f);
        // A point above the eye stays above in view space.
        EXPECT_GT(m.transformPoint(eye + KzVector3(0, 1, 0)).y, 0);
    }

    // No view direction: zero axes, no NaNs.
    m.setLookAtLH({1, 1, 1}, {1, 1, 1}, {0, 1, 0});
    for (auto& row : m.m) {
        for (f32 v : row) {
            EXPECT_FALSE(std::isnan(v));
        }
    }
}

TEST(KzMatrix, ReflectionAcrossAPlane)
{
    KzMatrix m;
    m.setReflection({0, 2, 0, 4});  // normal length 2: the plane y = -2
    expectRows(m, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, -4, 0, 1});

    // A tilted plane through (1, 1, 1): points on it stay, others mirror.
    m.setReflection({1, 1, 1, -3});
    const KzVector3 on = m.transformPoint({1, 1, 1});
    EXPECT_NEAR(on.x, 1, 1e-5f);
    EXPECT_NEAR(on.y, 1, 1e-5f);
    EXPECT_NEAR(on.z, 1, 1e-5f);
    const KzVector3 mirrored = m.transformPoint({0, 0, 0});
    EXPECT_NEAR(mirrored.x, 2, 1e-5f);
    EXPECT_NEAR(mirrored.y, 2, 1e-5f);
    EXPECT_NEAR(mirrored.z, 2, 1e-5f);

    // A degenerate normal is kept as it is instead of divided by ~0.
    m.setReflection({0, 0, 0, 5});
    expectRows(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}
