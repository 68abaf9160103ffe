#pragma once
// cStateMachineBase: a small state machine embedded in its owner. States
// derive from cStateMachineBase::StateBase and are registered under integer
// ids; the machine owns them until deleteStates. changeState leaves the
// current state (its exit when the transition time is 0 or less) and enters
// the new one; a new state whose enter answers false is taken back off and
// the previous state is current again (not entered again).
//
//   machine.registerState(0, new Closed(this));
//   machine.changeStateById(0, 0.0f);
//   ... each frame: machine.update();   // state time += the frame's delta
#include <map>
#include <vector>

#include "engine/core/KzObject.h"

class cStateMachineBase {
public:
    class StateBase : public KzObject {
        KZ_DTI_DECLARE(StateBase)
    public:
        StateBase() = default;
        ~StateBase() override = default;

        // An event offered by handleEvent; true when consumed.
        virtual bool onEvent(uintptr_t a, uintptr_t b, uintptr_t c) { return false; }
        virtual void update() {}
        // False refuses to become current.
        virtual bool enter() { return false; }
        virtual void exit() {}
        virtual s32 getId() const { return mId; }

        // The same change on this state's machine.
        StateBase* changeState(s32 id, f32 transition);

        cStateMachineBase* getMachine() const { return mpMachine; }
        f32 getTime() const { return mTime; }
        f32 getWeight() const { return mWeight; }
        // The main object's frame counter when the time last advanced.
        u32 getFrameStamp() const { return mFrameStamp; }
        StateBase* getPrevious() const { return mpPrevious; }
        StateBase* getNext() const { return mpNext; }
        bool mSuspended = false;

    private:
        friend class cStateMachineBase;
        u32 mOwner = 0;
        cStateMachineBase* mpMachine = nullptr;
        s32 mId = 0;
        f32 mTime = 0.0f;
        f32 mWeight = 0.0f;
        u32 mFrameStamp = 0;
        StateBase* mpPrevious = nullptr;
        StateBase* mpNext = nullptr;
    };

    cStateMachineBase() = default;
    virtual ~cStateMachineBase() = default;
    cStateMachineBase(const cStateMachineBase&) = delete;
    cStateMachineBase& operator=(const cStateMachineBase&) = delete;

    // The machine takes the state (a state already under the id is deleted).
    void registerState(s32 id, StateBase* state);
    void setOwner(u32 owner) { mOwner = owner; }
    // The registered state (its id field set), or null.
    StateBase* findState(s32 id);
    // The state made current, or null (no change, refused, or null given).
    StateBase* changeState(StateBase* state, f32 transition);
    StateBase* changeStateById(s32 id, f32 transition);
    StateBase* getCurrent() const { return mActive.empty() ? nullptr : mActive.front(); }
    // Adds the frame's delta to the elapsed time, then steps each active
    // state that is not suspended: its time advances by the delta once per
    // main frame (by the main object's frame counter; every update counts as
    // a frame while no main object runs), and its update is called.
    void update();
    // Offers an event to the active states; true when one consumed it.
    virtual bool handleEvent(uintptr_t a, uintptr_t b);
    void deleteStates();
    f32 getElapsed() const { return mElapsed; }

private:
    std::map<s32, StateBase*> mStates;
    u32 mOwner = 0;
    f32 mElapsed = 0.0f;
    std::vector<StateBase*> mActive;
    bool mChanged = false;
};
