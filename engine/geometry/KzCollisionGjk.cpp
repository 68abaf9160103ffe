#include "engine/geometry/KzCollisionGjk.h"

KZ_DTI_DEFINE(KzCollisionGjk, KzObject, 0, 0);
