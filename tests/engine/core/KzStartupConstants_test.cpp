#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>

#include "engine/core/KzColorConstants.h"
#include "engine/core/KzStartupConstants.h"

TEST(KzStartupConstants, ComputedLanesHoldTheSinglePrecisionResults) {
    EXPECT_EQ(std::bit_cast<u32>(kPhysicsCosine.z), 0x3F7F069Eu);
    EXPECT_EQ(std::bit_cast<u32>(kPhysicsRoot.z), 0x3F3504F3u);
    EXPECT_TRUE(std::signbit(kPhysicsRoot.w));
    EXPECT_EQ(std::bit_cast<u32>(kPhysicsNearOne.y), 0x3F800001u);
    EXPECT_EQ(std::bit_cast<u32>(kPhysicsNearOne.z), 0x3F7FFFFEu);
    EXPECT_EQ(kCollisionEpsilon.w, 1.1920929e-7f);
}

TEST(KzStartupConstants, InvalidHandleIdIsTheLargestId) {
    EXPECT_EQ(kInvalidHandleId, INT_MAX);
    EXPECT_EQ(kPhysicsMaskSelect.z, 0x80000000u);
    EXPECT_EQ(kPhysicsMaskSelect.w, 0x7FFFFFFFu);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&kPhysicsMaskAll) % 16, 0u);
}

TEST(KzColorConstants, ColoursAreOpaqueAbgrWords) {
    struct Case {
        u32 value, expected;
    } cases[] = {{KzColors::red, 0xFF0000FFu},        {KzColors::white, 0xFFFFFFFFu}, {KzColors::black, 0xFF000000u},
                 {KzColors::grey, 0xFF808080u},       {KzColors::skyBlue, 0xFFEBCE87u},
                 {KzColors::seaGreen, 0xFF578B2Eu}};
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << std::hex << c.expected;
    EXPECT_EQ(kDefaultPrimitiveHeader[0], 0x20u);
    EXPECT_EQ(kDefaultPrimitiveHeader[1], 0u);
}
