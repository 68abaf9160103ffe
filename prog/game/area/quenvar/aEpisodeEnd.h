#pragma once
// aEpisodeEnd: after an episode of the campaign or a co-op stage is
// finished: the episode ending (or, after the final episode, the closing
// episode title), the result, the save, in co-op the disposal of surplus
// items, and the jump to the next episode's title, the end demos with the
// staff roll, or the title area.
//
//   campaign: 0 Init -> 1 SwitchFlow -> 2 PlayGui -> 3 Result -> 4 SaveFlow
//             (when the player saves) -> 7 Final
//   co-op:    0 Init -> 1 SwitchFlow (results exchanged) -> 3 Result
//             -> [5 DisposeMybag] -> 4 SaveFlow -> 6 ErrorMsg -> 7 Final
//   8 Process is never current.
//
// While it stands it watches for a partner lost from the session and tells
// the partner when this player goes idle for 300 s and comes back.
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "prog/system/utility/tiny_timer.h"

class cResource;
class cUnit;

// The idle watch: restarted by any held button; due() is true once when the
// player has been idle for the idle time, and once when a button comes back
// after that.
class cEpisodeEndIdleWatch {
public:
    static constexpr f32 IDLE_TIME = 300.0f;
    // The buttons that count (the network system's idle mask).
    static constexpr u32 IDLE_BUTTONS = 0xFFFFFFu;

    void restart() { mTimer.set(IDLE_TIME, true); }
    // One frame: the buttons held and the frame's seconds; true when a
    // notice is due this frame.
    bool update(u32 held, f32 seconds);
    bool isIdle() const { return mTimer.isFinished(); }

private:
    tiny_timer mTimer;
};

class aEpisodeEnd : public cFlowManageArea {
    KZ_DTI_DECLARE(aEpisodeEnd)
public:
    enum : s32 {
        STATE_INIT = 0,
        STATE_SWITCH_FLOW,
        STATE_PLAY_GUI,
        STATE_RESULT,
        STATE_SAVE_FLOW,
        STATE_DISPOSE_MYBAG,
        STATE_ERROR_MSG,
        STATE_FINAL,
        STATE_PROCESS,
        STATE_NUM
    };
    static constexpr const char* MYBAG_ARCHIVE = "archive\\gui\\title_mybag";
    // The closing cut after the final episode, and the final episode.
    static constexpr u32 CLOSING_CUT = 0x920c0302u;
    static constexpr u32 FINAL_EPISODE = 0x900c0000u;
    // Whether the current cut belongs to the final episode.
    static bool isFinalEpisodeCut();
    // Game flags the watcher reads and sets once it has reported a loss.
    static constexpr u32 LOSS_FLAG_A = 9;
    static constexpr u32 LOSS_FLAG_B = 10;

    aEpisodeEnd();
    ~aEpisodeEnd() override;

    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    static aEpisodeEnd* getInstance() { return spInstance; }
    bool isIdle() const { return mIdle.isIdle(); }

    // What the watcher does with a session error code: -1 nothing (0, 8,
    // 0x104), 0 leave the session (0x120), otherwise the message (of the
    // co-op message file) that reports the loss: 234 for 0x1100, 220 for
    // every other code.
    static s32 getLossAction(u32 errorCode);

    cResource* getMyBagArchive() const { return mpMyBagArchive; }
    cUnit* mpMyBagScreen = nullptr;

private:
    void watchDisconnect();
    void watchIdle();

    static inline aEpisodeEnd* spInstance = nullptr;
    cResource* mpMyBagArchive = nullptr;
    bool mbMyBagRequested = false;
    cEpisodeEndIdleWatch mIdle;
};

class cEpisodeEndStateParam : public cFlowStateParam {
    KZ_DTI_DECLARE(cEpisodeEndStateParam)
public:
    ~cEpisodeEndStateParam() override;
    cUnit* mpUnit = nullptr;
};

class cEpisodeEndInitState : public cInitFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndInitState)
public:
    void enter(cFlowStateManager* manager) override;
};

class cEpisodeEndSwitchFlowState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndSwitchFlowState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
};

class cEpisodeEndPlayGuiState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndPlayGuiState)
public:
    // The final episode's ending starts this long after the state begins.
    static constexpr f32 FINAL_DELAY = 2.0f;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    f32 mElapsed = 0.0f;
    bool mbClosingTitle = false;
    // The screen waits off its move line (the final episode).
    bool mbWaiting = false;
};

class cEpisodeEndErrorMsg : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndErrorMsg)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    s32 mStep = 0;
};

class cEpisodeEndFinalState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndFinalState)
public:
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    s32 mStep = 0;
};

class cEpisodeEndProcessState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndProcessState)
};
