#include "engine/render/nDrawState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using nDraw::BlendState;
using nDraw::DepthStencilState;
using nDraw::RasterizerState;
using nDraw::SamplerState;

TEST(RasterizerState, CullValuesOfBothFormsFollowTheWinding) {
    struct Case {
        u32 cull;
        bool inverted;
        u32 normal;
        u32 mirrored;
    } cases[] = {
        {1, false, 2, 3}, {1, true, 3, 2}, {2, false, 3, 2}, {2, true, 2, 3}, {0, false, 1, 1}, {0, true, 1, 1},
    };
    for (const Case& c : cases) {
        RasterizerState s(RasterizerState::Desc{1u | c.cull << 3 | (c.inverted ? 0x40u : 0u), 0, 0, 0.0f});
        EXPECT_EQ(s.getNormal().cull(), c.normal) << c.cull << c.inverted;
        EXPECT_EQ(s.getMirrored().cull(), c.mirrored) << c.cull << c.inverted;
        EXPECT_EQ(s.getNormal().fill(), 3u);
    }
}

TEST(RasterizerState, BiasSwitchesAndTheCrcOfTheMirroredForm) {
    RasterizerState s(RasterizerState::Desc{0x3u << 7 | 1u << 3, 16, 0xDEAD, 1.5f});
    EXPECT_FLOAT_EQ(s.getNormal().depthBias, 16.0f / 16777216.0f);
    EXPECT_EQ(s.getNormal().slopeScaledDepthBias, 1.5f);
    EXPECT_EQ(s.getNormal().switches(), 3u);
    EXPECT_EQ(s.getNormal().fill(), 2u);
    // The CRC is that of the mirrored form: a state whose normal form equals
    // this one's mirrored form has a different CRC, one with the same
    // mirrored form the same.
    RasterizerState inverted(RasterizerState::Desc{0x3u << 7 | 1u << 3 | 0x40, 16, 0, 1.5f});
    RasterizerState same(RasterizerState::Desc{0x3u << 7 | 1u << 3, 16, 0x1234, 1.5f});
    EXPECT_NE(s.getCRC(), inverted.getCRC());
    EXPECT_EQ(s.getCRC(), same.getCRC());
    nDraw::Resource probe;
    const RasterizerState::DeviceForm m = s.getMirrored();
    probe.computeCRC(&m, sizeof(m));
    EXPECT_EQ(s.getCRC(), probe.getCRC());
}

TEST(DepthStencilState, TwoSidedStencilOnlyWhenABackFieldDiffers) {
    // Depth test and write, comparison code 3, stencil, masks 0xAB and 0xCD,
    // front fail 1, depth-fail 2, pass 3, comparison 4.
    const u32 w0 = 1 | 2 | 3u << 2 | 0x40 | 0xABu << 7 | 0xCDu << 15 | 1u << 23 | 2u << 27;
    const u32 front = 3 | 4u << 4;
    const u32 sameBack = 1u << 8 | 2u << 12 | 3u << 16 | 4u << 20;
    DepthStencilState one(DepthStencilState::Desc{w0, front | sameBack});
    EXPECT_FALSE(one.isTwoSided());
    EXPECT_EQ(one.getWordA(), 1u | 2 | 4u << 2 | 0x40 | 0xABu << 8 | 0xCDu << 16 | 2u << 24 | 4u << 28);
    EXPECT_EQ(one.getWordB(), 3u | 5u << 4 | 2u << 8 | 4u << 12 | 3u << 16 | 5u << 20);
    const u32 otherBacks[] = {7u << 20, 7u << 8, 7u << 12, 7u << 16};
    const u32 masks[] = {0xFu << 20, 0xFu << 8, 0xFu << 12, 0xFu << 16};
    for (u32 i = 0; i < 4; ++i) {
        DepthStencilState two(DepthStencilState::Desc{w0, front | (sameBack & ~masks[i]) | otherBacks[i]});
        EXPECT_TRUE(two.isTwoSided()) << i;
        EXPECT_NE(two.getCRC(), one.getCRC());
    }
}

TEST(BlendState, FactorsOperationsAndWriteMasks) {
    struct Factor {
        u32 code, value;
    } factors[] = {{0, 1}, {4, 5}, {10, 11}, {11, 14}, {12, 15}, {13, 1}, {16, 1}};
    for (const Factor& f : factors) {
        BlendState s(BlendState::Desc{2u | f.code << 9 | 1u << 17 | 2u << 25, f.code | 3u << 8 | 4u << 16, {0xF, 1, 2, 0xC}, 0});
        EXPECT_EQ(s.getWordA() & 1, 1u);
        EXPECT_EQ((s.getWordA() >> 1) & 0x1F, f.value) << f.code;
        EXPECT_EQ((s.getWordA() >> 6) & 0x1F, 2u);
        EXPECT_EQ((s.getWordA() >> 11) & 7, 3u);
        EXPECT_EQ((s.getWordA() >> 14) & 0x1F, f.value) << f.code;
        EXPECT_EQ((s.getWordA() >> 19) & 0x1F, 4u);
        EXPECT_EQ((s.getWordA() >> 24) & 7, 5u);
        EXPECT_EQ((s.getWordA() >> 27) & 0xF, 0xFu);
        EXPECT_EQ(s.getWordB(), 0xC21u);
    }
    // Bit 0 of the description is not used; bit 1 switches blending.
    EXPECT_EQ(BlendState(BlendState::Desc{1, 0, {}, 0}).getWordA() & 1, 0u);
}

TEST(SamplerState, FiltersAddressesAndBorder) {
    struct Case {
        u32 filter, min, mag, mip;
    } cases[] = {{0, 1, 1, 1}, {1, 1, 1, 2}, {3, 1, 2, 2}, {6, 2, 2, 1}, {8, 3, 2, 2}, {17, 3, 2, 2}, {12, 1, 2, 2}, {18, 0, 0, 0}};
    for (const Case& c : cases) {
        SamplerState s(SamplerState::Desc{c.filter, 0.0f, 0.0f, 0, {0, 0, 0, 0}});
        EXPECT_EQ(s.getMinFilter(), c.min) << c.filter;
        EXPECT_EQ(s.getMagFilter(), c.mag) << c.filter;
        EXPECT_EQ(s.getMipFilter(), c.mip) << c.filter;
    }
    SamplerState s(SamplerState::Desc{7u | 0u << 8 | 2u << 11 | 4u << 14 | 16u << 17, -0.5f, 9.75f, 0, {1.0f, 0.5f, 0.0f, 1.0f}});
    EXPECT_EQ(s.getBorder(), 0xFFFF7F00u);
    EXPECT_EQ(s.getWordA() & 0x1FF, 1u | 3u << 3 | 5u << 6);
    EXPECT_EQ((s.getWordA() >> 21) & 0x1F, 16u);
    EXPECT_EQ((s.getWordA() >> 26) & 0xF, 9u);
    const f32 bias = -0.5f;
    u32 bits;
    std::memcpy(&bits, &bias, 4);
    EXPECT_EQ(s.getWordC(), bits);
}

TEST(States, DescriptionsAreReadFromUnalignedBytes) {
    alignas(16) u8 bytes[40] = {};
    const SamplerState::Desc d{8, 0.0f, 2.0f, 0, {1.0f, 0.5f, 0.0f, 1.0f}};
    std::memcpy(bytes + 1, &d, sizeof(d));
    SamplerState s(static_cast<const void*>(bytes + 1));
    EXPECT_EQ(s.getBorder(), 0xFFFF7F00u);
    EXPECT_EQ(s.getMinFilter(), 3u);
    EXPECT_STREQ(s.getDTI()->getName(), "nDraw::SamplerState");
}

}  // namespace
