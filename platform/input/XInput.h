#pragma once
// The XInput 1.3 stand-in: four user slots, each empty or holding a virtual
// controller whose state tests set frame by frame and whose motor speeds
// they read back. Records keep the platform's layouts and numbering.
//
//   XINPUT_STATE state;
//   if (XInputGetState(0, &state) == ERROR_SUCCESS) ... state.Gamepad.wButtons ...
//   XINPUT_VIBRATION v = {0x8000, 0};
//   XInputSetState(0, &v);
#include "platform/input/InputTypes.h"

constexpr DWORD XUSER_MAX_COUNT = 4;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// wButtons
constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

// Capabilities
constexpr DWORD XINPUT_FLAG_GAMEPAD = 0x00000001;
constexpr BYTE XINPUT_DEVTYPE_GAMEPAD = 0x01;
constexpr BYTE XINPUT_DEVSUBTYPE_UNKNOWN = 0x00;
constexpr BYTE XINPUT_DEVSUBTYPE_GAMEPAD = 0x01;
constexpr BYTE XINPUT_DEVSUBTYPE_WHEEL = 0x02;
constexpr BYTE XINPUT_DEVSUBTYPE_ARCADE_STICK = 0x03;
constexpr BYTE XINPUT_DEVSUBTYPE_FLIGHT_STICK = 0x04;
constexpr BYTE XINPUT_DEVSUBTYPE_DANCE_PAD = 0x05;
constexpr BYTE XINPUT_DEVSUBTYPE_GUITAR = 0x06;
constexpr BYTE XINPUT_DEVSUBTYPE_GUITAR_ALTERNATE = 0x07;
constexpr BYTE XINPUT_DEVSUBTYPE_DRUM_KIT = 0x08;
constexpr BYTE XINPUT_DEVSUBTYPE_GUITAR_BASS = 0x0B;
constexpr BYTE XINPUT_DEVSUBTYPE_ARCADE_PAD = 0x13;
constexpr WORD XINPUT_CAPS_VOICE_SUPPORTED = 0x0004;

struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};
static_assert(sizeof(XINPUT_GAMEPAD) == 12);

struct XINPUT_STATE {
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};
static_assert(sizeof(XINPUT_STATE) == 16);

struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};
static_assert(sizeof(XINPUT_VIBRATION) == 4);

struct XINPUT_CAPABILITIES {
    BYTE Type;
    BYTE SubType;
    WORD Flags;
    XINPUT_GAMEPAD Gamepad;
    XINPUT_VIBRATION Vibration;
};
static_assert(sizeof(XINPUT_CAPABILITIES) == 20);

// ERROR_SUCCESS, ERROR_DEVICE_NOT_CONNECTED, or ERROR_BAD_ARGUMENTS for a
// user index of 4 or more. While XInput is disabled, GetState answers a
// neutral state and SetState sends nothing to the motors.
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);
DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration);
DWORD XInputGetCapabilities(DWORD userIndex, DWORD flags, XINPUT_CAPABILITIES* capabilities);
void XInputEnable(BOOL enable);

constexpr DWORD ERROR_BAD_ARGUMENTS = 160;

namespace xinput::headless {

// Empties every slot, enables XInput again and drops queued failures.
void reset();
// A controller in the slot: capabilities as it reports them.
void connect(DWORD user, BYTE subType = XINPUT_DEVSUBTYPE_GAMEPAD, WORD capabilityFlags = 0);
void disconnect(DWORD user);
// The controller's state; each change advances the packet number.
void setState(DWORD user, const XINPUT_GAMEPAD& gamepad);
// The motor speeds the controller runs at, and how many sends reached it.
XINPUT_VIBRATION motors(DWORD user);
int setStateCount(DWORD user);
// The next n calls of that kind on the slot answer ERROR_DEVICE_NOT_CONNECTED
// even while a controller is there.
void failGetState(DWORD user, int n);
void failSetState(DWORD user, int n);
void failGetCapabilities(DWORD user, int n);
bool isEnabled();

}  // namespace xinput::headless
