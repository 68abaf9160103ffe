#pragma once
// The whole Win32 stand-in: types, clock, kernel objects, windows and
// messages, desktop and machine facts.
#include "platform/win32/Clock.h"
#include "platform/win32/Desktop.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/System.h"
#include "platform/win32/Types.h"
#include "platform/win32/Window.h"
