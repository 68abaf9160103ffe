#pragma once
// The desktop's key state as GetAsyncKeyState reports it, by virtual-key
// code (mouse buttons included: 1 left, 2 right, 4 middle, 5 and 6 the side
// buttons). Bit 0x8000 of the answer: the key is down now; bit 0x0001: it
// was pressed since the previous call.
#include "platform/input/InputTypes.h"

SHORT GetAsyncKeyState(int virtualKey);

namespace input::headless {

void setAsyncKey(int virtualKey, bool down);
void clearAsyncKeys();

}  // namespace input::headless
