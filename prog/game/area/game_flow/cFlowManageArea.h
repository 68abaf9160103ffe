#pragma once
// cFlowManageArea: an area that runs its work as flow states. It embeds a
// cFlowStateManager and forwards the area operations to it: load builds the
// states once the area's own data is ready, begin starts the flow, move
// updates the current state (unless the flow has ended or the main object is
// paused without a step) and then looks for an invitation to take, unload
// destroys the states. Concrete areas set their state table in their
// constructors and name their parent area (getParentArea).
#include "engine/scene/cArea.h"
#include "prog/game/area/game_flow/cFlowStateManager.h"

class cFlowManageArea : public cArea {
    KZ_DTI_DECLARE(cFlowManageArea)
public:
    cFlowManageArea();
    ~cFlowManageArea() override;

    void createProperty(KzPropertyList* list) override;

    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;
    // Once a frame after the flow's update: starts the invited-lobby guide
    // when the area takes invitations (mInviteGuideState 0) and one waits.
    virtual void checkInviteGuide();

    cFlowStateManager& getStateManager() { return mStateManager; }

    cFlowStateManager mStateManager;
    // -1: takes no invitations; 0: takes one; 1: the guide was started.
    s32 mInviteGuideState = -1;
};
