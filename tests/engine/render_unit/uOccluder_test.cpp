#include "engine/render_unit/uOccluder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/render/rOccluder.h"
#include "engine/render_unit/uOccluderMover.h"

namespace {

using Units = std::vector<std::unique_ptr<uOccluder>>;

TEST(OccluderUnit, RegistersWhileItLivesAndKillsItselfWhenThereIsNoRoom) {
    struct Case {
        u32 resourceQuads;
        u32 accepted;  // units accepted before the first refusal
    };
    for (const Case& c : {Case{0, 32}, Case{10, 22}, Case{30, 2}}) {
        sOccluder occluder;
        if (c.resourceQuads) {
            auto* resource = new rOccluder;
            ASSERT_TRUE(resource->resize(c.resourceQuads));
            occluder.setOccluder(resource);
            resource->release();
        }
        Units units;
        for (u32 i = 0; i <= c.accepted; ++i) units.push_back(std::make_unique<uOccluder>());
        for (u32 i = 0; i < c.accepted; ++i) EXPECT_EQ(units[i]->getState(), cUnit::STATE_NEW) << i;
        EXPECT_EQ(units.back()->getState(), cUnit::STATE_KILL) << c.resourceQuads;
        EXPECT_EQ(occluder.getOccluderNum(), c.accepted);
        units.clear();
        EXPECT_EQ(occluder.getOccluderNum(), 0u);
    }
}

TEST(OccluderUnit, ItsQuadOccludesWhileItIsShown) {
    sOccluder occluder;
    uOccluder unit;
    // Put the default square 10 in front of a camera at the origin looking
    // down +z: the view-projection is a simple perspective.
    for (KzVector3& corner : unit.mQuad) corner.z = 10.0f;
    KzMatrix vp{}, inverse{};
    const f32 a = 1000.0f / 999.0f, b = -1000.0f / 999.0f;
    vp.m[0][0] = vp.m[1][1] = 1.0f;
    vp.m[2][2] = a;
    vp.m[2][3] = 1.0f;
    vp.m[3][2] = b;
    inverse.m[0][0] = inverse.m[1][1] = 1.0f;
    inverse.m[2][3] = 1.0f / b;
    inverse.m[3][2] = 1.0f;
    inverse.m[3][3] = -a / b;
    EXPECT_EQ(occluder.buildView(vp, inverse), 1u);
    unit.setFlagBits(cUnit::FLAG_SHOW, false);
    EXPECT_EQ(unit.getOccluderQuad(), nullptr);
    EXPECT_EQ(occluder.buildView(vp, inverse), 0u);
}

TEST(OccluderUnit, FittingBringsTheFourthCornerIntoThePlane) {
    uOccluder unit;
    // The default square is flat already.
    unit.fitQuad();
    EXPECT_FLOAT_EQ(unit.mQuad[3].x, 100.0f);
    EXPECT_FLOAT_EQ(unit.mQuad[3].y, -100.0f);
    EXPECT_FLOAT_EQ(unit.mQuad[3].z, 0.0f);
    // Raised by 5 along the normal, it comes back; the w words stay.
    unit.mQuad[3].z = 5.0f;
    unit.mQuad[3].w = 7.0f;
    unit.fitQuad();
    EXPECT_NEAR(unit.mQuad[3].z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(unit.mQuad[3].x, 100.0f);
    EXPECT_EQ(unit.mQuad[3].w, 7.0f);

    KzPropertyList list;
    unit.createProperty(&list);
    std::vector<std::string> names;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) names.push_back(p->mName);
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
              (std::vector<std::string>{"mQuad[0]", "mQuad[1]", "mQuad[2]", "mQuad[3]", "fitting"}));
    // The editor's action goes through the entry.
    unit.mQuad[3].z = -3.0f;
    const KzProperty* fitting = list.findByName("fitting");
    ASSERT_NE(fitting, nullptr);
    EXPECT_EQ(fitting->mType, KzProperty::TYPE_EVENT);
    fitting->fireEvent();
    EXPECT_NEAR(unit.mQuad[3].z, 0.0f, 1e-5f);
}

TEST(OccluderMover, HandsItsWorldMatrixOverAndTheIdentityWhenItGoes) {
    sOccluder occluder;
    auto first = std::make_unique<uOccluderMover>();
    auto second = std::make_unique<uOccluderMover>();
    first->mPos = KzVector3(1.0f, 2.0f, 3.0f);
    first->finalMove();
    EXPECT_EQ(occluder.getMoverMatrix().m[3][0], 1.0f);
    EXPECT_EQ(occluder.getMoverMatrix().m[3][2], 3.0f);
    // Any mover that goes resets the transform, even while another lives.
    second.reset();
    EXPECT_EQ(occluder.getMoverMatrix().m[3][2], 0.0f);
    EXPECT_EQ(occluder.getMoverMatrix().m[3][3], 1.0f);
}

TEST(OccluderUnit, WithoutAnOccluderSystemNothingRegisters) {
    uOccluder unit;
    EXPECT_EQ(unit.getState(), cUnit::STATE_NEW);
    uOccluderMover mover;
    mover.finalMove();
}

}  // namespace
