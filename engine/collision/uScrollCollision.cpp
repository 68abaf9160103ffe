#include "engine/collision/uScrollCollision.h"

KZ_DTI_DEFINE_NO_FACTORY(uScrollCollision, cUnit, 0, 1);
