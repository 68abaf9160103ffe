#pragma once
// The DirectInput 8 stand-in: the system keyboard, the system mouse and game
// controllers ("joysticks") as virtual devices whose state tests set frame by
// frame. Records keep the platform's layouts; results keep its numbering.
//
//   IDirectInput8A* di = nullptr;
//   DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, (void**)&di, nullptr);
//   IDirectInputDevice8A* kb = nullptr;
//   di->CreateDevice(GUID_SysKeyboard, &kb, nullptr);
//   kb->SetDataFormat(&c_dfDIKeyboard);
//   kb->Acquire();
//   BYTE keys[256];
//   kb->GetDeviceState(sizeof keys, keys);
//
// An acquired device answers Poll with DI_OK (joysticks) or DI_NOEFFECT
// (keyboard and mouse); a device that is not acquired answers
// DIERR_NOTACQUIRED, an unplugged one DIERR_INPUTLOST once and then
// DIERR_NOTACQUIRED, and its Acquire answers DIERR_UNPLUGGED. Mouse motion
// is relative: each GetDeviceState hands out the motion gathered since the
// previous one.
#include "platform/input/InputTypes.h"

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// ---- Results ----
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);

// ---- GUIDs ----
extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_RxAxis;
extern const GUID GUID_RyAxis;
extern const GUID GUID_RzAxis;
extern const GUID GUID_Slider;
extern const GUID GUID_Button;
extern const GUID GUID_POV;

// ---- Enumeration ----
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_DEVICE = 1;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ALLDEVICES = 0x00000000;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x00000001;
constexpr DWORD DIEDFL_FORCEFEEDBACK = 0x00000100;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;

// Object types (low byte of dwType) and the instance number in bits 8-23.
constexpr DWORD DIDFT_ALL = 0x00000000;
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
constexpr DWORD DIDFT_AXIS = 0x00000003;
constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
constexpr DWORD DIDFT_TGLBUTTON = 0x00000008;
constexpr DWORD DIDFT_BUTTON = 0x0000000C;
constexpr DWORD DIDFT_POV = 0x00000010;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }

// ---- Cooperative levels ----
constexpr DWORD DISCL_EXCLUSIVE = 0x00000001;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x00000002;
constexpr DWORD DISCL_FOREGROUND = 0x00000004;
constexpr DWORD DISCL_BACKGROUND = 0x00000008;
constexpr DWORD DISCL_NOWINKEY = 0x00000010;

// ---- Records ----
constexpr DWORD MAX_PATH = 260;

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    CHAR tszName[MAX_PATH];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReportId;
};
static_assert(sizeof(DIDEVICEOBJECTINSTANCEA) == 316);

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
static_assert(sizeof(DIPROPHEADER) == 16);
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;

struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};
static_assert(sizeof(DIPROPRANGE) == 24);

// Properties are named by small numbers in place of a GUID pointer.
inline const GUID* MAKEDIPROP(std::uintptr_t n) { return reinterpret_cast<const GUID*>(n); }
inline const GUID* const DIPROP_RANGE = MAKEDIPROP(4);

struct DIJOYSTATE2 {
    LONG lX, lY, lZ;
    LONG lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[128];
    LONG lVX, lVY, lVZ;
    LONG lVRx, lVRy, lVRz;
    LONG rglVSlider[2];
    LONG lAX, lAY, lAZ;
    LONG lARx, lARy, lARz;
    LONG rglASlider[2];
    LONG lFX, lFY, lFZ;
    LONG lFRx, lFRy, lFRz;
    LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);
static_assert(offsetof(DIJOYSTATE2, rglSlider) == 0x18 && offsetof(DIJOYSTATE2, rgdwPOV) == 0x20 &&
              offsetof(DIJOYSTATE2, rgbButtons) == 0x30);

struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

// A data format; the stand-in checks only the size of the state it describes.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 key bytes by scan code
extern const DIDATAFORMAT c_dfDIMouse2;    // DIMOUSESTATE2
extern const DIDATAFORMAT c_dfDIJoystick2; // DIJOYSTATE2

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, void* ref);

class IDirectInputDevice8A : public input::ComObject {
public:
    HRESULT SetDataFormat(const DIDATAFORMAT* format);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT Acquire();
    HRESULT Unacquire();
    HRESULT Poll();
    HRESULT GetDeviceState(DWORD size, void* data);
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags);
    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header);
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance);

private:
    friend class IDirectInput8A;
    explicit IDirectInputDevice8A(int device);
    ~IDirectInputDevice8A() override;
    int mDevice;
    const DIDATAFORMAT* mFormat = nullptr;
};

class IDirectInput8A : public input::ComObject {
public:
    // The system keyboard, the system mouse, or an attached joystick by its
    // instance GUID.
    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer);
    // Attached devices of a class; DIEDFL_FORCEFEEDBACK lists only devices
    // with force feedback.
    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags);

private:
    friend HRESULT DirectInput8Create(HINSTANCE, DWORD, REFIID, void**, void*);
    IDirectInput8A() = default;
};

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** out, void* outer);

namespace dinput::headless {

// Devices are named by a number: the keyboard, the mouse, or the id that
// addJoystick answered.
constexpr int KEYBOARD = -1;
constexpr int MOUSE = -2;

struct JoystickDesc {
    GUID instance;
    GUID product;  // Data1 holds product << 16 | vendor, as USB devices report
    const char* instanceName = "";
    const char* productName = "";
    bool forceFeedback = false;
    // Axes present: bits 0-5 X, Y, Z, Rx, Ry, Rz; bits 6, 7 the two sliders.
    DWORD axes = 0xFF;
    DWORD buttons = 12;
    DWORD povs = 1;
};

// Calls whose next results a test can choose.
enum class Call { Poll, Acquire, GetDeviceState, SetDataFormat, SetCooperativeLevel, EnumObjects, SetProperty, GetDeviceInfo };

// Puts the stand-in back to its start: no joysticks, both system devices
// present, empty states, no queued results.
void reset();
// DirectInput8Create answers this result (once).
void failNextCreate(HRESULT result);
// CreateDevice of the keyboard, the mouse or a joystick answers this result (once).
void failNextCreateDevice(int device, HRESULT result);
// The next calls of that kind on the device answer these results in order,
// without doing their work.
void queueResult(int device, Call call, HRESULT result);
// A missing system device cannot be created.
void setSystemDevicePresent(int device, bool present);

// A new joystick, plugged in; answers its id.
int addJoystick(const JoystickDesc& desc);
void unplugJoystick(int id);
void setJoystickState(int id, const DIJOYSTATE2& state);
// Range of an axis (by its offset in DIJOYSTATE2) as last set through
// SetProperty; 0..65535 until then.
void getAxisRange(int id, DWORD offset, LONG* minimum, LONG* maximum);

void setKey(BYTE scanCode, bool down);
void clearKeys();
// Motion is added up until the next read hands it out.
void moveMouse(LONG dx, LONG dy, LONG wheel);
void setMouseButton(int button, bool down);

// What the program did with a device.
int createdCount(int device);   // CreateDevice calls that succeeded
int openCount(int device);      // device objects alive now
bool isAcquired(int device);
DWORD cooperativeFlags(int device);
HWND cooperativeWindow(int device);

}  // namespace dinput::headless
