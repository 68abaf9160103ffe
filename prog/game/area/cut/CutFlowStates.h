#pragma once
// The flow states of a cut area (numbers in CutFlow.h): Init holds the
// flow until the area has loaded; Start brings the cut up (the partner, the
// arrangement, the loading screen, the fade-in); Main plays it and carries
// out the cut-end requests; End, BadEnd (game over), Disconnect and
// DispMessage close it in their ways; Final takes the request off the queue
// and jumps to the next area; Rush (cCutRushState.h) runs enemy waves above
// Main; Process is never entered and resets the game state at the flow's
// start and end.
#include "prog/game/area/cut/CutFlow.h"

class cCutInitState : public cInitFlowStateBase {
    KZ_DTI_DECLARE(cCutInitState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;
};

class cCutStartState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutStartState)
public:
    static constexpr f32 FREEZE_FRAMES = 8.0f;
    static constexpr f32 ARRANGE_WAIT_SECONDS = 20.0f;
    static constexpr f32 SETTLE_FRAMES = 4.0f;
    static constexpr f32 FADE_IN_SECONDS = 2.0f;

    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;

    s32 mPhase = 0;
    f32 mTimer = 0.0f;
};

class cCutMainState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutMainState)
public:
    enum : u32 {
        FLAG_RESTART_FADE = 1u << 0,
        FLAG_QUIT_PASSED = 1u << 1,
        FLAG_OBSERVE_PARTNER = 1u << 2,
        FLAG_PARTNER_DOWN = 1u << 3,
        FLAG_SELF_DOWN = 1u << 4,
        FLAG_CAPTIONS = 1u << 5,
    };

    void createProperty(KzPropertyList* list) override;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;

    bool processEndQueue(cFlowStateManager* manager);
    bool handleMenuEnd(cFlowStateManager* manager);
    void raiseEndRequests(cFlowStateManager* manager);
    void handleMemberDown(cFlowStateManager* manager);
    bool checkRushStart(cFlowStateManager* manager);
    // An accepted invitation while the cut runs: answers true while its
    // guide is not ready yet.
    static bool handleInvitation(cFlowStateManager* manager, bool charaPaused);

    u32 mFlags = 0;
    s32 mBranch = 4;
    s32 mPauseSelectItem = -1;
    s32 mMenuStep = 0;
    f32 mSavedView = 35.0f;
    // Kind 22 went out for the rush that waits.
    bool mbRushSent = false;
};

class cCutEndState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutEndState)
public:
    static constexpr f32 TELOP_FRAMES = 300.0f;

    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;

    s32 mPhase = 0;
    s32 mResultFile = 0;
    s32 mResultNo = -1;
    f32 mTimer = 0.0f;
};

class cCutBadEndState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutBadEndState)
public:
    static constexpr f32 VOLUME_DECAY = 0.95f;
    static constexpr f32 SLOW_FLOOR = 0.5f;
    // The sound categories whose volumes fade out: BGM, ENV, voice, event.
    static constexpr u32 FADE_CATEGORIES[4] = {0, 3, 4, 5};

    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;
    void onDestroy(cFlowStateManager* manager) override;

    // One frame of the volume decay: times 0.95, exactly 0 at or below the
    // float epsilon.
    static f32 decayVolume(f32 volume);
    // One frame of the slow motion: the square of the speed times 0.95,
    // never below 0.5.
    static f32 slowDown(f32 speed);
    // The main object's reflected speed, by name (1 without a main object).
    static f32 getGlobalSpeed();
    static void setGlobalSpeed(f32 speed);

    f32 mVolume[4] = {};
    s32 mPhase = 0;
    // The game-over screen of a local death: absent with the GUI.
    cUnit* mpTimeUp = nullptr;
};

class cCutDisconnectState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutDisconnectState)
public:
    enum : s32 { ERROR_USER_GONE = 4352, ERROR_PARTNER_GONE = 8 };

    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void onDestroy(cFlowStateManager* manager) override;

    // Takes the error of a broken session; false for error 0.
    bool setup(s32 error, s32 mode);
    // The message of file 9 for the error (-1: none, the state ends).
    static s32 messageFor(s32 error, bool coopSession);

    u32 mFlags = 0;
    s32 mPhase = 0;
    s32 mError = 0;
    // The message of file 9 shown for the error (-1: none).
    s32 mMessage = -1;
};

class cCutDispMessageState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutDispMessageState)
public:
    static constexpr s32 WAIT_FRAMES = 150;

    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;

    f32 mTimer = 0.0f;
    f32 mLastDelta = 0.0f;
    s32 mPhase = 0;
    // The message shown: 238 or 240 of file 9, or 139 of file 25.
    s32 mMessage = -1;
};

class cCutFinalState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutFinalState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;

    void jumpToNextArea(cFlowStateManager* manager);

    cCutEndRequest mRequest;
    s32 mPhase = 0;
};

class cCutProcessState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutProcessState)
public:
    void onStart(cFlowStateManager* manager) override;
    void onDestroy(cFlowStateManager* manager) override;
};
