#pragma once
// cFlowStateManager: runs the flow states of one flow area. The area's
// constructor hands it a table of state classes (setStateTable) and, where
// the states share data, the class of their parameter (setParamDTI). The
// area then forwards its operations: create once loaded (builds the states
// and the parameter), start (every onStart, then state 0 is entered),
// update every frame (the current state's update) and destroy on unload.
//
//   static KzDTI* const kStates[] = {&cMyInit::DTI, &cMyMain::DTI};
//   mStateManager.setStateTable(kStates, 2);
//
// Every operation but the state changes does nothing while the manager has
// no owning area. A table entry that cannot be made, or that is no flow
// state, leaves the manager without states: the area stays silent.
#include "prog/game/area/game_flow/cFlowStateBase.h"

class cFlowManageArea;

class cFlowStateManager : public KzObject_Game<KzMemoryAllocator::AREA> {
    KZ_DTI_DECLARE(cFlowStateManager)
public:
    cFlowStateManager();
    ~cFlowStateManager() override;
    cFlowStateManager(const cFlowStateManager&) = delete;
    cFlowStateManager& operator=(const cFlowStateManager&) = delete;

    void createProperty(KzPropertyList* list) override;

    virtual void create();
    virtual void start();
    virtual void update();
    virtual void destroy();

    void setOwner(cFlowManageArea* owner) { mpOwner = owner; }
    cFlowManageArea* getOwner() const { return mpOwner; }
    // Takes effect at the next create; states already built stay.
    void setStateTable(KzDTI* const* table, u32 count) {
        mpStateTable = table;
        mStateTableNum = count;
    }
    void setParamDTI(KzDTI* dti) { mpParamDTI = dti; }

    // Makes the state at `index` current: the old one exits (unless it is
    // the same index), the new one enters. Refused while the current state
    // is locked; an index outside the states stops the program.
    void changeState(s32 index);
    // The next state, or the end of the flow after the last one.
    void nextState();

    cFlowStateBase* getState(s32 index) const;
    cFlowStateBase* getActiveState() const;
    cFlowStateBase* getArrayState(u32 index) const;
    cFlowStateParam* getParam() const { return mpParam; }
    u32 getStateNum() const { return mStateNum; }
    s32 getStateNo() const { return mStateNo; }
    s32 getPrevStateNo() const { return mPrevStateNo; }
    bool isEnd() const { return mbEnd; }

private:
    void deleteStates(cFlowStateBase** states, u32 count);
    KzObject* activeStateObject() const { return getActiveState(); }
    KzObject* paramObject() const { return mpParam; }
    KzObject* arrayStateObject(u32 index) const { return getArrayState(index); }
    void ignoreObject(KzObject*, u32) {}
    void ignoreCount(u32) {}
    void ignoreSingle(KzObject*) {}
    u32 stateCount() const { return mStateNum; }

    cFlowManageArea* mpOwner = nullptr;
    KzDTI* const* mpStateTable;
    u32 mStateTableNum = 1;
    s32 mStartIndex = 0;
    KzDTI* mpParamDTI = nullptr;
    cFlowStateBase** mpStates = nullptr;
    u32 mStateNum = 0;
    s32 mStateNo = 0;
    s32 mPrevStateNo = 0;
    cFlowStateParam* mpParam = nullptr;
    bool mbEnd = false;
};
