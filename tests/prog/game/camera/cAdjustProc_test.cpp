#include "prog/game/camera/cAdjustProc.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/uCameraManage.h"
#include "tests/support/SbcWriter.h"

namespace {

KzVector3 adjV(f32 x, f32 y, f32 z) { return {x, y, z, 0.0f}; }

struct AdjustPlayer : cCameraFollowInfo {
    u32 active = 0;
    bool isFemale() const override { return false; }
    u32 getLowerStatus() const override { return 0; }
    u32 getActiveStatus() const override { return active; }
    bool isWaistEngaged() const override { return false; }
};

// A wall across z = `z`, facing +z, wide and high enough for every view here.
std::vector<testsupport::SbcTri> adjustWall(float z) {
    return {testsupport::SbcTri{{{-400, -400, z}, {400, -400, z}, {-400, 600, z}}, 0},
            testsupport::SbcTri{{{400, -400, z}, {400, 600, z}, {-400, 600, z}}, 0}};
}

f32 gAdjustSurface = 0.0f;
bool adjustTestWater(const uCoord*, f32* surface) {
    *surface = gAdjustSurface;
    return true;
}

cAdjustProc::Blocker gAdjustBlocker;
u32 adjustTestBlockers(const cAdjustProc::Blocker** out) {
    *out = &gAdjustBlocker;
    return 1;
}

struct AdjustFixture : ::testing::Test {
    void SetUp() override {
        chara.setState(cUnit::STATE_ACTIVE);
        chara.updateLocalMatrix();
        chara.updateWorldMatrix();
        const s32 index = manager.createCamera(uCameraManage::CAM_TPS);
        manager.changeCameraKeepMode(index, 1);
        manager.setFlag(uCameraManage::FLAG_ADJUST, true);
        manager.setTarget(&chara, &player);
        // Behind the character (which faces +z), looking past it.
        manager.mWorkPos = adjV(0, 80, -300);
        manager.mWorkTarget = adjV(0, 60, 200);
        manager.mWorkUp = adjV(0, 1, 0);
        manager.mWorkDepthRange = 5.0f;
        manager.mWorkDepthLevel = 36.0f;
    }
    void TearDown() override {
        cAdjustProc::setWaterSource(nullptr);
        cAdjustProc::setBlockerSource(nullptr);
        delete col;
        for (rCollision* m : meshes) m->release();
    }
    void addStage(const std::vector<testsupport::SbcTri>& tris) {
        if (!col) col = new sCollision;
        auto bytes = testsupport::makeSbc({tris}, testsupport::SbcOptions{});
        auto* mesh = new rCollision;
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        ASSERT_TRUE(mesh->load(&stream));
        meshes.push_back(mesh);
        col->registSbc(mesh, 1, 0, true, false);
    }
    bool run() {
        proc.prepare();
        return proc.update(1.0f / 30.0f);
    }

    uCameraManage manager;
    uCoord chara;
    AdjustPlayer player;
    cAdjustProc proc{&manager};
    sCollision* col = nullptr;
    std::vector<rCollision*> meshes;
};

TEST_F(AdjustFixture, AWallBehindTheCharacterStopsTheEyeAClearanceInFront) {
    addStage(adjustWall(-30.0f));
    ASSERT_TRUE(run());
    // The look point sits 10 in front of the character on the eye's line;
    // the eye stops one sphere radius (and the cast's 0.1) off the wall.
    EXPECT_NEAR(proc.mOutPos.z, -30.0f + cAdjustProc::SWEEP_RADIUS + 0.1f, 0.05f);
    EXPECT_NEAR(proc.mOutPos.x, 0.0f, 1e-3f);
    EXPECT_GT(proc.mOutPos.y, 36.0f);
    EXPECT_LT(proc.mOutPos.y, 80.0f);
    // The target follows the eye's move and stays ahead of it.
    EXPECT_GT(proc.mOutTarget.z, proc.mOutPos.z);
    EXPECT_NEAR(proc.mOutTarget.z, 200.0f + (proc.mOutPos.z + 300.0f), 1e-2f);

    // With the adjust flag off the process gives no view.
    manager.setFlag(uCameraManage::FLAG_ADJUST, false);
    EXPECT_FALSE(run());
}

TEST_F(AdjustFixture, WithoutAFollowedCharacterOnlyTheStageSweepActs) {
    addStage(adjustWall(-30.0f));
    manager.setTarget(nullptr);
    ASSERT_TRUE(run());
    // No look point near a head: the sweep runs from the target itself.
    EXPECT_NEAR(proc.mOutPos.z, -30.0f + cAdjustProc::SWEEP_RADIUS + 0.1f, 0.05f);
    const f32 alongLine = 60.0f + (80.0f - 60.0f) * (200.0f - proc.mOutPos.z) / 500.0f;
    EXPECT_NEAR(proc.mOutPos.y, alongLine, 0.05f);
}

TEST_F(AdjustFixture, ABlockingObjectShapePullsTheEyeInFrontOfIt) {
    gAdjustBlocker.mType = cAdjustProc::Blocker::BOX;
    gAdjustBlocker.mBox.minpos = adjV(-50, -50, -80);
    gAdjustBlocker.mBox.maxpos = adjV(50, 200, -60);
    cAdjustProc::setBlockerSource(adjustTestBlockers);
    ASSERT_TRUE(run());
    EXPECT_NEAR(proc.mOutPos.z, -60.0f + 12.0f, 1e-2f);
    // A shape off the line leaves the eye where the camera put it.
    gAdjustBlocker.mBox.minpos = adjV(100, -50, -80);
    gAdjustBlocker.mBox.maxpos = adjV(200, 200, -60);
    ASSERT_TRUE(run());
    EXPECT_NEAR(proc.mOutPos.z, -300.0f, 1e-3f);
}

TEST_F(AdjustFixture, WaterKeepsTheEyeOnThePlayersSideAndDepthFollowsTheRise) {
    cAdjustProc::setWaterSource(adjustTestWater);
    gAdjustSurface = 0.0f;
    struct Case {
        u32 active;
        f32 eyeY, expectY;
    } cases[] = {
        {4, 50.0f, -18.0f},    // under water: never above the surface less the clearance
        {4, -40.0f, -40.0f},
        {0, -82.0f, 18.0f},    // above water: never below the surface plus the clearance
        {0, 40.0f, 40.0f},
    };
    for (const Case& c : cases) {
        player.active = c.active;
        manager.mWorkPos = adjV(0, c.eyeY, -300);
        ASSERT_TRUE(run());
        EXPECT_NEAR(proc.mOutPos.y, c.expectY, 1e-3f) << c.active << " " << c.eyeY;
        // Every unit the eye rises lowers the depth range and level by 0.01.
        const f32 rise = c.expectY - c.eyeY;
        EXPECT_NEAR(proc.mOutDepthRange, 5.0f - 0.01f * rise, 1e-4f);
        EXPECT_NEAR(proc.mOutDepthLevel, 36.0f - 0.01f * rise, 1e-4f);
    }
    // The manager's no-water bit turns the clamp off.
    manager.setFlag(13, true);
    player.active = 4;
    manager.mWorkPos = adjV(0, 50, -300);
    ASSERT_TRUE(run());
    EXPECT_NEAR(proc.mOutPos.y, 50.0f, 1e-3f);
}

TEST_F(AdjustFixture, AMoveDuringAHoldCountRaisesTheHoldFlag) {
    addStage(adjustWall(-30.0f));
    for (s32 count : {0, 1, 2, 3}) {
        manager.setFlag(uCameraManage::FLAG_HOLD, false);
        manager.mHoldCount = count;
        ASSERT_TRUE(run());
        EXPECT_EQ(manager.isFlag(uCameraManage::FLAG_HOLD), count == 1 || count == 2) << count;
    }
    // An unmoved view during the count leaves it alone.
    manager.setFlag(uCameraManage::FLAG_HOLD, false);
    meshes.back()->release();
    meshes.pop_back();
    delete col;
    col = nullptr;
    manager.mHoldCount = 1;
    manager.mWorkPos = adjV(0, 80, -300);
    ASSERT_TRUE(run());
    EXPECT_FALSE(manager.isFlag(uCameraManage::FLAG_HOLD));
}

TEST(AdjustProcFields, ReflectsItsTwoSettings) {
    cAdjustProc proc;
    KzPropertyList list;
    proc.createProperty(&list);
    EXPECT_NE(list.findByName("mbMove"), nullptr);
    ASSERT_NE(list.findByName("ScrAdjustRadius"), nullptr);
    ASSERT_NE(list.findByName("Flag"), nullptr);
    EXPECT_EQ(proc.mScrAdjustRadius, 18.0f);
    EXPECT_EQ(proc.mCameraID, cCameraBase::ID_ADJUST);
}

}  // namespace
