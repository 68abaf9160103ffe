#include "prog/game/camera/cScopeCamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/uCameraManage.h"

namespace {

struct ScopePad : cScopeCamera::PadLink {
    bool isZoomHeld(s32) override { return held; }
    void setZoomRate(s32, f32 r) override { rate = r; }
    void setScopeMode(s32, s32 v) override { mode = v; }
    void setScopeSight(s32, s32) override {}
    void resetScopeState() override {}
    bool held = false;
    f32 rate = -1.0f;
    s32 mode = 0;
};

struct ScopePlayer : cCameraFollowInfo {
    bool isFemale() const override { return false; }
    u32 getLowerStatus() const override { return 0; }
    u32 getActiveStatus() const override { return 0; }
    bool isWaistEngaged() const override { return false; }
    bool getAimLine(KzVector3* start, KzVector3* direction) override {
        *start = {0, 100, 0, 0};
        *direction = {0, 0, 1, 0};
        return true;
    }
    void setScopeView(bool on, bool) override { scope = on; }
    bool scope = false;
};

rScopeCamera* makeScopeSetting(f32 zoomMin, f32 zoomMax, f32 peekSec, f32 peekLength) {
    std::vector<u8> b;
    auto u32v = [&b](u32 v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    };
    auto f32v = [&u32v](f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        u32v(bits);
    };
    u32v(rScopeCamera::TAG);
    f32v(1.0f);
    u32v(1);
    for (int i = 0; i < 21; ++i) f32v(i < 5 ? 0.0f : 1.0f);
    const f32 values[10] = {10, 5, 0, 0, 0, 0, peekSec, peekLength, zoomMin, zoomMax};
    for (f32 v : values) f32v(v);
    rScopeCamera* r = new rScopeCamera();
    KzMemoryStream stream(b.data(), static_cast<u32>(b.size()), KzMemoryStream::MODE_READ);
    EXPECT_TRUE(r->load(&stream));
    return r;
}

struct ScopeFixture : ::testing::Test {
    void SetUp() override {
        cScopeCamera::setPadLink(&pad);
        chara.setState(cUnit::STATE_ACTIVE);
        manager.setTarget(&chara, &player);
        manager.mPadNo = 0;
    }
    void TearDown() override { cScopeCamera::setPadLink(nullptr); }
    void use(rScopeCamera* setting) {
        scope.setResource(setting);
        setting->release();
        scope.setCameraNo(0);
    }
    ScopePad pad;
    ScopePlayer player;
    uCoord chara;
    uCameraManage manager;
    cScopeCamera scope{&manager};
};

TEST_F(ScopeFixture, ZoomStepsPerPress) {
    use(makeScopeSetting(33, 3, 0, 0));
    scope.onEnter();  // no blend requested: full scope at once
    EXPECT_EQ(pad.mode, 1);
    EXPECT_TRUE(player.scope);
    EXPECT_FLOAT_EQ(scope.getZoomFactor(), 1.0f);
    // Field of view and how much nearer things look (1/13 more per degree).
    const f32 expected[3][2] = {{18.0f, 1.0f + 15.0f / 13.0f}, {3.0f, 1.0f + 30.0f / 13.0f}, {33.0f, 1.0f}};
    for (const auto& step : expected) {
        pad.held = true;
        ASSERT_TRUE(scope.update(1.0f / 30));  // the press starts a step
        pad.held = false;
        for (int i = 0; i < 8; ++i) scope.update(1.0f / 30);  // 0.25 s and a little more
        EXPECT_NEAR(scope.mFov, step[0], 1e-3);
        EXPECT_NEAR(scope.getZoomFactor(), step[1], 1e-4);
    }
    // Half way through a step the cosine ease is half way too.
    pad.held = true;
    scope.update(1.0f / 30);
    pad.held = false;
    scope.mZoomEase.time = 0.125f - 1.0f / 30;
    scope.update(1.0f / 30);
    EXPECT_NEAR(scope.mFov, 25.5f, 1e-2);
}

TEST_F(ScopeFixture, NoZoomRangeKeepsTheRateAtZero) {
    use(makeScopeSetting(20, 20, 0, 0));
    scope.onEnter();
    pad.held = true;
    for (int i = 0; i < 10; ++i) scope.update(1.0f / 30);
    EXPECT_FLOAT_EQ(scope.mZoomRate, 0.0f);
    EXPECT_FLOAT_EQ(pad.rate, 0.0f);
}

TEST_F(ScopeFixture, PeekSlidesForwardThenFullScope) {
    use(makeScopeSetting(33, 3, 2.0f, 30.0f));
    manager.setFlag(uCameraManage::FLAG_TRANSITION, true);  // blended into
    scope.onEnter();
    EXPECT_FLOAT_EQ(scope.mPeekSecLeft, 2.0f);
    ASSERT_TRUE(scope.update(0.0f));
    const f32 drawnBack = scope.mCameraPos.z;
    EXPECT_NEAR(drawnBack, -15.0f, 1e-3);  // look length 10 + margin 5
    manager.setFlag(uCameraManage::FLAG_TRANSITION_DONE, true);  // the blend ended (6 stays set)
    scope.update(1.0f);
    EXPECT_NEAR(scope.mCameraPos.z - drawnBack, 15.0f, 1e-3);
    EXPECT_FALSE(player.scope);
    scope.update(1.0f);
    EXPECT_FLOAT_EQ(scope.mPeekSecLeft, 0.0f);
    EXPECT_TRUE(player.scope);
    EXPECT_EQ(scope.getZoomMinFov(), 33.0f);
    scope.setCameraNo(-1);
    EXPECT_EQ(scope.getZoomMinFov(), 0.0f);
}

}  // namespace
