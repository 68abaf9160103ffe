#pragma once
// sGameKeyboard: the game's keyboard. Over the engine keyboard it keeps the
// player's 42 key bindings for character control; each names a key, a mouse
// button or a wheel direction by a code 0..100, and checkAction answers
// whether the bound input is held, pressed, ... this frame.
#include "engine/app/sKeyboard.h"

class sGameKeyboard : public sKeyboard {
    KZ_DTI_DECLARE(sGameKeyboard)
public:
    static constexpr u32 BINDING_NUM = 42;
    static constexpr s32 CODE_MAX = 100;

    enum Action : u32 {
        FrontMove, BackMove, LeftMove, RightMove, Walk, QuickTurn, UpCamera, DownCamera, LeftCamera, RightCamera,
        Aim, Attack, Reload, SubWeapon, Argus, ZoomIn, ZoomOut, Salve, CommonAction, MainWeaponChangeL,
        MainWeaponChangeR, MainWeaponShortCut1, MainWeaponShortCut2, MainWeaponShortCut3, SubWeaponChangeU,
        SubWeaponChangeD, SubWeaponHandShortCut, SubWeaponElectricShortCut, SubWeaponDecoyShortCut,
        SubWeaponPulseShortCut, ItemMenu, BulletCarryMenu, KeyItemMenu, BigMapMenu, EmotionComeOn, EmotionGo,
        EmotionWait, EmotionThanks, RideAttack, RideGrenade, RideCooling, RideSalve,
    };

    // Modes of checkAction.
    enum : s32 { HELD = 1, PREVIOUS = 2, PRESSED = 3, RELEASED = 4, CHANGED = 5, REPEAT = 6 };

    class KeyboardData : public KzObject {
        KZ_DTI_DECLARE(KeyboardData)
    public:
        static const s32 sDefaults[BINDING_NUM];
        static const char* const sNames[BINDING_NUM];
        KeyboardData();
        void createProperty(KzPropertyList* list) override;
        void setDefaults();
        s32 mBinding[BINDING_NUM];
    };

    // Code -> virtual key (0..95), mouse-button bit (96..98) or wheel bit (99, 100).
    static const u8 sCodeTable[CODE_MAX + 1];

    sGameKeyboard();
    ~sGameKeyboard() override;

    static sGameKeyboard* getInstance();

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;

    bool checkAction(s32 mode, s32 index) const;
    // Whether the bound input (or, for mouse codes, any mouse input of its
    // kind) is held or changed.
    bool isBindingActive(s32 index) const;
    void setBinding(s32 index, s32 code);
    s32 getBinding(s32 index) const;
    // The first code pressed this frame (wheel, mouse buttons, keys), 1 for
    // any other key, 0 for none.
    s32 findTriggeredCode() const;
    bool isShiftTabHeld() const;
    bool isAnyInput() const;
    bool isBindable(u32 vk) const { return test(mBindable, vk); }

    KeyboardData ExKeyboardData;

private:
    u32 mBindable[WORDS] = {};
};
