#include "engine/model/uModel.h"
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
