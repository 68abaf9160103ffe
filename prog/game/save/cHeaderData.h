#pragma once
// The header records that describe each save kind's data: one for the
// system data, one for the co-op data and one per campaign slot. They live
// in the save manager and are packed into the header block, which the file
// keeps in its own item:
//   u32 the save manager's class id; for kinds 0, 1, 2: u32 byte count,
//   then the kind's records (1, 1 and 13) - 446 bytes in all.
// On disk a record is 20 bytes (tag, version, data size, u64 time stamp),
// a campaign slot's 30 (then state, packed location, co-op progress, rank,
// campaign flag, f32 play time).
#include "prog/game/save/cSaveProcBase.h"

class sSaveManager;

class cHeaderData : public cSaveProcBase {
    KZ_DTI_DECLARE(cHeaderData)
public:
    enum : s32 { STATUS_OK = 0, STATUS_TAG = 2, STATUS_VERSION = 3 };

    cHeaderData(KzObject* owner, s32 kind, u32 tag, u32 version);

    bool save(s32 kind, KzBufferedWriter* writer, u32 options) override;
    bool load(s32 kind, KzBufferedReader* reader, u32 options) override;
    void reset(s32, u32) override {}

    virtual u32 getSize() const { return 20; }
    sSaveManager* getSaveManager() const;
    virtual void clear();
    virtual void copyFrom(const cHeaderData& other);
    virtual void stamp(u32 dataSize);
    virtual void apply() {}

    s32 getKind() const { return mInstanceIndex; }
    u32 getTag() const { return mTag; }
    u32 getCurrentVersion() const { return mCurrentVersion; }
    u32 getLoadedVersion() const { return mLoadedVersion; }
    u32 getDataSize() const { return mDataSize; }
    u64 getTimeStamp() const { return mTimeStamp; }
    s32 getState() const { return mState; }
    void setState(s32 state) { mState = state; }
    s32 getStatus() const { return mStatus; }
    void setStatus(s32 status) { mStatus = status; }
    // State and status both 0: the record describes usable data.
    bool isUsable() const { return mState == 0 && mStatus == 0; }

protected:
    virtual void saveExtra(KzBufferedWriter*) {}
    virtual void loadExtra(KzBufferedReader*) {}

    u32 mTag;
    u32 mCurrentVersion;
    u32 mLoadedVersion = 0;
    u32 mDataSize = 0;
    u64 mTimeStamp = 0;
    s32 mState = 5;
    s32 mStatus = 0;
};

class cSystemHeaderData : public cHeaderData {
    KZ_DTI_DECLARE(cSystemHeaderData)
public:
    explicit cSystemHeaderData(KzObject* owner = nullptr);
};

class cCoopHeaderData : public cHeaderData {
    KZ_DTI_DECLARE(cCoopHeaderData)
public:
    explicit cCoopHeaderData(KzObject* owner = nullptr);
};

class cUserHeaderData : public cHeaderData {
    KZ_DTI_DECLARE(cUserHeaderData)
public:
    static constexpr u32 LOCATION_NONE = 0x91FF0000u;
    static constexpr f32 PLAY_TIME_MAX = 3599999.0f;

    explicit cUserHeaderData(KzObject* owner = nullptr);

    u32 getSize() const override { return 30; }
    void clear() override;
    void copyFrom(const cHeaderData& other) override;
    void stamp(u32 dataSize) override;
    void apply() override;

    u32 getLocation() const { return mLocation; }
    void setLocation(u32 location) { mLocation = location; }
    u8 getCoopProgress() const { return mCoopProgress; }
    u8 getRank() const { return mRank; }
    bool getCampaignFlag() const { return mCampaignFlag; }
    f32 getPlayTime() const { return mPlayTime; }
    void setPlayTime(f32 seconds);

protected:
    void saveExtra(KzBufferedWriter* writer) override;
    void loadExtra(KzBufferedReader* reader) override;

private:
    u32 mLocation = LOCATION_NONE;
    u8 mCoopProgress = 0;
    u8 mRank = 0;
    bool mCampaignFlag = false;
    f32 mPlayTime = 0.0f;
};
