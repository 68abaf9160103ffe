#include "platform/win32/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Desktop.h"
#include "platform/win32/Kernel.h"
#include "tests/support/Wait.h"

namespace {

struct Logged {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

std::mutex gLogLock;
std::vector<Logged> gLog;

std::vector<Logged> takeLog() {
    std::lock_guard<std::mutex> lock(gLogLock);
    std::vector<Logged> out;
    out.swap(gLog);
    return out;
}

std::vector<UINT> messagesOf(const std::vector<Logged>& log) {
    std::vector<UINT> out;
    for (const Logged& l : log) out.push_back(l.message);
    return out;
}

LRESULT loggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(gLogLock);
        gLog.push_back(Logged{window, message, wParam, lParam, GetCurrentThreadId()});
    }
    if (message == WM_USER + 1) return static_cast<LRESULT>(wParam * 2);
    if (message == WM_USER + 2) {
        // Answers by sending to the window given in lParam, on another thread.
        return SendMessageW(reinterpret_cast<HWND>(lParam), WM_USER + 1, wParam, 0) + 1;
    }
    if (message == WM_DESTROY) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = loggingProc;
        wc.lpszClassName = L"TestWindow";
        RegisterClassExW(&wc);
    }
    void SetUp() override { takeLog(); }
    void TearDown() override {
        for (HWND w : created) {
            if (IsWindow(w)) DestroyWindow(w);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
        }
        win32::headless::activateOtherApplication();
    }
    HWND make(DWORD style = WS_CAPTION | WS_SYSMENU, int x = 32, int y = 32, int w = 300, int h = 200,
              HWND parent = nullptr) {
        HWND window = CreateWindowExW(0, L"TestWindow", L"Title", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        created.push_back(window);
        return window;
    }
    std::vector<HWND> created;
};

TEST_F(WindowTest, ClassesAreUniqueByNameWithoutRegardToCase) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = loggingProc;
    wc.lpszClassName = L"testWINDOW";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CreationSendsCreateMessagesAndFindWindowSeesIt) {
    HWND w = make();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(messagesOf(takeLog()), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(FindWindowW(L"TESTWINDOW", nullptr), w);
    EXPECT_EQ(FindWindowA("testwindow", "Title"), w);
    EXPECT_EQ(FindWindowA("testwindow", "Other"), nullptr);
    wchar_t title[16];
    EXPECT_EQ(GetWindowTextW(w, title, 16), 5);
    EXPECT_EQ(std::wstring(title), L"Title");

    win32::headless::failNextWindowCreation();
    EXPECT_EQ(make(), nullptr);
    EXPECT_NE(make(), nullptr);
}

TEST_F(WindowTest, FrameSizesFollowTheStyle) {
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer{0, 0, 1280, 720};
    ASSERT_TRUE(AdjustWindowRect(&outer, style, FALSE));
    EXPECT_EQ(outer.left, -GetSystemMetrics(SM_CXFIXEDFRAME));
    EXPECT_EQ(outer.top, -GetSystemMetrics(SM_CYFIXEDFRAME) - GetSystemMetrics(SM_CYCAPTION));
    HWND w = make(style, 32, 32, outer.right - outer.left, outer.bottom - outer.top);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 720);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 32 - outer.left);
    EXPECT_EQ(p.y, 32 - outer.top);
    ScreenToClient(w, &p);
    EXPECT_EQ(p.x, 0);

    struct Case {
        DWORD style;
        BOOL menu;
        RECT expected;
    };
    const Case cases[] = {
        {WS_POPUP, FALSE, {0, 0, 100, 100}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 101, 101}},
        {WS_CAPTION | WS_THICKFRAME, FALSE, {-4, -27, 104, 104}},
        {WS_CAPTION, TRUE, {-3, -46, 103, 103}},
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 100, 100};
        AdjustWindowRect(&r, c.style, c.menu);
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
    }
}

TEST_F(WindowTest, PostedMessagesKeepOrderAndQuitComesLast) {
    HWND w = make();
    PostQuitMessage(3);
    PostMessageW(w, WM_USER, 1, 0);
    PostMessageW(nullptr, WM_USER, 2, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x77), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, ShownWindowNeedsPaintUntilValidated) {
    HWND w = make();
    ShowWindow(w, SW_SHOWNOACTIVATE);
    MSG msg;
    PostQuitMessage(0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);  // quit before painting
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);  // stays until painted
    DispatchMessageW(&msg);              // the default handling validates
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(messagesOf(takeLog()).back(), WM_PAINT);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, QueueWaitEndsOnInputOrTimesOut) {
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT), WAIT_TIMEOUT);  // nothing at all
    HANDLE none = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &none, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);

    // Input already there ends the wait at once: a posted message, then a
    // window that needs painting.
    PostMessageW(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    HWND w = make();
    ShowWindow(w, SW_SHOWNOACTIVATE);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, WM_PAINT);
    DispatchMessageW(&msg);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // Painted: nothing to wait for, until the window is invalidated again.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT), WAIT_TIMEOUT);
    InvalidateRect(w, nullptr, FALSE);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageW(&msg);

    // A thread message posted while the queue's thread waits (far longer
    // than the test takes) wakes it.
    const DWORD me = GetCurrentThreadId();
    std::atomic<bool> waiting{false};
    testsupport::TestThread poster([&] {
        ASSERT_TRUE(testsupport::waitUntil([&] { return waiting.load(); }));
        PostThreadMessageA(me, WM_NULL, 0, 0);
    });
    waiting.store(true);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_NULL);
}

TEST_F(WindowTest, ShowingActivatesInThePlatformOrder) {
    HWND w = make();
    takeLog();
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));
    std::vector<Logged> log = takeLog();
    std::vector<UINT> expected{WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_IME_SETCONTEXT, WM_SETFOCUS};
    ASSERT_EQ(messagesOf(log), expected);
    EXPECT_EQ(log[0].wParam, 1u);
    EXPECT_EQ(LOWORD(log[2].wParam), WA_ACTIVE);
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetFocus(), w);

    win32::headless::activateOtherApplication();
    log = takeLog();
    expected = {WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_IME_SETCONTEXT};
    ASSERT_EQ(messagesOf(log), expected);
    EXPECT_EQ(log[0].wParam, 0u);
    EXPECT_EQ(LOWORD(log[1].wParam), WA_INACTIVE);
    EXPECT_EQ(log[2].wParam, 0u);
    EXPECT_EQ(GetActiveWindow(), nullptr);

    HWND second = make();
    takeLog();
    ShowWindow(second, SW_SHOWNOACTIVATE);
    for (UINT m : messagesOf(takeLog())) EXPECT_NE(m, WM_ACTIVATE);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WindowTest, MinimisingParksTheWindowAndRestoringSizesIt) {
    HWND w = make(WS_CAPTION, 10, 20, 300, 200);
    ShowWindow(w, SW_SHOWNORMAL);
    takeLog();
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, -32000);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 0);
    std::vector<Logged> log = takeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].message, WM_SIZE);
    EXPECT_EQ(log[0].wParam, SIZE_MINIMIZED);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & static_cast<LONG>(WS_MINIMIZE));

    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    log = takeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].message, WM_SIZE);
    EXPECT_EQ(log[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(log[0].lParam)), 294);
    EXPECT_EQ(GetActiveWindow(), w);
}

TEST_F(WindowTest, SystemMenuCloseItemDecidesWhetherTheCloseBoxWorks) {
    HWND w = make();
    HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 7);
    EXPECT_EQ(GetMenuItemID(menu, 5), 0u);  // the separator
    EXPECT_EQ(GetMenuItemID(menu, 6), static_cast<UINT>(SC_CLOSE));

    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    takeLog();
    win32::headless::clickClose(w);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    for (UINT m : messagesOf(takeLog())) EXPECT_NE(m, WM_CLOSE);
    EXPECT_TRUE(IsWindow(w));

    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_TRUE(RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND));
    EXPECT_TRUE(RemoveMenu(menu, 4, MF_BYPOSITION));  // the separator moved up
    EXPECT_FALSE(RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    win32::headless::clickClose(w);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<UINT> got = messagesOf(takeLog());
    EXPECT_NE(std::find(got.begin(), got.end(), WM_CLOSE), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), WM_DESTROY), got.end());
    EXPECT_FALSE(IsWindow(w));  // the default handling of WM_CLOSE destroys it
}

TEST_F(WindowTest, DefaultAltF4AsksToClose) {
    HWND w = make();
    takeLog();
    SendMessageW(w, WM_SYSKEYDOWN, VK_F4, 0);  // F4 without Alt
    EXPECT_EQ(messagesOf(takeLog()).size(), 1u);
    SendMessageW(w, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    std::vector<UINT> got = messagesOf(takeLog());
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1], WM_SYSCOMMAND);
    EXPECT_EQ(got[2], WM_CLOSE);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, DestroyingGoesOwnedFirstAndOnlyOnTheOwningThread) {
    HWND main = make();
    HWND owned = make(WS_POPUP, 0, 0, 10, 10, main);
    ShowWindow(main, SW_SHOWNORMAL);
    RegisterHotKey(main, 1, MOD_ALT, VK_SNAPSHOT);
    BOOL fromOther = TRUE;
    DWORD error = 0;
    std::thread([&] {
        fromOther = DestroyWindow(main);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(fromOther);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);

    takeLog();
    EXPECT_TRUE(DestroyWindow(main));
    std::vector<Logged> log = takeLog();
    std::vector<HWND> destroyed;
    for (const Logged& l : log) {
        if (l.message == WM_DESTROY) destroyed.push_back(l.window);
    }
    EXPECT_EQ(destroyed, (std::vector<HWND>{owned, main}));
    EXPECT_EQ(log.front().message, WM_NCACTIVATE);  // deactivated before it goes
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(win32::headless::isHotKeyRegistered(MOD_ALT, VK_SNAPSHOT));
}

TEST_F(WindowTest, PropertiesIgnoreCase) {
    HWND w = make();
    int value = 0;
    EXPECT_TRUE(SetPropA(w, "ExtRgnHandle", &value));
    EXPECT_EQ(GetPropA(w, "EXTRGNHANDLE"), &value);
    EXPECT_EQ(RemovePropA(w, "extrgnhandle"), &value);
    EXPECT_EQ(GetPropA(w, "ExtRgnHandle"), nullptr);
    EXPECT_EQ(RemovePropA(nullptr, "ExtRgnHandle"), nullptr);
}

TEST_F(WindowTest, InputMethodWindowTakesControlsAndContextThroughDefaultHandling) {
    HWND w = make();
    HWND ime = ImmGetDefaultIMEWnd(w);
    ASSERT_NE(ime, nullptr);
    EXPECT_EQ(ImmGetDefaultIMEWnd(make()), ime);  // one a thread
    EXPECT_TRUE(win32::headless::imeStatusWindowOpen(ime));
    SendMessageW(ime, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
    EXPECT_FALSE(win32::headless::imeStatusWindowOpen(ime));
    SendMessageW(ime, WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
    EXPECT_TRUE(win32::headless::imeStatusWindowOpen(ime));
    DefWindowProcW(w, WM_IME_SETCONTEXT, TRUE, ISC_SHOWUIALL & 0x3FFFFFF0);
    EXPECT_EQ(win32::headless::imeContextFlags(ime), 0);
    DefWindowProcW(w, WM_IME_SETCONTEXT, TRUE, ISC_SHOWUIALL);
    EXPECT_EQ(win32::headless::imeContextFlags(ime), ISC_SHOWUIALL);

    std::thread([] {
        EXPECT_FALSE(win32::headless::imeDisabled(GetCurrentThreadId()));
        ImmDisableIME(0);
        EXPECT_TRUE(win32::headless::imeDisabled(GetCurrentThreadId()));
    }).join();
    EXPECT_EQ(FindWindowW(L"IME", nullptr), nullptr);
}

TEST_F(WindowTest, FrameLimitPostsOneCloseToTheTopLevelWindow) {
    HWND w = make();
    HWND owned = make(WS_POPUP, 0, 0, 10, 10, w);
    win32::headless::setFrameLimit(3);
    MSG msg;
    for (int frame = 1; frame <= 5; ++frame) {
        win32::headless::noteFrame(w);
        win32::headless::noteFrame(owned);
        bool closed = PeekMessageW(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE);
        EXPECT_EQ(closed, frame == 3) << frame;
        if (closed) {
            EXPECT_EQ(msg.hwnd, w);
        }
    }
    // The frames while the close is on its way are not counted.
    EXPECT_EQ(win32::headless::frameCount(w), 3u);
    EXPECT_EQ(win32::headless::frameCount(owned), 0u);
    win32::headless::setFrameLimit(0);
}

TEST(WindowFrameLimit, OnlyAPlainNumberThatFitsIsALimit) {
    struct Case {
        const char* text;
        bool valid;
        unsigned value;
    } cases[] = {{"0", true, 0},           {"60", true, 60},       {"4294967295", true, 4294967295u},
                 {"4294967296", false, 0}, {"99999999999999999999", false, 0},
                 {"", false, 0},           {"abc", false, 0},      {"-1", false, 0},
                 {"+5", false, 0},         {"1e3", false, 0},      {"12 ", false, 0},
                 {" 12", false, 0},        {"0x10", false, 0}};
    for (const Case& c : cases) {
        unsigned value = 77;
        EXPECT_EQ(win32::headless::parseFrameLimit(c.text, &value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : 77u) << c.text;
    }
    EXPECT_FALSE(win32::headless::parseFrameLimit(nullptr, nullptr));
}

// ---- Across threads ----

// A thread that owns a window and pumps its messages until WM_QUIT.
struct UiThread {
    std::thread thread;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
    DWORD id = 0;
    std::atomic<bool> finished{false};

    ~UiThread() {
        if (thread.joinable()) stop();  // a test that failed half-way
        CloseHandle(ready);
    }
    void start(bool pump = true) {
        thread = std::thread([this, pump] {
            id = GetCurrentThreadId();
            window = CreateWindowExW(0, L"TestWindow", L"Ui", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                     nullptr);
            SetEvent(ready);
            if (!pump) {
                // Ends without ever answering: wait until something is sent.
                EXPECT_TRUE(testsupport::waitUntil([] { return win32::headless::hasWaitingMessages(); }))
                    << "nothing was ever sent to the UI thread";
                finished = true;
                return;
            }
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
            DestroyWindow(window);
            finished = true;
        });
        ASSERT_EQ(WaitForSingleObject(ready, testsupport::kWaitMs), WAIT_OBJECT_0) << "the UI thread never made its window";
    }
    // Joins the thread once it has ended on its own.
    void join() {
        ASSERT_TRUE(testsupport::waitUntil([this] { return finished.load(); })) << "the UI thread never ended";
        thread.join();
    }
    void stop() {
        PostThreadMessageA(id, WM_QUIT, 0, 0);
        join();
    }
};

TEST_F(WindowTest, SendToAnotherThreadRunsThereAndReturnsTheResult) {
    UiThread ui;
    ASSERT_NO_FATAL_FAILURE(ui.start());
    takeLog();
    EXPECT_EQ(SendMessageW(ui.window, WM_USER + 1, 21, 0), 42);
    std::vector<Logged> log = takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].thread, ui.id);

    // The UI thread answers by sending back to a window of this thread while
    // this thread still waits: the waiting sender handles it.
    HWND here = make();
    EXPECT_EQ(SendMessageW(ui.window, WM_USER + 2, 5, reinterpret_cast<LPARAM>(here)), 11);
    ASSERT_NO_FATAL_FAILURE(ui.stop());
}

TEST_F(WindowTest, SendToAThreadThatEndsGivesZero) {
    UiThread ui;
    ASSERT_NO_FATAL_FAILURE(ui.start(false));
    EXPECT_EQ(SendMessageW(ui.window, WM_USER + 1, 21, 0), 0);
    ASSERT_NO_FATAL_FAILURE(ui.join());
    EXPECT_FALSE(IsWindow(ui.window));  // the thread's windows went with it
}

TEST_F(WindowTest, ActivationFromAnotherThreadIsDeliveredOnTheWindowsThread) {
    UiThread ui;
    ASSERT_NO_FATAL_FAILURE(ui.start());
    takeLog();
    SetForegroundWindow(ui.window);
    win32::headless::activateOtherApplication();
    std::vector<Logged> log = takeLog();
    ASSERT_FALSE(log.empty());
    for (const Logged& l : log) EXPECT_EQ(l.thread, ui.id);
    ASSERT_NO_FATAL_FAILURE(ui.stop());
}

}  // namespace
