#include "platform/input/AsyncKeys.h"

#include <mutex>

namespace {

struct Keys {
    std::mutex lock;
    bool down[256] = {};
    bool pressedSince[256] = {};
};

Keys& keys() {
    static Keys k;
    return k;
}

}  // namespace

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    Keys& k = keys();
    std::lock_guard<std::mutex> guard(k.lock);
    SHORT result = k.down[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
    if (k.pressedSince[virtualKey]) result |= 0x0001;
    k.pressedSince[virtualKey] = false;
    return result;
}

namespace input::headless {

void setAsyncKey(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    Keys& k = keys();
    std::lock_guard<std::mutex> guard(k.lock);
    if (down && !k.down[virtualKey]) k.pressedSince[virtualKey] = true;
    k.down[virtualKey] = down;
}

void clearAsyncKeys() {
    Keys& k = keys();
    std::lock_guard<std::mutex> guard(k.lock);
    for (int i = 0; i < 256; ++i) k.down[i] = k.pressedSince[i] = false;
}

}  // namespace input::headless
