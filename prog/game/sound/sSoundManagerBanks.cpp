// The game's banks: which the manager holds by scope (resident, game mode,
// episode, scene), their paths, and the per-scene motion banks, zone
// layouts, reverb and EQ.
#include <cstdarg>
#include <cstdio>

#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundEQ.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundReverb.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound_unit/uSoundGenerator.h"
#include "engine/sound_unit/uSoundOcclusion.h"
#include "engine/sound_unit/uSoundTrigger.h"
#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "engine/zone/rZone.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/sound/GameSoundTables.h"
#include "prog/game/sound/cGameSoundOutput.h"
#include "prog/game/sound/sSoundManager.h"
#include "prog/game/system/sGameResource.h"

namespace {

constexpr u32 kBankPathSize = cResource::PATH_SIZE;
constexpr const char* kLanguageCodesSm[6] = {"JPN", "ENG", "FRA", "GER", "ITA", "ESP"};
constexpr const char* kEnemyVoiceNamesSm[2] = {"em1060", "em1400"};
constexpr const char* kZoneSuffixSm[3] = {"%s_gen", "%s_tri", "%s_occ"};
constexpr u32 kZoneListenerMoveLineSm = 11;
constexpr u32 kZoneListenerGroupSm = 27;

const char* languageCode(s32 language) {
    return language >= 0 && language < 6 ? kLanguageCodesSm[language] : kLanguageCodesSm[1];
}

// False when the text does not fit, so that a cut path never loads another file.
bool formatBankPath(char* out, u32 size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0 || static_cast<u32>(n) >= size) {
        if (size) out[0] = '\0';
        return false;
    }
    return true;
}

u32 idA(u32 id) { return id >> 16 & 0xFF; }
u32 idB(u32 id) { return id >> 8 & 0xFF; }
u32 idC(u32 id) { return id & 0xFF; }

template <class T>
T* createSoundResource(const char* path, u32 flags) {
    sResource* manager = sResource::getInstance();
    if (!manager) return nullptr;
    return static_cast<T*>(manager->create(&T::DTI, path, flags));
}

// Drops one reference, through the manager when there is one.
void dropSoundReference(cResource* resource) {
    if (!resource) return;
    if (sResource* manager = sResource::getInstance())
        manager->release(resource);
    else
        resource->release();
}

template <class T>
void releaseSoundResource(T*& resource) {
    dropSoundReference(resource);
    resource = nullptr;
}

bool knownToGame(KzDTI* dti, const char* path) {
    sResource* manager = sGameResource::getInstance();
    if (!manager) manager = sResource::getInstance();
    return manager && manager->exists(dti, path);
}

bool isFinished(const cResource* r) { return r->isLoaded() || r->isFailed(); }
bool isUsable(const cResource* r) { return r->isLoaded() && !r->isFailed(); }

bool isCoopGame() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    return holder && holder->getData().isCoop();
}

}  // namespace

// ---- paths -----------------------------------------------------------------------

bool sSoundManager::eventVoicePath(char* out, u32 size, s32 language) {
    return formatBankPath(out, size, "sound\\stream\\event\\event_%s", languageCode(language));
}

bool sSoundManager::enemyVoicePath(char* out, u32 size, s32 language, u32 channel) {
    const char* code = languageCode(language);
    return formatBankPath(out, size, "sound\\stream\\voice\\%s\\%s_%s", code, kEnemyVoiceNamesSm[channel & 1], code);
}

bool sSoundManager::episodeVoicePath(char* out, u32 size, s32 language, u32 episode, bool coop) {
    const char* code = languageCode(language);
    if (coop) return formatBankPath(out, size, "sound\\stream\\voice\\%s\\cp_%s", code, code);
    return formatBankPath(out, size, "sound\\stream\\voice\\%s\\%01x%01x_%s", code, idA(episode), idB(episode), code);
}

bool sSoundManager::motionArchivePath(char* out, u32 size, u32 n) {
    return formatBankPath(out, size, "archive\\sound\\se\\kz_gqr\\kz%02d", n);
}

bool sSoundManager::motionBankPath(char* out, u32 size, u32 n) {
    return formatBankPath(out, size, "sound\\se\\kz_gqr\\kz%02d\\kz%02d", n, n);
}

bool sSoundManager::episodeArchivePath(char* out, u32 size, u32 id) {
    return formatBankPath(out, size, "archive\\sound\\se\\episode\\%01x%01x", idA(id), idB(id));
}

bool sSoundManager::episodeBankPath(char* out, u32 size, u32 id) {
    return formatBankPath(out, size, "sound\\se\\episode\\%01x%01x\\%01x%01x", idA(id), idB(id), idA(id), idB(id));
}

bool sSoundManager::sceneArchivePath(char* out, u32 size, u32 id) {
    return formatBankPath(out, size, "archive\\sound\\se\\scene\\%01x%01x\\%01x%01x_%02x", idA(id), idB(id), idA(id),
                          idB(id), idC(id));
}

bool sSoundManager::sceneBankPath(char* out, u32 size, u32 id) {
    return formatBankPath(out, size, "sound\\se\\scene\\%01x%01x\\%01x%01x_%02x\\%01x%01x_%02x", idA(id), idB(id),
                          idA(id), idB(id), idC(id), idA(id), idB(id), idC(id));
}

// ---- setup -----------------------------------------------------------------------

bool sSoundManager::setup(s32 mode) {
    cGameSoundOutput& out = cGameSoundOutput::get();
    if (!mpBgmBank) mpBgmBank = createSoundResource<rSoundStreamRequest>("sound\\stream\\bgm_gqr", sResource::FLAG_REQUEST);
    if (mpBgmBank && !isUsable(mpBgmBank)) return false;
    if (!mpCurveSet) mpCurveSet = createSoundResource<rSoundCurveSet>("sound\\gqr", sResource::FLAG_REQUEST);
    if (mpCurveSet) {
        if (!isUsable(mpCurveSet)) return false;
        sSound* sound = sSound::getInstance();
        if (sound && !sound->getCurveSet()) sound->setCurveSet(mpCurveSet);
    }
    if (!loadCoreSe(mode)) return false;
    sSound* sound = sSound::getInstance();
    if (sound && !sound->getReverb()) {
        if (rSoundReverb* reverb = createSoundResource<rSoundReverb>("sound\\gqr", sResource::FLAG_LOAD)) {
            sound->setReverb(reverb);
            releaseSoundResource(reverb);
            out.setReverbSetting(0, 0);
            mReverbPreset = 0;
        }
    }
    if (sound && !sound->getEq()) {
        if (rSoundEQ* eq = createSoundResource<rSoundEQ>("sound\\gqr", sResource::FLAG_LOAD)) {
            sound->setEq(eq);
            releaseSoundResource(eq);
        }
    }
    if (!loadLanguageBanks()) return false;
    mIsSetUp = true;
    return true;
}

void sSoundManager::releaseSetup() {
    releaseSoundResource(mpBgmBank);
    if (mpCurveSet) {
        sSound* sound = sSound::getInstance();
        if (sound && sound->getCurveSet() == mpCurveSet) sound->setCurveSet(nullptr);
        releaseSoundResource(mpCurveSet);
    }
    if (sSound* sound = sSound::getInstance()) sound->cleanup();
    mIsSetUp = false;
}

bool sSoundManager::loadCoreSe(s32 mode) {
    static constexpr const char* kArchive[2] = {"archive\\sound\\se\\core_gqr\\core_gqr_menu",
                                                "archive\\sound\\se\\core_gqr\\core_gqr_ingame"};
    static constexpr const char* kBank[2] = {"sound\\se\\core_gqr\\core_gqr_menu", "sound\\se\\core_gqr\\core_gqr_ingame"};
    if (mode != mCoreSeMode) releaseCoreSe();
    mCoreSeMode = mode;
    if (mpCoreSeBank) return true;
    const u32 m = mode == 0 ? 0 : 1;
    if (!mpCoreSeArchive) {
        mpCoreSeArchive = createSoundResource<rArchive>(kArchive[m], sResource::FLAG_REQUEST);
        if (!mpCoreSeArchive) return true;
    }
    if (!isFinished(mpCoreSeArchive)) return false;
    if (mpCoreSeArchive->isFailed()) return true;
    mpCoreSeBank = createSoundResource<rSoundRequest>(kBank[m], sResource::FLAG_LOAD);
    return true;
}

void sSoundManager::releaseCoreSe() {
    releaseSoundResource(mpCoreSeBank);
    releaseSoundResource(mpCoreSeArchive);
}

// ---- language banks --------------------------------------------------------------

bool sSoundManager::loadLanguageBanks() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    char path[kBankPathSize];
    if (mpPendingEventVoiceBank && mLoadedLanguage != mVoiceLanguage) releaseLanguageBanks();
    if (!mpPendingEventVoiceBank && eventVoicePath(path, sizeof path, mVoiceLanguage))
        mpPendingEventVoiceBank = createSoundResource<rSoundStreamRequest>(path, sResource::FLAG_REQUEST);
    if (mpPendingEventVoiceBank && !isFinished(mpPendingEventVoiceBank)) return false;
    for (u32 c = 0; c < 2; ++c) {
        if (!mpPendingEnemyVoiceBank[c] && enemyVoicePath(path, sizeof path, mVoiceLanguage, c))
            mpPendingEnemyVoiceBank[c] = createSoundResource<rSoundStreamRequest>(path, sResource::FLAG_REQUEST);
        if (mpPendingEnemyVoiceBank[c] && !isFinished(mpPendingEnemyVoiceBank[c])) return false;
    }
    // Everything has finished: the pending banks go into use (they keep their
    // own reference, so a later call takes the same banks again).
    if (mpEventVoiceBank) out.stopStream(mpEventVoiceBank, -1, -1, false);
    releaseSoundResource(mpEventVoiceBank);
    if (mpPendingEventVoiceBank && !mpPendingEventVoiceBank->isFailed()) {
        mpEventVoiceBank = mpPendingEventVoiceBank;
        mpEventVoiceBank->addRef();
    }
    for (u32 c = 0; c < 2; ++c) {
        if (mpEnemyVoiceBank[c]) out.stopStream(mpEnemyVoiceBank[c], -1, -1, false);
        releaseSoundResource(mpEnemyVoiceBank[c]);
        if (mpPendingEnemyVoiceBank[c] && !mpPendingEnemyVoiceBank[c]->isFailed()) {
            mpEnemyVoiceBank[c] = mpPendingEnemyVoiceBank[c];
            mpEnemyVoiceBank[c]->addRef();
        }
    }
    mLoadedLanguage = mVoiceLanguage;
    return true;
}

void sSoundManager::releaseLanguageBanks() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    if (mpEventVoiceBank) out.stopStream(mpEventVoiceBank, -1, -1, false);
    releaseSoundResource(mpEventVoiceBank);
    mLoadedLanguage = mVoiceLanguage;
    releaseSoundResource(mpPendingEventVoiceBank);
    for (u32 c = 0; c < 2; ++c) {
        if (mpEnemyVoiceBank[c]) out.stopStream(mpEnemyVoiceBank[c], -1, -1, false);
        releaseSoundResource(mpEnemyVoiceBank[c]);
        releaseSoundResource(mpPendingEnemyVoiceBank[c]);
    }
}

// ---- episode voices --------------------------------------------------------------

bool sSoundManager::loadEpisodeVoices(u32 episode, bool forceCoop) {
    cGameSoundOutput& out = cGameSoundOutput::get();
    if (!mpPendingEpisodeVoiceBank) {
        char path[kBankPathSize];
        if (episodeVoicePath(path, sizeof path, mVoiceLanguage, episode, forceCoop || isCoopGame()))
            mpPendingEpisodeVoiceBank = createSoundResource<rSoundStreamRequest>(path, sResource::FLAG_REQUEST);
    }
    if (mpPendingEpisodeVoiceBank && !isFinished(mpPendingEpisodeVoiceBank)) return false;
    if (mpEpisodeVoiceBank) out.stopStream(mpEpisodeVoiceBank, -1, -1, false);
    releaseSoundResource(mpEpisodeVoiceBank);
    if (mpPendingEpisodeVoiceBank && !mpPendingEpisodeVoiceBank->isFailed()) {
        mpEpisodeVoiceBank = mpPendingEpisodeVoiceBank;
        mpEpisodeVoiceBank->addRef();
    }
    return loadCoreSe(1);
}

void sSoundManager::releaseEpisodeVoices() {
    if (mpEpisodeVoiceBank) cGameSoundOutput::get().stopStream(mpEpisodeVoiceBank, -1, -1, false);
    releaseSoundResource(mpEpisodeVoiceBank);
    releaseSoundResource(mpPendingEpisodeVoiceBank);
    releaseMotionBanks();
}

// ---- motion banks ----------------------------------------------------------------

void sSoundManager::releaseMotionBanks() {
    for (u32 n = 0; n < MOTION_BANK_NUM; ++n) {
        for (u32 k = 0; k < mMotionSeBankRefs[n] && mpMotionSeBank[n]; ++k) dropSoundReference(mpMotionSeBank[n]);
        // The bank's own pointer goes with its last holder.
        mpMotionSeBank[n] = nullptr;
        mMotionSeBankRefs[n] = 0;
    }
    mSceneId = 0;
}

bool sSoundManager::releaseSceneMotionBanks(u32 scene) {
    const s32 mask = game_sound::sceneMotionMask(scene);
    if (mask == game_sound::NONE) return false;
    for (u32 n = 0; n < MOTION_BANK_NUM; ++n) {
        if (!(mask >> n & 1) || !mpMotionSeBank[n]) continue;
        if (mMotionSeBankRefs[n] > 1) {
            dropSoundReference(mpMotionSeBank[n]);
            --mMotionSeBankRefs[n];
        } else {
            releaseSoundResource(mpMotionSeBank[n]);
            releaseSoundResource(mpMotionSeArchive[n]);
            mMotionSeBankRefs[n] = 0;
        }
    }
    return true;
}

// ---- scenes ----------------------------------------------------------------------

bool sSoundManager::loadScene(u32 scene) {
    cGameSoundOutput& out = cGameSoundOutput::get();
    char path[kBankPathSize];
    bool ready = true;
    const s32 mask = game_sound::sceneMotionMask(scene);
    if (mask != game_sound::NONE) {
        for (u32 n = 0; n < MOTION_BANK_NUM && ready; ++n) {
            if (!(mask >> n & 1) || mpMotionSeBank[n]) continue;
            if (!mpMotionSeArchive[n] && motionArchivePath(path, sizeof path, n) &&
                knownToGame(&rArchive::DTI, path))
                mpMotionSeArchive[n] = createSoundResource<rArchive>(path, sResource::FLAG_REQUEST);
            if (mpMotionSeArchive[n] && !isFinished(mpMotionSeArchive[n])) ready = false;
        }
    }
    if (ready) {
        if (!mpEpisodeSeArchive && episodeArchivePath(path, sizeof path, scene) && knownToGame(&rArchive::DTI, path))
            mpEpisodeSeArchive = createSoundResource<rArchive>(path, sResource::FLAG_REQUEST);
        if (mpEpisodeSeArchive && !isFinished(mpEpisodeSeArchive)) ready = false;
    }
    if (!ready) return false;
    if (!mpSceneSeArchive) {
        if (sceneArchivePath(path, sizeof path, scene) && knownToGame(&rArchive::DTI, path))
            mpSceneSeArchive = createSoundResource<rArchive>(path, sResource::FLAG_REQUEST);
    }
    if (mpSceneSeArchive && !isFinished(mpSceneSeArchive)) return false;

    // Motion banks: shared ones gain a holder, new ones load from their archives.
    if (mask != game_sound::NONE) {
        for (u32 n = 0; n < MOTION_BANK_NUM; ++n) {
            if (!(mask >> n & 1)) continue;
            if (mpMotionSeBank[n]) {
                mpMotionSeBank[n]->addRef();
            } else if (mpMotionSeArchive[n] && !mpMotionSeArchive[n]->isFailed() &&
                       motionBankPath(path, sizeof path, n) && knownToGame(&rSoundRequest::DTI, path)) {
                mpMotionSeBank[n] = createSoundResource<rSoundRequest>(path, sResource::FLAG_LOAD);
            }
            if (mpMotionSeBank[n]) ++mMotionSeBankRefs[n];
        }
    }
    releaseSceneMotionBanks(mSceneId);
    mSceneId = scene;

    // Episode and scene banks follow their archives.
    struct BankSlot {
        rArchive* archive;
        rSoundRequest** bank;
        bool (*pathOf)(char*, u32, u32);
    } slots[2] = {{mpEpisodeSeArchive, &mpEpisodeSeBank, &sSoundManager::episodeBankPath},
                  {mpSceneSeArchive, &mpSceneSeBank, &sSoundManager::sceneBankPath}};
    for (BankSlot& slot : slots) {
        if (slot.archive && !slot.archive->isFailed()) {
            if (!*slot.bank && slot.pathOf(path, sizeof path, scene) && knownToGame(&rSoundRequest::DTI, path))
                *slot.bank = createSoundResource<rSoundRequest>(path, sResource::FLAG_LOAD);
        } else if (*slot.bank) {
            out.stopSeNow(*slot.bank, -1, -1, false);
            releaseSoundResource(*slot.bank);
        }
    }

    // Zone layouts, named after the scene bank.
    char bankPath[kBankPathSize];
    if (sceneBankPath(bankPath, sizeof bankPath, scene)) {
        for (u32 z = 0; z < 3; ++z) {
            if (mpZone[z]) continue;
            if (!formatBankPath(path, sizeof path, kZoneSuffixSm[z], bankPath)) continue;
            if (!knownToGame(&rZone::DTI, path)) continue;
            if (cResource* zone = createSoundResource<rZone>(path, sResource::FLAG_LOAD)) mpZone[z] = zone;
        }
    }

    const s32 preset = game_sound::sceneReverbPreset(scene);
    if (preset != game_sound::NONE) {
        out.setReverbSetting(preset, 0);
        mReverbPreset = mSceneReverbPreset = preset;
    }
    for (s32 entry : {91, 100, 103}) out.setEqSetting(entry, 0);
    if (mBgmIndex == 0) applyIdleMusic();
    return true;
}

void sSoundManager::applyIdleMusic() {
    mVolume[PRESENCE][BGM] = 1.0f;
    mVolume[PRESENCE][ENV] = 1.0f;
    mEnvDuckTarget = 1.0f;
    applyCategory(BGM);
    applyCategory(ENV);
}

void sSoundManager::releaseScene() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    if (mpEpisodeSeBank) out.stopSeNow(mpEpisodeSeBank, -1, -1, false);
    releaseSoundResource(mpEpisodeSeBank);
    if (mpSceneSeBank) out.stopSeNow(mpSceneSeBank, -1, -1, false);
    releaseSoundResource(mpSceneSeBank);
    releaseZones();
    out.stopSe(nullptr, -1, -1, false);
    out.setReverbSetting(0, 0);
    mReverbPreset = 0;
    mDangerState = 0;
    applyCategory(BGM);
    applyCategory(ENV);
    for (rArchive*& archive : mpMotionSeArchive) releaseSoundResource(archive);
    releaseSoundResource(mpEpisodeSeArchive);
    releaseSoundResource(mpSceneSeArchive);
}

void sSoundManager::releaseZones() {
    for (cResource*& zone : mpZone) releaseSoundResource(zone);
}

void sSoundManager::createZoneListeners() { makeZoneUnits(mpZone); }

void sSoundManager::makeZoneUnits(cResource* const* zones) {
    sUnit* units = sUnit::getInstance();
    if (!units) return;
    uSoundZoneBase* listeners[3] = {new uSoundGenerator(), new uSoundTrigger(), new uSoundOcclusion()};
    for (u32 z = 0; z < 3; ++z) {
        uSoundZoneBase* unit = listeners[z];
        unit->init();
        cResource* zone = zones ? zones[z] : nullptr;
        if (zone && zone->isKindOf(rZone::DTI)) {
            unit->setZone(static_cast<rZone*>(zone));
            // The generator with a layout tests occlusion on the listeners' own line.
            if (z == 0) static_cast<uSoundGenerator*>(unit)->mOcclusionMoveLine = kZoneListenerMoveLineSm;
        }
        if (!units->addUnit(kZoneListenerMoveLineSm, unit, 0)) {
            delete unit;  // the unit system is full: nobody owns it
            continue;
        }
        units->addUnitGroup(unit, kZoneListenerGroupSm);
    }
}
