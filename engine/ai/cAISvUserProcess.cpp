#include "engine/ai/cAISvUserProcess.h"

KZ_DTI_DEFINE(cAISvUserProcess, cAIService, 0, 0);
