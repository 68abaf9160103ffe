#include "platform/input/XInput.h"

#include <cstring>
#include <mutex>

namespace {

struct Slot {
    bool connected = false;
    BYTE subType = XINPUT_DEVSUBTYPE_GAMEPAD;
    WORD flags = 0;
    XINPUT_STATE state{};
    XINPUT_VIBRATION motors{};
    int sends = 0;
    int failGet = 0;
    int failSet = 0;
    int failCaps = 0;
};

struct XInputWorld {
    std::mutex lock;
    Slot slots[XUSER_MAX_COUNT];
    bool enabled = true;
};

XInputWorld& xinputWorld() {
    static XInputWorld w;
    return w;
}

bool takeFailure(int& n) {
    if (n <= 0) return false;
    --n;
    return true;
}

}  // namespace

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
    if (userIndex >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    Slot& s = w.slots[userIndex];
    if (takeFailure(s.failGet) || !s.connected) return ERROR_DEVICE_NOT_CONNECTED;
    *state = s.state;
    if (!w.enabled) std::memset(&state->Gamepad, 0, sizeof state->Gamepad);
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration) {
    if (userIndex >= XUSER_MAX_COUNT || !vibration) return ERROR_BAD_ARGUMENTS;
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    Slot& s = w.slots[userIndex];
    if (takeFailure(s.failSet) || !s.connected) return ERROR_DEVICE_NOT_CONNECTED;
    if (w.enabled) {
        s.motors = *vibration;
        ++s.sends;
    }
    return ERROR_SUCCESS;
}

DWORD XInputGetCapabilities(DWORD userIndex, DWORD flags, XINPUT_CAPABILITIES* capabilities) {
    if (userIndex >= XUSER_MAX_COUNT || !capabilities || (flags & ~XINPUT_FLAG_GAMEPAD)) return ERROR_BAD_ARGUMENTS;
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    Slot& s = w.slots[userIndex];
    if (takeFailure(s.failCaps) || !s.connected) return ERROR_DEVICE_NOT_CONNECTED;
    std::memset(capabilities, 0, sizeof *capabilities);
    capabilities->Type = XINPUT_DEVTYPE_GAMEPAD;
    capabilities->SubType = s.subType;
    capabilities->Flags = s.flags;
    capabilities->Gamepad.wButtons = 0xF3FF;
    capabilities->Gamepad.bLeftTrigger = capabilities->Gamepad.bRightTrigger = 0xFF;
    capabilities->Gamepad.sThumbLX = capabilities->Gamepad.sThumbLY = static_cast<SHORT>(0xFFC0);
    capabilities->Gamepad.sThumbRX = capabilities->Gamepad.sThumbRY = static_cast<SHORT>(0xFFC0);
    capabilities->Vibration.wLeftMotorSpeed = capabilities->Vibration.wRightMotorSpeed = 0xFF;
    return ERROR_SUCCESS;
}

void XInputEnable(BOOL enable) {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.enabled = enable != FALSE;
    // Disabling stops the motors; enabling lets the last sent speeds run again.
    if (!w.enabled)
        for (Slot& s : w.slots) s.motors = XINPUT_VIBRATION{0, 0};
}

namespace xinput::headless {

void reset() {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    for (Slot& s : w.slots) s = Slot{};
    w.enabled = true;
}

void connect(DWORD user, BYTE subType, WORD capabilityFlags) {
    if (user >= XUSER_MAX_COUNT) return;
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    Slot& s = w.slots[user];
    s = Slot{};
    s.connected = true;
    s.subType = subType;
    s.flags = capabilityFlags;
}

void disconnect(DWORD user) {
    if (user >= XUSER_MAX_COUNT) return;
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.slots[user].connected = false;
}

void setState(DWORD user, const XINPUT_GAMEPAD& gamepad) {
    if (user >= XUSER_MAX_COUNT) return;
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    Slot& s = w.slots[user];
    if (std::memcmp(&s.state.Gamepad, &gamepad, sizeof gamepad) != 0) ++s.state.dwPacketNumber;
    s.state.Gamepad = gamepad;
}

XINPUT_VIBRATION motors(DWORD user) {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    return user < XUSER_MAX_COUNT ? w.slots[user].motors : XINPUT_VIBRATION{0, 0};
}

int setStateCount(DWORD user) {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    return user < XUSER_MAX_COUNT ? w.slots[user].sends : 0;
}

void failGetState(DWORD user, int n) {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (user < XUSER_MAX_COUNT) w.slots[user].failGet = n;
}

void failSetState(DWORD user, int n) {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (user < XUSER_MAX_COUNT) w.slots[user].failSet = n;
}

void failGetCapabilities(DWORD user, int n) {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (user < XUSER_MAX_COUNT) w.slots[user].failCaps = n;
}

bool isEnabled() {
    XInputWorld& w = xinputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.enabled;
}

}  // namespace xinput::headless
