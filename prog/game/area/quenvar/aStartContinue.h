#pragma once
// aStartContinue: the continue relay. Its requester (the cut flow) switches
// Common flag 3 on, says which kind of checkpoint continue it wants and asks
// for this area; the area starts that continue from the checkpoint as soon
// as the checkpoint system and the save manager are there and the save
// manager is idle. A continue that cannot start is tried again next frame.
#include "prog/game/area/game_flow/cFlowManageArea.h"

class aStartContinue : public cFlowManageArea {
    KZ_DTI_DECLARE(aStartContinue)
public:
    void move() override;
    KzDTI* getParentArea() override;

    // The kind of continue the next aStartContinue starts (the extended
    // restart when true).
    static void setContinueKind(bool extended) { sExtended = extended; }
    static bool getContinueKind() { return sExtended; }

    bool isStarted() const { return mbStarted; }

private:
    static inline bool sExtended = false;
    bool mbStarted = false;
};
