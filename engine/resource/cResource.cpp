#include "engine/resource/cResource.h"

#include <atomic>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"

// The heap set-up places "cResource" and its descendants in the RESOURCE heap.
KZ_DTI_DEFINE_NO_FACTORY(cResource, KzObject, 0, 0);

cResource::cResource() = default;

cResource::~cResource() { mMarker = 0; }

void cResource::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    const u16 nosave = KzProperty::ATTR_NOSAVE;
    list->add(KzProperty::field("mID", KzProperty::TYPE_U64, nosave, this, &mID));
    list->add(KzProperty::field("mRefCount", KzProperty::TYPE_S32, nosave, this, &mRefCount));
    list->add(KzProperty::field("mSize", KzProperty::TYPE_U32, nosave, this, &mSize));
    list->add(KzProperty::field("mAttr", KzProperty::TYPE_U32, nosave, this, &mAttr));
}

const char* cResource::getExtension() { return ""; }

bool cResource::load(KzStream*) { return false; }

bool cResource::save(KzStream*) { return false; }

void cResource::unload() {}

void cResource::addRef() {
    std::atomic_ref<s32> count(mRefCount);
    // Raising a count that is already gone means a pointer was used after
    // its last release.
    KZ_ASSERT_MSG(count.load() > 0, "cResource::addRef on a released resource (%p)", static_cast<void*>(this));
    count.fetch_add(1);
}

void cResource::release() {
    std::atomic_ref<s32> count(mRefCount);
    if (count.fetch_sub(1) == 1) delete this;
}
