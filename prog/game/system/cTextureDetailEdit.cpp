#include "prog/game/system/cTextureDetailEdit.h"

#include "prog/game/system/rTextureDetailEdit.h"

KZ_DTI_DEFINE(cTextureDetailEdit, KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0);

cTextureDetailEdit::~cTextureDetailEdit() { setResource(nullptr); }

bool cTextureDetailEdit::setResource(rTextureDetailEdit* resource) {
    // The new one is held before the old one goes, so handing over the same
    // resource again keeps it alive.
    if (resource) resource->addRef();
    if (mpResource) mpResource->release();
    mpResource = resource;
    return true;
}

s32 cTextureDetailEdit::getDetail(const char* path) const { return mpResource ? mpResource->getDetail(path) : -1; }
