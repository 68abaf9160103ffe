#include "prog/game/area/cut/aCutBase.h"

#include <cstdio>
#include <cstring>

#include "engine/ai/cAISvPathFinding.h"
#include "engine/ai/rAIWayPoint.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/scene/sScene.h"
#include "engine/sound_unit/uSoundGenerator.h"
#include "engine/unit/rScheduler.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uCoord.h"
#include "engine/unit/uScheduler.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/bg_load/sBGLoad.h"
#include "prog/game/area/cut/CutFlowStates.h"
#include "prog/game/area/cut/cCutRushState.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/id/GameId.h"
#include "prog/game/pathway/sPathwayManager.h"
#include "prog/game/scroll/sScrollVisibility.h"
#include "prog/game/sound/sSoundManager.h"
#include "prog/game/system/rTextureDetailEdit.h"
#include "prog/game/system/sGameScene.h"
#include "prog/game/zone/sZoneManager.h"

KZ_DTI_DEFINE(aCutBase, cFlowManageArea, 0, KzDTI::FLAG_ABSTRACT);

#define ACUT_LEAF(Name, Id) KZ_DTI_DEFINE(Name, aCutBase, Id, 0);
ACUT_LEAF(aCut1100, 0x92010100u)
ACUT_LEAF(aCut1200, 0x92010200u)
ACUT_LEAF(aCut1300, 0x92010300u)
ACUT_LEAF(aCut2100, 0x92020100u)
ACUT_LEAF(aCut2101, 0x92020101u)
ACUT_LEAF(aCut2204, 0x92020204u)
ACUT_LEAF(aCut2205, 0x92020205u)
ACUT_LEAF(aCut3100, 0x92030100u)
ACUT_LEAF(aCut3101, 0x92030101u)
ACUT_LEAF(aCut3102, 0x92030102u)
ACUT_LEAF(aCut3203, 0x92030203u)
ACUT_LEAF(aCut3204, 0x92030204u)
ACUT_LEAF(aCut3205, 0x92030205u)
ACUT_LEAF(aCut3206, 0x92030206u)
ACUT_LEAF(aCut3207, 0x92030207u)
ACUT_LEAF(aCut3208, 0x92030208u)
ACUT_LEAF(aCut3209, 0x92030209u)
ACUT_LEAF(aCut4100, 0x92040100u)
ACUT_LEAF(aCut4101, 0x92040101u)
ACUT_LEAF(aCut4103, 0x92040103u)
ACUT_LEAF(aCut4104, 0x92040104u)
ACUT_LEAF(aCut4105, 0x92040105u)
ACUT_LEAF(aCut4106, 0x92040106u)
ACUT_LEAF(aCut4107, 0x92040107u)
ACUT_LEAF(aCut4108, 0x92040108u)
ACUT_LEAF(aCut4109, 0x92040109u)
ACUT_LEAF(aCut5100, 0x92050100u)
ACUT_LEAF(aCut5101, 0x92050101u)
ACUT_LEAF(aCut5102, 0x92050102u)
ACUT_LEAF(aCut5103, 0x92050103u)
ACUT_LEAF(aCut5104, 0x92050104u)
ACUT_LEAF(aCut5105, 0x92050105u)
ACUT_LEAF(aCut5106, 0x92050106u)
ACUT_LEAF(aCut5107, 0x92050107u)
ACUT_LEAF(aCut5108, 0x92050108u)
ACUT_LEAF(aCut5109, 0x92050109u)
ACUT_LEAF(aCut5202, 0x92050202u)
ACUT_LEAF(aCut5300, 0x92050300u)
ACUT_LEAF(aCut6101, 0x92060101u)
ACUT_LEAF(aCut6102, 0x92060102u)
ACUT_LEAF(aCut6103, 0x92060103u)
ACUT_LEAF(aCut6106, 0x92060106u)
ACUT_LEAF(aCut6107, 0x92060107u)
ACUT_LEAF(aCut6200, 0x92060200u)
ACUT_LEAF(aCut6201, 0x92060201u)
ACUT_LEAF(aCut6202, 0x92060202u)
ACUT_LEAF(aCut6203, 0x92060203u)
ACUT_LEAF(aCut6204, 0x92060204u)
ACUT_LEAF(aCut6205, 0x92060205u)
ACUT_LEAF(aCut6206, 0x92060206u)
ACUT_LEAF(aCut6207, 0x92060207u)
ACUT_LEAF(aCut6208, 0x92060208u)
ACUT_LEAF(aCut6209, 0x92060209u)
ACUT_LEAF(aCut620A, 0x9206020au)
ACUT_LEAF(aCut7101, 0x92070101u)
ACUT_LEAF(aCut7103, 0x92070103u)
ACUT_LEAF(aCut7104, 0x92070104u)
ACUT_LEAF(aCut7105, 0x92070105u)
ACUT_LEAF(aCut7106, 0x92070106u)
ACUT_LEAF(aCut7107, 0x92070107u)
ACUT_LEAF(aCut7108, 0x92070108u)
ACUT_LEAF(aCut7109, 0x92070109u)
ACUT_LEAF(aCut710A, 0x9207010au)
ACUT_LEAF(aCut7202, 0x92070202u)
ACUT_LEAF(aCut7207, 0x92070207u)
ACUT_LEAF(aCut7216, 0x92070216u)
ACUT_LEAF(aCut8100, 0x92080100u)
ACUT_LEAF(aCut810B, 0x9208010bu)
ACUT_LEAF(aCut8215, 0x92080215u)
ACUT_LEAF(aCut8300, 0x92080300u)
ACUT_LEAF(aCut830B, 0x9208030bu)
ACUT_LEAF(aCut830C, 0x9208030cu)
ACUT_LEAF(aCut8312, 0x92080312u)
ACUT_LEAF(aCut9102, 0x92090102u)
ACUT_LEAF(aCut9103, 0x92090103u)
ACUT_LEAF(aCut920D, 0x9209020du)
ACUT_LEAF(aCutA103, 0x920a0103u)
ACUT_LEAF(aCutA104, 0x920a0104u)
ACUT_LEAF(aCutA105, 0x920a0105u)
ACUT_LEAF(aCutA106, 0x920a0106u)
ACUT_LEAF(aCutA107, 0x920a0107u)
ACUT_LEAF(aCutA109, 0x920a0109u)
ACUT_LEAF(aCutA20D, 0x920a020du)
ACUT_LEAF(aCutA20F, 0x920a020fu)
ACUT_LEAF(aCutA210, 0x920a0210u)
ACUT_LEAF(aCutB113, 0x920b0113u)
ACUT_LEAF(aCutB114, 0x920b0114u)
ACUT_LEAF(aCutB200, 0x920b0200u)
ACUT_LEAF(aCutB201, 0x920b0201u)
ACUT_LEAF(aCutB202, 0x920b0202u)
ACUT_LEAF(aCutC101, 0x920c0101u)
ACUT_LEAF(aCutC202, 0x920c0202u)
ACUT_LEAF(aCutC302, 0x920c0302u)
ACUT_LEAF(aCutF100, 0x920f0100u)
ACUT_LEAF(aCutF103, 0x920f0103u)
ACUT_LEAF(aCutF104, 0x920f0104u)
ACUT_LEAF(aCutF105, 0x920f0105u)
ACUT_LEAF(aCutF106, 0x920f0106u)
ACUT_LEAF(aCutF107, 0x920f0107u)
ACUT_LEAF(aCutF109, 0x920f0109u)
ACUT_LEAF(aCutF10A, 0x920f010au)
ACUT_LEAF(aCutF10B, 0x920f010bu)
ACUT_LEAF(aCutF10C, 0x920f010cu)
ACUT_LEAF(aCutF10D, 0x920f010du)
ACUT_LEAF(aCutF10F, 0x920f010fu)
ACUT_LEAF(aCutF110, 0x920f0110u)
ACUT_LEAF(aCutF112, 0x920f0112u)
ACUT_LEAF(aCut10100, 0x92100100u)
ACUT_LEAF(aCut10101, 0x92100101u)
ACUT_LEAF(aCut10200, 0x92100200u)
#undef ACUT_LEAF

namespace {

using CutHolder = sGameSystemsHolder<game_systems::Cut>;

KzDTI* const kCutStates[cut_flow::STATE_NUM] = {
    &cCutInitState::DTI,       &cCutStartState::DTI,     &cCutMainState::DTI,        &cCutEndState::DTI,
    &cCutBadEndState::DTI,     &cCutDisconnectState::DTI, &cCutDispMessageState::DTI, &cCutFinalState::DTI,
    &cCutRushState::DTI,       &cCutProcessState::DTI,
};

// The zone managers in the order the stage needs them.
constexpr u32 kCutZoneManagerOrder[4] = {0, 1, 3, 2};
// Pre-cut demos: Episode flag 8 marks them played for the scene.
constexpr u32 kCutEpisodeDemosPlayed = 8;
constexpr u32 kCutEpisodeStarted = 12;
constexpr u32 kCutEpisodeKeepPlace = 5;

bool cutArchivePending(const cResource* archive) {
    return archive && !archive->isLoaded() && !archive->isFailed();
}

void cutReleaseResource(cResource*& resource) {
    if (resource) resource->release();
    resource = nullptr;
}

bool cutIs(const char* text, const char* word) { return text && std::strstr(text, word) != nullptr; }

bool cutExtensionIs(cResource* resource, const char* extension) {
    const char* own = resource->getExtension();
    return own && std::strncmp(own, extension, 260) == 0;
}

sGameScene* cutGameScene() {
    sScene* scene = sScene::getInstance();
    return scene && scene->getDTI()->isKindOf(&sGameScene::DTI) ? static_cast<sGameScene*>(scene) : nullptr;
}

}  // namespace

aCutBase::aCutBase() {
    mStateManager.setStateTable(kCutStates, cut_flow::STATE_NUM);
    mStateManager.setParamDTI(&cCutFlowStateParam::DTI);
}

aCutBase::~aCutBase() {
    for (cResource*& archive : mArchive) cutReleaseResource(archive);
    delete mpCutSystems;
    mpCutSystems = nullptr;
}

void aCutBase::createProperty(KzPropertyList* list) {
    cFlowManageArea::createProperty(list);
    list->add(KzProperty::field("mLoadProgress", 0, this, &mLoadProgress));
    list->add(KzProperty::array("mArchive", 0, this, mArchive, 2));
}

u32 aCutBase::getCutId() const { return getDTI()->getID(); }

KzDTI* aCutBase::getParentArea() { return KzDTI::findById(cutToSceneID(getCutId())); }

void aCutBase::makeEventArchivePath(u32 cutId, bool coop, char* path, u32 size) {
    const u32 e = (cutId >> 16) & 0xFFu, s = (cutId >> 8) & 0xFFu, c = cutId & 0xFFu;
    std::snprintf(path, size, "archive\\game\\%s\\%1x%1x\\%1x%1x_%02x\\%1x%1x_%02x_event",
                  coop ? "scene_coop" : "scene", e, s, e, s, c, e, s, c);
}

void aCutBase::makeEpisodeArchivePath(u32 cutId, char* path, u32 size) {
    const u32 e = (cutId >> 16) & 0xFFu, s = (cutId >> 8) & 0xFFu, c = cutId & 0xFFu;
    std::snprintf(path, size, "archive\\game\\episode\\%1x%1x\\%1x%1x_%02x\\%1x%1x_%02x_episode", e, s, e, s, c, e, s,
                  c);
}

s32 aCutBase::getRttSet(s32 mapNo, s32 cutNo) {
    if (mapNo == 2) return cutNo == 1 ? 6 : -1;
    if (mapNo != 0 && mapNo != 1 && mapNo != 7) return -1;
    switch (cutNo) {
        case 0x01: return 0;
        case 0x0B: return 1;
        case 0x09: return 2;
        case 0x02: return 3;
        case 0x0D: return 4;
        case 0x0F:
        case 0x10: return 5;
        case 0x13:
        case 0x14: return 7;
        default: return -1;
    }
}

s32 aCutBase::collisionIdOf(const char* path) {
    if (!path) return -1;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    s32 id = 0;
    for (u32 i = 0; i < 3; ++i) {
        const char ch = name[i];
        s32 digit;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        else return -1;
        id = id * 16 + digit;
    }
    return id;
}

bool aCutBase::takesTextureDetail(const char* path, bool coop) { return cutIs(path, "_coop") == coop; }

// ---- Loading ----------------------------------------------------------------------------------

bool aCutBase::load() {
    if (!mbSetupDone) {
        setupCut();
        mbSetupDone = true;
    }
    if (!cFlowManageArea::load()) return false;
    if (!stepCutLoad()) return false;
    return isCutLoaded();
}

void aCutBase::setupCut() {
    delete mpCutSystems;
    mpCutSystems = nullptr;
    // The scope exists once: one a viewer made stays its own.
    if (!CutHolder::peekInstance()) mpCutSystems = new CutHolder;
    s32 stage = 0, point = 0;
    if (cSystemData<game_systems::Game>* data = areaGameData()) {
        stage = data->getNextJumpData()->getStageNo();
        point = data->getNextJumpData()->getPointNo();
        // With (0, 0) the start point comes from the cut-start list, and the
        // point itself from the jump list, both of the episode manager; until
        // it is there the cut starts at the origin and streams no block.
        cAreaJumpData* current = data->getCurrentJumpData();
        current->setCutId(static_cast<s32>(getCutId()));
        current->setStageNo(stage);
        current->setPointNo(point);
        data->getNextJumpData()->clear();
    }
    mArchiveDone[0] = mArchiveDone[1] = false;
}

bool aCutBase::stepCutLoad() {
    switch (mLoadProgress) {
        case 0:
            mLoadProgress = 1;
            return false;
        case 1:
            if (prepareCut()) mLoadProgress = 2;
            return false;
        case 2:
            if (waitQuiet()) mLoadProgress = 3;
            return false;
        case 3:
            if (!applyCutResources()) return false;
            mLoadProgress = LOAD_DONE;
            return true;
        default:
            return true;
    }
}

bool aCutBase::loadCutArchives() {
    char path[256];
    for (u32 i = 0; i < 2; ++i) {
        if (!mArchiveRequested[i]) {
            mArchiveRequested[i] = true;
            if (i == 0) makeEventArchivePath(getCutId(), areaIsCoop(), path, sizeof(path));
            else makeEpisodeArchivePath(getCutId(), path, sizeof(path));
            // A missing archive fails, which counts as done.
            if (sResource* resources = sResource::getInstance())
                mArchive[i] = resources->create(&rArchive::DTI, path, sResource::FLAG_REQUEST);
        }
        if (cutArchivePending(mArchive[i])) return false;
        if (i == 0 && mArchive[0] && mArchive[0]->isLoaded()) mArchiveDone[0] = true;
    }
    if (mArchive[1] && mArchive[1]->isLoaded() && !mArchiveDone[1]) {
        const bool coop = areaIsCoop();
        auto* archive = static_cast<rArchive*>(mArchive[1]);
        for (u32 i = 0; i < archive->getResourceNum(); ++i) {
            cResource* resource = archive->getResource(i);
            if (!resource || !cutExtensionIs(resource, "tde")) continue;
            if (!takesTextureDetail(resource->getPath(), coop)) continue;
            if (!resource->getDTI()->isKindOf(&rTextureDetailEdit::DTI)) continue;
            if (sGameScene* scene = cutGameScene())
                scene->getTextureDetailEdit().setResource(static_cast<rTextureDetailEdit*>(resource));
        }
        mArchiveDone[1] = true;
    }
    const s32 stages[4] = {0, 0, 0, 0};
    const s32 blocks[4] = {0, 0, 0, 0};
    sBGLoad* loader = sBGLoad::peekInstance();
    return !loader || loader->requestBlocks(stages, blocks);
}

bool aCutBase::playPreCutDemos() {
    cFlagsInterface* episode = cut_flow::episodeFlags();
    if (areaIsCoop() || cut_flow::isOn(episode, kCutEpisodeDemosPlayed)) return true;
    // The demo queue, the FSM manager and the event manager's pending demos
    // of the scene come with the episode systems: no demo waits, so the
    // sequence goes straight to its end and marks the scene's demos played.
    mDemoStep = 4;
    cut_flow::setFlag(episode, kCutEpisodeDemosPlayed, true);
    return true;
}

bool aCutBase::prepareCut() {
    bool archives = false;
    for (u32 i = 0; i < TRIES_A_FRAME && !archives; ++i) archives = loadCutArchives();
    if (!archives) return false;
    // The cut's sounds come with the sound manager's cut preparation.
    mbSoundReady = true;
    if (!playPreCutDemos()) return false;
    if (const sCheckPoint* checkPoint = sCheckPoint::peekInstance())
        if (checkPoint->getState() & (sCheckPoint::STATE_RESTART | sCheckPoint::STATE_SAVE)) return false;
    // The arrangement of the cut, the co-op message file and the water
    // surface's effects come with their systems: ready while absent.
    return true;
}

bool aCutBase::waitQuiet() {
    if (sResource* resources = sResource::getInstance())
        if (resources->isLoading()) return false;
    if (const sCheckPoint* checkPoint = sCheckPoint::peekInstance())
        if (checkPoint->getState() & (sCheckPoint::STATE_RESTART | sCheckPoint::STATE_SAVE)) return false;
    return true;
}

bool aCutBase::applyCutResources() {
    registerCutResources();
    // The render-to-texture set (getRttSet) goes to the game effect system,
    // which is not part of the program yet.
    return true;
}

void aCutBase::registerArchive(rArchive* archive) {
    sUnit* units = sUnit::getInstance();
    for (u32 i = 0; i < archive->getResourceNum(); ++i) {
        cResource* resource = archive->getResource(i);
        if (!resource) continue;
        const char* path = resource->getPath();
        if (cutExtensionIs(resource, "sdl")) {
            const bool light00 = cutIs(path, "light00");
            if ((!light00 && !cutIs(path, "light01")) || !units) continue;
            if (!resource->getDTI()->isKindOf(&rScheduler::DTI)) continue;
            auto* timeline = new uScheduler;
            timeline->setScheduler(static_cast<rScheduler*>(resource));
            if (!light00) timeline->setPause(false);
            if (!units->addUnit(cut_flow::LINE_SCHEDULER, timeline, 0)) delete timeline;  // nobody owns it
        } else if (cutExtensionIs(resource, "way")) {
            // The path traces start over on the new way points.
            if (sPathwayManager* pathways = sPathwayManager::ptr(0)) pathways->cleanup();
            sAI* ai = sAI::getInstance();
            cAIService* service = ai ? ai->findService(&cAISvWayPathFinding::DTI, "WayPathFinding") : nullptr;
            if (service && resource->getDTI()->isKindOf(&rAIWayPoint::DTI)) {
                auto* wayService = static_cast<cAISvWayPathFinding*>(service);
                wayService->releaseWayPoint();
                wayService->setWayPoint(static_cast<rAIWayPoint*>(resource));
            }
        }
        // The lights and camera effects ("elt", "epl"), the state machines
        // ("fsm"), the stage collisions ("sbc", by collisionIdOf), the rides
        // ("rrb", "rrh"), the checkpoint zone and the occlusion data go to
        // systems that are not part of the program yet.
    }
}

void aCutBase::registerCutResources() {
    for (cResource* archive : mArchive)
        if (archive && archive->isLoaded() && archive->getDTI()->isKindOf(&rArchive::DTI))
            registerArchive(static_cast<rArchive*>(archive));
    // The players' cut sounds come with the players.
    createSoundZones();
}

void aCutBase::createSoundZones() {
    // Each unit takes the sound manager's zone layout of its kind, when it has one.
    const sSoundManager* sound = sSoundManager::peekInstance();
    sSoundManager::makeZoneUnits(sound ? sound->getZones() : nullptr);
}

// ---- Starting and moving ----------------------------------------------------------------------

void aCutBase::begin() {
    cFlowManageArea::begin();
    startCut();
    onCutStart();
    if (sUnit* units = sUnit::getInstance())
        if (KzArray* players = units->getUnitGroup(cut_flow::GROUP_PLAYER))
            for (u32 i = 0; i < players->mLength; ++i)
                static_cast<cUnit*>(players->mpArray[i])->setFlagBits(cUnit::FLAG_MOVE, true);
}

void aCutBase::startCut() {
    cFlagsInterface* episode = cut_flow::episodeFlags();
    if (!cut_flow::isLoadRoom()) placePlayers();
    // The arrangement of the cut starts with the arrangement system.
    if (sPathwayManager* pathways = sPathwayManager::ptr(0)) pathways->clear();
    for (u32 n : kCutZoneManagerOrder)
        if (sZoneManager* manager = sZoneManager::peekInstance(n)) manager->prepareArea();
    if (sScrollVisibility* visibility = sScrollVisibility::ptr(0)) visibility->setEnable();
    // The puzzle records, the colour factors and the rides come with the GUI,
    // the game effects and the episode manager.
    cut_flow::setFlag(episode, kCutEpisodeStarted, true);
}

void aCutBase::placePlayers() {
    sUnit* units = sUnit::getInstance();
    KzArray* players = units ? units->getUnitGroup(cut_flow::GROUP_PLAYER) : nullptr;
    if (!players) return;
    // Players kept in place (Episode flag 5) are only reset for the cut,
    // which comes with the characters.
    if (cut_flow::isOn(cut_flow::episodeFlags(), kCutEpisodeKeepPlace)) return;
    // The start point's positions and angles come from the jump list of the
    // episode manager; without it every player goes to the origin facing 0.
    // Whether the partner or an AI holding its place stays where it is is
    // the player's and the partner AI's to say.
    uCoord* first = nullptr;
    for (u32 i = 0; i < players->mLength; ++i) {
        auto* unit = static_cast<cUnit*>(players->mpArray[i]);
        if (!unit->getDTI()->isKindOf(&uCoord::DTI)) continue;
        auto* coord = static_cast<uCoord*>(unit);
        coord->mPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        coord->setAngleY(0.0f);
        if (i == 0) first = coord;
        else if (first && coord->mPos.x == first->mPos.x && coord->mPos.y == first->mPos.y &&
                 coord->mPos.z == first->mPos.z)
            coord->mPos.z += PLAYER_STACK_STEP * static_cast<f32>(i);
    }
}

void aCutBase::move() {
    cFlowManageArea::move();
    if (mpCutSystems) mpCutSystems->move();
    onCutMove();
}

// ---- Unloading --------------------------------------------------------------------------------

void aCutBase::unload() {
    onCutUnload();
    releaseCut();
    cFlowManageArea::unload();
}

void aCutBase::releaseCut() {
    if (sGameScene* scene = cutGameScene()) scene->getTextureDetailEdit().setResource(nullptr);
    if (sScrollVisibility* visibility = sScrollVisibility::ptr(0)) visibility->clear();
    for (u32 n : kCutZoneManagerOrder)
        if (sZoneManager* manager = sZoneManager::peekInstance(n)) manager->initialize();
    if (sBGLoad* loader = sBGLoad::peekInstance()) loader->cleanup();
    for (u32 i = 0; i < 2; ++i) {
        cutReleaseResource(mArchive[i]);
        mArchiveRequested[i] = false;
    }
    if (sUnit* units = sUnit::getInstance()) {
        // The sound zone units go with the kill below; the generator's
        // sounds stop first.
        if (KzArray* zones = units->getUnitGroup(cut_flow::GROUP_SOUND_ZONE))
            for (u32 i = 0; i < zones->mLength; ++i) {
                auto* unit = static_cast<cUnit*>(zones->mpArray[i]);
                if (unit->getDTI()->isKindOf(&uSoundGenerator::DTI)) static_cast<uSoundGenerator*>(unit)->stopAll();
            }
        // Everything dies but the units of groups 25 and 26, which are held
        // fixed through the kill; only the ones fixed here are let go again.
        cUnit* kept[64];
        u32 keptNum = 0;
        for (u32 group : {u32(cut_flow::GROUP_KEEP), u32(cut_flow::GROUP_KEEP_SCREEN)}) {
            KzArray* members = units->getUnitGroup(group);
            for (u32 i = 0; members && i < members->mLength && keptNum < 64; ++i) {
                cUnit* unit = static_cast<cUnit*>(members->mpArray[i]);
                if (unit->isFix()) continue;
                unit->setFix(true);
                kept[keptNum++] = unit;
            }
        }
        units->killAll();
        for (u32 i = 0; i < keptNum; ++i) {
            kept[i]->setFix(false);
            if (kept[i]->isUnitGroup(cut_flow::GROUP_KEEP_SCREEN))
                units->addUnitGroup(kept[i], cut_flow::GROUP_KEEP_SCREEN);
        }
    }
    if (sGameArea* areas = sGameArea::getInstance()) areas->setWaitDying();
    delete mpCutSystems;
    mpCutSystems = nullptr;
    // The checkpoint zone, the rides, the tables, the arrangement's machines,
    // the collision slots, the effects and the cut's sound requests and
    // scripts are released by their systems as they land.
}
