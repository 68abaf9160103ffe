#include "prog/game/save/cHeaderData.h"

#include <ctime>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "prog/game/campaign/sCampaignManager.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/id/GameId.h"
#include "prog/game/save/GreSaveData.h"
#include "prog/game/save/sSaveManager.h"

KZ_DTI_DEFINE_NO_FACTORY(cHeaderData, cSaveProcBase, 0, 0);
KZ_DTI_DEFINE(cSystemHeaderData, cHeaderData, 0, 0);
KZ_DTI_DEFINE(cCoopHeaderData, cHeaderData, 0, 0);
KZ_DTI_DEFINE(cUserHeaderData, cHeaderData, 0, 0);

cHeaderData::cHeaderData(KzObject* owner, s32 kind, u32 tag, u32 version)
    : cSaveProcBase(owner, SaveFlag::None, Attr::None), mTag(tag), mCurrentVersion(version) {
    mInstanceIndex = kind;
}

bool cHeaderData::save(s32 kind, KzBufferedWriter* writer, u32) {
    writer->writeU32(mTag);
    writer->writeU32(kind == getKind() || mLoadedVersion == 0 ? mCurrentVersion : mLoadedVersion);
    writer->writeU32(mDataSize);
    writer->writeU64(mTimeStamp);
    saveExtra(writer);
    return true;
}

bool cHeaderData::load(s32, KzBufferedReader* reader, u32 options) {
    if (options & Attr::Cache) {
        reader->skip(getSize());
        return true;
    }
    const u32 tag = reader->readU32();
    mLoadedVersion = reader->readU32();
    mDataSize = reader->readU32();
    mTimeStamp = reader->readU64();
    loadExtra(reader);
    mStatus = tag != mTag ? STATUS_TAG : mLoadedVersion != mCurrentVersion ? STATUS_VERSION : STATUS_OK;
    return true;
}

sSaveManager* cHeaderData::getSaveManager() const { return sSaveManager::peekInstance(); }

void cHeaderData::clear() {
    mDataSize = 0;
    mTimeStamp = 0;
    mState = 5;
    mStatus = 0;
}

void cHeaderData::copyFrom(const cHeaderData& other) {
    mLoadedVersion = other.mLoadedVersion;
    mDataSize = other.mDataSize;
    mTimeStamp = other.mTimeStamp;
    mState = other.mState;
    mStatus = other.mStatus;
}

void cHeaderData::stamp(u32 dataSize) {
    mDataSize = dataSize;
    mTimeStamp = static_cast<u64>(std::time(nullptr));
}

cSystemHeaderData::cSystemHeaderData(KzObject* owner)
    : cHeaderData(owner, save::System, GreSaveData::makeMagic("@SSD"), 0x1F) {}

cCoopHeaderData::cCoopHeaderData(KzObject* owner)
    : cHeaderData(owner, save::Coop, GreSaveData::makeMagic("@COD"), 0x10) {}

cUserHeaderData::cUserHeaderData(KzObject* owner)
    : cHeaderData(owner, save::NewCampaign, GreSaveData::makeMagic("@USD"), 0x108) {}

void cUserHeaderData::setPlayTime(f32 seconds) {
    // Also refuses NaN: it fails both comparisons.
    mPlayTime = seconds >= 0.0f ? (seconds <= PLAY_TIME_MAX ? seconds : PLAY_TIME_MAX) : 0.0f;
}

void cUserHeaderData::clear() {
    cHeaderData::clear();
    mLocation = LOCATION_NONE;
    mCoopProgress = 0;
    mPlayTime = 0.0f;
}

void cUserHeaderData::copyFrom(const cHeaderData& other) {
    cHeaderData::copyFrom(other);
    if (other.getDTI() == &cUserHeaderData::DTI) {
        const auto* user = static_cast<const cUserHeaderData*>(&other);
        mLocation = user->mLocation;
        mCoopProgress = user->mCoopProgress;
        mRank = user->mRank;
        mCampaignFlag = user->mCampaignFlag;
        mPlayTime = user->mPlayTime;
    }
}

void cUserHeaderData::stamp(u32 dataSize) {
    cHeaderData::stamp(dataSize);
    // Co-op progress and rank come from their managers; without them they stay 0.
    mLocation = LOCATION_NONE;
    if (sCheckPoint* checkpoint = sCheckPoint::peekInstance()) mLocation = checkpoint->getData(0).mLocation;
    mCoopProgress = 0;
    mRank = 0;
    mCampaignFlag = false;
    if (sCampaignManager* campaign = sCampaignManager::peekInstance())
        mCampaignFlag = (campaign->getCampaignFlags() & 7u) != 0;
    setPlayTime(0.0f);
    if (sGameCommon* common = sGameCommon::peekInstance()) setPlayTime(common->getPlayTime(0));
}

void cUserHeaderData::apply() {
    if (sCheckPoint* checkpoint = sCheckPoint::peekInstance()) checkpoint->getData(0).mLocation = mLocation;
}

void cUserHeaderData::saveExtra(KzBufferedWriter* writer) {
    writer->writeU8(static_cast<u8>(mState));
    writer->writeU16(sceneIDToCode(mLocation));
    writer->writeU8(mCoopProgress);
    writer->writeU8(mRank);
    writer->writeU8(mCampaignFlag ? 1 : 0);
    writer->writeF32(mPlayTime);
}

void cUserHeaderData::loadExtra(KzBufferedReader* reader) {
    mState = reader->readU8();
    mLocation = codeToSceneID(reader->readU16());
    mCoopProgress = reader->readU8();
    mRank = reader->readU8();
    mCampaignFlag = reader->readU8() != 0;
    setPlayTime(reader->readF32());
}
