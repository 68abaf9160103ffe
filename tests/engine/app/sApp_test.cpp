#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/sApp.h"
#include "engine/app/sKeyboard.h"
#include "engine/app/sMouse.h"
#include "engine/app/sPad.h"
#include "platform/input/DirectInput.h"
#include "platform/input/XInput.h"
#include "platform/win32/Desktop.h"
#include "engine/core/KzAllocator.h"
#include "tests/engine/app/AppTestSupport.h"
#include "tests/support/Wait.h"

namespace {

// A main object that only counts: where it was made, its frames, its end.
class AppTestMain : public cSystem {
    KZ_DTI_DECLARE(AppTestMain)
public:
    AppTestMain() {
        sCreated.fetch_add(1);
        sThread.store(GetCurrentThreadId());
    }
    ~AppTestMain() override { sDestroyed.fetch_add(1); }
    void move() override { sFrames.fetch_add(1); }

    static void reset() {
        sCreated = 0;
        sDestroyed = 0;
        sFrames = 0;
        sThread = 0;
    }
    static std::atomic<int> sCreated;
    static std::atomic<int> sDestroyed;
    static std::atomic<int> sFrames;
    static std::atomic<DWORD> sThread;
};
KZ_DTI_DEFINE(AppTestMain, cSystem, 0, 0);
std::atomic<int> AppTestMain::sCreated{0};
std::atomic<int> AppTestMain::sDestroyed{0};
std::atomic<int> AppTestMain::sFrames{0};
std::atomic<DWORD> AppTestMain::sThread{0};

const wchar_t kClass[] = L"QuenvarAppTest";

// Takes every waiting message of this thread; true when a WM_QUIT was among
// them.
bool takeQuit() {
    bool quit = false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) quit = true;
        else DispatchMessageW(&msg);
    }
    return quit;
}

class AppTest : public apptest::AppFixture {
protected:
    void SetUp() override {
        apptest::AppFixture::SetUp();
        AppTestMain::reset();
        win32::headless::setCommandLine("quenvar");
    }
    void TearDown() override {
        takeQuit();
        win32::headless::setCommandLine(nullptr);
        apptest::AppFixture::TearDown();
    }
    bool create(sApp& app, sApp::WindowOptions options = {}) {
        return app.create(L"Quenvar test", kClass, &AppTestMain::DTI, GetModuleHandleA(nullptr), "", SW_SHOWNORMAL,
                          105, options);
    }
};

// ---- helpers without state -------------------------------------------------------------

TEST(AppResolution, TextGivesWindowSize) {
    struct Case {
        const char* text;
        s32 width;
        s32 height;
    } cases[] = {
        {"1920x1080", 1920, 1080}, {"800", 800, 720},          {"100x100", 640, 480},
        {"letters", 1280, 720},    {"10000 X 9000", 8192, 8192}, {"", 1280, 720},
        {"1024_600", 1024, 600},   {"1600-900-60", 1600, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s32 w = 0, h = 0;
        sApp::parseResolution(c.text, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(AppLanguage, UserLanguageGivesIndex) {
    struct Case {
        LANGID id;
        s32 index;
    } cases[] = {{0x0411, 0},  {0x0409, 1},  {0x0809, 1},  {0x040C, 2},  {0x0C0A, 3},  {0x0407, 4},
                 {0x0410, 5},  {0x0412, 6},  {0x0404, 7},  {0x0804, 8},  {0x0C04, 8},  {0x0816, 9},
                 {0x0419, 10}, {0x0415, 11}, {0x0413, 12}, {0x040B, 13}, {0x041D, 14}, {0x0406, 15},
                 {0x0414, 16}, {0x0405, 17}, {0x040E, 18}, {0x041B, 19}, {0x0408, 20}, {0x0416, 21}};
    for (const Case& c : cases) EXPECT_EQ(sApp::languageIndex(c.id), c.index) << std::hex << c.id;
}

std::vector<std::string> split(const char* line) {
    s32 argc = 0;
    char** argv = nullptr;
    sApp::splitCommandLineText(line, &argc, &argv);
    std::vector<std::string> out;
    for (s32 i = 0; i < argc; ++i) out.emplace_back(argv[i]);
    EXPECT_EQ(argv ? argv[argc] : nullptr, nullptr);
    sApp::freeArguments(argc, argv);
    return out;
}

using Args = std::vector<std::string>;

TEST(AppCommandLine, SplitsAtBlanksOutsideQuotes) {
    EXPECT_EQ(split("prog \"a b\" c"), (Args{"prog", "a b", "c"}));
    EXPECT_EQ(split("prog \"a"), (Args{"prog", "\"a"}));
    EXPECT_EQ(split("  \tprog\t\tx  "), (Args{"prog", "x"}));
    EXPECT_EQ(split("prog x\"y z\"w"), (Args{"prog", "x\"y z\"w"}));
    EXPECT_EQ(split("prog \"\""), (Args{"prog", ""}));
    EXPECT_EQ(split("prog \""), (Args{"prog", "\""}));
    EXPECT_EQ(split("\x82\xA0 b"), (Args{"\x82\xA0", "b"}));
    EXPECT_EQ(split(""), Args{});
}

TEST(AppCommandLine, ResponseFileGivesItsFirstLineAndTheRest) {
    apptest::TempFolder folder;
    const std::string file = folder.file("args.txt");
    apptest::writeText(file, "one \"two three\"\r\nnot read\n");
    EXPECT_EQ(split(("@" + file + " four").c_str()), (Args{"one", "two three", "four"}));
    EXPECT_EQ(split(("  @\"" + file + "\"").c_str()), (Args{"one", "two three"}));
}

TEST(AppCommandLine, ResponseFileAfterTheProgramPath) {
    apptest::TempFolder folder;
    const std::string file = folder.file("args.txt");
    apptest::writeText(file, "-multidisplay \"a b\"\n");
    EXPECT_EQ(split(("\"/opt/my games/quenvar\" @" + file + " tail").c_str()),
              (Args{"/opt/my games/quenvar", "-multidisplay", "a b", "tail"}));
    EXPECT_EQ(split(("quenvar x @" + file).c_str()), (Args{"quenvar", "x", "@" + file}));
}

TEST(AppCommandLineDeathTest, MissingResponseFileHasItsOwnExitCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    apptest::TempFolder folder;
    const std::string missing = "quenvar @" + folder.file("missing.txt");
    EXPECT_EXIT(split(missing.c_str()), ::testing::ExitedWithCode(sApp::EXIT_RESPONSE_FILE), "response file");
    const std::string notAFile = "quenvar @" + folder.file("");
    EXPECT_EXIT(split(notAFile.c_str()), ::testing::ExitedWithCode(sApp::EXIT_RESPONSE_FILE), "not a regular file");
}

TEST(AppCommandLine, ResponseFileIsReadOnlyUpToTheLimit) {
    apptest::TempFolder folder;
    const std::string file = folder.file("long.txt");
    std::string text(sApp::MAX_RESPONSE_FILE + 5000, 'a');
    text += "\nlater";
    apptest::writeText(file, text);
    Args args = split(("@" + file + " tail").c_str());
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], std::string(sApp::MAX_RESPONSE_FILE, 'a'));
    EXPECT_EQ(args[1], "tail");
}

// An allocator that only counts, to see where the argument texts come from.
class CountingAllocator : public KzAllocator {
public:
    void* allocate(size_t size, u32 align, u32, u32) override {
        ++mBlocks;
        return getDefaultAllocator()->allocate(size, align, 0, 0);
    }
    void free(void* block) override { getDefaultAllocator()->free(block); }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }
    int mBlocks = 0;
};

TEST(AppCommandLine, ArgumentsOutliveTheHeaps) {
    // The texts are freed when the application ends, after the main object
    // has destroyed the heaps: they must come from the allocator that lives
    // for the whole run, not from the string or global heap.
    CountingAllocator heap;
    KzAllocator* oldString = getStringAllocator();
    KzAllocator* oldGlobal = getAllocator(KzMemoryAllocator::GLOBAL);
    setStringAllocator(&heap);
    setAllocator(KzMemoryAllocator::GLOBAL, &heap);
    const u32 before = getDefaultAllocator()->getUsedSize();
    s32 argc = 0;
    char** argv = nullptr;
    sApp::splitCommandLineText("prog -x", &argc, &argv);
    setStringAllocator(oldString);
    setAllocator(KzMemoryAllocator::GLOBAL, oldGlobal);
    EXPECT_EQ(heap.mBlocks, 0);
    EXPECT_GT(getDefaultAllocator()->getUsedSize(), before);
    sApp::freeArguments(argc, argv);
    EXPECT_EQ(getDefaultAllocator()->getUsedSize(), before);
}

TEST_F(AppTest, MultiDisplayIsAWholeArgumentInAnyCase) {
    struct Case {
        const char* line;
        bool multi;
    } cases[] = {{"quenvar -MultiDisplay", true},
                 {"quenvar /multidisplay", true},
                 {"quenvar x/multidisplayz", false},
                 {"/games/-multidisplay/quenvar", false},
                 {"quenvar multidisplay", false},
                 {"quenvar", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        win32::headless::setCommandLine(c.line);
        sApp app;
        EXPECT_EQ(app.isMultiDisplay(), c.multi);
        EXPECT_GE(gArgc, 1);
    }
    EXPECT_EQ(gArgc, 0);
    EXPECT_EQ(gArgv, nullptr);
}

// ---- the window -------------------------------------------------------------------------

TEST_F(AppTest, WindowTakesSizeAndPlaceFromTheSettingsFile) {
    writeConfig("[DISPLAY]\nResolution=800\n[Window]\nMainX=100\nMainY=50\n");
    const int windowsBefore = win32::headless::windowCount();
    {
        sApp app;
        ASSERT_TRUE(create(app));
        HWND main = app.getMainWindow();
        RECT client{}, outer{};
        GetClientRect(main, &client);
        GetWindowRect(main, &outer);
        EXPECT_EQ(client.right - client.left, 800);
        EXPECT_EQ(client.bottom - client.top, 720);
        EXPECT_EQ(outer.left, 100);
        EXPECT_EQ(outer.top, 50);
        EXPECT_TRUE(IsWindowVisible(main));
        EXPECT_TRUE(win32::headless::acceptsDroppedFiles(main));
        EXPECT_TRUE(app.isActive());
        EXPECT_EQ(app.getSubWindow(), nullptr);
        wchar_t title[64] = {};
        GetWindowTextW(main, title, 64);
        EXPECT_STREQ(title, L"Quenvar test");
        EXPECT_TRUE(win32::headless::imeDisabled(GetCurrentThreadId()));
        HWND ime = app.getImeWindow();
        ASSERT_NE(ime, nullptr);
        EXPECT_FALSE(win32::headless::imeStatusWindowOpen(ime));
        BOOL saver = TRUE;
        SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
        EXPECT_FALSE(saver);

        // The game thread makes the main object from its descriptor.
        ASSERT_TRUE(testsupport::waitUntil([] { return AppTestMain::sCreated.load() != 0; }))
            << "the game thread never made the main object";
        EXPECT_NE(AppTestMain::sThread.load(), GetCurrentThreadId());
        EXPECT_EQ(app.getMainClassId(), AppTestMain::DTI.getID());
    }
    EXPECT_EQ(AppTestMain::sDestroyed.load(), 1);
    EXPECT_EQ(win32::headless::windowCount(), windowsBefore);
    BOOL saver = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_TRUE(saver);
}

TEST_F(AppTest, AStoredPlaceOffTheDesktopKeepsTheWindowOnIt) {
    struct Case {
        const char* x;
        const char* y;
        bool rightEdge, bottomEdge;  // else the default 32
    };
    const Case cases[] = {
        {"99999", "99999", true, true},
        {"99999999999", "-99999999999", false, false},  // past the integer range: the default
    };
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    for (const Case& c : cases) {
        writeConfig(std::string("[DISPLAY]\nResolution=800\n[Window]\nMainX=") + c.x + "\nMainY=" + c.y + "\n");
        sApp app;
        ASSERT_TRUE(create(app));
        RECT outer{};
        GetWindowRect(app.getMainWindow(), &outer);
        EXPECT_EQ(outer.left, c.rightEdge ? screenW - (outer.right - outer.left) : 32) << c.x;
        EXPECT_EQ(outer.top, c.bottomEdge ? screenH - (outer.bottom - outer.top) : 32) << c.y;
        EXPECT_LE(outer.right, screenW) << c.x;
    }
}

TEST_F(AppTest, SecondWindowWithMultiDisplayAndPlacementsSavedOnDestroy) {
    win32::headless::setCommandLine("quenvar -multidisplay");
    writeConfig("[Window]\nSubX=300\n");
    sApp app;
    ASSERT_TRUE(create(app));
    HWND main = app.getMainWindow();
    HWND sub = app.getSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(GetParent(sub), main);
    RECT r{};
    GetWindowRect(sub, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 64);
    wchar_t title[32] = {};
    GetWindowTextW(sub, title, 32);
    EXPECT_STREQ(title, L"SubDisplay");

    SetWindowPos(main, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(SendMessageW(main, WM_DESTROY, 0, 0), 0);
    EXPECT_TRUE(takeQuit());
    const std::string text = readConfig();
    EXPECT_NE(text.find("MainX=200\nMainY=150\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SubX=300\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SubY=64\n"), std::string::npos) << text;

    // A minimised window leaves the stored place alone.
    ShowWindow(main, SW_MINIMIZE);
    SendMessageW(main, WM_DESTROY, 0, 0);
    EXPECT_TRUE(takeQuit());
    EXPECT_EQ(readConfig(), text);
}

TEST_F(AppTest, SecondCopyRestoresTheFirstWindowAndMakesNone) {
    // The first copy: its lock and its (minimised) window.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"QuenvarFirstCopy";
    RegisterClassExW(&wc);
    HWND first = CreateWindowExW(0, L"QuenvarFirstCopy", L"first", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ShowWindow(first, SW_SHOWMINIMIZED);
    ASSERT_TRUE(IsIconic(first));
    HANDLE held = CreateMutexA(nullptr, TRUE, AppTestMain::DTI.getName());
    ASSERT_NE(held, nullptr);

    const int windowsBefore = win32::headless::windowCount();
    {
        sApp app;
        EXPECT_FALSE(app.create(L"second", L"QuenvarFirstCopy", &AppTestMain::DTI, nullptr, "", SW_SHOWNORMAL, 105, {}));
        EXPECT_EQ(win32::headless::windowCount(), windowsBefore);
        EXPECT_EQ(app.getMainWindow(), nullptr);
        EXPECT_EQ(app.getInstanceMutex(), nullptr);
        EXPECT_FALSE(IsIconic(first));
    }
    EXPECT_EQ(AppTestMain::sCreated.load(), 0);  // the game thread never made a game
    ReleaseMutex(held);
    CloseHandle(held);
    DestroyWindow(first);
}

TEST_F(AppTest, FailedWindowMeansNoGame) {
    {
        sApp app;
        win32::headless::failNextWindowCreation();
        EXPECT_FALSE(create(app));
        EXPECT_EQ(app.getMainWindow(), nullptr);
    }
    EXPECT_EQ(AppTestMain::sCreated.load(), 0);
}

TEST_F(AppTest, WindowOptionsShapeStyleAndSystemMenu) {
    struct Case {
        sApp::WindowOptions options;
        u32 style;
        std::vector<UINT> items;  // remaining system-menu ids, 0 for the separator
        UINT closeState;
    } cases[] = {
        {{true, 0, 0}, 0x00CA0000, {SC_MOVE, SC_MINIMIZE, 0, SC_CLOSE}, MF_ENABLED},
        {{true, 0, 1}, 0x00CA0000, {SC_MOVE, SC_MINIMIZE, 0, SC_CLOSE}, MF_GRAYED},
        {{true, 2, 2}, 0x00C80000, {SC_MOVE}, static_cast<UINT>(-1)},
        {{false, 0, 0}, 0x00C00000, {SC_MOVE, SC_MINIMIZE, 0, SC_CLOSE}, MF_ENABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        sApp app;
        ASSERT_TRUE(create(app, c.options));
        EXPECT_EQ(app.getWindowStyle(), c.style);
        EXPECT_EQ(static_cast<u32>(GetWindowLongW(app.getMainWindow(), GWL_STYLE)) & 0x00CF0000u, c.style);
        HMENU menu = GetSystemMenu(app.getMainWindow(), FALSE);
        std::vector<UINT> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) items.push_back(GetMenuItemID(menu, i));
        EXPECT_EQ(items, c.items);
        const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
        EXPECT_EQ(state == static_cast<UINT>(-1) ? state : state & MF_GRAYED, c.closeState);
    }
}

TEST_F(AppTest, WindowProcedureAnswers) {
    sApp app;
    ASSERT_TRUE(create(app));
    HWND main = app.getMainWindow();

    // Alt+F4 does not close the window: the frame handles that chord.
    EXPECT_EQ(SendMessageW(main, WM_SYSKEYDOWN, VK_F4, 1 << 29), 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_FALSE(takeQuit());
    EXPECT_EQ(SendMessageW(main, WM_MENUCHAR, 'x', 0), 0x10000);

    SendMessageW(main, WM_IME_SETCONTEXT, TRUE, ISC_SHOWUIALL);
    EXPECT_EQ(win32::headless::imeContextFlags(app.getImeWindow()), ISC_SHOWUIALL & 0x3FFFFFF0);

    SendMessageW(main, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    EXPECT_TRUE(app.isCaptionDrag());
    SendMessageW(main, WM_NCHITTEST, 2, 0);
    EXPECT_TRUE(app.isCaptionDrag());
    SendMessageW(main, WM_NCHITTEST, 0, 0);
    EXPECT_FALSE(app.isCaptionDrag());

    SendMessageW(main, WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(app.isFocusLost());
    SendMessageW(main, WM_SETFOCUS, 0, 0);
    EXPECT_FALSE(app.isFocusLost());

    // Losing and regaining the foreground.
    ASSERT_TRUE(app.isActive());
    win32::headless::activateOtherApplication();
    EXPECT_FALSE(app.isActive());
    BOOL saver = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_TRUE(saver);
    SetForegroundWindow(main);
    EXPECT_TRUE(app.isActive());
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_FALSE(saver);

    // A minimised window does not make the application active.
    win32::headless::activateOtherApplication();
    ShowWindow(main, SW_SHOWMINNOACTIVE);
    SendMessageW(main, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_FALSE(app.isActive());
}

TEST_F(AppTest, FocusAndForegroundReachTheInputSystems) {
    dinput::headless::reset();
    xinput::headless::reset();
    xinput::headless::connect(0);
    win32::headless::resetUserSettings();
    sApp app;
    ASSERT_TRUE(create(app));
    HWND main = app.getMainWindow();
    auto stickyFlags = [] {
        STICKYKEYS s{sizeof(STICKYKEYS), 0};
        SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(s), &s, 0);
        return s.dwFlags;
    };
    const DWORD userSticky = stickyFlags();
    ASSERT_NE(userSticky & SKF_HOTKEYACTIVE, 0u);
    auto* pad = new sPad();
    auto* keyboard = new sKeyboard();
    auto* mouse = new sMouse();
    mouse->mBaseSpeed = 1.0f;

    // Focus changes drop the mouse motion of that frame.
    dinput::headless::moveMouse(7, 0, 0);
    SendMessageW(main, WM_KILLFOCUS, 0, 0);
    mouse->move();
    EXPECT_EQ(mouse->mState.dx, 0);
    // While the focus is away the game thread drops it after every frame:
    // once two more frames have run, the motion is dropped again.
    auto framesPass = [](int n) {
        const int target = AppTestMain::sFrames.load() + n;
        return testsupport::waitUntil([&] { return AppTestMain::sFrames.load() >= target; });
    };
    ASSERT_TRUE(framesPass(2));
    dinput::headless::moveMouse(7, 0, 0);
    mouse->move();
    EXPECT_EQ(mouse->mState.dx, 0);
    dinput::headless::moveMouse(7, 0, 0);
    SendMessageW(main, WM_SETFOCUS, 0, 0);
    mouse->move();
    EXPECT_EQ(mouse->mState.dx, 0);
    // With the focus back and the game thread past its last check (a drop it
    // decided on just before the focus came back is taken by one more
    // frame), the motion reads again.
    ASSERT_TRUE(framesPass(2));
    mouse->move();
    dinput::headless::moveMouse(7, 0, 0);
    mouse->move();
    EXPECT_EQ(mouse->mState.dx, 7);

    // In the foreground the game holds the accessibility shortcuts; in the
    // background the user has them back and the pads stop shaking.
    ASSERT_TRUE(app.isActive());
    EXPECT_EQ(stickyFlags() & SKF_HOTKEYACTIVE, 0u);
    win32::headless::activateOtherApplication();
    EXPECT_FALSE(app.isActive());
    EXPECT_EQ(stickyFlags(), userSticky);
    for (u32 i = 0; i < 2; ++i) EXPECT_EQ(pad->getPad(i).mStopRequest, 1) << i;
    SetForegroundWindow(main);
    EXPECT_TRUE(app.isActive());
    EXPECT_EQ(stickyFlags() & SKF_HOTKEYACTIVE, 0u);

    // The game thread reaches the mouse after every frame while the focus is
    // away: give the focus back and let it pass that check before the mouse
    // goes.
    SendMessageW(main, WM_SETFOCUS, 0, 0);
    ASSERT_TRUE(framesPass(2));
    delete mouse;
    delete keyboard;
    delete pad;
    win32::headless::resetUserSettings();
    dinput::headless::reset();
    xinput::headless::reset();
}

TEST_F(AppTest, SettingsAreLoadedAndSavedWhenTheWindowIsCreated) {
    writeConfig("[GAME]\nLevel=3\n");
    s32 level = 1;
    bool blur = true;
    sApp app;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, KzProperty::field("Level", 0, &level, &level), 0,
                               5, nullptr));
    ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_GRAPHICS,
                                  KzProperty::field("Blur", 0, &blur, &blur), nullptr));
    ASSERT_TRUE(create(app));
    EXPECT_EQ(level, 3);
    EXPECT_EQ(readConfig(), "[GAME]\nLevel=3\n[GRAPHICS]\nBlur=ON\n");
}

}  // namespace
