#include "prog/game/area/game_flow/cFlowStateBase.h"

#include "engine/app/sKeyboard.h"
#include "engine/app/sMain.h"
#include "engine/app/sMouse.h"
#include "engine/app/sPad.h"
#include "prog/game/area/game_flow/cFlowManageArea.h"

KZ_DTI_DEFINE(cFlowStateBase, KzObject_Game<KzMemoryAllocator::AREA>, 0, 0);
KZ_DTI_DEFINE(cInitFlowStateBase, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cDummyFlowState, cFlowStateBase, 0, 0);
KZ_DTI_DEFINE(cFlowStateParam, KzObject_Game<KzMemoryAllocator::AREA>, 0, 0);

namespace {

// Play input stays off while a flow waits for its area.
void setFlowInputActive(bool on) {
    if (sPad* pad = sPad::getInstance()) pad->mActive = on;
    if (sKeyboard* keyboard = sKeyboard::getInstance()) keyboard->mActive = on;
    if (sMouse* mouse = sMouse::getInstance()) mouse->mActive = on;
}

// Without a main object the frames count as the engine's defaults: one
// target frame each, under the default limit.
constexpr f32 kFlowNoMainLimit = 16.0f;
constexpr f32 kFlowNoMainDelta = 1.0f;

}  // namespace

void cInitFlowStateBase::enter(cFlowStateManager*) {
    setFlowInputActive(false);
    // The limit itself: the first update compares against it and never
    // advances.
    const sMain* main = sMain::getInstance();
    mLastDelta = main ? main->mDeltaTimeLimite : kFlowNoMainLimit;
}

void cInitFlowStateBase::update(cFlowStateManager* manager) {
    const cFlowManageArea* area = manager->getOwner();
    if (!area || !area->mInit) return;
    const sMain* main = sMain::getInstance();
    const f32 limit = main ? main->mDeltaTimeLimite : kFlowNoMainLimit;
    const f32 delta = main ? main->mDeltaTime : kFlowNoMainDelta;
    // On once a frame came in below the limit and the next did not drop
    // below it: the frame time has settled after the loading.
    if (limit > mLastDelta && delta >= mLastDelta) manager->nextState();
    mLastDelta = delta;
}

void cInitFlowStateBase::exit(cFlowStateManager*) { setFlowInputActive(true); }
