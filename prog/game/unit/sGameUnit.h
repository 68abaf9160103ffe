#pragma once
// sGameUnit: the game's unit system. 35 move lines with the game's names,
// the game's user-group names, the "Player" line serial, and setupUnit,
// which initialises a unit at once before it goes on its real line.
#include "engine/unit/sUnit.h"

class sGameUnit : public sUnit {
    KZ_DTI_DECLARE(sGameUnit)
public:
    enum : u32 {
        LINE_PLAYER = 10,
        LINE_SETUP = 33,
        LINE_NUM = 35,
    };

    sGameUnit();
    ~sGameUnit() override;

    const char* getLineName(u32 n) override;
    const char* getGroupName(u32 n) override;

    // Runs the unit's init now (line 33, with Move held off), then takes it
    // off the line again. Nothing for null or for a unit already on a line.
    void setupUnit(cUnit* unit);
};

// The game's names of its move lines and unit groups by number: "Undefined"
// past the last line (35) or group (27); the engine's own groups 0-15 have
// the empty name here (the unit system's menus show the engine's names).
const char* getMoveLineName(u32 line);
const char* getUnitGroupName(u32 group);
