#include "engine/scene/uFog.h"

#include "engine/core/KzPropertyList.h"
#include "engine/scene/sScene.h"

KZ_DTI_DEFINE_NO_FACTORY(uFog, cUnit, 0, 0);
KZ_DTI_DEFINE(uHeightFog, uFog, 0, 0);

uFog::uFog() {
    mDrawMode = 1;
    if (sScene* scene = sScene::getInstance()) scene->addObject(this);
}

uFog::~uFog() {
    if (sScene* scene = sScene::getInstance()) scene->removeObject(this);
}

void uFog::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mEnvironmentKind", 0, this, &mEnvironmentKind));
}

void uFog::getSceneKind(u32* kind, u32* order) {
    *kind = sScene::KIND_FOG;
    *order = 0;
}

// What a fog records is the fog kinds' business.
void uFog::bindEnvironment(cDraw* draw) { (void)draw; }

void uHeightFog::createProperty(KzPropertyList* list) {
    uFog::createProperty(list);
    using P = KzProperty;
    list->add(P::group("HeightFog"));
    list->add(P::field("mHeightMin", 0, this, &mHeightMin));
    list->add(P::field("mHeightMax", 0, this, &mHeightMax));
    list->add(P::groupEnd());
}
