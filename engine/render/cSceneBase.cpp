#include "engine/render/cSceneBase.h"

KZ_DTI_DEFINE_NO_FACTORY(cSceneBase, cSystem, 0, 0);

cSceneBase* cSceneBase::spInstance = nullptr;

cSceneBase::cSceneBase() { spInstance = this; }

cSceneBase::~cSceneBase() {
    if (spInstance == this) spInstance = nullptr;
}

void cSceneBase::clearPaletteWrites() {}
void cSceneBase::beginPaletteFrame() {}
void cSceneBase::endPaletteFrame() {}
