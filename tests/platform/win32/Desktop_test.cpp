#include "platform/win32/Desktop.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Kernel.h"
#include "platform/win32/Window.h"

namespace {

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { win32::headless::resetUserSettings(); }
    void TearDown() override {
        win32::headless::resetUserSettings();
        ClipCursor(nullptr);
    }
};

// Capture, switch off and restore the accessibility shortcuts the way the
// keyboard handling does.
TEST_F(DesktopTest, AccessibilityRecordsRoundTripAndCheckTheirSize) {
    STICKYKEYS sticky{sizeof(STICKYKEYS), 0};
    TOGGLEKEYS toggle{sizeof(TOGGLEKEYS), 0};
    FILTERKEYS filter{sizeof(FILTERKEYS), 0, 0, 0, 0, 0};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(sticky), &sticky, 0));
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof(toggle), &toggle, 0));
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof(filter), &filter, 0));
    EXPECT_TRUE(sticky.dwFlags & SKF_HOTKEYACTIVE);
    EXPECT_EQ(filter.iWaitMSec, 1000u);

    STICKYKEYS off = sticky;
    off.dwFlags &= ~(SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY);
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(off), &off, 0));
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETMOUSETRAILS, 0, nullptr, 0));
    STICKYKEYS now{sizeof(STICKYKEYS), 0};
    SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(now), &now, 0);
    EXPECT_EQ(now.dwFlags, off.dwFlags);
    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(sticky), &sticky, 0);
    SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(now), &now, 0);
    EXPECT_EQ(now.dwFlags, sticky.dwFlags);

    STICKYKEYS wrong{4, 0};
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(wrong), &wrong, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SystemParametersInfoA(SPI_SETFILTERKEYS, 8, &filter, 0));

    int trails = -1;
    SystemParametersInfoA(SPI_SETMOUSETRAILS, 7, nullptr, 0);
    SystemParametersInfoA(SPI_GETMOUSETRAILS, 0, &trails, 0);
    EXPECT_EQ(trails, 7);
    BOOL saver = TRUE;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_FALSE(saver);
}

TEST_F(DesktopTest, ClippedCursorStaysInsideAndNullFreesIt) {
    RECT clip{100, 100, 200, 150};
    ClipCursor(&clip);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_GE(p.x, 100);
    EXPECT_LT(p.x, 200);
    SetCursorPos(500, 10);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 100);
    ClipCursor(nullptr);
    SetCursorPos(500, 10);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 500);

    RECT outside{-50, -50, 5000, 40};
    ClipCursor(&outside);
    RECT got{};
    GetClipCursor(&got);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(got.bottom, 40);
}

TEST_F(DesktopTest, ShowCursorCountsCalls) {
    int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);
}

TEST_F(DesktopTest, HotKeyChordsAreUniqueOnTheDesktop) {
    EXPECT_TRUE(RegisterHotKey(nullptr, 5787, 0, VK_SNAPSHOT));
    EXPECT_TRUE(RegisterHotKey(nullptr, 10158, MOD_ALT, VK_SNAPSHOT));
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_ALT, VK_SNAPSHOT));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    EXPECT_TRUE(win32::headless::isHotKeyRegistered(0, VK_SNAPSHOT));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 5787));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 10158));
    EXPECT_FALSE(UnregisterHotKey(nullptr, 10158));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    EXPECT_FALSE(win32::headless::isHotKeyRegistered(MOD_ALT, VK_SNAPSHOT));
    EXPECT_FALSE(RegisterHotKey(reinterpret_cast<HWND>(0x999), 1, 0, VK_F4));
}

TEST_F(DesktopTest, MessageBoxWritesCaptionAndTextToStandardError) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "ERR02 : Could not use SSE2 instructions.", "Fatal error.", MB_OK), IDOK);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Fatal error.\nERR02 : Could not use SSE2 instructions.\n");

    std::string seen;
    win32::headless::setMessageBoxHook([&](HWND, const char* text, const char* caption, UINT) {
        seen = std::string(caption) + "|" + text;
        return 7;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "body", "error ", MB_OK), 7);
    EXPECT_EQ(seen, "error |body");
    win32::headless::setMessageBoxHook(nullptr);
}

}  // namespace
