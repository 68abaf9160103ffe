#pragma once
// aEpisodeTitle: shown before each episode of the campaign. It plays the
// episode's opening demo, the episode logo and the episode title screen and
// then starts the scene of the game data's next jump (or, for a continued
// game, the checkpoint).
//
//   0 Init -> 1 SelectFlow -> 2 PlayMovie (not the first scene) -> 3 LogoGui
//   -> 4 PlayGui -> 5 Final; 6 Process is never current (it owns the logo).
//
// A demo that does not start (no FSM manager, or a refused demo) becomes a
// wait of at most 30 s that a skip input ends.
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "prog/game/demo/cMoviePlayer.h"

class aEpisodeTitle : public cFlowManageArea {
    KZ_DTI_DECLARE(aEpisodeTitle)
public:
    enum : s32 {
        STATE_INIT = 0,
        STATE_SELECT_FLOW,
        STATE_PLAY_MOVIE,
        STATE_PLAY_LOGO_GUI,
        STATE_PLAY_GUI,
        STATE_FINAL,
        STATE_PROCESS,
        STATE_NUM
    };
    // The scene of a new game, which has no opening demo.
    static constexpr u32 FIRST_SCENE = 0x91010200u;
    static constexpr u32 FIRST_EPISODE_NO = 1;
    static constexpr u32 CONTINUE_GAME_FLAG = 6;

    // Starts a scene of the story: the episode manager's operation, which it
    // installs. Without one the request is dropped.
    using SceneStarter = void (*)(u32 sceneId, bool throughSave);
    static void setSceneStarter(SceneStarter starter) { sStarter = starter; }

    aEpisodeTitle();

    void begin() override;
    KzDTI* getParentArea() override;

    // The next jump's cut leads to the first scene of a new game (false
    // without game data).
    static bool isFirstScene();
    // The scene is started through the scene save: the first scene while the
    // checkpoint record holds no checkpoint.
    static bool isThroughSave();
    // The opening demo's name "%x1_%03x_0" for the next jump's cut: episode
    // and number 0x95 in the first episode, 0x10 otherwise; with no cut,
    // episode 0 (or, for a continued game, the checkpoint's episode).
    // `continued` is Game flag 6, `checkpointLocation` the checkpoint
    // record's place.
    static void makeDemoName(u32 cutId, bool continued, u32 checkpointLocation, char* name, u32 size);

    static void startScene(u32 sceneId, bool throughSave);

private:
    static inline SceneStarter sStarter = nullptr;
};

class cEpisodeTitleInitState : public cInitFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeTitleInitState)
public:
    void enter(cFlowStateManager* manager) override;
};

class cEpisodeTitleSelectFlowState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeTitleSelectFlowState)
public:
    void update(cFlowStateManager* manager) override;
    bool mbDecided = false;
};

class cEpisodeTitlePlayMovieState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeTitlePlayMovieState)
public:
    static constexpr f32 WAIT_TIME = 30.0f;
    static constexpr f32 DEMO_PLAYING = -1.0f;

    void createProperty(KzPropertyList* list) override;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;

    cMoviePlayer mMoviePlayer;
    f32 mElapsed = 0.0f;
    bool mbDemoSeen = false;
    bool mbDone = false;
    char mDemoName[16] = {};
};

class cEpisodeTitlePlayLogoGuiState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeTitlePlayLogoGuiState)
public:
    void update(cFlowStateManager* manager) override;
};

class cEpisodeTitlePlayGuiState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeTitlePlayGuiState)
public:
    void update(cFlowStateManager* manager) override;
};

class cEpisodeTitleFinalState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeTitleFinalState)
public:
    void enter(cFlowStateManager* manager) override;
};

class cEpisodeTitleProcessState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeTitleProcessState)
};
