#pragma once
// The six flow states of an episode area: Init waits for the opening cut
// stacked above, Start for the cut's own start (Cut flags 0 and 1), Main
// plays the scene until it is cleared (Episode flag 2), End picks the next
// area, Final asks for it (through the end demos when demos wait), and
// Process sets the scene's flags up and down.
#include "prog/game/area/game_flow/cFlowStateBase.h"

namespace cEpisodeFlowStates {
enum : s32 { STATE_INIT = 0, STATE_START, STATE_MAIN, STATE_END, STATE_FINAL, STATE_PROCESS, STATE_NUM };
}

class cEpisodeFlowStateParam : public cFlowStateParam {
    KZ_DTI_DECLARE(cEpisodeFlowStateParam)
public:
    KzDTI* mpNextArea = nullptr;
};

class cEpisodeInitState : public cInitFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeInitState)
public:
    // Every move line stands still while the scene loads, but this one.
    static constexpr u32 RUNNING_LINE = 29;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;
};

class cEpisodeStartState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeStartState)
public:
    void createProperty(KzPropertyList* list) override;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;
    s32 mBranch = 0;
};

class cEpisodeMainState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeMainState)
public:
    void createProperty(KzPropertyList* list) override;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    s32 mBranch = 0;
};

class cEpisodeEndState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndState)
public:
    void enter(cFlowStateManager* manager) override;

    // The campaign's next area after scene `sceneId` was cleared, before the
    // scene result: the area, and whether the result is shown first.
    // `jumpArea` is the area the filled jump names.
    struct Next {
        KzDTI* area;
        bool result;
    };
    static Next chooseCampaignNext(u32 sceneId, KzDTI* jumpArea);
};

class cEpisodeFinalState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeFinalState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    bool mbDone = false;
};

class cEpisodeProcessState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeProcessState)
public:
    cEpisodeProcessState();
    ~cEpisodeProcessState() override;
    void onDestroy(cFlowStateManager* manager) override;
};
