#include "engine/collision/cSbcHeightField.h"

#include "engine/collision/rCollisionHeightField.h"

KZ_DTI_DEFINE_NAMED(sCollision::cSbcHeightField, "sCollision::cSbcHeightField", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcHeightField::cHeightField, "sCollision::cSbcHeightField::cHeightField", KzObject,
                    0, 0, true);

sCollision::cSbcHeightField::cHeightField::~cHeightField() { setResource(nullptr); }

void sCollision::cSbcHeightField::cHeightField::setResource(rCollisionHeightField* resource) {
    if (resource) resource->addRef();
    if (mpResource) mpResource->release();
    mpResource = resource;
}

sCollision::cSbcHeightField::cSbcHeightField() { mArray.mAutoDelete = true; }

sCollision::cSbcHeightField::~cSbcHeightField() { clear(); }

u32 sCollision::cSbcHeightField::add(rCollisionHeightField* resource) {
    auto* entry = new cHeightField();
    entry->setResource(resource);
    return mArray.add(entry);
}

void sCollision::cSbcHeightField::clear() { mArray.clear(true); }
