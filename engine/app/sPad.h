#pragma once
// sPad: the game-controller system. It owns two pad slots, finds
// controllers through XInput and DirectInput (asking WMI which DirectInput
// devices are XInput pads, so that no device is opened twice), reads them
// once per frame into one logical state per slot and drives the two motors
// of XInput pads.
//
// Each slot's state is a set of 32-bit words, one bit per logical button
// (PAD_* below): held (On), held on the previous frame (Old), pressed (Trg),
// released (Rel), changed (Chg) and auto-repeat (Rep), plus two sticks
// (-32767..32767, up and right positive) and two triggers (0..255). Readers
// use the words directly:
//
//   const sPad::Pad& pad = sPad::getInstance()->getPad(0);
//   if (pad.Trg & sPad::PAD_RDOWN) ...
//
// DirectInput devices go through the slot's mapping (sPad::Map); XInput
// pads need none.
//
// sPad::Map and its presets are in sPadMap.cpp.
#include "engine/system/cSystem.h"
#include "platform/input/DirectInput.h"
#include "platform/input/XInput.h"

class sPad : public cSystem {
    KZ_DTI_DECLARE(sPad)
public:
    static constexpr u32 PAD_NUM = 2;
    static constexpr u32 REPEAT_BITS = 24;
    static constexpr u32 VIB_ENTRIES = 8;

    // Logical buttons.
    enum : u32 {
        PAD_SELECT = 0x1,
        PAD_L3 = 0x2,
        PAD_R3 = 0x4,
        PAD_START = 0x8,
        PAD_LUP = 0x10,
        PAD_LRIGHT = 0x20,
        PAD_LDOWN = 0x40,
        PAD_LLEFT = 0x80,
        PAD_L1 = 0x100,
        PAD_R1 = 0x200,
        PAD_L2 = 0x400,
        PAD_R2 = 0x800,
        PAD_RUP = 0x1000,
        PAD_RRIGHT = 0x2000,
        PAD_RDOWN = 0x4000,
        PAD_RLEFT = 0x8000,
        PAD_LSTICK_UP = 0x10000,
        PAD_LSTICK_RIGHT = 0x20000,
        PAD_LSTICK_DOWN = 0x40000,
        PAD_LSTICK_LEFT = 0x80000,
        PAD_RSTICK_UP = 0x100000,
        PAD_RSTICK_RIGHT = 0x200000,
        PAD_RSTICK_DOWN = 0x400000,
        PAD_RSTICK_LEFT = 0x800000,
        PAD_MOUSE = 0x1000000,  // input made by the mouse (never set here)
        PAD_20 = 0x2000000,     // PAD_20 .. PAD_26: one bit each up to 0x80000000
    };

    // Device kinds of a slot.
    enum : u8 {
        KIND_NONE = 0,
        KIND_DINPUT = 2,
        KIND_XINPUT_GAMEPAD = 4,
        KIND_XINPUT_ARCADE_STICK = 5,
        KIND_XINPUT_FLIGHT_STICK = 6,
        KIND_XINPUT_WHEEL = 7,
        KIND_XINPUT_DANCE_PAD = 8,
        KIND_XINPUT_GUITAR = 9,
        KIND_XINPUT_DRUM_KIT = 10,
        KIND_XINPUT_UNKNOWN = 11,
    };

    // Detection flags (Input_attr).
    enum : u32 {
        ATTR_VIBRATION_OFF = 0x02,
        ATTR_XINPUT = 0x08,
        ATTR_DINPUT = 0x10,
        ATTR_DETECT_ALL = ATTR_XINPUT | ATTR_DINPUT,
    };

    // Sockets of a slot: XInput user index or DirectInput socket; this one
    // means none.
    static constexpr u32 SOCKET_NONE = 2;

    // The mapping of a DirectInput joystick to the logical pad: which raw input
    // (button, axis or hat) plays each role, and the raw state as last read.
    class Map : public KzObject {
        KZ_DTI_DECLARE(Map)
    public:
        // Mapping indices.
        enum : u32 {
            MAP_A = 0,
            MAP_B,
            MAP_X,
            MAP_Y,
            MAP_LEFT,
            MAP_RIGHT,
            MAP_UP,
            MAP_DOWN,
            MAP_START,
            MAP_BACK,
            MAP_LT,
            MAP_LB,
            MAP_RT,
            MAP_RB,
            MAP_LSTICK_PUSH,
            MAP_LSTICK_VERT,
            MAP_LSTICK_HORZ,
            MAP_RSTICK_PUSH,
            MAP_RSTICK_VERT,
            MAP_RSTICK_HORZ,
            MAP_PAD_20,
            MAP_NUM = 32,
            MAP_SETTINGS_NUM = 20,  // entries that are user settings
        };

        // Raw input codes.
        enum : u8 {
            CODE_BUTTON = 0x30,  // + n, n = 0..30
            CODE_NONE = 0x4F,
            CODE_X = 0x00,
            CODE_Y = 0x04,
            CODE_Z = 0x08,
            CODE_RX = 0x0C,
            CODE_RY = 0x10,
            CODE_RZ = 0x14,
            CODE_SLIDER0 = 0x18,
            CODE_SLIDER1 = 0x1C,
            CODE_POV = 0x20,
            CODE_INVERT = 0x80,
        };

        // Directions of readAxis.
        enum : s32 { DIR_UP = 0, DIR_RIGHT = 1, DIR_DOWN = 2, DIR_LEFT = 3 };

        Map();

        void createProperty(KzPropertyList* list) override;

        // The value of a raw code in the last state: an axis (its range is
        // -32767..32767), its negation for an inverted code, the hat's share in a
        // direction, 0 for anything else.
        s32 readAxis(u8 code, s32 direction) const;
        // Whether an entry holding a button code names a held button.
        bool isButtonHeld(u8 code) const;

        void usePS2Pad();
        void usePS2Pad2();
        void useXboxPad();
        void useX360Pad();
        void useElecom();
        void useNyko();

        // Settings-item names of the first 20 entries.
        static const char* const sSettingsNames[MAP_SETTINGS_NUM];

        DIJOYSTATE2 mJoyState{};
        u8 mMap[MAP_NUM] = {};
        u32 mTriggerType = 0;

    private:
        void applyPreset(const u8 (&entries)[MAP_SETTINGS_NUM], u32 triggerType);
    };

    // One pad slot.
    class Pad : public KzObject {
        KZ_DTI_DECLARE(Pad)
    public:
        // A pulse of a vibration table: speed x 256 changing by `step` per ms.
        struct VibEntry {
            u8 mActive;
            s32 mRemaining;
            s32 mValue;
            s32 mStep;
        };
        enum : u32 { TABLE_HIGH = 0, TABLE_LOW = 1 };

        Pad();
        ~Pad() override;

        void createProperty(KzPropertyList* list) override;

        // Reads the device into the state; false when nothing was read.
        bool update();
        void disconnect();
        void applyXInputState(const XINPUT_STATE& state);
        void applyJoystickState();
        // Derives Old, Trg, Rel, Chg and Rep from the new held word.
        void setHeld(u32 on);
        void updateRepeat(s32 delta);
        // Adds a pulse (speeds 0..65535, time in frames of the main object's rate).
        void addVibration(u32 table, u32 start, u32 end, u32 time);
        // One frame of motor output (XInput gamepads only).
        void updateVibration();
        // Clears the state words, sticks and triggers.
        void clearInput();
        void clearVibration();

        void setRepeatStartTime(u16 value);
        u16 getRepeatStartTime() const { return mRepeatStart; }
        void setRepeatTime(u16 value);
        u16 getRepeatTime() const { return static_cast<u16>(mRepeatStart - mRepeatRestart); }
        u16 getRepeatRestart() const { return mRepeatRestart; }
        u32 getRawDump() const { return On; }
        void setRawDump(u32) {}
        const VibEntry& getVibEntry(u32 table, u32 index) const {
            return (table == TABLE_HIGH ? mVibHigh : mVibLow)[index < VIB_ENTRIES ? index : 0];
        }
        u32 getMotor(u32 index) const { return mMotor[index & 1]; }

        // Tool events.
        void onDetect();
        void onVibLow();
        void onVibHigh();
        void onVibStop() { mStopRequest = 1; }

        sPad* mpOwner = nullptr;
        u8 Be_flag = 0;
        u8 Rno = 0;
        s8 Pad_no = 0;
        u8 Kind = KIND_NONE;
        u32 Ability = 0;
        u32 Input_attr = 0;
        u32 Socket_no = SOCKET_NONE;
        s8 Press_free = 8;
        u8 Trigger_free = 128;
        s16 Analog_free = 0x3FFF;
        s16 Analog_cross_free = 86;
        u16 mRepeatStart = 0;
        u16 mRepeatRestart = 0;
        u16 mRepeatCount[REPEAT_BITS] = {};
        u32 mMotor[2] = {0, 0};
        u8 mVibrating = 0;
        u8 mQuietFrames = 0;
        u8 mResend = 0;
        u8 mSkip = 0;
        VibEntry mVibHigh[VIB_ENTRIES] = {};
        VibEntry mVibLow[VIB_ENTRIES] = {};
        u32 On = 0;
        u32 Old = 0;
        u32 Trg = 0;
        u32 Rel = 0;
        u32 Chg = 0;
        u32 Rep = 0;
        s32 Rx = 0;
        s32 Ry = 0;
        s32 Lx = 0;
        s32 Ly = 0;
        u8 Rz = 0;
        u8 Lz = 0;
        bool mTriggerVibLow = false;
        bool mTriggerVibHigh = false;
        u16 mVibStartValue = 32767;
        u16 mVibEndValue = 65535;
        u16 mVibTime = 60;
        Map JoyPadMapping;
        u8 mStopRequest = 0;

    private:
        u32 advanceTable(VibEntry (&table)[VIB_ENTRIES], s32 delta);
    };


    sPad();
    ~sPad() override;

    // The pad system alive now, or null.
    static sPad* getInstance();

    void createProperty(KzPropertyList* list) override;
    void move() override;
    // Slot 9: switches XInput on or off (focus changes).
    virtual void enableXInput(bool enable);

    void stopAllVibration();
    // Finds a device for a slot; true when one is connected. Attempts of a
    // slot are at least 1,000 ms apart.
    bool detect(u32 slot, u32 flags);
    void setRepeat(u32 slot, u32 start, u32 interval);

    Pad& getPad(u32 slot) { return mPad[slot < PAD_NUM ? slot : 0]; }
    const Pad& getPad(u32 slot) const { return mPad[slot < PAD_NUM ? slot : 0]; }
    bool isProductNameChanged() const { return mProductNameChanged; }
    bool hasDirectInput() const { return mpDirectInput != nullptr; }
    bool getXInput() const { return mXInput; }
    s32 getFrameDelta() const { return mFrameDelta; }
    IDirectInputDevice8A* getJoystick(u32 socket) const { return socket < PAD_NUM ? mpJoystick[socket] : nullptr; }
    // Releases the joystick device of a socket.
    void releaseJoystick(u32 socket);
    // Whether a DirectInput device (by its product GUID) is an XInput pad,
    // from the Plug and Play device list; false when the list cannot be read.
    static bool isXInputDevice(const GUID& product);
    // The main object's millisecond counter (0 while there is none).
    static u64 getCounter();

    bool mActive = true;
    u32 mSysRepeadStDefault = 240;
    u32 mSysRepeadNxDefault = 24;
    u32 mDecideButton = PAD_RDOWN;
    u32 mCancelButton = PAD_RRIGHT;

protected:
    // Registers the settings items of slot 0's mapping.
    void addMappingItems();

private:
    friend class Pad;
    bool readXInputCapabilities(Pad& pad);
    bool createJoystick(Pad& pad);
    static BOOL enumJoystick(const DIDEVICEINSTANCEA* instance, void* ref);

    u64 mLastTime = 0;
    s32 mFrameDelta = 0;
    bool mXInput = false;
    bool mProductNameChanged = false;
    IDirectInput8A* mpDirectInput = nullptr;
    IDirectInputDevice8A* mpJoystick[PAD_NUM] = {nullptr, nullptr};
    s32 mLastDetectTime[PAD_NUM] = {-1024, -1024};

public:
    Pad mPad[PAD_NUM];
};

