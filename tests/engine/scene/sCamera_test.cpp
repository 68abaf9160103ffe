#include "engine/scene/sCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/rTexture.h"
#include "engine/scene/sScene.h"
#include "engine/scene/uCamera.h"
#include "engine/unit/sUnit.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

constexpr f32 kDegrees = 0.017453292f;

// A right-handed look-at camera with a perspective lens; counts its views.
class uTestCamera : public uCamera {
    KZ_DTI_DECLARE(uTestCamera)
public:
    uTestCamera() { setState(STATE_ACTIVE); }
    void getView(KzMatrix* out) override {
        ++mViews;
        out->setLookAtRH(mCameraPos, mTargetPos, mCameraUp);
    }
    void getProjection(KzMatrix* out) override {
        out->setPerspectiveRH(mNearPlane, mFarPlane, mFov * kDegrees, mAspect);
    }
    u32 mViews = 0;
};
KZ_DTI_DEFINE(uTestCamera, uCamera, 0, 0);

// A texture that stands for an off-screen view with a scene of its own.
class rTestSceneTexture : public rTexture {
public:
    rTestSceneTexture(u32 width, u32 height, nDraw::Scene* scene) : mpOwnScene(scene) {
        setTexture(new nDraw::Texture(width, height, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET));
        setPath("test\\offscreen");
    }
    nDraw::Scene* getScene() const override { return mpOwnScene; }
    nDraw::Scene* mpOwnScene;
};

// What a unit saw of the context each time it was drawn.
struct Seen {
    u32 viewNumber;
    s32 viewport[4];
    f32 focus;
    const nDraw::Scene* scene;
};

class uRecorder : public cUnit {
    KZ_DTI_DECLARE(uRecorder)
public:
    uRecorder() {
        setState(STATE_ACTIVE);
        // Drawn in every view and draw mode the camera passes may use.
        setFlagBits(FLAG_DRAW | FLAG_SHOW, true);
        setDrawView(0x3FF);
        mDrawMode = 0xFFFF;
    }
    void draw(cDraw* context) override {
        Seen s{context->state().viewNumber, {}, context->getViewParam(), context->state().scene};
        std::memcpy(s.viewport, context->state().target.viewport, sizeof s.viewport);
        mSeen.push_back(s);
    }
    std::vector<Seen> mSeen;
};
KZ_DTI_DEFINE(uRecorder, cUnit, 0, 0);

bool sameRect(const KzRectS32& a, const KzRectS32& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.render->mScreenSize[0] = 1280;
        fixture.render->mScreenSize[1] = 720;
        cameras = new sCamera;
        camera->mCameraPos = KzVector3(0.0f, 0.0f, 0.0f);
        camera->mTargetPos = KzVector3(0.0f, 0.0f, -10.0f);
        camera->mNearPlane = 1.0f;
        camera->mFarPlane = 100.0f;
        camera->mFov = 90.0f;
    }
    void TearDown() override {
        delete cameras;
        sCamera::setShakeHook(nullptr);
    }
    sCamera::Viewport& viewport(u32 i) { return *cameras->getViewport(i); }

    testsupport::RenderFixture fixture{64, 32, true};
    sCamera* cameras = nullptr;
    std::unique_ptr<uTestCamera> camera = std::make_unique<uTestCamera>();
};

TEST_F(CameraTest, ConstructionShowsViewportZeroOverTheScreenAndTwiceItVirtually) {
    EXPECT_EQ(sCamera::getInstance(), cameras);
    EXPECT_TRUE(sameRect(cameras->getScreenRect(), KzRectS32{0, 0, 1280, 720}));
    EXPECT_TRUE(sameRect(cameras->mVirtualRect, KzRectS32{0, 0, 2560, 1440}));
    for (u32 i = 0; i < sCamera::VIEWPORT_NUM; ++i) {
        EXPECT_EQ(viewport(i).mNo, i);
        EXPECT_EQ(viewport(i).mPriority, 7 - i);
        EXPECT_EQ(viewport(i).mVisible, i == 0);
    }
    EXPECT_EQ(cameras->mBGColor, 0xFF404040u);
    EXPECT_EQ(cameras->mBlankColor, 0xFF000000u);
    EXPECT_EQ(cameras->getViewport(sCamera::VIEWPORT_NUM), nullptr);
}

TEST_F(CameraTest, LayoutModesSplitTheScreenAtTheIntegerMidpoint) {
    struct Case {
        u8 mode;
        KzRectS32 region;
    };
    const Case cases[] = {
        {0, {0, 0, 1280, 720}},   {2, {0, 0, 1280, 360}},   {3, {0, 360, 1280, 720}}, {4, {0, 0, 640, 720}},
        {5, {640, 0, 1280, 720}}, {6, {0, 0, 640, 360}},    {7, {0, 360, 640, 720}},  {8, {640, 0, 1280, 360}},
        {9, {640, 360, 1280, 720}}, {1, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        viewport(0).mMode = c.mode;
        viewport(0).mRegion = KzRectS32{10, 20, 30, 40};
        cameras->move();
        const KzRectS32& r = viewport(0).mRegion;
        EXPECT_TRUE(sameRect(r, c.region)) << int(c.mode) << ": " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
    }
    // An odd size splits at (a + b) / 2.
    fixture.render->mScreenSize[0] = 1281;
    fixture.render->mScreenSize[1] = 721;
    viewport(0).mMode = 9;
    cameras->move();
    EXPECT_TRUE(sameRect(viewport(0).mRegion, KzRectS32{640, 360, 1281, 721}));
    // A screen size with a zero side leaves the screen rectangle as it was.
    fixture.render->mScreenSize[1] = 0;
    cameras->move();
    EXPECT_TRUE(sameRect(cameras->getScreenRect(), KzRectS32{0, 0, 1281, 721}));
}

TEST_F(CameraTest, ASceneTextureGivesTheRegionItsSizeAndTheCameraItsAspect) {
    auto* texture = new rTestSceneTexture(512, 256, nullptr);
    viewport(1).setSceneTexture(texture);
    texture->release();
    viewport(1).mVisible = true;
    cameras->setCamera(1, camera.get());
    cameras->move();
    EXPECT_TRUE(sameRect(viewport(1).mRegion, KzRectS32{0, 0, 512, 256}));
    EXPECT_FLOAT_EQ(camera->mAspect, 2.0f);
    // The same camera on a screen viewport: 1280 / 720.
    viewport(1).setSceneTexture(nullptr);
    cameras->move();
    EXPECT_FLOAT_EQ(camera->mAspect, 1280.0f / 720.0f);
}

TEST_F(CameraTest, PausingKeepsThePreviousMatricesAndADeadCameraIsDropped) {
    cameras->setCamera(0, camera.get());
    cameras->move();
    const KzMatrix first = viewport(0).mView;
    camera->mCameraPos = KzVector3(5.0f, 0.0f, 0.0f);
    camera->mTargetPos = KzVector3(5.0f, 0.0f, -10.0f);
    cameras->move();
    EXPECT_EQ(std::memcmp(&viewport(0).mPrevView, &first, sizeof first), 0);
    EXPECT_FLOAT_EQ(viewport(0).mView.m[3][0], -5.0f);

    cameras->mPause = true;
    camera->mCameraPos = KzVector3(9.0f, 0.0f, 0.0f);
    camera->mTargetPos = KzVector3(9.0f, 0.0f, -10.0f);
    cameras->move();
    EXPECT_EQ(std::memcmp(&viewport(0).mPrevView, &first, sizeof first), 0);
    EXPECT_FLOAT_EQ(viewport(0).mView.m[3][0], -9.0f);

    // A camera being killed is used this frame and dropped; then the
    // viewport shows the identity.
    camera->setState(cUnit::STATE_KILL);
    cameras->move();
    EXPECT_EQ(viewport(0).mpCamera, nullptr);
    cameras->move();
    const KzMatrix identity = KzMatrix::identity();
    EXPECT_EQ(std::memcmp(&viewport(0).mView, &identity, sizeof identity), 0);
    EXPECT_FALSE(cameras->isSphereVisible(0, KzSphere{KzVector3(0.0f, 0.0f, -10.0f, 1.0f)}));
}

TEST_F(CameraTest, TiledModeMakesTheRegionsPartOfTheVirtualImageFillTheScreen) {
    struct Case {
        KzRectS32 region;
        f32 ox, oy;
    };
    cameras->setCamera(0, camera.get());
    for (const Case& c : {Case{{0, 0, 1280, 720}, 1.0f, -1.0f}, Case{{1280, 720, 2560, 1440}, -1.0f, 1.0f}}) {
        viewport(0).mMode = sCamera::MODE_TILE;
        viewport(0).mRegion = c.region;
        cameras->move();
        EXPECT_FLOAT_EQ(camera->mAspect, 2560.0f / 1440.0f);
        KzMatrix lens;
        camera->getProjection(&lens);
        const KzMatrix& p = viewport(0).mProjection;
        for (u32 r = 0; r < 4; ++r) {
            EXPECT_FLOAT_EQ(p.m[r][0], lens.m[r][0] * 2.0f + lens.m[r][3] * c.ox) << r;
            EXPECT_FLOAT_EQ(p.m[r][1], lens.m[r][1] * 2.0f + lens.m[r][3] * c.oy) << r;
            EXPECT_FLOAT_EQ(p.m[r][2], lens.m[r][2]) << r;
            EXPECT_FLOAT_EQ(p.m[r][3], lens.m[r][3]) << r;
        }
    }
}

TEST_F(CameraTest, AViewportWithoutAreaIsSkippedForTheFrame) {
    cameras->setCamera(0, camera.get());
    camera->mAspect = 3.0f;
    struct Case {
        u8 mode;
        KzRectS32 region, virtualRect;
    };
    for (const Case& c : {Case{sCamera::MODE_FREE, {0, 0, 0, 720}, {0, 0, 2560, 1440}},
                          Case{sCamera::MODE_FREE, {0, 100, 640, 100}, {0, 0, 2560, 1440}},
                          Case{sCamera::MODE_TILE, {0, 0, 0, 720}, {0, 0, 2560, 1440}},
                          Case{sCamera::MODE_TILE, {0, 0, 640, 720}, {0, 0, 2560, 0}}}) {
        viewport(0).mMode = c.mode;
        viewport(0).mRegion = c.region;
        cameras->mVirtualRect = c.virtualRect;
        cameras->move();
        EXPECT_FLOAT_EQ(camera->mAspect, 3.0f);
        EXPECT_EQ(camera->mViews, 0u);
        for (u32 r = 0; r < 4; ++r)
            for (u32 k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(viewport(0).mProjection.m[r][k]));
    }
}

// The camera looks down -z from the origin, 90 degrees wide and high, near 1
// and far 100.
TEST_F(CameraTest, SpheresAndBoxesAreTestedAgainstInwardPlanesAtTheirBoundary) {
    cameras->mVirtualRect = KzRectS32{0, 0, 720, 720};
    viewport(0).mMode = sCamera::MODE_FREE;
    viewport(0).mRegion = KzRectS32{0, 0, 720, 720};
    cameras->setCamera(0, camera.get());
    cameras->move();
    ASSERT_FLOAT_EQ(camera->mAspect, 1.0f);
    const f32 h = std::sqrt(0.5f);
    struct Case {
        const char* plane;
        KzVector3 centre;  // 0.5 outside the plane; `step` leads 1 further out
        KzVector3 step;
    };
    const Case cases[] = {
        {"near", {0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, 1.0f}},
        {"far", {0.0f, 0.0f, -100.5f}, {0.0f, 0.0f, -1.0f}},
        {"right", {10.0f + 0.5f / h, 0.0f, -10.0f}, {1.0f / h, 0.0f, 0.0f}},
        {"top", {0.0f, 10.0f + 0.5f / h, -10.0f}, {0.0f, 1.0f / h, 0.0f}},
        {"left", {-10.0f - 0.5f / h, 0.0f, -10.0f}, {-1.0f / h, 0.0f, 0.0f}},
        {"bottom", {0.0f, -10.0f - 0.5f / h, -10.0f}, {0.0f, -1.0f / h, 0.0f}},
    };
    for (const Case& c : cases) {
        KzSphere sphere{KzVector3(c.centre.x, c.centre.y, c.centre.z, 1.0f)};
        EXPECT_TRUE(cameras->isSphereVisible(0, sphere)) << c.plane;
        const KzVector3 further = c.centre + c.step;
        sphere.pos = KzVector3(further.x, further.y, further.z, 1.0f);
        EXPECT_FALSE(cameras->isSphereVisible(0, sphere)) << c.plane;
    }
    // Boxes against the near plane (z = -1): touching it counts as inside.
    const KzAABB touching{KzVector3(-0.5f, -0.5f, -1.5f), KzVector3(0.5f, 0.5f, -1.0f)};
    const KzAABB crossing{KzVector3(-0.5f, -0.5f, -1.5f), KzVector3(0.5f, 0.5f, -0.5f)};
    const KzAABB outside{KzVector3(-0.5f, -0.5f, -0.9f), KzVector3(0.5f, 0.5f, -0.1f)};
    const KzAABB beside{KzVector3(30.0f, -1.0f, -11.0f), KzVector3(31.0f, 1.0f, -9.0f)};
    EXPECT_TRUE(cameras->isBoxVisible(0, touching));
    EXPECT_TRUE(cameras->isBoxVisible(0, crossing));
    EXPECT_FALSE(cameras->isBoxVisible(0, outside));
    EXPECT_FALSE(cameras->isBoxVisible(0, beside));
    // Without a camera nothing is visible; a viewport past the eighth neither.
    EXPECT_FALSE(cameras->isBoxVisible(1, crossing));
    EXPECT_FALSE(cameras->isSphereVisible(sCamera::VIEWPORT_NUM, KzSphere{KzVector3(0.0f, 0.0f, -10.0f, 1.0f)}));
}

TEST_F(CameraTest, ACameraThatMovedRebuildsItsViewportsInTheSameFrameWhileAlive) {
    cameras->setCamera(0, camera.get());
    cameras->setCamera(3, camera.get());
    cameras->move();
    const KzSphere behindOrigin{KzVector3(0.0f, 0.0f, 20.0f, 1.0f)};
    ASSERT_FALSE(cameras->isSphereVisible(0, behindOrigin));

    // Turned round: what was behind is now in front, in both viewports.
    camera->mTargetPos = KzVector3(0.0f, 0.0f, 10.0f);
    camera->finalMove();
    EXPECT_TRUE(cameras->isSphereVisible(0, behindOrigin));
    EXPECT_TRUE(cameras->isSphereVisible(3, behindOrigin));
    EXPECT_FLOAT_EQ(viewport(0).mView.m[2][2], -1.0f);

    // A camera that is no longer alive changes nothing.
    camera->mTargetPos = KzVector3(0.0f, 0.0f, -10.0f);
    camera->setState(cUnit::STATE_DYING);
    camera->finalMove();
    EXPECT_TRUE(cameras->isSphereVisible(0, behindOrigin));
}

TEST_F(CameraTest, TheVibrationHookShakesOnlyTheViewportsItAnswersFor) {
    sCamera::setShakeHook([](u32 index, const KzMatrix& view, const uCamera&, KzMatrix* out) {
        if (index != 1) return false;
        *out = view;
        out->m[3][1] += 0.25f;
        return true;
    });
    cameras->setCamera(0, camera.get());
    cameras->setCamera(1, camera.get());
    cameras->move();
    EXPECT_FLOAT_EQ(viewport(0).mView.m[3][1], 0.0f);
    EXPECT_FLOAT_EQ(viewport(1).mView.m[3][1], 0.25f);
}

TEST_F(CameraTest, CleanupReleasesSceneTexturesAndResetsTheViewports) {
    auto* texture = new rTestSceneTexture(16, 16, nullptr);
    viewport(2).setSceneTexture(texture);
    EXPECT_EQ(texture->getRefCount(), 2);
    viewport(2).mVisible = true;
    viewport(2).mMode = 7;
    viewport(0).mVisible = false;
    cameras->setCamera(2, camera.get());
    cameras->mBGColor = 0xFF000000;
    cameras->cleanup();
    EXPECT_EQ(texture->getRefCount(), 1);
    texture->release();
    EXPECT_EQ(viewport(2).mpSceneTexture, nullptr);
    EXPECT_EQ(viewport(2).mpCamera, nullptr);
    EXPECT_FALSE(viewport(2).mVisible);
    EXPECT_EQ(viewport(2).mMode, 0);
    EXPECT_TRUE(viewport(0).mVisible);
    EXPECT_EQ(cameras->mBGColor, 0xFF404040u);
}

// ---- drawing ------------------------------------------------------------------

class CameraDrawTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        fixture.render->mScreenSize[0] = 64;
        fixture.render->mScreenSize[1] = 32;
        fixture.render->beginFrame();
        list.begin(draw.get());
        draw->setRenderTarget(&target, nullptr, 0);
    }
    void TearDown() override {
        fixture.render->endFrame();
        CameraTest::TearDown();
    }
    // The viewports of the clear records, in list order.
    std::vector<KzRectS32> clears() const {
        std::vector<const u32*> records;
        testsupport::walk(draw->getList(), draw->getTagNum(), &records);
        std::vector<KzRectS32> out;
        for (const u32* record : records) {
            if (cDraw::kindOf(record) != cDraw::KIND_CLEAR) continue;
            const auto* clear = reinterpret_cast<const cDraw::ClearRecord*>(record);
            const s32* v = clear->quad->target->target.viewport;
            out.push_back(KzRectS32{v[0], v[1], v[2], v[3]});
        }
        return out;
    }

    std::unique_ptr<testsupport::ProgramDraw> draw = std::make_unique<testsupport::ProgramDraw>();
    testsupport::DrawList list{1024};
    nDraw::RenderTargetView target{nullptr, 64, 32};
};

TEST_F(CameraDrawTest, EachVisibleViewportOfTheDisplayDrawsTheUnitsThroughItsView) {
    sUnit units;
    auto* recorder = new uRecorder;
    ASSERT_TRUE(units.addUnit(0, recorder, 0));
    nDraw::Scene primary;
    nDraw::Scene offscreen;
    auto* texture = new rTestSceneTexture(16, 8, &offscreen);

    viewport(0).mMode = sCamera::MODE_LEFT;
    viewport(1).mMode = sCamera::MODE_RIGHT;
    viewport(1).mVisible = true;
    viewport(2).mVisible = true;
    viewport(2).mDisplay = 1;  // another display
    viewport(3).mMode = sCamera::MODE_RIGHT;  // not visible
    viewport(4).mVisible = true;
    viewport(4).setSceneTexture(texture);
    texture->release();
    cameras->setCamera(0, camera.get());
    cameras->move();
    cameras->mBGColor = 0xFF102030;
    cameras->draw(draw.get(), &primary, 0);

    EXPECT_EQ(primary.getClearColor(), 0xFF102030u);
    ASSERT_EQ(recorder->mSeen.size(), 3u);
    const Seen& left = recorder->mSeen[0];
    const Seen& right = recorder->mSeen[1];
    const Seen& off = recorder->mSeen[2];
    EXPECT_EQ(left.viewNumber, 0u);
    EXPECT_EQ(right.viewNumber, 1u);
    EXPECT_EQ(off.viewNumber, 4u);
    const s32 leftHalf[4] = {0, 0, 32, 32}, rightHalf[4] = {32, 0, 64, 32}, texture16[4] = {0, 0, 16, 8};
    EXPECT_EQ(std::memcmp(left.viewport, leftHalf, 16), 0);
    EXPECT_EQ(std::memcmp(right.viewport, rightHalf, 16), 0);
    EXPECT_EQ(std::memcmp(off.viewport, texture16, 16), 0);
    // The focus distance: from the eye to the target, 100 without a camera.
    EXPECT_FLOAT_EQ(left.focus, 10.0f);
    EXPECT_FLOAT_EQ(right.focus, 100.0f);
    EXPECT_EQ(left.scene, &primary);
    EXPECT_EQ(off.scene, &offscreen);

    // One scene group a viewport, named after the scene it drew.
    std::vector<std::string> names;
    for (u32 i = 0; i < draw->getTagNum(); ++i) {
        const u32* record = draw->getList()[i].record;
        if (cDraw::kindOf(record) == cDraw::KIND_BRANCH)
            names.push_back(reinterpret_cast<const cDraw::BranchRecord*>(record)->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Scene", "Scene", "test\\offscreen"}));
    // The context keeps the last viewport's priority above the pass bits.
    EXPECT_EQ(draw->state().passWord >> 5, 3u);
}

TEST_F(CameraDrawTest, TheViewConstantBlockHoldsTheBlendedAndThePreviousMatrices) {
    cameras->setCamera(0, camera.get());
    cameras->move();
    camera->mCameraPos = KzVector3(2.0f, 0.0f, 0.0f);
    camera->mTargetPos = KzVector3(2.0f, 0.0f, -10.0f);
    cameras->move();
    cameras->mBlendFactor = 0.5f;
    cameras->draw(draw.get(), nullptr, 0);

    const sCamera::Viewport& vp = viewport(0);
    const f32* block = vp.mpViewConstant;
    ASSERT_NE(block, nullptr);
    // Halfway between the eyes at x = 0 and x = 2.
    KzMatrix view = vp.mView, projection = vp.mProjection;
    view.m[3][0] = -1.0f;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) projection.m[r][c] = (vp.mProjection.m[r][c] + vp.mPrevProjection.m[r][c]) / 2;
    const KzMatrix expected = view * projection;
    for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(block[i], (&expected.m[0][0])[i], 1e-5f) << i;
    EXPECT_EQ(std::memcmp(block + 16, &vp.mPrevView, 64), 0);
    EXPECT_EQ(std::memcmp(block + 32, &vp.mPrevProjection, 64), 0);
    EXPECT_NEAR(draw->getView().m[3][0], -1.0f, 1e-6f);
}

// The scene's answer to the joint palette, reachable from the test.
class sPaletteWeightScene : public sScene {
public:
    using sScene::getPreviousFrameWeight;
};

TEST_F(CameraDrawTest, CaptureValuesShiftTheProjectionBlendTheViewAndWeightThePalette) {
    sPaletteWeightScene scene;
    cameras->setCamera(0, camera.get());
    cameras->move();
    camera->mCameraPos = KzVector3(2.0f, 0.0f, 0.0f);
    camera->mTargetPos = KzVector3(2.0f, 0.0f, -10.0f);
    cameras->move();
    // Offset (0.5, 0.25) pixels of the 64 x 32 viewport, half the view
    // blurred back, a quarter of the palette.
    cameras->setCaptureValues(0.5f, 0.25f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(scene.getPreviousFrameWeight(), 0.25f);
    cameras->draw(draw.get(), nullptr, 0);

    const sCamera::Viewport& vp = viewport(0);
    EXPECT_NEAR(draw->getView().m[3][0], -1.0f, 1e-6f);
    KzMatrix expected;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) expected.m[r][c] = (vp.mProjection.m[r][c] + vp.mPrevProjection.m[r][c]) / 2;
    // A point straight ahead lands half a pixel right and a quarter down.
    for (u32 r = 0; r < 4; ++r) {
        expected.m[r][0] += expected.m[r][3] * (2.0f * 0.5f / 64.0f);
        expected.m[r][1] -= expected.m[r][3] * (2.0f * 0.25f / 32.0f);
    }
    const KzMatrix projection = draw->getProjection();
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(projection.m[r][c], expected.m[r][c], 1e-6f) << r << c;

    // Blurs beyond the frame pair are held to it, no number counts as 0, and
    // the end of a capture puts everything back.
    struct Case {
        f32 viewBlur, worldBlur, blend, weight;
    };
    for (const Case& c : {Case{1.5f, -0.5f, 1.0f, 0.0f}, Case{std::nanf(""), 2.0f, 0.0f, 1.0f}}) {
        cameras->setCaptureValues(0.0f, 0.0f, c.viewBlur, c.worldBlur);
        EXPECT_EQ(cameras->mBlendFactor, c.blend);
        EXPECT_EQ(scene.getPreviousFrameWeight(), c.weight);
    }
    cameras->setCaptureValues(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(cameras->mOffset[0], 0.0f);
    EXPECT_EQ(cameras->mOffset[1], 0.0f);
    EXPECT_EQ(cameras->mBlendFactor, 0.0f);
    EXPECT_EQ(scene.getPreviousFrameWeight(), 0.0f);
}

// Pixels of a 64 x 32 screen that no visible viewport covers must all be
// cleared, and nothing outside the screen.
void expectUncoveredCleared(const std::vector<KzRectS32>& cleared, const std::vector<KzRectS32>& covered) {
    auto inside = [](const KzRectS32& r, s32 x, s32 y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; };
    for (s32 y = 0; y < 32; ++y) {
        for (s32 x = 0; x < 64; ++x) {
            bool isCovered = false, isCleared = false;
            for (const KzRectS32& r : covered) isCovered = isCovered || inside(r, x, y);
            for (const KzRectS32& r : cleared) isCleared = isCleared || inside(r, x, y);
            if (!isCovered) {
                ASSERT_TRUE(isCleared) << x << ", " << y;
            }
        }
    }
    for (const KzRectS32& r : cleared) {
        EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 64 && r.y1 <= 32 && r.x0 < r.x1 && r.y0 < r.y1);
    }
}

TEST_F(CameraDrawTest, ClearUncoveredClearsWhatNoVisibleViewportCovers) {
    const KzRectS32 screen{0, 0, 64, 32};
    // Left and right halves cover everything.
    viewport(0).mMode = sCamera::MODE_LEFT;
    viewport(1).mMode = sCamera::MODE_RIGHT;
    viewport(1).mVisible = true;
    cameras->move();
    cameras->clearUncovered(draw.get(), screen);
    EXPECT_TRUE(clears().empty());

    // The top half alone leaves the bottom half, in the blank colour.
    viewport(1).mVisible = false;
    viewport(0).mMode = sCamera::MODE_TOP;
    cameras->move();
    cameras->mBlankColor = 0x80FF0033;  // bytes r, g, b, a
    cameras->clearUncovered(draw.get(), screen);
    std::vector<KzRectS32> cleared = clears();
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_TRUE(sameRect(cleared[0], KzRectS32{0, 16, 64, 32}));
    std::vector<const u32*> records;
    testsupport::walk(draw->getList(), draw->getTagNum(), &records);
    const auto* clear = reinterpret_cast<const cDraw::ClearRecord*>(records.back());
    EXPECT_FLOAT_EQ(clear->color[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(clear->color[1], 0.0f);
    EXPECT_FLOAT_EQ(clear->color[2], 1.0f);
    EXPECT_FLOAT_EQ(clear->color[3], 0x80 / 255.0f);
}

TEST_F(CameraDrawTest, ClearUncoveredHandlesOverlapsAndMorePiecesThanAListHolds) {
    const KzRectS32 screen{0, 0, 64, 32};
    struct Case {
        const char* name;
        std::vector<KzRectS32> regions;
    };
    const Case cases[] = {
        {"overlapping", {{8, 4, 40, 20}, {24, 12, 56, 28}, {30, 0, 34, 32}}},
        // The pieces left grow to 41 before the last viewport.
        {"scattered",
         {{38, 30, 40, 31}, {28, 3, 35, 5}, {22, 27, 37, 29}, {20, 25, 48, 26}, {36, 16, 61, 21}, {60, 14, 64, 18},
          {53, 3, 59, 14}, {34, 1, 63, 10}}},
        {"grid",
         {{3, 0, 5, 32}, {11, 0, 13, 32}, {19, 0, 21, 32}, {27, 0, 29, 32}, {1, 3, 63, 4}, {2, 7, 62, 8},
          {3, 11, 61, 12}, {4, 15, 60, 16}}},
    };
    for (const Case& c : cases) {
        list.begin(draw.get());
        draw->setRenderTarget(&target, nullptr, 0);
        for (u32 i = 0; i < sCamera::VIEWPORT_NUM; ++i) {
            viewport(i).mVisible = i < c.regions.size();
            viewport(i).mMode = sCamera::MODE_FREE;
            if (i < c.regions.size()) viewport(i).mRegion = c.regions[i];
        }
        cameras->clearUncovered(draw.get(), screen);
        SCOPED_TRACE(c.name);
        expectUncoveredCleared(clears(), c.regions);
    }
}

// The render system's frame draws the viewports of display 0 after its
// "Common" step while a camera system exists.
TEST(CameraFrameTest, TheRenderFrameDrawsTheViewportsWhileACameraSystemExists) {
    testsupport::RenderFixture fixture{64, 32, false};
    delete fixture.render;
    sRender* render = fixture.render = new sRender(fixture.device, 1u << 20, 512u << 10, 256u << 10);
    render->mScreenSize[0] = 64;
    render->mScreenSize[1] = 32;
    auto frameGroups = [&] {
        render->beginFrame();
        render->move();
        const sRender::FrameResult& frame = render->getResult(render->getFrameHalf());
        std::vector<const u32*> records;
        testsupport::walk(frame.list, frame.count, &records);
        std::vector<std::string> names;
        for (const u32* r : records) {
            if (cDraw::kindOf(r) == cDraw::KIND_BRANCH)
                names.push_back(reinterpret_cast<const cDraw::BranchRecord*>(r)->name);
        }
        render->endFrame();
        return names;
    };
    const std::vector<std::string> plain{"Common", "Overlay", "SysMenu"};
    EXPECT_EQ(frameGroups(), plain);
    {
        sCamera cameras;
        cameras.getViewport(1)->mVisible = true;
        cameras.getViewport(2)->mVisible = true;
        cameras.getViewport(2)->mDisplay = 1;
        cameras.move();
        EXPECT_EQ(frameGroups(), (std::vector<std::string>{"Common", "Scene", "Scene", "Overlay", "SysMenu"}));
    }
    EXPECT_EQ(frameGroups(), plain);
}

}  // namespace
