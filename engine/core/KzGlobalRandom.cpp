#include "engine/core/KzGlobalRandom.h"

KzRandom& kzGlobalRandom() {
    static KzRandom global;
    return global;
}
