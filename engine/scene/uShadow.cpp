#include "engine/scene/uShadow.h"

#include "engine/core/KzPropertyList.h"
#include "engine/scene/sScene.h"

KZ_DTI_DEFINE_NO_FACTORY(uShadow, cUnit, 0, 0);

uShadow::uShadow() {
    mDrawMode = 1;
    if (sScene* scene = sScene::getInstance()) scene->addObject(this);
}

uShadow::~uShadow() {
    if (sScene* scene = sScene::getInstance()) scene->removeObject(this);
}

void uShadow::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Common"));
    list->add(P::field("mShadowGroup", 0, this, &mShadowGroup));
    list->add(P::field("mMappedToLight", 0, this, &mMappedToLight));
    list->add(P::groupEnd());
}

void uShadow::getSceneKind(u32* kind, u32* order) {
    *kind = sScene::KIND_SHADOW;
    *order = 0;
}

bool uShadow::overlapsSphere(const KzSphere& sphere) {
    (void)sphere;
    return true;
}

// What a binding writes is the shadow kinds' business.
u32 uShadow::bindReceiver(cDraw* draw, u32 lightView, u32 limitRange) {
    (void)draw, (void)lightView, (void)limitRange;
    return 0;
}

void uShadow::bindReceiverSlot(cDraw* draw, u32 slot) { (void)draw, (void)slot; }

void uShadow::clearReceiverSlot(cDraw* draw, u32 slot) { (void)draw, (void)slot; }
