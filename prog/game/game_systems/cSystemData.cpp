#include "prog/game/game_systems/cSystemData.h"

#include "engine/core/KzDTI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/sResource.h"
#include "prog/system/utility/cPosInterpolate.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE_NAMED(cSystemData<game_systems::Reravuda>, "cSystemData<Reravuda>",
                    KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cSystemData<game_systems::Game>, "cSystemData<Game>", KzObject_Game<KzMemoryAllocator::SYSTEM>,
                    0, 0, true);
KZ_DTI_DEFINE_NAMED(cSystemData<game_systems::Episode>, "cSystemData<Episode>",
                    KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cSystemData<game_systems::Cut>, "cSystemData<Cut>", KzObject_Game<KzMemoryAllocator::SYSTEM>, 0,
                    0, true);

namespace {
constexpr const char* kSystemDataFile = "prog/game/game_systems/cSystemData";
using GameData = cSystemData<game_systems::Game>;
}  // namespace

const char* const GameData::LIST_PATHS[LIST_NUM] = {
    "game\\episode\\scene_start_list", "game\\episode\\scene_start_list_coop", "game\\episode\\jump_list",
    "game\\episode\\cut_start_list",   "game\\episode\\map_connect_list",
};
const char* const GameData::LIST_CLASSES[LIST_NUM] = {
    "rSceneStartList", "rSceneStartList", "rJumpList", "rCutStartList", "rMapConnectList",
};

GameData::cSystemData() {
    mpNextJumpData = new cAreaJumpData;
    mpCurrentJumpData = new cAreaJumpData;
    // The co-op unlock record comes with the co-op code; until the program
    // has its class the field stays empty.
    if (KzDTI* unlock = KzDTI::find("cCoopUnlockData")) mpCoopUnlockData = unlock->newInstance();
    mpMutex = new cSaveAchievementMutex;
}

GameData::~cSystemData() {
    for (u32 i = 0; i < LIST_NUM; ++i) releaseList(static_cast<List>(i));
    delete mpMutex;
    delete mpCoopUnlockData;
    delete mpCurrentJumpData;
    delete mpNextJumpData;
}

void GameData::createProperty(KzPropertyList* list) {
    cSystemDataBase::createProperty(list);
    list->add(KzProperty::objectField("mNextJumpData", 0, this,
                                      &mpNextJumpData, &cAreaJumpData::DTI));
    list->add(KzProperty::objectField("mCurrentJumpData", 0, this,
                                      &mpCurrentJumpData, &cAreaJumpData::DTI));
    const char* names[LIST_NUM] = {"mSceneStartList", "mSceneStartListCoop", "mJumpList", "mCutStartList",
                                   "mMapConnectList"};
    for (u32 i = 0; i < LIST_NUM; ++i)
        list->add(KzProperty::objectField(names[i], 0, this,
                                          &mLists[i], &cResource::DTI));
    list->add(KzProperty::field("mGameMode", 0, this, &mGameMode));
    list->add(KzProperty::field("mSkipSaveRaidSelect", 0, this, &mSkipSaveRaidSelect));
}

void GameData::cleanup() {
    delete mpNextJumpData;
    mpNextJumpData = nullptr;
    delete mpCurrentJumpData;
    mpCurrentJumpData = nullptr;
    releaseList(LIST_SCENE_START);
    releaseList(LIST_SCENE_START_COOP);
    releaseList(LIST_CUT_START);
    releaseList(LIST_JUMP);
    releaseList(LIST_MAP_CONNECT);
    if (mpMutex) mpMutex->reset();
}

cAreaJumpData* GameData::getNextJumpData() const {
    UTILITY_CHECK(kSystemDataFile, 48, mpNextJumpData != nullptr, "ptr_ != nullptr");
    return mpNextJumpData;
}

cAreaJumpData* GameData::getCurrentJumpData() const {
    UTILITY_CHECK(kSystemDataFile, 48, mpCurrentJumpData != nullptr, "ptr_ != nullptr");
    return mpCurrentJumpData;
}

KzObject* GameData::getCoopUnlockData() const { return mpCoopUnlockData; }

bool GameData::lockSaveAchievement(u32 owner) {
    UTILITY_CHECK(kSystemDataFile, 48, mpMutex != nullptr, "ptr_ != nullptr");
    return mpMutex->lock(owner);
}

void GameData::unlockSaveAchievement(u32 owner) {
    UTILITY_CHECK(kSystemDataFile, 48, mpMutex != nullptr, "ptr_ != nullptr");
    mpMutex->unlock(owner);
}

bool GameData::requestList(List list, u32 flags) {
    if (mListFailed[list]) return false;
    KzDTI* dti = KzDTI::find(LIST_CLASSES[list]);
    sResource* manager = sResource::getInstance();
    mLists[list] = manager->create(dti, LIST_PATHS[list], flags);
    if (!mLists[list]) mListFailed[list] = true;
    return mLists[list] != nullptr;
}

bool GameData::pollList(List list) {
    if (mListFailed[list]) return false;
    if (!KzDTI::find(LIST_CLASSES[list]) || !sResource::getInstance()) return true;
    if (!mLists[list]) return requestList(list, sResource::FLAG_REQUEST);
    return mLists[list]->isLoaded() && !mLists[list]->isFailed();
}

bool GameData::loadSceneStartLists() {
    if (mListFailed[LIST_SCENE_START] || mListFailed[LIST_SCENE_START_COOP]) return false;
    if (!KzDTI::find(LIST_CLASSES[LIST_SCENE_START]) || !sResource::getInstance()) return true;
    if (!mLists[LIST_SCENE_START] && !requestList(LIST_SCENE_START, sResource::FLAG_REQUEST)) return false;
    if (!mLists[LIST_SCENE_START_COOP] && !requestList(LIST_SCENE_START_COOP, sResource::FLAG_LOAD)) return false;
    const cResource* campaign = mLists[LIST_SCENE_START];
    if (mLists[LIST_SCENE_START_COOP]->isFailed()) return false;
    return campaign->isLoaded() && !campaign->isFailed();
}

void GameData::releaseList(List list) {
    if (!mLists[list]) return;
    mLists[list]->release();
    mLists[list] = nullptr;
}
