#include "prog/game/game_systems/sGameSystemsHolder.h"

#include <cstring>

#include "engine/core/KzDTI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/scene/cArea.h"
#include "engine/scene/sArea.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/id/GameId.h"
#include "prog/game/system/sGameAchievement.h"
#include "prog/system/utility/check.h"

using Reravuda = sGameSystemsHolder<game_systems::Reravuda>;
using GameHolder = sGameSystemsHolder<game_systems::Game>;
using EpisodeHolder = sGameSystemsHolder<game_systems::Episode>;
using CutHolder = sGameSystemsHolder<game_systems::Cut>;

KZ_DTI_DEFINE_NAMED(Reravuda, "sGameSystemsHolder<Reravuda>", cSystem, 0, 0, true);
KZ_DTI_DEFINE_NAMED(GameHolder, "sGameSystemsHolder<Game>", cSystem, 0, 0, true);
KZ_DTI_DEFINE_NAMED(EpisodeHolder, "sGameSystemsHolder<Episode>", cSystem, 0, 0, true);
KZ_DTI_DEFINE_NAMED(CutHolder, "sGameSystemsHolder<Cut>", cSystem, 0, 0, true);

namespace {

constexpr const char* kHolderFile = "prog/game/game_systems/sGameSystemsHolder";

// Requests a holder's archive; null without a resource manager or when the
// request fails.
cResource* holderRequestArchive(const char* path, u32 flags) {
    sResource* manager = sResource::getInstance();
    return manager ? manager->create(&rArchive::DTI, path, flags) : nullptr;
}

bool holderArchiveReady(const cResource* archive) {
    return archive && (archive->getStateWord() & cResource::STATE_LOADED) != 0 &&
           (archive->getStateWord() & cResource::STATE_FAILED) == 0;
}

}  // namespace

// ---- the held systems -------------------------------------------------------------

void cHeldSystems::create(u32 i) {
    const char* name = mpRows[i].className;
    KzDTI* dti = name ? KzDTI::find(name) : nullptr;
    if (!dti || !dti->isKindOf(&cSystem::DTI)) return;  // not in the program yet
    KzObject* made = dti->newInstance();
    mSystems[i] = static_cast<cSystem*>(made);
    mFailed[i] = made == nullptr;
}

void cHeldSystems::destroy(u32 i) {
    cSystem* system = mSystems[i];
    mSystems[i] = nullptr;
    mFailed[i] = false;
    delete system;
}

void cHeldSystems::checkMade(u32 i) const {
    UTILITY_CHECK(kHolderFile, 120, !mFailed[i], "ptr_ != nullptr");
}

void cHeldSystems::cleanup(u32 i) {
    checkMade(i);
    if (mSystems[i]) mSystems[i]->cleanup();
}

void cHeldSystems::move(u32 i) {
    checkMade(i);
    if (mSystems[i]) mSystems[i]->move();
}

void cHeldSystems::destroyAll() {
    for (u32 i = size(); i-- > 0;) destroy(i);
}

void cHeldSystems::addProperties(KzPropertyList* list, void* owner, u32 first, u32 end) {
    for (u32 i = first; i < end; ++i)
        if (mpRows[i].field) list->add(KzProperty::objectField(mpRows[i].field, 0, owner, &mSystems[i], &cSystem::DTI));
}

// ---- resident holder ---------------------------------------------------------------

const cHeldSystems::Row Reravuda::ROWS[ROW_NUM] = {
    {"mGameConfig", "sGameConfig", true, true},         {"mGameAchievement", "sGameAchievement", true, true},
    {"mGamePresence", "sGamePresence", true, true},     {"mAccountManager", "sAccountManager", true, true},
    {"mGuideManager", "sGuideManager", true, true},     {"mMvNetManager", "sMvNetAccessManager", false, true},
};

Reravuda::sGameSystemsHolder() : mSystems(ROWS, ROW_NUM) {
    mpArchiveGame = holderRequestArchive(GAME_ARCHIVE, sResource::FLAG_REQUEST);
    mpData = new cSystemData<game_systems::Reravuda>;
    for (u32 i = 0; i < ROW_NUM; ++i) mSystems.create(i);
}

Reravuda::~sGameSystemsHolder() {
    if (mpArchiveGame) mpArchiveGame->release();
    mpArchiveGame = nullptr;
    mSystems.destroyAll();
    delete mpData;
}

void Reravuda::cleanup() {
    mpData->cleanup();
    for (u32 i = 0; i < ROW_NUM; ++i)
        if (ROWS[i].cleanup) mSystems.cleanup(i);
}

void Reravuda::move() {
    for (u32 i = 0; i < ROW_NUM; ++i)
        if (ROWS[i].move) mSystems.move(i);
}

bool Reravuda::isGameArchiveLoaded() const { return holderArchiveReady(mpArchiveGame); }


void Reravuda::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::pageBegin("ReravudaSystems"));
    list->add(KzProperty::objectField("mpArchiveGame", 0, this, &mpArchiveGame, &cResource::DTI));
    list->add(KzProperty::objectField("mData", 0, this, &mpData, &cSystemData<game_systems::Reravuda>::DTI));
    mSystems.addProperties(list, this, 0, ROW_NUM);
    list->add(KzProperty::pageEnd());
    struct Slots {
        KzObject* game() const { return GameHolder::peekInstance(); }
        KzObject* episode() const { return EpisodeHolder::peekInstance(); }
        KzObject* cut() const { return CutHolder::peekInstance(); }
        void ignore(KzObject*) {}
    };
    static Slots slots;
    list->add(KzProperty::accessor<KzProperty::TYPE_CLASSREF, &Slots::game, &Slots::ignore>("GameSystems", 0, &slots));
    list->add(
        KzProperty::accessor<KzProperty::TYPE_CLASSREF, &Slots::episode, &Slots::ignore>("EpisodeSystems", 0, &slots));
    list->add(KzProperty::accessor<KzProperty::TYPE_CLASSREF, &Slots::cut, &Slots::ignore>("CutSystems", 0, &slots));
}

// ---- game holder ---------------------------------------------------------------------

const cHeldSystems::Row GameHolder::ROWS[ROW_NUM] = {
    {"mGameCommon", "sGameCommon", true, true},
    {"mItem", "sItem", true, true},
    {"mItemBox", "sItemBox", true, true},
    {"mGameEffect", "sGameEffect", true, true},
    {"mFsmManager", "sFsmManager", true, true},
    {"mGameFlags", "sGameFlags", true, true},
    {"mScaningData", "sScaningData", true, true},
    {"mCampaignManager", "sCampaignManager", true, true},
    {"mCoopManager", "sCoopManager", true, true},
    {"mVoiceChatManager", "sVoiceChatManager", true, true},
    {"mRankManager", "sRankManager", true, true},
    {"mSound", "sSoundManager", true, true},
    {"mFade", "sFadeManager", true, true},
    {"mNowLoading", "sNowLoadingSystem", true, true},
    {"mCoopTableManager", "sCoopTableManager", false, false},
    {"mCampaignTableManager", "sCampaignTableManager", false, false},
    {"mEpisode", "sEpisode", true, true},
    {"mEventManager", "sEventManager", true, true},
    {"mMiniMapFlag", "sMiniMapFlag", true, false},
    {"mArrange", "sArrange", true, true},
    {"mCheckPoint", "sCheckPoint", true, true},
    {"mMissionData", "sMissionData", true, true},
    {"mWantedData", "sWantedData", true, true},
    {"mWantedTableManager", "sWantedTableManager", true, true},
    {"mDemoRequest", "sDemoRequest", true, true},
    {"mSaveManager", "sSaveManager", true, true},
};

const u32 GameHolder::SESSION_ROWS[10] = {GAME_COMMON,  ITEM,    GAME_FLAGS,    CAMPAIGN_MANAGER, COOP_MANAGER,
                                          RANK_MANAGER, EPISODE, EVENT_MANAGER, CHECK_POINT,      SAVE_MANAGER};

namespace {

// The achievement system's hand-overs take the game scope's save lock.
bool holderLockSaveAchievement(u32 owner) {
    GameHolder* holder = GameHolder::peekInstance();
    return holder && holder->lockSaveAchievement(owner);
}
void holderUnlockSaveAchievement(u32 owner) {
    if (GameHolder* holder = GameHolder::peekInstance()) holder->unlockSaveAchievement(owner);
}
const sGameAchievement::SaveLock kHolderSaveLock = {&holderLockSaveAchievement, &holderUnlockSaveAchievement};

}  // namespace

GameHolder::sGameSystemsHolder() : mSystems(ROWS, ROW_NUM) {
    mpData = new cSystemData<game_systems::Game>;
    for (u32 i = 0; i < ROW_NUM; ++i) mSystems.create(i);
    mIsGameSystemLoaded = false;
    sGameAchievement::setSaveLock(&kHolderSaveLock);
}

GameHolder::~sGameSystemsHolder() {
    if (sGameAchievement::getSaveLock() == &kHolderSaveLock) sGameAchievement::setSaveLock(nullptr);
    mSystems.destroyAll();
    delete mpData;
}

void GameHolder::cleanup() {
    mpData->cleanup();
    for (u32 i = 0; i < ROW_NUM; ++i)
        if (ROWS[i].cleanup) mSystems.cleanup(i);
}

void GameHolder::move() {
    if (!mIsGameSystemLoaded) return;
    for (u32 i = 0; i < ROW_NUM; ++i)
        if (ROWS[i].move) mSystems.move(i);
}

bool GameHolder::loadGameSystem() {
    // The resident holder's game archive; the sound, effect and rank load
    // steps join here with their systems.
    if (const Reravuda* resident = Reravuda::peekInstance())
        if (!resident->isGameArchiveLoaded()) return false;
    mIsGameSystemLoaded = true;
    return true;
}

void GameHolder::resetSessionSystems() {
    for (u32 row : SESSION_ROWS) {
        mSystems.destroy(row);
        mSystems.create(row);
    }
    mIsGameSystemLoaded = false;
}

bool GameHolder::lockSaveAchievement(u32 owner) {
    lock();
    const bool locked = mpData->lockSaveAchievement(owner);
    unlock();
    return locked;
}

void GameHolder::unlockSaveAchievement(u32 owner) {
    lock();
    mpData->unlockSaveAchievement(owner);
    unlock();
}

void GameHolder::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::objectField("mData", 0, this, &mpData, &cSystemData<game_systems::Game>::DTI));
    // The co-op twins (slot 1) of the item box and the event manager come
    // with those classes; until then their entries read empty.
    static cSystem* sNoCoopTwin = nullptr;
    mSystems.addProperties(list, this, 0, ITEM_BOX + 1);
    list->add(KzProperty::objectField("mItemBoxCoop", KzProperty::ATTR_NOSAVE, this, &sNoCoopTwin, &cSystem::DTI));
    mSystems.addProperties(list, this, ITEM_BOX + 1, EVENT_MANAGER + 1);
    list->add(KzProperty::objectField("mEventManagerCoop", KzProperty::ATTR_NOSAVE, this, &sNoCoopTwin, &cSystem::DTI));
    mSystems.addProperties(list, this, EVENT_MANAGER + 1, ROW_NUM);
    list->add(KzProperty::field("mIsGameSystemLoaded", KzProperty::ATTR_READONLY, this, &mIsGameSystemLoaded));
}

// ---- episode holder ---------------------------------------------------------------------

const cHeldSystems::Row EpisodeHolder::ROWS[ROW_NUM] = {
    {"mActionCommand", "sActionCommand", true, false},
    {"mCharaBase", "sCharaBase", true, true},
    {"mEnemy", "sEnemy", true, true},
    {"mPlayer", "sPlayer", true, true},
    {"mObjModel", "sObjModel", true, true},
    {"mGameFilters", "sGameFilters", true, true},
    {"mGameLights", "sGameLights", true, true},
    {"mEffectColorCorrect", "sEffectColorCorrect", true, true},
    {"mMakeNoiseManager", "sMakeNoiseManager", true, true},
    {"mPathway", "sPathwayManager", true, true},
    {"mPcsManager", "sPcsManager", true, true},
    {"mTableManager", "sTableManager", true, true},
    {"mDuctPointManager", "sDuctPointManager", true, true},
    {"mAddArrangeZone", "sAddArrangeZone", true, true},
    {"mGoalPoint", "sGoalPoint", true, true},
    {"mPurposeView", "sPurposeView", true, true},
    {"mIDCockpit", "sIDCockpit", true, true},
    {"mTigerTrap", "sTigerTrap", false, false},
};

EpisodeHolder::sGameSystemsHolder() : mSystems(ROWS, ROW_NUM) {
    mpArchiveEpisode = holderRequestArchive(EPISODE_ARCHIVE, sResource::FLAG_LOAD);
    mpData = new cSystemData<game_systems::Episode>;
    for (u32 i = 0; i <= PURPOSE_VIEW; ++i) mSystems.create(i);
    // The in-game HUD only over a playing area: not without one, nor over the viewer.
    const sArea* areas = sArea::getInstance();
    const cArea* current = areas ? areas->getCurrentArea() : nullptr;
    if (current && std::strcmp(current->getDTI()->getName(), "aViewer") != 0) mSystems.create(ID_COCKPIT);
    mSystems.create(TIGER_TRAP);
}

EpisodeHolder::~sGameSystemsHolder() {
    if (mpArchiveEpisode) mpArchiveEpisode->release();
    mpArchiveEpisode = nullptr;
    mSystems.destroyAll();
    delete mpData;
}

void EpisodeHolder::cleanup() {
    mpData->cleanup();
    for (u32 i = 0; i < ROW_NUM; ++i)
        if (ROWS[i].cleanup) mSystems.cleanup(i);
}

void EpisodeHolder::move() {
    const sGameFlags* flags = sGameFlags::peekInstance();
    const cFlagsInterface* system = flags ? flags->getSystemFlags() : nullptr;
    if (system && system->check(game_flags::SYSTEM_AREA_READY)) {
        for (u32 i = CHARA_BASE; i < ROW_NUM; ++i)
            if (ROWS[i].move && i != PCS_MANAGER) mSystems.move(i);
        // The game holder's episode bookkeeping moves here too once the
        // program has it.
    }
    mSystems.move(PCS_MANAGER);
}

void EpisodeHolder::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::objectField("mpArchiveEpisode", 0, this, &mpArchiveEpisode, &cResource::DTI));
    list->add(KzProperty::objectField("mData", 0, this, &mpData, &cSystemData<game_systems::Episode>::DTI));
    mSystems.addProperties(list, this, 0, ROW_NUM);
}

// ---- cut holder ------------------------------------------------------------------------

const cHeldSystems::Row CutHolder::ROWS[ROW_NUM] = {
    {"mBGLoad", "sBGLoad", true, true},
    {"mScrollModel", "sScrollModel", true, true},
    {"mScrollVisibility", "sScrollVisibility", true, false},
    {nullptr, "sRakharManager", false, false},
    {"mBoneLeaveManager", "sBoneLeaveManager", false, false},
    {nullptr, "sOstrevaneShipManager", false, true},
};

u32 CutHolder::getCurrentCutId() {
    const sArea* areas = sArea::getInstance();
    const cArea* current = areas ? areas->getCurrentArea() : nullptr;
    const u32 id = current ? current->getDTI()->getID() : game_id::CUT_NONE;
    return isCutID(id) ? id : game_id::CUT_NONE;
}

CutHolder::sGameSystemsHolder() : mSystems(ROWS, ROW_NUM) {
    mpData = new cSystemData<game_systems::Cut>;
    for (u32 i = 0; i <= BONE_LEAVE_MANAGER; ++i) mSystems.create(i);
    // Cut-specific systems; the boat and helicopter rides join with their classes.
    if (getCurrentCutId() == SHIP_CUT) mSystems.create(SHIP_MANAGER);
}

CutHolder::~sGameSystemsHolder() {
    mSystems.destroyAll();
    delete mpData;
}

void CutHolder::cleanup() {
    mpData->cleanup();
    for (u32 i = 0; i < ROW_NUM; ++i)
        if (ROWS[i].cleanup) mSystems.cleanup(i);
}

void CutHolder::move() {
    const sGameFlags* flags = sGameFlags::peekInstance();
    const cFlagsInterface* system = flags ? flags->getSystemFlags() : nullptr;
    if (!system || !system->check(game_flags::SYSTEM_AREA_READY)) return;
    for (u32 i = 0; i < ROW_NUM; ++i)
        if (ROWS[i].move) mSystems.move(i);
}

void CutHolder::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::objectField("mData", 0, this, &mpData, &cSystemData<game_systems::Cut>::DTI));
    mSystems.addProperties(list, this, 0, ROW_NUM);
}
