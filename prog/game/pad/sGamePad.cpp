#include "prog/game/pad/sGamePad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/sMain.h"
#include "engine/app/sVibration.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/keyboard/sGameKeyboard.h"
#include "prog/game/mouse/sGameMouse.h"
#include "prog/system/utility/cInputRepeat.h"
#include "prog/system/utility/range_check.h"

KZ_DTI_DEFINE(sGamePad, sPad, 0, 0);
KZ_DTI_DEFINE_NAMED(sGamePad::PadData, "sGamePad::PadData", KzObject, 0, 0, true);

namespace {

sGamePad* gpGamePad = nullptr;
constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kEpsilon = 1.1920929e-7f;
using KB = sGameKeyboard;
using V2 = sGamePad::Vector2;

// Whether the store platform's overlay is over the game.
bool isOverlayShown() {
    const sMain* main = sMain::getInstance();
    return main && main->isOverlayActive();
}

}  // namespace

// ---- tunables --------------------------------------------------------------------------

f32 sGamePad::sHorzPeriod = 4.0f, sGamePad::sVertPeriod = 4.4f, sGamePad::sPeriodLevelRate = 0.2f,
    sGamePad::sHorzAmplitude = 0.0018f, sGamePad::sVertAmplitude = 0.0023f, sGamePad::sAmplitudeLevelRate = 0.005f;
f32 sGamePad::sInertiaDecay = 0.45f, sGamePad::sRunLength = 0.94f, sGamePad::sFastSwimLength = 0.8f,
    sGamePad::sQuickTurnInput = 0.95f, sGamePad::sTimeToMaxSpeed = 0.2f, sGamePad::sInitialSpeed = 0.0f,
    sGamePad::sMaxSpeed = 0.576f, sGamePad::sDeadZoneLow = 0.0f, sGamePad::sDeadZoneHigh = 1.0f,
    sGamePad::sKmAimSpeed = 1.2f, sGamePad::sKmAimAccel = 4.0f, sGamePad::sKmTurnAccel = 8.0f;
f32 sGamePad::sAimSpeed[5] = {0.6f, 0.8f, 1.0f, 1.2f, 1.4f};
sGamePad::Curve sGamePad::sMoveCurve = {{0, 0.4f, 0.55f, 0.8f, 1}, {0, 0, 0.5f, 1, 1}, 0};
sGamePad::Curve sGamePad::sTurnCurve = {{0, 0.3f, 0.8f, 1, 1}, {0, 0, 1, 1, 1}, 1};
sGamePad::Curve sGamePad::sAimCurve = {{0, 0.4f, 0.55f, 0.8f, 1}, {0, 0, 0.5f, 1, 1}, 1};
sGamePad::Curve sGamePad::sKmTurnCurve = {{0, 0.3f, 0.5f, 0.8f, 1}, {0, 1, 3, 3.5f, 4}, 0};
sGamePad::Curve sGamePad::sKmAimCurve = {{0, 0.3f, 0.5f, 0.8f, 1}, {0, 1, 3, 3.5f, 4}, 0};

f32 sGamePad::Curve::lookup(f32 input) const {
    if (input <= value[0]) return result[0];
    for (u32 i = 1; i < 5; ++i) {
        if (value[i] <= input) continue;
        const f32 width = value[i] - value[i - 1];
        if (width == 0.0f) return result[i - 1];
        f32 t = (input - value[i - 1]) / width;
        if (type == 1) t = t * t;
        else if (type == 2) t = (1.0f - std::cos(kPi * t)) * 0.5f;
        return result[i - 1] + (result[i] - result[i - 1]) * t;
    }
    return result[4];
}

// ---- PadData ---------------------------------------------------------------------------

sGamePad::PadData::PadData() { reset(); }

void sGamePad::PadData::resetAnalog() {
    mMoveAnalog = mRotateAnalog = mAimAnalog = V2{0, 0};
    mZoomAnalog = 0;
    mAccelTime = 0;
    mSwayPhase[0] = mSwayPhase[1] = 0;
    mPeak[0] = mPeak[1] = 0;
    mQuickTurnRequest = false;
    mScannerToggle = false;
    mSwimRapidTimer = 0;
}

void sGamePad::PadData::reset() {
    mFlag &= ~(FLAG_AIM | FLAG_READY_BLOCKED | FLAG_RIDING);
    mAimStickType = 0;
    mControlType = 0;
    mControlTypeBak = 0;
    mAimSpeedType = 2;
    mSwimStickType = 0;
    mSurveyStickType = 0;
    resetAnalog();
    mZoomRate = 0;
    mHandJiggleLevel = 0;
    mIsUseAimInertia = false;
    mSwimRapidCount = 0;
}

void sGamePad::PadData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mFlag", KzProperty::ATTR_NOSAVE, this, &mFlag));
    list->add(KzProperty::field("mAimStickType", 0, this, &mAimStickType));
    list->add(KzProperty::field("mControlType", 0, this, &mControlType));
    list->add(KzProperty::field("mControlTypeBak", 0, this, &mControlTypeBak));
    list->add(KzProperty::field("mAimSpeedType", 0, this, &mAimSpeedType));
    list->add(KzProperty::field("mSwimStickType", 0, this, &mSwimStickType));
    list->add(KzProperty::field("mSurveyStickType", 0, this, &mSurveyStickType));
    list->add(KzProperty::field("mZoomRate", KzProperty::ATTR_NOSAVE, this, &mZoomRate));
    list->add(KzProperty::field("mHandJiggleLevel", KzProperty::ATTR_NOSAVE, this,
                                &mHandJiggleLevel));
    list->add(KzProperty::field("mSwimRapidCount", KzProperty::ATTR_NOSAVE, this,
                                &mSwimRapidCount));
}

// ---- System --------------------------------------------------------------------------------

sGamePad::sGamePad() {
    gpGamePad = this;
    sGameMouse::setInputBlockQuery([] { return gpGamePad && gpGamePad->isInputBlocked(); });
    // The mouse drives the menus while keyboard and mouse are the input
    // device and the menus want the cursor.
    cInputRepeat::setMouseModeQuery([] {
        return gpGamePad && gpGamePad->getInputDevice() == DEVICE_KEYBOARD_MOUSE && gpGamePad->isCursorMode();
    });
    mSysRepeadStDefault = 240;
    mSysRepeadNxDefault = 300;
    for (u32 i = 0; i < PAD_NUM; ++i) setRepeat(i, mSysRepeadStDefault, mSysRepeadNxDefault);
    setQuickTurnAngle(mQuickTurnAngle);
}

sGamePad::~sGamePad() {
    for (Pad*& saved : mpSavedPad) {
        delete saved;
        saved = nullptr;
    }
    if (gpGamePad == this) {
        gpGamePad = nullptr;
        sGameMouse::setInputBlockQuery(nullptr);
        cInputRepeat::setMouseModeQuery(nullptr);
    }
}

sGamePad* sGamePad::getInstance() { return gpGamePad; }

void sGamePad::createProperty(KzPropertyList* list) {
    sPad::createProperty(list);
    list->add(KzProperty::pageBegin("sGamePad"));
    list->add(KzProperty::field("\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5B\x83\x70\x83\x62\x83\x68\x97\x4C\x8C\xF8", 0, this, &mPlayerPadEnabled));  // プレイヤーパッド有効
    list->add(KzProperty::field("\x93\xFC\x97\xCD\x92\x5B\x96\x96", KzProperty::ATTR_NOSAVE, this, &mInputDevice));  // 入力端末
    list->add(KzProperty::field("PC\x93\xFC\x97\xCD\x92\x5B\x96\x96", KzProperty::ATTR_NOSAVE, this, &mPCInputDevice));  // PC入力端末
    list->add(KzProperty::field("\x83\x47\x83\x43\x83\x80\x97\x4C\x8C\xF8", 0, this, &mAimEnabled));  // エイム有効
    list->add(KzProperty::field("\x8E\xA9\x93\xAE\x8D\x5C\x82\xA6", 0, this, &mAutoReady));  // 自動構え
    using P = KzProperty;
    auto f32Field = [&](const char* name, f32* value) { list->add(P::field(name, 0, this, value)); };
    list->add(P::group("\x83\x89\x83\x43\x83\x74\x83\x8B\x97\x70"));  // ライフル用
    f32Field("\x90\x85\x95\xBD\x8E\xFC\x8A\xFA", &sHorzPeriod);  // 水平周期
    f32Field("\x90\x82\x92\xBC\x8E\xFC\x8A\xFA", &sVertPeriod);  // 垂直周期
    f32Field("\x8E\xFC\x8A\xFA\x83\x8C\x83\x78\x83\x8B\x83\x8C\x81\x5B\x83\x67", &sPeriodLevelRate);  // 周期レベルレート
    f32Field("\x90\x85\x95\xBD\x90\x55\x95\x9D", &sHorzAmplitude);  // 水平振幅
    f32Field("\x90\x82\x92\xBC\x90\x55\x95\x9D", &sVertAmplitude);  // 垂直振幅
    f32Field("\x90\x55\x95\x9D\x83\x8C\x83\x78\x83\x8B\x83\x8C\x81\x5B\x83\x67", &sAmplitudeLevelRate);  // 振幅レベルレート
    f32Field("\x8A\xB5\x90\xAB\x8C\xB8\x90\x8A\x83\x8C\x81\x5B\x83\x67", &sInertiaDecay);  // 慣性減衰レート
    list->add(P::groupEnd());
    list->add(P::array("ExPadData", 0, this, &ExPadData[0], 2));
    f32Field("\x91\x96\x82\xE9\x83\x41\x83\x69\x83\x8D\x83\x4F\x92\xB7\x82\xB3", &sRunLength);  // 走るアナログ長さ
    f32Field("\x91\x81\x89\x6A\x82\xAC\x83\x41\x83\x69\x83\x8D\x83\x4F\x92\xB7\x82\xB3(C\x91\x80\x8D\xEC)", &sFastSwimLength);  // 早泳ぎアナログ長さ(C操作)
    list->add(P::accessor<P::TYPE_F32, &sGamePad::getQuickTurnAngle, &sGamePad::setQuickTurnAngle>("180\x93\x78\x83\x5E\x81\x5B\x83\x93\x97\x4C\x8C\xF8\x8A\x70\x93\x78",  // 180度ターン有効角度
                                                                                                 0, this));
    f32Field("180\x93\x78\x83\x5E\x81\x5B\x83\x93\x97\x4C\x8C\xF8\x93\xFC\x97\xCD\x92\x6C", &sQuickTurnInput);  // 180度ターン有効入力値
    list->add(P::group("\x83\x47\x83\x43\x83\x80\x91\xAC\x93\x78\x8A\xD6\x98\x41"));  // エイム速度関連
    f32Field("\x8D\xC5\x8D\x82\x91\xAC\x82\xDC\x82\xC5\x82\xCC\x8E\x9E\x8A\xD4", &sTimeToMaxSpeed);  // 最高速までの時間
    f32Field("\x8F\x89\x8A\xFA\x91\xAC\x93\x78", &sInitialSpeed);  // 初期速度
    f32Field("\x8D\xC5\x8D\x82\x91\xAC\x93\x78", &sMaxSpeed);  // 最高速度
    list->add(P::array("\x83\x47\x83\x43\x83\x80\x83\x58\x83\x73\x81\x5B\x83\x68", 0, this, sAimSpeed, 5));  // エイムスピード
    f32Field("\x83\x70\x83\x62\x83\x68\x97\x56\x82\xD1\x89\xBA\x8C\xC0", &sDeadZoneLow);  // パッド遊び下限
    f32Field("\x83\x70\x83\x62\x83\x68\x97\x56\x82\xD1\x8F\xE3\x8C\xC0", &sDeadZoneHigh);  // パッド遊び上限
    list->add(P::groupEnd());
    auto curve = [&](const char* name, Curve* c) {
        list->add(P::group(name));
        list->add(P::array("value", 0, this, c->value, 5));
        list->add(P::array("result", 0, this, c->result, 5));
        list->add(P::field("\x83\x4A\x81\x5B\x83\x75\x8E\xED\x97\xDE", 0, this, &c->type));  // カーブ種類
        list->add(P::groupEnd());
    };
    curve("\x88\xDA\x93\xAE\x83\x41\x83\x69\x83\x8D\x83\x4F", &sMoveCurve);  // 移動アナログ
    curve("\x90\xF9\x89\xF1\x83\x41\x83\x69\x83\x8D\x83\x4F", &sTurnCurve);  // 旋回アナログ
    curve("\x83\x47\x83\x43\x83\x80\x83\x41\x83\x69\x83\x8D\x83\x4F", &sAimCurve);  // エイムアナログ
    list->add(P::pageBegin("\x83\x4C\x81\x5B\x83\x7B\x81\x5B\x83\x68\x81\x45\x83\x7D\x83\x45\x83\x58\x90\xDD\x92\xE8(\x90\xDD\x92\xE8\x82\xC9\x96\xB3\x82\xA2\x82\xE0\x82\xCC\x82\xCDsGamePad\x82\xCC\x92\x6C\x82\xF0\x8E\x67\x97\x70)"));  // キーボード・マウス設定(設定に無いものはsGamePadの値を使用)
    f32Field("\x83\x47\x83\x43\x83\x80\x83\x58\x83\x73\x81\x5B\x83\x68", &sKmAimSpeed);  // エイムスピード
    f32Field("\x83\x47\x83\x43\x83\x80\x83\x58\x83\x73\x81\x5B\x83\x68\x89\xC1\x91\xACON", &sKmAimAccel);  // エイムスピード加速ON
    f32Field("\x90\xF9\x89\xF1\x83\x58\x83\x73\x81\x5B\x83\x68\x89\xC1\x91\xACON", &sKmTurnAccel);  // 旋回スピード加速ON
    curve("\x90\xF9\x89\xF1\x83\x41\x83\x69\x83\x8D\x83\x4F", &sKmTurnCurve);  // 旋回アナログ
    curve("\x83\x47\x83\x43\x83\x80\x83\x41\x83\x69\x83\x8D\x83\x4F", &sKmAimCurve);  // エイムアナログ
    list->add(P::pageEnd());
    list->add(P::pageEnd());
}

void sGamePad::createOptionsProperty(KzPropertyList* list) {
    PadData& d = current();
    list->add(KzProperty::field("\x83\x8C\x83\x6F\x81\x5B\x91\x80\x8D\xEC", 0, &d, &d.mAimStickType));  // レバー操作
    list->add(KzProperty::field("\x91\x80\x8D\xEC\x83\x5E\x83\x43\x83\x76", 0, &d, &d.mControlType));  // 操作タイプ
    list->add(KzProperty::field("\x83\x47\x83\x43\x83\x80\x91\xAC\x93\x78", 0, &d, &d.mAimSpeedType));  // エイム速度
    list->add(KzProperty::field("\x89\x6A\x82\xAC\x83\x8C\x83\x6F\x81\x5B\x91\x80\x8D\xEC", 0, &d, &d.mSwimStickType));  // 泳ぎレバー操作
    list->add(KzProperty::field("\x8C\xA9\x93\x6E\x82\xB5\x83\x8C\x81\x5B\x83\x6F\x81\x5B\x91\x80\x8D\xEC", 0, &d, &d.mSurveyStickType));  // 見渡しレーバー操作
}

void sGamePad::cleanup() {
    ExPadData[0].reset();
    ExPadData[1].reset();
    mPlayerPadEnabled = true;
    mAimEnabled = true;
    mAutoReady = false;
}

void sGamePad::setQuickTurnAngle(f32 degrees) {
    mQuickTurnAngle = degrees;
    mQuickTurnCos = std::cos(degrees * 0.5f * kPi / 180.0f);
}

sGamePad::PadData& sGamePad::current() { return utility::range_check(ExPadData, static_cast<size_t>(mCurrentSlot)); }

f32 sGamePad::frameSeconds() const {
    const sMain* main = sMain::getInstance();
    return main && main->mFps > 0.0f ? main->mDeltaTime / main->mFps : 0.0f;
}

bool sGamePad::computeCursorMode() { return true; }

void sGamePad::move() {
    if (isOverlayShown()) {
        clearForOverlay();
        return;
    }
    if (mInputBlocked && mpSavedPad[0]) {
        for (u32 i = 0; i < PAD_NUM; ++i) {
            Pad& live = getPad(i);
            const Pad& saved = *mpSavedPad[i];
            live.On = saved.On, live.Old = saved.Old, live.Trg = saved.Trg, live.Rel = saved.Rel;
            live.Chg = saved.Chg, live.Rep = saved.Rep;
            live.Lx = saved.Lx, live.Ly = saved.Ly, live.Rx = saved.Rx, live.Ry = saved.Ry;
            live.Lz = saved.Lz, live.Rz = saved.Rz;
        }
    }
    sPad::move();
    switchInputDevice();
    mPreviousCursorMode = mCursorMode;
    mCursorMode = computeCursorMode();
    if (sGameMouse* mouse = sGameMouse::getInstance()) {
        const bool show = mInputDevice == DEVICE_KEYBOARD_MOUSE && mCursorMode;
        mouse->setCursorVisible(show);
    }
    if (mInputDevice == DEVICE_KEYBOARD_MOUSE) writeKeyboardMouse();
    updateAnalog(0);
    updateAnalog(1);
    updateDirectionRepeat();
    blockInput();
}

void sGamePad::clearForOverlay() {
    // The overlay has the input: the game sees idle pads. A button still held
    // when it closes counts as pressed on the first frame after it.
    for (u32 i = 0; i < PAD_NUM; ++i) getPad(i).clearInput();
    for (PadData& d : ExPadData) {
        d.resetAnalog();
        // Not part of the analog reset, but read by the look-around and the
        // fast-swim queries: a stale value would keep the camera turning or
        // the player fast-swimming behind the overlay (and, with the timer
        // cleared, the swim count would never run out).
        d.mSurveyAnalog = V2{0, 0};
        d.mSwimRapidCount = 0;
    }
    // With the slots empty this clears the menu direction repeat, so that a
    // menu does not see last frame's repeat bits on every frame meanwhile.
    updateDirectionRepeat();
}

void sGamePad::switchInputDevice() {
    mPreviousInputDevice = mInputDevice;
    const Pad& pad = slotOf(static_cast<u32>(mCurrentSlot));
    sVibration* vibration = sVibration::getInstance();
    if (pad.Be_flag && pad.Kind && pad.On) {
        mInputDevice = DEVICE_PAD;
        if (mPreviousInputDevice == DEVICE_KEYBOARD_MOUSE && current().mControlType == CONTROL_KEYBOARD_MOUSE) {
            restoreControlType();
            // The game configuration's vibration option does not exist yet:
            // vibration comes back on.
            if (vibration) vibration->mPadVibrationEnable = true;
        }
        return;
    }
    const sGameKeyboard* kb = sGameKeyboard::getInstance();
    const sGameMouse* mouse = sGameMouse::getInstance();
    const bool keys = kb && kb->isAnyInput();
    const bool mouseInput = mouse && mouse->isAnyInput();
    if (!keys && !mouseInput) return;
    mInputDevice = DEVICE_KEYBOARD_MOUSE;
    mPCInputDevice = keys ? 0 : 1;
    if (current().mControlType != CONTROL_KEYBOARD_MOUSE) setControlType(CONTROL_KEYBOARD_MOUSE);
    if (vibration) vibration->mPadVibrationEnable = false;
}

void sGamePad::writeKeyboardMouse() {
    for (u32 i = 0; i < PAD_NUM; ++i) {
        Pad& p = getPad(i);
        p.On = p.Old = p.Trg = p.Rel = p.Chg = p.Rep = 0;
        p.Lx = p.Ly = p.Rx = p.Ry = 0;
        p.Lz = p.Rz = 0;
    }
    Pad& p = slotOf(static_cast<u32>(mCurrentSlot));
    const sGameKeyboard* kb = sGameKeyboard::getInstance();
    sGameMouse* mouse = sGameMouse::getInstance();
    if (mCursorMode) {
        if (kb) {
            const struct {
                u32 vk;
                u32 bit;
            } keys[] = {{13, mDecideButton}, {32, mDecideButton}, {27, mCancelButton}, {38, PAD_LUP},
                        {40, PAD_LDOWN},     {37, PAD_LLEFT},     {39, PAD_LRIGHT}};
            for (const auto& k : keys) {
                if (sKeyboard::test(kb->mHeld, k.vk)) p.On |= k.bit;
                if (sKeyboard::test(kb->mPrevious, k.vk)) p.Old |= k.bit;
                if (sKeyboard::test(kb->mPressed, k.vk)) p.Trg |= k.bit;
                if (sKeyboard::test(kb->mRepeat, k.vk)) p.Rep |= k.bit;
                if (sKeyboard::test(kb->mReleased, k.vk)) p.Rel |= k.bit;
            }
            const struct {
                u32 action;
                u32 bit;
            } actions[] = {{KB::CommonAction, mDecideButton}, {KB::FrontMove, PAD_LUP}, {KB::BackMove, PAD_LDOWN},
                           {KB::LeftMove, PAD_LLEFT}, {KB::RightMove, PAD_LRIGHT}};
            for (const auto& a : actions) {
                if (!keyHasBinding(a.action)) continue;
                if (kb->checkAction(KB::HELD, a.action)) p.On |= a.bit;
                if (kb->checkAction(KB::PREVIOUS, a.action)) p.Old |= a.bit;
                if (kb->checkAction(KB::PRESSED, a.action)) p.Trg |= a.bit;
                if (kb->checkAction(KB::REPEAT, a.action)) p.Rep |= a.bit;
                if (kb->checkAction(KB::RELEASED, a.action)) p.Rel |= a.bit;
            }
        }
        if (mouse) {
            const sMouse::State& s = mouse->mState;
            const u32 decide = mouse->mMouseData.mButtonReverse ? 0x2 : 0x1;
            const u32 cancel = decide ^ 0x3;
            const u32 decideBits = mDecideButton | PAD_MOUSE;
            if (s.held & decide) p.On |= decideBits;
            if (s.repeat & decide) p.Rep |= decideBits;
            if (s.pressed & decide) {
                p.Trg |= decideBits;
                mCursor[0] = s.x, mCursor[1] = s.y;
            }
            if (s.released & decide) {
                p.Rel |= decideBits;
                mCursor[4] = s.x, mCursor[5] = s.y;
            }
            if (s.held & cancel) p.On |= mCancelButton;
            if (s.repeat & cancel) p.Rep |= mCancelButton;
            if (s.pressed & cancel) p.Trg |= mCancelButton;
            if (s.released & cancel) p.Rel |= mCancelButton;
            mCursor[2] = s.x;
            mCursor[3] = s.y;
        }
        return;
    }
    if (kb && keyHasBinding(KB::CommonAction)) {
        if (kb->checkAction(KB::HELD, KB::CommonAction)) p.On |= mDecideButton;
        if (kb->checkAction(KB::PRESSED, KB::CommonAction)) p.Trg |= mDecideButton;
        if (kb->checkAction(KB::RELEASED, KB::CommonAction)) p.Rel |= mDecideButton;
    }
    struct Dir {
        u32 action;
        s32* axis;
        s32 value;
        u32 bit;
        u32 mouseDir;
    };
    const Dir dirs[] = {
        {KB::FrontMove, &p.Ly, 32767, PAD_LUP, 0},
        {KB::BackMove, &p.Ly, -32767, PAD_LDOWN, 0},
        {KB::LeftMove, &p.Lx, -32767, PAD_LLEFT, 0},
        {KB::RightMove, &p.Lx, 32767, PAD_LRIGHT, 0},
        {KB::UpCamera, &p.Ry, 32767, PAD_RSTICK_UP, sGameMouse::DIR_UP},
        {KB::DownCamera, &p.Ry, -32767, PAD_RSTICK_DOWN, sGameMouse::DIR_DOWN},
        {KB::LeftCamera, &p.Rx, -32767, PAD_RSTICK_LEFT, sGameMouse::DIR_LEFT},
        {KB::RightCamera, &p.Rx, 32767, PAD_RSTICK_RIGHT, sGameMouse::DIR_RIGHT},
    };
    const sMain* main = sMain::getInstance();
    const f32 delta = main ? main->mDeltaTime : 1.0f;
    for (const Dir& d : dirs) {
        if (!d.mouseDir || keyHasBinding(d.action)) {
            if (!kb) continue;
            if (kb->checkAction(KB::PRESSED, d.action)) p.Trg |= d.bit;
            if (kb->checkAction(KB::HELD, d.action)) {
                p.On |= d.bit;
                *d.axis = d.value;
            }
            if (kb->checkAction(KB::RELEASED, d.action)) p.Rel |= d.bit;
            continue;
        }
        if (!mouse) continue;
        if (mouse->mDirHeld & d.mouseDir) {
            const s32 motion = (d.mouseDir & (sGameMouse::DIR_LEFT | sGameMouse::DIR_RIGHT)) ? mouse->mState.dx
                                                                                          : -mouse->mState.dy;
            const f32 scale = mouse->getSensitivityScale();
            f32 v = delta > 0.0f && scale > 0.0f ? motion / delta / scale : 0.0f;
            v = d.value > 0 ? std::clamp(v, 0.0f, 1.0f) : std::clamp(v, -1.0f, 0.0f);
            *d.axis = static_cast<s32>(v * 32767.0f);
            p.On |= d.bit;
        }
        if (mouse->mDirPressed & d.mouseDir) p.Trg |= d.bit;
        if (mouse->mDirReleased & d.mouseDir) p.Rel |= d.bit;
    }
    updateScannerToggle();
}

void sGamePad::updateDirectionRepeat() {
    mDirRepeatBits = 0;
    const u32 on = slotOf(static_cast<u32>(mCurrentSlot)).On;
    s32 dir = 0;
    u32 bits = 0;
    if (on & 0x80080) {
        dir = 1;
        bits = on & 0x80080;
    } else if (on & 0x20020) {
        dir = 2;
        bits = on & 0x20020;
    }
    if (dir == 0) {
        mDirRepeatHeld = 0;
        mDirRepeatTime = 0;
        mDirRepeatNext = 0.3f;
        return;
    }
    if (dir != mDirRepeatHeld) {
        mDirRepeatHeld = dir;
        mDirRepeatBits = bits;
        mDirRepeatTime = 0;
        mDirRepeatNext = 0.3f;
        return;
    }
    mDirRepeatTime += frameSeconds();
    if (mDirRepeatTime >= mDirRepeatNext) {
        mDirRepeatBits = bits;
        mDirRepeatTime = 0;
        mDirRepeatNext = 0.075f;
    }
}

void sGamePad::blockInput() {
    if (mInputBlocked) {
        for (u32 i = 0; i < PAD_NUM; ++i) {
            if (!mpSavedPad[i]) mpSavedPad[i] = new Pad;
            Pad& saved = *mpSavedPad[i];
            Pad& live = getPad(i);
            saved.On = live.On, saved.Old = live.Old, saved.Trg = live.Trg, saved.Rel = live.Rel;
            saved.Chg = live.Chg, saved.Rep = live.Rep;
            saved.Lx = live.Lx, saved.Ly = live.Ly, saved.Rx = live.Rx, saved.Ry = live.Ry;
            saved.Lz = live.Lz, saved.Rz = live.Rz;
            live.clearInput();
        }
        std::memcpy(mSavedCursor, mCursor, sizeof mCursor);
        for (s32& c : mCursor) c = -10000;
    } else if (mpSavedPad[0]) {
        for (Pad*& saved : mpSavedPad) {
            delete saved;
            saved = nullptr;
        }
        std::memset(mSavedCursor, 0, sizeof mSavedCursor);
    }
}

// ---- Options ---------------------------------------------------------------------------------

void sGamePad::setControlType(s32 type) {
    PadData& d = current();
    if ((type == 5 || type == CONTROL_KEYBOARD_MOUSE) && type != d.mControlType) d.mControlTypeBak = d.mControlType;
    d.mControlType = type;
    if (type != CONTROL_KEYBOARD_MOUSE) d.mScannerToggle = false;
}

void sGamePad::restoreControlType() {
    PadData& d = current();
    if (d.mControlType == CONTROL_KEYBOARD_MOUSE) setControlType(d.mControlTypeBak);
}

s32 sGamePad::getPadControlType() {
    const PadData& d = current();
    return (d.mControlType == 5 || d.mControlType == 6) ? d.mControlTypeBak : d.mControlType;
}

s32 sGamePad::getStickLayout() {
    switch (current().mControlType) {
        case 0:
        case 6: return 4;
        case 1: return 3;
        case 4: return 1;
        case 5: return 2;
        default: return 0;
    }
}

void sGamePad::resetAimAcceleration() {
    PadData& d = current();
    d.mAccelTime = 0;
    d.mPeak[0] = d.mPeak[1] = 0;
}

void sGamePad::setFlag(u32 bits, bool on) {
    PadData& d = current();
    d.mFlag = on ? (d.mFlag | bits) : (d.mFlag & ~bits);
}
