#pragma once
// Shared between the files of the Win32 stand-in; not for callers.
#include "platform/win32/Types.h"

namespace win32::detail {

// Wakes every wait whose time-out runs on the manual clock.
void clockChanged();

// Runs, on a thread that ends, before its handle becomes signalled (threads of
// CreateThread) or when its thread-local data is destroyed (other threads).
using ThreadExitHook = void (*)();
void setWindowThreadExitHook(ThreadExitHook hook);
void runThreadExitHooks();

// A window's hot keys go with it.
void forgetWindowHotKeys(HWND window);

}  // namespace win32::detail
