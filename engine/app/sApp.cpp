// The application object: start-up, the command line, the single window and
// its window procedure, activation, and the fatal-error box.
#include "engine/app/sApp.h"

#include <algorithm>
#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/app/sKeyboard.h"
#include "engine/app/sMain.h"
#include "engine/app/sMouse.h"
#include "engine/app/sPad.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzRegistry.h"
#include "engine/render/sRender.h"
#include "platform/store/Store.h"

KZ_DTI_DEFINE_NO_FACTORY(sApp, cSystem, 0, 0);

sApp* sApp::spApp = nullptr;
s32 gArgc = 0;
char** gArgv = nullptr;

namespace {

// Shift-JIS lead bytes: the byte after one belongs to the same character.
bool isLeadByte(char c) {
    const u8 b = static_cast<u8>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The fatal-error handler that was installed before the application object.
KzFatalErrorHandler gPreviousHandler = nullptr;
void* gPreviousUser = nullptr;

}  // namespace

void fatalErrorBox(const char* text, void* /*user*/) {
    // No box is shown before the main object exists; fatalError then ends the
    // process either way.
    if (!sMain::getInstance()) return;
    sApp* app = sApp::getInstance();
    MessageBoxA(app ? app->getMainWindow() : nullptr, text, "Fatal error.", MB_OK);
}

// ---- construction -----------------------------------------------------------------

sApp::sApp() {
    gPreviousHandler = getFatalErrorHandler();
    gPreviousUser = getFatalErrorUser();
    setFatalErrorHandler(fatalErrorBox, nullptr);
    spApp = this;
    gArgc = 0;
    gArgv = nullptr;
    mWindowStyle = DEFAULT_WINDOW_STYLE;
    startUp();
    mFullScreenSwitchEnable = true;
}

sApp::~sApp() {
    terminate();
    // A game thread that never ran (the window was refused) or that still
    // runs (the UI loop was never entered) is brought to its end here.
    if (mGameThread) {
        mQuit.store(true);
        if (!mGameThreadResumed) {
            ResumeThread(mGameThread);
            mGameThreadResumed = true;
        }
        waitForGameThread();
        CloseHandle(mGameThread);
        mGameThread = nullptr;
    }
    deleteItems();
    if (mInstanceMutex) {
        ReleaseMutex(mInstanceMutex);
        CloseHandle(mInstanceMutex);
        mInstanceMutex = nullptr;
    }
    // Windows still open end with their owner, quietly: the window procedure
    // no longer sees an application.
    spApp = nullptr;
    if (mSubWindow && IsWindow(mSubWindow)) DestroyWindow(mSubWindow);
    if (mMainWindow && IsWindow(mMainWindow)) DestroyWindow(mMainWindow);
    mSubWindow = nullptr;
    mMainWindow = nullptr;
    setFatalErrorHandler(gPreviousHandler, gPreviousUser);
}

void sApp::startUp() {
    std::atomic_ref<bool>(mActive).store(false);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    mLanguage = languageIndex(GetUserDefaultLangID());
    splitCommandLine();
    // Whole arguments after the program's path: a folder whose name holds
    // the word must not switch the second window on.
    mMultiDisplay = false;
    for (s32 i = 1; i < gArgc; ++i) {
        const char* arg = gArgv[i];
        if (strcasecmp(arg, "/multidisplay") == 0 || strcasecmp(arg, "-multidisplay") == 0) mMultiDisplay = true;
    }
    SteamAPI_Init();
    mQuit.store(false);
    mGameThread = CreateThread(nullptr, 0, &sApp::gameThreadMain, this, CREATE_SUSPENDED, nullptr);
    mGameThreadResumed = false;
}

void sApp::terminate() {
    if (mImeWindow) {
        SendMessageW(mImeWindow, WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
        mImeWindow = nullptr;
    }
    freeArguments(gArgc, gArgv);
    gArgc = 0;
    gArgv = nullptr;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
}

// ---- language -----------------------------------------------------------------------

s32 sApp::languageIndex(LANGID language) {
    if (language == 0x0404) return 7;   // Chinese (traditional, Taiwan)
    if (language == 0x0416) return 21;  // Portuguese (Brazil)
    switch (PRIMARYLANGID(language)) {
        case 0x11: return 0;   // Japanese
        case 0x09: return 1;   // English
        case 0x0C: return 2;   // French
        case 0x0A: return 3;   // Spanish
        case 0x07: return 4;   // German
        case 0x10: return 5;   // Italian
        case 0x12: return 6;   // Korean
        case 0x04: return 8;   // Chinese, any other
        case 0x16: return 9;   // Portuguese
        case 0x19: return 10;  // Russian
        case 0x15: return 11;  // Polish
        case 0x13: return 12;  // Dutch
        case 0x0B: return 13;  // Finnish
        case 0x1D: return 14;  // Swedish
        case 0x06: return 15;  // Danish
        case 0x14: return 16;  // Norwegian
        case 0x05: return 17;  // Czech
        case 0x0E: return 18;  // Hungarian
        case 0x1B: return 19;  // Slovak
        default: return 20;
    }
}

// ---- the command line -----------------------------------------------------------------

namespace {

// The first line of a response file, read up to the platform's command-line
// limit. Only a regular file is read (a pipe would hold the start up); one
// that is missing or cannot be read ends the program with its own exit code
// and a message that names it.
std::string readResponseLine(const std::string& name) {
    // The name comes from the system's own command line: it is a system path
    // already and is used byte for byte.
    const std::string& osPath = name;
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        const int error = fd < 0 ? errno : EINVAL;
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "quenvar: the response file %s cannot be read (%s)\n", osPath.c_str(),
                     fd < 0 ? std::strerror(error) : "not a regular file");
        std::fflush(stderr);
        std::_Exit(sApp::EXIT_RESPONSE_FILE);
    }
    std::string text(sApp::MAX_RESPONSE_FILE, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    // Cut at the first line end; a double-byte character is stepped over
    // whole.
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\0') break;
        i += (isLeadByte(c) && i + 1 < text.size()) ? 2 : 1;
    }
    text.resize(i < text.size() ? i : text.size());
    return text;
}

// One past the program's path, the first word of a command line (blanks
// inside double quotes belong to it).
const char* skipProgramPath(const char* p) {
    bool inQuotes = false;
    while (*p && (inQuotes || !isBlank(*p))) {
        if (*p == '"') inQuotes = !inQuotes;
        p += (isLeadByte(*p) && p[1]) ? 2 : 1;
    }
    return p;
}

// A window position from the settings file is outside input: far out of any
// desktop it would overflow the window's edges, so it is held to a range that
// every sum with a window size still fits.
s32 clampWindowPosition(s32 value) {
    constexpr s32 kLimit = 32000;
    return value < -kLimit ? -kLimit : (value > kLimit ? kLimit : value);
}

char* copyArgument(const std::string& text) {
    KzAllocator* heap = getDefaultAllocator();
    char* copy = static_cast<char*>(heap->alloc(text.size() + 1, 16));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace

void sApp::splitCommandLineText(const char* commandLine, s32* argc, char*** argv) {
    *argc = 0;
    *argv = nullptr;
    const char* p = commandLine ? commandLine : "";
    while (isBlank(*p)) ++p;

    // "@file" names a response file, either as the whole line or as the
    // first word after the program's own path (the usual "quenvar @file").
    const auto readResponse = [](const char*& at) {
        ++at;
        if (*at == '"') ++at;
        const char* start = at;
        while (*at && !isBlank(*at)) ++at;
        std::string name(start, at);
        if (!name.empty() && name.back() == '"') name.pop_back();
        return readResponseLine(name);
    };
    std::string line;
    if (*p == '@') {
        line = readResponse(p);
        line += p;
    } else {
        const char* afterProgram = skipProgramPath(p);
        const char* q = afterProgram;
        while (isBlank(*q)) ++q;
        if (*q == '@') {
            line.assign(p, afterProgram);
            line += ' ';
            line += readResponse(q);
            line += q;
        } else {
            line = p;
        }
    }

    // Walk the text one character at a time (a double-byte character is one
    // unit); quotes belong to the argument and only switch the meaning of
    // blanks.
    std::vector<std::string> args;
    bool open = false;
    bool inQuotes = false;
    for (size_t i = 0; i < line.size();) {
        const size_t unit = (isLeadByte(line[i]) && i + 1 < line.size()) ? 2 : 1;
        const char c = line[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        }
        if (isBlank(c) && !inQuotes) {
            open = false;
        } else {
            if (!open) {
                args.emplace_back();
                open = true;
            }
            args.back().append(line, i, unit);
        }
        i += unit;
    }

    for (std::string& a : args) {
        if (a.size() > 1 && a.front() == '"' && a.back() == '"') a = a.substr(1, a.size() - 2);
    }

    KzAllocator* heap = getDefaultAllocator();
    char** vector = static_cast<char**>(heap->alloc(sizeof(char*) * (args.size() + 1), 16));
    if (!vector) return;
    s32 n = 0;
    for (const std::string& a : args) {
        char* copy = copyArgument(a);
        if (!copy) break;
        vector[n++] = copy;
    }
    vector[n] = nullptr;
    *argc = n;
    *argv = vector;
}

void sApp::freeArguments(s32 argc, char** argv) {
    if (!argv) return;
    KzAllocator* heap = getDefaultAllocator();
    for (s32 i = 0; i < argc; ++i) heap->free(argv[i]);
    heap->free(argv);
}

void sApp::splitCommandLine() {
    s32 argc = 0;
    char** argv = nullptr;
    splitCommandLineText(GetCommandLineA(), &argc, &argv);
    freeArguments(gArgc, gArgv);
    gArgc = argc;
    gArgv = argv;
}

// ---- the window ------------------------------------------------------------------------

void sApp::parseResolution(const char* text, s32* width, s32* height) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%s", text ? text : "");
    s32 values[2] = {0, 0};
    u32 found = 0;
    char* p = buffer;
    while (*p && found < 2) {
        const auto separator = [](char c) {
            return c == ' ' || c == '_' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        };
        while (*p && separator(*p)) ++p;
        if (!*p) break;
        char* start = p;
        while (*p && !separator(*p)) ++p;
        const char saved = *p;
        *p = '\0';
        values[found++] = std::atoi(start);
        *p = saved;
    }
    s32 w = found >= 1 ? values[0] : 1280;
    s32 h = found >= 2 ? values[1] : 720;
    if (w < 640) w = 640;
    if (w > 8192) w = 8192;
    if (h < 480) h = 480;
    if (h > 8192) h = 8192;
    *width = w;
    *height = h;
}

void sApp::registerWindowClass(const wchar_t* className, HINSTANCE instance, WORD iconId) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &sApp::windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, className);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetStockObject(BLACK_BRUSH);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = className;
    wc.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(iconId));
    RegisterClassExW(&wc);
}

bool sApp::createWindow(const wchar_t* title, const wchar_t* className, HINSTANCE instance, int showCommand,
                        WindowOptions options) {
    wchar_t caption[256];
    std::swprintf(caption, sizeof(caption) / sizeof(caption[0]), L"%ls", title ? title : L"");

    KzRegistry& registry = KzRegistry::instance();
    s32 width = 0;
    s32 height = 0;
    s32 mainX = 32;
    s32 mainY = 32;
    {
        std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
        KzString resolution = registry.readString("DISPLAY", "Resolution", "1280x720");
        parseResolution(resolution.c_str(), &width, &height);
        mainX = clampWindowPosition(registry.readInt("Window", "MainX", 32));
        mainY = clampWindowPosition(registry.readInt("Window", "MainY", 32));
    }

    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, mWindowStyle, FALSE);
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    // The window stays on the desktop: a stored place past its right or
    // bottom edge puts the window against that edge.
    mainX = std::max(0, std::min(mainX, GetSystemMetrics(SM_CXSCREEN) - outerWidth));
    mainY = std::max(0, std::min(mainY, GetSystemMetrics(SM_CYSCREEN) - outerHeight));

    if (options.systemMenu) {
        mWindowStyle |= WS_SYSMENU;
        if (options.minimizeMode == 2) mWindowStyle &= ~WS_MINIMIZEBOX;
    } else {
        mWindowStyle &= ~(WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
    }

    HWND window = CreateWindowExW(0, className, caption, mWindowStyle, mainX, mainY, outerWidth, outerHeight, nullptr,
                                  nullptr, instance, nullptr);
    if (window) {
        HMENU menu = GetSystemMenu(window, FALSE);
        if (menu) {
            if (options.systemMenu) {
                if (options.closeMode == 1) {
                    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
                } else if (options.closeMode == 2) {
                    RemoveMenu(menu, SC_CLOSE, MF_BYCOMMAND);
                    RemoveMenu(menu, 5, MF_BYPOSITION);  // the separator above it
                } else {
                    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
                }
                if (options.minimizeMode == 2) {
                    RemoveMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
                } else {
                    EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
                }
            }
            RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
            RemoveMenu(menu, SC_RESTORE, MF_BYCOMMAND);
            RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);
        }
    }
    if (!window) return false;
    mMainWindow = window;
    mInstance = instance;

    if (mMultiDisplay) {
        s32 subX = 64;
        s32 subY = 64;
        {
            std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
            subX = clampWindowPosition(registry.readInt("Window", "SubX", 64));
            subY = clampWindowPosition(registry.readInt("Window", "SubY", 64));
        }
        mSubWindow = CreateWindowExW(0, className, L"SubDisplay", mWindowStyle, subX, subY, outerWidth, outerHeight,
                                     mMainWindow, nullptr, instance, nullptr);
    }

    mImeWindow = ImmGetDefaultIMEWnd(mMainWindow);
    if (mImeWindow) SendMessageW(mImeWindow, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);

    ShowWindow(mMainWindow, SW_SHOWNORMAL);
    UpdateWindow(mMainWindow);
    DragAcceptFiles(mMainWindow, TRUE);
    if (mSubWindow) {
        ShowWindow(mSubWindow, showCommand);
        UpdateWindow(mSubWindow);
    }
    return true;
}

bool sApp::create(const wchar_t* title, const wchar_t* className, const KzDTI* mainClass, HINSTANCE instance,
                  const char* /*commandLine*/, int showCommand, WORD iconId, WindowOptions options) {
    if (!mainClass) return false;
    mInstanceMutex = CreateMutexA(nullptr, TRUE, mainClass->getName());
    const DWORD mutexError = GetLastError();
    if (!mInstanceMutex && mutexError != ERROR_ALREADY_EXISTS) {
        // Without a private folder there is no name other copies could see:
        // the program runs, unguarded, and says so once.
        static std::atomic<bool> sUnguardedReported{false};
        if (!sUnguardedReported.exchange(true))
            std::fprintf(stderr, "single-instance guard off: no private folder to hold its lock\n");
    }
    if (mutexError == ERROR_ALREADY_EXISTS) {
        // Another copy runs: bring its window back and stop here.
        if (HWND other = FindWindowW(className, nullptr)) ShowWindow(other, SW_RESTORE);
        if (mInstanceMutex) {
            ReleaseMutex(mInstanceMutex);
            CloseHandle(mInstanceMutex);
            mInstanceMutex = nullptr;
        }
        return false;
    }
    registerWindowClass(className, instance, iconId);
    if (!createWindow(title, className, instance, showCommand, options)) return false;
    LoadAcceleratorsA(instance, "XApp");
    // Without a game thread there is no game to run.
    if (!mGameThread) return false;
    mMainClassId = mainClass->getID();
    mGameThreadResumed = true;
    ResumeThread(mGameThread);
    loadSettings(SECTION_ALL);
    saveSettings();
    return true;
}

// ---- activation ---------------------------------------------------------------------------

void sApp::setActive(bool active) {
    std::atomic_ref<bool>(mActive).store(active);
    // The pads go quiet while the game is in the background, and the
    // accessibility shortcuts (sticky keys on Shift and the like) are the
    // user's again; in the foreground the game takes them back.
    if (!active) {
        if (sPad* pad = sPad::getInstance()) pad->stopAllVibration();
    }
    if (sKeyboard* keyboard = sKeyboard::getInstance()) keyboard->setWindowsKeys(!active);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? FALSE : TRUE, nullptr, 0);
}

void sApp::becomeActive() { setActive(true); }

// ---- the window procedure -----------------------------------------------------------------

LRESULT sApp::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    sApp* app = spApp;
    if (!app) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_NCCREATE:
            ImmDisableIME(0);
            break;
        case WM_DESTROY:
            if (window == app->mMainWindow && !IsIconic(window)) {
                std::lock_guard<std::recursive_mutex> lock(app->mSettingsLock);
                KzRegistry& registry = KzRegistry::instance();
                RECT rect{};
                if (GetWindowRect(window, &rect)) {
                    registry.writeInt("Window", "MainX", rect.left);
                    registry.writeInt("Window", "MainY", rect.top);
                }
                if (app->mSubWindow && GetWindowRect(app->mSubWindow, &rect)) {
                    registry.writeInt("Window", "SubX", rect.left);
                    registry.writeInt("Window", "SubY", rect.top);
                }
            }
            PostQuitMessage(0);
            return 0;
        case WM_CLOSE:
            if (window != app->mMainWindow) break;
            if (sMain* main = sMain::getInstance()) {
                if (main->canRun()) main->sendDestroy();
            } else {
                // Closed before the game thread made its main object: the
                // window goes at once, and the game thread ends as soon as
                // it sees quit.
                DestroyWindow(window);
            }
            return 0;
        case WM_ACTIVATEAPP:
            if (wParam == 0) {
                app->setActive(false);
            } else if (!IsIconic(window)) {
                app->becomeActive();
            }
            break;
        case WM_ACTIVATE:
            if (wParam == 0) break;
            if (!app->isActive()) {
                if (!IsIconic(window)) app->becomeActive();
            } else if (!app->mCaptionActive) {
                app->setActive(false);
            }
            break;
        case WM_NCACTIVATE:
            if (wParam == 1) {
                if (!app->isActive() && !IsIconic(window)) app->becomeActive();
                app->mCaptionActive = true;
            } else {
                app->mCaptionActive = false;
            }
            break;
        case WM_SETFOCUS:
            app->mFocusLost.store(false);
            if (sMouse* mouse = sMouse::getInstance()) mouse->setDiscard();
            break;
        case WM_KILLFOCUS:
            ClipCursor(nullptr);
            if (sMouse* mouse = sMouse::getInstance()) mouse->setDiscard();
            app->mFocusLost.store(true);
            break;
        case WM_PAINT: {
            // The last frame is shown again over what was uncovered.
            if (sRender* render = sRender::getInstance()) render->repaint();
            PAINTSTRUCT paint{};
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            break;
        }
        case WM_NCLBUTTONDOWN:
            if (static_cast<LRESULT>(wParam) == HTCAPTION) app->mCaptionDrag.store(true);
            break;
        case WM_NCHITTEST:
            if (wParam != 2) app->mCaptionDrag.store(false);
            break;
        case WM_SYSKEYDOWN:
            // Alt+F4 is the frame's to handle; the window does not close on it.
            if (wParam == VK_F4 && (lParam & (1 << 29))) return 0;
            break;
        case WM_KEYDOWN:
        case WM_COMMAND:
            return 0;
        case WM_MENUCHAR:
            return 0x10000;  // close the menu, no beep
        case WM_IME_SETCONTEXT:
            lParam &= 0x3FFFFFF0;  // the input-method windows are not shown
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
