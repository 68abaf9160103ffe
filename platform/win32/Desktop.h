#pragma once
// Desktop-wide state of the Win32 stand-in: the headless screen and its
// metrics, window frame sizes, the user's accessibility settings and screen
// saver switch, the cursor (position, clip rectangle, show count), hot keys and
// message boxes (written to standard error).
#include <functional>

#include "platform/win32/Types.h"

// ---- System metrics ----
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
int GetSystemMetrics(int index);
// Grows a client rectangle to the window rectangle for the style: frame by the
// style's border kind, caption on top, menu bar below it.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// ---- Parameters ----
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr UINT SPI_GETFILTERKEYS = 0x0032;
constexpr UINT SPI_SETFILTERKEYS = 0x0033;
constexpr UINT SPI_GETTOGGLEKEYS = 0x0034;
constexpr UINT SPI_SETTOGGLEKEYS = 0x0035;
constexpr UINT SPI_GETSTICKYKEYS = 0x003A;
constexpr UINT SPI_SETSTICKYKEYS = 0x003B;
constexpr UINT SPI_SETMOUSETRAILS = 0x005D;
constexpr UINT SPI_GETMOUSETRAILS = 0x005E;

// Feature flags shared by the three accessibility records: bit 0x1 the feature
// is on, 0x4 its hot key is active, 0x8 the hot key asks first.
constexpr DWORD SKF_STICKYKEYSON = 0x00000001;
constexpr DWORD SKF_AVAILABLE = 0x00000002;
constexpr DWORD SKF_HOTKEYACTIVE = 0x00000004;
constexpr DWORD SKF_CONFIRMHOTKEY = 0x00000008;
constexpr DWORD TKF_TOGGLEKEYSON = 0x00000001;
constexpr DWORD TKF_HOTKEYACTIVE = 0x00000004;
constexpr DWORD TKF_CONFIRMHOTKEY = 0x00000008;
constexpr DWORD FKF_FILTERKEYSON = 0x00000001;
constexpr DWORD FKF_HOTKEYACTIVE = 0x00000004;
constexpr DWORD FKF_CONFIRMHOTKEY = 0x00000008;

struct STICKYKEYS {
    UINT cbSize;
    DWORD dwFlags;
};
static_assert(sizeof(STICKYKEYS) == 8);
struct TOGGLEKEYS {
    UINT cbSize;
    DWORD dwFlags;
};
static_assert(sizeof(TOGGLEKEYS) == 8);
struct FILTERKEYS {
    UINT cbSize;
    DWORD dwFlags;
    DWORD iWaitMSec;
    DWORD iDelayMSec;
    DWORD iRepeatMSec;
    DWORD iBounceMSec;
};
static_assert(sizeof(FILTERKEYS) == 24);

// The records must carry their own size in cbSize (else FALSE and
// ERROR_INVALID_PARAMETER). SPI_GETMOUSETRAILS writes an int through param;
// SPI_SETMOUSETRAILS and SPI_SETSCREENSAVEACTIVE take the value in uiParam;
// SPI_GETSCREENSAVEACTIVE writes a BOOL through param.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT winIni);

// ---- Cursor ----
// Null frees the cursor to the whole screen; a rectangle is cut to the screen.
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);
BOOL GetCursorPos(POINT* point);
// The position is kept inside the clip rectangle (right and bottom exclusive).
BOOL SetCursorPos(int x, int y);
// Returns the new display count; the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);

// ---- Hot keys ----
constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;
// A key chord can be registered once on the desktop
// (ERROR_HOTKEY_ALREADY_REGISTERED); an id once per window.
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND window, int id);

// ---- Message boxes ----
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr int IDOK = 1;
// Headless: the caption and the text go to standard error and the box answers
// IDOK (unless a test has installed its own answer).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

namespace win32::headless {

// The headless screen, 1920 x 1080 unless set.
void setScreenSize(int width, int height);
// Puts the accessibility records, mouse trails and screen-saver switch back to
// the defaults of a fresh user account.
void resetUserSettings();
bool isHotKeyRegistered(UINT modifiers, UINT virtualKey);
using MessageBoxHook = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
// Replaces the standard-error box; an empty hook restores it.
void setMessageBoxHook(MessageBoxHook hook);

}  // namespace win32::headless
