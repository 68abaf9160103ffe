#pragma once
// sKeyboard: the keyboard system. Once per frame it reads the keyboard
// through DirectInput (or, without a keyboard device, the desktop's key
// state) and keeps all 256 virtual keys as bit sets: held, held on the
// previous frame, pressed, released, changed and auto-repeat. Bit vk of a
// set is word vk / 32, bit vk % 32:
//
//   const sKeyboard* kb = sKeyboard::getInstance();
//   if (sKeyboard::test(kb->mPressed, 0x0D)) ...   // Enter pressed this frame
//
// While the game window is active it also switches off the accessibility
// shortcut keys and mouse trails, and it can swallow the Print Screen key.
#include "engine/system/cSystem.h"
#include "platform/input/DirectInput.h"
#include "platform/win32/Desktop.h"

class sKeyboard : public cSystem {
    KZ_DTI_DECLARE(sKeyboard)
public:
    static constexpr u32 KEY_NUM = 256;
    static constexpr u32 WORDS = 8;
    // Hot-key ids that swallow Print Screen.
    static constexpr int HOTKEY_SNAPSHOT = 5787;
    static constexpr int HOTKEY_ALT_SNAPSHOT = 10158;

    sKeyboard();
    ~sKeyboard() override;

    // The keyboard system alive now, or null.
    static sKeyboard* getInstance();

    static bool test(const u32 (&set)[WORDS], u32 vk) { return vk < KEY_NUM && (set[vk >> 5] >> (vk & 31)) & 1; }

    void createProperty(KzPropertyList* list) override;
    void move() override;
    // ORs the current key state into the set.
    void readState(u32 (&set)[WORDS]);
    // false: the accessibility shortcut keys and mouse trails off (the
    // user's settings captured first); true: the user's settings back.
    void setWindowsKeys(bool enable);
    // false: Print Screen and Alt+Print Screen do nothing.
    void setPrintScreen(bool normal);
    bool getPrintScreen() const { return mPrintScreen; }
    bool hasDevice() const { return mpDevice != nullptr; }
    u8 getVirtualKey(u8 scanCode) const { return mScanTable[scanCode]; }

    u32 mHeld[WORDS] = {};
    u32 mPrevious[WORDS] = {};
    u32 mPressed[WORDS] = {};
    u32 mReleased[WORDS] = {};
    u32 mChanged[WORDS] = {};
    u32 mRepeat[WORDS] = {};
    u32 mRepeatStartTime = 500;
    u32 mRepeatTime = 100;
    bool mActive = true;

private:
    void fillScanTable();
    void captureWindowsKeys();

    u8 mScanTable[KEY_NUM] = {};
    u64 mRepeatTimer[KEY_NUM] = {};
    IDirectInput8A* mpDirectInput = nullptr;
    IDirectInputDevice8A* mpDevice = nullptr;
    bool mPrintScreen = true;
    bool mWindowsKeys = true;
    STICKYKEYS mStickyKeys{sizeof(STICKYKEYS), 0};
    TOGGLEKEYS mToggleKeys{sizeof(TOGGLEKEYS), 0};
    FILTERKEYS mFilterKeys{sizeof(FILTERKEYS), 0, 0, 0, 0, 0};
    s32 mMouseTrails = 0;
};

// Auto-repeat of held keys or buttons: the press itself, then after the
// start time, then every repeat time. Timers hold the time of the next
// reference, 0 while the key is up.
void updateKeyRepeat(u64 now, u32 start, u32 interval, u64* timers, u32 count, const u32* held, u32* repeat);

// The DirectInput object with one of its system devices (keyboard or mouse)
// for the desktop input systems. Without DirectInput the program cannot run
// ("ERR01"); a missing device leaves *device null.
IDirectInput8A* createSystemInputDevice(REFGUID guid, IDirectInputDevice8A** device);
// Releases both and clears the pointers.
void releaseSystemInputDevice(IDirectInput8A** directInput, IDirectInputDevice8A** device);
