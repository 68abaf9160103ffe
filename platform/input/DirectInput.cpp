#include "platform/input/DirectInput.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

const DIDATAFORMAT c_dfDIKeyboard = {24, 16, 0x2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {24, 16, 0x2, sizeof(DIMOUSESTATE2), 11, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {24, 16, 0x1, sizeof(DIJOYSTATE2), 164, nullptr};

namespace {

using dinput::headless::Call;
using dinput::headless::KEYBOARD;
using dinput::headless::MOUSE;

constexpr int kCallKinds = 8;
constexpr LONG kDefaultMin = 0;
constexpr LONG kDefaultMax = 65535;

// Axis objects in the order of DIJOYSTATE2.
struct AxisInfo {
    const GUID* type;
    DWORD offset;
    const char* name;
};
const AxisInfo kAxes[8] = {
    {&GUID_XAxis, 0x00, "X Axis"},      {&GUID_YAxis, 0x04, "Y Axis"},      {&GUID_ZAxis, 0x08, "Z Axis"},
    {&GUID_RxAxis, 0x0C, "X Rotation"}, {&GUID_RyAxis, 0x10, "Y Rotation"}, {&GUID_RzAxis, 0x14, "Z Rotation"},
    {&GUID_Slider, 0x18, "Slider"},     {&GUID_Slider, 0x1C, "Slider"},
};

struct Device {
    bool present = true;   // attached (system devices: available)
    bool lost = false;     // the next read answers DIERR_INPUTLOST once
    int created = 0;
    int open = 0;
    // The device object that holds the device acquired, or null.
    const IDirectInputDevice8A* owner = nullptr;
    DWORD coopFlags = 0;
    HWND coopWindow = nullptr;
    HRESULT failCreate = S_OK;
    std::deque<HRESULT> queued[kCallKinds];
    // Joysticks.
    dinput::headless::JoystickDesc desc{};
    std::string instanceName;
    std::string productName;
    DIJOYSTATE2 joy{};
    LONG rangeMin[8] = {kDefaultMin, kDefaultMin, kDefaultMin, kDefaultMin,
                        kDefaultMin, kDefaultMin, kDefaultMin, kDefaultMin};
    LONG rangeMax[8] = {kDefaultMax, kDefaultMax, kDefaultMax, kDefaultMax,
                        kDefaultMax, kDefaultMax, kDefaultMax, kDefaultMax};
};

struct DirectInputWorld {
    std::mutex lock;
    HRESULT failCreate = S_OK;
    Device keyboard;
    Device mouse;
    std::map<int, Device> joysticks;
    int nextId = 1;
    BYTE keys[256] = {};
    LONG mouseDx = 0, mouseDy = 0, mouseWheel = 0;
    BYTE mouseButtons[8] = {};
};

DirectInputWorld& directInputWorld() {
    static DirectInputWorld w;
    return w;
}

Device* find(DirectInputWorld& w, int id) {
    if (id == KEYBOARD) return &w.keyboard;
    if (id == MOUSE) return &w.mouse;
    auto it = w.joysticks.find(id);
    return it == w.joysticks.end() ? nullptr : &it->second;
}

// A queued result for the call, taken off the queue.
bool takeQueued(Device* d, Call call, HRESULT* result) {
    auto& q = d->queued[static_cast<int>(call)];
    if (q.empty()) return false;
    *result = q.front();
    q.pop_front();
    return true;
}

DWORD stateSize(int id) {
    if (id == KEYBOARD) return c_dfDIKeyboard.dwDataSize;
    if (id == MOUSE) return c_dfDIMouse2.dwDataSize;
    return c_dfDIJoystick2.dwDataSize;
}

void copyName(CHAR* dst, const std::string& src) {
    std::strncpy(dst, src.c_str(), MAX_PATH - 1);
    dst[MAX_PATH - 1] = 0;
}

void fillInstance(int id, const Device& d, DIDEVICEINSTANCEA* out) {
    std::memset(reinterpret_cast<BYTE*>(out) + sizeof(DWORD), 0, sizeof(*out) - sizeof(DWORD));
    if (id == KEYBOARD) {
        out->guidInstance = GUID_SysKeyboard;
        out->guidProduct = GUID_SysKeyboard;
        out->dwDevType = DI8DEVTYPE_KEYBOARD;
        copyName(out->tszInstanceName, "Keyboard");
        copyName(out->tszProductName, "Keyboard");
    } else if (id == MOUSE) {
        out->guidInstance = GUID_SysMouse;
        out->guidProduct = GUID_SysMouse;
        out->dwDevType = DI8DEVTYPE_MOUSE;
        copyName(out->tszInstanceName, "Mouse");
        copyName(out->tszProductName, "Mouse");
    } else {
        out->guidInstance = d.desc.instance;
        out->guidProduct = d.desc.product;
        out->dwDevType = DI8DEVTYPE_GAMEPAD;
        copyName(out->tszInstanceName, d.instanceName);
        copyName(out->tszProductName, d.productName);
    }
}

}  // namespace

// ---- IDirectInput8A ---------------------------------------------------------

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, void** out, void* outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    {
        DirectInputWorld& w = directInputWorld();
        std::lock_guard<std::mutex> guard(w.lock);
        if (FAILED(w.failCreate)) {
            const HRESULT result = w.failCreate;
            w.failCreate = S_OK;
            return result;
        }
    }
    if (outer) return DIERR_NOINTERFACE;
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (iid != IID_IDirectInput8A) return DIERR_NOINTERFACE;
    *out = new IDirectInput8A();
    return DI_OK;
}

HRESULT IDirectInput8A::CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (outer) return DIERR_NOINTERFACE;
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    int id = 0;
    if (guid == GUID_SysKeyboard) {
        id = KEYBOARD;
    } else if (guid == GUID_SysMouse) {
        id = MOUSE;
    } else {
        for (auto& [jid, d] : w.joysticks)
            if (d.present && d.desc.instance == guid) id = jid;
    }
    Device* d = id ? find(w, id) : nullptr;
    if (!d || !d->present) return DIERR_DEVICENOTREG;
    if (FAILED(d->failCreate)) {
        const HRESULT result = d->failCreate;
        d->failCreate = S_OK;
        return result;
    }
    ++d->created;
    ++d->open;
    *device = new IDirectInputDevice8A(id);
    return DI_OK;
}

HRESULT IDirectInput8A::EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) {
    if (!callback) return DIERR_INVALIDPARAM;
    // The list is taken first and the callback runs without the lock, so it
    // may create devices.
    std::vector<DIDEVICEINSTANCEA> list;
    {
        DirectInputWorld& w = directInputWorld();
        std::lock_guard<std::mutex> guard(w.lock);
        auto add = [&](int id, const Device& d) {
            DIDEVICEINSTANCEA inst;
            inst.dwSize = sizeof inst;
            fillInstance(id, d, &inst);
            list.push_back(inst);
        };
        const bool ffOnly = (flags & DIEDFL_FORCEFEEDBACK) != 0;
        if ((deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_KEYBOARD) && !ffOnly && w.keyboard.present)
            add(KEYBOARD, w.keyboard);
        if ((deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_POINTER) && !ffOnly && w.mouse.present)
            add(MOUSE, w.mouse);
        if (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_GAMECTRL)
            for (auto& [id, d] : w.joysticks)
                if (d.present && (!ffOnly || d.desc.forceFeedback)) add(id, d);
    }
    for (const DIDEVICEINSTANCEA& inst : list)
        if (callback(&inst, ref) == DIENUM_STOP) break;
    return DI_OK;
}

// ---- IDirectInputDevice8A -------------------------------------------------------

IDirectInputDevice8A::IDirectInputDevice8A(int device) : mDevice(device) {}

IDirectInputDevice8A::~IDirectInputDevice8A() {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (Device* d = find(w, mDevice)) {
        --d->open;
        if (d->owner == this) d->owner = nullptr;
    }
}

#define DI_DEVICE_BEGIN(call)                               \
    DirectInputWorld& w = directInputWorld();                                     \
    std::lock_guard<std::mutex> guard(w.lock);              \
    Device* d = find(w, mDevice);                           \
    if (!d) return DIERR_INPUTLOST;                         \
    {                                                       \
        HRESULT queued;                                     \
        if (takeQueued(d, call, &queued)) return queued;    \
    }

HRESULT IDirectInputDevice8A::SetDataFormat(const DIDATAFORMAT* format) {
    DI_DEVICE_BEGIN(Call::SetDataFormat)
    if (!format || format->dwDataSize != stateSize(mDevice)) return DIERR_INVALIDPARAM;
    if (d->owner == this) return DIERR_ACQUIRED;
    mFormat = format;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::SetCooperativeLevel(HWND window, DWORD flags) {
    DI_DEVICE_BEGIN(Call::SetCooperativeLevel)
    const DWORD excl = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const DWORD fg = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    if (excl == 0 || excl == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || fg == 0 ||
        fg == (DISCL_FOREGROUND | DISCL_BACKGROUND))
        return DIERR_INVALIDPARAM;
    if (d->owner == this) return DIERR_ACQUIRED;
    d->coopFlags = flags;
    d->coopWindow = window;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Acquire() {
    DI_DEVICE_BEGIN(Call::Acquire)
    if (!mFormat) return DIERR_INVALIDPARAM;
    if (!d->present) return DIERR_UNPLUGGED;
    if (d->owner == this) return S_FALSE;
    d->owner = this;
    d->lost = false;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Unacquire() {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    Device* d = find(w, mDevice);
    if (!d || d->owner != this) return DI_NOEFFECT;
    d->owner = nullptr;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Poll() {
    DI_DEVICE_BEGIN(Call::Poll)
    if (d->lost) {
        d->lost = false;
        return DIERR_INPUTLOST;
    }
    if (d->owner != this) return DIERR_NOTACQUIRED;
    return mDevice > 0 ? DI_OK : DI_NOEFFECT;
}

HRESULT IDirectInputDevice8A::GetDeviceState(DWORD size, void* data) {
    DI_DEVICE_BEGIN(Call::GetDeviceState)
    if (!data || !mFormat || size != mFormat->dwDataSize) return DIERR_INVALIDPARAM;
    if (d->lost) {
        d->lost = false;
        return DIERR_INPUTLOST;
    }
    if (d->owner != this) return DIERR_NOTACQUIRED;
    if (mDevice == KEYBOARD) {
        std::memcpy(data, w.keys, 256);
    } else if (mDevice == MOUSE) {
        DIMOUSESTATE2 state;
        state.lX = w.mouseDx;
        state.lY = w.mouseDy;
        state.lZ = w.mouseWheel;
        std::memcpy(state.rgbButtons, w.mouseButtons, 8);
        w.mouseDx = w.mouseDy = w.mouseWheel = 0;
        std::memcpy(data, &state, sizeof state);
    } else {
        std::memcpy(data, &d->joy, sizeof d->joy);
    }
    return DI_OK;
}

HRESULT IDirectInputDevice8A::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) {
    if (!callback) return DIERR_INVALIDPARAM;
    std::vector<DIDEVICEOBJECTINSTANCEA> list;
    {
        DI_DEVICE_BEGIN(Call::EnumObjects)
        auto add = [&](const GUID& type, DWORD offset, DWORD kind, DWORD instance, const char* name) {
            if (flags != DIDFT_ALL && !(flags & kind)) return;
            DIDEVICEOBJECTINSTANCEA obj;
            std::memset(&obj, 0, sizeof obj);
            obj.dwSize = sizeof obj;
            obj.guidType = type;
            obj.dwOfs = offset;
            obj.dwType = kind | DIDFT_MAKEINSTANCE(instance);
            copyName(obj.tszName, name);
            list.push_back(obj);
        };
        if (mDevice > 0) {
            DWORD n = 0;
            for (int i = 0; i < 8; ++i)
                if (d->desc.axes & (1u << i)) add(*kAxes[i].type, kAxes[i].offset, DIDFT_ABSAXIS, n++, kAxes[i].name);
            for (DWORD i = 0; i < d->desc.buttons && i < 128; ++i)
                add(GUID_Button, 0x30 + i, DIDFT_PSHBUTTON, i, "Button");
            for (DWORD i = 0; i < d->desc.povs && i < 4; ++i) add(GUID_POV, 0x20 + 4 * i, DIDFT_POV, i, "Hat");
        }
    }
    for (const DIDEVICEOBJECTINSTANCEA& obj : list)
        if (callback(&obj, ref) == DIENUM_STOP) break;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::SetProperty(const GUID* property, const DIPROPHEADER* header) {
    DI_DEVICE_BEGIN(Call::SetProperty)
    if (property != DIPROP_RANGE || !header || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
        header->dwSize != sizeof(DIPROPRANGE))
        return DIERR_INVALIDPARAM;
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
    if (range->lMin >= range->lMax || mDevice <= 0) return DIERR_INVALIDPARAM;
    // By id: the axis with that instance number.
    if (header->dwHow != DIPH_BYID || !(header->dwObj & DIDFT_AXIS)) return DIERR_UNSUPPORTED;
    DWORD n = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(d->desc.axes & (1u << i))) continue;
        if (n++ == DIDFT_GETINSTANCE(header->dwObj)) {
            d->rangeMin[i] = range->lMin;
            d->rangeMax[i] = range->lMax;
            return DI_OK;
        }
    }
    return DIERR_INVALIDPARAM;
}

HRESULT IDirectInputDevice8A::GetDeviceInfo(DIDEVICEINSTANCEA* instance) {
    DI_DEVICE_BEGIN(Call::GetDeviceInfo)
    if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    fillInstance(mDevice, *d, instance);
    return DI_OK;
}

#undef DI_DEVICE_BEGIN

// ---- Headless control ---------------------------------------------------------------

namespace dinput::headless {

void reset() {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.failCreate = S_OK;
    // Device objects still alive keep their numbers; their records start over.
    const int kbOpen = w.keyboard.open, mouseOpen = w.mouse.open;
    w.keyboard = Device{};
    w.mouse = Device{};
    w.keyboard.open = kbOpen;
    w.mouse.open = mouseOpen;
    for (auto it = w.joysticks.begin(); it != w.joysticks.end();) {
        if (it->second.open > 0) {
            it->second.present = false;
            ++it;
        } else {
            it = w.joysticks.erase(it);
        }
    }
    std::memset(w.keys, 0, sizeof w.keys);
    w.mouseDx = w.mouseDy = w.mouseWheel = 0;
    std::memset(w.mouseButtons, 0, sizeof w.mouseButtons);
}

void failNextCreate(HRESULT result) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.failCreate = result;
}

void failNextCreateDevice(int device, HRESULT result) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (Device* d = find(w, device)) d->failCreate = result;
}

void queueResult(int device, Call call, HRESULT result) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (Device* d = find(w, device)) d->queued[static_cast<int>(call)].push_back(result);
}

void setSystemDevicePresent(int device, bool present) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (device == KEYBOARD || device == MOUSE) find(w, device)->present = present;
}

int addJoystick(const JoystickDesc& desc) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    const int id = w.nextId++;
    Device& d = w.joysticks[id];
    d.desc = desc;
    d.instanceName = desc.instanceName ? desc.instanceName : "";
    d.productName = desc.productName ? desc.productName : "";
    for (DWORD& pov : d.joy.rgdwPOV) pov = 0xFFFFFFFFu;
    return id;
}

void unplugJoystick(int id) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (id <= 0) return;
    if (Device* d = find(w, id)) {
        d->present = false;
        if (d->owner) d->lost = true;
        d->owner = nullptr;
    }
}

void setJoystickState(int id, const DIJOYSTATE2& state) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (id <= 0) return;
    if (Device* d = find(w, id)) d->joy = state;
}

void getAxisRange(int id, DWORD offset, LONG* minimum, LONG* maximum) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    *minimum = kDefaultMin;
    *maximum = kDefaultMax;
    Device* d = id > 0 ? find(w, id) : nullptr;
    if (!d) return;
    for (int i = 0; i < 8; ++i)
        if (kAxes[i].offset == offset) {
            *minimum = d->rangeMin[i];
            *maximum = d->rangeMax[i];
        }
}

void setKey(BYTE scanCode, bool down) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.keys[scanCode] = down ? 0x80 : 0;
}

void clearKeys() {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    std::memset(w.keys, 0, sizeof w.keys);
}

void moveMouse(LONG dx, LONG dy, LONG wheel) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.mouseDx += dx;
    w.mouseDy += dy;
    w.mouseWheel += wheel;
}

void setMouseButton(int button, bool down) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    if (button >= 0 && button < 8) w.mouseButtons[button] = down ? 0x80 : 0;
}

namespace {

// One fact of a device as the test asks for it; `none` for a device that
// does not exist.
template <class T, class Fact>
T deviceFact(int device, T none, Fact fact) {
    DirectInputWorld& w = directInputWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    const Device* d = find(w, device);
    return d ? fact(*d) : none;
}

}  // namespace

int createdCount(int device) { return deviceFact(device, 0, [](const Device& d) { return d.created; }); }

int openCount(int device) { return deviceFact(device, 0, [](const Device& d) { return d.open; }); }

bool isAcquired(int device) {
    return deviceFact(device, false, [](const Device& d) { return d.owner != nullptr; });
}

DWORD cooperativeFlags(int device) {
    return deviceFact(device, DWORD{0}, [](const Device& d) { return d.coopFlags; });
}

HWND cooperativeWindow(int device) {
    return deviceFact(device, HWND{nullptr}, [](const Device& d) { return d.coopWindow; });
}

}  // namespace dinput::headless
