#pragma once
// aSceneResult: between two scenes of a campaign episode, the scene's result
// screen with the choice to go on, to save first or to leave to the title.
// The episode flow stores the next scene's area (setNextArea) before asking
// for it.
//
//   0 Init -> 1 SceneResult -> 2 Save (choice 2) -> 3 Final; 4 Process is
//   never current (it owns the cameras).
#include "prog/game/area/game_flow/cFlowManageArea.h"

class cUnit;

class aSceneResult : public cFlowManageArea {
    KZ_DTI_DECLARE(aSceneResult)
public:
    enum : s32 { STATE_INIT = 0, STATE_SCENE_RESULT, STATE_SAVE, STATE_FINAL, STATE_PROCESS, STATE_NUM };
    static constexpr s32 LOAD_DONE = 5;

    aSceneResult();

    bool load() override;
    void begin() override;
    void unload() override;
    KzDTI* getParentArea() override;

    // Stores the area after the result; null stops the program ("nextArea").
    static void setNextArea(KzDTI* area);
    static KzDTI* getNextArea() { return spNextArea; }

    s32 getLoadStep() const { return mLoadStep; }

private:
    static inline KzDTI* spNextArea = nullptr;
    s32 mLoadStep = 1;
};

class cSceneResultStateParam : public cFlowStateParam {
    KZ_DTI_DECLARE(cSceneResultStateParam)
public:
    ~cSceneResultStateParam() override;
    cUnit* mpUnit = nullptr;
    KzDTI* mpNextArea = nullptr;
};

class cSceneResultInitState : public cInitFlowStateBase {
    KZ_DTI_DECLARE(cSceneResultInitState)
};

class cSceneResultSceneResultState : public cFlowStateBase {
    KZ_DTI_DECLARE(cSceneResultSceneResultState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    s32 mStep = 0;
};

class cSceneResultSaveState : public cFlowStateBase {
    KZ_DTI_DECLARE(cSceneResultSaveState)
public:
    static constexpr s32 SETTLE_FRAMES = 150;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    s32 mStep = 0;
    f32 mLastFrameTime = 0.0f;
    s32 mSettleCounter = 0;
};

class cSceneResultFinalState : public cFlowStateBase {
    KZ_DTI_DECLARE(cSceneResultFinalState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    bool mbDone = false;
};

class cSceneResultProcessState : public cFlowStateBase {
    KZ_DTI_DECLARE(cSceneResultProcessState)
public:
    void onStart(cFlowStateManager* manager) override;
};

// The settle step of a save screen: true once the frame time has settled
// after the loading (the limit above the last frame time and the frame not
// shorter than it) or the counter, falling once a frame that has not, runs
// out. The last frame time becomes this frame's.
bool settleSaveScreen(f32* lastFrameTime, s32* counter, f32 delta, f32 limit);
