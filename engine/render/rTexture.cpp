#include "engine/render/rTexture.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rTexture, cResource, 0, 0);

rTexture::rTexture() { setAttr(0x1010); }

rTexture::~rTexture() { unload(); }

void rTexture::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_CLASSREF, &rTexture::getTextureObject, nullptr>("mpTexture", P::ATTR_NOSAVE, this));
    if (mpTexture) mpTexture->createProperty(list);
}

void rTexture::unload() {
    if (mpTexture) mpTexture->release();
    mpTexture = nullptr;
}

void rTexture::setTexture(nDraw::Texture* texture) {
    if (mpTexture) mpTexture->release();
    mpTexture = texture;
}

void rTexture::setSize(u32 width, u32 height, u32 depth) {
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    mInverseWidth = width ? 1.0f / static_cast<f32>(width) : 0.0f;
    mInverseHeight = height ? 1.0f / static_cast<f32>(height) : 0.0f;
}
