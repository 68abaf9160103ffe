#include "prog/game/area/episode/aEpisodeBase.h"

#include <cstdio>
#include <cstring>

#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/rAIWayPoint.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzFatalError.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/scene/sCamera.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/episode/EpisodeFlowStates.h"
#include "prog/game/area/quenvar/aEndDemo.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/id/GameId.h"
#include "prog/game/system/sGameResource.h"
#include "prog/game/unit/sGameUnit.h"

KZ_DTI_DEFINE(aEpisodeBase, cFlowManageArea, 0, KzDTI::FLAG_ABSTRACT);

#define AEPISODE_LEAF(Name, Id)                    \
    KZ_DTI_DEFINE(Name, aEpisodeBase, Id, 0);       \
    AENDDEMO_DEFINE(Name);                          \
    template class aEndDemo<Name>;
AEPISODE_LEAF(aEpisode11, 0x91010100u)
// aEpisode12 and aEpisode13 are declared with their overrides.
#define AEPISODE_OWN_LEAF(Name, Id)                \
    KZ_DTI_DEFINE(Name, aEpisodeBase, Id, 0);       \
    AENDDEMO_DEFINE(Name);                          \
    template class aEndDemo<Name>;
AEPISODE_OWN_LEAF(aEpisode12, 0x91010200u)
AEPISODE_OWN_LEAF(aEpisode13, 0x91010300u)
#undef AEPISODE_OWN_LEAF
AEPISODE_LEAF(aEpisode21, 0x91020100u)
AEPISODE_LEAF(aEpisode22, 0x91020200u)
AEPISODE_LEAF(aEpisode31, 0x91030100u)
AEPISODE_LEAF(aEpisode32, 0x91030200u)
AEPISODE_LEAF(aEpisode41, 0x91040100u)
AEPISODE_LEAF(aEpisode51, 0x91050100u)
AEPISODE_LEAF(aEpisode52, 0x91050200u)
AEPISODE_LEAF(aEpisode53, 0x91050300u)
AEPISODE_LEAF(aEpisode61, 0x91060100u)
AEPISODE_LEAF(aEpisode62, 0x91060200u)
AEPISODE_LEAF(aEpisode71, 0x91070100u)
AEPISODE_LEAF(aEpisode72, 0x91070200u)
AEPISODE_LEAF(aEpisode81, 0x91080100u)
AEPISODE_LEAF(aEpisode82, 0x91080200u)
AEPISODE_LEAF(aEpisode83, 0x91080300u)
AEPISODE_LEAF(aEpisode91, 0x91090100u)
AEPISODE_LEAF(aEpisode92, 0x91090200u)
AEPISODE_LEAF(aEpisodeA1, 0x910a0100u)
AEPISODE_LEAF(aEpisodeA2, 0x910a0200u)
AEPISODE_LEAF(aEpisodeB1, 0x910b0100u)
AEPISODE_LEAF(aEpisodeB2, 0x910b0200u)
AEPISODE_LEAF(aEpisodeC1, 0x910c0100u)
AEPISODE_LEAF(aEpisodeC2, 0x910c0200u)
AEPISODE_LEAF(aEpisodeC3, 0x910c0300u)
AEPISODE_LEAF(aEpisodeF1, 0x910f0100u)
AEPISODE_LEAF(aEpisode101, 0x91100100u)
AEPISODE_LEAF(aEpisode102, 0x91100200u)
#undef AEPISODE_LEAF

namespace {

using EpisodeHolder = sGameSystemsHolder<game_systems::Episode>;

KzDTI* const kEpisodeStates[cEpisodeFlowStates::STATE_NUM] = {
    &cEpisodeInitState::DTI, &cEpisodeStartState::DTI, &cEpisodeMainState::DTI,
    &cEpisodeEndState::DTI,  &cEpisodeFinalState::DTI, &cEpisodeProcessState::DTI,
};

// A held archive that is still loading.
bool episodeArchivePending(const cResource* archive) {
    return archive && !archive->isLoaded() && !archive->isFailed();
}

// Requests an archive (a missing one fails, which counts as done).
cResource* episodeRequestArchive(const char* path) {
    sResource* resources = sResource::getInstance();
    return resources ? resources->create(&rArchive::DTI, path, sResource::FLAG_REQUEST) : nullptr;
}

void episodeReleaseArchive(cResource*& archive) {
    if (archive) archive->release();
    archive = nullptr;
}

aEpisodeBase::cCharaSource* gEpisodeCharaSource = nullptr;
aEpisodeBase::ScanRateSetter gEpisodeScanRateSetter = nullptr;

bool episodeExtensionIs(cResource* resource, const char* extension) {
    const char* own = resource->getExtension();
    return own && std::strncmp(own, extension, 260) == 0;
}

cAISvWayPathFinding* episodeWayService(const char* name) {
    sAI* ai = sAI::getInstance();
    cAIService* service = ai ? ai->findService(&cAISvWayPathFinding::DTI, name) : nullptr;
    return static_cast<cAISvWayPathFinding*>(service);
}

// The scene the weapons are chosen for: the current area's, a cut's
// converted to its scene.
u32 episodeWeaponScene() {
    const sGameArea* areas = sGameArea::getInstance();
    const cArea* area = areas ? areas->getCurrentArea() : nullptr;
    if (!area) return game_id::SCENE_NONE;
    const u32 id = const_cast<cArea*>(area)->getDTI()->getID();
    if ((id >> 24) == game_id::KIND_CUT) return cutToSceneID(id);
    if ((id >> 24) == game_id::KIND_SCENE) return id;
    return game_id::SCENE_NONE;
}

}  // namespace

void aEpisodeBase::setCharaSource(cCharaSource* source) { gEpisodeCharaSource = source; }
aEpisodeBase::cCharaSource* aEpisodeBase::getCharaSource() { return gEpisodeCharaSource; }
void aEpisodeBase::setScanRateSetter(ScanRateSetter setter) { gEpisodeScanRateSetter = setter; }

void aEpisodeBase::resetScanRate() {
    if (gEpisodeScanRateSetter) gEpisodeScanRateSetter(0);
}

void aEpisode12::onEpisodeStart() {
    if (areaIsCoop()) return;
    const cFlagsInterface* common = areaCommonFlags();
    if (!(common && common->check(1))) resetScanRate();
}

void aEpisode12::onEpisodeUnload() {
    if (!areaIsCoop()) resetScanRate();
}

void aEpisode13::onEpisodeStart() {
    if (areaIsCoop()) return;
    const cFlagsInterface* common = areaCommonFlags();
    if (!(common && common->check(1))) resetScanRate();
}

void aEpisodeBase::makeWeaponList(const u32 bag[4], u32 knife, u32 out[WEAPON_NUM]) {
    const u32 list[WEAPON_NUM] = {bag[0], bag[1], bag[2], bag[3], HAND_GRENADE, SHOCK_GRENADE, DECOY, PULSE_GRENADE,
                                  knife, ROCKET_SHELL};
    for (u32 i = 0; i < WEAPON_NUM; ++i) out[i] = list[i];
}

aEpisodeBase::aEpisodeBase() {
    mStateManager.setStateTable(kEpisodeStates, cEpisodeFlowStates::STATE_NUM);
    mStateManager.setParamDTI(&cEpisodeFlowStateParam::DTI);
}

aEpisodeBase::~aEpisodeBase() {
    for (cResource*& archive : mpItemArchive) episodeReleaseArchive(archive);
    for (u32 i = 0; i < 2; ++i) {
        episodeReleaseArchive(mpCharaArchive[i]);
        episodeReleaseArchive(mpCharaLangArchive[i]);
    }
    for (cResource*& archive : mpWeaponArchive) episodeReleaseArchive(archive);
    episodeReleaseArchive(mpSceneArchive);
    episodeReleaseArchive(mpEpisodeArchive);
    delete mpEpisodeSystems;
    mpEpisodeSystems = nullptr;
    episodeReleaseArchive(mpSystemArchive);
}

KzDTI* aEpisodeBase::getParentArea() { return &aGame::DTI; }

u32 aEpisodeBase::getSceneId() const { return getDTI()->getID(); }

void aEpisodeBase::makeEventArchivePath(u32 sceneId, bool coop, char* path, u32 size) {
    const u32 episode = (sceneId >> 16) & 0xFFu;
    const u32 scene = (sceneId >> 8) & 0xFFu;
    std::snprintf(path, size, "archive\\game\\%s\\%1x%1x\\%1x%1x_event", coop ? "scene_coop" : "scene", episode, scene,
                  episode, scene);
}

void aEpisodeBase::makeEpisodeArchivePath(u32 sceneId, char* path, u32 size) {
    const u32 episode = (sceneId >> 16) & 0xFFu;
    const u32 scene = (sceneId >> 8) & 0xFFu;
    std::snprintf(path, size, "archive\\game\\episode\\%1x%1x\\%1x%1x_episode", episode, scene, episode, scene);
}

bool aEpisodeBase::wantsItemArchive(u32 sceneId, u32 index) {
    if (index == 0) return sceneId == 0x910a0200u;
    return sceneId - 0x91060200u <= 0x40000u;
}

bool aEpisodeBase::isDlcPlayerID(u32 classId) { return classId == 0x800111a0u || classId == 0x800115a0u; }

bool aEpisodeBase::isDlcCostumeID(u32 classId) {
    return classId == 0x80073000u || classId == 0x80073010u || classId == 0x80073020u;
}

bool aEpisodeBase::isDlcCharaID(u32 classId) {
    return isDlcPlayerID(classId) || isDlcCostumeID(classId) || classId == 0x80051070u || classId == 0x800510a0u ||
           classId == 0x800510b0u;
}

bool aEpisodeBase::load() {
    if (!cFlowManageArea::load()) return false;
    if (!runLoadStep()) return false;
    return isEpisodeLoaded();
}

bool aEpisodeBase::runLoadStep() {
    switch (mLoadStep) {
        case 0:
            // The previous scene's voice streams, sounds and music and the
            // shader system's scene resource are released by the sound
            // manager and the shader system as they land.
            mLoadStep = 1;
            return false;
        case 1:
            if (prepareEpisodeSystems()) mLoadStep = 2;
            return false;
        case 2:
            // The stage sounds, the loading screen, the scene messages and
            // the scene voice come with the sound manager and the GUI.
            if (requestSceneArchives() && requestCharaArchives()) mLoadStep = 3;
            return false;
        case 3: {
            const sCheckPoint* checkPoint = sCheckPoint::peekInstance();
            if (checkPoint && (checkPoint->getState() & (sCheckPoint::STATE_RESTART | sCheckPoint::STATE_SAVE)))
                return false;
            mLoadStep = 4;
            return false;
        }
        case 4:
            registerSceneResources();
            mLoadStep = LOAD_DONE;
            return true;
        default:
            return true;
    }
}

bool aEpisodeBase::prepareEpisodeSystems() {
    if (!mpSystemArchive) mpSystemArchive = episodeRequestArchive(SYSTEM_ARCHIVE);
    if (episodeArchivePending(mpSystemArchive)) return false;
    // The scope exists once: one the viewer made stays its own.
    if (!mpEpisodeSystems && !EpisodeHolder::peekInstance()) mpEpisodeSystems = new EpisodeHolder;
    // The camera managers come with the game camera; its background turns
    // opaque black.
    if (sCamera* camera = sCamera::getInstance()) {
        camera->lock();
        camera->mBGColor = 0xFF000000;
        camera->unlock();
    }
    // The wanted and mission records and the presence come with their
    // systems.
    return true;
}

bool aEpisodeBase::requestSceneArchives() {
    const u32 scene = getSceneId();
    char path[128];
    if (!mbSceneRequested) {
        mbSceneRequested = true;
        makeEventArchivePath(scene, areaIsCoop(), path, sizeof(path));
        mpSceneArchive = episodeRequestArchive(path);
    }
    if (episodeArchivePending(mpSceneArchive)) return false;
    if (!mbEpisodeRequested) {
        mbEpisodeRequested = true;
        makeEpisodeArchivePath(scene, path, sizeof(path));
        mpEpisodeArchive = episodeRequestArchive(path);
    }
    if (episodeArchivePending(mpEpisodeArchive)) return false;
    return requestItemArchives();
}

bool aEpisodeBase::requestItemArchives() {
    if (areaIsCoop()) return true;
    bool ready = true;
    for (u32 i = 0; i < 2; ++i) {
        if (!wantsItemArchive(getSceneId(), i)) continue;
        if (!mbItemRequested[i]) {
            mbItemRequested[i] = true;
            mpItemArchive[i] = episodeRequestArchive(ITEM_ARCHIVES[i]);
        }
        if (episodeArchivePending(mpItemArchive[i])) ready = false;
    }
    return ready;
}

void aEpisodeBase::chooseCharas() {
    mbCharasChosen = true;
    cCharaSource* source = gEpisodeCharaSource;
    for (u32& id : mWeaponIds) id = CHARA_NONE;
    if (!source) return;
    const u32 scene = episodeWeaponScene();
    for (u32 i = 0; i < 2; ++i) {
        mPlayerIds[i] = source->getPlayerId(i);
        u32 bag[4];
        if (mPlayerIds[i] == CHARA_NONE || !source->getBagWeapons(i, mPlayerIds[i], scene, bag)) continue;
        makeWeaponList(bag, source->getKnifeId(mPlayerIds[i]), &mWeaponIds[i * WEAPON_NUM]);
    }
}

// One archive of a player: requested once, done once it has loaded or
// failed, or when it was not made. False while it loads.
bool aEpisodeBase::walkCharaArchive(cResource*& archive, bool& done, u32 id, bool language) {
    if (done) return true;
    if (!archive) {
        KzDTI* dti = KzDTI::findById(id);
        if (!dti) fatalError("dti is invalid pointer(%p)", static_cast<void*>(dti));
        sGameResource* resources = sGameResource::getInstance();
        if (resources && resources->archiveExists(dti))
            archive = language ? resources->loadLanguageArchive(dti, sResource::FLAG_REQUEST)
                               : resources->loadArchive(dti, sResource::FLAG_REQUEST);
        if (!archive) {
            done = true;
            return true;
        }
    }
    if (episodeArchivePending(archive)) return false;
    done = true;
    return true;
}

bool aEpisodeBase::requestCharaArchives() {
    if (!mbCharasChosen) chooseCharas();
    // The players, one archive at a time; a loading one ends the walk.
    for (u32 i = 0; i < 2; ++i) {
        if (mPlayerIds[i] == CHARA_NONE) {
            // No character: nothing to load. Outside a session too, where a
            // none id would otherwise stop the program.
            mCharaLangDone[i] = mCharaDone[i] = true;
            continue;
        }
        if (!walkCharaArchive(mpCharaLangArchive[i], mCharaLangDone[i], mPlayerIds[i], true)) break;
        if (!walkCharaArchive(mpCharaArchive[i], mCharaDone[i], mPlayerIds[i], false)) break;
    }
    // Then the weapons, in order; a loading one ends the walk.
    for (u32 j = 0; j < 2 * WEAPON_NUM; ++j) {
        if (mWeaponDone[j]) continue;
        const u32 id = mWeaponIds[j];
        if (id == CHARA_NONE) {
            mWeaponDone[j] = true;
            continue;
        }
        if (!mpWeaponArchive[j]) {
            // The ids come from the saved bag: one that names no class is
            // left out rather than stopping the game.
            KzDTI* dti = KzDTI::findById(id);
            if (!dti) {
                std::fprintf(stderr, "aEpisodeBase: weapon id 0x%08x names no class; its archive is not loaded\n", id);
                mWeaponDone[j] = true;
                continue;
            }
            sGameResource* resources = sGameResource::getInstance();
            if (resources && resources->archiveExists(dti))
                mpWeaponArchive[j] = resources->loadArchive(dti, sResource::FLAG_REQUEST);
            if (!mpWeaponArchive[j]) {
                mWeaponDone[j] = true;
                continue;
            }
        }
        if (episodeArchivePending(mpWeaponArchive[j])) break;
        mWeaponDone[j] = true;
    }
    for (u32 i = 0; i < 2; ++i)
        if (!mCharaDone[i] || !mCharaLangDone[i]) return false;
    for (bool done : mWeaponDone)
        if (!done) return false;
    return true;
}

void aEpisodeBase::registerSceneResources() {
    for (cResource* held : {mpSceneArchive, mpEpisodeArchive}) {
        if (!held || !held->isLoaded() || !held->getDTI()->isKindOf(&rArchive::DTI)) continue;
        auto* archive = static_cast<rArchive*>(held);
        for (u32 i = 0; i < archive->getResourceNum(); ++i) {
            cResource* resource = archive->getResource(i);
            if (!resource) continue;
            if (episodeExtensionIs(resource, "way") && resource->getDTI()->isKindOf(&rAIWayPoint::DTI)) {
                if (cAISvWayPathFinding* service = episodeWayService("WayPathFindingScene"))
                    service->setWayPoint(static_cast<rAIWayPoint*>(resource));
            }
            // The event state machines ("fsm" with "_event"), the
            // arrangement list ("lar") and the duct points ("dpt") go to the
            // collision manager, the arrangement and the duct-point manager,
            // which are not part of the program yet.
        }
    }
}

void aEpisodeBase::createPlayers() {
    sUnit* units = sUnit::getInstance();
    if (!units) return;
    for (u32 i = 0; i < 2; ++i) {
        const u32 id = mPlayerIds[i];
        if (id == CHARA_NONE) break;
        KzDTI* dti = KzDTI::findById(id);
        if (!dti) fatalError("dti is invalid pointer(%p)", static_cast<void*>(dti));
        if (!dti->isKindOf(&cUnit::DTI)) break;
        mpPlayer[i] = static_cast<cUnit*>(dti->newInstance());
        // Think modes, co-op levels, serials and cameras come with the
        // character framework and the camera.
    }
    if (sGameUnit* game = units->getDTI()->isKindOf(&sGameUnit::DTI) ? static_cast<sGameUnit*>(units) : nullptr)
        for (cUnit* player : mpPlayer)
            if (player) game->setupUnit(player);
    for (u32 i = 2; i-- > 0;) {
        if (!mpPlayer[i]) continue;
        if (!units->addUnitFront(sGameUnit::LINE_PLAYER, mpPlayer[i], 0)) {
            delete mpPlayer[i];  // the unit system is full: nobody owns it
            mpPlayer[i] = nullptr;
            continue;
        }
        mpPlayer[i]->setFlagBits(cUnit::FLAG_MOVE, false);
    }
    for (cUnit* player : mpPlayer) {
        if (!player) continue;
        units->addUnitGroup(player, 17);
        units->addUnitGroup(player, 25);
    }
}

void aEpisodeBase::begin() {
    cFlowManageArea::begin();
    // The GUI's compaction, the item system's restart, the object models'
    // sync, the scene data, the save messages, the zone-driven managers'
    // units and the arrangement come with their systems.
    createPlayers();
    onEpisodeStart();
}

void aEpisodeBase::move() {
    cFlowManageArea::move();
    if (mpEpisodeSystems) mpEpisodeSystems->move();
    onEpisodeMove();
}

void aEpisodeBase::unload() {
    onEpisodeUnload();
    releaseEpisode();
    cFlowManageArea::unload();
}

void aEpisodeBase::releaseEpisode() {
    // The scene data, items, object-model sync, GUI scene, save messages,
    // zone managers, cameras, arrangement, event machines and action
    // commands are released by their systems as they land.
    if (cAISvWayPathFinding* service = episodeWayService("WayPathFinding")) service->releaseWayPoint();
    // The players die here with the rest of the scene's units.
    if (sUnit* units = sUnit::getInstance()) units->killAll();
    for (cUnit*& player : mpPlayer) player = nullptr;
    for (cResource*& archive : mpItemArchive) episodeReleaseArchive(archive);
    for (u32 i = 0; i < 2; ++i) {
        episodeReleaseArchive(mpCharaArchive[i]);
        episodeReleaseArchive(mpCharaLangArchive[i]);
        mCharaDone[i] = mCharaLangDone[i] = false;
        mPlayerIds[i] = CHARA_NONE;
    }
    for (u32 j = 0; j < 2 * WEAPON_NUM; ++j) {
        episodeReleaseArchive(mpWeaponArchive[j]);
        mWeaponDone[j] = false;
    }
    mbCharasChosen = false;
    episodeReleaseArchive(mpSceneArchive);
    episodeReleaseArchive(mpEpisodeArchive);
    mbSceneRequested = mbEpisodeRequested = false;
    mbItemRequested[0] = mbItemRequested[1] = false;
    delete mpEpisodeSystems;
    mpEpisodeSystems = nullptr;
    episodeReleaseArchive(mpSystemArchive);
    mLoadStep = 0;
    if (sGameArea* areas = sGameArea::getInstance()) areas->setWaitDying();
}
