#include "prog/game/sound/cSoundSaveParam.h"

#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/sound/sSoundManager.h"
#include "prog/system/utility/KzDataRWHelper.h"

KZ_DTI_DEFINE(cSoundSaveParam, cMiscDataParam, 0, 0);

namespace {

// No checkpoint yet: the current checkpoint record has none and episode
// flag 1 is clear.
bool noCheckpointYet() {
    sCheckPoint* checkPoint = sCheckPoint::peekInstance();
    const s32 index = checkPoint ? checkPoint->getCurrentData().mLastCheckpoint : 0;
    if (index > 0) return false;
    sGameFlags* flags = sGameFlags::peekInstance();
    cFlagsInterface* episode = flags ? flags->getEpisodeFlags() : nullptr;
    return !(episode && episode->check(1));
}

bool commonFlag2Set() {
    sGameFlags* flags = sGameFlags::peekInstance();
    cFlagsInterface* common = flags ? flags->getCommonFlags() : nullptr;
    return common && common->check(2);
}

KzVector3 withW0(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

cMiscDataParam* makeSoundSaveParam(cMiscData* list) { return new cSoundSaveParam(list); }

// The campaign's misc data takes the record from here on.
struct SoundSaveParamInstaller {
    SoundSaveParamInstaller() { cSoundSaveParam::installInMiscData(); }
} gSoundSaveParamInstaller;

}  // namespace

KzVector3 cSoundSaveParam::unsetPosition() {
    f32 f;
    const u32 bits = UNSET_BITS;
    std::memcpy(&f, &bits, 4);
    return KzVector3(f, f, f, f);
}

bool cSoundSaveParam::isUnset(const KzVector3& v) {
    u32 bits;
    std::memcpy(&bits, &v.x, 4);
    return bits == UNSET_BITS;
}

void cSoundSaveParam::installInMiscData() { cMiscData::setSoundParamMaker(&makeSoundSaveParam); }

cSoundSaveParam::cSoundSaveParam() : cMiscDataParam(nullptr) {
    mBgmPosition = unsetPosition();
    mStartBgmPosition = unsetPosition();
}

cSoundSaveParam::cSoundSaveParam(cMiscData* list) : cMiscDataParam(list, true) {
    mBgmPosition = unsetPosition();
    mStartBgmPosition = unsetPosition();
    mpLevels = new f32[LEVEL_NUM];
    mLevelNum = LEVEL_NUM;
    for (u32 i = 0; i < LEVEL_NUM; ++i) mpLevels[i] = 1.0f;
}

cSoundSaveParam::~cSoundSaveParam() { delete[] mpLevels; }

void cSoundSaveParam::write(s32, KzBufferedWriter* writer, u32) {
    writer->writeU16(static_cast<u16>(mBgm));
    const f32 xyz[3] = {mBgmPosition.x, mBgmPosition.y, mBgmPosition.z};
    writer->writeVector3(xyz);
    writer->writeU16(static_cast<u16>(mBgmRequest));
    for (u32 i = 0; i < mLevelNum; ++i) {
        // A level outside -1..1 is stored at its bound rather than wrapped.
        const f32 v = mpLevels[i] > 1.0f ? 1.0f : mpLevels[i] < -1.0f ? -1.0f : mpLevels[i];
        KzDataRWHelper::writeUnitFloat(writer, v);
    }
}

void cSoundSaveParam::read(s32, KzBufferedReader* reader, u32) {
    mBgm = static_cast<s16>(reader->readU16());
    f32 xyz[3];
    reader->readVector3(xyz);
    mBgmPosition = KzVector3(xyz[0], xyz[1], xyz[2], 0.0f);
    mBgmRequest = static_cast<s16>(reader->readU16());
    for (u32 i = 0; i < mLevelNum; ++i) {
        // A damaged byte outside -100..100 reads as the nearest bound.
        s32 b = static_cast<s8>(reader->readU8());
        if (b > 100) b = 100;
        if (b < -100) b = -100;
        mpLevels[i] = static_cast<f32>(b) * 0.01f;
    }
}

void cSoundSaveParam::reset() {
    mBgm = -1;
    mBgmPosition = unsetPosition();
    mBgmRequest = -1;
    mStartBgm = -1;
    mStartBgmPosition = unsetPosition();
    for (u32 i = 0; i < mLevelNum; ++i) mpLevels[i] = 1.0f;
}

void cSoundSaveParam::copyLevels() {
    sSoundManager* manager = sSoundManager::peekInstance();
    if (!manager) return;
    for (u32 i = 0; i < mLevelNum && i < LEVEL_NUM; ++i) mpLevels[i] = manager->getLevelFadeTarget(i);
}

void cSoundSaveParam::recordBgm(s32 index, const KzVector3* position) {
    if (mIsLocked) return;
    sSoundManager* manager = sSoundManager::peekInstance();
    if (manager && index >= 0 && manager->isSubStream(static_cast<u32>(index))) return;
    mBgm = index;
    mBgmPosition = position ? withW0(*position) : unsetPosition();
    if (noCheckpointYet()) {
        mStartBgm = mBgm;
        mStartBgmPosition = mBgmPosition;
        mStartBgmPosition.w = 0.0f;
    }
    mBgmRequest = -1;
}

void cSoundSaveParam::clearBgm() {
    if (mIsLocked) return;
    mBgm = -1;
    mBgmPosition = unsetPosition();
    if (noCheckpointYet()) {
        mStartBgm = -1;
        mStartBgmPosition = unsetPosition();
        mStartBgmPosition.w = 0.0f;
    }
}

void cSoundSaveParam::setBgmRequest(u32 request) {
    if (mIsLocked) return;
    if (request <= 3 || request == 6) {
        mBgm = -1;
        mBgmPosition = unsetPosition();
        mBgmRequest = -1;
    } else if (request == 7 || request == 8) {
        mBgmRequest = static_cast<s32>(request) - 3;
    }
    if (noCheckpointYet()) {
        mStartBgm = mBgm;
        mStartBgmPosition = mBgmPosition;
        mStartBgmPosition.w = 0.0f;
    }
}

void cSoundSaveParam::restore() {
    if (commonFlag2Set()) return;
    if (noCheckpointYet()) {
        mBgm = mStartBgm;
        mBgmPosition = mStartBgmPosition;
        mBgmPosition.w = 0.0f;
    }
    sSoundManager* manager = sSoundManager::peekInstance();
    if (!manager) return;
    if (mBgm != -1 && static_cast<u32>(mBgm) != manager->getBgmIndex()) {
        if (isUnset(mBgmPosition))
            manager->playBgm(static_cast<u32>(mBgm), 0.5f, 0, 0.0f);
        else
            manager->playStream(static_cast<u32>(mBgm), -1, &mBgmPosition, 0.5f, 0, 0.0f);
    }
    if (mBgmRequest != -1) manager->requestBgm(mBgmRequest);
}
