#include "prog/game/sound/sSoundManager.h"

#include "engine/app/sApp.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/system/cFrameClock.h"
#include "prog/game/game_config/sGameConfig.h"
#include "prog/game/sound/GameSoundTables.h"
#include "prog/game/sound/cGameSoundOutput.h"
#include "prog/game/system/sAccountManager.h"
#include "prog/game/system/sGameResource.h"

KZ_DTI_DEFINE(sSoundManager, cSystem, 0, 0);

namespace {

cSoundManagerHooks* gpSoundManagerHooks = nullptr;

// The resource manager's archive names take the manager's voice language
// while it exists (-1, no language, otherwise); installed with the class.
s32 soundManagerVoiceLanguage() {
    sSoundManager* manager = sSoundManager::peekInstance();
    return manager ? manager->getVoiceLanguage() : -1;
}
struct SoundManagerLanguageInstaller {
    SoundManagerLanguageInstaller() { sGameResource::setVoiceLanguageQuery(&soundManagerVoiceLanguage); }
} gSoundManagerLanguageInstaller;

// Voice language by the configured region: 1 Japanese, 0 and 3 English, 2
// by the application's language.
s32 voiceLanguageForRegion() {
    sGameConfig* config = sGameConfig::peekInstance();
    const s32 region = config ? config->getRegion() : 0;
    if (region == 1) return 0;
    if (region == 2) {
        sApp* app = sApp::getInstance();
        return app && app->getLanguage() == 0 ? 0 : 1;
    }
    return 1;
}

// Back to full volume at once, every category but the music.
void soundManagerResetVolumes() {
    sSoundManager* manager = sSoundManager::peekInstance();
    if (!manager) return;
    for (u32 c = sSoundManager::SYSTEM; c < sSoundManager::CATEGORY_NUM; ++c) manager->fadeVolume(c, 1.0f, 0.0f);
}

f32 soundManagerFrameSeconds() {
    cFrameClock* clock = cFrameClock::getInstance();
    if (!clock) return 0.0f;
    const f32 rate = clock->getFrameRate();
    return rate > 0.0f ? clock->getDeltaTime() / rate : 0.0f;
}

}  // namespace

void sSoundManager::installHooks(cSoundManagerHooks* hooks) { gpSoundManagerHooks = hooks; }
cSoundManagerHooks* sSoundManager::getHooks() { return gpSoundManagerHooks; }

sSoundManager::sSoundManager() {
    mVoiceLanguage = 1;
    mLoadedLanguage = mVoiceLanguage;
    if (sSound* sound = sSound::getInstance()) {
        sound->setCorrectVolume(true);
        sound->setDownMixGainDb(1, -96.0f);
    }
    for (u32 c = 0; c < CATEGORY_NUM; ++c) {
        for (u32 k = 0; k < FACTOR_NUM; ++k) mVolume[k][c] = 1.0f;
        mLevelStart[c] = mLevelTarget[c] = 1.0f;
        mLevelDuration[c] = mLevelElapsed[c] = 0.0f;
        mStopStart[c] = mStopTarget[c] = 1.0f;
        mStopDuration[c] = mStopElapsed[c] = 0.0f;
        mStopAtEnd[c] = false;
    }
    mVoiceLanguage = voiceLanguageForRegion();
    mLoadedLanguage = mVoiceLanguage;
    sAccountManager::setSoundVolumeReset(&soundManagerResetVolumes);
    linkWaterListener();
}

sSoundManager::~sSoundManager() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    out.stopAllVoices();
    if (mpBgmBank) mpBgmBank->release();
    mpBgmBank = nullptr;
    if (mpCurveSet) {
        sSound* sound = sSound::getInstance();
        if (sound && sound->getCurveSet() == mpCurveSet) sound->setCurveSet(nullptr);
        mpCurveSet->release();
        mpCurveSet = nullptr;
    }
    releaseCoreSe();
    releaseLanguageBanks();
    releaseScene();
    releaseEpisodeVoices();
    releaseZones();
    unlinkWaterListener();
    sAccountManager::setSoundVolumeReset(nullptr);
}

void sSoundManager::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Volume", P::ATTR_NOSAVE));
    list->add(P::accessor<P::TYPE_F32, &sSoundManager::propBgm, &sSoundManager::propSetBgm>("BGM Volume", 0x0082, this));
    list->add(P::accessor<P::TYPE_F32, &sSoundManager::propSe, &sSoundManager::propSetSe>("SE Volume", 0x0082, this));
    list->add(P::accessor<P::TYPE_F32, &sSoundManager::propEnv, &sSoundManager::propSetEnv>("ENV Volume", 0x0082, this));
    list->add(
        P::accessor<P::TYPE_F32, &sSoundManager::propVoice, &sSoundManager::propSetVoice>("VOICE Volume", 0x0082, this));
    list->add(P::groupEnd());
}

// ---- volumes ---------------------------------------------------------------------

void sSoundManager::setOption(u32 category, f32 value) {
    if (category >= CATEGORY_NUM) return;
    mVolume[OPTION][category] = value;
    applyCategory(category);
}

void sSoundManager::applyCategory(u32 category) {
    if (category >= CATEGORY_NUM) return;
    const f32 v = mVolume[OPTION][category] * mVolume[PRESENCE][category] * mVolume[LEVEL_FADE][category] *
                  mVolume[STOP_FADE][category];
    cGameSoundOutput::get().setMasterVolume(category, v);
}

void sSoundManager::fadeVolume(u32 category, f32 target, f32 seconds) {
    if (category >= CATEGORY_NUM) return;
    if (seconds == 0.0f) {
        mVolume[LEVEL_FADE][category] = target;
        mLevelStart[category] = target;
        applyCategory(category);
    } else {
        mLevelStart[category] = mVolume[LEVEL_FADE][category];
    }
    mLevelTarget[category] = target;
    mLevelDuration[category] = seconds;
    mLevelElapsed[category] = 0.0f;
}

void sSoundManager::fadeOutBgmAndStop(f32 seconds) {
    mStopStart[BGM] = mVolume[STOP_FADE][BGM];
    mStopTarget[BGM] = 0.0f;
    mStopDuration[BGM] = seconds;
    mStopElapsed[BGM] = 0.0f;
    mStopAtEnd[BGM] = true;
}

void sSoundManager::levelFadeStep(f32 dt) {
    for (u32 c = 0; c < CATEGORY_NUM; ++c) {
        if (mVolume[LEVEL_FADE][c] == mLevelTarget[c]) continue;
        mLevelElapsed[c] += dt;
        if (mLevelElapsed[c] >= mLevelDuration[c]) {
            mLevelElapsed[c] = mLevelDuration[c];
            mVolume[LEVEL_FADE][c] = mLevelTarget[c];
        } else {
            mVolume[LEVEL_FADE][c] =
                mLevelStart[c] + (mLevelTarget[c] - mLevelStart[c]) * mLevelElapsed[c] / mLevelDuration[c];
        }
        applyCategory(c);
    }
}

void sSoundManager::stopFadeStep(f32 dt) {
    cGameSoundOutput& out = cGameSoundOutput::get();
    for (u32 c = 0; c < CATEGORY_NUM; ++c) {
        if (mStopReapply[c]) {
            mStopReapply[c] = false;
            applyCategory(c);
        }
        if (mVolume[STOP_FADE][c] == mStopTarget[c]) continue;
        mStopElapsed[c] += dt;
        if (mStopElapsed[c] < mStopDuration[c]) {
            mVolume[STOP_FADE][c] =
                mStopStart[c] + (mStopTarget[c] - mStopStart[c]) * mStopElapsed[c] / mStopDuration[c];
        } else {
            mStopElapsed[c] = mStopDuration[c];
            mVolume[STOP_FADE][c] = mStopTarget[c];
            if (mStopAtEnd[c]) {
                if (c == BGM) {
                    out.stopStreamNow(nullptr, -1, -1, false);
                    clearMusicState();
                } else if (c == SYSTEM || c == SE || c == ENV) {
                    out.stopSeNow(nullptr, -1, -1, false);
                }
                // The category is applied silent this frame; the factor is
                // whole again and applied the next frame, so the category does
                // not stay silent.
                applyCategory(c);
                mStopStart[c] = mStopTarget[c] = 1.0f;
                mVolume[STOP_FADE][c] = 1.0f;
                mStopReapply[c] = true;
                continue;
            }
        }
        applyCategory(c);
    }
}

void sSoundManager::clearMusicState() {
    mBgmIndex = 0;
    mSubStreamIndex = 0;
    mBgmOwner = -1;
    mSubStreamOwner = -1;
    mBgmHasPos = false;
    mBgmPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mFadeOutIndex = mFadeOutIndex2 = 0;
    mFadeOutOwner = mFadeOutOwner2 = -1;
    mFadeOutElapsed = 0.0f;
}

// ---- frame -----------------------------------------------------------------------

void sSoundManager::updateListener() {
    cSoundManagerHooks* hooks = gpSoundManagerHooks;
    KzMatrix view;
    f32 nearClip = 0.0f;
    if (!hooks || !hooks->getCameraView(&view, &nearClip)) return;
    // The view matrix is rigid: its inverse is the transposed rotation with
    // the translation projected back on each rotation row.
    KzMatrix world;
    for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 3; ++c) world.m[r][c] = view.m[c][r];
        world.m[r][3] = 0.0f;
    }
    const f32 tx = view.m[3][0], ty = view.m[3][1], tz = view.m[3][2];
    for (u32 c = 0; c < 3; ++c) world.m[3][c] = -(tx * view.m[c][0] + ty * view.m[c][1] + tz * view.m[c][2]);
    world.m[3][3] = 1.0f;
    for (u32 c = 0; c < 3; ++c) world.m[3][c] -= world.m[2][c] * nearClip;
    cGameSoundOutput::get().setActiveListeners(world);
}

void sSoundManager::move() {
    if (!mIsSetUp) return;
    const f32 dt = soundManagerFrameSeconds();
    cGameSoundOutput& out = cGameSoundOutput::get();
    updateListener();
    if (mSubStreamIndex != 0 && mpBgmBank) {
        const s32 no = game_sound::musicRequest(mSubStreamIndex);
        if (no >= 0 && out.findRequest(mpBgmBank, no, mSubStreamOwner) == 2) {
            out.stopStream(mpBgmBank, no, mSubStreamOwner, false);
            mSubStreamIndex = 0;
            mSubStreamOwner = -1;
        }
    }
    musicLogicStep(dt);
    levelFadeStep(dt);
    stopFadeStep(dt);
    enemyVoiceStep();
    fadeInStep(dt);
    fadeOutStep(dt);
}

void sSoundManager::cleanup() {
    if (mBgmIndex != 0) return;
    mVolume[PRESENCE][BGM] = 1.0f;
    mVolume[PRESENCE][ENV] = 1.0f;
    mEnvDuckTarget = 1.0f;
    applyCategory(BGM);
    applyCategory(ENV);
}

// ---- water listener --------------------------------------------------------------

void sSoundManager::linkWaterListener() {
    if (mWaterLinked) return;
    if (cSoundManagerHooks* hooks = gpSoundManagerHooks) hooks->linkWaterListener(this);
    mWaterLinked = gpSoundManagerHooks != nullptr;
}

void sSoundManager::unlinkWaterListener() {
    if (!mWaterLinked) return;
    if (cSoundManagerHooks* hooks = gpSoundManagerHooks) hooks->unlinkWaterListener(this);
    mWaterLinked = false;
}

void sSoundManager::onCameraEnterWater() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    out.setReverbSetting(90, 100);
    mReverbPreset = 90;
    for (s32 entry : {90, 93, 101}) out.setEqSetting(entry, 100);
}

void sSoundManager::onCameraLeaveWater() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    out.setReverbSetting(mSceneReverbPreset, 100);
    mReverbPreset = mSceneReverbPreset;
    for (s32 entry : {91, 100, 103}) out.setEqSetting(entry, 100);
}
