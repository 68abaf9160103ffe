#include "engine/app/sTool.h"

#include <gtest/gtest.h>

TEST(sToolTest, ToolSystemIsCurrentWhileAlive) {
    EXPECT_EQ(sToolBase::getInstance(), nullptr);
    {
        sTool* tool = new sTool();
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(sToolBase::getInstance(), tool);
        EXPECT_TRUE(tool->isKindOf(cSystem::DTI));
        EXPECT_TRUE(tool->isKindOf(sToolBase::DTI));
        delete tool;
    }
    EXPECT_EQ(sToolBase::getInstance(), nullptr);
}
