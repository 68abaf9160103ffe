#include "engine/scene/uShadowRegion.h"

#include "engine/core/KzPropertyList.h"
#include "engine/scene/sScene.h"

KZ_DTI_DEFINE_NO_FACTORY(uShadowRegion, uCoord, 0, 0);

uShadowRegion::uShadowRegion() {
    if (sScene* scene = sScene::getInstance()) scene->addObject(this);
}

uShadowRegion::~uShadowRegion() {
    if (sScene* scene = sScene::getInstance()) scene->removeObject(this);
}

void uShadowRegion::createProperty(KzPropertyList* list) {
    uCoord::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mShadowGroup", 0, this, &mShadowGroup));
    list->add(P::field("mIntensity", 0, this, &mIntensity));
}

void uShadowRegion::getSceneKind(u32* kind, u32* order) {
    *kind = sScene::KIND_SHADOW_REGION;
    *order = 0;
}

bool uShadowRegion::getBoundingSphere(KzVector3* sphere) {
    *sphere = mBounds.pos;
    return true;
}

f32 uShadowRegion::getIntensity(const KzSphere& sphere) {
    (void)sphere;
    return 0.0f;
}
