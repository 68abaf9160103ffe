#include "engine/model/uModel.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/player/uPlayer.h"

void uNpc::resetUpperMotion(bool keepUpperWeight) {
    mLastBodyMotion[0] = 0;
    mLastBodyMotion[1] = 0xFFFF;
    mLastBodyMotion[2] = 0;
    setMotion(1, 0x501, 10.0f, 0.0f, 1.0f, 0);
    if (uModel::Motion* body = getMotion(0)) body->mBlend = 1.0f;
    if (uModel::Motion* upper = getMotion(1)) upper->mBlend = keepUpperWeight ? 1.0f : 0.0f;
    // The weapon in hand goes back to its motion 0 with the item pack.
}

bool uNpc::isShotLocked() const {
    if (isAiControlled()) return false;
    sActionCommand* commands = sActionCommand::peekInstance();
    if (!commands) return false;
    // The first listed command that accepts being active decides.
    commands->lock();
    const cActionCommand* first = nullptr;
    commands->forEachCommand([&first](cActionCommand* c) {
        if (!first && c->isActiveAnswer() != 0) first = c;
    });
    const bool locked = first && first->mPriority == 520;
    commands->unlock();
    return locked;
}

void uNpc::clearPendingActionCommand() {
    mChargeRequest = 0;
    mChargeRequestByte = 0;
    mChargeTargetSerial = NO_SERIAL;
}

void uNpc::closeScopeView() {
    if (isKindOf(uPlayer::DTI)) static_cast<uPlayer*>(this)->setScopeView(false, 0);
}

namespace {
// One pass over the character and its pair chain (which may loop back).
template <class F>
void stepCallsPairChain(uNpc* self, F&& f) {
    for (uNpc* c = self; c;) {
        f(c);
        c = c->mPairChara;
        if (c == self) break;
    }
}

// One character's waist control in use blended toward the target weight:
// at 30 frames a second over the seconds, and at once for no time (a rate
// of 0 would leave the weight where it is for good).
void stepCallsBlendWaist(uNpc* c, f32 target, f32 seconds) {
    uCnsWaistControl* waist = c->getActiveWaistControl();
    if (!waist) return;
    waist->setBlend(target, seconds != 0.0f ? 1.0f / (seconds * 29.999998f) : 0.0f);
    if (seconds == 0.0f) waist->setBlendWeight(target);
    if (target > 0.0f && !waist->mEnable) waist->setEnable(true);
}
}  // namespace

void uNpc::enableWaistControl(f32 seconds) {
    stepCallsPairChain(this, [seconds](uNpc* c) { stepCallsBlendWaist(c, 1.0f, seconds); });
}

void uNpc::disableWaistControl(f32 seconds) {
    stepCallsPairChain(this, [seconds](uNpc* c) { stepCallsBlendWaist(c, 0.0f, seconds); });
}
