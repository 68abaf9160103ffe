// sPad::Map: the mapping of a DirectInput joystick to the logical pad, its
// presets and the conversion of the raw state.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/app/sPad.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NAMED(sPad::Map, "sPad::Map", KzObject, 0, 0, true);

namespace {

using Map = sPad::Map;

constexpr f64 kPi = 3.14159265358979323846;

// A raw value cut to the range whose negation is defined.
s32 saturate(s64 v) {
    constexpr s64 limit = std::numeric_limits<s32>::max();
    return static_cast<s32>(v > limit ? limit : (v < -limit ? -limit : v));
}

bool isButtonCode(u8 code) { return code >= Map::CODE_BUTTON && code < Map::CODE_NONE; }
bool isAxisCode(u8 code) {
    const u8 c = code & 0x7F;
    return c <= Map::CODE_SLIDER1 && (c & 3) == 0;
}
bool isHatCode(u8 code) { return (code & 0x7F) == Map::CODE_POV; }

constexpr u8 B(u8 n) { return static_cast<u8>(Map::CODE_BUTTON + n); }
constexpr u8 POV = Map::CODE_POV;
constexpr u8 X = Map::CODE_X, Y = Map::CODE_Y, Z = Map::CODE_Z, RX = Map::CODE_RX, RY = Map::CODE_RY,
             RZ = Map::CODE_RZ;
constexpr u8 NEG(u8 c) { return static_cast<u8>(c | Map::CODE_INVERT); }

// Entries 0..19: A, B, X, Y, LEFT, RIGHT, UP, DOWN, START, BACK, LT, LB, RT,
// RB, LSTICK_PUSH, LSTICK_VERT, LSTICK_HORZ, RSTICK_PUSH, RSTICK_VERT, RSTICK_HORZ.
constexpr u8 kPS2Pad[20] = {B(2), B(1), B(3), B(0), B(15), B(13), B(12), B(14), B(9), B(8),
                            B(4), B(6), B(5), B(7), B(10), Y, X, B(11), Z, RZ};
constexpr u8 kPS2Pad2[20] = {B(2), B(1), B(3), B(0), POV, POV, POV, POV, B(8), B(9),
                             B(4), B(6), B(5), B(7), B(10), Y, X, B(11), RZ, Z};
constexpr u8 kXboxPad[20] = {B(0), B(1), B(2), B(3), POV, POV, POV, POV, B(8), B(9),
                             Z, B(5), RZ, B(4), B(6), Y, X, B(7), RY, RX};
constexpr u8 kX360Pad[20] = {B(0), B(1), B(2), B(3), POV, POV, POV, POV, B(7), B(6),
                             Z, B(4), NEG(Z), B(5), B(8), Y, X, B(9), NEG(RY), NEG(RX)};
constexpr u8 kElecom[20] = {B(2), B(3), B(0), B(1), POV, POV, POV, POV, B(11), B(10),
                            B(4), B(6), B(5), B(7), B(8), Y, X, B(9), RZ, Z};
constexpr u8 kNyko[20] = {B(0), B(1), B(2), B(3), POV, POV, POV, POV, B(9), B(8),
                          B(6), B(4), B(7), B(5), B(11), Y, X, B(12), Z, RZ};

}  // namespace

const char* const Map::sSettingsNames[MAP_SETTINGS_NUM] = {
    "A",     "B",    "X",  "Y",  "LEFT",        "RIGHT",       "UP",          "DOWN",        "START",       "BACK",
    "LT",    "LB",   "RT", "RB", "LSTICK_PUSH", "LSTICK_VERT", "LSTICK_HORZ", "RSTICK_PUSH", "RSTICK_VERT", "RSTICK_HORZ",
};

Map::Map() {
    for (DWORD& pov : mJoyState.rgdwPOV) pov = 0xFFFFFFFFu;
    usePS2Pad();
}

void Map::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    struct Entry {
        const char* name;
        u32 index;
    };
    static const Entry entries[] = {
        {"Rup", MAP_Y},         {"Rright", MAP_B},          {"Rdown", MAP_A},           {"Rleft", MAP_X},
        {"Lup", MAP_UP},        {"Lright", MAP_RIGHT},      {"Ldown", MAP_DOWN},        {"Lleft", MAP_LEFT},
        {"L2/LT", MAP_LT},      {"R2/RT", MAP_RT},          {"L1/LB", MAP_LB},          {"R1/RB", MAP_RB},
        {"L3/LS", MAP_LSTICK_PUSH}, {"R3/RS", MAP_RSTICK_PUSH}, {"Select", MAP_BACK},   {"Start", MAP_START},
        {"AnalogLx", MAP_LSTICK_HORZ}, {"AnalogLy", MAP_LSTICK_VERT}, {"AnalogRx", MAP_RSTICK_HORZ},
        {"AnalogRy", MAP_RSTICK_VERT}, {"PAD_20", 20}, {"PAD_21", 21}, {"PAD_22", 22}, {"PAD_23", 23},
        {"PAD_24", 24},         {"PAD_25", 25},             {"PAD_26", 26},             {"PAD_27", 27},
        {"PAD_28", 28},         {"PAD_29", 29},             {"PAD_30", 30},             {"PAD_31", 31},
    };
    for (const Entry& e : entries)
        list->add(KzProperty::field(e.name, KzProperty::ATTR_CONFIG, this, &mMap[e.index]));
    list->add(KzProperty::field("TriggerType", KzProperty::ATTR_CONFIG, this, &mTriggerType));
    list->add(KzProperty::event<&Map::usePS2Pad>("PS2Pad", this));
    list->add(KzProperty::event<&Map::usePS2Pad2>("PS2Pad2", this));
    list->add(KzProperty::event<&Map::useXboxPad>("XboxPad", this));
    list->add(KzProperty::event<&Map::useX360Pad>("X360Pad", this));
    list->add(KzProperty::event<&Map::useElecom>("Elecom", this));
    list->add(KzProperty::event<&Map::useNyko>("Nyko", this));
}

void Map::applyPreset(const u8 (&entries)[MAP_SETTINGS_NUM], u32 triggerType) {
    for (u32 i = 0; i < MAP_NUM; ++i) mMap[i] = static_cast<u8>(CODE_BUTTON + i);
    for (u32 i = 0; i < MAP_SETTINGS_NUM; ++i) mMap[i] = entries[i];
    mTriggerType = triggerType;
}

void Map::usePS2Pad() { applyPreset(kPS2Pad, 0); }
void Map::usePS2Pad2() { applyPreset(kPS2Pad2, 0); }
void Map::useXboxPad() { applyPreset(kXboxPad, 1); }
void Map::useX360Pad() { applyPreset(kX360Pad, 1); }
void Map::useElecom() { applyPreset(kElecom, 0); }
void Map::useNyko() { applyPreset(kNyko, 0); }

bool Map::isButtonHeld(u8 code) const {
    return isButtonCode(code) && mJoyState.rgbButtons[code - CODE_BUTTON] > 0x20;
}

s32 Map::readAxis(u8 code, s32 direction) const {
    if (isHatCode(code)) {
        const LONG hat = static_cast<LONG>(mJoyState.rgdwPOV[0]);
        if (hat < 0) return 0;
        const f64 angle = hat / 36000.0 * 2.0 * kPi;
        f64 v = 0.0;
        switch (direction) {
            case DIR_UP: v = std::cos(angle) * 32767.0; break;
            case DIR_DOWN: v = -std::cos(angle) * 32767.0; break;
            case DIR_RIGHT: v = std::sin(angle) * 32767.0; break;
            case DIR_LEFT: v = -std::sin(angle) * 32767.0; break;
            default: break;
        }
        const s32 r = static_cast<s32>(v);  // toward zero
        return (code & CODE_INVERT) ? -r : r;
    }
    if (isAxisCode(code)) {
        LONG raw;
        std::memcpy(&raw, reinterpret_cast<const u8*>(&mJoyState) + (code & 0x7F), sizeof raw);
        const s32 v = saturate(raw);
        return (code & CODE_INVERT) ? -v : v;
    }
    return 0;
}

// ---- Conversion of the raw state (the slot's side) -----------------------------------

namespace {

// Whether a hat value (hundredths of a degree, negative when centred) lies
// in the half-circle of a direction.
bool hatIn(LONG v, s32 direction) {
    if (v < 0) return false;
    switch (direction) {
        case Map::DIR_UP: return v < 9000 || v > 27000;
        case Map::DIR_RIGHT: return v >= 1 && v <= 17999;
        case Map::DIR_DOWN: return v >= 9001 && v <= 26999;
        case Map::DIR_LEFT: return v >= 18001 && v <= 35999;
        default: return false;
    }
}

// The role's direction of the face and direction entries.
constexpr s32 kEntryDirection[8] = {Map::DIR_DOWN, Map::DIR_RIGHT, Map::DIR_LEFT, Map::DIR_UP,
                                    Map::DIR_LEFT, Map::DIR_RIGHT, Map::DIR_UP,   Map::DIR_DOWN};
constexpr u32 kEntryBit[20] = {
    sPad::PAD_RDOWN, sPad::PAD_RRIGHT, sPad::PAD_RLEFT, sPad::PAD_RUP, sPad::PAD_LLEFT,
    sPad::PAD_LRIGHT, sPad::PAD_LUP,   sPad::PAD_LDOWN, sPad::PAD_START, sPad::PAD_SELECT,
    sPad::PAD_L2,     sPad::PAD_L1,    sPad::PAD_R2,    sPad::PAD_R1,    sPad::PAD_L3,
    0,                0,               sPad::PAD_R3,    0,               0,
};

u8 triggerFromAxis(s32 v) {
    const s64 t = (static_cast<s64>(v) + 32768) * 255 / 65535;
    return static_cast<u8>(t < 0 ? 0 : (t > 255 ? 255 : t));
}

}  // namespace

void sPad::Pad::applyJoystickState() {
    const Map& m = JoyPadMapping;
    const u8* e = m.mMap;
    u32 on = 0;

    // Buttons; face and direction entries may also name the hat.
    static const u32 buttonEntries[] = {Map::MAP_A,     Map::MAP_B,    Map::MAP_X,     Map::MAP_Y,
                                        Map::MAP_LEFT,  Map::MAP_RIGHT, Map::MAP_UP,   Map::MAP_DOWN,
                                        Map::MAP_START, Map::MAP_BACK, Map::MAP_LB,    Map::MAP_RB,
                                        Map::MAP_LSTICK_PUSH, Map::MAP_RSTICK_PUSH};
    const LONG hat = static_cast<LONG>(m.mJoyState.rgdwPOV[0]);
    for (u32 i : buttonEntries) {
        if (m.isButtonHeld(e[i])) on |= kEntryBit[i];
        if (i < 8 && isHatCode(e[i])) {
            const s32 dir = kEntryDirection[i];
            const s32 look = (e[i] & Map::CODE_INVERT) ? (dir + 2) % 4 : dir;
            if (hatIn(hat, look)) on |= kEntryBit[i];
        }
    }

    // Triggers.
    if (m.mTriggerType == 0) {
        const bool l = m.isButtonHeld(e[Map::MAP_LT]);
        const bool r = m.isButtonHeld(e[Map::MAP_RT]);
        if (l) on |= PAD_L2;
        if (r) on |= PAD_R2;
        Lz = l ? 255 : 0;
        Rz = r ? 255 : 0;
    } else {
        Lz = triggerFromAxis(m.readAxis(e[Map::MAP_LT], Map::DIR_UP));
        Rz = triggerFromAxis(m.readAxis(e[Map::MAP_RT], Map::DIR_UP));
    }

    // Sticks, up and right positive.
    Lx = m.readAxis(e[Map::MAP_LSTICK_HORZ], Map::DIR_RIGHT);
    Ly = -m.readAxis(e[Map::MAP_LSTICK_VERT], Map::DIR_DOWN);
    Rx = m.readAxis(e[Map::MAP_RSTICK_HORZ], Map::DIR_RIGHT);
    Ry = -m.readAxis(e[Map::MAP_RSTICK_VERT], Map::DIR_DOWN);

    if (Lz > Trigger_free) on |= PAD_L2;
    if (Rz > Trigger_free) on |= PAD_R2;

    // Entries holding axes act as buttons.
    auto axisButton = [&](u32 index, s32 direction, s32 threshold) {
        if (isAxisCode(e[index]) && m.readAxis(e[index], direction) > threshold) on |= kEntryBit[index];
    };
    for (u32 i : {Map::MAP_BACK, Map::MAP_START, Map::MAP_LB, Map::MAP_RB, Map::MAP_LSTICK_PUSH,
                  Map::MAP_RSTICK_PUSH, Map::MAP_Y})
        axisButton(i, Map::DIR_UP, Press_free);
    axisButton(Map::MAP_B, Map::DIR_RIGHT, Press_free);
    axisButton(Map::MAP_A, Map::DIR_DOWN, Press_free);
    axisButton(Map::MAP_X, Map::DIR_LEFT, Press_free);
    axisButton(Map::MAP_UP, Map::DIR_UP, Analog_cross_free);
    axisButton(Map::MAP_RIGHT, Map::DIR_RIGHT, Analog_cross_free);
    axisButton(Map::MAP_DOWN, Map::DIR_DOWN, Analog_cross_free);
    axisButton(Map::MAP_LEFT, Map::DIR_LEFT, Analog_cross_free);

    // Stick directions.
    const s32 a = Analog_free;
    if (Lx > a) on |= PAD_LSTICK_RIGHT;
    if (Lx < -a) on |= PAD_LSTICK_LEFT;
    const s32 ly = m.readAxis(e[Map::MAP_LSTICK_VERT], Map::DIR_DOWN);
    if (ly < -a) on |= PAD_LSTICK_UP;
    if (ly > a) on |= PAD_LSTICK_DOWN;
    if (Rx > a) on |= PAD_RSTICK_RIGHT;
    if (Rx < -a) on |= PAD_RSTICK_LEFT;
    const s32 ry = m.readAxis(e[Map::MAP_RSTICK_VERT], Map::DIR_DOWN);
    if (ry < -a) on |= PAD_RSTICK_UP;
    if (ry > a) on |= PAD_RSTICK_DOWN;

    // Extra buttons.
    for (u32 i = 0; i < 7; ++i)
        if (m.isButtonHeld(e[Map::MAP_PAD_20 + i])) on |= PAD_20 << i;

    setHeld(on);
}
