#include "engine/app/sPad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InputTestSupport.h"
#include "engine/app/rVibration.h"
#include "engine/app/sApp.h"
#include "engine/app/sVibration.h"
#include "engine/core/KzPropertyList.h"
#include "tests/engine/app/VibFileBuilder.h"

namespace xh = xinput::headless;
namespace dh = dinput::headless;

namespace {

XINPUT_GAMEPAD gamepad(WORD buttons = 0, BYTE lt = 0, BYTE rt = 0, SHORT lx = 0, SHORT ly = 0, SHORT rx = 0,
                       SHORT ry = 0) {
    return XINPUT_GAMEPAD{buttons, lt, rt, lx, ly, rx, ry};
}

dh::JoystickDesc joystick(DWORD id, DWORD product = 0x12340001, const char* name = "Stick") {
    dh::JoystickDesc d;
    d.instance = GUID{id, 0x11, 0x22, {1, 2, 3, 4, 5, 6, 7, 8}};
    d.product = GUID{product, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
    d.productName = name;
    return d;
}

class PadTest : public inputtest::InputFixture {
protected:
    void TearDown() override {
        delete pad;
        pad = nullptr;
        InputFixture::TearDown();
    }
    sPad* create() {
        delete pad;
        pad = new sPad;
        return pad;
    }
    // One frame at `ms`.
    void frame(u64 ms) {
        at(ms);
        pad->move();
    }
    sPad::Pad& slot(u32 i) { return pad->getPad(i); }

    sPad* pad = nullptr;
};

}  // namespace

// ---- Detection -------------------------------------------------------------------------

TEST_F(PadTest, XInputPadsAreFoundAtStartAndKindsFollowTheSubtype) {
    xh::connect(0, XINPUT_DEVSUBTYPE_GAMEPAD, XINPUT_CAPS_VOICE_SUPPORTED);
    xh::connect(1, XINPUT_DEVSUBTYPE_GUITAR);
    create();
    EXPECT_EQ(sPad::getInstance(), pad);
    EXPECT_EQ(slot(0).Kind, sPad::KIND_XINPUT_GAMEPAD);
    EXPECT_EQ(slot(0).Ability, 0x23u);
    EXPECT_EQ(slot(0).Socket_no, 0u);
    EXPECT_EQ(slot(0).Be_flag, 1);
    EXPECT_EQ(slot(0).getRepeatStartTime(), 240);
    EXPECT_EQ(slot(0).getRepeatTime(), 24);
    EXPECT_EQ(slot(1).Kind, sPad::KIND_XINPUT_GUITAR);
    EXPECT_EQ(slot(1).Ability, 0u);
    EXPECT_EQ(slot(1).Socket_no, 1u);

    struct Case {
        BYTE subType;
        u8 kind;
    };
    const Case cases[] = {{XINPUT_DEVSUBTYPE_ARCADE_STICK, 5}, {XINPUT_DEVSUBTYPE_FLIGHT_STICK, 6},
                          {XINPUT_DEVSUBTYPE_WHEEL, 7},        {XINPUT_DEVSUBTYPE_DANCE_PAD, 8},
                          {XINPUT_DEVSUBTYPE_DRUM_KIT, 10},    {XINPUT_DEVSUBTYPE_UNKNOWN, 11},
                          {XINPUT_DEVSUBTYPE_GUITAR_BASS, 0}};
    for (const Case& c : cases) {
        xh::reset();
        xh::connect(0, c.subType);
        create();
        EXPECT_EQ(slot(0).Kind, c.kind) << int(c.subType);
    }
    delete pad;
    pad = nullptr;
    EXPECT_EQ(sPad::getInstance(), nullptr);
}

TEST_F(PadTest, AnEmptySlotDetectsOncePerSecondAndSlotOneWaitsForSlotZero) {
    create();
    EXPECT_EQ(slot(0).Kind, sPad::KIND_NONE);
    EXPECT_EQ(slot(0).Be_flag, 1);  // still looking
    xh::connect(1);                 // a pad on the second user index alone
    frame(1500);                    // too soon after the start's attempt
    EXPECT_EQ(slot(0).Kind, sPad::KIND_NONE);
    frame(2000);
    EXPECT_EQ(slot(0).Kind, sPad::KIND_XINPUT_GAMEPAD);
    EXPECT_EQ(slot(0).Socket_no, 1u);
    EXPECT_EQ(slot(1).Kind, sPad::KIND_NONE);  // never the second slot first
    xh::connect(0);
    frame(3000);
    EXPECT_EQ(slot(1).Kind, sPad::KIND_XINPUT_GAMEPAD);
    EXPECT_EQ(slot(1).Socket_no, 0u);

    // A pad that stops answering is disconnected; its slot looks again.
    xh::setState(1, gamepad(XINPUT_GAMEPAD_A));
    frame(3033);
    EXPECT_EQ(slot(0).On, sPad::PAD_RDOWN);
    xh::disconnect(1);
    frame(3066);
    EXPECT_EQ(slot(0).Kind, sPad::KIND_NONE);
    EXPECT_EQ(slot(0).On, 0u);
    // Users 2 and 3 are never taken.
    xh::connect(2);
    frame(5000);
    EXPECT_EQ(slot(0).Kind, sPad::KIND_NONE);
}

TEST_F(PadTest, DirectInputJoysticksAreMappedAndXInputPadsAreOpenedOnlyOnce) {
    // An XInput pad that DirectInput also lists, and a plain joystick.
    xh::connect(0);
    const int xpad = dh::addJoystick(joystick(1, 0x028E045E, "XPad"));
    wmi::headless::addPnpEntity(L"ACPI\\PNP0303\\4&1");
    wmi::headless::addPnpEntity(L"HID\\VID_045E&PID_028E&IG_00\\7&290aacae&0&0000");
    const int stick = dh::addJoystick(joystick(2, 0x12340001, "Stick"));
    create();
    EXPECT_EQ(slot(0).Kind, sPad::KIND_XINPUT_GAMEPAD);
    EXPECT_EQ(slot(1).Kind, sPad::KIND_DINPUT);
    EXPECT_EQ(slot(1).Rno, 1);
    EXPECT_EQ(dh::createdCount(xpad), 0);
    EXPECT_EQ(dh::createdCount(stick), 1);
    EXPECT_EQ(dh::cooperativeFlags(stick), DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    LONG lo, hi;
    dh::getAxisRange(stick, 0x14, &lo, &hi);
    EXPECT_EQ(lo, -32767);
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(input::liveObjects(), 2);  // DirectInput and the one joystick; nothing of the device query
    EXPECT_EQ(wmi::headless::liveStrings(), 0);

    // The product name goes to config.ini and is reported for one frame.
    EXPECT_TRUE(pad->isProductNameChanged());
    EXPECT_STREQ(KzRegistry::instance().readString("JOYPAD", "ProductName", "").c_str(), "Stick");
    frame(1033);  // the device is acquired on its first read
    EXPECT_FALSE(pad->isProductNameChanged());

    // PS2Pad preset: button 2 is A, button 12 up; Y axis is the left stick's vertical.
    DIJOYSTATE2 s{};
    for (DWORD& pov : s.rgdwPOV) pov = 0xFFFFFFFFu;
    s.rgbButtons[2] = 0x80;
    s.rgbButtons[12] = 0x21;
    s.lY = -20000;  // pushed up
    s.lX = 32767;
    dh::setJoystickState(stick, s);
    frame(1066);
    EXPECT_EQ(slot(1).On, sPad::PAD_RDOWN | sPad::PAD_LUP | sPad::PAD_LSTICK_UP | sPad::PAD_LSTICK_RIGHT);
    EXPECT_EQ(slot(1).Ly, 20000);
    EXPECT_EQ(slot(1).Lx, 32767);

    // Unplugged: the slot lets go of the device.
    dh::unplugJoystick(stick);
    frame(1100);
    EXPECT_EQ(slot(1).Kind, sPad::KIND_NONE);
    EXPECT_EQ(dh::openCount(stick), 0);
}

TEST_F(PadTest, AFailedJoystickMakesLaterAttemptsXInputOnlyUntilTheToolAsksAgain) {
    const int stick = dh::addJoystick(joystick(3));
    dh::queueResult(stick, dh::Call::SetDataFormat, DIERR_INVALIDPARAM);
    create();
    EXPECT_EQ(slot(0).Kind, sPad::KIND_NONE);
    EXPECT_EQ(slot(0).Input_attr, sPad::ATTR_XINPUT);
    EXPECT_EQ(slot(0).Be_flag, 1);
    // The half-made device was given back, so the second slot's attempt
    // right after could take it.
    EXPECT_EQ(slot(1).Kind, sPad::KIND_DINPUT);
    EXPECT_EQ(dh::createdCount(stick), 2);
    EXPECT_EQ(dh::openCount(stick), 1);

    const int other = dh::addJoystick(joystick(4));
    frame(2100);
    EXPECT_EQ(slot(0).Kind, sPad::KIND_NONE);
    EXPECT_EQ(dh::createdCount(other), 0);  // no try through DirectInput
    KzPropertyList list;
    slot(0).createProperty(&list);
    at(3200);
    list.findByName("detect")->fireEvent();
    EXPECT_EQ(slot(0).Kind, sPad::KIND_DINPUT);
    EXPECT_EQ(dh::openCount(other), 1);
}

TEST_F(PadTest, WithoutDirectInputThePadsRunOnXInput) {
    dh::failNextCreate(E_FAIL);
    xh::connect(0);
    create();
    EXPECT_FALSE(pad->hasDirectInput());
    EXPECT_EQ(slot(0).Kind, sPad::KIND_XINPUT_GAMEPAD);
}

TEST_F(PadTest, TheDeviceListQueryReleasesEverythingAndAnswersNoOnFailure) {
    wmi::headless::addPnpEntity(L"USB\\VID_046D&PID_C21D&IG_00\\6&1");
    const GUID product{0xC21D046D, 0, 0, {}};
    EXPECT_TRUE(sPad::isXInputDevice(product));
    EXPECT_FALSE(sPad::isXInputDevice(GUID{0xC21E046D, 0, 0, {}}));
    using wmi::headless::Step;
    for (Step step : {Step::CreateLocator, Step::Connect, Step::ProxyBlanket, Step::CreateEnum, Step::Next, Step::Get}) {
        wmi::headless::failNext(step, WBEM_E_FAILED);
        EXPECT_FALSE(sPad::isXInputDevice(product)) << static_cast<int>(step);
        EXPECT_EQ(input::liveObjects(), 0);
        EXPECT_EQ(wmi::headless::liveStrings(), 0);
    }
    // Entries without "IG_", and ones whose numbers are missing, never match.
    wmi::headless::reset();
    wmi::headless::addPnpEntity(L"USB\\VID_046D&PID_C21D\\6&1");
    wmi::headless::addPnpEntity(L"USB\\IG_00");
    EXPECT_FALSE(sPad::isXInputDevice(product));
    EXPECT_TRUE(sPad::isXInputDevice(GUID{0, 0, 0, {}}));  // "IG_" with no numbers reads as 0
}

// ---- State words -----------------------------------------------------------------------

TEST_F(PadTest, XInputStateBecomesTheLogicalWords) {
    xh::connect(0);
    create();
    struct Case {
        XINPUT_GAMEPAD in;
        u32 on;
    };
    const s16 t = 0x3FFF;
    const Case cases[] = {
        {gamepad(XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_START), sPad::PAD_SELECT | sPad::PAD_START},
        {gamepad(XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT | XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_LEFT),
         sPad::PAD_LUP | sPad::PAD_LRIGHT | sPad::PAD_LDOWN | sPad::PAD_LLEFT},
        {gamepad(XINPUT_GAMEPAD_LEFT_THUMB | XINPUT_GAMEPAD_RIGHT_THUMB), sPad::PAD_L3 | sPad::PAD_R3},
        {gamepad(XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_RIGHT_SHOULDER), sPad::PAD_L1 | sPad::PAD_R1},
        {gamepad(XINPUT_GAMEPAD_Y | XINPUT_GAMEPAD_B), sPad::PAD_RUP | sPad::PAD_RRIGHT},
        {gamepad(XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_X), sPad::PAD_RDOWN | sPad::PAD_RLEFT},
        {gamepad(0, 128, 129), sPad::PAD_R2},  // a trigger at the threshold is not pressed
        {gamepad(0, 255, 0), sPad::PAD_L2},
        {gamepad(0, 0, 0, t, -t, t, -t), 0},  // exactly at the threshold: no direction
        {gamepad(0, 0, 0, t + 1, t + 1, -t - 1, -t - 1),
         sPad::PAD_LSTICK_RIGHT | sPad::PAD_LSTICK_UP | sPad::PAD_RSTICK_LEFT | sPad::PAD_RSTICK_DOWN},
        {gamepad(0, 0, 0, -t - 1, -t - 1, t + 1, t + 1),
         sPad::PAD_LSTICK_LEFT | sPad::PAD_LSTICK_DOWN | sPad::PAD_RSTICK_RIGHT | sPad::PAD_RSTICK_UP},
    };
    u64 now = 1000;
    for (const Case& c : cases) {
        xh::setState(0, c.in);
        frame(now += 33);
        EXPECT_EQ(slot(0).On, c.on) << (&c - cases);
        EXPECT_EQ(slot(0).Lx, c.in.sThumbLX);
        EXPECT_EQ(slot(0).Ry, c.in.sThumbRY);
        EXPECT_EQ(slot(0).Lz, c.in.bLeftTrigger);
        EXPECT_EQ(slot(0).Rz, c.in.bRightTrigger);
    }

    // Transitions between two frames.
    xh::setState(0, gamepad(XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B));
    frame(now += 33);
    xh::setState(0, gamepad(XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_X));
    frame(now += 33);
    EXPECT_EQ(slot(0).Old, sPad::PAD_RDOWN | sPad::PAD_RRIGHT);
    EXPECT_EQ(slot(0).Trg, sPad::PAD_RLEFT);
    EXPECT_EQ(slot(0).Rel, sPad::PAD_RDOWN);
    EXPECT_EQ(slot(0).Chg, sPad::PAD_RLEFT | sPad::PAD_RDOWN);

    // Inactive: the state reads as idle while the pad stays connected.
    pad->mActive = false;
    frame(now += 33);
    EXPECT_EQ(slot(0).On, 0u);
    EXPECT_EQ(slot(0).Old, 0u);
    EXPECT_EQ(slot(0).Kind, sPad::KIND_XINPUT_GAMEPAD);
}

TEST_F(PadTest, RepeatFiresAtThePressAfterTheStartTimeAndThenEveryInterval) {
    xh::connect(0);
    create();
    frame(1000);
    xh::setState(0, gamepad(XINPUT_GAMEPAD_A));
    std::vector<u64> fired;
    for (u64 t = 1008; t <= 1320; t += 8) {
        frame(t);
        if (slot(0).Rep & sPad::PAD_RDOWN) fired.push_back(t - 1000);
    }
    EXPECT_EQ(fired, (std::vector<u64>{8, 240, 264, 288, 312}));
    // Releasing clears the count: the next hold starts over.
    xh::setState(0, gamepad());
    frame(1328);
    xh::setState(0, gamepad(XINPUT_GAMEPAD_A));
    fired.clear();
    for (u64 t = 1336; t <= 1336 + 240; t += 8) {
        frame(t);
        if (slot(0).Rep & sPad::PAD_RDOWN) fired.push_back(t - 1328);
    }
    EXPECT_EQ(fired, (std::vector<u64>{8, 240}));

    // The game's setting: start 240, interval 300 gives restart 0.
    pad->setRepeat(0, 240, 300);
    EXPECT_EQ(slot(0).getRepeatRestart(), 0);
    slot(0).setRepeatStartTime(500);
    EXPECT_EQ(slot(0).getRepeatTime(), 240);  // the old interval, cut to the start
    slot(0).setRepeatTime(100);
    EXPECT_EQ(slot(0).getRepeatRestart(), 400);
    slot(0).setRepeatTime(600);
    EXPECT_EQ(slot(0).getRepeatRestart(), 500);
}

// ---- Mapping ---------------------------------------------------------------------------

TEST(PadMapTest, ReadAxisHandlesAxesInversionAndTheHat) {
    sPad::Map m;
    m.mJoyState.lX = 1000;
    m.mJoyState.lRz = -32767;
    m.mJoyState.rglSlider[1] = 77;
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_X, sPad::Map::DIR_UP), 1000);
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_X | sPad::Map::CODE_INVERT, sPad::Map::DIR_UP), -1000);
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_RZ, sPad::Map::DIR_LEFT), -32767);
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_SLIDER1, 0), 77);
    EXPECT_EQ(m.readAxis(0x31, 0), 0);  // a button
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_POV, sPad::Map::DIR_UP), 0);  // centred
    m.mJoyState.rgdwPOV[0] = 9000;  // right
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_POV, sPad::Map::DIR_RIGHT), 32767);
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_POV, sPad::Map::DIR_LEFT), -32767);
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_POV, sPad::Map::DIR_UP), 0);
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_POV | sPad::Map::CODE_INVERT, sPad::Map::DIR_RIGHT), -32767);
    m.mJoyState.lY = std::numeric_limits<LONG>::min();  // out of range: no overflow
    EXPECT_EQ(m.readAxis(sPad::Map::CODE_Y | sPad::Map::CODE_INVERT, 0), std::numeric_limits<s32>::max());
}

TEST(PadMapTest, PresetsFillEveryEntry) {
    sPad::Map m;
    EXPECT_EQ(m.mMap[sPad::Map::MAP_A], 0x32);  // PS2Pad from the start
    EXPECT_EQ(m.mMap[sPad::Map::MAP_RSTICK_HORZ], sPad::Map::CODE_RZ);
    m.useX360Pad();
    const u8 x360[20] = {0x30, 0x31, 0x32, 0x33, 0x20, 0x20, 0x20, 0x20, 0x37, 0x36,
                         0x08, 0x34, 0x88, 0x35, 0x38, 0x04, 0x00, 0x39, 0x90, 0x8C};
    EXPECT_EQ(std::memcmp(m.mMap, x360, 20), 0);
    EXPECT_EQ(m.mTriggerType, 1u);
    for (u32 i = 20; i < 32; ++i) EXPECT_EQ(m.mMap[i], 0x30 + i);
    KzPropertyList list;
    m.createProperty(&list);
    list.findByName("Nyko")->fireEvent();
    EXPECT_EQ(m.mMap[sPad::Map::MAP_START], 0x39);
    EXPECT_EQ(m.mTriggerType, 0u);
    ASSERT_NE(list.findByName("AnalogRy"), nullptr);
    EXPECT_EQ(list.findByName("AnalogRy")->getU8(), sPad::Map::CODE_Z);
}

TEST(PadMapTest, JoystickStateThroughTheMapping) {
    sPad::Pad p;
    sPad::Map& m = p.JoyPadMapping;
    DIJOYSTATE2& s = m.mJoyState;
    auto convert = [&] {
        p.applyJoystickState();
        return p.On;
    };

    // Entry 0x4F never sets its bit; button 30 (0x4E) works.
    m.mMap[sPad::Map::MAP_A] = sPad::Map::CODE_NONE;
    m.mMap[sPad::Map::MAP_B] = 0x4E;
    s.rgbButtons[31] = 0x80;
    s.rgbButtons[30] = 0x80;
    EXPECT_EQ(convert(), sPad::PAD_RRIGHT);
    s.rgbButtons[30] = 0x20;  // not above 0x20
    EXPECT_EQ(convert(), 0u);

    // The hat at exactly 9,000: right only; the inverted hat reads the other side.
    m.usePS2Pad2();
    s.rgdwPOV[0] = 9000;
    EXPECT_EQ(convert(), sPad::PAD_LRIGHT);
    m.mMap[sPad::Map::MAP_LEFT] = sPad::Map::CODE_POV | sPad::Map::CODE_INVERT;
    EXPECT_EQ(convert(), sPad::PAD_LRIGHT | sPad::PAD_LLEFT);
    s.rgdwPOV[0] = 0;
    EXPECT_EQ(convert(), sPad::PAD_LUP);
    s.rgdwPOV[0] = 0xFFFFFFFFu;

    // Analog triggers: lZ from one end to the other.
    m.useXboxPad();
    s.lZ = -32767;
    convert();
    EXPECT_EQ(p.Lz, 0);
    s.lZ = 32767;
    EXPECT_EQ(convert() & sPad::PAD_L2, sPad::PAD_L2);
    EXPECT_EQ(p.Lz, 255);
    s.lZ = 0;
    convert();
    EXPECT_EQ(p.Lz, 127);
    EXPECT_EQ(p.Rz, 127);  // RZ at rest is half way too

    // An inverted vertical axis makes Ly follow the axis.
    m.usePS2Pad();
    s.lY = 1234;
    convert();
    EXPECT_EQ(p.Ly, -1234);
    m.mMap[sPad::Map::MAP_LSTICK_VERT] = sPad::Map::CODE_Y | sPad::Map::CODE_INVERT;
    convert();
    EXPECT_EQ(p.Ly, 1234);

    // Axes mapped to buttons use their thresholds; the PS2Pad triggers are buttons.
    m.usePS2Pad();
    s = DIJOYSTATE2{};
    s.rgdwPOV[0] = 0xFFFFFFFFu;
    m.mMap[sPad::Map::MAP_START] = sPad::Map::CODE_SLIDER0;
    m.mMap[sPad::Map::MAP_UP] = sPad::Map::CODE_RY | sPad::Map::CODE_INVERT;
    s.rglSlider[0] = 9;   // above Press_free 8
    s.lRy = -87;          // inverted: 87, above Analog_cross_free 86
    s.rgbButtons[4] = 0x80;  // LT
    EXPECT_EQ(convert(), sPad::PAD_START | sPad::PAD_LUP | sPad::PAD_L2);
    EXPECT_EQ(p.Lz, 255);
    s.rglSlider[0] = 8;
    s.lRy = -86;
    s.rgbButtons[4] = 0;
    EXPECT_EQ(convert(), 0u);

    // The extra buttons 20..26.
    s.rgbButtons[20] = s.rgbButtons[26] = s.rgbButtons[27] = 0x80;
    EXPECT_EQ(convert(), sPad::PAD_20 | 0x80000000u);
}

// ---- Vibration -------------------------------------------------------------------------

TEST_F(PadTest, PulsesRampTheMotorsAndSendsFollowTheQuietRules) {
    xh::connect(0);
    create();
    frame(1000);
    const int sends = xh::setStateCount(0);
    sPad::Pad& p = slot(0);
    p.addVibration(sPad::Pad::TABLE_HIGH, 0, 30000, 30);  // 30 frames at 30 fps: 1,000 ms
    p.addVibration(sPad::Pad::TABLE_LOW, 1000, 1000, 3);  // 100 ms
    frame(1500);
    EXPECT_EQ(xh::motors(0).wLeftMotorSpeed, 15000);
    EXPECT_EQ(xh::motors(0).wRightMotorSpeed, 1000);  // the short pulse ends in this frame
    frame(2000);
    EXPECT_EQ(xh::motors(0).wLeftMotorSpeed, 30000);
    EXPECT_EQ(xh::motors(0).wRightMotorSpeed, 0);
    frame(2033);
    EXPECT_EQ(xh::motors(0).wLeftMotorSpeed, 0);  // one send of zero after vibrating
    const int afterStop = xh::setStateCount(0);
    EXPECT_EQ(afterStop, sends + 3);
    for (int i = 0; i < 120; ++i) frame(2033 + 33 * (i + 1));
    EXPECT_EQ(xh::setStateCount(0), afterStop);  // silent frames send nothing...
    frame(2033 + 33 * 121);
    EXPECT_EQ(xh::setStateCount(0), afterStop + 1);  // ...until the 121st

    // A failed send skips two frames, then sends again.
    p.addVibration(sPad::Pad::TABLE_LOW, 5000, 5000, 300);
    xh::failSetState(0, 1);
    u64 t = 10000;
    frame(t += 33);
    const int before = xh::setStateCount(0);
    frame(t += 33);
    frame(t += 33);
    EXPECT_EQ(xh::setStateCount(0), before);
    frame(t += 33);
    EXPECT_EQ(xh::setStateCount(0), before + 1);
    EXPECT_EQ(xh::motors(0).wRightMotorSpeed, 5000);

    // The stop request silences the pad and empties the tables.
    pad->stopAllVibration();
    frame(t += 33);
    EXPECT_EQ(xh::motors(0).wRightMotorSpeed, 0);
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_LOW, 0).mActive, 0);

    // Vibration switched off for the slot.
    p.addVibration(sPad::Pad::TABLE_LOW, 5000, 5000, 300);
    p.Input_attr |= sPad::ATTR_VIBRATION_OFF;
    frame(t += 33);
    EXPECT_EQ(xh::motors(0).wRightMotorSpeed, 0);
}

TEST_F(PadTest, ANinthPulseReplacesTheShortestOnlyWhenItIsLonger) {
    xh::connect(0);
    create();
    sPad::Pad& p = slot(0);
    for (u32 i = 0; i < 8; ++i) p.addVibration(sPad::Pad::TABLE_LOW, 100, 100, 30 + i);  // 1,000 .. 1,233 ms
    p.addVibration(sPad::Pad::TABLE_LOW, 7, 7, 30);  // 1,000 ms: not longer than the shortest
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_LOW, i).mValue, 100 * 256);
    p.addVibration(sPad::Pad::TABLE_LOW, 7, 7, 31);  // 1,033 ms: replaces the first entry
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_LOW, 0).mValue, 7 * 256);
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_LOW, 0).mRemaining, 1033);
    p.addVibration(sPad::Pad::TABLE_LOW, 9, 9, 0);  // a time of 0 is ignored
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_LOW, 0).mValue, 7 * 256);
}

TEST_F(PadTest, AFrameRateAboveAThousandStillGivesAPulseOfOneMillisecond) {
    xh::connect(0);
    create();
    main->mFps = 2000.0f;
    sPad::Pad& p = slot(0);
    p.addVibration(sPad::Pad::TABLE_HIGH, 0, 1000, 1);
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_HIGH, 0).mRemaining, 1);
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_HIGH, 0).mStep, 1000 * 256);
}

TEST_F(PadTest, TheVibrationSystemRaisesTheMotorsOfItsPads) {
    static const vibtest::PadRamp ramp{false, 0, 0, 0.5f, 0.5f, 100000, 0.25f, 0.25f, 100000};
    rVibration* res = vibtest::loadVib(vibtest::VibFile(30).add({1, &ramp, 0, nullptr}).bytes());
    ASSERT_NE(res, nullptr);
    sVibration vib;
    vib.setVibration(res);
    xh::connect(0);
    create();
    vib.request(0, 1, 0x1, nullptr);
    at(1033);
    vib.move();
    at(1066);
    vib.move();
    frame(1066);
    EXPECT_EQ(xh::motors(0).wLeftMotorSpeed, 32767);   // low level on the left motor
    EXPECT_EQ(xh::motors(0).wRightMotorSpeed, 16383);  // high level on the right
    // A pulse louder than the request wins.
    slot(0).addVibration(sPad::Pad::TABLE_HIGH, 40000, 40000, 30);
    frame(1099);
    EXPECT_EQ(xh::motors(0).wLeftMotorSpeed, 40000);
    vib.mPadVibrationEnable = false;
    pad->stopAllVibration();
    frame(1132);
    frame(1165);
    EXPECT_EQ(xh::motors(0).wLeftMotorSpeed, 0);
}

TEST_F(PadTest, ToolSwitchesAddTestPulses) {
    xh::connect(0);
    create();
    sPad::Pad& p = slot(0);
    p.mVibTime = 30;
    p.mTriggerVibHigh = true;
    frame(1033);
    EXPECT_FALSE(p.mTriggerVibHigh);
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_HIGH, 0).mActive, 1);
    KzPropertyList list;
    p.createProperty(&list);
    list.findByName("VibLow")->fireEvent();
    EXPECT_EQ(p.getVibEntry(sPad::Pad::TABLE_LOW, 0).mRemaining, 1000);
    list.findByName("VibStop")->fireEvent();
    EXPECT_EQ(p.mStopRequest, 1);
}

TEST_F(PadTest, TheFirstSlotsMappingIsKeptInConfigIni) {
    sApp app;
    create();
    ASSERT_EQ(app.getItemCount(), 20u);
    const s32 a = app.findItem("A", sApp::SECTION_JOYPAD);
    const s32 last = app.findItem("RSTICK_HORZ", sApp::SECTION_JOYPAD);
    ASSERT_GE(a, 0);
    ASSERT_GE(last, 0);
    char text[sApp::Item::TEXT_SIZE];
    app.getItem(a)->toString(text);
    EXPECT_STREQ(text, "2");  // PS2Pad: A is button 2
    app.getItem(last)->toString(text);
    EXPECT_STREQ(text, "RZ");
    KzRegistry::instance().writeString("JOYPAD", "A", "-POV");
    KzRegistry::instance().writeString("JOYPAD", "LSTICK_VERT", "-Y");
    KzRegistry::instance().writeString("JOYPAD", "B", "SLIDER");  // no such name: kept
    app.loadSettings(sApp::SECTION_JOYPAD);
    const sPad::Map& m = slot(0).JoyPadMapping;
    EXPECT_EQ(m.mMap[sPad::Map::MAP_A], 0xA0);
    EXPECT_EQ(m.mMap[sPad::Map::MAP_LSTICK_VERT], 0x84);
    EXPECT_EQ(m.mMap[sPad::Map::MAP_B], 0x31);
    EXPECT_EQ(slot(1).JoyPadMapping.mMap[sPad::Map::MAP_A], 0x32);  // the second slot has no items
}
