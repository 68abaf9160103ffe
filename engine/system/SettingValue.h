#pragma once
// One row of an enumeration setting's value table: the text stored in
// config.ini and the value it stands for. A table ends with a null name.
// Systems below the application build their tables from it, and the
// application's settings items read them through the same type.
#include "engine/core/KzTypes.h"

struct SettingValue {
    const char* name;
    s32 value;
};
