#include "engine/scene/uLight.h"

#include "engine/core/KzPropertyList.h"
#include "engine/render/rTexture.h"
#include "engine/scene/sScene.h"

KZ_DTI_DEFINE_NO_FACTORY(uLight, cUnit, 0, 0);
KZ_DTI_DEFINE(uInfiniteLight, uLight, 0, 0);
KZ_DTI_DEFINE(uAmbientLight, uLight, 0, 0);
KZ_DTI_DEFINE(uHemiSphereLight, uLight, 0, 0);
KZ_DTI_DEFINE(uBackLight, uLight, 0, 0);

uLight::uLight() : mLightFlags(127u << LIGHT_PRIORITY_SHIFT) {
    mDrawMode = 0;
    if (sScene* scene = sScene::getInstance()) scene->addObject(this);
}

uLight::~uLight() {
    if (sScene* scene = sScene::getInstance()) {
        scene->removeFromTree(&mSceneEntry);
        scene->removeObject(this);
    }
}

void uLight::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Light", 0x0006));
    list->add(P::field("mGroup", 0x0800, this, &mGroup));
    list->add(P::accessor<P::TYPE_U32, &uLight::getAttrProperty, &uLight::setAttrProperty>("mAttr", P::ATTR_ACCESSOR,
                                                                                            this));
    list->add(P::accessor<P::TYPE_U32, &uLight::getPriorityProperty, &uLight::setPriorityProperty>(
        "mPriority", P::ATTR_ACCESSOR, this));
    list->add(P::field("mColor", 0, this, &mColor));
    list->add(P::groupEnd());
}

void uLight::getSceneKind(u32* kind, u32* order) {
    *kind = isLocal() ? sScene::KIND_LOCAL_LIGHT : sScene::KIND_LIGHT;
    *order = 255 - (getPriority() & 0xFF);
}

bool uLight::calcSH(cDraw* draw, const KzSphere& sphere, f32* sh) {
    (void)draw, (void)sphere, (void)sh;
    return false;
}

// The slot's objects and constants are the light kinds' to write.
void uLight::setShaderConstants(cDraw* draw, u32 slot) { (void)draw, (void)slot; }

uInfiniteLight::uInfiniteLight() { setKindCode(KIND_INFINITE); }

uAmbientLight::uAmbientLight() { setKindCode(KIND_AMBIENT); }

uAmbientLight::~uAmbientLight() { setEnvCubeTexture(nullptr); }

void uAmbientLight::getSceneKind(u32* kind, u32* order) {
    *kind = sScene::KIND_AMBIENT;
    *order = 255 - (getPriority() & 0xFF);
}

void uAmbientLight::setEnvCubeTexture(rTexture* texture) {
    if (texture == mpEnvCubeTexture) return;
    if (mpEnvCubeTexture) mpEnvCubeTexture->release();
    mpEnvCubeTexture = texture;
    if (texture) texture->addRef();
}

uHemiSphereLight::uHemiSphereLight() { setAttr(LIGHT_SH); }

uBackLight::uBackLight() { setAttr(LIGHT_SH); }
