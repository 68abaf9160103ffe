#pragma once
// Tells bullet and shell classes from the other weapon classes by class id.
#include "engine/core/KzTypes.h"

// True for the bullet class (and any id of the form 0x8?05?E00), the shell
// and turret-bullet classes and the turret fire line.
bool isBulletClassId(u32 classId);
