#pragma once
// A headless top-level window whose procedure does nothing of its own, for
// tests that only need a window to hang a device or a request on.
#include "platform/win32/Desktop.h"
#include "platform/win32/Window.h"

namespace testsupport {

inline HWND createPlainWindow(DWORD style, int width, int height) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"QuenvarPlainWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"QuenvarPlainWindow", L"", style, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

}  // namespace testsupport
