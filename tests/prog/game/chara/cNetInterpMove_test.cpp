#include "prog/game/chara/cNetInterpMove.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/prog/game/chara/CharaFixture.h"

namespace chara_test {
namespace {

constexpr f32 kInterpTestDeg = 3.14159265f / 180.0f;

class NetInterpTest : public ::testing::Test {
protected:
    void SetUp() override {
        enemy.setup();
        player.setup();
        ASSERT_NE(enemy.getNetInterpMove(), nullptr);
        ASSERT_NE(player.getNetInterpMove(), nullptr);
    }
    u32 classify(uCharaBase& c, KzVector3 target, f32 targetYaw = 0.0f) {
        return c.getNetInterpMove()->classifyMove(KzVector3{0.0f, 0.0f, 0.0f, 0.0f}, KzVector3{0.0f, 0.0f, 0.0f, 0.0f},
                                                  target, KzVector3{0.0f, targetYaw, 0.0f, 0.0f});
    }
    CharaWorld world;
    tEnemy enemy;
    tPlayer player;
};

TEST_F(NetInterpTest, ClassifiesByDistanceAndAngle) {
    const f32 s45 = std::sqrt(0.5f);
    const f32 s110 = std::sin(110.0f * kInterpTestDeg);
    const f32 c110 = std::cos(110.0f * kInterpTestDeg);
    struct {
        KzVector3 target;
        f32 yaw;
        u32 kind;
    } cases[] = {
        {{0.0f, 0.0f, -2500.0f, 0.0f}, 0.0f, cNetInterpMove::KIND_RUN},    // far behind
        {{0.0f, 0.0f, -250.0f, 0.0f}, 0.0f, cNetInterpMove::KIND_BACK},    // near behind
        {{0.0f, 0.0f, 150.0f, 0.0f}, 0.0f, cNetInterpMove::KIND_WALK},     // ahead, walking distance
        {{0.0f, 0.0f, 500.0f, 0.0f}, 0.0f, cNetInterpMove::KIND_RUN},      // ahead, beyond the run distance
        {{150.0f, 0.0f, 0.0f, 0.0f}, 0.0f, cNetInterpMove::KIND_SIDE_RIGHT},
        {{-150.0f, 0.0f, 0.0f, 0.0f}, 0.0f, cNetInterpMove::KIND_SIDE_LEFT},
        {{-150.0f, 0.0f, 0.0f, 0.0f}, 1.0f, cNetInterpMove::KIND_WALK},   // sideways but turned: walk
        {{150.0f * s110, 0.0f, 150.0f * c110, 0.0f}, 0.0f, cNetInterpMove::KIND_SIDE_RIGHT},  // 110 degrees: not yet behind
        {{150.0f * s45, 0.0f, -150.0f * s45, 0.0f}, 0.0f, cNetInterpMove::KIND_BACK},        // 135 degrees: behind
        {{10.0f, 0.0f, 0.0f, 0.0f}, 20.0f * kInterpTestDeg, cNetInterpMove::KIND_TURN_LEFT},
        {{10.0f, 0.0f, 0.0f, 0.0f}, -20.0f * kInterpTestDeg, cNetInterpMove::KIND_TURN_RIGHT},
        {{10.0f, 0.0f, 0.0f, 0.0f}, 10.0f * kInterpTestDeg, cNetInterpMove::KIND_STAY},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 170.0f * kInterpTestDeg, cNetInterpMove::KIND_TURN_LEFT},  // no about-turn motion
    };
    for (const auto& c : cases) EXPECT_EQ(classify(enemy, c.target, c.yaw), c.kind) << c.target.x << "," << c.target.z;
    enemy.mHasAboutTurn = true;
    EXPECT_EQ(classify(enemy, KzVector3{0.0f, 0.0f, 0.0f, 0.0f}, 170.0f * kInterpTestDeg), cNetInterpMove::KIND_ABOUT_TURN);
    // A free-moving character only walks or runs.
    enemy.flag |= uCharaBase::FLAG_FREE_3D;
    EXPECT_EQ(classify(enemy, KzVector3{0.0f, 0.0f, -150.0f, 0.0f}), cNetInterpMove::KIND_WALK);
    EXPECT_EQ(classify(enemy, KzVector3{0.0f, 0.0f, -2500.0f, 0.0f}), cNetInterpMove::KIND_RUN);
    // A non-finite turn counts as none.
    EXPECT_EQ(classify(player, KzVector3{10.0f, 0.0f, 0.0f, 0.0f}, std::nanf("")), cNetInterpMove::KIND_STAY);
}

TEST_F(NetInterpTest, WarpsAndStatesThatMaySend) {
    cNetInterpMove* m = enemy.getNetInterpMove();
    EXPECT_TRUE(m->needsWarp(1, 1, KzVector3{3500.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(m->needsWarp(1, 1, KzVector3{2900.0f, 0.0f, 0.0f, 0.0f}));
    enemy.flag |= uCharaBase::FLAG_HIDDEN;
    EXPECT_TRUE(m->needsWarp(1, 1, KzVector3{0.0f, 0.0f, 0.0f, 0.0f}));
    struct {
        s32 no;
        u32 flags;
        bool sendable, held;
    } cases[] = {
        {0, 1, false, false}, {1, 1, true, false}, {2, 1, true, false}, {3, 1, false, false},
        {3, 0, true, false},  {4, 0, false, true}, {5, 0, false, true}, {6, 1, true, false},
        {7, 0, false, true},  {11, 0, false, true}, {14, 0, false, true}, {14, 1, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cNetInterpMove::isSendableState(c.no, c.flags), c.sendable) << c.no << "/" << c.flags;
        EXPECT_EQ(cNetInterpMove::isHeldState(c.no, c.flags), c.held) << c.no << "/" << c.flags;
    }
}

TEST_F(NetInterpTest, OutsideASessionTheCopyStaysWhereItIs) {
    enemy.setThinkMode(uCharaBase::THINK_NET);
    EXPECT_EQ(enemy.getNetInterpMove()->canPlayMotion(0, 5), 1u);
    EXPECT_TRUE(enemy.canPlayMotion(0, 5));
    enemy.receivePositionSample(KzVector3{100.0f, 0.0f, 0.0f, 0.0f}, KzVector3{0.0f, 0.0f, 0.0f, 0.0f}, 1);
    enemy.receivePositionSample(KzVector3{9000.0f, 0.0f, 0.0f, 0.0f}, KzVector3{0.0f, 0.0f, 0.0f, 0.0f}, 1);
    EXPECT_FALSE(enemy.isInterpMoving());
    EXPECT_FLOAT_EQ(enemy.mPos.x, 0.0f);
    enemy.getNetInterpMove()->update();
    EXPECT_FLOAT_EQ(enemy.getMoveAccumulator().lengthSq(), 0.0f);
}

}  // namespace
}  // namespace chara_test
