#include "prog/game/keyboard/sGameKeyboard.h"

#include "engine/app/sApp.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/mouse/sGameMouse.h"

KZ_DTI_DEFINE(sGameKeyboard, sKeyboard, 0, 0);
KZ_DTI_DEFINE_NAMED(sGameKeyboard::KeyboardData, "sGameKeyboard::KeyboardData", KzObject, 0, 0, true);

namespace {

sGameKeyboard* gpGameKeyboard = nullptr;

constexpr s32 CODE_MOUSE_FIRST = 96;
constexpr s32 CODE_WHEEL_FIRST = 99;

}  // namespace

const u8 sGameKeyboard::sCodeTable[CODE_MAX + 1] = {
    0x00, 0x00, 0x09, 0x0D, 0x08, 0x20, 0x21, 0x22, 0x23, 0x24,  // 0..9
    0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E,                          // 10..15
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,  // 16..25 digits
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,
    0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,  // 26..51 letters
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,                    // 52..61 numeric pad
    0x6A, 0x6B, 0x6D, 0x6E, 0x6F,                                                  // 62..66
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,              // 67..77 F1..F11
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,                                            // 78..83
    0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0xE2,        // 84..95
    0x01, 0x02, 0x04,                                                              // 96..98 mouse buttons
    0x10, 0x20,                                                                    // 99, 100 wheel
};

const s32 sGameKeyboard::KeyboardData::sDefaults[BINDING_NUM] = {
    48, 44, 26, 29, 78, 5,  0,  0,  0,  0,  97, 96, 43, 32, 28, 98, 0,  2,  31, 42, 30,
    0,  0,  0,  0,  0,  17, 18, 19, 20, 67, 68, 69, 70, 71, 72, 73, 74, 96, 97, 43, 2,
};

const char* const sGameKeyboard::KeyboardData::sNames[BINDING_NUM] = {
    "FrontMove", "BackMove", "LeftMove", "RightMove", "Walk", "QuickTurn", "UpCamera", "DownCamera", "LeftCamera",
    "RightCamera", "Aim", "Attack", "Reload", "SubWeapon", "Argus", "ZoomIn", "ZoomOut", "Salve", "CommonAction",
    "MainWeaponChangeL", "MainWeaponChangeR", "MainWeaponShortCut1", "MainWeaponShortCut2", "MainWeaponShortCut3",
    "SubWeaponChangeU", "SubWeaponChangeD", "SubWeaponHandShortCut", "SubWeaponElectricShortCut",
    "SubWeaponDecoyShortCut", "SubWeaponPulseShortCut", "ItemMenu", "BulletCarryMenu", "KeyItemMenu", "BigMapMenu",
    "EmotionComeOn", "EmotionGo", "EmotionWait", "EmotionThanks", "RideAttack", "RideGrenade", "RideCooling",
    "RideSalve",
};

sGameKeyboard::KeyboardData::KeyboardData() {
    setDefaults();
    if (sApp* app = sApp::getInstance()) {
        for (u32 i : {FrontMove, BackMove, LeftMove, RightMove, CommonAction})
            app->addIntItem(sApp::SECTION_GAME, KzProperty::field(sNames[i], 0, this, &mBinding[i]),
                            0, CODE_MAX, nullptr);
    }
}

void sGameKeyboard::KeyboardData::setDefaults() {
    for (u32 i = 0; i < BINDING_NUM; ++i) mBinding[i] = sDefaults[i];
}

void sGameKeyboard::KeyboardData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::group("\x83\x4C\x83\x83\x83\x89\x83\x4E\x83\x5E\x91\x80\x8D\xEC\x82\xCC\x83\x4C\x81\x5B\x83\x7B\x81\x5B\x83\x68\x81\x45\x83\x7D\x83\x45\x83\x58\x8A\x84\x82\xE8\x93\x96\x82\xC4"));  // キャラクタ操作のキーボード・マウス割り当て
    for (u32 i = 0; i < BINDING_NUM; ++i) list->add(KzProperty::field(sNames[i], 0, this, &mBinding[i]));
    list->add(KzProperty::groupEnd());
}

sGameKeyboard::sGameKeyboard() {
    gpGameKeyboard = this;
    for (s32 code = 0; code < CODE_MOUSE_FIRST; ++code) {
        const u8 vk = sCodeTable[code];
        mBindable[vk >> 5] |= 1u << (vk & 31);
    }
    // The bindings already hold their defaults and whatever the settings file
    // gave the move keys while ExKeyboardData was built; setting the defaults
    // again here would lose the user's keys and save the defaults over them.
}

sGameKeyboard::~sGameKeyboard() {
    if (gpGameKeyboard == this) gpGameKeyboard = nullptr;
}

sGameKeyboard* sGameKeyboard::getInstance() { return gpGameKeyboard; }

void sGameKeyboard::createProperty(KzPropertyList* list) {
    sKeyboard::createProperty(list);
    list->add(KzProperty::pageBegin("sGameKeyboard"));
    list->add(KzProperty::field("ExKeyboardData", 0, this, &ExKeyboardData));
    list->add(KzProperty::pageEnd());
}

void sGameKeyboard::cleanup() { ExKeyboardData.setDefaults(); }

s32 sGameKeyboard::getBinding(s32 index) const {
    return index >= 0 && index < static_cast<s32>(BINDING_NUM) ? ExKeyboardData.mBinding[index] : 0;
}

void sGameKeyboard::setBinding(s32 index, s32 code) {
    if (index < 0 || index >= static_cast<s32>(BINDING_NUM)) return;
    if (code >= 0 && code <= CODE_MAX) ExKeyboardData.mBinding[index] = code;
}

bool sGameKeyboard::checkAction(s32 mode, s32 index) const {
    const s32 b = getBinding(index);
    if (b < 0 || b > CODE_MAX) return false;
    const u32 c = sCodeTable[b];
    if (b < CODE_MOUSE_FIRST) {
        switch (mode) {
            case HELD: return test(mHeld, c);
            case PREVIOUS: return test(mPrevious, c);
            case PRESSED: return test(mPressed, c);
            case RELEASED: return test(mReleased, c);
            case CHANGED: return test(mChanged, c);
            case REPEAT: return test(mRepeat, c);
            default: return false;
        }
    }
    const sGameMouse* mouse = sGameMouse::getInstance();
    if (!mouse) return false;
    if (b >= CODE_WHEEL_FIRST) {
        switch (mode) {
            case HELD: return (mouse->mDirHeld & c) != 0;
            case PREVIOUS: return (mouse->mDirPrevious & c) != 0;
            case PRESSED: return (mouse->mDirPressed & c) != 0;
            case RELEASED: return (mouse->mDirReleased & c) != 0;
            case CHANGED: return (mouse->mDirChanged & c) != 0;
            default: return false;
        }
    }
    const sMouse::State& s = mouse->mState;
    switch (mode) {
        case HELD: return (s.held & c) != 0;
        case PREVIOUS: return (s.previous & c) != 0;
        case PRESSED: return (s.pressed & c) != 0;
        case RELEASED: return (s.released & c) != 0;
        case CHANGED: return (s.changed & c) != 0;
        case REPEAT: return (s.repeat & c) != 0;
        default: return false;
    }
}

bool sGameKeyboard::isBindingActive(s32 index) const {
    const s32 b = getBinding(index);
    if (b < 0 || b > CODE_MAX) return false;
    if (b < CODE_MOUSE_FIRST) {
        const u32 c = sCodeTable[b];
        return test(mHeld, c) || test(mChanged, c);
    }
    const sGameMouse* mouse = sGameMouse::getInstance();
    if (!mouse) return false;
    if (b >= CODE_WHEEL_FIRST) return mouse->mDirHeld || mouse->mDirChanged;
    return mouse->mState.held || mouse->mState.changed;
}

s32 sGameKeyboard::findTriggeredCode() const {
    if (const sGameMouse* mouse = sGameMouse::getInstance()) {
        for (s32 code = CODE_WHEEL_FIRST; code <= CODE_MAX; ++code)
            if (mouse->mDirPressed & sCodeTable[code]) return code;
        for (s32 code = CODE_MOUSE_FIRST; code < CODE_WHEEL_FIRST; ++code)
            if (mouse->mState.pressed & sCodeTable[code]) return code;
    }
    for (s32 code = 2; code < CODE_WHEEL_FIRST - 1; ++code)
        if (test(mPressed, sCodeTable[code])) return code;
    for (u32 w = 0; w < WORDS; ++w)
        if (mPressed[w]) return 1;
    return 0;
}

bool sGameKeyboard::isShiftTabHeld() const { return test(mHeld, 0x10) && test(mHeld, 0x09); }

bool sGameKeyboard::isAnyInput() const {
    if (test(mHeld, 0x1B) || test(mChanged, 0x1B)) return true;
    for (u32 w = 0; w < WORDS; ++w) {
        // A word holding only its lowest bit does not count: in the first
        // word that is the entry of the codes that name no key.
        const u32 h = mHeld[w] & mBindable[w];
        const u32 c = mChanged[w] & mBindable[w];
        if ((h != 0 && h != 1) || c != 0) return true;
    }
    return false;
}
