#pragma once
// sAccountManager: the player's account. It keeps the player id and the one
// before it, answers whether the local player is signed in to the store
// platform, holds the title-return switch and runs the title-return
// procedure: a step machine, one step per frame from move, that brings the
// game from wherever it is back to the title screen.
//
// A caller that wants to return to the title starts the procedure:
//
//   cGameSystem<sAccountManager>::getInstance()->setPhase(sAccountManager::PHASE_INITIALISE);
//
// The procedure asks and orders the game's other systems through the query
// and action points below (one per question or order); the unit system and
// the main object it uses directly. Each goes to its system through the
// system's instance; a system that is not there stops the program as
// cGameSystem::getInstance does.
#include "engine/core/KzTypes.h"
#include "engine/unit/sUnit.h"
#include "prog/game/utility/cGameSystem.h"
#include "prog/system/utility/scoped_ptr.h"

class cUnit;

class sAccountManager : public cGameSystem<sAccountManager> {
    KZ_DTI_DECLARE(sAccountManager)
public:
    // The game's sound manager stands above: while it exists it installs its
    // reset of the volume categories, which resetSoundVolumes calls.
    using SoundVolumeReset = void (*)();
    static void setSoundVolumeReset(SoundVolumeReset reset);

    // The player id that means "no player".
    static constexpr s32 PLAYER_UID_NONE = 2;

    // Sign-in states of the local player.
    enum : u32 { SIGN_IN_NONE = 0, SIGN_IN_LOCAL = 1, SIGN_IN_ONLINE = 2, SIGN_IN_STATE_NUM = 3 };

    // Title-return phases; 0 is idle.
    enum : s32 {
        PHASE_IDLE = 0,
        PHASE_INITIALISE = 1,
        PHASE_WAIT_DISCONNECT = 2,
        PHASE_WAIT_GUIDE = 3,
        PHASE_WAIT_QUIET = 4,
        PHASE_WAIT_ANSWER = 5,
        PHASE_WAIT_QUIET_AGAIN = 6,
        PHASE_WAIT_FADE = 7,
        PHASE_JUMP = 8,
        PHASE_FINISH = 9,
        PHASE_NUM = 10,
    };

    // The message window's move line and its switch bits there.
    static constexpr u32 MESSAGE_LINE = 34;
    static constexpr u32 SWITCH_PAUSE = 1u << 1;
    static constexpr u32 SWITCH_DRAW = 1u << 2;
    // The message file the procedure holds while it runs, the id its window
    // is given and the warning it shows.
    static constexpr u32 MESSAGE_FILE = 25;
    static constexpr u32 MESSAGE_ID = 0x7FFFFF8;
    static constexpr u32 WARNING_MESSAGE = 47;
    // Consecutive quiet frames before the warning is shown (phase 4), and the
    // count that phase 6 has to pass before it looks at the window again.
    static constexpr u32 QUIET_FRAMES = 5;
    static constexpr u32 QUIET_AGAIN_FRAMES = 4;
    // The frame rate the title runs at.
    static constexpr f32 TITLE_FPS = 30.0f;

    static const char* const sSignInStateName[SIGN_IN_STATE_NUM];
    static const char* const sPhaseName[PHASE_NUM];

    sAccountManager();
    ~sAccountManager() override;

    void createProperty(KzPropertyList* list) override;
    // Drops the player and switches title return off.
    void cleanup() override;
    // One step of the title-return procedure while it runs.
    void move() override;

    // 0 none, 1 local, 2 online (callers test for 2 before online features).
    u32 getSignInState();
    const char* getSignInStateName();

    s32 getPlayerUid() const { return mPlayerUid; }
    // Keeps the current id as the previous one.
    void setPlayerUid(s32 id);
    s32 getPreviousPlayerUid() const { return mPreviousPlayerUid; }

    bool isReturnToTitleEnabled() const { return mReturnToTitleEnabled != 0; }
    void setReturnToTitleEnabled(bool on) { mReturnToTitleEnabled = on ? 1 : 0; }

    s32 getPhase() const { return mPhase; }
    void setPhase(s32 phase) { mPhase = phase; }
    const char* getPhaseName() const;
    u32 getRetryCount() const { return mRetryCount; }
    // The window the procedure shows; null while it has none.
    cUnit* getMessageWindow() const { return mMessageWindow ? mMessageWindow.get() : nullptr; }

    void stepReturnToTitle();

protected:
    // ---- query and action points -------------------------------------------
    // Network: the signed-in local user's state (0 when there is none), the
    // session state, closing every session.
    virtual u32 querySignInState();
    virtual s32 getSessionState();
    virtual void closeSessions();
    // Game flow: world pause, LoadRoom flag 0, game flag 4, the resident
    // systems' data, the fade.
    virtual void setWorldPause(bool on);
    virtual bool isLoadRoomFlagSet();
    virtual void clearGameFlag4();
    virtual void resetSystemData();
    virtual void startFadeOut();
    virtual bool isFadeComplete();
    virtual bool isFsmRunning();
    // Sound: every category back to full volume at once.
    virtual void resetSoundVolumes();
    // Areas: stopping the invitation area's guide flow, jumping to the title.
    virtual void stopInviteGuideFlow();
    virtual void jumpToTitleArea();
    // The frame-rate limit the configuration selects.
    virtual f32 getConfiguredMaxFps();
    // GUI: the message file, the message window and its messages, the guide
    // layouts, the guide's busy state, the current cut-in window, the loading
    // screen, the cockpit screen.
    virtual void loadMessageFile();
    virtual void releaseMessageFile();
    // A new message window, initialised and given MESSAGE_ID.
    virtual cUnit* createMessageWindow();
    virtual void showWarningMessage();
    virtual void requestMessageWindowClose();
    virtual bool isMessageWindowClosed();
    virtual void closeCurrentCutIn();
    virtual void hideGuideLayouts();
    virtual bool isGuideBusy();
    virtual bool isLoadingScreenShown();
    virtual void leaveCockpit();
    // Input: the pad's pause byte (its input block), the pad's input flag,
    // and the input systems' active switches.
    virtual void setPadPaused(bool on);
    virtual bool getPadInputFlag();
    virtual void activateInput();

    // The stop of a system that is not there.
    [[noreturn]] static void missingSystem();


private:
    static sUnit* unitSystem();
    sUnit::MoveLine* messageLine();
    // Takes the window off its move line and deletes it.
    void dropMessageWindow();
    // Loading screen, LoadRoom flag 0 or a running FSM.
    bool isBusy();

    s32 mPlayerUid = PLAYER_UID_NONE;
    s32 mPreviousPlayerUid = PLAYER_UID_NONE;
    u8 mReturnToTitleEnabled = 0;
    s32 mPhase = PHASE_IDLE;
    u32 mRetryCount = 0;
    utility::scoped_ptr<cUnit> mMessageWindow;
};
