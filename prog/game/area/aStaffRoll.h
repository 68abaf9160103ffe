#pragma once
// aStaffRoll: the closing sequence after the campaign is completed, above
// the in-game area: a short pause, the mission pause, the credits, the
// closing demo, the total result and the way back to the title.
//
//   0 Init -> 1 Main (2 s) -> 2 Mission (1 s or a button) -> 4 Gui (credits)
//   -> 5 Demo -> 6 TotalResult -> 3 Final (title)
//
// Entries 7 and 8 stay in the table so that the indices keep their meaning;
// no state leads to them and they do nothing.
#include "prog/game/area/game_flow/cFlowManageArea.h"

class cUnit;

class aStaffRoll : public cFlowManageArea {
    KZ_DTI_DECLARE(aStaffRoll)
public:
    enum : s32 {
        STATE_INIT = 0,
        STATE_MAIN,
        STATE_MISSION,
        STATE_FINAL,
        STATE_GUI,
        STATE_DEMO,
        STATE_TOTAL_RESULT,
        STATE_SAVE_FLOW,
        STATE_PROCESS,
        STATE_NUM
    };
    static constexpr const char* CREDIT_ARCHIVE = "archive\\id_gqr\\22_viewer\\credit";
    static constexpr const char* CLOSING_DEMO = "c2_099_0";
    static constexpr s32 CLOSING_DEMO_STREAM = 88;

    aStaffRoll();
    ~aStaffRoll() override;

    void begin() override;
    void unload() override;
    KzDTI* getParentArea() override;

    // The GUI language setting 2 as it was when the area was made.
    s32 getSavedLanguage() const { return mSavedLanguage; }

private:
    s32 mSavedLanguage = 1;
};

class cStaffRollFlowStateParam : public cFlowStateParam {
    KZ_DTI_DECLARE(cStaffRollFlowStateParam)
public:
    ~cStaffRollFlowStateParam() override;
    cUnit* mpUnit = nullptr;
};

class cStaffRollInitState : public cInitFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollInitState)
};

class cStaffRollMainState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollMainState)
public:
    static constexpr f32 WAIT_TIME = 2.0f;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    f32 mElapsed = 0.0f;
};

class cStaffRollMissionState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollMissionState)
public:
    static constexpr f32 WAIT_TIME = 1.0f;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    f32 mElapsed = 0.0f;
};

class cStaffRollFinalState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollFinalState)
public:
    void update(cFlowStateManager* manager) override;
};

class cStaffRollGuiState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollGuiState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;
    s32 mStep = 0;
    f32 mLastDelta = 0.0f;
};

class cStaffRollDemoState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollDemoState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    s32 mStep = 0;
};

class cStaffRollTotalResultState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollTotalResultState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    s32 mStep = 0;
};

class cStaffRollSaveFlowState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollSaveFlowState)
};

class cStaffRollProcessState : public cFlowStateBase {
    KZ_DTI_DECLARE(cStaffRollProcessState)
};
