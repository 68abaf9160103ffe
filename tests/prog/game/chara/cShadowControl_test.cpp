// Shadow switching: who is controlled, the camera-below-ground rule, held
// weapons following their holder and switching the control off.
#include "prog/game/chara/cShadowControl.h"

#include <gtest/gtest.h>

#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "tests/prog/game/chara/CharaFixture.h"

namespace chara_test {
namespace {

class tShadowCamera : public uCamera {
public:
    void getView(KzMatrix* out) override { *out = KzMatrix::identity(); }
    void getProjection(KzMatrix* out) override { *out = KzMatrix::identity(); }
};

uCharaBase* gShadowLocal = nullptr;
KzVector3 gShadowGround(0.0f, 1.0f, 0.0f, 0.0f);
uCharaBase* shadowLocalPlayer() { return gShadowLocal; }
bool shadowGround(uCharaBase*, KzVector3* n) {
    *n = gShadowGround;
    return true;
}

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gShadowLocal = &local;
        gShadowGround = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
        cShadowControl::setQueries(shadowLocalPlayer, shadowGround);
        cameras.getViewport(0)->mpCamera = &camera;
        camera.mCameraPos = KzVector3(0.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        cameras.getViewport(0)->mpCamera = nullptr;
        cShadowControl::setQueries(nullptr, nullptr);
    }
    void control(cShadowControl& c, uCharaBase& owner, u32 drawMode = 0x208) {
        owner.mDrawMode = drawMode;
        c.setOwner(&owner);
        c.setup(true);
    }

    CharaWorld world;
    sCamera cameras;
    tShadowCamera camera;
    tPlayer local;
    tPlayer other;
    tEnemy enemy;
};

TEST_F(ShadowTest, OnlyOtherCharactersWithShadowBitsAreControlled) {
    cShadowControl c;
    control(c, local);
    EXPECT_EQ(c.getFlags() & cShadowControl::FLAG_CONTROLLED, 0u);
    control(c, other);
    EXPECT_EQ(c.getFlags(), 0x3Eu);  // controlled, on, active, restorable, other player
    control(c, enemy, 0x1);
    EXPECT_EQ(c.getFlags(), 0x80u);
    gShadowLocal = nullptr;  // no local player: players are left alone
    control(c, other);
    EXPECT_EQ(c.getFlags(), 0u);
}

TEST_F(ShadowTest, EnemyAboveTheCameraOnFlatGroundLosesItsShadow) {
    cShadowControl c;
    control(c, enemy);
    struct {
        f32 enemyY;
        KzVector3 ground;
        bool shadow;
    } cases[] = {
        {100.0f, KzVector3(0.0f, 1.0f, 0.0f), false},  // flat, above the camera
        {0.0f, KzVector3(0.0f, 1.0f, 0.0f), true},     // level with it
        {-50.0f, KzVector3(0.0f, 1.0f, 0.0f), true},   // below it
        // Sloped ground whose plane the camera is above, then below.
        {10.0f, KzVector3(0.0f, 0.7071068f, -0.7071068f), true},
        {10.0f, KzVector3(0.0f, 0.7071068f, 0.7071068f), false},
    };
    for (const auto& k : cases) {
        enemy.mPos = KzVector3(0.0f, k.enemyY, 100.0f);
        gShadowGround = k.ground;
        c.update();
        EXPECT_EQ((enemy.mDrawMode & 0x208) == 0x208, k.shadow) << k.enemyY << " " << k.ground.z;
    }
    enemy.mPos = KzVector3(0.0f, 100.0f, 100.0f);
    gShadowGround = KzVector3(0.0f, 1.0f, 0.0f);
    enemy.flag |= uCharaBase::FLAG_FREE_3D;
    c.update();
    EXPECT_EQ(enemy.mDrawMode & 0x208, 0x208u);
    enemy.flag = uCharaBase::FLAG_HIDDEN | uCharaBase::FLAG_FREE_3D;
    c.update();
    EXPECT_EQ(enemy.mDrawMode & 0x208, 0u);
}

TEST_F(ShadowTest, SwitchedOffControlShowsTheShadowAndStopsSwitching) {
    cShadowControl c;
    control(c, enemy);
    enemy.mPos = KzVector3(0.0f, 100.0f, 0.0f);
    c.update();
    ASSERT_EQ(enemy.mDrawMode & 0x208, 0u);
    c.setEnable(false);
    EXPECT_EQ(enemy.mDrawMode & 0x208, 0x208u);
    c.update();
    EXPECT_EQ(enemy.mDrawMode & 0x208, 0x208u);
    c.setEnable(true);
    c.update();
    EXPECT_EQ(enemy.mDrawMode & 0x208, 0u);
}

}  // namespace
}  // namespace chara_test
