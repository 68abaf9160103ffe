// The application object together with the engine's main object: closing
// the window asks the main object, the JobThread setting, the fatal-error box.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/app/sApp.h"
#include "engine/app/sMain.h"
#include "tests/engine/app/AppTestSupport.h"

namespace {

// A main object that refuses the first close and allows the second.
class ClosingMain : public sMain {
    KZ_DTI_DECLARE(ClosingMain)
public:
    bool canRun() override { return sAllowClose.load(); }
    void move() override {
        if (isEnding()) return;
        sMain::move();
        const int frame = sFrames.fetch_add(1) + 1;
        HWND window = sApp::getInstance()->getMainWindow();
        if (frame == 2) PostMessageW(window, WM_CLOSE, 0, 0);  // refused
        if (frame == 4) {
            sAllowClose = true;
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    static std::atomic<bool> sAllowClose;
    static std::atomic<int> sFrames;
};
KZ_DTI_DEFINE(ClosingMain, sMain, 0, 0);
std::atomic<bool> ClosingMain::sAllowClose{false};
std::atomic<int> ClosingMain::sFrames{0};

class AppMainTest : public apptest::AppFixture {
protected:
    void SetUp() override {
        apptest::AppFixture::SetUp();
        win32::headless::setCommandLine("quenvar");
        ClosingMain::sAllowClose = false;
        ClosingMain::sFrames = 0;
    }
    void TearDown() override {
        win32::headless::setCommandLine(nullptr);
        win32::headless::setMessageBoxHook({});
        apptest::AppFixture::TearDown();
    }
};

TEST_F(AppMainTest, CloseGoesThroughTheMainObject) {
    // Paced frames on a clock that moves only when read or slept on.
    win32::ManualClock clock;
    clock.setReadStep(win32::kCountsPerMs);
    sApp app;
    ASSERT_TRUE(app.create(L"Quenvar test", L"QuenvarMainTest", &ClosingMain::DTI, GetModuleHandleA(nullptr), "",
                           SW_SHOWNORMAL, 105, {}));
    EXPECT_EQ(app.run(), 0);
    // The first close was refused, so frames went on until the second.
    EXPECT_GE(ClosingMain::sFrames.load(), 4);
    EXPECT_EQ(sMain::getInstance(), nullptr);
    // The main object's JobThread setting registered after the first load
    // and was saved with the others when the window had closed.
    const std::string text = readConfig();
    EXPECT_NE(text.find("[CPU]\nJobThread="), std::string::npos) << text;
}

TEST_F(AppMainTest, FatalErrorBoxOnlyOnceTheMainObjectExists) {
    int boxes = 0;
    std::string caption;
    std::string text;
    win32::headless::setMessageBoxHook([&](HWND, const char* t, const char* c, UINT) {
        ++boxes;
        caption = c;
        text = t;
        return IDOK;
    });
    sApp app;
    fatalErrorBox("early", nullptr);
    EXPECT_EQ(boxes, 0);
    {
        sMain main;
        fatalErrorBox("ERR08 : Memory overrun.", nullptr);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(caption, "Fatal error.");
    EXPECT_EQ(text, "ERR08 : Memory overrun.");
}

}  // namespace
