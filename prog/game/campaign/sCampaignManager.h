#pragma once
// sCampaignManager: the campaign's bookkeeping. Flags and counters that live
// across the whole campaign and go into the save data (45 bytes), and the
// index of the next game-over tip. Gameplay reports events to it; in
// campaign mode each report updates the data and passes the event on to the
// achievement checks and, for the counters, to the online statistics. In
// co-op mode the reports change nothing.
#include "prog/game/save/cSaveProcBase.h"
#include "prog/game/utility/cGameSystem.h"

class sCampaignManager : public cGameSystem<sCampaignManager> {
    KZ_DTI_DECLARE(sCampaignManager)
public:
    static constexpr u32 SAVE_SIZE = 45;
    static constexpr u32 WEAPON_NUM = 17;
    static constexpr u32 SCAN_NUM = 17;
    static const u32 WEAPON_CLASS_IDS[WEAPON_NUM];
    // Statistics kinds of the online service.
    enum : u32 { STAT_AVOID = 0, STAT_TECH, STAT_KILL, STAT_HEAD_SHOT };

    // Where notices and statistics go: installed by the achievement checks
    // and the online service when they exist; null drops them.
    using AchievementNotice = void (*)(u32 number);
    using StatisticNotice = void (*)(u32 kind);
    static void setAchievementNotice(AchievementNotice notice);
    static void setStatisticNotice(StatisticNotice notice);

    class cSaveProc : public cSaveProcBase {
        KZ_DTI_DECLARE(cSaveProc)
    public:
        explicit cSaveProc(sCampaignManager* owner = nullptr);
        bool save(s32 kind, KzBufferedWriter* writer, u32 options) override;
        bool load(s32 kind, KzBufferedReader* reader, u32 options) override;
        void reset(s32 kind, u32 options) override;

    private:
        sCampaignManager* mpManager;
    };

    sCampaignManager();
    ~sCampaignManager() override;

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;

    bool testCampaignFlag(s32 kind);
    void setCampaignFlag(s32 kind, bool on);
    void setCutShot(bool on);
    u8 addAvoidCount();
    u8 addTechCount();
    u8 addKillCount();
    u8 addClearNum();
    u8 addHeadShotCount();
    static s32 getWeaponIndex(u32 classId);
    void setWeaponObtained(u32 classId);
    bool isWeaponObtained(s32 index) const { return index >= 0 && index < 17 && ((mWeaponFlag >> index) & 1u); }
    void setScanFlag(u32 index);
    bool isScanComplete() const { return (mScanFlag & 0x1FFFFu) == 0x1FFFFu; }

    void reportNoLauncher();
    void reportArrowHit();
    void reportLiroaDown();
    void reportDrubwightCatch();
    void reportExplosionKills();
    void reportQualliochDown();
    void reportPoolOpen();

    u32 getCampaignFlags() const { return mCampaignFlag; }
    u32 getOnePlayFlags() const { return mOnePlayFlag; }
    u32 getScanFlags() const { return mScanFlag; }
    u8 getAvoidCount() const { return mAvoidCount; }
    u8 getTechCount() const { return mTechCount; }
    u8 getKillCount() const { return mKillCount; }
    u8 getClearNum() const { return mClearNum; }
    u8 getHeadShotCount() const { return mHeadShotCount; }
    u32 getTipIndex() const { return mTipIndex; }
    void setTipIndex(u32 index) { mTipIndex = index; }

private:
    u8 addCounter(u8& counter, u8 limit, u32 achievement, u32 statistic);
    void reportEvent(u32 flag, u32 achievement);
    void clearAll();

    u32 mCampaignFlag = 0;
    u32 mOnePlayFlag = 0;
    u32 mWeaponFlag = 0;
    u32 mExtraFlagA[2] = {};
    u32 mExtraFlagB[2] = {};
    u32 mScanFlag = 0;
    u8 mAvoidCount = 0;
    u8 mTechCount = 0;
    u8 mKillCount = 0;
    u8 mClearNum = 0;
    u8 mHeadShotCount = 0;
    u32 mTipIndex = 0;
    cSaveProc mSaveProc;
};
