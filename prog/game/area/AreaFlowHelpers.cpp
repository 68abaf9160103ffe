#include "prog/game/area/AreaFlowHelpers.h"

#include "engine/app/sKeyboard.h"
#include "engine/app/sMain.h"
#include "engine/app/sMouse.h"
#include "engine/app/sPad.h"
#include "engine/scene/sCamera.h"
#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/keyboard/sGameKeyboard.h"
#include "prog/game/pad/sGamePad.h"

namespace {

constexpr u32 kAreaPadSkipBit = 1u << 3;
constexpr u32 kAreaKeySkipBits = 0x8002000u;
constexpr s32 kAreaKeyboardSkipAction = 18;
constexpr s32 kAreaKeyboardPressed = 3;

const sPad::Pad* areaActivePad() {
    if (sGamePad* game = sGamePad::getInstance()) return &game->getPad(static_cast<u32>(game->getCurrentSlot()));
    if (const sPad* pad = sPad::getInstance()) return &pad->getPad(0);
    return nullptr;
}

sGameFlags* areaFlags() { return sGameFlags::peekInstance(); }

}  // namespace

f32 areaFrameSeconds() {
    const sMain* main = sMain::getInstance();
    if (!main || main->mFps <= 0.0f) return 1.0f / 60.0f;
    return main->mDeltaTime / main->mFps;
}

f32 areaFrameDelta() {
    const sMain* main = sMain::getInstance();
    return main ? main->mDeltaTime : 1.0f;
}

f32 areaDeltaLimit() {
    const sMain* main = sMain::getInstance();
    return main ? main->mDeltaTimeLimite : 16.0f;
}

u32 areaPadPressed() {
    const sPad::Pad* pad = areaActivePad();
    return pad ? pad->Trg : 0u;
}

u32 areaPadHeld() {
    const sPad::Pad* pad = areaActivePad();
    return pad ? pad->On : 0u;
}

bool areaSkipInput() {
    if (areaPadPressed() & kAreaPadSkipBit) return true;
    if (const sGameKeyboard* game = sGameKeyboard::getInstance())
        if (game->checkAction(kAreaKeyboardPressed, kAreaKeyboardSkipAction)) return true;
    if (const sKeyboard* keyboard = sKeyboard::getInstance())
        if ((keyboard->mPressed[0] & kAreaKeySkipBits) || (keyboard->mPressed[1] & 1u)) return true;
    if (const sMouse* mouse = sMouse::getInstance())
        if (mouse->mState.pressed & 1u) return true;
    return false;
}

cFlagsInterface* areaGameFlags() {
    sGameFlags* flags = areaFlags();
    return flags ? flags->getGameFlags() : nullptr;
}

cFlagsInterface* areaCommonFlags() {
    sGameFlags* flags = areaFlags();
    return flags ? flags->getCommonFlags() : nullptr;
}

cFlagsInterface* areaEpisodeFlags() {
    sGameFlags* flags = areaFlags();
    return flags ? flags->getEpisodeFlags() : nullptr;
}

cSystemData<game_systems::Game>* areaGameData() {
    game_systems::sGameSystems* holder = game_systems::sGameSystems::peekInstance();
    return holder ? &holder->getData() : nullptr;
}

u32 areaCurrentCutId() {
    const cSystemData<game_systems::Game>* data = areaGameData();
    return data ? static_cast<u32>(data->getCurrentJumpData()->getCutId()) : static_cast<u32>(cAreaJumpData::CUT_NONE);
}

u32 areaNextCutId() {
    const cSystemData<game_systems::Game>* data = areaGameData();
    return data ? static_cast<u32>(data->getNextJumpData()->getCutId()) : static_cast<u32>(cAreaJumpData::CUT_NONE);
}

bool areaIsCoop() {
    const cSystemData<game_systems::Game>* data = areaGameData();
    return data && data->isCoop();
}

void areaRequestJump(KzDTI* area) {
    if (sGameArea* areas = sGameArea::getInstance()) areas->requestJump(area);
}

void areaResetCameras() {
    // The free cameras of viewports 0 and 4 come with the game's camera
    // units; until then the viewports stay empty.
    sCamera* camera = sCamera::getInstance();
    if (!camera) return;
    camera->cleanup();
    camera->lock();
    camera->mBGColor = 0xFF000000;  // opaque black
    camera->unlock();
}

void areaAddUnit(cUnit* unit, u32 line) {
    if (!unit) return;
    unit->setFix(true);
    if (sUnit* units = sUnit::getInstance()) units->addUnit(line, unit, 0);
}

bool areaIsUnitAlive(const cUnit* unit) {
    if (!unit) return false;
    const u32 state = unit->getState();
    return state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE;
}

void areaReleaseUnit(cUnit*& unit) {
    cUnit* held = unit;
    unit = nullptr;
    if (!held) return;
    held->setFix(false);
    // A unit on a line is the unit system's to delete once it has died.
    if (held->getState() != cUnit::STATE_OUT && sUnit::getInstance()) {
        held->kill();
        return;
    }
    delete held;
}
