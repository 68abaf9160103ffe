#include "engine/app/sMouse.h"

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "engine/app/sApp.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/sRender.h"
#include "platform/win32/Win32.h"

namespace dh = dinput::headless;

namespace {

// A mouse whose render system shows the picture over the whole client area
// of a 1920 x 1080 window in screen units of 1280 x 720.
class PictureMouse : public sMouse {
public:
    bool haveArea = true;
    RenderArea area{{0, 0, 1920, 1080}, 1280, 720, 1920, 1080, false};

protected:
    bool getRenderArea(RenderArea* out) override {
        if (haveArea) *out = area;
        return haveArea;
    }
};

class MouseTest : public inputtest::InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        win32::headless::setScreenSize(3840, 2160);  // room for the whole window
        KzRegistry::instance().writeString("DISPLAY", "Resolution", "1920x1080");
        app = new sApp;
        app->registerWindowClass(L"QuenvarMouseTest", nullptr, 0);
        ASSERT_TRUE(app->createWindow(L"mouse", L"QuenvarMouseTest", nullptr, SW_SHOWNORMAL, {}));
        app->setActive(true);
        mouse = new PictureMouse;
    }
    void TearDown() override {
        delete mouse;
        delete app;
        ClipCursor(nullptr);
        win32::headless::setScreenSize(1920, 1080);
        InputFixture::TearDown();
    }
    // Puts the pointer at a point of the client area.
    void pointAt(LONG x, LONG y) {
        POINT p{x, y};
        ClientToScreen(app->getMainWindow(), &p);
        ClipCursor(nullptr);
        SetCursorPos(p.x, p.y);
    }
    void frame(u64 ms) {
        at(ms);
        mouse->move();
    }
    // The system cursor's display count after the UI thread has served the
    // mailbox.
    int shown() {
        app->serveRequest();
        const int count = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        return count;
    }

    sApp* app = nullptr;
    PictureMouse* mouse = nullptr;
};

}  // namespace

TEST(MouseScreenUnits, ScaledFromThePictureAndClientCoordinatesWithoutOne) {
    struct Case {
        RECT present;
        RECT client;
        POINT p;
        s32 x, y;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {960, 540}, 640, 360},
        {{160, 0, 1760, 1080}, {0, 0, 1920, 1080}, {160, 1080}, 0, 720},  // letterboxed picture
        {{160, 0, 1760, 1080}, {0, 0, 1920, 1080}, {100, 10}, -48, 6},    // left of the picture
        {{0, 0, 0, 0}, {0, 0, 1920, 1080}, {12, 34}, 12, 34},               // no picture
        {{0, 0, 1920, 1080}, {0, 0, 0, 0}, {12, 34}, 12, 34},               // minimised
    };
    for (const Case& c : cases) {
        sMouse::RenderArea area{c.present, 1280, 720, 1920, 1080, false};
        s32 x = 0, y = 0;
        sMouse::toScreenUnits(c.p, area, c.client, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(MouseClip, PictureSizeCentredInTheClientArea) {
    const RECT client{0, 0, 1920, 1200};
    sMouse::RenderArea area{{0, 60, 1920, 1140}, 1280, 720, 1920, 1200, false};
    const RECT whole = sMouse::clipRect(sMouse::CLIP_CLIENT, client, &area);
    EXPECT_EQ(whole.bottom, 1200);
    const RECT picture = sMouse::clipRect(sMouse::CLIP_PICTURE, client, &area);
    EXPECT_EQ(picture.left, 0);
    EXPECT_EQ(picture.top, 60);
    EXPECT_EQ(picture.right, 1920);
    EXPECT_EQ(picture.bottom, 1140);
    area.present = RECT{0, 0, 4000, 4000};  // larger than the client: the client's size
    const RECT cut = sMouse::clipRect(sMouse::CLIP_PICTURE, client, &area);
    EXPECT_EQ(cut.right - cut.left, 1920);
    EXPECT_EQ(cut.bottom - cut.top, 1200);
}

TEST_F(MouseTest, TheCursorReadsInScreenUnits) {
    pointAt(960, 540);
    frame(1010);
    EXPECT_EQ(mouse->mState.x, 640);
    EXPECT_EQ(mouse->mState.y, 360);
    mouse->haveArea = false;  // no render system: client coordinates
    frame(1020);
    EXPECT_EQ(mouse->mState.x, 960);
}

TEST_F(MouseTest, TheSystemCursorShowsOnlyOutsideTheClientArea) {
    // The flag is only ever set here; the game mouse clears it after each frame.
    auto gameFrame = [&](u64 ms) {
        frame(ms);
        const u8 outside = mouse->mState.outside;
        mouse->mState.outside = 0;
        return outside;
    };
    const int start = shown();
    gameFrame(1010);  // the record starts outside
    pointAt(960, 540);
    EXPECT_EQ(gameFrame(1020), 0);  // inside: hidden once
    EXPECT_EQ(shown(), start - 1);
    pointAt(1920, 1080);  // the right and bottom edges are inside
    EXPECT_EQ(gameFrame(1030), 0);
    EXPECT_EQ(shown(), start - 1);
    pointAt(1921, 500);
    EXPECT_EQ(gameFrame(1040), 1);
    EXPECT_EQ(shown(), start);
    gameFrame(1050);  // still outside: no second request
    EXPECT_EQ(shown(), start);
}

TEST_F(MouseTest, MotionIsScaledAndDroppedOnceAfterAFocusChange) {
    struct Case {
        f32 speed;
        LONG counts;
        s32 expected;
    };
    u64 t = 1000;
    for (const Case& c : {Case{2.0f, 3, 6}, Case{0.5f, -1, 0}, Case{0.5f, -3, -1}, Case{8.0f, 0x7FFFFFFF, 0x7FFFFFFF}}) {
        mouse->mBaseSpeed = c.speed;
        dh::moveMouse(c.counts, c.counts, c.counts);
        frame(t += 10);
        EXPECT_EQ(mouse->mState.dx, c.expected) << c.speed << " " << c.counts;
        EXPECT_EQ(mouse->mState.wheel, c.expected);
    }
    mouse->mBaseSpeed = 1.0f;
    mouse->setDiscard();
    dh::moveMouse(5, 5, 0);
    dh::setMouseButton(0, true);
    frame(t += 10);
    EXPECT_EQ(mouse->mState.dx, 0);
    EXPECT_EQ(mouse->mState.pressed, 0u);
    EXPECT_EQ(mouse->mState.held, 1u);  // the button itself is held
    dh::moveMouse(5, 0, 0);
    frame(t += 10);
    EXPECT_EQ(mouse->mState.dx, 5);
}

TEST_F(MouseTest, ButtonsRepeatLikeKeys) {
    dh::setMouseButton(1, true);
    std::vector<u64> repeated;
    for (u64 t = 1010; t <= 1620; t += 10) {
        frame(t);
        if (mouse->mState.repeat & 0x2) repeated.push_back(t - 1010);
        if (t == 1010) {
            EXPECT_EQ(mouse->mState.pressed, 0x2u);
        }
        if (t == 1020) {
            EXPECT_EQ(mouse->mState.pressed, 0u);
        }
    }
    EXPECT_EQ(repeated, (std::vector<u64>{0, 500, 600}));
    dh::setMouseButton(1, false);
    frame(1630);
    EXPECT_EQ(mouse->mState.released, 0x2u);
    // An inactive window reads no buttons.
    dh::setMouseButton(0, true);
    app->setActive(false);
    frame(1640);
    EXPECT_EQ(mouse->mState.held, 0u);
}

TEST_F(MouseTest, TheCursorIsClippedWhileActiveAndFreedWhileTheCaptionIsDragged) {
    RECT clip;
    frame(1010);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, GetSystemMetrics(SM_CXSCREEN));  // the base mouse does not clip
    mouse->mState.clipEnabled = 1;
    mouse->mClipMode = sMouse::CLIP_PICTURE;
    mouse->area.present = RECT{0, 0, 1280, 720};
    frame(1020);
    GetClipCursor(&clip);
    POINT origin{0, 0};
    ClientToScreen(app->getMainWindow(), &origin);
    EXPECT_EQ(clip.left, origin.x + 320);
    EXPECT_EQ(clip.top, origin.y + 180);
    EXPECT_EQ(clip.right - clip.left, 1280);
    SendMessageA(app->getMainWindow(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), 0);
    frame(1030);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, GetSystemMetrics(SM_CXSCREEN));
    SendMessageA(app->getMainWindow(), WM_NCHITTEST, 0, 0);
    frame(1040);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, 1280);
}

TEST_F(MouseTest, BaseSpeedIsASettingsItem) {
    const s32 index = app->findItem("MouseBaseSpeed", sApp::SECTION_GAME);
    ASSERT_GE(index, 0);
    app->getItem(index)->fromString("3.5");
    EXPECT_FLOAT_EQ(mouse->mBaseSpeed, 3.5f);
    app->getItem(index)->setFloat(20.0f);  // outside 0.1 .. 8
    EXPECT_FLOAT_EQ(mouse->mBaseSpeed, 3.5f);
}

namespace {

// The mouse's own look at the render system.
class AreaMouse : public PictureMouse {
public:
    bool area(RenderArea* out) { return sMouse::getRenderArea(out); }
};

}  // namespace

TEST_F(MouseTest, RenderAreaFollowsTheRenderSystemsDisplayChanges) {
    delete mouse;
    auto* areaMouse = new AreaMouse;
    mouse = areaMouse;
    sMouse::RenderArea area{};
    EXPECT_FALSE(areaMouse->area(&area));  // no render system

    // Without a host the render system makes no device, but its display
    // changes are recorded all the same.
    sRender render;
    const u32 size[2] = {1280, 1024};
    render.applyDisplayMode(true, size, false);
    ASSERT_TRUE(areaMouse->area(&area));
    EXPECT_TRUE(area.fullScreen);
    EXPECT_EQ(area.backBufferWidth, 1280);
    EXPECT_EQ(area.backBufferHeight, 1024);
    EXPECT_EQ(area.screenHeight, 1024);

    render.setAspect(2);
    render.setFullScreen(false);
    ASSERT_TRUE(areaMouse->area(&area));
    EXPECT_FALSE(area.fullScreen);
    EXPECT_EQ(area.screenWidth, 1280);
    EXPECT_EQ(area.screenHeight, 720);
}
