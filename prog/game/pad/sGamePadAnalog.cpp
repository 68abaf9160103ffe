// sGamePad: analog processing and the action queries.
#include <algorithm>
#include <cmath>

#include "engine/app/sMain.h"
#include "prog/game/keyboard/sGameKeyboard.h"
#include "prog/game/mouse/sGameMouse.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/system/utility/range_check.h"

namespace {

constexpr f32 kGamePadAnalogPi = 3.14159265358979f;
constexpr f32 kGamePadAnalogEpsilon = 1.1920929e-7f;
using KB = sGameKeyboard;
using V2 = sGamePad::Vector2;

f32 lengthSq(V2 v) { return v.x * v.x + v.y * v.y; }

V2 stick(s32 x, s32 y) {
    V2 v{x / 32767.0f, y / 32767.0f};
    const f32 l = std::sqrt(lengthSq(v));
    if (l > 1.0f) v = V2{v.x / l, v.y / l};
    return v;
}

f32 signedLookup(const sGamePad::Curve& c, f32 axis) {
    const f32 r = c.lookup(std::fabs(axis));
    return (r > 0.0f && axis < 0.0f) ? -r : r;
}

V2 curveStep(V2 v, const sGamePad::Curve& c) { return V2{signedLookup(c, v.x), signedLookup(c, v.y)}; }

f32 surveyLookup(f32 axis) {
    const f32 a = std::fabs(axis);
    const f32 r = a <= 0.4f ? 0.0f : (a >= 0.8f ? 1.0f : (a - 0.4f) / 0.4f);
    return axis < 0.0f ? -r : r;
}

V2 dropTiny(V2 v) { return lengthSq(v) < kGamePadAnalogEpsilon ? V2{0, 0} : v; }

V2 invert(V2 v, s32 bits) {
    if (bits & 2) v.x = -v.x;
    if (bits & 1) v.y = -v.y;
    return v;
}

}  // namespace

void sGamePad::updateAnalog(u32 index) {
    PadData& d = utility::range_check(ExPadData, index);
    const Pad& pad = getPad(index);
    const sMain* main = sMain::getInstance();
    const f32 fps = main && main->mFps > 0.0f ? main->mFps : 30.0f;
    const f32 seconds = frameSeconds();
    const s32 type = d.mControlType;
    const bool riding = (d.mFlag & FLAG_RIDING) != 0;
    const V2 left = mPlayerPadEnabled ? stick(pad.Lx, pad.Ly) : V2{0, 0};
    const V2 right = mPlayerPadEnabled ? stick(pad.Rx, pad.Ry) : V2{0, 0};
    const sGameKeyboard* kb = sGameKeyboard::getInstance();
    const sGameMouse* mouse = sGameMouse::getInstance();
    const bool mouseAccel = mouse && mouse->mMouseData.mMouseAcceleration;

    d.mMoveAnalog = curveStep(left, sMoveCurve);
    const bool leftTurns = (type >= 1 && type <= 3) || (riding && (type == 0 || type == 4 || type == 5));
    d.mRotateAnalog = leftTurns ? curveStep(left, sTurnCurve) : V2{0, 0};
    d.mAimAnalog = leftTurns ? curveStep(left, sAimCurve) : V2{0, 0};
    d.mMouseAxes = 0;

    // The right stick, or for keyboard and mouse the mouse on axes whose
    // camera keys are not bound.
    auto rightStick = [&](const Curve& padCurve, const Curve& kmCurve) {
        if (mInputDevice == DEVICE_PAD || !kb) return curveStep(right, padCurve);
        V2 out = curveStep(right, padCurve);
        const bool xMouse = kb->getBinding(right.x > 0.0f ? KB::RightCamera : KB::LeftCamera) == 0;
        const bool yMouse = kb->getBinding(right.y > 0.0f ? KB::UpCamera : KB::DownCamera) == 0;
        V2 dir{0, 0};
        if (mouse) {
            const f32 mx = static_cast<f32>(mouse->mState.dx), my = -static_cast<f32>(mouse->mState.dy);
            const f32 l = std::sqrt(mx * mx + my * my);
            if (l > 0.0f) dir = V2{mx / l, my / l};
        }
        if (xMouse) {
            out.x = mouseAccel ? dir.x : signedLookup(kmCurve, right.x);
            d.mMouseAxes |= 1;
        }
        if (yMouse) {
            out.y = mouseAccel ? dir.y : signedLookup(kmCurve, right.y);
            d.mMouseAxes |= 2;
        }
        return out;
    };
    auto faceButtons = [&] {
        return V2{static_cast<f32>(((pad.On & PAD_RRIGHT) ? 1 : 0) - ((pad.On & PAD_RLEFT) ? 1 : 0)),
                  static_cast<f32>(((pad.On & PAD_RUP) ? 1 : 0) - ((pad.On & PAD_RDOWN) ? 1 : 0))};
    };
    const bool zeroTurn = d.mRotateAnalog.x == 0.0f && d.mRotateAnalog.y == 0.0f;
    if ((type == 0 || type == 6) && (!leftTurns || zeroTurn)) {
        d.mRotateAnalog = rightStick(sTurnCurve, sKmTurnCurve);
        d.mAimAnalog = rightStick(sAimCurve, sKmAimCurve);
    } else if (type == 4 && !(riding && !zeroTurn)) {
        d.mRotateAnalog = faceButtons();
        d.mAimAnalog = faceButtons();
    } else if (type == 5 && !(riding && !zeroTurn)) {
        d.mRotateAnalog = curveStep(right, sTurnCurve);
        d.mAimAnalog = curveStep(right, sAimCurve);
    }

    // Acceleration.
    const f32 aimLength = std::sqrt(lengthSq(d.mAimAnalog));
    d.mAccelTime = aimLength > 0.05f ? std::min(d.mAccelTime + 1.0f / fps, sTimeToMaxSpeed) : 0.0f;

    // Factors.
    if (type == CONTROL_KEYBOARD_MOUSE) {
        const bool accel = mouseAccel;
        const f32 aimX = accel && (d.mMouseAxes & 1) ? sKmAimAccel : sKmAimSpeed;
        const f32 aimY = accel && (d.mMouseAxes & 2) ? sKmAimAccel : sKmAimSpeed;
        const f32 turnX = accel && (d.mMouseAxes & 1) ? sKmTurnAccel : sKmAimSpeed;
        const f32 turnY = accel && (d.mMouseAxes & 2) ? sKmTurnAccel : sKmAimSpeed;
        d.mAimAnalog = V2{d.mAimAnalog.x * aimX, d.mAimAnalog.y * aimY};
        d.mRotateAnalog = V2{d.mRotateAnalog.x * turnX, d.mRotateAnalog.y * turnY};
    } else {
        const f32 f = utility::range_check(sAimSpeed, static_cast<size_t>(d.mAimSpeedType));
        d.mAimAnalog = V2{d.mAimAnalog.x * f, d.mAimAnalog.y * f};
        d.mRotateAnalog = V2{d.mRotateAnalog.x * f, d.mRotateAnalog.y * f};
    }
    f32 speed = sMaxSpeed;
    if (mInputDevice == DEVICE_PAD || !mouseAccel) speed *= sTimeToMaxSpeed > 0.0f ? d.mAccelTime / sTimeToMaxSpeed : 1.0f;
    if (d.mZoomRate > 0.0f) speed = (speed - 0.1f) * (1.0f - d.mZoomRate) + 0.1f;
    d.mAimAnalog = V2{d.mAimAnalog.x * speed, d.mAimAnalog.y * speed};

    // Inertia.
    f32* aim[2] = {&d.mAimAnalog.x, &d.mAimAnalog.y};
    if (aimLength > 0.05f)
        for (int i = 0; i < 2; ++i)
            if (std::fabs(*aim[i]) > std::fabs(d.mPeak[i])) d.mPeak[i] = *aim[i];
    if (d.mIsUseAimInertia) {
        for (int i = 0; i < 2; ++i) {
            d.mPeak[i] *= 1.0f - sInertiaDecay;
            if (std::fabs(*aim[i]) < std::fabs(d.mPeak[i])) *aim[i] = d.mPeak[i];
        }
    }

    // Sway.
    if (d.mHandJiggleLevel > 0) {
        const f32 level = static_cast<f32>(d.mHandJiggleLevel);
        const f32 step = (sPeriodLevelRate * (level - 1.0f) + 1.0f) / fps;
        const f32 periods[2] = {sHorzPeriod, sVertPeriod};
        for (int i = 0; i < 2; ++i) {
            d.mSwayPhase[i] += step;
            if (d.mSwayPhase[i] > periods[i]) d.mSwayPhase[i] -= periods[i];
        }
        const f32 add = (level - 1.0f) * sAmplitudeLevelRate;
        d.mAimAnalog.x += std::sin(2.0f * kGamePadAnalogPi * d.mSwayPhase[0] / sHorzPeriod) * (sHorzAmplitude + add);
        d.mAimAnalog.y += std::sin(2.0f * kGamePadAnalogPi * d.mSwayPhase[1] / sVertPeriod) * (sVertAmplitude + add);
    }

    // Zoom, look-around and swimming, answered for this slot.
    const s32 savedSlot = mCurrentSlot;
    mCurrentSlot = static_cast<s32>(index);
    d.mZoomAnalog = (isZoomInHold() ? 1.0f : 0.0f) - (isZoomOutHold() ? 1.0f : 0.0f);
    mCurrentSlot = savedSlot;
    d.mSurveyAnalog = (type == 0 || type == 1 || type == 6) ? V2{surveyLookup(right.x), surveyLookup(right.y)} : V2{0, 0};
    if (mPlayerPadEnabled && (pad.Trg & PAD_RDOWN)) {
        d.mSwimRapidTimer = 0.5f;
        ++d.mSwimRapidCount;
    } else if (d.mSwimRapidTimer > 0.0f) {
        d.mSwimRapidTimer -= seconds;
        if (d.mSwimRapidTimer <= 0.0f) {
            d.mSwimRapidTimer = 0.0f;
            d.mSwimRapidCount = 0;
        }
    }

    d.mMoveAnalog = dropTiny(d.mMoveAnalog);
    d.mRotateAnalog = dropTiny(d.mRotateAnalog);
    d.mAimAnalog = dropTiny(d.mAimAnalog);
    d.mSurveyAnalog = dropTiny(d.mSurveyAnalog);

    const f32 moveLengthSq = lengthSq(d.mMoveAnalog);
    d.mQuickTurnRequest = d.mMoveAnalog.y < -sQuickTurnInput && moveLengthSq > kGamePadAnalogEpsilon &&
                          -d.mMoveAnalog.y / std::sqrt(moveLengthSq) >= mQuickTurnCos;
}

f32 sGamePad::mouseAxisValue(u32 axis, f32 scale) const {
    const sGameMouse* mouse = sGameMouse::getInstance();
    const sMain* main = sMain::getInstance();
    if (!mouse || !main || main->mDeltaTime <= 0.0f || scale == 0.0f) return 0.0f;
    const f32 motion = static_cast<f32>(axis == 2 ? mouse->mState.dy : mouse->mState.dx);
    const f32 v = motion / main->mDeltaTime / scale;
    if (axis == 0) return std::clamp(v, -1.0f, 0.0f) * 32767.0f;
    if (axis == 1) return std::clamp(v, 0.0f, 1.0f) * 32767.0f;
    return std::clamp(v, -1.0f, 0.0f) * -32767.0f;
}

// ---- Getters --------------------------------------------------------------------------------

namespace {

V2 mouseInvert(V2 v, const sGamePad::PadData& d) {
    const sGameMouse* mouse = sGameMouse::getInstance();
    const s32 bits = mouse ? mouse->mMouseData.mMouseReverse : 0;
    if ((bits & 2) && (d.mMouseAxes & 1)) v.x = -v.x;
    if ((bits & 1) && (d.mMouseAxes & 2)) v.y = -v.y;
    return v;
}

}  // namespace

V2 sGamePad::getMoveAnalog() {
    if (!mPlayerPadEnabled) return V2{0, 0};
    PadData& d = current();
    const bool aiming = isAiming() || isScannerHold();
    const bool ready = isReadyHold() && !(d.mFlag & FLAG_READY_BLOCKED);
    const V2 m = d.mMoveAnalog;
    if (aiming && (d.mControlType <= 3 || d.mControlType == 6)) return ready ? m : V2{0, 0};
    return V2{ready ? m.x : 0.0f, m.y};
}

V2 sGamePad::getRotateAnalog() {
    if (!mPlayerPadEnabled) return V2{0, 0};
    PadData& d = current();
    const s32 type = d.mControlType;
    V2 r = type == CONTROL_KEYBOARD_MOUSE ? mouseInvert(d.mRotateAnalog, d) : invert(d.mRotateAnalog, d.mSurveyStickType);
    const bool aiming = isAiming() || isScannerHold();
    const bool ready = isReadyHold() && !(d.mFlag & FLAG_READY_BLOCKED);
    if (type == 1 || type == 2) return ready ? V2{0, 0} : V2{r.x, 0};
    if (type == 3) {
        if (aiming && ready) return V2{0, 0};
        return (held(PAD_RDOWN) || riding()) ? V2{r.x, 0} : V2{0, 0};
    }
    return r;
}

V2 sGamePad::getAimAnalog() {
    if (!mPlayerPadEnabled) return V2{0, 0};
    PadData& d = current();
    const s32 type = d.mControlType;
    const V2 a = type == CONTROL_KEYBOARD_MOUSE ? mouseInvert(d.mAimAnalog, d) : invert(d.mAimAnalog, d.mAimStickType);
    if (type >= 1 && type <= 3) {
        const bool aiming = isAiming() || isScannerHold();
        const bool ready = isReadyHold() && !(d.mFlag & FLAG_READY_BLOCKED);
        return aiming && !ready ? a : V2{0, 0};
    }
    return a;
}

V2 sGamePad::getSurveyAnalog() {
    if (!mPlayerPadEnabled) return V2{0, 0};
    PadData& d = current();
    if (d.mControlType >= 1 && d.mControlType <= 3 && !(isAiming() || isScannerHold()))
        return invert(d.mSurveyAnalog, d.mSurveyStickType);
    return V2{0, 0};
}

V2 sGamePad::getSwimAnalog() {
    if (!mPlayerPadEnabled) return V2{0, 0};
    PadData& d = current();
    if (d.mControlType == CONTROL_KEYBOARD_MOUSE)
        return mouseInvert(V2{d.mAimAnalog.x / sKmAimSpeed, d.mAimAnalog.y / sKmAimSpeed}, d);
    const f32 f = utility::range_check(sAimSpeed, static_cast<size_t>(d.mAimSpeedType));
    return invert(V2{d.mAimAnalog.x / f, d.mAimAnalog.y / f}, d.mSwimStickType);
}

// ---- Queries --------------------------------------------------------------------------------

bool sGamePad::held(u32 bits) { return (slotOf(static_cast<u32>(mCurrentSlot)).On & bits) != 0; }
bool sGamePad::pressed(u32 bits) { return (slotOf(static_cast<u32>(mCurrentSlot)).Trg & bits) != 0; }
bool sGamePad::released(u32 bits) { return (slotOf(static_cast<u32>(mCurrentSlot)).Rel & bits) != 0; }
bool sGamePad::repeated(u32 bits) { return (slotOf(static_cast<u32>(mCurrentSlot)).Rep & bits) != 0; }

bool sGamePad::keyHeld(u32 action) {
    const sGameKeyboard* kb = sGameKeyboard::getInstance();
    return kb && kb->checkAction(KB::HELD, static_cast<s32>(action));
}
bool sGamePad::keyPressed(u32 action) {
    const sGameKeyboard* kb = sGameKeyboard::getInstance();
    return kb && kb->checkAction(KB::PRESSED, static_cast<s32>(action));
}
bool sGamePad::keyRepeat(u32 action) {
    const sGameKeyboard* kb = sGameKeyboard::getInstance();
    return kb && kb->checkAction(KB::REPEAT, static_cast<s32>(action));
}
bool sGamePad::keyHasBinding(u32 action) {
    const sGameKeyboard* kb = sGameKeyboard::getInstance();
    return kb && kb->getBinding(static_cast<s32>(action)) > 1;
}
bool sGamePad::riding() { return (current().mFlag & FLAG_RIDING) != 0; }
// Queries answer false while player input is off.
bool sGamePad::aimGate() { return mPlayerPadEnabled; }

bool sGamePad::isAimHold() {
    if (!aimGate()) return false;
    if (current().mFlag & FLAG_AIM) return true;
    switch (current().mControlType) {
        case 0: return held(PAD_L2);
        case 1: return held(PAD_R2);
        case 2:
        case 3: return held(PAD_R1);
        case 4: return held(PAD_L1);
        case 5: return held(PAD_L2);
        // The GUI's aim-block flag belongs to the in-game GUI, which does not exist yet.
        case 6: return keyHeld(KB::Aim);
        default: return false;
    }
}

bool sGamePad::isAiming() { return mPlayerPadEnabled && mAimEnabled && isAimHold(); }

bool sGamePad::isAttackHold() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 5: return held(PAD_R2);
        case 1: case 2: case 3: return held(PAD_RLEFT);
        case 4: return held(PAD_R1);
        case 6: return keyHeld(KB::Attack);
        default: return false;
    }
}

bool sGamePad::isShootHold() {
    if (!aimGate()) return false;
    if (current().mControlType == 6) return keyHeld(riding() ? KB::RideAttack : KB::Attack);
    return isAttackHold();
}

bool sGamePad::isAttackTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 5: return pressed(PAD_R2);
        case 1: case 2: case 3: return pressed(PAD_RLEFT);
        case 4: return pressed(PAD_R1);
        case 6: return keyPressed(KB::Attack);
        default: return false;
    }
}

bool sGamePad::isShootRelease(u32 slot) {
    if (!aimGate()) return false;
    const s32 saved = mCurrentSlot;
    mCurrentSlot = static_cast<s32>(utility::range_check<2>(slot));
    bool r = false;
    switch (current().mControlType) {
        case 0: case 5: r = released(PAD_R2); break;
        case 1: case 2: case 3: r = released(PAD_RLEFT); break;
        case 4: r = released(PAD_R1); break;
        case 6: r = keyPressed(riding() ? KB::RideAttack : KB::Attack); break;
        default: break;
    }
    mCurrentSlot = saved;
    return r;
}

bool sGamePad::isMeleeHold() {
    if (isAiming()) return false;
    switch (current().mControlType) {
        case 0: return held(PAD_R2);
        case 1: return held(PAD_L1);
        case 6: return keyHeld(KB::Attack);
        default: return false;
    }
}

bool sGamePad::isMeleeTrigger() {
    if (!aimGate() || isAiming()) return false;
    switch (current().mControlType) {
        case 0: return pressed(PAD_R2);
        case 1: return pressed(PAD_L1);
        case 6: return keyPressed(KB::Attack);
        default: return false;
    }
}

bool sGamePad::isMainWeaponNext() {
    if (!aimGate()) return false;
    const s32 t = current().mControlType;
    if (t <= 3 || t == 5) return pressed(PAD_LRIGHT);
    if (t == 6) {
        const sGameMouse* mouse = sGameMouse::getInstance();
        return keyPressed(KB::MainWeaponChangeL) || keyPressed(KB::MainWeaponShortCut1) ||
               keyPressed(KB::MainWeaponShortCut2) || keyPressed(KB::MainWeaponShortCut3) ||
               (mouse && mouse->getWheelDirection() == 2);
    }
    return false;
}

bool sGamePad::isMainWeaponPrev() {
    if (!aimGate()) return false;
    const s32 t = current().mControlType;
    if (t == 0 || t == 1) return pressed(PAD_LLEFT);
    if (t == 6) {
        const sGameMouse* mouse = sGameMouse::getInstance();
        return keyPressed(KB::MainWeaponChangeR) || (mouse && mouse->getWheelDirection() == 1);
    }
    return false;
}

bool sGamePad::isSubWeaponDown() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 1: return pressed(PAD_LDOWN) && !isMainWeaponNext() && !isMainWeaponPrev();
        case 2: case 3: case 5: return pressed(PAD_LLEFT);
        case 6:
            return !isMainWeaponNext() && !isMainWeaponPrev() &&
                   (keyPressed(KB::SubWeaponChangeD) || keyPressed(KB::SubWeaponHandShortCut) ||
                    keyPressed(KB::SubWeaponElectricShortCut) || keyPressed(KB::SubWeaponDecoyShortCut) ||
                    keyPressed(KB::SubWeaponPulseShortCut));
        default: return false;
    }
}

bool sGamePad::isSubWeaponUp() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 1: return pressed(PAD_LUP) && !isMainWeaponNext() && !isMainWeaponPrev();
        case 6: return keyPressed(KB::SubWeaponChangeU);
        default: return false;
    }
}

bool sGamePad::isSubWeaponTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 5: return pressed(PAD_R1);
        case 1: return pressed(PAD_RUP) && !isEmotion();
        case 2: case 3: return pressed(PAD_RUP) && !isEmotionGo();
        case 4: return pressed(PAD_LDOWN);
        case 6: return keyPressed(KB::SubWeapon);
        default: return false;
    }
}

bool sGamePad::isSubButtonTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 5: return pressed(PAD_R1);
        case 1: return pressed(PAD_RUP) && !isEmotion();
        case 2: case 3: return pressed(PAD_RUP);
        case 4: return pressed(PAD_LDOWN);
        default: return false;
    }
}

bool sGamePad::isSubButtonHold() {
    switch (current().mControlType) {
        case 0: case 5: return held(PAD_R1);
        case 1: return held(PAD_RUP) && !isEmotion();
        case 2: case 3: return held(PAD_RUP);
        case 4: return held(PAD_LDOWN);
        default: return false;
    }
}

bool sGamePad::isQuickTurn() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 1: return pressed(PAD_RDOWN) && current().mQuickTurnRequest;
        case 2: case 3: case 5: return held(PAD_LSTICK_DOWN) && pressed(PAD_RDOWN);
        case 4: return pressed(PAD_LUP);
        case 6: return keyPressed(KB::QuickTurn);
        default: return false;
    }
}

bool sGamePad::isAdvance() {
    if (!aimGate()) return false;
    const s32 t = current().mControlType;
    if (t == 1 || t == 2 || t == 3) return held(PAD_RDOWN);
    return current().mMoveAnalog.y > 0.0f;
}

bool sGamePad::isZoomInHold() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 4: return held(PAD_LUP);
        case 6: return keyHeld(KB::ZoomIn);
        default: return held(PAD_RUP);
    }
}

bool sGamePad::isZoomOutHold() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 4: return held(PAD_LDOWN);
        case 6: return keyHeld(KB::ZoomOut);
        default: return held(PAD_RRIGHT);
    }
}

bool sGamePad::isScopeHold() {
    if (!aimGate()) return false;
    return current().mControlType == 6 ? keyHeld(KB::ZoomIn) : held(PAD_R3);
}

bool sGamePad::isReloadTrigger() {
    if (!aimGate()) return false;
    const bool aiming = isAimHold();
    switch (current().mControlType) {
        case 0: return (pressed(PAD_RLEFT) && !isEmotion()) || (pressed(PAD_RDOWN) && aiming);
        case 1: return pressed(PAD_RDOWN) && aiming;
        case 2: case 3: return aiming ? pressed(PAD_RDOWN) : pressed(PAD_LDOWN);
        case 4: return released(PAD_LLEFT) && !held(PAD_RUP | PAD_RRIGHT | PAD_RDOWN | PAD_RLEFT);
        // The local player's state, which can refuse this, belongs to the player system.
        case 5: return aiming ? pressed(PAD_RDOWN) : (!isEmotionThanks() && pressed(PAD_RLEFT));
        case 6: return keyPressed(KB::Reload) && !isEmotion();
        default: return false;
    }
}

bool sGamePad::isSalveTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: return pressed(PAD_RUP) && !isEmotion();
        case 1: return pressed(PAD_RRIGHT) && !isEmotion();
        case 2: case 3: case 5: return pressed(PAD_RRIGHT) && !isEmotionComeOn();
        case 4: return pressed(PAD_LRIGHT);
        case 6: {
            const sGameKeyboard* kb = sGameKeyboard::getInstance();
            return keyPressed(riding() ? KB::RideSalve : KB::Salve) && !isEmotion() && !(kb && kb->isShiftTabHeld());
        }
        default: return false;
    }
}

bool sGamePad::isCoolingTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 4: return pressed(PAD_LUP);
        case 5: return pressed(PAD_L2);
        case 6: return keyPressed(KB::RideCooling);
        default: return pressed(PAD_RDOWN);
    }
}

bool sGamePad::isGrenadeTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: case 5: return pressed(PAD_R1);
        case 1: case 2: case 3: return pressed(PAD_RUP);
        case 4: return pressed(PAD_LDOWN | PAD_L1);
        case 6: return keyPressed(KB::RideGrenade);
        default: return false;
    }
}

bool sGamePad::isGrenadeRepeat() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 0: return repeated(PAD_R1);
        case 1: case 2: case 3: return repeated(PAD_RUP);
        case 4: return repeated(PAD_LDOWN | PAD_L1);
        case 5: return pressed(PAD_R1);
        case 6: return keyRepeat(KB::RideGrenade);
        default: return false;
    }
}

bool sGamePad::isReadyHold() {
    if (!aimGate() || riding()) return false;
    const PadData& d = current();
    switch (d.mControlType) {
        case 1: return held(PAD_L2);
        case 2: return held(PAD_L1) || (isAiming() && d.mAimStickType == 4);
        case 3:
            if (!isAiming()) return !held(PAD_RDOWN);
            return d.mAimStickType == 4 || held(PAD_L1);
        default: return true;
    }
}

bool sGamePad::isScannerHold() {
    if (!aimGate()) return false;
    const PadData& d = current();
    if (!(d.mFlag & FLAG_SCANNER) || isEmotion()) return false;
    switch (d.mControlType) {
        case 0: return held(PAD_L1);
        case 1: return held(PAD_R1);
        case 6: return d.mScannerToggle;
        default: return false;
    }
}

// The game-scope systems that allow emotions do not exist yet: no emotion.
bool sGamePad::isEmotion() { return false; }

bool sGamePad::isEmotionGo() { return isEmotion() && pressed(PAD_RUP); }
bool sGamePad::isEmotionWait() { return isEmotion() && pressed(PAD_RDOWN) && !isQuickTurn(); }
bool sGamePad::isEmotionThanks() { return isEmotion() && pressed(PAD_RLEFT); }
bool sGamePad::isEmotionComeOn() { return isEmotion() && pressed(PAD_RRIGHT); }

u32 sGamePad::decideButton() {
    switch (current().mControlType) {
        case 1: case 2: case 3: return PAD_RLEFT;
        case 4: return PAD_R1;
        case 5: return PAD_R2;
        default: return mDecideButton;
    }
}

u32 sGamePad::menuDecideButton() {
    switch (current().mControlType) {
        case 2: case 3: return PAD_RLEFT;
        case 4: return PAD_R1;
        case 5: return PAD_R2;
        default: return decideButton();
    }
}

bool sGamePad::isDecideTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 2: case 3: return pressed(PAD_RLEFT);
        case 4: return pressed(PAD_R1);
        case 5: return pressed(PAD_R2);
        default: return pressed(decideButton());
    }
}

bool sGamePad::isDecideAnyTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 2: case 3: return pressed(PAD_RLEFT | PAD_RRIGHT);
        case 4: return pressed(PAD_R1 | PAD_RRIGHT);
        case 5: return pressed(PAD_R2 | PAD_RRIGHT);
        default: return pressed(decideButton());
    }
}

bool sGamePad::isCancelTrigger() {
    if (!aimGate()) return false;
    switch (current().mControlType) {
        case 2: case 3: case 4: case 5: return pressed(PAD_RDOWN);
        case 6: {
            const sGameMouse* mouse = sGameMouse::getInstance();
            return pressed(mCancelButton) || (mouse && (mouse->mState.pressed & 0x2));
        }
        default: return pressed(mCancelButton);
    }
}

bool sGamePad::isDirectionUpTrigger() {
    if (!aimGate()) return false;
    const s32 t = current().mControlType;
    return (t == 2 || t == 3 || t == 5) && pressed(PAD_LUP);
}

bool sGamePad::isRunning() {
    if (!aimGate()) return false;
    const PadData& d = current();
    if (d.mControlType == 6) return !keyHeld(KB::Walk);
    return std::sqrt(lengthSq(d.mMoveAnalog)) > sRunLength;
}

bool sGamePad::isFastSwim() {
    if (!aimGate()) return false;
    const PadData& d = current();
    if (d.mControlType >= 1 && d.mControlType <= 3) return d.mSwimRapidCount > 3;
    return d.mMoveAnalog.y > sFastSwimLength;
}

void sGamePad::updateScannerToggle() {
    PadData& d = current();
    if ((d.mFlag & FLAG_SCANNER) && !isEmotion()) {
        if (keyPressed(KB::Argus)) d.mScannerToggle = !d.mScannerToggle;
    } else {
        d.mScannerToggle = false;
    }
}
