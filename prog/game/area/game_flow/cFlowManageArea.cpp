#include "prog/game/area/game_flow/cFlowManageArea.h"

#include "engine/app/sMain.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cFlowManageArea, cArea, 0, KzDTI::FLAG_ABSTRACT);

cFlowManageArea::cFlowManageArea() { mStateManager.setOwner(this); }

cFlowManageArea::~cFlowManageArea() = default;

void cFlowManageArea::createProperty(KzPropertyList* list) {
    cArea::createProperty(list);
    list->add(KzProperty::objectField("mStateManager", 0, this, &mStateManager, &cFlowStateManager::DTI));
}

bool cFlowManageArea::load() {
    if (!cArea::load()) return false;
    mStateManager.create();
    return true;
}

void cFlowManageArea::begin() { mStateManager.start(); }

void cFlowManageArea::move() {
    // An ended flow neither updates nor takes invitations; the area waits
    // on the stack for the jump its states asked for.
    if (mStateManager.isEnd()) return;
    if (const sMain* main = sMain::getInstance(); main && main->isPaused()) return;
    mStateManager.update();
    checkInviteGuide();
}

void cFlowManageArea::unload() {
    mStateManager.destroy();
    cArea::unload();
}

void cFlowManageArea::checkInviteGuide() {
    // A scripted-event system that is still loading, an area that takes no
    // invitation and one that took it already all leave the guide alone.
    // The guide manager that would hold a waiting invitation is not part of
    // the program yet, so no guide is ever ready to start.
    if (mInviteGuideState != 0) return;
}
