#pragma once
// The resource binding every constraint kind shares: a resource of a foreign
// class is ignored; the one already bound changes nothing; otherwise the old
// one is released and the new one held with one reference. Answers true
// when the unit must copy the new resource's settings (a non-null resource
// was bound); the caller then runs uConstraint::applyResource for mPri/mID.
#include "engine/core/KzDTI.h"
#include "engine/resource/cResource.h"

template <class R>
bool cnsBindResource(R*& slot, cResource* resource) {
    if (resource && !resource->isKindOf(R::DTI)) return false;
    if (resource == slot) return false;
    if (slot) slot->release();
    slot = static_cast<R*>(resource);
    if (!slot) return false;
    slot->addRef();
    return true;
}

// Releases the held resource (destruction).
template <class R>
void cnsReleaseResource(R*& slot) {
    if (slot) slot->release();
    slot = nullptr;
}
