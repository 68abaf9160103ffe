#include "engine/app/sPad.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "engine/app/sApp.h"
#include "engine/app/sMain.h"
#include "engine/app/sVibration.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzRegistry.h"
#include "platform/input/Wmi.h"

KZ_DTI_DEFINE(sPad, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sPad::Pad, "sPad::Pad", KzObject, 0, 0, true);

namespace {

sPad* gpPad = nullptr;

// A slot's pulse duration: a frame rate above 1,000 would make a short
// pulse 0 ms long (and its step a division by zero), so it lasts at least
// 1 ms.
s32 pulseDuration(u32 frames) {
    const sMain* main = sMain::getInstance();
    const f64 fps = main ? main->mFps : 0.0;
    const f64 ms = fps > 0.0 ? frames * 1000.0 / fps : 0.0;
    if (!(ms >= 1.0)) return 1;
    return ms >= 2147483647.0 ? 2147483647 : static_cast<s32>(ms);
}

// Value names of the mapping's settings items.
const sApp::ValueEntry kMapValueNames[] = {
    {"0", 0x30},  {"1", 0x31},  {"2", 0x32},  {"3", 0x33},  {"4", 0x34},  {"5", 0x35},  {"6", 0x36},
    {"7", 0x37},  {"8", 0x38},  {"9", 0x39},  {"10", 0x3A}, {"11", 0x3B}, {"12", 0x3C}, {"13", 0x3D},
    {"14", 0x3E}, {"15", 0x3F}, {"16", 0x40}, {"17", 0x41}, {"18", 0x42}, {"19", 0x43}, {"20", 0x44},
    {"21", 0x45}, {"22", 0x46}, {"23", 0x47}, {"24", 0x48}, {"25", 0x49}, {"26", 0x4A}, {"27", 0x4B},
    {"28", 0x4C}, {"29", 0x4D}, {"30", 0x4E}, {"31", 0x4F}, {"POV", 0x20}, {"X", 0x00},  {"Y", 0x04},
    {"Z", 0x08},  {"RX", 0x0C}, {"RY", 0x10}, {"RZ", 0x14}, {"-POV", 0xA0}, {"-X", 0x80}, {"-Y", 0x84},
    {"-Z", 0x88}, {"-RX", 0x8C}, {"-RY", 0x90}, {"-RZ", 0x94}, {nullptr, 0},
};

u8 kindOfSubType(BYTE subType) {
    switch (subType) {
        case XINPUT_DEVSUBTYPE_GAMEPAD: return sPad::KIND_XINPUT_GAMEPAD;
        case XINPUT_DEVSUBTYPE_ARCADE_STICK: return sPad::KIND_XINPUT_ARCADE_STICK;
        case XINPUT_DEVSUBTYPE_FLIGHT_STICK: return sPad::KIND_XINPUT_FLIGHT_STICK;
        case XINPUT_DEVSUBTYPE_WHEEL: return sPad::KIND_XINPUT_WHEEL;
        case XINPUT_DEVSUBTYPE_DANCE_PAD: return sPad::KIND_XINPUT_DANCE_PAD;
        case XINPUT_DEVSUBTYPE_GUITAR: return sPad::KIND_XINPUT_GUITAR;
        case XINPUT_DEVSUBTYPE_DRUM_KIT: return sPad::KIND_XINPUT_DRUM_KIT;
        case XINPUT_DEVSUBTYPE_UNKNOWN: return sPad::KIND_XINPUT_UNKNOWN;
        default: return sPad::KIND_NONE;
    }
}

// "VID_%4X" after the marker; 0 when missing or not hexadecimal.
u32 parseHex4(const wchar_t* id, const wchar_t* marker) {
    const wchar_t* at = std::wcsstr(id, marker);
    if (!at) return 0;
    at += std::wcslen(marker);
    u32 v = 0;
    int digits = 0;
    for (; digits < 4 && at[digits]; ++digits) {
        const wchar_t c = at[digits];
        u32 d;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else break;
        v = v << 4 | d;
    }
    return digits ? v : 0;
}

}  // namespace

// ---- System ------------------------------------------------------------------------

sPad::sPad() {
    gpPad = this;
    mActive = true;
    mProductNameChanged = false;
    // XInput needs system version 5.1; every system this build runs on has it.
    mXInput = true;
    for (u32 i = 0; i < PAD_NUM; ++i) {
        mPad[i].mpOwner = this;
        mPad[i].Pad_no = static_cast<s8>(i);
        mpJoystick[i] = nullptr;
    }
    void* di = nullptr;
    const sApp* app = sApp::getInstance();
    if (SUCCEEDED(DirectInput8Create(app ? app->getInstanceHandle() : nullptr, DIRECTINPUT_VERSION,
                                     IID_IDirectInput8A, &di, nullptr)))
        mpDirectInput = static_cast<IDirectInput8A*>(di);
    mSysRepeadStDefault = 240;
    mSysRepeadNxDefault = 24;
    mDecideButton = PAD_RDOWN;
    mCancelButton = PAD_RRIGHT;
    mLastDetectTime[0] = mLastDetectTime[1] = -1024;
    detect(0, ATTR_DETECT_ALL);
    detect(1, ATTR_DETECT_ALL);
    addMappingItems();
}

sPad::~sPad() {
    if (mXInput) {
        for (Pad& pad : mPad) {
            if (pad.Kind != KIND_XINPUT_GAMEPAD) continue;
            XINPUT_STATE state;
            if (XInputGetState(pad.Socket_no, &state) == ERROR_SUCCESS) {
                XINPUT_VIBRATION off = {0, 0};
                XInputSetState(pad.Socket_no, &off);
            }
        }
    }
    for (u32 i = 0; i < PAD_NUM; ++i) releaseJoystick(i);
    if (mpDirectInput) mpDirectInput->Release();
    mpDirectInput = nullptr;
    if (gpPad == this) gpPad = nullptr;
    for (Pad& pad : mPad) pad.disconnect();
}

sPad* sPad::getInstance() { return gpPad; }

u64 sPad::getCounter() {
    const sMain* main = sMain::getInstance();
    return main ? main->mTimer : 0;
}

void sPad::addMappingItems() {
    sApp* app = sApp::getInstance();
    if (!app) return;
    Map& map = mPad[0].JoyPadMapping;
    for (u32 i = 0; i < Map::MAP_SETTINGS_NUM; ++i)
        app->addEnumItem(sApp::SECTION_JOYPAD,
                         KzProperty::field(Map::sSettingsNames[i], 0, &map, &map.mMap[i]),
                         kMapValueNames, nullptr, nullptr);
}

void sPad::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::field("mActive", KzProperty::ATTR_NOSAVE, this, &mActive));
    list->add(KzProperty::field("mSysRepeadStDefault", 0, this, &mSysRepeadStDefault));
    list->add(KzProperty::field("mSysRepeadNxDefault", 0, this, &mSysRepeadNxDefault));
    list->add(KzProperty::array("mPad", KzProperty::ATTR_CONFIG, this, &mPad[0], PAD_NUM));
    list->add(KzProperty::field("mDecideButton", 0, this, &mDecideButton));
    list->add(KzProperty::field("mCancelButton", 0, this, &mCancelButton));
    list->add(KzProperty::field("mXInput", KzProperty::ATTR_READONLY | KzProperty::ATTR_NOSAVE,
                                this, &mXInput));
}

void sPad::enableXInput(bool enable) {
    if (mXInput) XInputEnable(enable ? TRUE : FALSE);
}

void sPad::stopAllVibration() {
    for (Pad& pad : mPad) pad.mStopRequest = 1;
}

void sPad::setRepeat(u32 slot, u32 start, u32 interval) {
    if (slot >= PAD_NUM) return;
    Pad& pad = mPad[slot];
    pad.mRepeatStart = static_cast<u16>(start);
    pad.mRepeatRestart = static_cast<u16>(start - std::min(start, interval));
    std::memset(pad.mRepeatCount, 0, sizeof pad.mRepeatCount);
}

void sPad::releaseJoystick(u32 socket) {
    if (socket >= PAD_NUM || !mpJoystick[socket]) return;
    mpJoystick[socket]->Release();
    mpJoystick[socket] = nullptr;
}

void sPad::move() {
    mProductNameChanged = false;
    const u64 now = getCounter();
    if (mLastTime == 0) mLastTime = now;
    mFrameDelta = static_cast<s32>(static_cast<u32>(now) - static_cast<u32>(mLastTime));
    // A timer that was set back must not run the repeats and pulses backwards.
    if (mFrameDelta < 0) mFrameDelta = 0;
    mLastTime = now;
    for (Pad& pad : mPad) {
        if (!pad.Be_flag || !pad.update()) continue;
        if (pad.mTriggerVibHigh) pad.onVibHigh();
        if (pad.mTriggerVibLow) pad.onVibLow();
        pad.updateVibration();
    }
}

// ---- Detection -----------------------------------------------------------------------

bool sPad::detect(u32 slot, u32 flags) {
    if (slot >= PAD_NUM) return false;
    const s32 now = static_cast<s32>(getCounter() & 0x7FFFFFFFu);
    if (static_cast<s64>(now) - mLastDetectTime[slot] <= 999) return false;
    mLastDetectTime[slot] = now;

    Pad& pad = mPad[slot];
    if (pad.Kind != KIND_NONE) pad.disconnect();
    const s8 savedPadNo = pad.Pad_no;
    const u32 savedSocket = pad.Socket_no;
    pad.Pad_no = static_cast<s8>(slot);

    // The first XInput user that no slot holds and that answers.
    u32 user = SOCKET_NONE;
    if (mXInput) {
        for (u32 i = 0; i < PAD_NUM && user == SOCKET_NONE; ++i) {
            bool held = false;
            for (const Pad& other : mPad)
                if (other.Be_flag == 1 && other.Socket_no == i && other.Kind >= KIND_XINPUT_GAMEPAD) held = true;
            XINPUT_STATE state;
            if (!held && XInputGetState(i, &state) == ERROR_SUCCESS) user = i;
        }
    }
    pad.Socket_no = user;

    bool found = false;
    if ((flags & ATTR_XINPUT) && readXInputCapabilities(pad)) {
        found = true;
    } else if (flags & ATTR_DINPUT) {
        u32 socket = SOCKET_NONE;
        for (u32 i = 0; i < PAD_NUM && socket == SOCKET_NONE; ++i) {
            bool held = false;
            for (const Pad& other : mPad)
                if (other.Be_flag == 1 && other.Kind == KIND_DINPUT && other.Socket_no == i) held = true;
            if (!held) socket = i;
        }
        pad.Socket_no = socket;
        if (createJoystick(pad)) {
            found = true;
        } else {
            pad.Kind = KIND_NONE;
            pad.Rno = 0;
            flags &= ~ATTR_DINPUT;
        }
    }

    pad.Input_attr = flags;
    if (!found) {
        pad.Socket_no = savedSocket;
        pad.Pad_no = savedPadNo;
        pad.Be_flag = (flags & ATTR_DETECT_ALL) ? 1 : 0;
        return false;
    }
    pad.Be_flag = 1;
    pad.Pad_no = static_cast<s8>(slot);
    pad.clearInput();
    pad.mRepeatStart = static_cast<u16>(mSysRepeadStDefault);
    pad.mRepeatRestart = static_cast<u16>(mSysRepeadStDefault - std::min(mSysRepeadStDefault, mSysRepeadNxDefault));
    std::memset(pad.mRepeatCount, 0, sizeof pad.mRepeatCount);
    pad.clearVibration();
    return true;
}

bool sPad::readXInputCapabilities(Pad& pad) {
    // Users 2 and 3 are never taken: a slot's socket 2 means none.
    if (!mXInput || pad.Socket_no >= PAD_NUM) return false;
    XINPUT_CAPABILITIES caps;
    if (XInputGetCapabilities(pad.Socket_no, XINPUT_FLAG_GAMEPAD, &caps) != ERROR_SUCCESS) return false;
    const u8 kind = kindOfSubType(caps.SubType);
    if (kind == KIND_NONE) return false;
    pad.Ability = caps.SubType == XINPUT_DEVSUBTYPE_GAMEPAD ? 3 : 0;
    if (caps.Flags & XINPUT_CAPS_VOICE_SUPPORTED) pad.Ability |= 0x20;
    pad.Kind = kind;
    return true;
}

namespace {

struct EnumContext {
    sPad* system;
    sPad::Pad* pad;
};

BOOL setAxisRange(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
    if (object->dwType & DIDFT_AXIS) {
        DIPROPRANGE range;
        range.diph.dwSize = sizeof range;
        range.diph.dwHeaderSize = sizeof range.diph;
        range.diph.dwHow = DIPH_BYID;
        range.diph.dwObj = object->dwType;
        range.lMin = -32767;
        range.lMax = 32767;
        static_cast<IDirectInputDevice8A*>(ref)->SetProperty(DIPROP_RANGE, &range.diph);
    }
    return DIENUM_CONTINUE;
}

}  // namespace

BOOL sPad::enumJoystick(const DIDEVICEINSTANCEA* instance, void* ref) {
    auto* ctx = static_cast<EnumContext*>(ref);
    sPad* sys = ctx->system;
    Pad& pad = *ctx->pad;
    if (sys->mXInput && isXInputDevice(instance->guidProduct)) return DIENUM_CONTINUE;
    for (IDirectInputDevice8A* open : sys->mpJoystick) {
        if (!open) continue;
        DIDEVICEINSTANCEA info;
        info.dwSize = sizeof info;
        if (SUCCEEDED(open->GetDeviceInfo(&info)) && info.guidInstance == instance->guidInstance)
            return DIENUM_CONTINUE;
    }
    if (pad.Kind != KIND_NONE || pad.Socket_no >= PAD_NUM || sys->mpJoystick[pad.Socket_no]) return DIENUM_CONTINUE;
    IDirectInputDevice8A* device = nullptr;
    if (FAILED(sys->mpDirectInput->CreateDevice(instance->guidInstance, &device, nullptr))) return DIENUM_CONTINUE;
    sys->mpJoystick[pad.Socket_no] = device;
    pad.Kind = KIND_DINPUT;
    pad.Rno = 0;
    return DIENUM_CONTINUE;
}

bool sPad::createJoystick(Pad& pad) {
    if (!mpDirectInput || pad.Socket_no >= PAD_NUM) return false;
    EnumContext ctx{this, &pad};
    mpDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &sPad::enumJoystick, &ctx,
                               DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK);
    if (pad.Kind != KIND_DINPUT)
        mpDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &sPad::enumJoystick, &ctx, DIEDFL_ATTACHEDONLY);
    if (pad.Kind != KIND_DINPUT || pad.Rno != 0) return false;

    IDirectInputDevice8A* device = mpJoystick[pad.Socket_no];
    const sApp* app = sApp::getInstance();
    HWND window = app ? app->getMainWindow() : nullptr;
    DIDEVICEINSTANCEA info;
    info.dwSize = sizeof info;
    const bool ready = SUCCEEDED(device->SetDataFormat(&c_dfDIJoystick2)) &&
                       SUCCEEDED(device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_BACKGROUND)) &&
                       SUCCEEDED(device->EnumObjects(&setAxisRange, device, DIDFT_ALL)) &&
                       SUCCEEDED(device->GetDeviceInfo(&info));
    if (!ready) {
        // The device is given back, so that its socket is free for the next try.
        releaseJoystick(pad.Socket_no);
        return false;
    }
    KzRegistry& registry = KzRegistry::instance();
    const KzString stored = registry.readString("JOYPAD", "ProductName", "");
    if (std::strcmp(stored.c_str(), info.tszProductName) != 0) {
        registry.writeString("JOYPAD", "ProductName", info.tszProductName);
        mProductNameChanged = true;
    }
    pad.Rno = 1;
    return true;
}

bool sPad::isXInputDevice(const GUID& product) {
    bool isXInput = false;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* list = nullptr;
    BSTR nameSpace = SysAllocString(L"\\\\.\\root\\cimv2");
    BSTR className = SysAllocString(L"Win32_PNPEntity");
    BSTR deviceIdName = SysAllocString(L"DeviceID");
    IWbemClassObject* devices[20] = {};

    if (nameSpace && className && deviceIdName &&
        SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(nameSpace, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
        SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)) &&
        SUCCEEDED(services->CreateInstanceEnum(className, 0, nullptr, &list))) {
        for (;;) {
            ULONG returned = 0;
            if (FAILED(list->Next(10000, 20, devices, &returned)) || returned == 0) break;
            for (ULONG i = 0; i < returned; ++i) {
                VARIANT value;
                if (!isXInput && SUCCEEDED(devices[i]->Get(deviceIdName, 0, &value, nullptr, nullptr))) {
                    if (value.vt == VT_BSTR && value.bstrVal && std::wcsstr(value.bstrVal, L"IG_")) {
                        const u32 vendor = parseHex4(value.bstrVal, L"VID_");
                        const u32 productId = parseHex4(value.bstrVal, L"PID_");
                        if ((productId << 16 | vendor) == product.Data1) isXInput = true;
                    }
                    VariantClear(&value);
                }
                devices[i]->Release();
                devices[i] = nullptr;
            }
            if (isXInput) break;
        }
    }
    if (list) list->Release();
    if (services) services->Release();
    if (locator) locator->Release();
    SysFreeString(nameSpace);
    SysFreeString(className);
    SysFreeString(deviceIdName);
    return isXInput;
}

// ---- Pad slot ------------------------------------------------------------------------

sPad::Pad::Pad() = default;

sPad::Pad::~Pad() = default;

void sPad::Pad::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    const u16 ro = P::ATTR_READONLY | P::ATTR_NOSAVE;
    list->add(P::group("Info"));
    list->add(P::field("Be_flag", ro, this, &Be_flag));
    list->add(P::field("Rno", ro, this, &Rno));
    list->add(P::field("Pad_no", ro, this, &Pad_no));
    list->add(P::field("Kind", ro, this, &Kind));
    list->add(P::field("Ability", ro, this, &Ability));
    list->add(P::field("Input_attr", ro, this, &Input_attr));
    list->add(P::field("Socket_no", ro, this, &Socket_no));
    list->add(P::event<&Pad::onDetect>("detect", this));
    list->add(P::groupEnd());
    list->add(P::group("Free"));
    list->add(P::field("Press_free", P::ATTR_CONFIG, this, &Press_free));
    list->add(P::field("Trigger_free", P::ATTR_CONFIG, this, &Trigger_free));
    list->add(P::field("Analog_free", P::ATTR_CONFIG, this, &Analog_free));
    list->add(P::field("Analog_cross_free", P::ATTR_CONFIG, this, &Analog_cross_free));
    list->add(P::groupEnd());
    list->add(P::group("State"));
    list->add(P::field("On", ro, this, &On));
    list->add(P::field("Old", ro, this, &Old));
    list->add(P::field("Trg", ro, this, &Trg));
    list->add(P::field("Rel", ro, this, &Rel));
    list->add(P::field("Chg", ro, this, &Chg));
    list->add(P::field("Rep", ro, this, &Rep));
    list->add(P::accessor<P::TYPE_U32, &Pad::getRawDump, &Pad::setRawDump>("Raw dump", ro, this));
    list->add(P::field("Rx", ro, this, &Rx));
    list->add(P::field("Ry", ro, this, &Ry));
    list->add(P::field("Lx", ro, this, &Lx));
    list->add(P::field("Ly", ro, this, &Ly));
    list->add(P::field("Rz/RT", ro, this, &Rz));
    list->add(P::field("Lz/LT", ro, this, &Lz));
    list->add(P::groupEnd());
    list->add(P::group("Repeat"));
    list->add(P::accessor<P::TYPE_U16, &Pad::getRepeatStartTime, &Pad::setRepeatStartTime>("RepeatStartTime",
                                                                                            P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U16, &Pad::getRepeatTime, &Pad::setRepeatTime>("RepeatTime", P::ATTR_NOSAVE, this));
    list->add(P::groupEnd());
    list->add(P::group("Vibration"));
    list->add(P::field("mTriggerVibLow", P::ATTR_NOSAVE, this, &mTriggerVibLow));
    list->add(P::field("mTriggerVibHigh", P::ATTR_NOSAVE, this, &mTriggerVibHigh));
    list->add(P::field("mVibStartValue", P::ATTR_NOSAVE, this, &mVibStartValue));
    list->add(P::field("mVibEndValue", P::ATTR_NOSAVE, this, &mVibEndValue));
    list->add(P::field("mVibTime", P::ATTR_NOSAVE, this, &mVibTime));
    list->add(P::event<&Pad::onVibLow>("VibLow", this));
    list->add(P::event<&Pad::onVibHigh>("VibHigh", this));
    list->add(P::event<&Pad::onVibStop>("VibStop", this));
    list->add(P::groupEnd());
    list->add(P::field("JoyPadMapping", P::ATTR_CONFIG, this, &JoyPadMapping));
}

void sPad::Pad::setRepeatStartTime(u16 value) {
    const u16 interval = static_cast<u16>(mRepeatStart - mRepeatRestart);
    mRepeatStart = value;
    mRepeatRestart = static_cast<u16>(value - std::min(value, interval));
}

void sPad::Pad::setRepeatTime(u16 value) {
    mRepeatRestart = value < mRepeatStart ? static_cast<u16>(mRepeatStart - value) : mRepeatStart;
}

void sPad::Pad::onDetect() {
    if (mpOwner) mpOwner->detect(static_cast<u32>(Pad_no), ATTR_DETECT_ALL);
}

void sPad::Pad::onVibLow() {
    addVibration(TABLE_LOW, mVibStartValue, mVibEndValue, mVibTime);
    mTriggerVibLow = false;
}

void sPad::Pad::onVibHigh() {
    addVibration(TABLE_HIGH, mVibStartValue, mVibEndValue, mVibTime);
    mTriggerVibHigh = false;
}

void sPad::Pad::clearInput() {
    On = Old = Trg = Rel = Chg = Rep = 0;
    Rx = Ry = Lx = Ly = 0;
    Rz = Lz = 0;
}

void sPad::Pad::clearVibration() {
    std::memset(mVibHigh, 0, sizeof mVibHigh);
    std::memset(mVibLow, 0, sizeof mVibLow);
    mMotor[0] = mMotor[1] = 0;
    mVibrating = mQuietFrames = mResend = mSkip = 0;
}

void sPad::Pad::disconnect() {
    if (Kind == KIND_XINPUT_GAMEPAD) {
        XINPUT_STATE state;
        if (XInputGetState(Socket_no, &state) == ERROR_SUCCESS) {
            XINPUT_VIBRATION off = {0, 0};
            XInputSetState(Socket_no, &off);
        }
    } else if (Kind == KIND_DINPUT && mpOwner) {
        mpOwner->releaseJoystick(Socket_no);
    }
    mStopRequest = 0;
    Rno = 0;
    Kind = KIND_NONE;
    clearInput();
    clearVibration();
}

bool sPad::Pad::update() {
    sPad* sys = mpOwner;
    if (!sys) return false;
    if (Kind == KIND_DINPUT) {
        IDirectInputDevice8A* device = sys->getJoystick(Socket_no);
        if (!device) {
            Rno = 0;
            Kind = KIND_NONE;
            return false;
        }
        if (FAILED(device->Poll())) {
            HRESULT result;
            do {
                result = device->Acquire();
            } while (result == DIERR_INPUTLOST);
            if (result == S_FALSE || result == DIERR_UNPLUGGED) disconnect();
            return false;
        }
        if (FAILED(device->GetDeviceState(sizeof(DIJOYSTATE2), &JoyPadMapping.mJoyState))) return false;
        if (sys->mActive)
            applyJoystickState();
        else
            clearInput();
        return true;
    }
    if (Kind != KIND_NONE) {
        XINPUT_STATE state;
        if (XInputGetState(Socket_no, &state) != ERROR_SUCCESS) {
            disconnect();
            return false;
        }
        if (sys->mActive)
            applyXInputState(state);
        else
            clearInput();
        return true;
    }
    // An empty slot looks for a device only once every lower slot has one.
    for (s32 i = 0; i < Pad_no && i < static_cast<s32>(PAD_NUM); ++i)
        if (sys->mPad[i].Kind == KIND_NONE) return false;
    return sys->detect(static_cast<u32>(Pad_no), Input_attr);
}

void sPad::Pad::applyXInputState(const XINPUT_STATE& state) {
    const XINPUT_GAMEPAD& g = state.Gamepad;
    Lx = g.sThumbLX;
    Ly = g.sThumbLY;
    Rx = g.sThumbRX;
    Ry = g.sThumbRY;
    Lz = g.bLeftTrigger;
    Rz = g.bRightTrigger;
    static const struct {
        WORD button;
        u32 bit;
    } buttons[] = {
        {XINPUT_GAMEPAD_BACK, PAD_SELECT},         {XINPUT_GAMEPAD_START, PAD_START},
        {XINPUT_GAMEPAD_DPAD_UP, PAD_LUP},         {XINPUT_GAMEPAD_DPAD_RIGHT, PAD_LRIGHT},
        {XINPUT_GAMEPAD_DPAD_DOWN, PAD_LDOWN},     {XINPUT_GAMEPAD_DPAD_LEFT, PAD_LLEFT},
        {XINPUT_GAMEPAD_LEFT_THUMB, PAD_L3},       {XINPUT_GAMEPAD_RIGHT_THUMB, PAD_R3},
        {XINPUT_GAMEPAD_LEFT_SHOULDER, PAD_L1},    {XINPUT_GAMEPAD_RIGHT_SHOULDER, PAD_R1},
        {XINPUT_GAMEPAD_Y, PAD_RUP},               {XINPUT_GAMEPAD_B, PAD_RRIGHT},
        {XINPUT_GAMEPAD_A, PAD_RDOWN},             {XINPUT_GAMEPAD_X, PAD_RLEFT},
    };
    u32 on = 0;
    for (const auto& b : buttons)
        if (g.wButtons & b.button) on |= b.bit;
    if (Lz > Trigger_free) on |= PAD_L2;
    if (Rz > Trigger_free) on |= PAD_R2;
    const s32 t = Analog_free;
    if (Ly > t) on |= PAD_LSTICK_UP;
    if (Ly < -t) on |= PAD_LSTICK_DOWN;
    if (Lx > t) on |= PAD_LSTICK_RIGHT;
    if (Lx < -t) on |= PAD_LSTICK_LEFT;
    if (Ry > t) on |= PAD_RSTICK_UP;
    if (Ry < -t) on |= PAD_RSTICK_DOWN;
    if (Rx > t) on |= PAD_RSTICK_RIGHT;
    if (Rx < -t) on |= PAD_RSTICK_LEFT;
    setHeld(on);
}

void sPad::Pad::setHeld(u32 on) {
    Old = On;
    On = on;
    Trg = On & ~Old;
    Rel = Old & ~On;
    Chg = On ^ Old;
    Rep = 0;
    updateRepeat(mpOwner ? mpOwner->getFrameDelta() : 0);
}

void sPad::Pad::updateRepeat(s32 delta) {
    const u32 step = delta > 0 ? static_cast<u32>(delta) : 0;
    for (u32 bit = 0; bit < REPEAT_BITS; ++bit) {
        if (!(On & (1u << bit))) {
            mRepeatCount[bit] = 0;
            continue;
        }
        // Summed in 32 bits: a long frame reaches the start instead of wrapping.
        const u32 count = std::min<u32>(mRepeatCount[bit] + step, 0xFFFFu);
        if (count >= mRepeatStart) {
            mRepeatCount[bit] = mRepeatRestart;
            Rep |= 1u << bit;
        } else {
            mRepeatCount[bit] = static_cast<u16>(count);
        }
    }
    Rep |= Trg;
}

// ---- Vibration -----------------------------------------------------------------------

void sPad::Pad::addVibration(u32 table, u32 start, u32 end, u32 time) {
    if (time == 0) return;
    const s32 duration = pulseDuration(time);
    const s32 step = static_cast<s32>((static_cast<s64>(end) * 256 - static_cast<s64>(start) * 256) / duration);
    VibEntry* entries = table == TABLE_HIGH ? mVibHigh : mVibLow;
    VibEntry* target = nullptr;
    for (u32 i = 0; i < VIB_ENTRIES && !target; ++i)
        if (!entries[i].mActive) target = &entries[i];
    if (!target) {
        VibEntry* shortest = &entries[0];
        for (u32 i = 1; i < VIB_ENTRIES; ++i)
            if (entries[i].mRemaining < shortest->mRemaining) shortest = &entries[i];
        if (shortest->mRemaining >= duration) return;
        target = shortest;
    }
    target->mActive = 1;
    target->mRemaining = duration;
    target->mValue = static_cast<s32>(std::min<u64>(start, 0xFFFFu) * 256);
    target->mStep = step;
}

u32 sPad::Pad::advanceTable(VibEntry (&table)[VIB_ENTRIES], s32 delta) {
    s64 best = 0;
    for (VibEntry& e : table) {
        if (!e.mActive) continue;
        e.mRemaining -= delta;
        if (e.mRemaining <= 0) {
            e.mActive = 0;
            e.mRemaining = 0;
        }
        const s64 value = static_cast<s64>(e.mValue) + static_cast<s64>(e.mStep) * delta;
        e.mValue = static_cast<s32>(std::clamp<s64>(value, 0, 0xFFFF * 256));
        best = std::max<s64>(best, e.mValue);
    }
    return static_cast<u32>(best / 256);
}

void sPad::Pad::updateVibration() {
    sPad* sys = mpOwner;
    if (!sys || !sys->mXInput || Kind != KIND_XINPUT_GAMEPAD) return;
    if (mStopRequest) {
        std::memset(mVibHigh, 0, sizeof mVibHigh);
        std::memset(mVibLow, 0, sizeof mVibLow);
        mVibrating = 0;
        mResend = 0;
        XINPUT_STATE state;
        if (XInputGetState(Socket_no, &state) == ERROR_SUCCESS) {
            XINPUT_VIBRATION off = {0, 0};
            XInputSetState(Socket_no, &off);
        }
        mStopRequest = 0;
        return;
    }
    if (mSkip > 0) {
        --mSkip;
        return;
    }
    if (Input_attr & ATTR_VIBRATION_OFF) return;
    const s32 delta = sys->getFrameDelta();
    u32 left = advanceTable(mVibHigh, delta);
    u32 right = advanceTable(mVibLow, delta);
    const sVibration* vibration = sVibration::getInstance();
    const u32 slot = static_cast<u32>(Pad_no);
    if (vibration && vibration->isPadActive(slot)) {
        left = std::min<u32>(vibration->getPadLowMotor(slot, left), 0xFFFF);
        right = std::min<u32>(vibration->getPadHighMotor(slot, right), 0xFFFF);
    }
    bool send = mResend != 0;
    if (left || right) {
        send = true;
        mVibrating = 1;
    } else if (mVibrating) {
        send = true;
        mVibrating = 0;
    } else if (++mQuietFrames > 120) {
        send = true;
    }
    if (!send) return;
    mMotor[0] = left;
    mMotor[1] = right;
    XINPUT_VIBRATION v = {static_cast<WORD>(left), static_cast<WORD>(right)};
    if (XInputSetState(Socket_no, &v) != ERROR_SUCCESS) {
        mResend = 1;
        mSkip = 2;
    } else {
        mResend = 0;
    }
    mQuietFrames = 0;
}
