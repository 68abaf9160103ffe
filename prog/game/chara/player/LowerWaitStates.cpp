#include "prog/game/chara/player/LowerWaitStates.h"

#include "engine/core/KzGlobalRandom.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE_NAMED(WaitUpperUseState, "WaitUpperUseState", LowerStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(ExWaitState, "ExWaitState", LowerStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(CustomWaitReadyState, "CustomWaitReadyState", LowerStateBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(CustomWaitState, "CustomWaitState", LowerStateBase, 0, 0, true);

namespace {
bool waitLayerEnded(uNpc* p, u32 layer) {
    const uModel::Motion* m = p->getMotion(layer);
    return !m || !m->hasMotion() || m->isEnd();
}
void waitPlayPair(uNpc* p, u32 lower, u32 upper, u32 attr) {
    p->setMotion(0, lower, 10.0f, 0.0f, 1.0f, attr);
    p->setMotion(1, upper, 10.0f, 0.0f, 1.0f, attr);
}
constexpr f32 kWaitNeckBlend = 0.2f;
}  // namespace

// ---- WaitUpperUseState ----------------------------------------------------------------------------

void WaitUpperUseState::thinkCommon(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (p && p->mLowerStatus != 7 && p->getStateManager()) {
        p->getStateManager()->changeState(INDEX_MOVE, 0, nullptr);
        return;
    }
    LowerStateBase::thinkCommon(owner);
}

// ---- ExWaitState ------------------------------------------------------------------------------

void ExWaitState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* p = asPlayer(owner);
    if (!p || argument == 3) return;
    const u32 n = static_cast<u32>(argument) * 2u;
    waitPlayPair(p, 0x134 + n, 0x133 + n, 4);
}

void ExWaitState::endWhenDone(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p || hasBranch()) return;
    if (waitLayerEnded(p, 0) || p->mUpperStatus == 2) setStateEnd();
}

void ExWaitState::thinkPad(uCharaBase* owner) {
    LowerStateBase::thinkPad(owner);
    endWhenDone(owner);
}

void ExWaitState::thinkAi(uCharaBase* owner) {
    LowerStateBase::thinkAi(owner);
    endWhenDone(owner);
}

// ---- CustomWaitReadyState ---------------------------------------------------------------------

s32 CustomWaitReadyState::chooseVariant(s32 probability, u32 draw) {
    if (probability >= 100) return 0;
    if (probability <= 0) return 1;
    return static_cast<s32>(draw % 100u) > probability ? 1 : 0;
}

void CustomWaitReadyState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->suspendNeckControl(kWaitNeckBlend);
    if (argument == 0) {
        waitPlayPair(p, 0x134, 0x133, 4);
    } else {
        waitPlayPair(p, 0x136, 0x135, 0);
        setProcess(1);
    }
    p->mCustomWaitTimer.set(p->getCustomWaitInterval(), true);
}

void CustomWaitReadyState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->mCustomWaitTimer.updateSecondsFor(p);
    if (getProcess() == 0 && waitLayerEnded(p, 0)) {
        waitPlayPair(p, 0x136, 0x135, 0);
        setProcess(1);
    }
}

void CustomWaitReadyState::think(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p || hasBranch()) return;
    if (!p->canExWait()) {
        setStateEnd();
        return;
    }
    if (p->mCustomWaitTimer.isFinished())
        setBranchRequest(INDEX_CUSTOM_WAIT, chooseVariant(p->getCustomWaitProbability(), kzGlobalRandom().next()));
}

void CustomWaitReadyState::thinkPad(uCharaBase* owner) {
    LowerStateBase::thinkPad(owner);
    think(owner);
}

void CustomWaitReadyState::thinkAi(uCharaBase* owner) {
    LowerStateBase::thinkAi(owner);
    think(owner);
}

void CustomWaitReadyState::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->resumeNeckControl(kWaitNeckBlend);
}

// ---- CustomWaitState --------------------------------------------------------------------------

void CustomWaitState::start(uCharaBase* owner, s32 argument, PointerArgs*) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->suspendNeckControl(kWaitNeckBlend);
    const u32 n = static_cast<u32>(argument) * 2u;
    waitPlayPair(p, 0x138 + n, 0x137 + n, 4);
    // Variant 0 fades the first tiny chain out for 2 s; a player without
    // tiny chains (none is held by the unit yet) skips the fade.
    mTinyChainFaded = 0;
    mStartPosition = KzVector3(p->mPos.x, p->mPos.y, p->mPos.z, 0.0f);
    // Only the pad player can be left undisturbed (see move).
    mDisturbed = p->getThinkMode() == uCharaBase::THINK_PAD ? 0 : 1;
}

void CustomWaitState::move(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p || mDisturbed) return;
    // Others than the pad-driven player count as disturbed at once; the pad
    // player by contacts of its object and stage adjusters, once it has them.
    if (p->getThinkMode() != uCharaBase::THINK_PAD) mDisturbed = 1;
}

bool CustomWaitState::think(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p || hasBranch()) return false;
    if (!p->canExWait()) {
        setStateEnd();
        return false;
    }
    if (waitLayerEnded(p, 0)) setBranchRequest(INDEX_CUSTOM_WAIT_READY, 1);
    return true;
}

void CustomWaitState::thinkPad(uCharaBase* owner) {
    LowerStateBase::thinkPad(owner);
    think(owner);
}

void CustomWaitState::thinkAi(uCharaBase* owner) {
    LowerStateBase::thinkAi(owner);
    think(owner);
}

void CustomWaitState::end(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    p->resumeNeckControl(kWaitNeckBlend);
    // Undisturbed, the body glides back over 1 s to where the wait began.
    if (!mDisturbed) p->glideTo(true, KzVector3(mStartPosition.x, p->mPos.y, mStartPosition.z, 0.0f), 1.0f);
}
