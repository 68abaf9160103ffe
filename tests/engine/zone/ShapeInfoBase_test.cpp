#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/ShapeInfoBox.h"
#include "tests/engine/zone/ZoneTestUtil.h"

using namespace nZone;
using zonetest::v;

namespace {

struct ShapeDeleter {
    void operator()(ShapeInfoBase* s) const { delete s; }
};
using ShapePtr = std::unique_ptr<ShapeInfoBase, ShapeDeleter>;

const KzLineSegment kAnySegment{v(-1000, 5, 3), v(1000, 5, 3)};
const KzAABB kFarBox{v(1e6f, 1e6f, 1e6f), v(1e6f + 1, 1e6f + 1, 1e6f + 1)};

TEST(ZoneShapeBase, TypeZeroNeverHitsAndGlobalAlwaysHits) {
    ShapeInfoBase base;
    ClosestPointResult r = {};
    r.distance = 5.0f;
    EXPECT_FALSE(base.isHitPoint(v(0, 50, 0)));
    EXPECT_FALSE(base.isHitSegment(kAnySegment));
    EXPECT_FALSE(base.isHitAABB(kFarBox));
    EXPECT_FALSE(base.calcContactPoint(v(0, 50, 0), &r));
    EXPECT_EQ(r.distance, 5.0f);  // untouched
    EXPECT_FALSE(base.hasAABB());
    EXPECT_EQ(base.getDecayRate(v(0, 50, 0)), 0.0f);

    ShapeInfoGlobal global;
    EXPECT_TRUE(global.isHitPoint(v(1e6f, -1e6f, 3)));
    EXPECT_TRUE(global.isHitSegment(kAnySegment));
    EXPECT_TRUE(global.isHitGeometry(nullptr));
    EXPECT_TRUE(global.isHitAABB(kFarBox));
    EXPECT_TRUE(global.calcContactPoint(v(4, 5, 6), &r));
    zonetest::expectNear(r.point, v(4, 5, 6));
    zonetest::expectNear(r.normal, v(0, 0, 0));
    EXPECT_EQ(r.distance, 0.0f);
    EXPECT_EQ(r.hit, 1);
    // Its own rate is 0, not 1: the managers give it full weight by their own rule.
    EXPECT_EQ(global.getDecayRate(v(0, 0, 0)), 0.0f);
    EXPECT_EQ(global.getShapeType(), 11u);
}

TEST(ZoneShapeBase, CreatesEveryBuiltKindByTypeInPlaceAndOnTheHeap) {
    const u32 types[] = {SHAPE_BASE, SHAPE_AREA, SHAPE_AABB, SHAPE_OBB, SHAPE_SPHERE, SHAPE_CAPSULE, SHAPE_CYLINDER, SHAPE_POINT, SHAPE_LINE, SHAPE_PANEL, SHAPE_CONE, SHAPE_GLOBAL};
    for (u32 type : types) {
        SCOPED_TRACE(type);
        ShapePtr heap(ShapeInfoBase::create(type));
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(heap->getShapeType(), type);
        EXPECT_EQ(heap->mDecay, 1.0f);
        EXPECT_FALSE(heap->mIsNativeData);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.get()) % 16, 0u);

        const u32 size = ShapeInfoBase::getShapeSize(type);
        ASSERT_GT(size, 0u);
        alignas(16) u8 block[256];
        ASSERT_LE(size, sizeof(block));
        ShapeInfoBase* placed = ShapeInfoBase::createInPlace(type, block);
        ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(block));
        EXPECT_EQ(placed->getShapeType(), type);
        placed->~ShapeInfoBase();
    }
    EXPECT_EQ(ShapeInfoBase::create(12), nullptr);
    EXPECT_EQ(ShapeInfoBase::getShapeSize(99), 0u);
    alignas(16) u8 block[16];
    EXPECT_EQ(ShapeInfoBase::createInPlace(12, block), nullptr);
}

TEST(ZoneShapeBase, DescriptorCreatesTheKindWithItsDefaults) {
    ShapePtr shape(static_cast<ShapeInfoBase*>(ShapeInfoAABB::DTI.newInstance()));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getShapeType(), SHAPE_AABB);
    const KzAABB box = shape->getAABB();
    zonetest::expectNear(box.minpos, v(-50, 0, -50));
    zonetest::expectNear(box.maxpos, v(50, 100, 50));
}

TEST(ZoneShapeBase, RecordFlagByteAndCutRecords) {
    ShapeInfoBase shape;
    // Any flag byte other than 1 reads as false and is written back as 0.
    zonetest::readRecord(shape, {0x00, 0x00, 0x00, 0x3F, 0x02});
    EXPECT_EQ(shape.mDecay, 0.5f);
    EXPECT_FALSE(shape.mIsNativeData);
    const std::vector<u8> written = zonetest::writeRecord(shape);
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[4], 0);

    zonetest::readRecord(shape, {0x00, 0x00, 0x80, 0x3F, 0x01});
    EXPECT_TRUE(shape.mIsNativeData);

    // A box record cut after its minimum corner reads the rest as zeros.
    ShapeInfoAABB box;
    box.mAABB = KzAABB{v(1, 2, 3), v(4, 5, 6)};
    std::vector<u8> bytes = zonetest::writeRecord(box);
    ASSERT_EQ(bytes.size(), 5u + 32u);
    bytes.resize(5 + 16);
    ShapeInfoAABB cut;
    zonetest::readRecord(cut, bytes);
    zonetest::expectNear(cut.mAABB.minpos, v(1, 2, 3));
    zonetest::expectNear(cut.mAABB.maxpos, v(0, 0, 0));
}

TEST(ZoneShapeBase, CopyFromKeepsTheTargetsNativeFlag) {
    ShapeInfoAABB src;
    src.mDecay = 0.25f;
    src.mIsNativeData = true;
    src.mAABB = KzAABB{v(1, 1, 1), v(2, 2, 2)};
    ShapeInfoAABB dst;
    EXPECT_TRUE(dst.copyFrom(&src));
    EXPECT_EQ(dst.mDecay, 0.25f);
    EXPECT_FALSE(dst.mIsNativeData);
    zonetest::expectNear(dst.mAABB.maxpos, v(2, 2, 2));

    // The copy constructor copies everything, the flag included.
    ShapeInfoAABB copy(src);
    EXPECT_TRUE(copy.mIsNativeData);
}

TEST(ZoneShapeBase, EulerAndQuaternionMatrices) {
    const f32 half = static_cast<f32>(M_PI / 2);
    const KzMatrix euler = ShapeInfoBase::eulerMatrix(v(0, half, 0), v(0, 0, 0));
    zonetest::expectNear(euler.transformPoint(KzVector3(1, 0, 0, 1)), v(0, 0, -1));
    // The same quarter turn about y as a quaternion, with a translation.
    const f32 s = std::sin(half / 2), c = std::cos(half / 2);
    const KzMatrix quat = ShapeInfoBase::quaternionMatrix(KzVector3(0, s, 0, c), v(10, 0, 0));
    zonetest::expectNear(quat.transformPoint(KzVector3(1, 0, 0, 1)), v(10, 0, -1));

    KzMatrix scaled = KzMatrix::identity();
    scaled.m[0][0] = 2.0f;
    scaled.m[2][2] = 3.0f;
    EXPECT_FLOAT_EQ(ShapeInfoBase::transformScale(scaled), 3.0f);
}

}  // namespace
