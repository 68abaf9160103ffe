#include "prog/game/area/episode/aEpisodeBase.h"

#include <cstdio>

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

KZ_DTI_DEFINE(aEpisodeBase, cFlowManageArea, 0, KzDTI::FLAG_ABSTRACT);

#define AEPISODE_LEAF(Name, Id)                    \
    KZ_DTI_DEFINE(Name, aEpisodeBase, Id, 0);       \
    AENDDEMO_DEFINE(Name);                          \
    template class aEndDemo<Name>;
AEPISODE_LEAF(aEpisode11, 0x91010100u)
AEPISODE_LEAF(aEpisode12, 0x91010200u)
AEPISODE_LEAF(aEpisode13, 0x91010300u)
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

}  // namespace

aEpisodeBase::aEpisodeBase() {
    mStateManager.setStateTable(kEpisodeStates, cEpisodeFlowStates::STATE_NUM);
    mStateManager.setParamDTI(&cEpisodeFlowStateParam::DTI);
}

aEpisodeBase::~aEpisodeBase() {
    for (cResource*& archive : mpItemArchive) episodeReleaseArchive(archive);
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
            // The stage sounds, the loading screen, the scene messages, the
            // scene voice and the players' archives come with the sound
            // manager, the GUI and the episode manager; without an episode
            // manager there are no player ids, so no player archive waits.
            if (requestSceneArchives()) mLoadStep = 3;
            return false;
        case 3: {
            const sCheckPoint* checkPoint = sCheckPoint::peekInstance();
            if (checkPoint && (checkPoint->getState() & (sCheckPoint::STATE_RESTART | sCheckPoint::STATE_SAVE)))
                return false;
            mLoadStep = 4;
            return false;
        }
        case 4:
            // The scene's state machines, arrangement list, duct points and
            // way points go to the collision manager, the arrangement, the
            // duct-point manager and the way-point service, which are not
            // part of the program yet.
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

void aEpisodeBase::begin() {
    cFlowManageArea::begin();
    // The GUI's compaction, the item system's restart, the object models'
    // sync, the scene data, the players, the save messages, the zone-driven
    // managers' units and the arrangement come with their systems; without
    // an episode manager there is no player to make.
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
    // zone managers, way points, cameras, arrangement, event machines and
    // action commands are released by their systems as they land.
    if (sUnit* units = sUnit::getInstance()) units->killAll();
    for (cResource*& archive : mpItemArchive) episodeReleaseArchive(archive);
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
