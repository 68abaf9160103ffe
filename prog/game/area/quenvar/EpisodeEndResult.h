#pragma once
// The result, save and my-bag states of the episode end (aEpisodeEnd), with
// the co-op bookkeeping of a finished stage: the stage unlock, the medal
// bits and the host's move to the next stage.
#include "prog/game/area/game_flow/cFlowStateBase.h"

class cResource;
class cUnit;
class uSaveFlowHD;

namespace episode_end {
inline constexpr s32 STAGE_LAST = 19;
inline constexpr s32 STAGE_SPECIAL = 20;
inline constexpr s32 LEVEL_LAST = 2;

struct StagePos {
    s32 stage;
    s32 level;
    bool operator==(const StagePos&) const = default;
};

// The unlocked stage after a result: one further (at most the last stage)
// when the unlocked level is at least 1 and the level and stage played are
// the unlocked ones; otherwise unchanged.
s32 unlockStage(StagePos unlocked, StagePos played);

// The host's next stage after a result that unlocked something. The limit is
// the own unlock record without a partner; with one, the partner's, except
// that a partner as far as this player or further limits to the own level
// and the smaller stage. Limits outside the levels and stages are clamped,
// so the level never climbs past the last. The special stage never moves.
StagePos nextStage(StagePos current, bool hasPartner, StagePos ownUnlocked, StagePos partnerUnlocked);

// The bit of a medal (0-3) of a stage and level in the co-op medal array.
u32 medalBit(s32 stage, s32 level, s32 medal);
}  // namespace episode_end

class cEpisodeEndResultState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndResultState)
public:
    static constexpr f32 FINAL_WAIT = 2.0f;

    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;
    void exit(cFlowStateManager* manager) override;

    // Read by the Final state: go on with the next episode (true) or leave
    // to the title.
    bool isGoOn() const { return mbGoOn; }

    episode_end::StagePos mUnlockSnapshot{0, 0};
    s32 mStep = 0;
    f32 mElapsed = 0.0f;
    bool mbGoOn = true;
};

class cEpisodeEndSaveFlowState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndSaveFlowState)
public:
    static constexpr s32 SETTLE_FRAMES = 150;
    static constexpr s32 COOP_SAVE_TYPE = 3;

    ~cEpisodeEndSaveFlowState() override;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;

    uSaveFlowHD* getSaveFlow() const { return mpSaveFlow; }

    s32 mStep = 0;
    f32 mLastFrameTime = 0.0f;
    s32 mSettleCounter = 0;

private:
    void releaseSaveFlow();
    uSaveFlowHD* mpSaveFlow = nullptr;
};

class cEpisodeEndDisposeMybagState : public cFlowStateBase {
    KZ_DTI_DECLARE(cEpisodeEndDisposeMybagState)
public:
    ~cEpisodeEndDisposeMybagState() override;
    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;

    s32 mStep = 0;
    cResource* mpArchive = nullptr;
};
