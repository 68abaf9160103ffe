#include "engine/render/cSceneBase.h"

KZ_DTI_DEFINE_NO_FACTORY(cSceneBase, cSystem, 0, 0);

cSceneBase* cSceneBase::spInstance = nullptr;

cSceneBase::cSceneBase() {
    spInstance = this;
    createPalette();
    createBuiltins();
}

cSceneBase::~cSceneBase() {
    releasePalette();
    releaseBuiltins();
    if (spInstance == this) spInstance = nullptr;
}

s32 cSceneBase::getTextureDetail(const char*) { return mTextureDetail; }

s32 cSceneBase::getTextureMipLimit(const char*) { return mTextureMipLimit; }
