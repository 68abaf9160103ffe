#pragma once
// The flow states of an area that runs a fixed sequence of small steps
// (title, logo, relays, cuts, results...). A flow area (cFlowManageArea)
// embeds a cFlowStateManager; the manager builds one state object per entry
// of the area's state table and calls the current state every frame. A state
// leaves by asking the manager for another index (changeState) or for the
// next one (nextState).
//
//   class cMyInit : public cInitFlowStateBase { ... };   // waits for loading
//   class cMyMain : public cFlowStateBase {
//       void update(cFlowStateManager* m) override { if (done()) m->nextState(); }
//   };
#include "engine/core/KzObject.h"

class cFlowStateManager;

class cFlowStateBase : public KzObject_Game<KzMemoryAllocator::AREA> {
    KZ_DTI_DECLARE(cFlowStateBase)
public:
    cFlowStateBase() = default;
    ~cFlowStateBase() override = default;

    // Once, after every state of the table was built.
    virtual void onCreate(cFlowStateManager* manager) {}
    // Once, when the area starts, before the first state is entered.
    virtual void onStart(cFlowStateManager* manager) {}
    // On becoming the current state (again, when asked for the current index).
    virtual void enter(cFlowStateManager* manager) {}
    // Every frame while current.
    virtual void update(cFlowStateManager* manager) {}
    // On leaving for another index; the manager already names the new state.
    virtual void exit(cFlowStateManager* manager) {}
    // Once, before the manager deletes its states.
    virtual void onDestroy(cFlowStateManager* manager) {}

    // While the current state holds it, the manager refuses every change.
    bool mbLocked = false;
};

// The first state of most flows: input off until the area has loaded and
// started and the frame time has settled, then on to the next state.
class cInitFlowStateBase : public cFlowStateBase {
    KZ_DTI_DECLARE(cInitFlowStateBase)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;

    f32 mLastDelta = 0.0f;
};

// The state of an area without a table of its own: it never ends.
class cDummyFlowState : public cFlowStateBase {
    KZ_DTI_DECLARE(cDummyFlowState)
};

// Base of the data a flow's states share; the manager owns the one instance.
class cFlowStateParam : public KzObject_Game<KzMemoryAllocator::AREA> {
    KZ_DTI_DECLARE(cFlowStateParam)
};
