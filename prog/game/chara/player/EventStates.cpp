#include "prog/game/chara/player/EventStates.h"

#include "engine/core/KzCrc.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cSwitchMotion.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE(EventStateBase, LowerStateBase, 0, 0);
KZ_DTI_DEFINE(EventWaitState, EventStateBase, 0, 0);
KZ_DTI_DEFINE(GrappledStateBase, LowerStateBase, 0, 0);

namespace {
constexpr s32 kEventIndexSwimWait = 65;
constexpr s32 kEventUnderWater = 4;
// The face and hand slots that follow the body motion while held.
constexpr const char* kEventSwitchSlots[4] = {"Eye", "Mouth", "RightHand", "LeftHand"};

bool eventLayerEnded(uNpc* player, u32 layer) {
    const uModel::Motion* m = player->getMotion(layer);
    return m && m->isEnd();
}

// The face, hands and switch parts read the sequence of `layer`.
void eventSetSwitchLayers(uNpc* player, s32 layer) {
    KzObject* parts = player->getComponent(uCharaBase::COMP_SWITCH_PARTS);
    if (parts && parts->isKindOf(cSwitchParts::DTI)) static_cast<cSwitchParts*>(parts)->mSeqLayer = layer;
    KzObject* motion = player->getOwned(uNpc::OWN_SWITCH_MOTION);
    if (!motion || !motion->isKindOf(cSwitchMotion::DTI)) return;
    for (const char* name : kEventSwitchSlots)
        static_cast<cSwitchMotion*>(motion)->setSourceLayer(crc32Text(name, 0xFFFFFFFFu), layer);
}
}  // namespace

// ---- deferred requests --------------------------------------------------------------------------------

void EventStateBase::deferPadThink(LowerStateBase* state, uCharaBase* owner, s32* pendingState,
                                   s32* pendingArgument) {
    const s32 remembered = state->getBranch();
    state->LowerStateBase::thinkPad(owner);
    *pendingArgument = state->getRequestArgument();
    *pendingState = state->getBranch();
    state->setBranchRequest(remembered, 0);
}

bool EventStateBase::applyPending(uCharaBase* owner, s32* pendingState, s32 pendingArgument) {
    if (*pendingState < 0) return false;
    cCharaStateManager* manager = owner->getStateManager();
    const s32 target = *pendingState;
    *pendingState = -1;
    // A request for the running state is dropped, not kept.
    if (manager && target != manager->mNowStateID) manager->changeState(target, pendingArgument, nullptr);
    return true;
}

// ---- EventStateBase -----------------------------------------------------------------------------------

void EventStateBase::start(uCharaBase* owner, s32, PointerArgs*) {
    mPendingState = -1;
    mPendingArgument = 0;
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->setLowerStatus(8);
    player->setUpperStatus(3, false);
    player->suspendNeckControl(0.05f);
    if (player->mActiveStatus != kEventUnderWater) player->fadeWaistControl(0.2f);
    if (player->mIsAim_Net || player->mActiveStatus == 9) {
        // An event camera already asked for (types 3 and 4) stays; otherwise
        // back to the standard third-person camera.
        const uCameraManage* camera = player->getCameraManage();
        const s32 type = camera ? camera->getRequestCameraType() : -1;
        if (type != 3 && type != 4) player->requestAimCamera(0x1000);
    }
    player->mPlayerFlag |= PF_EVENT_KEEP_CAMERA | PF_EVENT;
    player->clearTerrainCommand();
}

void EventStateBase::thinkPad(uCharaBase* owner) { deferPadThink(this, owner, &mPendingState, &mPendingArgument); }

void EventStateBase::thinkCommon(uCharaBase* owner) {
    if (applyPending(owner, &mPendingState, mPendingArgument)) return;
    if (!isStateEnd()) return;
    uNpc* player = asPlayer(owner);
    cCharaStateManager* manager = owner->getStateManager();
    if (!manager) return;
    const bool underWater = player && player->mActiveStatus == kEventUnderWater;
    manager->changeState(underWater ? kEventIndexSwimWait : INDEX_MOVE, 0, nullptr);
}

void EventStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.2f);
    player->mPlayerFlag &= ~(PF_EVENT_KEEP_CAMERA | PF_EVENT);
}

// ---- EventWaitState -----------------------------------------------------------------------------------

s32 EventWaitState::choosePosture(uNpc* player, s32 lowerStatusBefore) {
    if (player->mActiveStatus == 5) return 5;
    const uModel::Motion* layer0 = player->getMotion(0);
    const bool ended = eventLayerEnded(player, 0);
    switch (lowerStatusBefore) {
        case 1:
        case 2:
            if (layer0 && (layer0->mAttr & 0x1000)) return 2;
            break;
        case 3:
            if (player->mTimer[0].isFinished()) return 3;
            break;
        case 5:
            if (!ended) return 2;
            break;
        case 6:
            if (!ended) return 3;
            break;
        default: break;
    }
    return 1;
}

void EventWaitState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    uNpc* player = asPlayer(owner);
    const s32 lowerBefore = player ? player->mLowerStatus : 0;
    EventStateBase::start(owner, argument, args);
    if (!player) return;
    if (player->mActiveStatus == kEventUnderWater) {
        player->setMotion(0, 0x401, 10.0f, 0.0f, 1.0f, 0);
        player->setMotion(1, 0xFFFF, 10.0f, 0.0f, 1.0f, 0);
        player->resetBlendVector(0.0f, easeLinear);
    } else {
        static constexpr u32 kLowerByPosture[6] = {0x01, 0x01, 0x23, 0x2C, 0x01, 0x01};
        static constexpr u32 kUpperByPosture[6] = {0x01, 0x01, 0x23, 0x2C, 0x01, 0x02};
        const s32 posture = choosePosture(player, lowerBefore);
        player->setMotion(0, player->getAimMotionBank() | kLowerByPosture[posture], 10.0f, 0.0f, 1.0f, 0);
        player->setMotion(1, player->getMoveMotionBank() | kUpperByPosture[posture], 10.0f, 0.0f, 1.0f, 0);
    }
    if (uModel::Motion* upper = player->getMotion(1)) upper->mBlend = 1.0f;
    // Collision type 1 is switched on the object adjuster's nodes once the
    // character has an object adjuster; until then the mark only records the ask.
    mCollisionMark = argument;
}

void EventWaitState::end(uCharaBase* owner) {
    EventStateBase::end(owner);
    // Only a switch this wait made would be undone (collision type 0 on the
    // object adjuster's nodes); a mark of 1 leaves the type alone.
    mCollisionMark = COLLISION_NONE;
}

// ---- GrappledStateBase --------------------------------------------------------------------------------

void GrappledStateBase::start(uCharaBase* owner, s32, PointerArgs*) {
    mPendingState = -1;
    mPendingArgument = 0;
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->setLowerStatus(8);
    player->setUpperStatus(3, false);
    player->suspendNeckControl(0.05f);
    player->requestAimCamera(0x1000);
    // The laser sight is switched off here once the character carries one.
    eventSetSwitchLayers(player, 0);
    player->mPlayerFlag |= PF_GRABBED;
    mSavedScale = player->mScale.x;
    player->mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    player->clearTerrainCommand();
}

void GrappledStateBase::thinkPad(uCharaBase* owner) {
    EventStateBase::deferPadThink(this, owner, &mPendingState, &mPendingArgument);
}

void GrappledStateBase::thinkCommon(uCharaBase* owner) {
    if (EventStateBase::applyPending(owner, &mPendingState, mPendingArgument)) return;
    LowerStateBase::thinkCommon(owner);
}

void GrappledStateBase::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.2f);
    // Under water the face and hands stay on the body motion.
    if (player->mActiveStatus != kEventUnderWater) {
        eventSetSwitchLayers(player, 1);
        const uModel::Motion* upper = player->getMotion(1);
        if (upper && !upper->hasMotion()) player->setMotion(1, 0x501, 0.0f, 0.0f, 0.0f, 0);
    }
    player->mPlayerFlag &= ~PF_GRABBED;
    // A uniform scale from the saved x.
    player->mScale = KzVector3(mSavedScale, mSavedScale, mSavedScale, 0.0f);
}
