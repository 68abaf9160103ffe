#include "engine/ai/cAIObject.h"

#include <cstring>

KZ_DTI_DEFINE(cAIObject, KzObject, 0, 0);
KZ_DTI_DEFINE(cAIResource, KzObject, 0, 0);
KZ_DTI_DEFINE(cAICopiableParameter, cAIResource, 0, 0);

void cAICopiableParameter::copyFrom(const cAICopiableParameter* other) {
    if (!other || other == this) return;
    KzDTI* dti = other->getDTI();
    if (dti != getDTI()) return;
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(other), dti->getSize());
}
