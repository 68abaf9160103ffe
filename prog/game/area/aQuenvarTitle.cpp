#include "prog/game/area/aQuenvarTitle.h"

#include "engine/app/sKeyboard.h"
#include "engine/app/sMouse.h"
#include "engine/app/sPad.h"
#include "engine/render/rTexture.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/scene/sCamera.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaArchive.h"
#include "prog/game/area/aGame.h"
#include "prog/game/game_systems/sGameFlags.h"

KZ_DTI_DEFINE(aQuenvarTitle, cFlowManageArea, 0, 0);

aQuenvarTitle* aQuenvarTitle::spCurrent = nullptr;

namespace {

// Game flags the title reads and clears.
constexpr u32 kTitleReturning = 4;   // back from a game
constexpr u32 kTitleSaveResult = 5;  // a save result waits to be shown
constexpr u32 kTitleGameFlag11 = 11;

// The logo region of the store's country comes with the game configuration,
// not part of the program yet: the US logo.
constexpr s32 kTitleDefaultRegion = 0;

cFlagsInterface* titleGameFlags() {
    sGameFlags* flags = sGameFlags::peekInstance();
    return flags ? flags->getGameFlags() : nullptr;
}

}  // namespace

aQuenvarTitle::aQuenvarTitle() { spCurrent = this; }

aQuenvarTitle::~aQuenvarTitle() {
    if (spCurrent == this) spCurrent = nullptr;
    // While the program is closing the resources go with their manager.
    const cFrameClock* clock = cFrameClock::getInstance();
    if (!clock || !clock->isEnding()) {
        releaseAreaArchive(mpTitleArchive);
        if (mpLogoArchive) mpLogoArchive->release();
        mpLogoArchive = nullptr;
    }
}

const char* aQuenvarTitle::getLogoArchivePath(s32 region) {
    if (region == 1) return LOGO_ARCHIVE_JP;
    if (region == 3) return LOGO_ARCHIVE_EU;
    return LOGO_ARCHIVE_US;
}

KzDTI* aQuenvarTitle::getParentArea() { return &aGame::DTI; }

bool aQuenvarTitle::load() {
    if (!cFlowManageArea::load()) return false;
    // The sound bank, the language-select archive and the campaign and
    // co-op tables come with systems the program does not have yet.
    if (!mbTablesReady) mbTablesReady = true;
    if (!pollAreaArchive(mpLogoArchive, getLogoArchivePath(kTitleDefaultRegion), sResource::FLAG_REQUEST)) return false;
    if (!mpLogoTexture && mpLogoArchive) {
        const auto* archive = mpLogoArchive->isKindOf(rArchive::DTI) ? static_cast<const rArchive*>(mpLogoArchive) : nullptr;
        for (u32 i = 0; archive && i < archive->getResourceNum() && !mpLogoTexture; ++i) {
            cResource* resource = archive->getResource(i);
            if (resource && resource->isKindOf(rTexture::DTI)) mpLogoTexture = resource;
        }
        if (!mpLogoTexture) return false;
    }
    return pollAreaArchive(mpTitleArchive, TITLE_ARCHIVE, sResource::FLAG_REQUEST);
}

void aQuenvarTitle::begin() {
    cFlowManageArea::begin();
    cFlagsInterface* game = titleGameFlags();
    // The save manager that would hold a result to show is not part of the
    // program yet: the save-result flag is cleared.
    if (game) game->off(kTitleSaveResult);
    if (sCamera* camera = sCamera::getInstance()) {
        camera->cleanup();
        camera->lock();
        camera->mBGColor = 0xFF000000;  // opaque black
        camera->unlock();
    }
    if (game) game->off(kTitleGameFlag11);
    const bool returning = game && game->check(kTitleReturning);
    if (!returning) {
        // A first start: the menu's first page, with input on.
        if (sPad* pad = sPad::getInstance()) pad->mActive = true;
        if (sKeyboard* keyboard = sKeyboard::getInstance()) keyboard->mActive = true;
        if (sMouse* mouse = sMouse::getInstance()) mouse->mActive = true;
    }
}

void aQuenvarTitle::move() { cFlowManageArea::move(); }

void aQuenvarTitle::unload() {
    cFlowManageArea::unload();
    releaseAreaArchive(mpTitleArchive);
    // The texture belongs to the logo archive.
    if (mpLogoTexture) mpLogoTexture->addState(cResource::STATE_CANCELLED);
    mpLogoTexture = nullptr;
    if (mpLogoArchive) {
        mpLogoArchive->release();
        mpLogoArchive = nullptr;
    }
    if (sUnit* units = sUnit::getInstance()) units->killAll();
}
