#include "engine/ai/cAIObject.h"

KZ_DTI_DEFINE(cAIObject, KzObject, 0, 0);
