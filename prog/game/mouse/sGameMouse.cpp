#include "prog/game/mouse/sGameMouse.h"

#include "engine/app/sApp.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(sGameMouse, sMouse, 0, 0);
KZ_DTI_DEFINE_NAMED(sGameMouse::MouseData, "sGameMouse::MouseData", KzObject, 0, 0, true);

namespace {
sGameMouse* gpGameMouse = nullptr;
sGameMouse::InputBlockQuery gInputBlockQuery = nullptr;
}  // namespace

const f32 sGameMouse::sSensitivity[SENSITIVITY_NUM] = {500, 400, 300, 200, 100, 80, 70, 60, 40, 20};

sGameMouse::MouseData::MouseData() { setDefaults(); }

void sGameMouse::MouseData::setDefaults() {
    mMouseSensitivity = 4;
    mMouseReverse = 0;
    mButtonReverse = false;
    mMouseAcceleration = false;
    mAimAssist = true;
}

void sGameMouse::MouseData::addSettingsItems() {
    sApp* app = sApp::getInstance();
    if (!app) return;
    app->addSwitchItem(sApp::SECTION_GAME,
                       KzProperty::field("MouseButtonReverse", 0, this, &mButtonReverse), nullptr);
    app->addSwitchItem(sApp::SECTION_GAME,
                       KzProperty::field("MouseAcceleration", 0, this, &mMouseAcceleration),
                       nullptr);
    app->addSwitchItem(sApp::SECTION_GAME, KzProperty::field("AimAssist", 0, this, &mAimAssist),
                       nullptr);
}

void sGameMouse::MouseData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mMouseSensitivity", 0, this, &mMouseSensitivity));
    list->add(KzProperty::field("mMouseReverse", 0, this, &mMouseReverse));
    list->add(KzProperty::field("mButtonReverse", 0, this, &mButtonReverse));
    list->add(KzProperty::field("mMouseAcceleration", 0, this, &mMouseAcceleration));
    list->add(KzProperty::field("mAimAssist", 0, this, &mAimAssist));
}

sGameMouse::sGameMouse() {
    gpGameMouse = this;
    mMouseData.addSettingsItems();
    mClipMode = CLIP_PICTURE;
    mState.outside = 0;
    mState.clipEnabled = 1;
}

sGameMouse::~sGameMouse() {
    if (gpGameMouse == this) gpGameMouse = nullptr;
}

sGameMouse* sGameMouse::getInstance() { return gpGameMouse; }

void sGameMouse::setInputBlockQuery(InputBlockQuery query) { gInputBlockQuery = query; }

sGameMouse::InputBlockQuery sGameMouse::getInputBlockQuery() { return gInputBlockQuery; }

void sGameMouse::cleanup() { mMouseData.setDefaults(); }

void sGameMouse::move() {
    sMouse::move();
    mState.outside = 0;  // reports only the frame it was set in
    if (gInputBlockQuery && gInputBlockQuery()) {
        mHeldWheel = mState.wheel;
        mState.wheel = 0;
    } else {
        mHeldWheel = 0;
    }
    mDirPrevious = mDirHeld;
    u32 dirs = 0;
    if (mState.dx < 0) dirs |= DIR_LEFT;
    if (mState.dx > 0) dirs |= DIR_RIGHT;
    if (mState.dy < 0) dirs |= DIR_UP;
    if (mState.dy > 0) dirs |= DIR_DOWN;
    if (mState.wheel > 0) dirs |= DIR_WHEEL_UP;
    if (mState.wheel < 0) dirs |= DIR_WHEEL_DOWN;
    mDirHeld = dirs;
    mDirChanged = mDirHeld ^ mDirPrevious;
    mDirPressed = mDirChanged & mDirHeld;
    mDirReleased = mDirChanged & mDirPrevious;
}

bool sGameMouse::isAnyInput() const {
    return mState.held || mState.changed || mState.dx || mState.dy || mState.wheel;
}

u32 sGameMouse::getWheelDirection() const { return mState.wheel > 0 ? 1 : (mState.wheel < 0 ? 2 : 0); }

u32 sGameMouse::getHeldWheelDirection() const { return mHeldWheel > 0 ? 1 : (mHeldWheel < 0 ? 2 : 0); }

f32 sGameMouse::getSensitivityScale() const {
    const u32 i = mMouseData.mMouseSensitivity;
    return sSensitivity[i < SENSITIVITY_NUM ? i : SENSITIVITY_NUM - 1];
}

void sGameMouse::setCursorVisible(bool) {}
void sGameMouse::useFirstCursor() {}
void sGameMouse::useSecondCursor() {}
void sGameMouse::selectFirstCursor() {}
