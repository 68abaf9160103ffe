// The character's small controllers: distance-based skipping, the position
// ring's prediction, homing turns, the camera fade and the water-plane
// control's owner check.
#include "prog/game/chara/cCharaControlHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "prog/game/chara/cCameraCumberControl.h"
#include "prog/game/chara/cShadowControl.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/cWaterPlaneEffect.h"
#include "tests/prog/game/chara/CharaFixture.h"
#include "tests/prog/game/chara/JointFixture.h"

namespace joint_test {
namespace {

class tHelperCamera : public uCamera {
public:
    void getView(KzMatrix* out) override { *out = KzMatrix::identity(); }
    void getProjection(KzMatrix* out) override { *out = KzMatrix::identity(); }
};

struct CameraOnViewport0 {
    CameraOnViewport0() { cameras.getViewport(0)->mpCamera = &camera; }
    ~CameraOnViewport0() { cameras.getViewport(0)->mpCamera = nullptr; }
    sCamera cameras;
    tHelperCamera camera;
};

TEST(SkipModel, SkipsMoreFramesTheFartherTheCamera) {
    struct {
        f32 distance;
        s32 interval;
    } cases[] = {{999.0f, 0}, {1500.0f, 1}, {2500.0f, 2}, {3001.0f, 3}};
    for (const auto& c : cases) EXPECT_EQ(cSkipModel::intervalFor(c.distance * c.distance, 1.0f), c.interval) << c.distance;

    CameraOnViewport0 view;
    view.camera.mCameraPos = KzVector3(0.0f, 0.0f, -2500.0f);
    JointModel m;
    cSkipModel skip;
    skip.setMoveMode(cSkipModel::MODE_SKIP);
    skip.update(&m.unit);  // the first frame is a full one and finds the interval
    EXPECT_EQ(skip.getInterval(), 2);
    u32 full = 0;
    for (int i = 0; i < 9; ++i) {
        const u32 before = m.unit.moves;
        skip.update(&m.unit);
        full += m.unit.moves - before;
        EXPECT_EQ(skip.isSkipped(), m.unit.moves == before);
    }
    EXPECT_EQ(full, 3u);  // two frames of every three are skipped
    for (u32 i = 0; i < uModel::LAYER_NUM; ++i) EXPECT_EQ(m.unit.getMotion(i)->mAttr & 0x200u, 0u);

    cSkipModel once;
    once.setMoveMode(cSkipModel::MODE_ONCE);
    const u32 before = m.unit.moves;
    once.update(&m.unit);
    once.update(&m.unit);
    EXPECT_EQ(m.unit.moves - before, 1u);
}

cCharaViewInfo gHelperView;
bool helperTestView(cCharaViewInfo* out) {
    *out = gHelperView;
    return true;
}

TEST(SkipModel, AZoomedScopeBringsFarCharactersNearer) {
    CameraOnViewport0 view;
    view.camera.mCameraPos = KzVector3(0.0f, 0.0f, -2500.0f);
    JointModel m;
    setCharaViewQuery(helperTestView);
    struct {
        s32 type;
        f32 zoom;
        s32 interval;
    } cases[] = {
        {2, 3.3f, 1},  // scope zoomed in: 2,500 counts as 1,376
        {2, 0.5f, 2},  // never farther than without the scope
        {0, 3.3f, 2},  // the zoom counts only while the scope is asked for
    };
    for (const auto& c : cases) {
        gHelperView = cCharaViewInfo{c.type, nullptr, c.zoom};
        cSkipModel skip;
        skip.setMoveMode(cSkipModel::MODE_SKIP);
        skip.update(&m.unit);
        EXPECT_EQ(skip.getInterval(), c.interval) << c.type << " " << c.zoom;
    }
    setCharaViewQuery(nullptr);
}

TEST(MoveAnalyze, PredictsFromTheNewestAndOldestSamples) {
    chara_test::CharaWorld world;
    chara_test::tEnemy owner;
    cMoveAnalyze ring;
    ring.setOwner(&owner);
    owner.mPos = KzVector3(3.0f, 0.0f, 0.0f);
    ring.addSample();
    EXPECT_EQ(ring.getHead(), 5u);
    EXPECT_EQ(ring.getTail(), 0u);
    KzVector3 p = ring.predictPosition(1.0f);
    EXPECT_FLOAT_EQ(p.x, 3.0f);  // the sample before the tail is the newest itself

    // Moving 1 unit a frame: the ring fills up to six and keeps the newest.
    for (int i = 1; i <= 8; ++i) {
        owner.mPos = KzVector3(3.0f + static_cast<f32>(i), 0.0f, 0.0f);
        ring.addSample();
    }
    // Newest 11, the sample before the oldest 7, five frames' time between
    // the newest and the oldest: 11 + (11 - 7) x t / (5 / 30).
    p = ring.predictPosition(5.0f / 30.0f);
    EXPECT_NEAR(p.x, 15.0f, 1e-3f);
    p = ring.predictPosition(0.0f);
    EXPECT_NEAR(p.x, 11.0f, 1e-5f);
}

TEST(Homing, SpreadTurnTakesItsShareOfTheRemainingTime) {
    chara_test::CharaWorld world;
    chara_test::tEnemy owner;
    chara_test::tEnemy target;
    target.mPos = KzVector3(100.0f * std::sin(0.6f), 0.0f, 100.0f * std::cos(0.6f));
    cHoming homing;
    homing.setOwner(&owner);
    homing.mMode = cHoming::MODE_SPREAD;
    homing.mKind = cHoming::KIND_CHARA;
    homing.mpTarget = &target;
    homing.mRemaining = 1.0f;
    homing.update();
    EXPECT_NEAR(owner.getAngle().y, 0.02f, 1e-5f);

    // After a delay, at most the speed a frame, until the time runs out.
    cHoming delayed;
    delayed.setOwner(&owner);
    owner.setAngleY(0.0f);
    delayed.setTargetChara(&target, 0.1f, 0.05f, 0.2f);
    delayed.update();
    EXPECT_EQ(owner.getAngle().y, 0.0f);
    delayed.update();
    EXPECT_NEAR(owner.getAngle().y, 0.1f, 1e-5f);
    for (int i = 0; i < 10; ++i) delayed.update();
    EXPECT_EQ(delayed.mMode, cHoming::MODE_OFF);
    EXPECT_LT(owner.getAngle().y, 0.6f);
}

TEST(CameraCumber, FadesOutNearTheCameraAndBackInOnlyFarAway) {
    chara_test::CharaWorld world;
    CameraOnViewport0 view;
    chara_test::tEnemy owner;
    KzVector3 aim;
    owner.getAimPoint(&aim);
    cCameraCumberControl fade;
    fade.setup(&owner);
    fade.setEnable(true);
    auto at = [&](f32 distance) { view.camera.mCameraPos = KzVector3(aim.x, aim.y, aim.z + distance); };
    // The character's frame: the model's own transparency back first, the fade last.
    auto frame = [&] {
        fade.restoreAlpha();
        fade.update();
    };

    at(60.0f);
    for (int i = 0; i < 6; ++i) frame();  // 0.2 s
    EXPECT_NEAR(owner.mTransparency, 0.0f, 1e-5f);
    at(85.0f);
    frame();
    EXPECT_EQ(owner.mTransparency, 0.0f);  // between the two distances it stays faded
    at(95.0f);
    frame();
    EXPECT_NEAR(owner.mTransparency, 1.0f / 6.0f, 1e-4f);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_NEAR(owner.mTransparency, 1.0f, 1e-5f);

    fade.setForceHidden(true);  // at any distance
    at(500.0f);
    frame();
    EXPECT_LT(owner.mTransparency, 1.0f);
    fade.setForceVisible(true);
    for (int i = 0; i < 7; ++i) frame();
    EXPECT_NEAR(owner.mTransparency, 1.0f, 1e-5f);
}

TEST(CameraCumber, AimingInFirstPersonUsesTheShorterLengths) {
    chara_test::CharaWorld world;
    CameraOnViewport0 view;
    chara_test::tEnemy owner;
    KzVector3 aim;
    owner.getAimPoint(&aim);
    view.camera.mCameraPos = KzVector3(aim.x, aim.y, aim.z + 50.0f);
    setCharaViewQuery(helperTestView);
    struct {
        s32 type;
        bool followed;
        bool fades;
    } cases[] = {
        {1, true, false},   // aiming: fades only within 35
        {0, true, true},    // normal view: within 70
        {1, false, true},   // a manager that follows nobody counts as the normal view
    };
    for (const auto& c : cases) {
        gHelperView = cCharaViewInfo{c.type, c.followed ? &owner : nullptr, 1.0f};
        owner.mTransparency = 1.0f;
        cCameraCumberControl fade;
        fade.setup(&owner);
        fade.setEnable(true);
        fade.restoreAlpha();
        fade.update();
        EXPECT_EQ(fade.viewIndex(), c.type == 1 && c.followed ? cCameraCumberControl::VIEW_AIM : cCameraCumberControl::VIEW_NORMAL);
        EXPECT_EQ(owner.mTransparency < 1.0f, c.fades) << c.type << " " << c.followed;
    }
    setCharaViewQuery(nullptr);
}

TEST(WaterPlaneEffect, NullOwnerIsRefusedAndActionsAreLookedUp) {
    EXPECT_DEATH(cWaterPlaneEffect water(nullptr), "mOwner is invalid pointer");
    struct {
        u32 status;
        s32 action;
    } cases[] = {{0, 0}, {2, 1}, {3, 2}, {7, 3}, {9, 3}};
    for (const auto& c : cases) EXPECT_EQ(cWaterPlaneEffect::actionOfLowerStatus(c.status), c.action) << c.status;
    cWaterPlaneEffect water;
    EXPECT_EQ(water.setAction(2), 0);
    EXPECT_EQ(water.mBeforeAction, 0);
    EXPECT_EQ(cWaterPlaneEffect::candidate(1, 2), 214u);
}

TEST(CharaControls, EveryCharacterMakesItsControlsByNameWithItselfAsOwner) {
    chara_test::CharaWorld world;
    chara_test::tEnemy chara;
    struct {
        u32 slot;
        const KzDTI* cls;
    } slots[] = {{uCharaBase::COMP_SWITCH_PARTS, &cSwitchParts::DTI},
                 {uCharaBase::COMP_SKIP_MODEL, &cSkipModel::DTI},
                 {uCharaBase::COMP_CAMERA_CUMBER, &cCameraCumberControl::DTI},
                 {uCharaBase::COMP_WATER_PLANE_EFFECT, &cWaterPlaneEffect::DTI},
                 {uCharaBase::COMP_SHADOW, &cShadowControl::DTI},
                 {uCharaBase::COMP_MOVE_ANALYZE, &cMoveAnalyze::DTI}};
    for (const auto& s : slots) {
        KzObject* c = chara.getComponent(s.slot);
        ASSERT_NE(c, nullptr) << s.cls->getName();
        EXPECT_EQ(c->getDTI(), s.cls);
    }
    // An enemy whose draw mode casts shadows is controlled once it may move.
    chara.mDrawMode = 0x208;
    chara.enableMove();
    auto* shadow = static_cast<cShadowControl*>(chara.getComponent(uCharaBase::COMP_SHADOW));
    EXPECT_EQ(shadow->getFlags(), 0x9Eu);
}

}  // namespace
}  // namespace joint_test
