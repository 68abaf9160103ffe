#pragma once
// sSoundManager: the game's sound system over sSound. It owns the game's
// banks (music, curve set, core sound effects, voices by language, episode,
// scene and motion banks, the scene's zone layouts), keeps six volume
// categories with four factors each (option, presence, level fade, stop
// fade), runs the music logic every frame and places the listener at the
// camera.
//
//   sSoundManager::getInstance()->setBgmVolume(0.8f);
//   sSoundManager::getInstance()->playSe(9, owner);       // core request 13
//   sSoundManager::getInstance()->playBgm(1, 0.5f, 0, 0); // music request 20
//
// Categories in the manager's order: 0 BGM, 1 System, 2 SE, 3 ENV, 4 Voice,
// 5 Event. Every operation on a missing bank does nothing.
//
// The camera, the player and the enemies stand above the sound layer: they
// install a cSoundManagerHooks; while none is installed the listener stays
// where it is and the music proximity check finds no player.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/sound/sSound.h"
#include "prog/game/utility/cGameSystem.h"

class rArchive;
class rSoundCurveSet;
class rSoundRequest;
class rSoundStreamRequest;
class cResource;
class uCoord;
class sSoundManager;

// What the layers above tell the sound manager.
class cSoundManagerHooks {
public:
    virtual ~cSoundManagerHooks() = default;
    // The first viewport's camera: its view matrix and near-clip distance.
    virtual bool getCameraView(KzMatrix* view, f32* nearClip) = 0;
    // The local player's position; false without a local player.
    virtual bool getLocalPlayerPosition(KzVector3* position) = 0;
    // One enemy of the enemy system's list.
    struct Enemy {
        u32 classId = 0;
        bool hasTarget = false;
        u32 flags = 0;  // bit 0 leaves it out of the music check
        KzVector3 position;
    };
    // Calls `fn` for every enemy.
    virtual void forEachEnemy(void (*fn)(const Enemy& enemy, void* user), void* user) = 0;
    // The water listener's link in the camera's under-water list.
    virtual void linkWaterListener(sSoundManager* manager) = 0;
    virtual void unlinkWaterListener(sSoundManager* manager) = 0;
};

class sSoundManager : public cGameSystem<sSoundManager> {
    KZ_DTI_DECLARE(sSoundManager)
public:
    enum Category : u32 { BGM = 0, SYSTEM = 1, SE = 2, ENV = 3, VOICE = 4, EVENT = 5, CATEGORY_NUM = 6 };
    enum Factor : u32 { OPTION = 0, PRESENCE = 1, LEVEL_FADE = 2, STOP_FADE = 3, FACTOR_NUM = 4 };
    static constexpr u32 MOTION_BANK_NUM = 16;
    static constexpr f32 PRESENCE_FLOOR = 0.32f;
    static constexpr f32 ENV_DUCK = 0.63f;
    static constexpr f32 ENV_DUCK_RATE = 0.185f;

    sSoundManager();
    ~sSoundManager() override;

    static void installHooks(cSoundManagerHooks* hooks);
    static cSoundManagerHooks* getHooks();

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    void move() override;

    // ---- Volumes ----
    void setBgmVolume(f32 v) { setOption(BGM, v); }
    void setSystemVolume(f32 v) { setOption(SYSTEM, v); }
    void setSeVolume(f32 v) { setOption(SE, v); }
    void setEnvVolume(f32 v) { setOption(ENV, v); }
    void setVoiceVolume(f32 v) { setOption(VOICE, v); }
    void setEventVolume(f32 v) { setOption(EVENT, v); }
    void applyCategory(u32 category);
    void fadeVolume(u32 category, f32 target, f32 seconds);
    void fadeOutBgmAndStop(f32 seconds);
    f32 getFactor(u32 kind, u32 category) const {
        return kind < FACTOR_NUM && category < CATEGORY_NUM ? mVolume[kind][category] : 0.0f;
    }
    f32 getLevelFadeTarget(u32 category) const { return category < CATEGORY_NUM ? mLevelTarget[category] : 0.0f; }

    // ---- Banks and scenes ----
    bool setupMenu() { return setup(0); }
    bool setupInGame() { return setup(1); }
    void releaseSetup();
    bool loadCoreSe(s32 mode);
    void releaseCoreSe();
    bool loadLanguageBanks();
    void releaseLanguageBanks();
    bool loadEpisodeVoices(u32 episode, bool forceCoop);
    void releaseEpisodeVoices();
    bool loadScene(u32 scene);
    void releaseScene();
    bool releaseSceneMotionBanks(u32 scene);
    void releaseMotionBanks();
    void releaseZones();
    void createZoneListeners();
    // The three sound zone units on line 11 and in group 27, each with its
    // layout of `zones` (generator, trigger, occlusion) when there is one.
    static void makeZoneUnits(cResource* const* zones);
    // The scene's zone layout of a kind (0 generator, 1 trigger, 2 occlusion), or null.
    // The generator, trigger and occlusion zone layouts of the scene.
    cResource* const* getZones() const { return mpZone; }
    void linkWaterListener();
    void unlinkWaterListener();
    void onCameraEnterWater();
    void onCameraLeaveWater();
    bool isSetUp() const { return mIsSetUp; }
    bool isWaterListenerLinked() const { return mWaterLinked; }
    s32 getVoiceLanguage() const { return mVoiceLanguage; }
    s32 getReverbPreset() const { return mReverbPreset; }
    rSoundRequest* getMotionSeBank(u32 n) const { return n < MOTION_BANK_NUM ? mpMotionSeBank[n] : nullptr; }
    u32 getMotionSeBankRefs(u32 n) const { return n < MOTION_BANK_NUM ? mMotionSeBankRefs[n] : 0; }
    rSoundCurveSet* getCurveSet() const { return mpCurveSet; }
    rSoundStreamRequest* getBgmBank() const { return mpBgmBank; }

    // The bank paths (false when the path does not fit).
    static bool eventVoicePath(char* out, u32 size, s32 language);
    static bool enemyVoicePath(char* out, u32 size, s32 language, u32 channel);
    static bool episodeVoicePath(char* out, u32 size, s32 language, u32 episode, bool coop);
    static bool motionArchivePath(char* out, u32 size, u32 n);
    static bool motionBankPath(char* out, u32 size, u32 n);
    static bool episodeArchivePath(char* out, u32 size, u32 id);
    static bool episodeBankPath(char* out, u32 size, u32 id);
    static bool sceneArchivePath(char* out, u32 size, u32 id);
    static bool sceneBankPath(char* out, u32 size, u32 id);

    // ---- Music ----
    void playStream(u32 index, intptr_t owner, const KzVector3* position, f32 fadeOut, s32 startMode, f32 fadeIn);
    void playBgm(u32 index, f32 fadeOut, s32 startMode, f32 fadeIn) {
        playStream(index, -1, nullptr, fadeOut, startMode, fadeIn);
    }
    void playStreamWithOwner(u32 index, intptr_t owner, f32 fadeOut, s32 startMode, f32 fadeIn) {
        playStream(index, owner, nullptr, fadeOut, startMode, fadeIn);
    }
    void playEpisodeTitleBgm(u32 episode);
    bool isEpisodeTitleBgm() const;
    void stopBgm(f32 fadeOut, bool withSecondary, bool keepPosition) {
        stopMusic(-1, fadeOut, withSecondary, keepPosition);
    }
    void stopMusic(intptr_t owner, f32 fadeOut, bool withSecondary, bool keepPosition);
    void requestBgm(s32 requestNo);
    void playBgmOneShot(u32 index);
    u32 getBgmStatus(u32 index);
    bool isSubStream(u32 index) const;
    void resetMusic();
    bool isAltTrackCapable(u32 index) const;
    void musicLogicStep(f32 dt);
    void fadeInStep(f32 dt);
    void fadeOutStep(f32 dt);
    u32 getBgmIndex() const { return mBgmIndex; }
    s32 getDangerState() const { return mDangerState; }
    f32 getTrackMix() const { return mTrackMix; }
    f32 getEnvDuckTarget() const { return mEnvDuckTarget; }
    u32 getSubStreamIndex() const { return mSubStreamIndex; }

    // ---- Requests ----
    void playSe(u32 index, intptr_t owner);
    void stopSe(u32 index);
    void playSceneSe(s32 no, intptr_t owner);
    void playSceneSeAt(s32 no, intptr_t owner, const KzVector3& position);
    void playSceneSeOnJoint(s32 no, intptr_t owner, uCoord* unit, s32 joint);
    void stopSceneSe(s32 no);
    rSoundRequest* findMotionBank(u32 mask) const;
    void playMotionSeAt(u32 mask, s32 no, intptr_t owner, const KzVector3& position);
    bool isAudible(const rSoundRequest* bank, s32 no, const KzVector3& position) const;
    bool isAudibleOnJoint(const rSoundRequest* bank, s32 no, uCoord* unit, s32 joint) const;
    f32 curveValueAt(const KzVector3& offset, u32 entry) const;

    void playEventVoice(u32 index);
    void playEventVoiceAt(u32 index, const KzVector3& position);
    void playEventVoiceOnJoint(u32 index, uCoord* unit, s32 joint);
    void stopEventVoices();
    void stopEventVoicesNow();
    void stopEventVoice(u32 index);
    void pauseEventVoices();
    void resumeEventVoices();
    void pauseEventVoice(u32 index);
    void resumeEventVoice(u32 index);
    u32 getEventVoiceStatus(u32 index);
    u32 getEventVoiceStartMode(u32 index) const;
    bool isEventVoicePrepared(u32 index) const { return getEventVoiceStartMode(index) == 10; }
    void setEventVoiceVolumeFactor(u32 index, f32 factor);
    static u32 findEventVoiceIndex(const char* text);

    void playEpisodeVoice(s32 no);
    void playEpisodeVoiceAt(s32 no, const KzVector3& position);
    void playEpisodeVoiceOnJoint(s32 no, uCoord* unit, s32 joint);
    void stopEpisodeVoices();
    u32 getEpisodeVoiceStatus(s32 no);
    u32 getEpisodeVoiceCategory(s32 no) const;
    bool isEpisodeVoiceLooping(s32 no);

    void playEnemyVoice(u32 channel, s32 no, u32 priority) { playEnemyVoiceImpl(channel, no, priority, nullptr); }
    void playEnemyVoiceAt(u32 channel, s32 no, u32 priority, const KzVector3& position) {
        playEnemyVoiceImpl(channel, no, priority, &position);
    }
    void stopEnemyVoice(u32 channel);
    bool isEnemyVoiceFree(u32 channel) const { return channel >= 2 || mEnemyVoiceRequest[channel] == -1; }
    s32 getEnemyVoiceRequest(u32 channel) const { return channel < 2 ? mEnemyVoiceRequest[channel] : -1; }
    void enemyVoiceStep();

    void pauseAll();
    void resumeAll();
    static void occlusionCallback(sSound::cVoiceHandle handle, u32 user);
    // The occlusion units' factor at a position (the last unit's); installed
    // by the sound zone layer, false while there is none.
    using OcclusionQuery = bool (*)(const KzVector3& position, f32* factor);
    static void setOcclusionQuery(OcclusionQuery query);

    intptr_t selfOwner() const { return reinterpret_cast<intptr_t>(this); }

protected:
    void setOption(u32 category, f32 value);
    bool setup(s32 mode);
    void levelFadeStep(f32 dt);
    void stopFadeStep(f32 dt);
    void updateListener();
    void clearMusicState();
    void proximityCheck();
    void playEnemyVoiceImpl(u32 channel, s32 no, u32 priority, const KzVector3* position);
    const void* musicEntry(u32 index) const;
    const void* bgmRequestEntry(s32 requestNo) const;
    void requestMusic(s32 requestNo, intptr_t owner);
    void applyIdleMusic();
    void startFadeOutOf(intptr_t owner, u32 index, f32 seconds, bool withSecondary, bool keepPosition);

    f32 propBgm() const { return mVolume[OPTION][BGM]; }
    void propSetBgm(f32 v) { setBgmVolume(v); }
    f32 propSe() const { return mVolume[OPTION][SE]; }
    void propSetSe(f32 v) { setSeVolume(v); }
    f32 propEnv() const { return mVolume[OPTION][ENV]; }
    void propSetEnv(f32 v) { setEnvVolume(v); }
    f32 propVoice() const { return mVolume[OPTION][VOICE]; }
    void propSetVoice(f32 v) { setVoiceVolume(v); }

    f32 mVolume[FACTOR_NUM][CATEGORY_NUM];
    rSoundStreamRequest* mpBgmBank = nullptr;
    rSoundCurveSet* mpCurveSet = nullptr;
    s32 mCoreSeMode = 0;
    rSoundRequest* mpCoreSeBank = nullptr;
    rArchive* mpCoreSeArchive = nullptr;
    s32 mVoiceLanguage = 1;
    rSoundStreamRequest* mpEpisodeVoiceBank = nullptr;
    s32 mLoadedLanguage = 1;
    rSoundStreamRequest* mpEventVoiceBank = nullptr;
    rSoundStreamRequest* mpEnemyVoiceBank[2] = {};
    rSoundRequest* mpEpisodeSeBank = nullptr;
    rSoundRequest* mpSceneSeBank = nullptr;
    rSoundRequest* mpMotionSeBank[MOTION_BANK_NUM] = {};
    u32 mMotionSeBankRefs[MOTION_BANK_NUM] = {};
    cResource* mpZone[3] = {};
    rSoundStreamRequest* mpPendingEpisodeVoiceBank = nullptr;
    rSoundStreamRequest* mpPendingEventVoiceBank = nullptr;
    rSoundStreamRequest* mpPendingEnemyVoiceBank[2] = {};
    rArchive* mpEpisodeSeArchive = nullptr;
    rArchive* mpSceneSeArchive = nullptr;
    u32 mSceneId = 0;
    rArchive* mpMotionSeArchive[MOTION_BANK_NUM] = {};
    u32 mBgmIndex = 0;
    u32 mSubStreamIndex = 0;
    intptr_t mBgmOwner = -1;
    intptr_t mSubStreamOwner = -1;
    bool mBgmHasPos = false;
    KzVector3 mBgmPos;
    bool mFadeOutBoth = false;
    u32 mFadeOutIndex = 0;
    u32 mFadeOutIndex2 = 0;
    f32 mFadeInTime = 0.0f;
    f32 mFadeOutTime = 0.5f;
    intptr_t mFadeOutOwner = -1;
    intptr_t mFadeOutOwner2 = -1;
    f32 mFadeInElapsed = 0.0f;
    f32 mFadeOutElapsed = 0.0f;
    bool mKeepPosition = false;
    f32 mSavedPosition = 0.0f;
    s32 mEnemyVoiceRequest[2] = {-1, -1};
    u32 mEnemyVoicePriority[2] = {100, 100};
    bool mEnemyVoiceStarted[2] = {};
    bool mWaterLinked = false;
    s32 mReverbPreset = 0;
    s32 mSceneReverbPreset = 0;
    f32 mDangerTimer = 0.0f;
    f32 mDangerHold = 0.0f;
    s32 mDangerState = 0;
    f32 mMainTrackPos = 0.0f;
    f32 mAltTrackPos = 0.0f;
    f32 mTrackMix = 1.0f;
    f32 mEnvDuckTarget = 1.0f;
    f32 mLevelStart[CATEGORY_NUM], mLevelTarget[CATEGORY_NUM], mLevelDuration[CATEGORY_NUM],
        mLevelElapsed[CATEGORY_NUM];
    f32 mStopStart[CATEGORY_NUM], mStopTarget[CATEGORY_NUM], mStopDuration[CATEGORY_NUM],
        mStopElapsed[CATEGORY_NUM];
    bool mStopAtEnd[CATEGORY_NUM] = {};
    bool mStopReapply[CATEGORY_NUM] = {};
    bool mIsSetUp = false;
};
