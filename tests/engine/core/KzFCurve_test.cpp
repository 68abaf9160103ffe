#include "engine/core/KzFCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/KzPropertyList.h"

namespace {

using Rec = KzFCurve::KeyRecord;

Rec key(s32 frame, u32 kind, f32 value) {
    Rec r;
    r.frame = frame;
    r.interpolation = kind;
    r.value = value;
    return r;
}

// The facial-animation style row walk: the last key's value past the end.
f32 evalRow(const Rec* keys, u32 count, u32 segment, f32 frame, f32 defaultValue) {
    if (segment + 1 >= count) return keys[count - 1].value;
    return KzFCurve::evaluateKeys(frame, &keys[segment], &keys[segment + 1], defaultValue);
}

}  // namespace

TEST(KzFCurve, NewCurveHasTwoLinearKeysAtFrameZero) {
    KzFCurve* curve = static_cast<KzFCurve*>(KzFCurve::DTI.newInstance());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->mDefaultValue, 0.0f);
    ASSERT_EQ(curve->getKeyCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        KzFCurve::Key* k = curve->getKey(i);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->frame, 0);
        EXPECT_EQ(k->interpolation, KzFCurve::INTERP_LINEAR);
        const f32 floats[] = {k->value, k->rtany, k->ltany, k->right, k->left, k->rtanx, k->ltanx};
        for (f32 v : floats) EXPECT_EQ(v, 0.0f);
    }
    EXPECT_NE(curve->getKey(0), curve->getKey(1));
    EXPECT_FALSE(curve->mKeys.mAutoDelete);
    // Both keys of the new curve sit on frame 0; evaluating them gives the
    // key's value, not NaN.
    EXPECT_EQ(KzFCurve::evaluateKeys(3.0f, curve->getKey(0), curve->getKey(1), 7.0f), 0.0f);
    delete curve;  // the keys go with it (the sanitizer sees any leak)
}

TEST(KzFCurve, ReflectedFieldsInOrderAndWritable) {
    KzFCurve curve;
    KzPropertyList list;
    curve.createProperty(&list);
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_STREQ(list.getByIndex(0)->mName, "mKeys");
    EXPECT_EQ(list.getByIndex(0)->mType, KzProperty::TYPE_CLASS);
    EXPECT_EQ(list.getByIndex(0)->getObject(), &curve.mKeys);
    list.findByName("mDefaultValue")->setF32(2.5f);
    EXPECT_EQ(curve.mDefaultValue, 2.5f);

    KzFCurve::Key* k = curve.getKey(1);
    KzPropertyList keyList;
    k->createProperty(&keyList);
    const char* names[] = {"frame", "interpolation", "value", "rtany", "ltany", "right", "left", "rtanx", "ltanx"};
    ASSERT_EQ(keyList.getCount(), 9u);
    for (u32 i = 0; i < 9; ++i) {
        KzProperty* p = keyList.getByIndex(i);
        EXPECT_STREQ(p->mName, names[i]);
        EXPECT_EQ(p->mAttr, 0u);
        // Each entry lands on its own field of the raw record.
        if (i < 2) {
            p->setInteger(static_cast<s32>(i + 1));
        } else {
            p->setF32(static_cast<f32>(i + 1));
        }
    }
    const Rec& r = *k;
    EXPECT_EQ(r.frame, 1);
    EXPECT_EQ(r.interpolation, 2u);
    EXPECT_EQ(r.value, 3.0f);
    EXPECT_EQ(r.ltanx, 9.0f);
}

TEST(KzFCurve, EvaluatesEachKind) {
    Rec a = key(10, 0, 4.0f);
    Rec b = key(20, 2, 8.0f);
    struct Case {
        u32 kind;
        f32 frame;
        f32 expected;
    };
    const Case cases[] = {
        {KzFCurve::INTERP_DEFAULT, 15.0f, -1.5f},   // the default value
        {KzFCurve::INTERP_CONSTANT, 15.0f, 4.0f},
        {KzFCurve::INTERP_CONSTANT, 20.0f, 4.0f},   // even on the second key's frame
        {KzFCurve::INTERP_LINEAR, 15.0f, 6.0f},
        {KzFCurve::INTERP_LINEAR, 12.5f, 5.0f},
        {KzFCurve::INTERP_LINEAR, 25.0f, 10.0f},    // extrapolates past the segment
        {7, 15.0f, 0.0f},                           // unknown kind
    };
    for (const Case& c : cases) {
        a.interpolation = c.kind;
        EXPECT_FLOAT_EQ(KzFCurve::evaluateKeys(c.frame, &a, &b, -1.5f), c.expected) << c.kind << " " << c.frame;
    }
}

TEST(KzFCurve, HermiteUsesRightAndLeftValuesAndSlopesPerFrame) {
    Rec a = key(0, KzFCurve::INTERP_HERMITE, 99.0f);  // value is not used by Hermite
    Rec b = key(1, KzFCurve::INTERP_LINEAR, 99.0f);
    a.right = 0.0f;
    b.left = 1.0f;
    EXPECT_FLOAT_EQ(KzFCurve::evaluateKeys(0.5f, &a, &b, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(KzFCurve::evaluateKeys(0.0f, &a, &b, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(KzFCurve::evaluateKeys(1.0f, &a, &b, 0.0f), 1.0f);

    // Over 10 frames a slope of 0.1 per frame on both ends is a straight line.
    a.frame = 0;
    b.frame = 10;
    a.right = 0.0f;
    b.left = 1.0f;
    a.rtany = 0.1f;
    b.ltany = 0.1f;
    for (f32 f : {2.0f, 5.0f, 7.5f}) EXPECT_NEAR(KzFCurve::evaluateKeys(f, &a, &b, 0.0f), f / 10.0f, 1e-6f);
    // A steeper start overshoots the straight line early on.
    a.rtany = 0.3f;
    EXPECT_GT(KzFCurve::evaluateKeys(2.0f, &a, &b, 0.0f), 0.2f + 0.05f);
}

TEST(KzFCurve, BezierFindsTheParameterOfTheFrame) {
    // Controls on the straight line in both axes: y equals x everywhere.
    Rec a = key(0, KzFCurve::INTERP_BEZIER, 0.0f);
    Rec b = key(30, KzFCurve::INTERP_LINEAR, 30.0f);
    a.rtanx = 10.0f;
    a.rtany = 10.0f;
    b.ltanx = -10.0f;
    b.ltany = -10.0f;
    for (f32 f : {0.0f, 3.0f, 15.0f, 29.0f, 30.0f}) EXPECT_NEAR(KzFCurve::evaluateKeys(f, &a, &b, 0.0f), f, 1e-3f);

    // Flat tangents: the ease-in-out y(u) = 3u^2 - 2u^3 with x linear in u.
    a.rtany = 0.0f;
    b.ltany = 0.0f;
    b.value = 1.0f;
    for (f32 u : {0.25f, 0.5f, 0.8f}) {
        const f32 expected = 3 * u * u - 2 * u * u * u;
        EXPECT_NEAR(KzFCurve::evaluateKeys(30.0f * u, &a, &b, 0.0f), expected, 1e-5f);
    }

    // Frames outside the segment clamp to its ends (the bisection stays in 0..1).
    EXPECT_NEAR(KzFCurve::evaluateKeys(-5.0f, &a, &b, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(KzFCurve::evaluateKeys(40.0f, &a, &b, 0.0f), 1.0f, 1e-5f);
}

TEST(KzFCurve, BasisConversions) {
    f32 out[4];
    const f32 bez[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    KzFCurve::bezierToPower(out, bez);
    const f32 eb[4] = {-1 + 6 - 12 + 8, 3 - 12 + 12, -3 + 6, 1};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], eb[i]);
    const f32 her[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    KzFCurve::hermiteToPower(out, her);
    const f32 eh[4] = {2 + 2 - 8 + 8, -3 - 4 + 12 - 8, 2, 1};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], eh[i]);
}

TEST(KzFCurve, RowWalkAndSameFrameKeys) {
    const Rec row[3] = {key(0, 2, 0.0f), key(10, 2, 10.0f), key(20, 1, -3.0f)};
    EXPECT_FLOAT_EQ(evalRow(row, 3, 0, 5.0f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(evalRow(row, 3, 1, 15.0f, 0.0f), 3.5f);
    EXPECT_FLOAT_EQ(evalRow(row, 3, 2, 25.0f, 0.0f), -3.0f);  // past the last key

    // Equal frames: every kind gives a finite value.
    Rec a = key(5, 0, 2.0f);
    Rec b = key(5, 2, 6.0f);
    a.right = 2.0f;
    b.left = 6.0f;
    for (u32 kind = 0; kind <= 4; ++kind) {
        a.interpolation = kind;
        EXPECT_TRUE(std::isfinite(KzFCurve::evaluateKeys(5.0f, &a, &b, 1.0f))) << kind;
    }
}
