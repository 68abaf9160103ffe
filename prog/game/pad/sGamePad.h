#pragma once
// sGamePad: the game's pad system. Over the engine pad it keeps per player a
// PadData (processed analog values and the player's control options),
// switches between pad input and keyboard-and-mouse input (control type 6)
// by the last input, writes keyboard and mouse into the pad state as a pad
// would, repeats left and right for menus and blocks input for pause
// screens. Game code asks it for actions:
//
//   sGamePad* pad = sGamePad::getInstance();
//   if (pad->isAttackTrigger()) ...
//   const sGamePad::Vector2 move = pad->getMoveAnalog();
//
// The analog processing is in sGamePadAnalog.cpp.
#include "engine/app/sPad.h"

class sGamePad : public sPad {
    KZ_DTI_DECLARE(sGamePad)
public:
    struct Vector2 {
        f32 x;
        f32 y;
    };

    // A response curve: five (value, result) points and how segments blend
    // (0 linear, 1 squared, 2 cosine ease).
    struct Curve {
        f32 value[5];
        f32 result[5];
        s32 type;
        f32 lookup(f32 input) const;
    };

    enum : s32 { DEVICE_PAD = 0, DEVICE_KEYBOARD_MOUSE = 1 };
    enum : s32 { CONTROL_KEYBOARD_MOUSE = 6 };
    // mFlag bits of a PadData.
    enum : u32 { FLAG_AIM = 0x1, FLAG_READY_BLOCKED = 0x2, FLAG_RIDING = 0x8, FLAG_SCANNER = 0x10 };

    class PadData : public KzObject {
        KZ_DTI_DECLARE(PadData)
    public:
        PadData();
        void createProperty(KzPropertyList* list) override;
        void reset();
        // Clears the processed values, acceleration, inertia, sway and timers.
        void resetAnalog();

        u32 mFlag = 0;
        s32 mAimStickType = 0;
        s32 mControlType = 0;
        s32 mControlTypeBak = 0;
        s32 mAimSpeedType = 2;
        s32 mSwimStickType = 0;
        s32 mSurveyStickType = 0;
        Vector2 mMoveAnalog{0, 0};
        Vector2 mRotateAnalog{0, 0};
        Vector2 mAimAnalog{0, 0};
        Vector2 mSurveyAnalog{0, 0};
        f32 mZoomAnalog = 0;
        f32 mAccelTime = 0;
        f32 mZoomRate = 0;
        u32 mHandJiggleLevel = 0;
        f32 mSwayPhase[2] = {0, 0};
        bool mIsUseAimInertia = false;
        f32 mPeak[2] = {0, 0};
        bool mQuickTurnRequest = false;
        bool mScannerToggle = false;
        f32 mSwimRapidTimer = 0;  // seconds left of the count-down
        u32 mSwimRapidCount = 0;
        // Axes of the last update that came from the mouse (bit 0 x, bit 1 y).
        u32 mMouseAxes = 0;
    };

    // Tunables (one value for all instances).
    static f32 sHorzPeriod, sVertPeriod, sPeriodLevelRate, sHorzAmplitude, sVertAmplitude, sAmplitudeLevelRate;
    static f32 sInertiaDecay, sRunLength, sFastSwimLength, sQuickTurnInput, sTimeToMaxSpeed, sInitialSpeed,
        sMaxSpeed, sDeadZoneLow, sDeadZoneHigh, sKmAimSpeed, sKmAimAccel, sKmTurnAccel;
    static f32 sAimSpeed[5];
    static Curve sMoveCurve, sTurnCurve, sAimCurve, sKmTurnCurve, sKmAimCurve;

    sGamePad();
    ~sGamePad() override;

    static sGamePad* getInstance();

    void createProperty(KzPropertyList* list) override;
    // The player's options of the current slot (kept with the game's
    // configuration).
    void createOptionsProperty(KzPropertyList* list);
    void cleanup() override;
    void move() override;

    // ---- analog processing ----
    void updateAnalog(u32 slot);
    Vector2 getMoveAnalog();
    Vector2 getRotateAnalog();
    Vector2 getAimAnalog();
    Vector2 getSurveyAnalog();
    Vector2 getSwimAnalog();
    // Mouse motion on an axis (0, 1 horizontal, 2 vertical) as a stick value.
    f32 mouseAxisValue(u32 axis, f32 scale) const;

    // ---- action queries of the current slot ----
    bool isAimHold();
    bool isAiming();
    bool isAttackHold();
    bool isShootHold();
    bool isAttackTrigger();
    bool isShootRelease(u32 slot);
    bool isMeleeHold();
    bool isMeleeTrigger();
    bool isMainWeaponNext();
    bool isMainWeaponPrev();
    bool isSubWeaponDown();
    bool isSubWeaponUp();
    bool isSubWeaponTrigger();
    bool isSubButtonTrigger();
    bool isSubButtonHold();
    bool isQuickTurn();
    bool isAdvance();
    bool isZoomInHold();
    bool isZoomOutHold();
    bool isScopeHold();
    bool isReloadTrigger();
    bool isSalveTrigger();
    bool isCoolingTrigger();
    bool isGrenadeTrigger();
    bool isGrenadeRepeat();
    bool isReadyHold();
    bool isScannerHold();
    bool isEmotion();
    bool isEmotionGo();
    bool isEmotionWait();
    bool isEmotionThanks();
    bool isEmotionComeOn();
    bool isDecideTrigger();
    bool isDecideAnyTrigger();
    bool isCancelTrigger();
    bool isDirectionUpTrigger();
    bool isRunning();
    bool isFastSwim();
    u32 decideButton();
    u32 menuDecideButton();
    void updateScannerToggle();

    // ---- options of the current slot ----
    PadData& current();
    s32 getControlType() { return current().mControlType; }
    void setControlType(s32 type);
    void restoreControlType();
    s32 getPadControlType();
    s32 getStickLayout();
    void resetAimAcceleration();
    void setFlag(u32 bits, bool on);
    void setPlayerPadEnabled(bool on) { mPlayerPadEnabled = on; }
    bool isPlayerPadEnabled() const { return mPlayerPadEnabled; }
    void setAimEnabled(bool on) { mAimEnabled = on; }
    void setCurrentSlot(s32 slot) { mCurrentSlot = slot; }
    s32 getCurrentSlot() const { return mCurrentSlot; }
    s32 getInputDevice() const { return mInputDevice; }
    s32 getPCInputDevice() const { return mPCInputDevice; }
    bool isCursorMode() const { return mCursorMode; }
    bool isInputBlocked() const { return mInputBlocked; }
    void setInputBlocked(bool on) { mInputBlocked = on; }
    u32 getDirectionRepeat() const { return mDirRepeatBits; }
    f32 getQuickTurnCosine() const { return mQuickTurnCos; }
    f32 getQuickTurnAngle() const { return mQuickTurnAngle; }
    void setQuickTurnAngle(f32 degrees);
    const s32* getCursor() const { return mCursor; }

    PadData ExPadData[2];

    // Player lower-body inputs, each for the pad of the given player slot:
    // about-face (one press gives one about-face once cleared), the keyboard's
    // held turn key, the four partner commands (0 go, 1 wait, 2 come on,
    // 3 thanks) and the recovery item.
    bool isAboutFaceTrigger(u32 slot);
    void clearAboutFace(u32 slot);
    bool isAltTurnHeld(u32 slot);
    bool isPartnerCommandTrigger(u32 slot, s32 direction);
    bool isRecoveryTrigger(u32 slot);

protected:
    // Whether the menus want the mouse cursor this frame. It starts on; the
    // cockpit, event, GUI, guide and weapon-box systems that switch it do not
    // exist yet.
    virtual bool computeCursorMode();

private:
    sPad::Pad& slotOf(u32 i) { return getPad(i < PAD_NUM ? i : 0); }
    bool held(u32 bits);
    bool pressed(u32 bits);
    bool released(u32 bits);
    bool repeated(u32 bits);
    bool keyHeld(u32 action);
    bool keyPressed(u32 action);
    bool keyRepeat(u32 action);
    bool keyHasBinding(u32 action);
    bool riding();
    bool aimGate();
    // The frame while the store platform's overlay is shown.
    void clearForOverlay();
    void switchInputDevice();
    void writeKeyboardMouse();
    void updateDirectionRepeat();
    void blockInput();
    f32 frameSeconds() const;

    PadData mPadDataSpare[2];
    s32 mCursor[6] = {};
    s32 mSavedCursor[6] = {};
    Pad* mpSavedPad[2] = {nullptr, nullptr};
    s32 mCurrentSlot = 0;
    s32 mInputDevice = DEVICE_PAD;
    s32 mPreviousInputDevice = DEVICE_PAD;
    s32 mPCInputDevice = 0;
    bool mCursorMode = false;
    bool mPreviousCursorMode = false;
    bool mPlayerPadEnabled = true;
    bool mAimEnabled = true;
    bool mAutoReady = false;
    f32 mQuickTurnAngle = 60.0f;
    f32 mQuickTurnCos = 0.0f;
    bool mInputBlocked = false;
    u32 mDirRepeatBits = 0;
    s32 mDirRepeatHeld = 0;
    f32 mDirRepeatTime = 0;
    f32 mDirRepeatNext = 0.3f;
};
