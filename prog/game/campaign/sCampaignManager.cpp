#include "prog/game/campaign/sCampaignManager.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/system/sGameAchievement.h"

KZ_DTI_DEFINE(sCampaignManager, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sCampaignManager::cSaveProc, "sCampaignManager::cSaveProc", cSaveProcBase, 0, 0, true);

const u32 sCampaignManager::WEAPON_CLASS_IDS[WEAPON_NUM] = {
    0x80051000u, 0x80051010u, 0x80051040u, 0x80051060u, 0x80051100u, 0x80051110u, 0x80051200u, 0x80051210u, 0x80051220u,
    0x80051230u, 0x80051300u, 0x80051310u, 0x80051320u, 0x80051400u, 0x80051410u, 0x80051600u, 0x80051610u,
};

namespace {
sCampaignManager::AchievementNotice gCampaignAchievement = nullptr;
sCampaignManager::StatisticNotice gCampaignStatistic = nullptr;
constexpr u32 kCampaignCutShot = 0x920B0113u;

bool campaignIsCampaignMode() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    return !holder || holder->getData().isCampaign();
}

void campaignNotice(u32 number) {
    // Only while the achievement system exists.
    if (gCampaignAchievement && sGameAchievement::peekInstance()) gCampaignAchievement(number);
}

// Takes the system's lock for one report.
struct CampaignLock {
    explicit CampaignLock(cSystem* s) : system(s) { system->lock(); }
    ~CampaignLock() { system->unlock(); }
    cSystem* system;
};
}  // namespace

void sCampaignManager::setAchievementNotice(AchievementNotice notice) { gCampaignAchievement = notice; }
void sCampaignManager::setStatisticNotice(StatisticNotice notice) { gCampaignStatistic = notice; }

sCampaignManager::sCampaignManager() : mSaveProc(this) {}
sCampaignManager::~sCampaignManager() = default;

void sCampaignManager::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("CampaignFlag", 0, this, &mCampaignFlag));
    list->add(KzProperty::field("OnePlayFlag", 0, this, &mOnePlayFlag));
    list->add(KzProperty::field("mScanFlag", 0, this, &mScanFlag));
    list->add(KzProperty::field("mAvoidCount", 0, this, &mAvoidCount));
    list->add(KzProperty::field("mTechCount", 0, this, &mTechCount));
    list->add(KzProperty::field("mKillCount", 0, this, &mKillCount));
    list->add(KzProperty::field("mClearNum", 0, this, &mClearNum));
    list->add(KzProperty::field("mHeadShotCount", 0, this, &mHeadShotCount));
}

void sCampaignManager::clearAll() {
    mCampaignFlag = mOnePlayFlag = mWeaponFlag = mScanFlag = 0;
    mExtraFlagA[0] = mExtraFlagA[1] = mExtraFlagB[0] = mExtraFlagB[1] = 0;
    mAvoidCount = mTechCount = mKillCount = mClearNum = mHeadShotCount = 0;
    mTipIndex = 0;
}

void sCampaignManager::cleanup() { clearAll(); }

bool sCampaignManager::testCampaignFlag(s32 kind) {
    CampaignLock guard(this);
    if (kind < 0 || kind > 2) return false;
    return (mCampaignFlag >> kind) & 1u;
}

void sCampaignManager::setCampaignFlag(s32 kind, bool on) {
    CampaignLock guard(this);
    const u32 bit = kind == 1 ? 2u : kind == 2 ? 4u : 1u;
    if (on) mCampaignFlag |= bit;
    else mCampaignFlag &= ~bit;
}

void sCampaignManager::setCutShot(bool on) {
    if (!on) {
        mOnePlayFlag &= ~1u;
        return;
    }
    if (sGameSystemsHolder<game_systems::Cut>::getCurrentCutId() == kCampaignCutShot) mOnePlayFlag |= 1u;
}

u8 sCampaignManager::addCounter(u8& counter, u8 limit, u32 achievement, u32 statistic) {
    CampaignLock guard(this);
    if (!campaignIsCampaignMode()) return counter;
    if (counter < limit) ++counter;
    // The notice goes out also when the count stands at its limit.
    campaignNotice(achievement);
    if (gCampaignStatistic) gCampaignStatistic(statistic);
    return counter;
}

u8 sCampaignManager::addAvoidCount() { return addCounter(mAvoidCount, 100, 3, STAT_AVOID); }
u8 sCampaignManager::addTechCount() { return addCounter(mTechCount, 100, 4, STAT_TECH); }
u8 sCampaignManager::addKillCount() { return addCounter(mKillCount, 150, 5, STAT_KILL); }
u8 sCampaignManager::addHeadShotCount() { return addCounter(mHeadShotCount, 100, 11, STAT_HEAD_SHOT); }

u8 sCampaignManager::addClearNum() {
    CampaignLock guard(this);
    if (!campaignIsCampaignMode()) return mClearNum;
    if (mClearNum < 5) ++mClearNum;
    if (sGameCommon* common = sGameCommon::peekInstance()) common->raiseLevel(mClearNum);
    return mClearNum;
}

s32 sCampaignManager::getWeaponIndex(u32 classId) {
    if ((classId & 0xF00F0000u) != 0x80050000u) return -1;
    for (u32 i = 0; i < WEAPON_NUM; ++i)
        if (WEAPON_CLASS_IDS[i] == classId) return static_cast<s32>(i);
    return -1;
}

void sCampaignManager::setWeaponObtained(u32 classId) {
    CampaignLock guard(this);
    const s32 index = getWeaponIndex(classId);
    if (index >= 0) mWeaponFlag |= 1u << index;
}

void sCampaignManager::setScanFlag(u32 index) {
    if (index >= SCAN_NUM) return;
    mScanFlag |= 1u << index;
    campaignNotice(2);
}

void sCampaignManager::reportEvent(u32 flag, u32 achievement) {
    CampaignLock guard(this);
    if (!campaignIsCampaignMode()) return;
    mCampaignFlag |= flag;
    campaignNotice(achievement);
}

void sCampaignManager::reportNoLauncher() { reportEvent(0, 15); }
void sCampaignManager::reportArrowHit() { reportEvent(0x10, 9); }
void sCampaignManager::reportLiroaDown() { reportEvent(0, 10); }
void sCampaignManager::reportDrubwightCatch() { reportEvent(0x40, 12); }
void sCampaignManager::reportExplosionKills() { reportEvent(0x80, 13); }
void sCampaignManager::reportQualliochDown() { reportEvent(0x100, 14); }
void sCampaignManager::reportPoolOpen() { reportEvent(0, 16); }

// ---- the save procedure --------------------------------------------------------------------

sCampaignManager::cSaveProc::cSaveProc(sCampaignManager* owner)
    : cSaveProcBase(owner, SaveFlag::Campaign, Attr::None), mpManager(owner) {}

bool sCampaignManager::cSaveProc::save(s32, KzBufferedWriter* writer, u32) {
    sCampaignManager* m = mpManager;
    writer->writeU32(m->mCampaignFlag);
    writer->writeU32(m->mOnePlayFlag);
    writer->writeU32(m->mWeaponFlag);
    writer->writeU32(m->mExtraFlagA[0]);
    writer->writeU32(m->mExtraFlagA[1]);
    writer->writeU32(m->mExtraFlagB[0]);
    writer->writeU32(m->mExtraFlagB[1]);
    writer->writeU32(m->mScanFlag);
    writer->writeU8(m->mAvoidCount);
    writer->writeU8(m->mTechCount);
    writer->writeU8(m->mKillCount);
    writer->writeU8(m->mClearNum);
    writer->writeU8(m->mHeadShotCount);
    sGameCommon* common = sGameCommon::peekInstance();
    writer->writeF32(common ? common->getPlayTime(0) : 0.0f);
    writer->writeU32(m->mTipIndex);
    return true;
}

bool sCampaignManager::cSaveProc::load(s32, KzBufferedReader* reader, u32 options) {
    sCampaignManager* m = mpManager;
    const bool peek = (options & Attr::Peek) != 0;
    const bool keepBit1 = (options & Attr::PeekEx) || (m->mOnePlayFlag & 2u);
    u32 words[8];
    for (u32& w : words) w = reader->readU32();
    u8 counts[5];
    for (u8& c : counts) c = reader->readU8();
    const f32 playTime = reader->readF32();
    const u32 tip = reader->readU32();
    m->mOnePlayFlag = words[1];
    m->mClearNum = counts[3] <= 5 ? counts[3] : 5;
    if (!peek) {
        m->mCampaignFlag = words[0];
        m->mWeaponFlag = words[2];
        m->mExtraFlagA[0] = words[3];
        m->mExtraFlagA[1] = words[4];
        m->mExtraFlagB[0] = words[5];
        m->mExtraFlagB[1] = words[6];
        m->mScanFlag = words[7];
        // Stored counts above their limits are outside input: held to them.
        m->mAvoidCount = counts[0] <= 100 ? counts[0] : 100;
        m->mTechCount = counts[1] <= 100 ? counts[1] : 100;
        m->mKillCount = counts[2] <= 150 ? counts[2] : 150;
        m->mHeadShotCount = counts[4] <= 100 ? counts[4] : 100;
    } else if (keepBit1) {
        m->mOnePlayFlag |= 2u;
    }
    if (!(options & Attr::Cache)) {
        if (sGameCommon* common = sGameCommon::peekInstance()) common->setPlayTime(playTime, 0);
        m->mTipIndex = tip;
    }
    return true;
}

void sCampaignManager::cSaveProc::reset(s32, u32 options) {
    sCampaignManager* m = mpManager;
    if (options & Attr::NewData) {
        m->clearAll();
        m->mWeaponFlag |= 1u;  // the first handgun
        if (sGameCommon* common = sGameCommon::peekInstance()) common->setPlayTime(0.0f, 0);
    } else if (options & 0x30u) {
        m->mOnePlayFlag = 0;
    }
}
