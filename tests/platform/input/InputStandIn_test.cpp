#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/input/DirectInput.h"
#include "platform/input/Wmi.h"
#include "platform/input/XInput.h"

namespace {

namespace dh = dinput::headless;

struct Reset {
    Reset() {
        dh::reset();
        xinput::headless::reset();
        wmi::headless::reset();
    }
    ~Reset() {
        dh::reset();
        xinput::headless::reset();
        wmi::headless::reset();
    }
};

IDirectInput8A* createDirectInput() {
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
    return static_cast<IDirectInput8A*>(out);
}

dh::JoystickDesc joystick(DWORD id, bool forceFeedback) {
    dh::JoystickDesc d;
    d.instance = GUID{id, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    d.product = GUID{0x0001ABCD, 0, 0, {}};
    d.productName = "Pad";
    d.forceFeedback = forceFeedback;
    return d;
}

}  // namespace

TEST(DirectInputStandIn, DeviceReadsFollowAcquireAndUnplug) {
    Reset reset;
    IDirectInput8A* di = createDirectInput();
    const int id = dh::addJoystick(joystick(7, false));
    IDirectInputDevice8A* dev = nullptr;
    ASSERT_EQ(di->CreateDevice(joystick(7, false).instance, &dev, nullptr), DI_OK);
    DIJOYSTATE2 state;
    EXPECT_EQ(dev->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    ASSERT_EQ(dev->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    EXPECT_EQ(dev->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(dev->Acquire(), DI_OK);
    EXPECT_EQ(dev->Acquire(), S_FALSE);
    DIJOYSTATE2 set{};
    set.lX = 1234;
    set.rgbButtons[5] = 0x80;
    dh::setJoystickState(id, set);
    EXPECT_EQ(dev->Poll(), DI_OK);
    ASSERT_EQ(dev->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 1234);
    EXPECT_EQ(state.rgbButtons[5], 0x80);

    dh::unplugJoystick(id);
    EXPECT_EQ(dev->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(dev->Acquire(), DIERR_UNPLUGGED);
    EXPECT_EQ(dev->Poll(), DIERR_NOTACQUIRED);

    // Queued results come first, in order, and then the device works again.
    IDirectInputDevice8A* kb = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
    ASSERT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    dh::queueResult(dh::KEYBOARD, dh::Call::Acquire, DIERR_INPUTLOST);
    EXPECT_EQ(kb->Acquire(), DIERR_INPUTLOST);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->Poll(), DI_NOEFFECT);
    EXPECT_TRUE(dh::isAcquired(dh::KEYBOARD));

    dev->Release();
    kb->Release();
    di->Release();
    EXPECT_EQ(dh::openCount(id), 0);
    EXPECT_EQ(input::liveObjects(), 0);
}

TEST(DirectInputStandIn, EnumerationFiltersForceFeedbackAndSkipsUnplugged) {
    Reset reset;
    IDirectInput8A* di = createDirectInput();
    dh::addJoystick(joystick(1, false));
    dh::addJoystick(joystick(2, true));
    const int gone = dh::addJoystick(joystick(3, true));
    dh::unplugJoystick(gone);
    std::vector<DWORD> seen;
    auto collect = [](const DIDEVICEINSTANCEA* inst, void* ref) -> BOOL {
        static_cast<std::vector<DWORD>*>(ref)->push_back(inst->guidInstance.Data1);
        return DIENUM_CONTINUE;
    };
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &seen, DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK);
    EXPECT_EQ(seen, (std::vector<DWORD>{2}));
    seen.clear();
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &seen, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(seen, (std::vector<DWORD>{1, 2}));
    di->Release();
}

TEST(DirectInputStandIn, AxisRangesAreSetByIdAndMouseMotionIsHandedOutOnce) {
    Reset reset;
    IDirectInput8A* di = createDirectInput();
    dh::JoystickDesc desc = joystick(9, false);
    desc.axes = 0x3 | 0x20;  // X, Y and Rz
    const int id = dh::addJoystick(desc);
    IDirectInputDevice8A* dev = nullptr;
    ASSERT_EQ(di->CreateDevice(desc.instance, &dev, nullptr), DI_OK);
    struct Ctx {
        IDirectInputDevice8A* dev;
        int axes;
    } ctx{dev, 0};
    dev->EnumObjects(
        [](const DIDEVICEOBJECTINSTANCEA* obj, void* ref) -> BOOL {
            auto* c = static_cast<Ctx*>(ref);
            if (!(obj->dwType & DIDFT_AXIS)) return DIENUM_CONTINUE;
            ++c->axes;
            DIPROPRANGE r;
            r.diph = {sizeof r, sizeof r.diph, obj->dwType, DIPH_BYID};
            r.lMin = -32767;
            r.lMax = 32767;
            EXPECT_EQ(c->dev->SetProperty(DIPROP_RANGE, &r.diph), DI_OK);
            return DIENUM_CONTINUE;
        },
        &ctx, DIDFT_ALL);
    EXPECT_EQ(ctx.axes, 3);
    LONG lo, hi;
    dh::getAxisRange(id, 0x14, &lo, &hi);  // Rz
    EXPECT_EQ(lo, -32767);
    EXPECT_EQ(hi, 32767);
    dh::getAxisRange(id, 0x08, &lo, &hi);  // Z is absent
    EXPECT_EQ(hi, 65535);
    dev->Release();

    IDirectInputDevice8A* mouse = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    dh::moveMouse(3, -2, 120);
    dh::moveMouse(1, 0, 0);
    dh::setMouseButton(1, true);
    DIMOUSESTATE2 m;
    ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), DI_OK);
    EXPECT_EQ(m.lX, 4);
    EXPECT_EQ(m.lY, -2);
    EXPECT_EQ(m.lZ, 120);
    EXPECT_EQ(m.rgbButtons[1], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), DI_OK);
    EXPECT_EQ(m.lX, 0);
    EXPECT_EQ(m.rgbButtons[1], 0x80);  // buttons stay held
    EXPECT_EQ(mouse->GetDeviceState(12, &m), DIERR_INVALIDPARAM);
    mouse->Release();
    di->Release();
}

TEST(DirectInputStandIn, CreationFailuresAreInjectable) {
    Reset reset;
    void* out = nullptr;
    dh::failNextCreate(E_FAIL);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), E_FAIL);
    EXPECT_EQ(out, nullptr);
    IDirectInput8A* di = createDirectInput();
    IDirectInputDevice8A* dev = nullptr;
    dh::setSystemDevicePresent(dh::MOUSE, false);
    EXPECT_EQ(di->CreateDevice(GUID_SysMouse, &dev, nullptr), DIERR_DEVICENOTREG);
    dh::failNextCreateDevice(dh::KEYBOARD, E_OUTOFMEMORY);
    EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, &dev, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(dev, nullptr);
    di->Release();
}

TEST(XInputStandIn, SlotsStateMotorsAndEnable) {
    Reset reset;
    XINPUT_STATE s;
    EXPECT_EQ(XInputGetState(0, &s), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(XInputGetState(4, &s), ERROR_BAD_ARGUMENTS);
    xinput::headless::connect(1, XINPUT_DEVSUBTYPE_WHEEL, XINPUT_CAPS_VOICE_SUPPORTED);
    XINPUT_GAMEPAD g{};
    g.wButtons = XINPUT_GAMEPAD_A;
    g.sThumbLX = -5;
    xinput::headless::setState(1, g);
    ASSERT_EQ(XInputGetState(1, &s), ERROR_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(s.dwPacketNumber, 1u);
    XINPUT_CAPABILITIES caps;
    ASSERT_EQ(XInputGetCapabilities(1, XINPUT_FLAG_GAMEPAD, &caps), ERROR_SUCCESS);
    EXPECT_EQ(caps.SubType, XINPUT_DEVSUBTYPE_WHEEL);
    EXPECT_EQ(caps.Flags, XINPUT_CAPS_VOICE_SUPPORTED);

    XINPUT_VIBRATION v{100, 200};
    EXPECT_EQ(XInputSetState(1, &v), ERROR_SUCCESS);
    EXPECT_EQ(xinput::headless::motors(1).wRightMotorSpeed, 200);
    xinput::headless::failSetState(1, 1);
    EXPECT_EQ(XInputSetState(1, &v), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(xinput::headless::setStateCount(1), 1);

    XInputEnable(FALSE);
    ASSERT_EQ(XInputGetState(1, &s), ERROR_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, 0);
    EXPECT_EQ(xinput::headless::motors(1).wLeftMotorSpeed, 0);
    XInputEnable(TRUE);
}

TEST(WmiStandIn, ListsDevicesInBatchesAndInjectsFailures) {
    Reset reset;
    for (int i = 0; i < 3; ++i) wmi::headless::addPnpEntity(i == 1 ? L"HID\\VID_045E&PID_028E&IG_00\\1" : L"ACPI\\X");
    IWbemLocator* locator = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<void**>(&locator)),
              S_OK);
    BSTR ns = SysAllocString(L"\\\\.\\ROOT\\CIMV2");
    BSTR cls = SysAllocString(L"Win32_PNPEntity");
    IWbemServices* services = nullptr;
    ASSERT_EQ(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
    IEnumWbemClassObject* list = nullptr;
    wmi::headless::failNext(wmi::headless::Step::CreateEnum, WBEM_E_FAILED);
    EXPECT_EQ(services->CreateInstanceEnum(cls, 0, nullptr, &list), WBEM_E_FAILED);
    ASSERT_EQ(services->CreateInstanceEnum(cls, 0, nullptr, &list), S_OK);
    IWbemClassObject* objects[2];
    ULONG got = 0;
    EXPECT_EQ(list->Next(10000, 2, objects, &got), WBEM_S_NO_ERROR);
    EXPECT_EQ(got, 2u);
    VARIANT v;
    ASSERT_EQ(objects[1]->Get(L"DeviceID", 0, &v, nullptr, nullptr), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_STREQ(v.bstrVal, L"HID\\VID_045E&PID_028E&IG_00\\1");
    VariantClear(&v);
    for (ULONG i = 0; i < got; ++i) objects[i]->Release();
    EXPECT_EQ(list->Next(10000, 2, objects, &got), WBEM_S_FALSE);
    EXPECT_EQ(got, 1u);
    objects[0]->Release();
    list->Release();
    services->Release();
    locator->Release();
    SysFreeString(ns);
    SysFreeString(cls);
    EXPECT_EQ(wmi::headless::liveStrings(), 0);
    EXPECT_EQ(input::liveObjects(), 0);
}
