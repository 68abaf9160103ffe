#include "engine/scene/uToneMapControl.h"

#include "engine/scene/sScene.h"

KZ_DTI_DEFINE(uToneMapControl, cUnit, 0, 0);

uToneMapControl::uToneMapControl() {
    if (sScene* scene = sScene::getInstance()) scene->addObject(this);
}

uToneMapControl::~uToneMapControl() {
    if (sScene* scene = sScene::getInstance()) scene->removeObject(this);
}

void uToneMapControl::getSceneKind(u32* kind, u32* order) {
    *kind = sScene::KIND_TONE_MAP;
    *order = 0;
}

// What a control records is the tone map's business.
void uToneMapControl::setupEnvironment(cDraw* draw) { (void)draw; }
