#pragma once
// The roots of the AI engine's classes: cAIObject for runtime objects
// (services, tasks, job steps, containers, packets), cAIResource for data
// records read from files or made by tools, and cAICopiableParameter for the
// parameter records of state-machine actions.
#include "engine/core/KzObject.h"

class cAIObject : public KzObject {
    KZ_DTI_DECLARE(cAIObject)
public:
    cAIObject() = default;
    ~cAIObject() override = default;
};

class cAIResource : public KzObject {
    KZ_DTI_DECLARE(cAIResource)
public:
    cAIResource() = default;
    ~cAIResource() override = default;
};

class cAICopiableParameter : public cAIResource {
    KZ_DTI_DECLARE(cAICopiableParameter)
public:
    // Copies `other`'s whole image when it is of this very class; from any
    // other class nothing is copied (a larger one would overrun this object).
    // A parameter class whose fields own references overrides it.
    virtual void copyFrom(const cAICopiableParameter* other);
};
