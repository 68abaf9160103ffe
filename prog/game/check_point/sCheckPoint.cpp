#include "prog/game/check_point/sCheckPoint.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzDTI.h"
#include "engine/system/cFrameClock.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/save/sSaveManager.h"
#include "prog/game/save/uSaveFlowHD.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(sCheckPoint, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sCheckPoint::cData, "sCheckPoint::cData", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCheckPoint::cSaveProc, "sCheckPoint::cSaveProc", cSaveProcBase, 0, 0, true);

namespace {
constexpr const char* kCheckPointFile = "prog\\game\\check_point\\sCheckPoint";
sCheckPoint::Events* gCheckPointEvents = nullptr;
sCheckPoint::AreaQuery gCheckPointArea = nullptr;

s32 checkPointMode() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    return holder ? holder->getData().getGameMode() : game_systems::GAME_MODE_CAMPAIGN;
}
}  // namespace

void sCheckPoint::setEvents(Events* events) { gCheckPointEvents = events; }
void sCheckPoint::setAreaQuery(AreaQuery query) { gCheckPointArea = query; }

void sCheckPoint::cData::save(KzBufferedWriter* writer) const {
    writer->writeU8(static_cast<u8>(mFlags));
    writer->writeU16(static_cast<u16>(mPassedMask));
    writer->writeS16(static_cast<s16>(mLastCheckpoint));
    writer->writeS16(static_cast<s16>(mPositionA));
    writer->writeS16(static_cast<s16>(mPositionB));
}

void sCheckPoint::cData::load(KzBufferedReader* reader) {
    mFlags = reader->readU8();
    mPassedMask = reader->readU16();
    mLastCheckpoint = reader->readS16();
    mPositionA = reader->readS16();
    mPositionB = reader->readS16();
}

void sCheckPoint::cData::reset() {
    mFlags = 0;
    mPassedMask = 0;
    mLocation = LOCATION_NONE;
    mLastCheckpoint = mPositionA = mPositionB = -1;
}

sCheckPoint::sCheckPoint() : mSaveProc(this) {}

sCheckPoint::~sCheckPoint() = default;

sCheckPoint::cData& sCheckPoint::getCurrentData() { return getData(checkPointMode()); }

void sCheckPoint::passCheckpoint(const Params& params) {
    cData& data = getCurrentData();
    const s32 number = params.number;
    if (number == data.mLastCheckpoint) return;
    const u32 bit = number >= 0 && number < 32 ? 1u << number : 0u;
    if (!(params.flags & 1u) && (data.mPassedMask & bit)) return;
    if (params.eventFlag != -1 && !(gCheckPointEvents && gCheckPointEvents->isEventFlagSet(static_cast<u32>(params.eventFlag))))
        return;
    if (params.sceneCount != -1 && !((gCheckPointEvents ? gCheckPointEvents->getSceneCount() : 0) > params.sceneCount))
        return;
    sSaveManager* manager = sSaveManager::peekInstance();
    if (manager && manager->isExec()) return;
    const bool coop = checkPointMode() == game_systems::GAME_MODE_COOP;
    const u32 currentId = gCheckPointEvents ? gCheckPointEvents->getCurrentId() : 0;
    if (!coop && currentId != CUT_NONE && number > 0) {
        mState |= STATE_NOTICE;
        mNoticeTimer = NOTICE_TIME;
    }
    data.mLastCheckpoint = number;
    if (gCheckPointEvents) data.mLocation = currentId;
    data.mPositionA = params.positionA;
    data.mPositionB = params.positionB;
    data.mFlags = (data.mFlags & ~3u) | ((params.flags >> 1) & 1u);
    data.mPassedMask |= bit;
    if (!manager) return;
    if (coop || number == 0 || !manager->isFileReady()) {
        u32 mask = coop ? SaveFlag::Coop : SaveFlag::Campaign;
        sGameCommon* common = sGameCommon::peekInstance();
        if (common && common->getFirstSlot() != 0) {
            mask |= SaveFlag::System;
            common->setFirstSlot(0);
        }
        manager->save(mask, 0, Attr::Cache);
        return;
    }
    mpSaveFlow = std::make_unique<uSaveFlowHD>();
    mpSaveFlow->start(6);
    mState |= STATE_SAVE;
    mOutcome = OUTCOME_RUNNING;
}

void sCheckPoint::passStart() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    if (!holder) return;
    // The start jump: where the episode begins and its two position values.
    const cAreaJumpData* start = holder->getData().getNextJumpData();
    getCurrentData().mLocation = static_cast<u32>(start->getCutId());
    Params params;
    params.number = 0;
    params.positionA = static_cast<s16>(start->getStageNo());
    params.positionB = static_cast<s16>(start->getPointNo());
    passCheckpoint(params);
}

void sCheckPoint::setStartLocation() {
    cData& data = getCurrentData();
    if (auto* holder = game_systems::sGameSystems::peekInstance()) {
        const s32 cut = holder->getData().getNextJumpData()->getCutId();
        data.mLocation = static_cast<u32>(cut);
    }
    data.mLastCheckpoint = data.mPositionA = data.mPositionB = -1;
    data.mFlags |= 2u;
}

bool sCheckPoint::restartFromCheckpoint(bool extended) {
    if (mState & STATE_RESTART) return false;
    sSaveManager* manager = sSaveManager::peekInstance();
    if (!manager) return false;
    if (manager->getCacheSlot() == -1) {
        save::report("cacheSlot != -1");
        return false;
    }
    const u32 area = gCheckPointArea ? gCheckPointArea() : 0;
    const KzDTI* startContinue = KzDTI::find("aStartContinue");
    const bool stageArea = (area >> 24) == 0x92 || (startContinue && startContinue->getID() == area && area != 0);
    if (!stageArea) {
        // Outside a stage the data in memory is what the last operation
        // left there: the restart goes straight to the place, or is refused.
        const s32 op = manager->getOperation();
        if (op != sSaveManager::OP_SAVE && op != sSaveManager::OP_LOAD && op != sSaveManager::OP_COPY) {
            mOutcome = OUTCOME_FAILED;
            return false;
        }
        // The game flow's jumps (episode start, special restart, episode
        // restart) join here with the flow; the event manager's jump is here.
        const cData& data = getCurrentData();
        const bool startPlace = (data.mFlags & 2u) && (data.mLocation == 0x91010100u || data.mLocation == 0x91010300u);
        const bool stagePlace = !(data.mFlags & 3u) && (data.mLocation & 0xFFFF0000u) == 0x90010000u;
        if (startPlace || stagePlace) jumpToCheckpoint();
        mOutcome = OUTCOME_DONE;
        return true;
    }
    const bool coop = checkPointMode() == game_systems::GAME_MODE_COOP;
    const u32 options = extended ? 0xC1u : 0x41u;
    if (!manager->load(coop ? SaveFlag::Coop : SaveFlag::Campaign, manager->getCacheSlot(), options)) {
        mOutcome = OUTCOME_FAILED;
        return false;
    }
    mOutcome = OUTCOME_RUNNING;
    mState |= STATE_RESTART;
    return true;
}

void sCheckPoint::jumpToCheckpoint() {
    const cData& data = getCurrentData();
    if (gCheckPointEvents) gCheckPointEvents->jump(data.mLocation, data.mPositionA, data.mPositionB);
}

void sCheckPoint::move() {
    sSaveManager* manager = sSaveManager::peekInstance();
    if (mState & STATE_NOTICE) {
        cFrameClock* clock = cFrameClock::getInstance();
        const f32 rate = clock ? clock->getFrameRate() : 30.0f;
        mNoticeTimer -= clock && rate > 0.0f ? clock->getDeltaTime() / rate : 1.0f / 30.0f;
        if (mNoticeTimer <= 0.0f) mState &= ~STATE_NOTICE;
    }
    if ((mState & STATE_RESTART) && !(manager && manager->isExec())) {
        mOutcome = manager && manager->getResult() == save::RESULT_OK ? OUTCOME_DONE : OUTCOME_FAILED;
        mState &= ~STATE_RESTART;
        jumpToCheckpoint();
    }
    if ((mState & STATE_SAVE) && mpSaveFlow) {
        mpSaveFlow->move();
        // The flow waits on a failed auto-save until it is told to go on.
        if (mpSaveFlow->isError() && !mpSaveFlow->isAbortRequested()) mpSaveFlow->requestAbort();
        if (mpSaveFlow->isIdle()) {
            mpSaveFlow.reset();
            mState &= ~STATE_SAVE;
            mOutcome = manager && manager->getResult() == save::RESULT_OK ? OUTCOME_DONE : OUTCOME_FAILED;
        }
    }
}

void sCheckPoint::cleanup() {
    mZoneHandle = 0x7FFFFFFFu;
    resetCurrent();
}

// ---- the save procedure ---------------------------------------------------------------------

sCheckPoint::cSaveProc::cSaveProc(sCheckPoint* owner)
    : cSaveProcBase(owner, SaveFlag::Campaign, Attr::None), mpCheckPoint(owner) {}

bool sCheckPoint::cSaveProc::save(s32 kind, KzBufferedWriter* writer, u32) {
    UTILITY_CHECK(kCheckPointFile, 0, kind == save::NewCampaign, "kind == save::SaveKind::NewCampaign");
    mpCheckPoint->getData(0).save(writer);
    return true;
}

bool sCheckPoint::cSaveProc::load(s32 kind, KzBufferedReader* reader, u32) {
    UTILITY_CHECK(kCheckPointFile, 0, kind == save::NewCampaign, "kind == save::SaveKind::NewCampaign");
    mpCheckPoint->getData(0).load(reader);
    return true;
}

void sCheckPoint::cSaveProc::reset(s32, u32) {
    mpCheckPoint->getData(0).reset();
    mpCheckPoint->getData(1).reset();
}
