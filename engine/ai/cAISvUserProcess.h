#pragma once
// cAISvUserProcess: the service under which game code registers its named
// callbacks; sAI registers it as "UserProcess" when it is built.
#include "engine/ai/cAIService.h"

class cAISvUserProcess : public cAIService {
    KZ_DTI_DECLARE(cAISvUserProcess)
};
