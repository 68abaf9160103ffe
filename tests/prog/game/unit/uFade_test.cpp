#include "prog/game/unit/uFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/scene/uCamera.h"
#include "prog/game/unit/rAttachModelParam.h"
#include "prog/game/unit/sGameUnit.h"
#include "prog/game/unit/uGameCameraModel.h"

namespace {

// Without a main object a move is 1/60 s.
constexpr f32 kFadeFrame = 1.0f / 60.0f;

TEST(FadeTest, OperationsSetSourceTargetAndEnd) {
    using Op = void (*)(uFade&);
    struct Case {
        const char* name;
        u32 current;
        Op op;
        u32 src, dst, after;
        bool end;
    };
    const Case cases[] = {
        {"fade", 0x11223344, [](uFade& f) { f.fade(0x80FF0000, 0x00FF0000, 1, false); }, 0x80FF0000, 0x00FF0000,
         0x80FF0000, false},
        {"fadeTo", 0x40102030, [](uFade& f) { f.fadeTo(0xFF000000, 1, false); }, 0x40102030, 0xFF000000, 0x40102030,
         false},
        {"fadeTo same", 0xFF000000, [](uFade& f) { f.fadeTo(0xFF000000, 1, false); }, 0xFF000000, 0xFF000000,
         0xFF000000, true},
        {"fadeOutColor", 0, [](uFade& f) { f.fadeOutColor(0x7F123456, 1, false); }, 0x00123456, 0xFF123456,
         0x00123456, false},
        {"fadeOutColorFromCurrent", 0x40123456, [](uFade& f) { f.fadeOutColorFromCurrent(1, false); }, 0x40123456,
         0xFF123456, 0x40123456, false},
        {"fadeOutColorFromCurrent opaque", 0xFF123456, [](uFade& f) { f.fadeOutColorFromCurrent(1, false); },
         0xFF123456, 0xFF123456, 0xFF123456, true},
        {"fadeInColorFromCurrent", 0x40123456, [](uFade& f) { f.fadeInColorFromCurrent(1, false); }, 0x40123456,
         0x00123456, 0x40123456, false},
        {"fadeOutWhite", 0x40000000, [](uFade& f) { f.fadeOutWhite(1, false); }, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF,
         false},
        {"fadeOut", 0x40FFFFFF, [](uFade& f) { f.fadeOut(1, false); }, 0x00000000, 0xFF000000, 0x00000000, false},
        {"fadeOutFromCurrent", 0x40FFFFFF, [](uFade& f) { f.fadeOutFromCurrent(1, false); }, 0x40FFFFFF,
         0xFF000000, 0x40FFFFFF, false},
        {"fadeOutFromCurrent black", 0xFF000000, [](uFade& f) { f.fadeOutFromCurrent(1, false); }, 0xFF000000,
         0xFF000000, 0xFF000000, true},
        {"fadeIn", 0x00FFFFFF, [](uFade& f) { f.fadeIn(1, false); }, 0xFF000000, 0x00000000, 0xFF000000, false},
        {"fadeInFromCurrent", 0x80FFFFFF, [](uFade& f) { f.fadeInFromCurrent(1, false); }, 0x80FFFFFF, 0x00000000,
         0x80FFFFFF, false},
    };
    for (const Case& c : cases) {
        uFade fade;
        fade.mCurColor = c.current;
        fade.mIsEnd = true;
        c.op(fade);
        EXPECT_EQ(fade.mSrcColor, c.src) << c.name;
        EXPECT_EQ(fade.mDstColor, c.dst) << c.name;
        EXPECT_EQ(fade.mCurColor, c.after) << c.name;
        EXPECT_TRUE(fade.mIsActive) << c.name;
        EXPECT_EQ(fade.mIsEnd, c.end) << c.name;
    }
}

TEST(FadeTest, ChannelsBlendByTheElapsedShare) {
    uFade fade;
    // A hair under four frames, so that sums of 1/60 cannot fall short.
    fade.fade(0x00204060, 0xFF4020E0, 3.996f * kFadeFrame, false);
    fade.move();
    fade.move();  // half way: d = 128
    EXPECT_EQ(fade.mCurColor, 0x7F3030A0u);
    EXPECT_FALSE(fade.mIsEnd);
    fade.move();
    fade.move();
    EXPECT_EQ(fade.mCurColor, 0xFF4020E0u);
    EXPECT_TRUE(fade.mIsEnd);
    // Opaque at the end: it keeps covering.
    for (int i = 0; i < 3; ++i) fade.move();
    EXPECT_TRUE(fade.mIsActive);
    EXPECT_FALSE(fade.isEnd());
}

TEST(FadeTest, FadeInTurnsItselfOffAndWaitHolds) {
    uFade fade;
    fade.fadeIn(1.998f * kFadeFrame, true);
    for (int i = 0; i < 5; ++i) fade.move();
    EXPECT_EQ(fade.mCurColor, 0xFF000000u);  // held at the source
    fade.mIsWait = false;
    fade.move();
    fade.move();
    EXPECT_EQ(fade.mCurColor, 0x00000000u);
    EXPECT_TRUE(fade.mIsEnd);
    EXPECT_TRUE(fade.mIsActive);
    fade.move();  // the next move ends it
    EXPECT_FALSE(fade.mIsActive);
    EXPECT_TRUE(fade.isEnd());
    // A time of 0 arrives on the first move.
    fade.fadeOut(0.0f, false);
    fade.move();
    EXPECT_EQ(fade.mCurColor, 0xFF000000u);
    EXPECT_TRUE(fade.mIsEnd);
}

TEST(FadeManagerTest, KindsQueriesAndTheFixedMainFade) {
    sGameUnit units;
    auto* manager = new sFadeManager;
    uFade* fade = manager->getMainFade();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->getMoveLine(), 29u);
    EXPECT_EQ(fade->getDrawView(), 0xFu);
    EXPECT_TRUE(fade->isFix());

    // Kind 1 does nothing and answers true.
    manager->fadeOut(1.0f, sFadeManager::KIND_NONE);
    EXPECT_FALSE(fade->mIsActive);
    for (auto query : {&sFadeManager::isFadeComplete, &sFadeManager::isFadeEnd, &sFadeManager::isFadingIn,
                       &sFadeManager::isFadingInWhite, &sFadeManager::isFadingOut}) {
        EXPECT_TRUE((manager->*query)(sFadeManager::KIND_NONE));
    }
    struct Case {
        void (*op)(sFadeManager&, u32);
        bool in, inWhite, out;
    };
    const Case cases[] = {
        {[](sFadeManager& m, u32 k) { m.fadeOut(1, k); }, false, false, true},
        {[](sFadeManager& m, u32 k) { m.fadeIn(1, k); }, true, false, false},
        {[](sFadeManager& m, u32 k) { m.fadeOutWhite(1, k); }, false, false, true},
        {[](sFadeManager& m, u32 k) { m.fadeInColorFromCurrent(1, k); }, false, true, false},
    };
    for (u32 kind : {0u, 2u}) {
        for (const Case& c : cases) {
            c.op(*manager, kind);
            EXPECT_EQ(manager->isFadingIn(kind), c.in);
            EXPECT_EQ(manager->isFadingInWhite(kind), c.inWhite);
            EXPECT_EQ(manager->isFadingOut(kind), c.out);
            EXPECT_FALSE(manager->isFadeEnd(kind));
        }
        manager->stop(kind);
        EXPECT_TRUE(manager->isFadeEnd(kind));
    }
    // Already opaque black: complete in the same frame.
    manager->fadeOut(0.0f, 0);
    fade->move();
    manager->fadeOutFromCurrent(1.0f, 2);
    EXPECT_TRUE(manager->isFadeComplete(0));
    manager->setPriority(7, 0);
    EXPECT_EQ(fade->mPriority, 7);
    manager->resetPriority(2);
    EXPECT_EQ(fade->mPriority, 134215000);

    units.killAll();
    EXPECT_EQ(fade->getState(), cUnit::STATE_NEW);
    delete manager;
    EXPECT_EQ(fade->getState(), cUnit::STATE_KILL);
}

std::vector<uint8_t> ampBytes(uint32_t magic, uint32_t version) {
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto putF = [&put](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put(v);
    };
    put(magic);
    put(version);
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.1f, 0.2f, 0.3f, 0.0f}) putF(f);
    put(2);
    put(7);
    put(1);
    put(0);
    return b;
}

TEST(AttachModelParamTest, LoadKeepsDefaultsOnBadFiles) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<uint8_t> shortFile = ampBytes(0x00706D61, 0x100);
    shortFile.pop_back();
    const Case cases[] = {
        {"good", ampBytes(0x00706D61, 0x100), true},
        {"any version", ampBytes(0x00706D61, 0x999), true},
        {"bad magic", ampBytes(0x00706D62, 0x100), false},
        {"short", shortFile, false},
    };
    for (const Case& c : cases) {
        rAttachModelParam param;
        std::vector<uint8_t> bytes = c.bytes;
        KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        EXPECT_EQ(param.load(&in), c.ok) << c.name;
        EXPECT_EQ(param.mData.mParentNo, c.ok ? 7 : -1) << c.name;
        EXPECT_EQ(param.mData.mParentFlags, c.ok ? 1u : 3u) << c.name;
        EXPECT_EQ(param.mData.mScale.x, c.ok ? 0.5f : 1.0f) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(param.mData.mPos.y, 2.0f);
        EXPECT_EQ(param.mData.mOrder, 2);
        // Saved back with version 0x100.
        KzMemoryStream out(128, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
        ASSERT_TRUE(param.save(&out));
        const std::vector<uint8_t> expected = ampBytes(0x00706D61, 0x100);
        ASSERT_EQ(out.tell(), expected.size());
        EXPECT_EQ(std::memcmp(out.getBuffer(), expected.data(), expected.size()), 0);
        param.unload();
        EXPECT_EQ(param.mData.mParentNo, -1);
    }
}

class uFadeTestCamera : public uCamera {
public:
    void getView(KzMatrix* out) override { *out = KzMatrix::identity(); }
    void getProjection(KzMatrix* out) override { *out = KzMatrix::identity(); }
};

TEST(GameCameraModelTest, LocalPlacementFollowsTheCamera) {
    uFadeTestCamera camera;
    camera.mCameraPos = KzVector3(0.0f, 5.0f, 0.0f, 0.0f);
    struct Case {
        KzVector3 target;
        float x, y, z;  // where the local offset (0, 0, 2) lands
    };
    const Case cases[] = {
        {KzVector3(0.0f, 5.0f, 10.0f, 0.0f), 0.0f, 5.0f, 2.0f},
        {KzVector3(10.0f, 5.0f, 0.0f, 0.0f), 2.0f, 5.0f, 0.0f},
        {KzVector3(0.0f, 15.0f, 10.0f, 0.0f), 0.0f, 5.0f + std::sqrt(2.0f), std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        camera.mTargetPos = c.target;
        uGameCameraModel model;
        model.mpCamera = &camera;
        model.mPos = KzVector3(0.0f, 0.0f, 2.0f, 0.0f);
        model.updateLocalMatrix();
        EXPECT_NEAR(model.getLocalMatrix().m[3][0], c.x, 1e-5f);
        EXPECT_NEAR(model.getLocalMatrix().m[3][1], c.y, 1e-5f);
        EXPECT_NEAR(model.getLocalMatrix().m[3][2], c.z, 1e-5f);
    }
}

}  // namespace
