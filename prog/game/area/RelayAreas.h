#pragma once
// The relay areas: short areas above the in-game area that carry the player
// from one place of the game flow to the next.
//   aInvite         an accepted lobby invitation, back to the title menus
//   aMyBagContinue  the inventory screen before a checkpoint continue
//   aRestartRelay   enters the cut of the prepared jump again
//   aSceneSave      a save between two scenes, then the stored next area
//   aShowThanks     the closing thank-you screen, then the start screen
// The continue relay (aStartContinue) stands with the story areas.
#include "engine/scene/cArea.h"
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "prog/system/utility/tiny_timer.h"

class cUnit;
class uSaveFlowHD;

class aInvite : public cFlowManageArea {
    KZ_DTI_DECLARE(aInvite)
public:
    // The invited-lobby guide's results and the steps they lead to.
    static constexpr s32 GUIDE_NO_LOBBY = 0;
    static constexpr s32 GUIDE_JOIN_SINGLE = 4;
    static constexpr s32 GUIDE_CANCELLED = 7;

    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    // The step a guide result leads to: 7 cancelled (6), 4 single (5),
    // another non-zero joined for co-op (4), 0 no lobby (3).
    static s32 stepOfGuideResult(s32 result);

    s32 getStep() const { return mStep; }
    void setStep(s32 step) { mStep = step; }

private:
    s32 mStep = 0;
};

class aMyBagContinue : public cFlowManageArea {
    KZ_DTI_DECLARE(aMyBagContinue)
public:
    ~aMyBagContinue() override;

    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    s32 getStep() const { return mStep; }

private:
    cUnit* mpMyBag = nullptr;
    s32 mStep = 0;
};

class aRestartRelay : public cFlowManageArea {
    KZ_DTI_DECLARE(aRestartRelay)
public:
    void begin() override;
    void move() override;
    KzDTI* getParentArea() override;
};

class aSceneSave : public cArea {
    KZ_DTI_DECLARE(aSceneSave)
public:
    // The scene whose save opens the loading screen before the jump.
    static constexpr u32 LOADING_SCENE = 0x91010200u;
    // The cut whose arrival drops the rank manager's backup.
    static constexpr u32 FIRST_PLAY_CUT = 0x92010200u;

    ~aSceneSave() override;

    bool load() override { return true; }
    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    // The area after the save; set by the episode manager when it starts a
    // scene through the save, cleared when a scene save is deleted.
    static void setNextArea(KzDTI* area) { spNextArea = area; }
    static KzDTI* getNextArea() { return spNextArea; }

    uSaveFlowHD* getSaveFlow() const { return mpSaveFlow; }

private:
    static KzDTI* spNextArea;
    uSaveFlowHD* mpSaveFlow = nullptr;
};

class aShowThanks : public cFlowManageArea {
    KZ_DTI_DECLARE(aShowThanks)
public:
    static constexpr const char* TIMELINE_FORMAT = "id\\test\\%s\\main_thank_ID";
    // The buttons that end the wait.
    static constexpr u32 SKIP_BUTTONS = 0x100ff0fu;
    static constexpr f32 LOCKED_TIME = 2.0f;
    static constexpr f32 WAIT_TIME = 10.0f;

    ~aShowThanks() override;

    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    s32 getStep() const { return mStep; }
    cUnit* getTimeline() const { return mpTimeline; }

private:
    cUnit* mpTimeline = nullptr;
    s32 mStep = 0;
    cGameTimer mTimer;
};
