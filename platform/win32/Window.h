#pragma once
// Headless windows of the Win32 stand-in: window classes, windows with their
// rectangles, styles, properties and system menus, one message queue per
// thread, posting and cross-thread sending, activation and focus, painting and
// the input-method window. Nothing is drawn; tests and the program drive the
// windows through messages and the win32::headless controls.
#include <cstdint>

#include "platform/win32/Types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Messages ----
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_NOTIFY = 0x0282;
constexpr UINT WM_IME_CONTROL = 0x0283;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_USER = 0x0400;

constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT MNC_CLOSE = 1;  // WM_MENUCHAR answer in the high word

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_SNAPSHOT = 0x2C;
constexpr WPARAM VK_F4 = 0x73;

// Input-method controls (WM_IME_CONTROL wParam) and context flags.
constexpr WPARAM IMC_CLOSESTATUSWINDOW = 0x0021;
constexpr WPARAM IMC_OPENSTATUSWINDOW = 0x0022;
constexpr LPARAM ISC_SHOWUICANDIDATEWINDOW = 0x00000001;
constexpr LPARAM ISC_SHOWUIALLCANDIDATEWINDOW = 0x0000000F;
constexpr LPARAM ISC_SHOWUIGUIDELINE = 0x40000000;
constexpr LPARAM ISC_SHOWUICOMPOSITIONWINDOW = 0x80000000;
constexpr LPARAM ISC_SHOWUIALL = 0xC000000F;

// ---- Styles ----
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_POPUPWINDOW = 0x80880000;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DROPSHADOW = 0x00020000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ---- Menus ----
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_SEPARATOR = 0x0800;

// ---- Resources ----
constexpr int BLACK_BRUSH = 4;
inline const char* const IDC_ARROW_A = MAKEINTRESOURCEA(32512);
inline const wchar_t* const IDC_ARROW = MAKEINTRESOURCEW(32512);
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// ---- Records ----
struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const wchar_t* lpszMenuName;
    const wchar_t* lpszClassName;
    HICON hIconSm;
};
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};
struct CREATESTRUCTW {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const wchar_t* lpszName;
    const wchar_t* lpszClass;
    DWORD dwExStyle;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// ---- Classes and windows ----
// Registering a class name twice (names compare without regard to case) gives
// 0 and ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
// The window belongs to the calling thread. WM_NCCREATE and WM_CREATE are sent
// to it before the call returns; CW_USEDEFAULT places it at 0,0 with 640x480.
HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Only the thread that created a window may destroy it (else FALSE and
// ERROR_ACCESS_DENIED). Owned windows go first; an active window is deactivated
// first; then WM_DESTROY and WM_NCDESTROY.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Returns whether the window was visible before. Showing a top-level window
// normally activates it; SW_SHOWNOACTIVATE and SW_SHOWNA do not; minimising
// the active window gives the foreground to another application.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A minimised window reports the platform's parking rectangle at -32000.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
int GetWindowTextW(HWND window, wchar_t* text, int maxCount);
int GetWindowTextA(HWND window, char* text, int maxCount);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
HWND GetParent(HWND window);
// The first top-level window of the process with this class (and title, when
// one is given).
HWND FindWindowW(const wchar_t* className, const wchar_t* title);
HWND FindWindowA(const char* className, const char* title);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DragAcceptFiles(HWND window, BOOL accept);

// ---- Messages and queues ----
// Every thread gets its own queue on first use. Messages sent from other
// threads are handled inside PeekMessage, GetMessage and while this thread
// waits in SendMessage. WM_QUIT comes after every posted message; WM_PAINT is
// made up while a visible window needs painting and nothing else waits.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Waits until the calling thread's queue holds a posted or sent message, a
// quit or a window to paint, or until the time-out (ms; INFINITE waits on).
// WAIT_OBJECT_0 + count when there is input, WAIT_TIMEOUT otherwise. Only
// the queue can be waited on: `count` must be 0 and the mask QS_ALLINPUT.
constexpr DWORD QS_ALLINPUT = 0x04FF;
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask);
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// No keyboard layouts exist headless, so no character messages are made:
// always FALSE.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// A null window posts to the calling thread's queue.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// On the window's thread the procedure is called directly; from another
// thread the caller waits until that thread handles it. 0 when the window or
// its thread goes away first.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// ---- Properties ----
BOOL SetPropA(HWND window, const char* name, HANDLE data);
HANDLE GetPropA(HWND window, const char* name);
HANDLE RemovePropA(HWND window, const char* name);

// ---- System menu ----
// Items in the platform's order: restore, move, size, minimise, maximise, a
// separator at position 5, close.
HMENU GetSystemMenu(HWND window, BOOL revert);
// Returns the item's previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or
// (UINT)-1 when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// ---- Activation and focus ----
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);

// ---- Input method ----
// Each thread with windows has one default input-method window; it keeps
// whether its status window is open and the context flags last given to it.
HWND ImmGetDefaultIMEWnd(HWND window);
BOOL ImmDisableIME(DWORD threadId);

// ---- Resources (headless: no icon or accelerator resources exist) ----
HICON LoadIconW(HINSTANCE instance, const wchar_t* name);
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HGDIOBJ GetStockObject(int object);
HACCEL LoadAcceleratorsA(HINSTANCE instance, const char* tableName);

namespace win32::headless {

// Another application takes the foreground: the active window and the
// application get their deactivation messages.
void activateOtherApplication();
// The user clicks a window's close box (WM_SYSCOMMAND with SC_CLOSE).
void clickClose(HWND window);
// Counts a frame shown in a window (the Direct3D stand-in calls this on every
// present). After the frame limit, WM_CLOSE is posted to the top-level window
// once, and frames past the limit are not counted. The limit comes from the
// environment setting QUENVAR_HEADLESS_FRAMES (0, absent or not a valid
// number: none) unless set here.
void noteFrame(HWND window);
unsigned frameCount(HWND window);
void setFrameLimit(unsigned frames);
unsigned frameLimit();
// A frame limit as text: only decimal digits, nothing before or after, a
// value that fits in 32 bits. False (and `frames` untouched) otherwise.
bool parseFrameLimit(const char* text, unsigned* frames);
// Makes the next window creation fail (null window).
void failNextWindowCreation();
// Windows that exist now, without the input-method windows.
int windowCount();
bool acceptsDroppedFiles(HWND window);
bool imeDisabled(DWORD threadId);
bool imeStatusWindowOpen(HWND imeWindow);
LPARAM imeContextFlags(HWND imeWindow);
// Whether the calling thread has posted messages, sent messages or a quit
// waiting (painting aside).
bool hasWaitingMessages();

}  // namespace win32::headless
