#include "engine/zone/cZoneContents.h"

#include <cstring>

#include "engine/collision/nCollisionCopy.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cZoneContents, KzObject, 0, 0);

namespace {

// Shown to the tools as a name but kept out of their adjustable tables.
constexpr u16 kZoneContentsNameAttributes = 0x2000;

void zoneContentsSetText(KzString& field, const char* text) {
    if (std::strcmp(field.c_str(), text != nullptr ? text : "") != 0) field.set(text);
}

}  // namespace

void cZoneContents::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::pageBegin("SystemPageUI", 0x0002));
    list->add(P::group("Name Info", 0x0006));
    list->add(P::field("mName", kZoneContentsNameAttributes, this, &mName));
    list->add(P::field("mCategoryName", kZoneContentsNameAttributes, this, &mCategoryName));
    list->add(P::field("Use", 0, this, &mUse));
    list->add(P::groupEnd());
    list->add(P::field("Native", P::ATTR_READONLY, this, &mNative));
    list->add(P::pageEnd());
}

void cZoneContents::createEditProperty(KzPropertyList* list) { createProperty(list); }

void cZoneContents::copyProperties(KzObject* other) { nCollision::copyObject(other, this, false, 0); }

bool cZoneContents::copyFrom(const cZoneContents* other) {
    if (other == nullptr) return false;
    zoneContentsSetText(mName, other->mName.c_str());
    zoneContentsSetText(mCategoryName, other->mCategoryName.c_str());
    mUse = other->mUse;
    return false;
}

void cZoneContents::assign(cZoneContents* other) {
    if (copyFrom(other)) return;
    if (other != nullptr) copyProperties(other);
    mNative = false;
}

void cZoneContents::setName(const char* name) { zoneContentsSetText(mName, name); }

void cZoneContents::setCategory(const char* category) {
    mName.set("");
    zoneContentsSetText(mCategoryName, category);
}
