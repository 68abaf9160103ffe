#include "platform/win32/Window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/Clock.h"
#include "platform/win32/Desktop.h"
#include "platform/win32/Internal.h"
#include "platform/win32/Kernel.h"

namespace {

using Id = std::uintptr_t;
HWND toHwnd(Id id) { return reinterpret_cast<HWND>(id); }
Id idOf(HWND window) { return reinterpret_cast<Id>(window); }

constexpr LONG kParked = -32000;

std::wstring lowerWide(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

std::wstring widen(const char* text) {
    std::wstring out;
    if (!text) return out;
    for (; *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return out;
}

// A class name may be an atom given as a small integer.
std::wstring classKey(const wchar_t* name) {
    if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name));
    return lowerWide(name);
}
std::wstring classKey(const char* name) {
    if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name));
    return lowerWide(widen(name));
}

std::string lowerNarrow(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

struct Queue;

// A message sent from another thread, waiting for its answer.
struct Sent {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;  // guarded by the sender's queue lock
    std::shared_ptr<Queue> sender;
};

struct Queue {
    DWORD threadId = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<Sent>> sent;  // sent to this thread, not yet handled
    bool quitPending = false;
    int quitCode = 0;
    bool dead = false;
    std::uint64_t generation = 0;  // grows with every change a waiting GetMessage cares about
    // The paint epoch at which this thread last found no window to paint
    // (read and written by the queue's own thread only).
    std::uint64_t paintCleanEpoch = ~std::uint64_t{0};
};

// Grows (under the registry lock) whenever a window may have come to need
// painting, so a thread that found nothing to paint skips the walk over all
// windows, and the registry lock, until something changes.
std::atomic<std::uint64_t> gPaintEpoch{0};

struct WindowClass {
    std::wstring name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

struct MenuItem {
    UINT id;
    UINT flags;
};

struct Menu {
    Id window = 0;
    std::vector<MenuItem> items;
};

std::vector<MenuItem> defaultSystemMenu() {
    return {{static_cast<UINT>(SC_RESTORE), MF_GRAYED},
            {static_cast<UINT>(SC_MOVE), MF_ENABLED},
            {static_cast<UINT>(SC_SIZE), MF_ENABLED},
            {static_cast<UINT>(SC_MINIMIZE), MF_ENABLED},
            {static_cast<UINT>(SC_MAXIMIZE), MF_ENABLED},
            {0, MF_SEPARATOR},
            {static_cast<UINT>(SC_CLOSE), MF_ENABLED}};
}

struct Window {
    Id id = 0;
    std::wstring className;
    WNDPROC proc = nullptr;
    std::wstring title;
    DWORD style = 0;  // without WS_VISIBLE and WS_MINIMIZE, which are kept below
    DWORD exStyle = 0;
    RECT rect{};  // the normal (not minimised) window rectangle on the screen
    Id parent = 0;
    HINSTANCE instance = nullptr;
    DWORD threadId = 0;
    bool visible = false;
    bool minimised = false;
    bool needsPaint = false;
    bool acceptFiles = false;
    bool destroying = false;
    bool isIme = false;
    std::map<std::string, HANDLE> props;
    Id menu = 0;
    bool imeStatusOpen = true;
    LPARAM imeContext = 0;
    unsigned frames = 0;
};

struct Registry {
    std::mutex lock;
    Id nextWindow = 0x10010;
    Id nextMenu = 0x20010;
    std::map<Id, std::shared_ptr<Window>> windows;
    std::map<std::wstring, std::shared_ptr<WindowClass>> classes;
    std::map<DWORD, std::shared_ptr<Queue>> queues;
    std::map<Id, std::shared_ptr<Menu>> menus;
    std::map<DWORD, Id> imeWindows;
    std::set<DWORD> imeDisabled;
    bool imeDisabledForAll = false;
    Id active = 0;
    Id focus = 0;
    bool failNextWindow = false;
    bool frameLimitSet = false;
    unsigned frameLimit = 0;
};

Registry& reg() {
    static Registry* r = new Registry;
    return *r;
}

// Called with the registry lock held.
std::shared_ptr<Window> findLocked(Id id) {
    auto it = reg().windows.find(id);
    if (it == reg().windows.end()) return nullptr;
    return it->second;
}

std::shared_ptr<Window> find(HWND window) {
    std::lock_guard<std::mutex> lock(reg().lock);
    return findLocked(idOf(window));
}

std::shared_ptr<Window> findOrFail(HWND window) {
    std::shared_ptr<Window> w = find(window);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

RECT frameInsets(DWORD style) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, style, FALSE);
    return frame;
}

// Called with the registry lock held.
Id topLevelLocked(Id id) {
    for (;;) {
        std::shared_ptr<Window> w = findLocked(id);
        if (!w || !(w->style & WS_CHILD) || w->parent == 0) return id;
        id = w->parent;
    }
}

void cleanupThread();

struct ThreadState {
    std::shared_ptr<Queue> queue;
    ~ThreadState() { cleanupThread(); }
};
thread_local ThreadState tState;

std::shared_ptr<Queue> myQueue() {
    if (!tState.queue) {
        static std::once_flag hookOnce;
        std::call_once(hookOnce, [] { win32::detail::setWindowThreadExitHook(&cleanupThread); });
        auto q = std::make_shared<Queue>();
        q->threadId = GetCurrentThreadId();
        std::lock_guard<std::mutex> lock(reg().lock);
        reg().queues[q->threadId] = q;
        tState.queue = q;
    }
    return tState.queue;
}

std::shared_ptr<Queue> queueOf(DWORD threadId) {
    std::lock_guard<std::mutex> lock(reg().lock);
    auto it = reg().queues.find(threadId);
    return it == reg().queues.end() ? nullptr : it->second;
}

void touch(const std::shared_ptr<Queue>& q) {
    {
        std::lock_guard<std::mutex> lock(q->lock);
        ++q->generation;
    }
    q->changed.notify_all();
}

void reply(const std::shared_ptr<Sent>& s, LRESULT result) {
    {
        std::lock_guard<std::mutex> lock(s->sender->lock);
        s->result = result;
        s->done = true;
    }
    s->sender->changed.notify_all();
}

LRESULT callWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> w = find(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

// Handles every message that other threads have sent to this one.
void handleIncoming(const std::shared_ptr<Queue>& q) {
    for (;;) {
        std::shared_ptr<Sent> s;
        {
            std::lock_guard<std::mutex> lock(q->lock);
            if (q->sent.empty()) return;
            s = q->sent.front();
            q->sent.pop_front();
        }
        reply(s, callWindow(s->window, s->message, s->wParam, s->lParam));
    }
}

// The thread ends: its windows go without further messages (there is no
// thread left to run their procedures) and waiting senders get 0.
void cleanupThread() {
    std::shared_ptr<Queue> q = std::move(tState.queue);
    if (!q) return;
    std::vector<Id> gone;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        Registry& r = reg();
        r.queues.erase(q->threadId);
        r.imeWindows.erase(q->threadId);
        for (auto it = r.windows.begin(); it != r.windows.end();) {
            if (it->second->threadId == q->threadId) {
                gone.push_back(it->first);
                if (it->second->menu) r.menus.erase(it->second->menu);
                if (r.active == it->first) r.active = 0;
                if (r.focus == it->first) r.focus = 0;
                it = r.windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Id id : gone) win32::detail::forgetWindowHotKeys(toHwnd(id));
    std::deque<std::shared_ptr<Sent>> pending;
    {
        std::lock_guard<std::mutex> lock(q->lock);
        q->dead = true;
        pending.swap(q->sent);
    }
    for (const auto& s : pending) reply(s, 0);
}

LRESULT send(Id id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(toHwnd(id), message, wParam, lParam);
}

void killFocus(Id oldFocus, Id newFocus) {
    send(oldFocus, WM_KILLFOCUS, static_cast<WPARAM>(newFocus), 0);
    send(oldFocus, WM_IME_SETCONTEXT, FALSE, ISC_SHOWUIALL);
}

// Moves the activation to a top-level window of the process, or to another
// application (0), with the platform's message order.
void activate(Id target) {
    Id old = 0;
    Id oldFocus = 0;
    bool oldMinimised = false;
    bool newMinimised = false;
    bool appChange = false;
    std::vector<Id> topLevel;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        Registry& r = reg();
        std::shared_ptr<Window> t = target ? findLocked(target) : nullptr;
        if (target && (!t || t->isIme || (t->style & WS_CHILD) || t->destroying)) return;
        old = r.active;
        if (old == target) return;
        r.active = target;
        if (r.focus && (target == 0 || topLevelLocked(r.focus) != target)) {
            oldFocus = r.focus;
            r.focus = 0;
        }
        if (std::shared_ptr<Window> o = findLocked(old)) oldMinimised = o->minimised;
        if (t) newMinimised = t->minimised;
        appChange = old == 0 || target == 0;
        if (appChange) {
            for (const auto& entry : r.windows) {
                const Window& w = *entry.second;
                if (!w.isIme && !(w.style & WS_CHILD) && !w.destroying) topLevel.push_back(entry.first);
            }
        }
    }
    if (old) {
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, oldMinimised ? 1 : 0), static_cast<LPARAM>(target));
        if (appChange) {
            for (Id w : topLevel) send(w, WM_ACTIVATEAPP, FALSE, 0);
        }
    }
    if (oldFocus) killFocus(oldFocus, 0);
    if (target) {
        if (appChange) {
            for (Id w : topLevel) send(w, WM_ACTIVATEAPP, TRUE, 0);
        }
        send(target, WM_NCACTIVATE, TRUE, 0);
        send(target, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, newMinimised ? 1 : 0), static_cast<LPARAM>(old));
    }
}

bool isActiveOrOwnsActive(Id id) {
    std::lock_guard<std::mutex> lock(reg().lock);
    for (Id a = reg().active; a != 0;) {
        if (a == id) return true;
        std::shared_ptr<Window> w = findLocked(a);
        a = w ? w->parent : 0;
    }
    return false;
}

RECT clientRect(const Window& w) {
    if (w.minimised) return RECT{0, 0, 0, 0};
    RECT frame = frameInsets(w.style);
    LONG width = (w.rect.right - w.rect.left) - (frame.right - frame.left);
    LONG height = (w.rect.bottom - w.rect.top) - (frame.bottom - frame.top);
    return RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

POINT clientOrigin(const Window& w) {
    if (w.minimised) return POINT{kParked, kParked};
    RECT frame = frameInsets(w.style);
    return POINT{w.rect.left - frame.left, w.rect.top - frame.top};
}

void sendSize(Id id) {
    std::shared_ptr<Window> w = find(toHwnd(id));
    if (!w) return;
    if (w->minimised) {
        send(id, WM_SIZE, SIZE_MINIMIZED, 0);
    } else {
        RECT c = clientRect(*w);
        send(id, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
    }
}

void markPaint(const std::shared_ptr<Window>& w) {
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        w->needsPaint = true;
        gPaintEpoch.fetch_add(1);
    }
    if (std::shared_ptr<Queue> q = queueOf(w->threadId)) touch(q);
}

HWND createWindow(DWORD exStyle, const std::wstring& key, const std::wstring& title, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU, HINSTANCE instance, void* param, const wchar_t* classArg) {
    std::shared_ptr<Queue> q = myQueue();
    auto w = std::make_shared<Window>();
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        Registry& r = reg();
        if (r.failNextWindow) {
            r.failNextWindow = false;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto cls = r.classes.find(key);
        if (cls == r.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent && !findLocked(idOf(parent))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = 640;
            height = 480;
        }
        w->id = r.nextWindow;
        r.nextWindow += 0x10;
        w->className = cls->second->name;
        w->proc = cls->second->proc;
        w->title = title;
        w->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
        w->exStyle = exStyle;
        w->rect = RECT{x, y, x + width, y + height};
        w->parent = idOf(parent);
        w->instance = instance;
        w->threadId = q->threadId;
        r.windows[w->id] = w;
    }
    HWND handle = toHwnd(w->id);
    CREATESTRUCTW create{param, instance, nullptr, parent, height, width, y, x, static_cast<LONG>(style),
                         title.c_str(), classArg, exStyle};
    if (w->proc(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
        w->proc(handle, WM_NCDESTROY, 0, 0);
        std::lock_guard<std::mutex> lock(reg().lock);
        reg().windows.erase(w->id);
        return nullptr;
    }
    if (w->proc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (style & WS_MINIMIZE) ShowWindow(handle, (style & WS_VISIBLE) ? SW_SHOWMINNOACTIVE : SW_HIDE);
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

LRESULT imeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> w = find(window);
    if (!w) return 0;
    if (message == WM_IME_CONTROL) {
        std::lock_guard<std::mutex> lock(reg().lock);
        if (wParam == IMC_OPENSTATUSWINDOW) w->imeStatusOpen = true;
        if (wParam == IMC_CLOSESTATUSWINDOW) w->imeStatusOpen = false;
        return 0;
    }
    if (message == WM_IME_SETCONTEXT) {
        std::lock_guard<std::mutex> lock(reg().lock);
        w->imeContext = wParam ? lParam : 0;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The default input-method window of a thread, made on first use.
Id imeWindowOf(DWORD threadId) {
    std::lock_guard<std::mutex> lock(reg().lock);
    Registry& r = reg();
    auto it = r.imeWindows.find(threadId);
    if (it != r.imeWindows.end()) return it->second;
    auto w = std::make_shared<Window>();
    w->id = r.nextWindow;
    r.nextWindow += 0x10;
    w->className = L"IME";
    w->title = L"Default IME";
    w->proc = imeWindowProc;
    w->style = WS_POPUP | WS_DISABLED;
    w->threadId = threadId;
    w->isIme = true;
    r.windows[w->id] = w;
    r.imeWindows[threadId] = w->id;
    return w->id;
}

void stampMessage(MSG& m) {
    m.time = timeGetTime();
    GetCursorPos(&m.pt);
}

BOOL post(const std::shared_ptr<Queue>& q, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{window, message, wParam, lParam, 0, {0, 0}};
    stampMessage(m);
    {
        std::lock_guard<std::mutex> lock(q->lock);
        if (q->dead) return FALSE;
        q->posted.push_back(m);
        ++q->generation;
    }
    q->changed.notify_all();
    return TRUE;
}

bool inRange(UINT message, UINT low, UINT high) {
    return (low == 0 && high == 0) || (message >= low && message <= high);
}

// The first window of this thread (or `window`, when given) that needs
// painting, or 0.
Id paintPending(const std::shared_ptr<Queue>& q, HWND window) {
    const std::uint64_t epoch = gPaintEpoch.load();
    if (q->paintCleanEpoch == epoch) return 0;
    Id paint = 0;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        for (const auto& entry : reg().windows) {
            const Window& w = *entry.second;
            if (w.threadId == q->threadId && w.visible && w.needsPaint && !w.minimised &&
                (window == nullptr || idOf(window) == entry.first)) {
                paint = entry.first;
                break;
            }
        }
    }
    // Only a walk over every window proves there is nothing to paint.
    if (!paint && window == nullptr) q->paintCleanEpoch = epoch;
    return paint;
}

BOOL peek(MSG* msg, HWND window, UINT low, UINT high, UINT flags) {
    if (!msg) return FALSE;
    std::shared_ptr<Queue> q = myQueue();
    handleIncoming(q);
    {
        std::lock_guard<std::mutex> lock(q->lock);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            bool windowMatch = window == nullptr || it->hwnd == window ||
                               (idOf(window) == static_cast<Id>(-1) && it->hwnd == nullptr);
            if (windowMatch && inRange(it->message, low, high)) {
                *msg = *it;
                if (flags & PM_REMOVE) q->posted.erase(it);
                return TRUE;
            }
        }
        if (q->quitPending) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, timeGetTime(), {0, 0}};
            if (flags & PM_REMOVE) q->quitPending = false;
            return TRUE;
        }
    }
    if (!inRange(WM_PAINT, low, high)) return FALSE;
    Id paint = paintPending(q, window);
    if (!paint) return FALSE;
    *msg = MSG{toHwnd(paint), WM_PAINT, 0, 0, timeGetTime(), {0, 0}};
    return TRUE;
}

DWORD msgWait(DWORD ms) {
    std::shared_ptr<Queue> q = myQueue();
    std::unique_lock<std::mutex> lock(q->lock);
    auto ready = [&] { return !q->posted.empty() || !q->sent.empty() || q->quitPending || q->dead; };
    if (!ready()) {
        lock.unlock();
        const bool paint = paintPending(q, nullptr) != 0;
        lock.lock();
        if (!paint && !ready()) {
            const std::uint64_t seen = q->generation;
            auto changed = [&] { return ready() || q->generation != seen; };
            if (ms == INFINITE) {
                q->changed.wait(lock, changed);
            } else if (!q->changed.wait_for(lock, std::chrono::milliseconds(ms), changed)) {
                return WAIT_TIMEOUT;
            }
        }
    }
    return WAIT_OBJECT_0;
}

BOOL getMessage(MSG* msg, HWND window, UINT low, UINT high) {
    std::shared_ptr<Queue> q = myQueue();
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(q->lock);
            seen = q->generation;
        }
        if (peek(msg, window, low, high, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        std::unique_lock<std::mutex> lock(q->lock);
        q->changed.wait(lock, [&] { return q->generation != seen || !q->sent.empty(); });
    }
}

Menu* menuOf(HMENU handle) {
    auto it = reg().menus.find(reinterpret_cast<Id>(handle));
    return it == reg().menus.end() ? nullptr : it->second.get();
}

// Called with the registry lock held.
MenuItem* menuItem(Menu& menu, UINT item, UINT flags, std::size_t* position = nullptr) {
    if (flags & MF_BYPOSITION) {
        if (item >= menu.items.size()) return nullptr;
        if (position) *position = item;
        return &menu.items[item];
    }
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        if (!(menu.items[i].flags & MF_SEPARATOR) && menu.items[i].id == item) {
            if (position) *position = i;
            return &menu.items[i];
        }
    }
    return nullptr;
}

bool closeAllowed(Id id) {
    std::lock_guard<std::mutex> lock(reg().lock);
    std::shared_ptr<Window> w = findLocked(id);
    if (!w || !w->menu) return true;
    Menu* menu = menuOf(reinterpret_cast<HMENU>(w->menu));
    if (!menu) return true;
    MenuItem* close = menuItem(*menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND);
    return close && !(close->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace

// ---- Classes and windows ----

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(reg().lock);
    std::wstring key = classKey(wc->lpszClassName);
    if (reg().classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::wstring(wc->lpszClassName);
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    reg().classes[key] = cls;
    return static_cast<ATOM>(0xC000 + reg().classes.size());
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring name = IS_INTRESOURCE(wc->lpszClassName) ? classKey(wc->lpszClassName) : widen(wc->lpszClassName);
    WNDCLASSEXW wide{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                     wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, nullptr, name.c_str(), wc->hIconSm};
    return RegisterClassExW(&wide);
}

HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    return createWindow(exStyle, classKey(className), title ? title : L"", style, x, y, width, height, parent, menu,
                        instance, param, className);
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::wstring wideClass = IS_INTRESOURCE(className) ? classKey(className) : widen(className);
    return createWindow(exStyle, classKey(className), widen(title), style, x, y, width, height, parent, menu, instance,
                        param, wideClass.c_str());
}

BOOL DestroyWindow(HWND window) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return FALSE;
    std::vector<Id> owned;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        if (w->isIme) return FALSE;
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return FALSE;
        w->destroying = true;
        for (const auto& entry : reg().windows) {
            if (entry.second->parent == w->id && !entry.second->destroying) owned.push_back(entry.first);
        }
    }
    // An active window, or the owner of the active window, loses the
    // activation before anything goes.
    if (isActiveOrOwnsActive(w->id)) activate(0);
    for (Id id : owned) DestroyWindow(toHwnd(id));
    Id focus = 0;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        if (reg().focus == w->id) {
            focus = reg().focus;
            reg().focus = 0;
        }
        w->visible = false;
    }
    if (focus) killFocus(focus, 0);
    w->proc(window, WM_DESTROY, 0, 0);
    w->proc(window, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        if (w->menu) reg().menus.erase(w->menu);
        reg().windows.erase(w->id);
    }
    win32::detail::forgetWindowHotKeys(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return find(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
    std::lock_guard<std::mutex> lock(reg().lock);
    std::shared_ptr<Window> w = findLocked(idOf(window));
    return w && w->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    std::lock_guard<std::mutex> lock(reg().lock);
    std::shared_ptr<Window> w = findLocked(idOf(window));
    return w && w->minimised ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || w->isIme) return FALSE;
    bool wasVisible = false;
    bool wasMinimised = false;
    bool child = false;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        wasVisible = w->visible;
        wasMinimised = w->minimised;
        child = (w->style & WS_CHILD) != 0;
    }
    bool show = true;
    bool minimise = wasMinimised;
    bool activateIt = !child;
    switch (command) {
        case SW_HIDE: show = false; activateIt = false; break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWMAXIMIZED: minimise = false; break;
        case SW_SHOWNOACTIVATE: minimise = false; activateIt = false; break;
        case SW_SHOW: break;
        case SW_SHOWNA: activateIt = false; break;
        case SW_SHOWMINIMIZED: minimise = true; break;
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE: minimise = true; activateIt = false; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return wasVisible ? TRUE : FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        w->visible = show;
        w->minimised = minimise;
        if (show && !minimise && (!wasVisible || wasMinimised)) w->needsPaint = true;
        gPaintEpoch.fetch_add(1);
    }
    if (minimise != wasMinimised) sendSize(w->id);
    if (!show || (minimise && !activateIt)) {
        if (isActiveOrOwnsActive(w->id)) activate(0);
    } else if (activateIt) {
        activate(w->id);
    }
    if (std::shared_ptr<Queue> q = queueOf(w->threadId)) touch(q);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return FALSE;
    bool paint;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        paint = w->visible && w->needsPaint && !w->minimised;
    }
    if (paint) SendMessageW(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return FALSE;
    markPaint(w);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return FALSE;
    std::lock_guard<std::mutex> lock(reg().lock);
    w->needsPaint = false;
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || !paint) return nullptr;
    std::lock_guard<std::mutex> lock(reg().lock);
    std::memset(paint, 0, sizeof(*paint));
    paint->hdc = reinterpret_cast<HDC>(w->id);
    paint->rcPaint = clientRect(*w);
    paint->fErase = w->needsPaint ? TRUE : FALSE;
    w->needsPaint = false;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) { return IsWindow(window); }

BOOL GetWindowRect(HWND window, RECT* rect) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || !rect) return FALSE;
    std::lock_guard<std::mutex> lock(reg().lock);
    *rect = w->minimised ? RECT{kParked, kParked, kParked + 160, kParked + 28} : w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || !rect) return FALSE;
    std::lock_guard<std::mutex> lock(reg().lock);
    *rect = clientRect(*w);
    return TRUE;
}

namespace {

// Moves a point by the window's client origin: +1 from client to screen
// coordinates, -1 back.
BOOL shiftByClientOrigin(HWND window, POINT* point, LONG direction) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || !point) return FALSE;
    std::lock_guard<std::mutex> lock(reg().lock);
    const POINT origin = clientOrigin(*w);
    point->x += direction * origin.x;
    point->y += direction * origin.y;
    return TRUE;
}

}  // namespace

BOOL ClientToScreen(HWND window, POINT* point) { return shiftByClientOrigin(window, point, 1); }

BOOL ScreenToClient(HWND window, POINT* point) { return shiftByClientOrigin(window, point, -1); }

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return FALSE;
    bool resized = false;
    bool minimised = false;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            r.right += x - r.left;
            r.bottom += y - r.top;
            r.left = x;
            r.top = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            resized = width != r.right - r.left || height != r.bottom - r.top;
            r.right = r.left + width;
            r.bottom = r.top + height;
        }
        if (flags & SWP_FRAMECHANGED) resized = true;
        w->rect = r;
        minimised = w->minimised;
    }
    if (resized && !minimised) sendSize(w->id);
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    if (resized) markPaint(w);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LONG GetWindowLongW(HWND window, int index) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::mutex> lock(reg().lock);
    if (index == GWL_STYLE) {
        return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->minimised ? WS_MINIMIZE : 0));
    }
    if (index == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    LONG previous = GetWindowLongW(window, index);
    std::shared_ptr<Window> w = find(window);
    if (!w) return 0;
    std::lock_guard<std::mutex> lock(reg().lock);
    if (index == GWL_STYLE) w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
    if (index == GWL_EXSTYLE) w->exStyle = static_cast<DWORD>(value);
    return previous;
}

int GetWindowTextW(HWND window, wchar_t* text, int maxCount) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || !text || maxCount <= 0) return 0;
    std::lock_guard<std::mutex> lock(reg().lock);
    int n = std::min<int>(static_cast<int>(w->title.size()), maxCount - 1);
    std::copy_n(w->title.c_str(), n, text);
    text[n] = 0;
    return n;
}

int GetWindowTextA(HWND window, char* text, int maxCount) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || !text || maxCount <= 0) return 0;
    std::lock_guard<std::mutex> lock(reg().lock);
    int n = std::min<int>(static_cast<int>(w->title.size()), maxCount - 1);
    for (int i = 0; i < n; ++i) {
        wchar_t c = w->title[static_cast<std::size_t>(i)];
        text[i] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    text[n] = 0;
    return n;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    return w->threadId;
}

HWND GetParent(HWND window) {
    std::shared_ptr<Window> w = findOrFail(window);
    return w ? toHwnd(w->parent) : nullptr;
}

HWND FindWindowW(const wchar_t* className, const wchar_t* title) {
    std::wstring key = className ? classKey(className) : L"";
    std::lock_guard<std::mutex> lock(reg().lock);
    for (const auto& entry : reg().windows) {
        const Window& w = *entry.second;
        if (w.isIme || (w.style & WS_CHILD) || w.destroying) continue;
        if (className && lowerWide(w.className) != key) continue;
        if (title && w.title != title) continue;
        return toHwnd(entry.first);
    }
    return nullptr;
}

HWND FindWindowA(const char* className, const char* title) {
    std::wstring wideClass = className ? widen(className) : L"";
    std::wstring wideTitle = title ? widen(title) : L"";
    return FindWindowW(className ? wideClass.c_str() : nullptr, title ? wideTitle.c_str() : nullptr);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_NCACTIVATE: return TRUE;
        case WM_NCHITTEST: return HTCLIENT;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) SetFocus(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (lParam & (1 << 29))) {
                Id top;
                {
                    std::lock_guard<std::mutex> lock(reg().lock);
                    top = topLevelLocked(idOf(window));
                }
                send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    if (closeAllowed(idOf(window))) SendMessageW(window, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
                case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
                default: return 0;
            }
        case WM_IME_SETCONTEXT:
        case WM_IME_CONTROL: {
            std::shared_ptr<Window> w = find(window);
            if (!w || w->isIme) return 0;
            return send(imeWindowOf(w->threadId), message, wParam, lParam);
        }
        default: return 0;
    }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void DragAcceptFiles(HWND window, BOOL accept) {
    std::shared_ptr<Window> w = find(window);
    if (!w) return;
    std::lock_guard<std::mutex> lock(reg().lock);
    w->acceptFiles = accept != FALSE;
}

// ---- Messages and queues ----

BOOL PeekMessageA(MSG* msg, HWND window, UINT low, UINT high, UINT flags) { return peek(msg, window, low, high, flags); }

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD ms, DWORD wakeMask) {
    // Only the queue itself can be waited on here; no caller waits on kernel
    // objects together with it.
    if (count != 0 || (wakeMask & QS_ALLINPUT) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return msgWait(ms);
}
BOOL PeekMessageW(MSG* msg, HWND window, UINT low, UINT high, UINT flags) { return peek(msg, window, low, high, flags); }
BOOL GetMessageA(MSG* msg, HWND window, UINT low, UINT high) { return getMessage(msg, window, low, high); }
BOOL GetMessageW(MSG* msg, HWND window, UINT low, UINT high) { return getMessage(msg, window, low, high); }

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return callWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
LRESULT DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return post(myQueue(), nullptr, message, wParam, lParam);
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return FALSE;
    std::shared_ptr<Queue> q = queueOf(w->threadId);
    if (!q) return FALSE;
    return post(q, window, message, wParam, lParam);
}
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(window, message, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> q = threadId == GetCurrentThreadId() ? myQueue() : queueOf(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return post(q, nullptr, message, wParam, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return 0;
    if (w->threadId == GetCurrentThreadId()) return w->proc ? w->proc(window, message, wParam, lParam) : 0;
    std::shared_ptr<Queue> target = queueOf(w->threadId);
    if (!target) return 0;
    std::shared_ptr<Queue> me = myQueue();
    auto s = std::make_shared<Sent>();
    *s = Sent{window, message, wParam, lParam, 0, false, me};
    {
        std::lock_guard<std::mutex> lock(target->lock);
        if (target->dead) return 0;
        target->sent.push_back(s);
        ++target->generation;
    }
    target->changed.notify_all();
    // While waiting, answer what other threads send to this one, so two threads
    // sending to each other do not lock up.
    for (;;) {
        std::shared_ptr<Sent> incoming;
        {
            std::unique_lock<std::mutex> lock(me->lock);
            me->changed.wait(lock, [&] { return s->done || !me->sent.empty(); });
            if (s->done) return s->result;
            incoming = me->sent.front();
            me->sent.pop_front();
        }
        reply(incoming, callWindow(incoming->window, incoming->message, incoming->wParam, incoming->lParam));
    }
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    std::shared_ptr<Queue> q = myQueue();
    {
        std::lock_guard<std::mutex> lock(q->lock);
        q->quitPending = true;
        q->quitCode = exitCode;
        ++q->generation;
    }
    q->changed.notify_all();
}

// ---- Properties ----

BOOL SetPropA(HWND window, const char* name, HANDLE data) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w || !name) return FALSE;
    std::lock_guard<std::mutex> lock(reg().lock);
    w->props[lowerNarrow(name)] = data;
    return TRUE;
}

HANDLE GetPropA(HWND window, const char* name) {
    std::shared_ptr<Window> w = find(window);
    if (!w || !name) return nullptr;
    std::lock_guard<std::mutex> lock(reg().lock);
    auto it = w->props.find(lowerNarrow(name));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND window, const char* name) {
    std::shared_ptr<Window> w = find(window);
    if (!w || !name) return nullptr;
    std::lock_guard<std::mutex> lock(reg().lock);
    auto it = w->props.find(lowerNarrow(name));
    if (it == w->props.end()) return nullptr;
    HANDLE data = it->second;
    w->props.erase(it);
    return data;
}

// ---- System menu ----

HMENU GetSystemMenu(HWND window, BOOL revert) {
    std::shared_ptr<Window> w = findOrFail(window);
    if (!w) return nullptr;
    std::lock_guard<std::mutex> lock(reg().lock);
    Registry& r = reg();
    if (revert) {
        if (w->menu) r.menus[w->menu]->items = defaultSystemMenu();
        return nullptr;
    }
    if (!w->menu) {
        auto menu = std::make_shared<Menu>();
        menu->window = w->id;
        menu->items = defaultSystemMenu();
        w->menu = r.nextMenu;
        r.nextMenu += 0x10;
        r.menus[w->menu] = menu;
    }
    return reinterpret_cast<HMENU>(w->menu);
}

UINT EnableMenuItem(HMENU handle, UINT item, UINT flags) {
    std::lock_guard<std::mutex> lock(reg().lock);
    Menu* menu = menuOf(handle);
    MenuItem* entry = menu ? menuItem(*menu, item, flags) : nullptr;
    if (!entry) return static_cast<UINT>(-1);
    UINT previous = entry->flags & (MF_GRAYED | MF_DISABLED);
    entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

BOOL RemoveMenu(HMENU handle, UINT item, UINT flags) {
    std::lock_guard<std::mutex> lock(reg().lock);
    Menu* menu = menuOf(handle);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    std::size_t position = 0;
    if (!menuItem(*menu, item, flags, &position)) return FALSE;
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(position));
    return TRUE;
}

int GetMenuItemCount(HMENU handle) {
    std::lock_guard<std::mutex> lock(reg().lock);
    Menu* menu = menuOf(handle);
    return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
    std::lock_guard<std::mutex> lock(reg().lock);
    Menu* menu = menuOf(handle);
    if (!menu || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) return static_cast<UINT>(-1);
    const MenuItem& entry = menu->items[static_cast<std::size_t>(position)];
    return (entry.flags & MF_SEPARATOR) ? 0 : entry.id;
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
    std::lock_guard<std::mutex> lock(reg().lock);
    Menu* menu = menuOf(handle);
    MenuItem* entry = menu ? menuItem(*menu, item, flags) : nullptr;
    return entry ? entry->flags : static_cast<UINT>(-1);
}

// ---- Activation and focus ----

HWND SetFocus(HWND window) {
    Id old;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        if (window && !findLocked(idOf(window))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = reg().focus;
        if (old == idOf(window)) return window;
        reg().focus = idOf(window);
    }
    if (old) killFocus(old, idOf(window));
    if (window) {
        send(idOf(window), WM_IME_SETCONTEXT, TRUE, ISC_SHOWUIALL);
        send(idOf(window), WM_SETFOCUS, static_cast<WPARAM>(old), 0);
    }
    return toHwnd(old);
}

HWND GetFocus() {
    std::lock_guard<std::mutex> lock(reg().lock);
    return toHwnd(reg().focus);
}

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> lock(reg().lock);
    return toHwnd(reg().active);
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND window) {
    if (!findOrFail(window)) return FALSE;
    activate(idOf(window));
    return TRUE;
}

// ---- Input method ----

HWND ImmGetDefaultIMEWnd(HWND window) {
    std::shared_ptr<Window> w = find(window);
    if (!w) return nullptr;
    if (w->isIme) return window;
    return toHwnd(imeWindowOf(w->threadId));
}

BOOL ImmDisableIME(DWORD threadId) {
    std::lock_guard<std::mutex> lock(reg().lock);
    if (threadId == static_cast<DWORD>(-1)) {
        reg().imeDisabledForAll = true;
    } else {
        reg().imeDisabled.insert(threadId == 0 ? GetCurrentThreadId() : threadId);
    }
    return TRUE;
}

// ---- Resources ----

HICON LoadIconW(HINSTANCE, const wchar_t*) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HICON LoadIconA(HINSTANCE, const char*) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name) {
    if (!instance && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x10003));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    return LoadCursorW(instance, reinterpret_cast<const wchar_t*>(const_cast<char*>(name)));
}

HGDIOBJ GetStockObject(int object) {
    if (object < 0 || object > 19) return nullptr;
    return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(0x00900010 + object));
}

HACCEL LoadAcceleratorsA(HINSTANCE, const char*) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// ---- Headless controls ----

namespace win32::headless {

void activateOtherApplication() { activate(0); }

void clickClose(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

unsigned frameLimit() {
    std::lock_guard<std::mutex> lock(reg().lock);
    Registry& r = reg();
    if (!r.frameLimitSet) {
        r.frameLimitSet = true;
        unsigned value = 0;
        r.frameLimit = parseFrameLimit(std::getenv("QUENVAR_HEADLESS_FRAMES"), &value) ? value : 0;
    }
    return r.frameLimit;
}

bool parseFrameLimit(const char* text, unsigned* frames) {
    if (!text || !*text) return false;
    std::uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > 0xFFFFFFFFull) return false;
    }
    *frames = static_cast<unsigned>(value);
    return true;
}

void setFrameLimit(unsigned frames) {
    std::lock_guard<std::mutex> lock(reg().lock);
    reg().frameLimitSet = true;
    reg().frameLimit = frames;
}

void noteFrame(HWND window) {
    unsigned limit = frameLimit();
    bool close = false;
    {
        std::lock_guard<std::mutex> lock(reg().lock);
        std::shared_ptr<Window> w = findLocked(idOf(window));
        // Frames of owned windows (a second presentation target) are not the
        // program's frames.
        if (!w || w->parent) return;
        // The frames that run while the close is on its way are not the
        // program's: a limit of N reports N.
        if (limit != 0 && w->frames >= limit) return;
        ++w->frames;
        close = limit != 0 && w->frames == limit;
    }
    if (close) PostMessageW(window, WM_CLOSE, 0, 0);
}

unsigned frameCount(HWND window) {
    std::lock_guard<std::mutex> lock(reg().lock);
    std::shared_ptr<Window> w = findLocked(idOf(window));
    return w ? w->frames : 0;
}

void failNextWindowCreation() {
    std::lock_guard<std::mutex> lock(reg().lock);
    reg().failNextWindow = true;
}

int windowCount() {
    std::lock_guard<std::mutex> lock(reg().lock);
    return static_cast<int>(std::count_if(reg().windows.begin(), reg().windows.end(),
                                          [](const auto& entry) { return !entry.second->isIme; }));
}

bool acceptsDroppedFiles(HWND window) {
    std::lock_guard<std::mutex> lock(reg().lock);
    std::shared_ptr<Window> w = findLocked(idOf(window));
    return w && w->acceptFiles;
}

bool imeDisabled(DWORD threadId) {
    std::lock_guard<std::mutex> lock(reg().lock);
    return reg().imeDisabledForAll || reg().imeDisabled.count(threadId) != 0;
}

bool imeStatusWindowOpen(HWND imeWindow) {
    std::lock_guard<std::mutex> lock(reg().lock);
    std::shared_ptr<Window> w = findLocked(idOf(imeWindow));
    return w && w->isIme && w->imeStatusOpen;
}

LPARAM imeContextFlags(HWND imeWindow) {
    std::lock_guard<std::mutex> lock(reg().lock);
    std::shared_ptr<Window> w = findLocked(idOf(imeWindow));
    return w && w->isIme ? w->imeContext : 0;
}

bool hasWaitingMessages() {
    std::shared_ptr<Queue> q = myQueue();
    std::lock_guard<std::mutex> lock(q->lock);
    return !q->posted.empty() || !q->sent.empty() || q->quitPending;
}

}  // namespace win32::headless
