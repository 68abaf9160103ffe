#pragma once
// cAIObject: the root of the AI engine's runtime objects (services, tasks,
// job steps, packets). It adds nothing to KzObject but a place in the class
// tree that tools list the AI classes under.
#include "engine/core/KzObject.h"

class cAIObject : public KzObject {
    KZ_DTI_DECLARE(cAIObject)
public:
    cAIObject() = default;
    ~cAIObject() override = default;
};
