#pragma once
// sGameMouse: the game's mouse. Over the engine mouse it keeps the player's
// mouse options, eight-way motion and wheel bits per frame (held, previous,
// pressed, released, changed), the wheel of the frame the game pad's input
// block swallowed, and the sensitivity table the game pad divides motion by.
#include "engine/app/sMouse.h"

class sGameMouse : public sMouse {
    KZ_DTI_DECLARE(sGameMouse)
public:
    // Direction bits.
    enum : u32 {
        DIR_LEFT = 0x1,
        DIR_RIGHT = 0x2,
        DIR_UP = 0x4,
        DIR_DOWN = 0x8,
        DIR_WHEEL_UP = 0x10,
        DIR_WHEEL_DOWN = 0x20,
    };

    class MouseData : public KzObject {
        KZ_DTI_DECLARE(MouseData)
    public:
        MouseData();
        void createProperty(KzPropertyList* list) override;
        void setDefaults();
        // Registers the switch settings items.
        void addSettingsItems();

        u32 mMouseSensitivity = 4;
        s32 mMouseReverse = 0;
        bool mButtonReverse = false;
        bool mMouseAcceleration = false;
        bool mAimAssist = true;
    };

    static constexpr u32 SENSITIVITY_NUM = 10;
    static const f32 sSensitivity[SENSITIVITY_NUM];

    sGameMouse();
    ~sGameMouse() override;

    static sGameMouse* getInstance();

    // Whether the game's input is blocked. The game pad owns the block and
    // installs this query while it exists; without it nothing is blocked.
    using InputBlockQuery = bool (*)();
    static void setInputBlockQuery(InputBlockQuery query);
    static InputBlockQuery getInputBlockQuery();

    void cleanup() override;
    void move() override;

    bool isAnyInput() const;
    // 1 wheel up, 2 wheel down, 0 none; the held form reads the wheel the
    // input block kept.
    u32 getWheelDirection() const;
    u32 getHeldWheelDirection() const;
    f32 getSensitivityScale() const;
    // The cursor unit needs the GUI engine's cursor unit; until it exists
    // these change nothing.
    void setCursorVisible(bool visible);
    void useFirstCursor();
    void useSecondCursor();
    void selectFirstCursor();

    MouseData mMouseData;
    s32 mHeldWheel = 0;
    u32 mDirHeld = 0;
    u32 mDirPrevious = 0;
    u32 mDirPressed = 0;
    u32 mDirReleased = 0;
    u32 mDirChanged = 0;
};
