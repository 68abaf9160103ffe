#include "engine/app/sKeyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "InputTestSupport.h"
#include "engine/core/KzPropertyList.h"
#include "platform/win32/Desktop.h"

namespace dh = dinput::headless;

namespace {

constexpr BYTE kScanW = 0x11;
constexpr BYTE kScanLeftShift = 0x2A;
constexpr BYTE kScanGrave = 0x29;  // not in the list

class KeyboardTest : public inputtest::InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        win32::headless::resetUserSettings();
    }
    void TearDown() override {
        delete kb;
        win32::headless::resetUserSettings();
        InputFixture::TearDown();
    }
    sKeyboard* create() {
        delete kb;
        kb = new sKeyboard;
        return kb;
    }
    void frame(u64 ms) {
        at(ms);
        kb->move();
    }
    bool held(u32 vk) const { return sKeyboard::test(kb->mHeld, vk); }

    sKeyboard* kb = nullptr;
};

}  // namespace

TEST_F(KeyboardTest, AHeldKeyIsPressedOnceAndRepeatsAtThePressAfterHalfASecondAndEveryTenth) {
    create();
    EXPECT_EQ(sKeyboard::getInstance(), kb);
    EXPECT_TRUE(kb->hasDevice());
    frame(1000);
    dh::setKey(kScanW, true);
    std::vector<u64> pressed, repeated;
    for (u64 t = 1010; t <= 1810; t += 10) {
        frame(t);
        if (sKeyboard::test(kb->mPressed, 'W')) pressed.push_back(t - 1010);
        if (sKeyboard::test(kb->mRepeat, 'W')) repeated.push_back(t - 1010);
    }
    EXPECT_EQ(pressed, (std::vector<u64>{0}));
    EXPECT_EQ(repeated, (std::vector<u64>{0, 500, 600, 700, 800}));
    dh::setKey(kScanW, false);
    frame(1820);
    EXPECT_TRUE(sKeyboard::test(kb->mReleased, 'W'));
    EXPECT_TRUE(sKeyboard::test(kb->mChanged, 'W'));
    EXPECT_TRUE(sKeyboard::test(kb->mPrevious, 'W'));
    EXPECT_FALSE(held('W'));
    dh::setKey(kScanW, true);  // a new press starts the repeat over
    frame(1830);
    EXPECT_TRUE(sKeyboard::test(kb->mRepeat, 'W'));
    frame(1840);
    EXPECT_FALSE(sKeyboard::test(kb->mRepeat, 'W'));
}

TEST_F(KeyboardTest, ScanCodesModifiersAndTheDesktopFallback) {
    create();
    EXPECT_EQ(kb->getVirtualKey(0x01), 0x1B);
    EXPECT_EQ(kb->getVirtualKey(0xDF), 0x5F);
    EXPECT_EQ(kb->getVirtualKey(0x0D), 0);
    dh::setKey(kScanLeftShift, true);
    dh::setKey(0xB8, true);  // right Alt
    dh::setKey(kScanGrave, true);
    input::headless::setAsyncKey(0xC0, true);  // the same key as the desktop sees it
    input::headless::setAsyncKey(0x02, true);  // right mouse button
    frame(1010);
    EXPECT_TRUE(held(0xA0));
    EXPECT_TRUE(held(0x10));
    EXPECT_TRUE(held(0xA5));
    EXPECT_TRUE(held(0x12));
    EXPECT_FALSE(held(0x11));
    EXPECT_FALSE(held(0xC0));  // unknown scan code: no key through the device
    EXPECT_TRUE(held(0x02));   // mouse buttons come from the desktop

    // Without a keyboard device every key comes from the desktop.
    dh::setSystemDevicePresent(dh::KEYBOARD, false);
    create();
    EXPECT_FALSE(kb->hasDevice());
    input::headless::setAsyncKey(0xA3, true);
    frame(1020);
    EXPECT_TRUE(held(0xC0));
    EXPECT_TRUE(held(0x11));
    EXPECT_FALSE(held(0xA0));
}

TEST_F(KeyboardTest, AnInactiveKeyboardReleasesEveryKeyOnce) {
    create();
    dh::setKey(kScanW, true);
    frame(1010);
    kb->mActive = false;
    frame(1020);
    EXPECT_TRUE(sKeyboard::test(kb->mReleased, 'W'));
    frame(1030);
    EXPECT_FALSE(sKeyboard::test(kb->mReleased, 'W'));
    EXPECT_FALSE(held('W'));
}

TEST_F(KeyboardTest, ALostDeviceIsAcquiredAgainAndAnAlreadyAcquiredAnswerSkipsTheFrame) {
    create();
    dh::setKey(kScanW, true);
    frame(1010);
    ASSERT_TRUE(held('W'));
    dh::queueResult(dh::KEYBOARD, dh::Call::Poll, DIERR_INPUTLOST);
    dh::queueResult(dh::KEYBOARD, dh::Call::Acquire, DIERR_INPUTLOST);
    dh::queueResult(dh::KEYBOARD, dh::Call::Acquire, DIERR_INPUTLOST);
    dh::queueResult(dh::KEYBOARD, dh::Call::Acquire, DI_OK);
    frame(1020);
    EXPECT_TRUE(held('W'));  // acquired again and read in the same frame
    dh::queueResult(dh::KEYBOARD, dh::Call::Poll, DIERR_NOTACQUIRED);
    dh::queueResult(dh::KEYBOARD, dh::Call::Acquire, S_FALSE);
    frame(1030);
    EXPECT_FALSE(held('W'));  // nothing read this frame
    EXPECT_TRUE(sKeyboard::test(kb->mReleased, 'W'));
}

TEST_F(KeyboardTest, NoDirectInputIsFatal) {
    dh::failNextCreate(E_FAIL);
    try {
        create();
        FAIL() << "no fatal error";
    } catch (const maintest::FatalStop& stop) {
        EXPECT_STREQ(stop.what(), "ERR01 : Failed to create DirectInput device.");
    }
    kb = nullptr;
}

TEST_F(KeyboardTest, AccessibilityKeysAreCapturedOnceAndGivenBack) {
    STICKYKEYS sticky{sizeof(STICKYKEYS), SKF_AVAILABLE | SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY};
    TOGGLEKEYS toggle{sizeof(TOGGLEKEYS), TKF_TOGGLEKEYSON | TKF_HOTKEYACTIVE};  // on: left alone
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof sticky, &sticky, 0));
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof toggle, &toggle, 0));
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETMOUSETRAILS, 7, nullptr, 0));
    create();
    auto read = [] {
        STICKYKEYS s{sizeof(STICKYKEYS), 0};
        TOGGLEKEYS t{sizeof(TOGGLEKEYS), 0};
        int trails = -1;
        SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof s, &s, 0);
        SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof t, &t, 0);
        SystemParametersInfoA(SPI_GETMOUSETRAILS, 0, &trails, 0);
        return std::tuple<DWORD, DWORD, int>(s.dwFlags, t.dwFlags, trails);
    };
    EXPECT_EQ(read(), std::make_tuple(SKF_AVAILABLE, TKF_TOGGLEKEYSON | TKF_HOTKEYACTIVE, 0));
    kb->setWindowsKeys(false);  // a second switch-off must not capture the switched-off state
    kb->setWindowsKeys(true);
    EXPECT_EQ(read(), std::make_tuple(SKF_AVAILABLE | SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY,
                                      TKF_TOGGLEKEYSON | TKF_HOTKEYACTIVE, 7));
    kb->setWindowsKeys(false);
    delete kb;  // the destructor gives them back too
    kb = nullptr;
    EXPECT_EQ(std::get<2>(read()), 7);
}

TEST_F(KeyboardTest, PrintScreenIsSwallowedThroughTwoHotKeys) {
    create();
    KzPropertyList list;
    kb->createProperty(&list);
    KzProperty* printScreen = list.findByName("PrintScreen");
    ASSERT_NE(printScreen, nullptr);
    EXPECT_EQ(printScreen->getU8(), 1);
    printScreen->setU8(0);
    EXPECT_TRUE(win32::headless::isHotKeyRegistered(0, 0x2C));
    EXPECT_TRUE(win32::headless::isHotKeyRegistered(MOD_ALT, 0x2C));
    kb->setPrintScreen(true);
    EXPECT_FALSE(win32::headless::isHotKeyRegistered(0, 0x2C));
    kb->setPrintScreen(false);
    delete kb;  // the destructor lets them go
    kb = nullptr;
    EXPECT_FALSE(win32::headless::isHotKeyRegistered(MOD_ALT, 0x2C));
}
