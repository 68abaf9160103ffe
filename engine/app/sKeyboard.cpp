#include "engine/app/sKeyboard.h"

#include <cstring>

#include "engine/app/sApp.h"
#include "engine/app/sMain.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "platform/input/AsyncKeys.h"
#include "platform/win32/Window.h"

KZ_DTI_DEFINE(sKeyboard, cSystem, 0, 0);

namespace {

sKeyboard* gpKeyboard = nullptr;

// DirectInput scan code -> virtual key.
constexpr u8 kScanCodes[][2] = {
    {0x01, 0x1B}, {0x02, 0x31}, {0x03, 0x32}, {0x04, 0x33}, {0x05, 0x34}, {0x06, 0x35}, {0x07, 0x36}, {0x08, 0x37},
    {0x09, 0x38}, {0x0A, 0x39}, {0x0B, 0x30}, {0x0C, 0xBD}, {0x0E, 0x08}, {0x0F, 0x09}, {0x10, 0x51}, {0x11, 0x57},
    {0x12, 0x45}, {0x13, 0x52}, {0x14, 0x54}, {0x15, 0x59}, {0x16, 0x55}, {0x17, 0x49}, {0x18, 0x4F}, {0x19, 0x50},
    {0x1A, 0xDB}, {0x1B, 0xDD}, {0x1C, 0x0D}, {0x1D, 0xA2}, {0x1E, 0x41}, {0x1F, 0x53}, {0x20, 0x44}, {0x21, 0x46},
    {0x22, 0x47}, {0x23, 0x48}, {0x24, 0x4A}, {0x25, 0x4B}, {0x26, 0x4C}, {0x27, 0xBB}, {0x2A, 0xA0}, {0x2B, 0xE2},
    {0x2C, 0x5A}, {0x2D, 0x58}, {0x2E, 0x43}, {0x2F, 0x56}, {0x30, 0x42}, {0x31, 0x4E}, {0x32, 0x4D}, {0x33, 0xBC},
    {0x34, 0xBE}, {0x35, 0xBF}, {0x36, 0xA1}, {0x37, 0x6A}, {0x38, 0xA4}, {0x39, 0x20}, {0x3A, 0x14}, {0x3B, 0x70},
    {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74}, {0x40, 0x75}, {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78},
    {0x44, 0x79}, {0x45, 0x90}, {0x46, 0x91}, {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69}, {0x4A, 0x6D}, {0x4B, 0x64},
    {0x4C, 0x65}, {0x4D, 0x66}, {0x4E, 0x6B}, {0x4F, 0x61}, {0x50, 0x62}, {0x51, 0x63}, {0x52, 0x60}, {0x53, 0x6E},
    {0x56, 0xE2}, {0x57, 0x7A}, {0x58, 0x7B}, {0x64, 0x7C}, {0x65, 0x7D}, {0x66, 0x7E}, {0x70, 0x15}, {0x79, 0x1C},
    {0x7B, 0x1D}, {0x7D, 0xDC}, {0x90, 0xDE}, {0x91, 0xC0}, {0x92, 0xBA}, {0x9C, 0x0D}, {0x9D, 0xA3}, {0xB3, 0xBC},
    {0xB5, 0x6F}, {0xB7, 0x2C}, {0xB8, 0xA5}, {0xC5, 0x13}, {0xC7, 0x24}, {0xC8, 0x26}, {0xC9, 0x21}, {0xCB, 0x25},
    {0xCD, 0x27}, {0xCF, 0x23}, {0xD0, 0x28}, {0xD1, 0x22}, {0xD2, 0x2D}, {0xD3, 0x2E}, {0xDB, 0x5B}, {0xDC, 0x5C},
    {0xDD, 0x5D}, {0xDF, 0x5F},
};
static_assert(sizeof(kScanCodes) / sizeof(kScanCodes[0]) == 114);

void setBit(u32 (&set)[sKeyboard::WORDS], u32 vk) { set[vk >> 5] |= 1u << (vk & 31); }

bool asyncDown(int vk) { return (GetAsyncKeyState(vk) & 0x8001) != 0; }

HWND mainWindow() {
    const sApp* app = sApp::getInstance();
    return app ? app->getMainWindow() : nullptr;
}

}  // namespace

void updateKeyRepeat(u64 now, u32 start, u32 interval, u64* timers, u32 count, const u32* held, u32* repeat) {
    for (u32 key = 0; key < count; ++key) {
        const u32 bit = 1u << (key & 31);
        if (!(held[key >> 5] & bit)) {
            timers[key] = 0;
            continue;
        }
        if (timers[key] == 0) {
            // The press itself is the first repeat.
            timers[key] = now;
            repeat[key >> 5] |= bit;
        } else if (now - timers[key] >= start) {
            timers[key] = now + static_cast<u64>(static_cast<s64>(interval) - static_cast<s64>(start));
            repeat[key >> 5] |= bit;
        }
    }
}

sKeyboard::sKeyboard() {
    mRepeatStartTime = 500;
    mRepeatTime = 100;
    mActive = true;
    mWindowsKeys = true;
    setWindowsKeys(false);
    fillScanTable();
    mpDirectInput = createSystemInputDevice(GUID_SysKeyboard, &mpDevice);
    if (mpDevice) {
        mpDevice->SetCooperativeLevel(mainWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
        mpDevice->SetDataFormat(&c_dfDIKeyboard);
    }
    mPrintScreen = true;
    // Only a keyboard that was made whole is the instance: a stopped
    // construction leaves no instance behind for the window to call.
    gpKeyboard = this;
}

IDirectInput8A* createSystemInputDevice(REFGUID guid, IDirectInputDevice8A** device) {
    const sApp* app = sApp::getInstance();
    void* di = nullptr;
    if (FAILED(DirectInput8Create(app ? app->getInstanceHandle() : nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                  &di, nullptr)))
        fatalError("ERR01 : Failed to create DirectInput device.");
    auto* directInput = static_cast<IDirectInput8A*>(di);
    if (FAILED(directInput->CreateDevice(guid, device, nullptr))) *device = nullptr;
    return directInput;
}

void releaseSystemInputDevice(IDirectInput8A** directInput, IDirectInputDevice8A** device) {
    if (*device) (*device)->Release();
    *device = nullptr;
    if (*directInput) (*directInput)->Release();
    *directInput = nullptr;
}

sKeyboard::~sKeyboard() {
    releaseSystemInputDevice(&mpDirectInput, &mpDevice);
    if (!mPrintScreen) {
        UnregisterHotKey(mainWindow(), HOTKEY_SNAPSHOT);
        UnregisterHotKey(mainWindow(), HOTKEY_ALT_SNAPSHOT);
        mPrintScreen = true;
    }
    setWindowsKeys(true);
    if (gpKeyboard == this) gpKeyboard = nullptr;
}

sKeyboard* sKeyboard::getInstance() { return gpKeyboard; }

void sKeyboard::fillScanTable() {
    std::memset(mScanTable, 0, sizeof mScanTable);
    for (const auto& pair : kScanCodes) mScanTable[pair[0]] = pair[1];
}

void sKeyboard::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    const u16 nosave = KzProperty::ATTR_NOSAVE;
    list->add(KzProperty::group("Repeat"));
    list->add(KzProperty::field("mRepeatStartTime", nosave, this, &mRepeatStartTime));
    list->add(KzProperty::field("mRepeatTime", nosave, this, &mRepeatTime));
    list->add(KzProperty::group("WindowsKeys"));
    list->add(KzProperty::accessor<KzProperty::TYPE_BOOL, &sKeyboard::getPrintScreen, &sKeyboard::setPrintScreen>(
        "PrintScreen", nosave, this));
    list->add(KzProperty::groupEnd());
    list->add(KzProperty::field("mActive", nosave, this, &mActive));
}

void sKeyboard::move() {
    std::memcpy(mPrevious, mHeld, sizeof mHeld);
    std::memset(mHeld, 0, sizeof mHeld);
    const sApp* app = sApp::getInstance();
    // Without an application object there is no window to lose the focus.
    if ((!app || app->isActive()) && mActive) readState(mHeld);
    for (u32 i = 0; i < WORDS; ++i) {
        mChanged[i] = mHeld[i] ^ mPrevious[i];
        mPressed[i] = mChanged[i] & mHeld[i];
        mReleased[i] = mChanged[i] & mPrevious[i];
        mRepeat[i] = 0;
    }
    const sMain* main = sMain::getInstance();
    updateKeyRepeat(main ? main->mTimer : 0, mRepeatStartTime, mRepeatTime, mRepeatTimer, KEY_NUM, mHeld, mRepeat);
}

void sKeyboard::readState(u32 (&set)[WORDS]) {
    if (mpDevice) {
        if (FAILED(mpDevice->Poll())) {
            HRESULT result;
            do {
                result = mpDevice->Acquire();
            } while (result == DIERR_INPUTLOST);
            if (result == S_FALSE || result == DIERR_UNPLUGGED) return;
        }
        u8 keys[KEY_NUM] = {};
        if (FAILED(mpDevice->GetDeviceState(sizeof keys, keys))) return;
        for (u32 scan = 0; scan < KEY_NUM; ++scan)
            if (keys[scan] && mScanTable[scan]) setBit(set, mScanTable[scan]);
        // The mouse buttons go through the keyboard set as well.
        for (int vk : {0x01, 0x02, 0x04, 0x05, 0x06})
            if (asyncDown(vk)) setBit(set, static_cast<u32>(vk));
    } else {
        for (int vk = 0; vk < static_cast<int>(KEY_NUM); ++vk)
            if (asyncDown(vk)) setBit(set, static_cast<u32>(vk));
    }
    if (test(set, 0xA0) || test(set, 0xA1)) setBit(set, 0x10);
    if (test(set, 0xA2) || test(set, 0xA3)) setBit(set, 0x11);
    if (test(set, 0xA4) || test(set, 0xA5)) setBit(set, 0x12);
}

void sKeyboard::captureWindowsKeys() {
    mStickyKeys.cbSize = sizeof mStickyKeys;
    mToggleKeys.cbSize = sizeof mToggleKeys;
    mFilterKeys.cbSize = sizeof mFilterKeys;
    SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof mStickyKeys, &mStickyKeys, 0);
    SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof mToggleKeys, &mToggleKeys, 0);
    SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof mFilterKeys, &mFilterKeys, 0);
    int trails = 0;
    SystemParametersInfoA(SPI_GETMOUSETRAILS, 0, &trails, 0);
    mMouseTrails = trails;
}

void sKeyboard::setWindowsKeys(bool enable) {
    if (mWindowsKeys) captureWindowsKeys();
    if (enable == mWindowsKeys) return;
    mWindowsKeys = enable;
    if (enable) {
        STICKYKEYS sticky = mStickyKeys;
        TOGGLEKEYS toggle = mToggleKeys;
        FILTERKEYS filter = mFilterKeys;
        SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof sticky, &sticky, 0);
        SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof toggle, &toggle, 0);
        SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof filter, &filter, 0);
        SystemParametersInfoA(SPI_SETMOUSETRAILS, static_cast<UINT>(mMouseTrails), nullptr, 0);
        return;
    }
    // Features the user has on are left alone; only their hot keys go.
    if (!(mStickyKeys.dwFlags & SKF_STICKYKEYSON)) {
        STICKYKEYS sticky = mStickyKeys;
        sticky.dwFlags &= ~(SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY);
        SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof sticky, &sticky, 0);
    }
    if (!(mToggleKeys.dwFlags & TKF_TOGGLEKEYSON)) {
        TOGGLEKEYS toggle = mToggleKeys;
        toggle.dwFlags &= ~(TKF_HOTKEYACTIVE | TKF_CONFIRMHOTKEY);
        SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof toggle, &toggle, 0);
    }
    if (!(mFilterKeys.dwFlags & FKF_FILTERKEYSON)) {
        FILTERKEYS filter = mFilterKeys;
        filter.dwFlags &= ~(FKF_HOTKEYACTIVE | FKF_CONFIRMHOTKEY);
        SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof filter, &filter, 0);
    }
    SystemParametersInfoA(SPI_SETMOUSETRAILS, 0, nullptr, 0);
}

void sKeyboard::setPrintScreen(bool normal) {
    if (normal == mPrintScreen) return;
    HWND window = mainWindow();
    if (!normal) {
        RegisterHotKey(window, HOTKEY_SNAPSHOT, 0, VK_SNAPSHOT);
        RegisterHotKey(window, HOTKEY_ALT_SNAPSHOT, MOD_ALT, VK_SNAPSHOT);
    } else {
        UnregisterHotKey(window, HOTKEY_SNAPSHOT);
        UnregisterHotKey(window, HOTKEY_ALT_SNAPSHOT);
    }
    mPrintScreen = normal;
}
