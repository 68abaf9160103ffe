#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/scene/rCameraList.h"
#include "engine/scene/uCamera.h"
#include "engine/scene/uFreeCamera.h"
#include "engine/scene/uMotionCamera.h"
#include "engine/unit/uCoord.h"

namespace {

constexpr f32 kUnitDegrees = 0.017453292f;

// Builds small camera lists byte by byte.
struct LcmBuilder {
    std::vector<u8> bytes;
    void u8at(u32 at, u8 v) {
        if (bytes.size() < at + 1) bytes.resize(at + 1);
        bytes[at] = v;
    }
    void u16at(u32 at, u16 v) {
        u8at(at, static_cast<u8>(v));
        u8at(at + 1, static_cast<u8>(v >> 8));
    }
    void u32at(u32 at, u32 v) {
        for (u32 i = 0; i < 4; ++i) u8at(at + i, static_cast<u8>(v >> (8 * i)));
    }
    void f32at(u32 at, f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        u32at(at, bits);
    }
    // Header with `entries` slots.
    void header(u16 version, u16 entries) {
        bytes.assign(8 + 4 * entries, 0);
        u32at(0, rCameraList::TAG);
        u16at(4, version);
        u16at(6, entries);
    }
    // Appends a cut of `frames` frames in slot `slot`; returns its offset.
    u32 cut(u32 slot, u32 frames, u32 fovKind = 0) {
        const u32 at = static_cast<u32>(bytes.size());
        u8at(at + rCameraList::ENTRY_SIZE - 1, 0);
        u32at(at + 16, frames);
        u32at(at + 20, fovKind);
        u32at(8 + 4 * slot, at);
        return at;
    }
    // Appends a track (frame, values...) and points the cut's track at it.
    void track(u32 entry, u32 track, u32 width, const std::vector<std::vector<f32>>& keys) {
        const u32 at = static_cast<u32>(bytes.size());
        u32at(at, static_cast<u32>(keys.size()));
        u32at(at + 4, width);
        u32 p = at + 8;
        for (const auto& key : keys) {
            for (f32 v : key) {
                f32at(p, v);
                p += 4;
            }
        }
        u32at(entry + rCameraList::TRACK_POSITION[track], at);
    }
    bool load(rCameraList& list) {
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        return list.load(&stream);
    }
};

TEST(CameraList, LoadsEntriesAndRefusesMalformedFiles) {
    {
        LcmBuilder b;
        b.header(4, 0);
        rCameraList list;
        EXPECT_TRUE(b.load(list));
        EXPECT_EQ(list.getEntryCount(), 0u);
        EXPECT_EQ(list.getEntry(0), nullptr);
    }
    {
        // Slot 0 empty, slot 1 a cut whose eye track is present and the rest absent.
        LcmBuilder b;
        b.header(4, 2);
        const u32 entry = b.cut(1, 30, 1);
        b.track(entry, rCameraList::TRACK_EYE, 3, {{0, 1, 2, 3}});
        rCameraList list;
        ASSERT_TRUE(b.load(list));
        EXPECT_EQ(list.getEntry(0), nullptr);
        ASSERT_NE(list.getEntry(1), nullptr);
        EXPECT_EQ(list.getFrameCount(1), 30u);
        EXPECT_EQ(list.getFovKind(1), 1u);
        EXPECT_NE(list.getTrackOffset(1, rCameraList::TRACK_EYE), 0u);
        EXPECT_EQ(list.getTrackOffset(1, rCameraList::TRACK_TARGET), 0u);
    }
    struct Bad {
        const char* what;
        void (*spoil)(LcmBuilder&, u32 entry);
    };
    const Bad bad[] = {
        {"version 3", [](LcmBuilder& b, u32) { b.u16at(4, 3); }},
        {"version 5", [](LcmBuilder& b, u32) { b.u16at(4, 5); }},
        {"wrong tag", [](LcmBuilder& b, u32) { b.u8at(0, 'X'); }},
        {"count past the file", [](LcmBuilder& b, u32) { b.u16at(6, 500); }},
        {"entry leaves the file", [](LcmBuilder& b, u32) { b.u32at(8, static_cast<u32>(b.bytes.size()) - 100); }},
        {"key data past the file",
         [](LcmBuilder& b, u32 entry) { b.u32at(entry + rCameraList::TRACK_POSITION[2], 1u << 30); }},
        {"keys longer than the file", [](LcmBuilder& b, u32 entry) {
             const u32 track = entry + rCameraList::ENTRY_SIZE;
             b.u32at(track, 0x40000000);
         }},
    };
    for (const Bad& c : bad) {
        LcmBuilder b;
        b.header(4, 1);
        const u32 entry = b.cut(0, 10);
        b.track(entry, rCameraList::TRACK_FOV, 1, {{0, 40}, {9, 50}});
        c.spoil(b, entry);
        rCameraList list;
        EXPECT_FALSE(b.load(list)) << c.what;
        EXPECT_EQ(list.getEntryCount(), 0u) << c.what;
    }
}

class uPlainCamera : public uCamera {
public:
    void getView(KzMatrix* out) override { out->setLookAtRH(mCameraPos, mTargetPos, mCameraUp); }
    void getProjection(KzMatrix* out) override { out->setIdentity(); }
};

TEST(CameraUnit, EyeTargetAndShift) {
    uPlainCamera camera;
    camera.mCameraPos = {10, 20, 30, 0};
    camera.mTargetPos = {10, 20, 130, 0};
    KzVector3 eye, target;
    camera.getEyePosition(&eye);
    camera.getTargetPosition(&target);
    EXPECT_NEAR(eye.x, 10, 1e-3);
    EXPECT_NEAR(eye.y, 20, 1e-3);
    EXPECT_NEAR(eye.z, 30, 1e-3);
    EXPECT_FLOAT_EQ(eye.w, 1.0f);
    EXPECT_NEAR(target.z, 130, 1e-3);
    EXPECT_FLOAT_EQ(target.w, 0.0f);
    const KzVector3 shift{1, 2, 3, 0};
    camera.shiftPosition(&shift, 0);
    EXPECT_FLOAT_EQ(camera.mCameraPos.x, 11);
    EXPECT_FLOAT_EQ(camera.mTargetPos.z, 133);
}

uFreeCamera::PadState gFreeCameraPad;
bool readTestPad(s32 pad, uFreeCamera::PadState* out) {
    if (pad != 1) return false;
    *out = gFreeCameraPad;
    return true;
}

struct FreeCameraFixture : ::testing::Test {
    void SetUp() override {
        uFreeCamera::setPadReader(&readTestPad);
        gFreeCameraPad = {};
        camera.mCameraPos = {0, 0, 0, 0};
        camera.mTargetPos = {0, 0, 100, 0};
        camera.mControlPad = 1;
        camera.mPadControl = true;
    }
    void TearDown() override { uFreeCamera::setPadReader(nullptr); }
    uFreeCamera camera;
};

TEST_F(FreeCameraFixture, PanSpeedAndZoomStop) {
    gFreeCameraPad.lx = 32767;  // 4 steps
    camera.move();
    const f32 base = std::fabs(camera.mCameraPos.x);
    EXPECT_NEAR(base, 8.0f, 1e-3);  // 4 steps x 2
    gFreeCameraPad.on = 0x100 | 0x200;
    const f32 before = camera.mCameraPos.x;
    camera.move();
    EXPECT_NEAR(std::fabs(camera.mCameraPos.x - before), 16 * base, 1e-2);

    // Zoom in hard: the eye stops at twice the near plane.
    gFreeCameraPad = {};
    gFreeCameraPad.on = 0x400;
    gFreeCameraPad.ly = 32767;
    for (int i = 0; i < 10; ++i) camera.move();
    EXPECT_NEAR((camera.mTargetPos - camera.mCameraPos).length(), 2 * camera.mNearPlane, 1e-2);
}

TEST_F(FreeCameraFixture, UnsteeredCameraStillFollowsItsParent) {
    uCoord parent;
    parent.setState(cUnit::STATE_ACTIVE);
    parent.mPos = {500, 0, 0, 0};
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    camera.mpParent = &parent;
    camera.mPadControl = false;
    gFreeCameraPad.lx = 32767;
    camera.move();
    EXPECT_FLOAT_EQ(camera.mCameraPos.x, 0.0f);
    KzVector3 eye;
    camera.getEyePosition(&eye);
    EXPECT_NEAR(eye.x, 500, 1e-2);
    // A parent carries the eye: the world shift leaves it alone.
    const KzVector3 shift{7, 0, 0, 0};
    camera.shiftPosition(&shift, 0);
    EXPECT_FLOAT_EQ(camera.mCameraPos.x, 0.0f);
    EXPECT_FLOAT_EQ(camera.mTargetPos.x, 7.0f);  // no target of its own: it shifts
    parent.setState(cUnit::STATE_KILL);
    camera.move();
    EXPECT_EQ(camera.mpParent, nullptr);
}

struct MotionCameraFixture : ::testing::Test {
    void SetUp() override {
        b.header(4, 2);
        const u32 first = b.cut(0, 100, 0);
        b.track(first, rCameraList::TRACK_EYE, 3, {{0, 0, 0, 0}, {99, 99, 0, 0}});
        b.track(first, rCameraList::TRACK_TARGET, 3, {{0, 0, 0, 100}});
        b.track(first, rCameraList::TRACK_FOV, 1, {{0, 30}, {99, 60}});
        b.cut(1, 10, 1);
        list = new rCameraList();
        ASSERT_TRUE(b.load(*list));
        camera.setResource(list);
        list->release();
    }
    LcmBuilder b;
    rCameraList* list = nullptr;
    uMotionCamera camera;
};

TEST_F(MotionCameraFixture, PlaysHoldsAndLoops) {
    for (int i = 0; i < 99; ++i) camera.move();
    EXPECT_FLOAT_EQ(camera.mFrame, 99.0f);
    EXPECT_NEAR(camera.mCameraPos.x, 98.0f, 1e-3);  // sampled before the step
    camera.move();
    EXPECT_FLOAT_EQ(camera.mFrame, 99.0f);
    EXPECT_NEAR(camera.mCameraPos.x, 99.0f, 1e-3);
    EXPECT_NEAR(camera.mFov, 60.0f, 1e-3);
    EXPECT_EQ(camera.getCutFrameCount(), 100.0f);

    // Looping over the last cut steps back to cut 0; with cut repeat it stays.
    camera.mRepeat = true;
    camera.mCut = 1;
    camera.mFrame = 8.5f;
    camera.move();
    EXPECT_EQ(camera.mCut, 0u);
    EXPECT_FLOAT_EQ(camera.mFrame, 0.0f);
    camera.mCutRepeat = true;
    camera.mFrame = 98.5f;
    camera.move();
    EXPECT_EQ(camera.mCut, 0u);
    EXPECT_FLOAT_EQ(camera.mFrame, 0.0f);
}

TEST_F(MotionCameraFixture, MissingOneFrameAndEmptyCutsLeaveTheCamera) {
    LcmBuilder other;
    other.header(4, 3);
    other.cut(0, 1);
    other.cut(1, 0);
    rCameraList* cuts = new rCameraList();
    ASSERT_TRUE(other.load(*cuts));
    camera.setResource(cuts);
    cuts->release();
    camera.mCameraPos = {1, 2, 3, 0};
    for (u32 cut : {0u, 1u, 2u, 9u}) {
        camera.mCut = cut;
        camera.mFrame = 0.0f;
        camera.move();
        EXPECT_FLOAT_EQ(camera.mFrame, 0.0f) << cut;
        EXPECT_FLOAT_EQ(camera.mCameraPos.x, 1.0f) << cut;
        EXPECT_EQ(camera.getCutFrameCount(), cut == 0 ? 1.0f : 0.0f) << cut;
    }
}

TEST_F(MotionCameraFixture, ZoomRollAndTrackLink) {
    camera.mFov = 40.0f;
    camera.mZoom = -50.0f;
    KzMatrix projection;
    camera.getProjection(&projection);
    EXPECT_NEAR(projection.m[1][1], 1.0f / std::tan(0.01f * kUnitDegrees * 0.5f), 10.0f);

    camera.mCameraPos = {0, 0, 0, 0};
    camera.mTargetPos = {0, 0, 100, 0};
    camera.mCameraUp = {0, 1, 0, 0};
    KzMatrix plain, rolled;
    camera.getView(&plain);
    camera.mRoll = 180.0f;
    camera.getView(&rolled);
    // Upside down: the up axis is turned over, the line of sight kept.
    EXPECT_NEAR(rolled.m[1][1], -plain.m[1][1], 1e-4);
    EXPECT_NEAR(rolled.m[2][2], plain.m[2][2], 1e-4);

    camera.mTrackLink = true;
    camera.mTrackPos = {1, 2, 3, 0};
    camera.setResource(nullptr);
    camera.move();
    EXPECT_FLOAT_EQ(camera.mTrackTarget.y, 2.0f);
}

}  // namespace
