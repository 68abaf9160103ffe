#include "prog/game/mouse/sGameMouse.h"

#include <gtest/gtest.h>

#include "tests/prog/game/pad/GameInputFixture.h"

namespace dh = dinput::headless;

namespace {
class GameMouseTest : public gameinputtest::GameInputFixture {};
}  // namespace

TEST_F(GameMouseTest, MotionAndWheelBecomeDirectionBits) {
    dh::moveMouse(3, -2, 0);  // up and to the right
    frame(1010);
    EXPECT_EQ(mouse->mDirHeld, sGameMouse::DIR_UP | sGameMouse::DIR_RIGHT);
    EXPECT_EQ(mouse->mDirPressed, sGameMouse::DIR_UP | sGameMouse::DIR_RIGHT);
    EXPECT_TRUE(mouse->isAnyInput());
    dh::moveMouse(-1, 0, -120);
    frame(1020);
    EXPECT_EQ(mouse->mDirHeld, sGameMouse::DIR_LEFT | sGameMouse::DIR_WHEEL_DOWN);
    EXPECT_EQ(mouse->mDirReleased, sGameMouse::DIR_UP | sGameMouse::DIR_RIGHT);
    EXPECT_EQ(mouse->getWheelDirection(), 2u);
    EXPECT_EQ(mouse->mState.outside, 0);
    frame(1030);
    EXPECT_FALSE(mouse->isAnyInput());
    EXPECT_EQ(mouse->mDirChanged, sGameMouse::DIR_LEFT | sGameMouse::DIR_WHEEL_DOWN);

    // While the game pad blocks input the wheel is kept apart.
    createPad();
    pad->setInputBlocked(true);
    dh::moveMouse(0, 0, 120);
    frame(1040);
    EXPECT_EQ(mouse->getWheelDirection(), 0u);
    EXPECT_EQ(mouse->getHeldWheelDirection(), 1u);
    EXPECT_EQ(mouse->mDirHeld, 0u);
}

TEST_F(GameMouseTest, OptionsSensitivityAndCleanup) {
    EXPECT_EQ(mouse->mClipMode, sMouse::CLIP_PICTURE);
    EXPECT_EQ(mouse->mState.clipEnabled, 1);
    EXPECT_FLOAT_EQ(mouse->getSensitivityScale(), 100.0f);
    mouse->mMouseData.mMouseSensitivity = 9;
    EXPECT_FLOAT_EQ(mouse->getSensitivityScale(), 20.0f);
    mouse->mMouseData.mMouseSensitivity = 77;  // past the table: its last entry
    EXPECT_FLOAT_EQ(mouse->getSensitivityScale(), 20.0f);
    mouse->mMouseData.mAimAssist = false;
    mouse->cleanup();
    EXPECT_EQ(mouse->mMouseData.mMouseSensitivity, 4u);
    EXPECT_TRUE(mouse->mMouseData.mAimAssist);
}
