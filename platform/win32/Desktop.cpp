#include "platform/win32/Desktop.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/win32/Internal.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Window.h"

namespace {

constexpr int kCaption = 23;
constexpr int kBorder = 1;
constexpr int kFixedFrame = 3;
constexpr int kSizeFrame = 4;
constexpr int kMenu = 20;

struct HotKey {
    HWND window;
    int id;
    UINT modifiers;
    UINT virtualKey;
};

struct Desktop {
    std::mutex lock;
    int screenWidth = 1920;
    int screenHeight = 1080;
    STICKYKEYS sticky{};
    TOGGLEKEYS toggle{};
    FILTERKEYS filter{};
    int mouseTrails = 0;
    BOOL screenSaver = TRUE;
    POINT cursor{960, 540};
    bool clipped = false;
    RECT clip{};
    int cursorCount = 0;
    std::vector<HotKey> hotKeys;
    win32::headless::MessageBoxHook messageBoxHook;

    Desktop() { resetSettings(); }
    void resetSettings() {
        sticky = STICKYKEYS{sizeof(STICKYKEYS), 0x000001FE};
        toggle = TOGGLEKEYS{sizeof(TOGGLEKEYS), 0x0000001E};
        filter = FILTERKEYS{sizeof(FILTERKEYS), 0x0000007E, 1000, 500, 500, 0};
        mouseTrails = 0;
        screenSaver = TRUE;
    }
    RECT clipRect() const { return clipped ? clip : RECT{0, 0, screenWidth, screenHeight}; }
    void keepCursorInside() {
        RECT r = clipRect();
        cursor.x = std::clamp<LONG>(cursor.x, r.left, std::max(r.left, r.right - 1));
        cursor.y = std::clamp<LONG>(cursor.y, r.top, std::max(r.top, r.bottom - 1));
    }
};

Desktop& desktop() {
    static Desktop* d = new Desktop;
    return *d;
}

template <class Record>
BOOL getRecord(const Record& source, UINT uiParam, void* param) {
    auto* out = static_cast<Record*>(param);
    if (!out || uiParam != sizeof(Record) || out->cbSize != sizeof(Record)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = source;
    return TRUE;
}

template <class Record>
BOOL setRecord(Record& target, UINT uiParam, void* param) {
    auto* in = static_cast<const Record*>(param);
    if (!in || uiParam != sizeof(Record) || in->cbSize != sizeof(Record)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    target = *in;
    return TRUE;
}

constexpr UINT kChordModifiers = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

}  // namespace

int GetSystemMetrics(int index) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    switch (index) {
        case SM_CXSCREEN: return d.screenWidth;
        case SM_CYSCREEN: return d.screenHeight;
        case SM_CYCAPTION: return kCaption;
        case SM_CXBORDER:
        case SM_CYBORDER: return kBorder;
        case SM_CXFIXEDFRAME:
        case SM_CYFIXEDFRAME: return kFixedFrame;
        case SM_CYMENU: return kMenu;
        case SM_CXMIN: return 136;
        case SM_CYMIN: return 39;
        case SM_CXSIZEFRAME:
        case SM_CYSIZEFRAME: return kSizeFrame;
        default: return 0;
    }
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    int frame = 0;
    if (style & WS_THICKFRAME) {
        frame = kSizeFrame;
    } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME)) {
        frame = kFixedFrame;
    } else if (style & WS_BORDER) {
        frame = kBorder;
    }
    int caption = (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
    rect->left -= frame;
    rect->right += frame;
    rect->top -= frame + caption + (menu ? kMenu : 0);
    rect->bottom += frame;
    return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    switch (action) {
        case SPI_GETSCREENSAVEACTIVE:
            if (!param) break;
            *static_cast<BOOL*>(param) = d.screenSaver;
            return TRUE;
        case SPI_SETSCREENSAVEACTIVE: d.screenSaver = uiParam ? TRUE : FALSE; return TRUE;
        case SPI_GETSTICKYKEYS: return getRecord(d.sticky, uiParam, param);
        case SPI_SETSTICKYKEYS: return setRecord(d.sticky, uiParam, param);
        case SPI_GETTOGGLEKEYS: return getRecord(d.toggle, uiParam, param);
        case SPI_SETTOGGLEKEYS: return setRecord(d.toggle, uiParam, param);
        case SPI_GETFILTERKEYS: return getRecord(d.filter, uiParam, param);
        case SPI_SETFILTERKEYS: return setRecord(d.filter, uiParam, param);
        case SPI_GETMOUSETRAILS:
            if (!param) break;
            *static_cast<int*>(param) = d.mouseTrails;
            return TRUE;
        case SPI_SETMOUSETRAILS: d.mouseTrails = static_cast<int>(uiParam); return TRUE;
        default: break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL ClipCursor(const RECT* rect) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    if (!rect) {
        d.clipped = false;
    } else {
        d.clipped = true;
        d.clip.left = std::clamp<LONG>(rect->left, 0, d.screenWidth);
        d.clip.top = std::clamp<LONG>(rect->top, 0, d.screenHeight);
        d.clip.right = std::clamp<LONG>(rect->right, d.clip.left, d.screenWidth);
        d.clip.bottom = std::clamp<LONG>(rect->bottom, d.clip.top, d.screenHeight);
    }
    d.keepCursorInside();
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect) return FALSE;
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    *rect = d.clipRect();
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    *point = d.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    d.cursor = POINT{x, y};
    d.keepCursorInside();
    return TRUE;
}

int ShowCursor(BOOL show) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    d.cursorCount += show ? 1 : -1;
    return d.cursorCount;
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) {
    if (window && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    for (const HotKey& k : d.hotKeys) {
        bool sameChord = (k.modifiers & kChordModifiers) == (modifiers & kChordModifiers) && k.virtualKey == virtualKey;
        bool sameId = k.window == window && k.id == id;
        if (sameChord || sameId) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    d.hotKeys.push_back(HotKey{window, id, modifiers, virtualKey});
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    auto it = std::find_if(d.hotKeys.begin(), d.hotKeys.end(),
                           [&](const HotKey& k) { return k.window == window && k.id == id; });
    if (it == d.hotKeys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    d.hotKeys.erase(it);
    return TRUE;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    win32::headless::MessageBoxHook hook;
    {
        Desktop& d = desktop();
        std::lock_guard<std::mutex> lock(d.lock);
        hook = d.messageBoxHook;
    }
    if (hook) return hook(owner, text, caption, type);
    std::fprintf(stderr, "%s\n%s\n", caption ? caption : "Error", text ? text : "");
    std::fflush(stderr);
    return IDOK;
}

namespace win32::detail {

void forgetWindowHotKeys(HWND window) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    std::erase_if(d.hotKeys, [&](const HotKey& k) { return k.window == window; });
}

}  // namespace win32::detail

namespace win32::headless {

void setScreenSize(int width, int height) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    d.screenWidth = width;
    d.screenHeight = height;
    d.keepCursorInside();
}

void resetUserSettings() {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    d.resetSettings();
}

bool isHotKeyRegistered(UINT modifiers, UINT virtualKey) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    return std::any_of(d.hotKeys.begin(), d.hotKeys.end(), [&](const HotKey& k) {
        return (k.modifiers & kChordModifiers) == (modifiers & kChordModifiers) && k.virtualKey == virtualKey;
    });
}

void setMessageBoxHook(MessageBoxHook hook) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lock(d.lock);
    d.messageBoxHook = std::move(hook);
}

}  // namespace win32::headless
