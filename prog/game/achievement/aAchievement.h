#pragma once
// aAchievement: the first area of every run, above the in-game area. It
// connects the achievement system to the network, waits until the store's
// statistics request is under way and the network has synchronised, and
// goes on to the logo area. One step a frame:
//   1        the statistics request: still waiting (1), under way or received
//   2, 3     on to 8
//   8        asks for the synchronisation
//   4        waits for it (without an achievement system or network object
//            there is nothing to wait for, and the start goes on)
//   5 6 7 9 10  one frame each
//   11       asks for the logo area every frame until the switch
#include "prog/game/area/game_flow/cFlowManageArea.h"

class aAchievement : public cFlowManageArea {
    KZ_DTI_DECLARE(aAchievement)
public:
    aAchievement() = default;

    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    s32 getStep() const { return mStep; }

private:
    s32 mStep = 0;
};
