#include "engine/render/sOccluder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/render/rOccluder.h"
#include "tests/engine/render/OccluderTestSupport.h"

namespace {

using namespace occludertest;

class OccluderTest : public ::testing::Test {
protected:
    u32 build() { return occluder->buildView(projection(), projectionInverse()); }
    u32 planesOf(u32 view) const {
        const sOccluder::ViewEntry& e = occluder->getView(view);
        return e.end - e.first;
    }
    const KzVector3* firstOccluder(u32 view) const { return occluder->getPlanes() + occluder->getView(view).first; }
    // A resource of `count` small squares side by side at depth 100, none
    // hiding another.
    static rOccluder* row(u32 count) {
        auto* resource = new rOccluder;
        EXPECT_TRUE(resource->resize(count));
        for (u32 i = 0; i < count; ++i) {
            const Quad q = square(100.0f, 0.75f, -60.0f + 2.0f * static_cast<f32>(i));
            for (u32 k = 0; k < 4; ++k) resource->getOccluder(i)->mQuad[k] = q.corners[k];
        }
        return resource;
    }
    void use(rOccluder* resource) {
        occluder->setOccluder(resource);
        resource->release();
    }

    std::unique_ptr<sOccluder> occluder = std::make_unique<sOccluder>();
};

TEST_F(OccluderTest, NoViewIsKeptWithoutOcclusionOrWithoutOccluders) {
    Source near(square(10.0f));
    ASSERT_TRUE(occluder->addOccluder(&near));
    ASSERT_EQ(build(), 1u);

    // Occlusion off, or a camera whose view-projection is the identity:
    // nothing is opened and the table stays.
    occluder->mUseOccluder = false;
    EXPECT_EQ(build(), 0u);
    occluder->mUseOccluder = true;
    EXPECT_EQ(occluder->buildView(KzMatrix::identity(), KzMatrix::identity()), 0u);
    EXPECT_EQ(occluder->getInfoCount(), 1u);

    // Nothing to occlude with: the view is opened and closed again.
    near.shown = false;
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(occluder->getInfoCount(), 1u);
    near.shown = true;
    EXPECT_EQ(build(), 2u);
    EXPECT_EQ(occluder->getView(2).first, occluder->getView(1).end);

    // The next frame starts again from view 1.
    occluder->cleanup();
    EXPECT_EQ(build(), 1u);
    EXPECT_EQ(occluder->getView(1).first, 0u);
}

TEST_F(OccluderTest, AnOccluderHidesWhatIsBehindItsQuadInsideItsEdges) {
    Source near(square(10.0f));
    ASSERT_TRUE(occluder->addOccluder(&near));
    ASSERT_EQ(build(), 1u);
    ASSERT_EQ(planesOf(1), 5u);
    const KzVector3* planes = firstOccluder(1);
    // The quad's own plane faces the eye.
    EXPECT_FLOAT_EQ(planes[0].z, -1.0f);
    EXPECT_FLOAT_EQ(planes[0].w, -10.0f);
    // The shadow widens with the distance: at depth 30 it reaches 3.
    EXPECT_TRUE(hides(planes, {0.0f, 0.0f, 15.0f}));
    EXPECT_TRUE(hides(planes, {2.9f, -2.9f, 30.0f}));
    EXPECT_FALSE(hides(planes, {0.0f, 0.0f, 9.0f}));  // in front of the quad
    EXPECT_FALSE(hides(planes, {3.1f, 0.0f, 30.0f}));
    EXPECT_FALSE(hides(planes, {0.0f, -3.1f, 30.0f}));

    // The same with the corners in the other winding.
    Source reversed(square(10.0f));
    std::swap(reversed.quad.corners[1], reversed.quad.corners[3]);
    occluder->removeOccluder(&near);
    ASSERT_TRUE(occluder->addOccluder(&reversed));
    ASSERT_EQ(build(), 2u);
    const KzVector3* other = firstOccluder(2);
    EXPECT_TRUE(hides(other, {2.9f, -2.9f, 30.0f}));
    EXPECT_FALSE(hides(other, {3.1f, 0.0f, 30.0f}));
    EXPECT_FALSE(hides(other, {0.0f, 0.0f, 9.0f}));
}

TEST_F(OccluderTest, QuadsThatCannotOccludeGiveNoOccluder) {
    struct Case {
        const char* what;
        Quad quad;
    };
    const Case cases[] = {
        {"across the near plane", {{{1, 1, 0.5f}, {-1, 1, 0.5f}, {-1, -1, 10}, {1, -1, 10}}}},
        {"behind the eye", square(-10.0f)},
        {"seen edge-on", {{{1, 0, 10}, {-1, 0, 10}, {-1, 0, 20}, {1, 0, 20}}}},
    };
    for (const Case& c : cases) {
        Source source(c.quad);
        ASSERT_TRUE(occluder->addOccluder(&source));
        EXPECT_EQ(build(), 0u) << c.what;
        EXPECT_EQ(occluder->getInfoCount(), 0u) << c.what;
        occluder->removeOccluder(&source);
    }
}

TEST_F(OccluderTest, OnlyTheNearerOfNestedQuadsIsStoredAndOneOfTwinQuads) {
    Source far(square(20.0f));
    Source near(square(10.0f));
    ASSERT_TRUE(occluder->addOccluder(&far));
    ASSERT_TRUE(occluder->addOccluder(&near));
    ASSERT_EQ(build(), 1u);
    ASSERT_EQ(planesOf(1), 5u);
    EXPECT_FLOAT_EQ(firstOccluder(1)[0].w, -10.0f);

    // The same quad twice hides itself both ways: one of them stays.
    occluder->removeOccluder(&far);
    Source twin(square(10.0f));
    ASSERT_TRUE(occluder->addOccluder(&twin));
    ASSERT_EQ(build(), 2u);
    EXPECT_EQ(planesOf(2), 5u);
}

TEST_F(OccluderTest, TheMoverMatrixGoesBeforeTheOriginShift) {
    Source near(square(10.0f));
    ASSERT_TRUE(occluder->addOccluder(&near));
    occluder->shiftOrigin({0.0f, 0.0f, 5.0f}, {});
    ASSERT_EQ(build(), 1u);
    EXPECT_FLOAT_EQ(firstOccluder(1)[0].w, -15.0f);
    KzMatrix mover = KzMatrix::identity();
    mover.m[3][2] = 40.0f;
    occluder->setMoverMatrix(mover);
    ASSERT_EQ(build(), 2u);
    EXPECT_FLOAT_EQ(firstOccluder(2)[0].w, -50.0f);
}

TEST_F(OccluderTest, RegistrationLeavesRoomForTheResourceQuads) {
    use(row(30));
    Source a(square(10.0f)), b(square(11.0f)), c(square(12.0f));
    EXPECT_TRUE(occluder->addOccluder(&a));   // 30 + 0
    EXPECT_TRUE(occluder->addOccluder(&b));   // 30 + 1
    EXPECT_FALSE(occluder->addOccluder(&c));  // 30 + 2
    EXPECT_EQ(occluder->getOccluderNum(), 2u);
    // Removing: the last one takes the place; an unknown one answers the count.
    EXPECT_EQ(occluder->removeOccluder(&a), 0u);
    EXPECT_EQ(occluder->removeOccluder(&c), 1u);
    EXPECT_EQ(occluder->removeOccluder(&b), 0u);
    EXPECT_EQ(occluder->getOccluderNum(), 0u);

    occluder->setOccluder(nullptr);
    std::vector<Source> sources(33, Source(square(10.0f)));
    for (u32 i = 0; i < 32; ++i) EXPECT_TRUE(occluder->addOccluder(&sources[i])) << i;
    EXPECT_FALSE(occluder->addOccluder(&sources[32]));
}

TEST_F(OccluderTest, AtMost32CandidatesWhateverTheResourceHolds) {
    Source unit(square(50.0f, 0.5f, 0.0f, 20.0f));
    ASSERT_TRUE(occluder->addOccluder(&unit));
    // Setting a resource is not limited by the registered units.
    use(row(40));
    ASSERT_EQ(build(), 1u);
    EXPECT_EQ(planesOf(1), 32u * 5u);
    // The unit comes first; the resource fills the rest in its order.
    EXPECT_FLOAT_EQ(firstOccluder(1)[0].w, -50.0f);
}

TEST_F(OccluderTest, AFullPlaneStoreEndsTheViewsOfTheFrame) {
    use(row(30));
    // 150 planes a view: 13 views take 1,950 planes, the 14th gets 19 of its
    // 30 occluders, the 15th finds no room.
    for (u32 v = 1; v <= 13; ++v) ASSERT_EQ(build(), v);
    ASSERT_EQ(build(), 14u);
    EXPECT_EQ(occluder->getView(14).first, 1950u);
    EXPECT_EQ(occluder->getView(14).end, 2045u);
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(occluder->getInfoCount(), 14u);
    occluder->cleanup();
    EXPECT_EQ(build(), 1u);
}

TEST_F(OccluderTest, AFrameHoldsAtMost319Views) {
    Source near(square(10.0f));
    ASSERT_TRUE(occluder->addOccluder(&near));
    for (u32 v = 1; v < sOccluder::VIEW_MAX; ++v) ASSERT_EQ(build(), v);
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(occluder->getInfoCount(), 319u);
}

TEST(OccluderBoxes, TouchingEveryPlaneCountsAsHidden) {
    // Five planes around the unit box at the origin, one of them touching it.
    const KzVector3 planes[5] = {{0, 0, -1, 1}, {1, 0, 0, 1}, {-1, 0, 0, 4}, {0, 1, 0, 4}, {0, -1, 0, 4}};
    const KzVector3 extents{1, 1, 1};
    struct Case {
        KzVector3 centre;
        bool hidden;
    };
    for (const Case& c : {Case{{0, 0, 0}, true}, Case{{0.25f, 0, 0}, false}, Case{{-2, 0, 0}, true},
                          Case{{0, 0, -0.5f}, false}, Case{{0, 3, 0}, true}, Case{{0, 3.5f, 0}, false}}) {
        EXPECT_EQ(sOccluder::isAABBOccluded(c.centre, extents, planes), c.hidden) << c.centre.x << " " << c.centre.y;
        // The same box as an oriented one with its axes swapped around.
        EXPECT_EQ(sOccluder::isOBBOccluded(c.centre, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, planes), c.hidden);
    }
    // A box turned by 45 degrees reaches further along x.
    const f32 s = 0.70710678f;
    EXPECT_FALSE(sOccluder::isOBBOccluded({0, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, planes));
    EXPECT_TRUE(sOccluder::isOBBOccluded({-0.5f, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, planes));
}

TEST(OccluderSystem, HoldsOneReferenceOfItsResourceAndIsTheInstance) {
    auto* resource = new rOccluder;
    {
        sOccluder occluder;
        EXPECT_EQ(sOccluder::getInstance(), &occluder);
        occluder.setOccluder(resource);
        EXPECT_EQ(resource->getRefCount(), 2);
        occluder.setOccluder(resource);  // the same one again stays alive
        EXPECT_EQ(resource->getRefCount(), 2);
    }
    EXPECT_EQ(sOccluder::getInstance(), nullptr);
    EXPECT_EQ(resource->getRefCount(), 1);
    resource->release();
}

}  // namespace
