#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/constraint/ChainSim.h"
#include "engine/core/KzStream.h"
#include "tests/support/SbcWriter.h"

namespace {

// The world stage's default queries run on the collision system: entries
// collected around a box, then a sphere and a capsule swept against them.
TEST(ChainWorldDefault, SweepsAgainstTheCollectedFloor) {
    sCollision col;
    std::vector<testsupport::SbcTri> floor = {
        testsupport::SbcTri{{{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}, 0},
        testsupport::SbcTri{{{10, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 0}};
    testsupport::SbcOptions o;
    o.attributes = {0x3FFFFFFF};
    auto bytes = testsupport::makeSbc({floor}, o);
    auto* mesh = new rCollision;
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    ASSERT_TRUE(mesh->load(&stream));
    col.registSbc(mesh, 1, 0, true, false);
    const nChainWorld::Query* q = nChainWorld::get();
    ASSERT_NE(q, nullptr);
    void* list = q->collect(KzAABB{KzVector3(1, -1, 1, 0), KzVector3(4, 3, 4, 0)}, 0x7FFFFFFF, col.mNoAttribute);
    ASSERT_NE(list, nullptr);
    KzVector3 point, normal;
    ASSERT_TRUE(q->sweepSphere(list, KzVector3(2, 2, 2, 0), KzVector3(2, -1, 2, 0), 0.25f, &point, &normal));
    EXPECT_NEAR(point.y, 0.25f, 1e-3f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    EXPECT_FALSE(q->sweepSphere(list, KzVector3(2, 2, 2, 0), KzVector3(2, 1, 2, 0), 0.25f, &point, &normal));
    ASSERT_TRUE(q->sweepCapsule(list, KzVector3(2, 1, 2, 0), KzVector3(3, 1, 2, 0), KzVector3(0, -2, 0, 0), 0.2f,
                                &point, &normal));
    EXPECT_NEAR(point.y, 0.2f, 2e-3f);
    q->release(list);
    col.clearAll();
    mesh->release();
}

}  // namespace
