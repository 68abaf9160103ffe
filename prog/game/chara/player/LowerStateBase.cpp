#include "prog/game/chara/player/LowerStateBase.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/AboutFaceState.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE_NAMED(LowerStateBase, "LowerStateBase", cCharaStateBase, 0, KzDTI::FLAG_ABSTRACT, false);

namespace {
bool lowerBaseStickMoved(const uNpc* p) {
    const f32 m = p->mMoveAnalog[0] * p->mMoveAnalog[0] + p->mMoveAnalog[1] * p->mMoveAnalog[1];
    const f32 r = p->mRotateAnalog[0] * p->mRotateAnalog[0] + p->mRotateAnalog[1] * p->mRotateAnalog[1];
    return m > 0.0f || r > 0.0f;
}

// The sequence bits of track 1 over the frames a layer advanced this frame;
// a layer playing backwards is read mirrored from its end.
u32 lowerBaseAdvancedBits(const uModel::Motion* m) {
    if (!m || !m->hasMotion()) return 0;
    f32 a = m->mPrevFrame;
    f32 b = m->mFrame;
    if (m->mSpeed < 0.0f) {
        a = m->mFrameMax - a;
        b = m->mFrameMax - b;
    }
    if (a > b) std::swap(a, b);
    if (!std::isfinite(a) || !std::isfinite(b)) return 0;
    return m->getSequence(1, static_cast<s32>(a), static_cast<s32>(b));
}

bool lowerBaseWindowNeeded(const uNpc* p) { return p->mUpperStatus == 2 || p->mLowerStatus == 8; }
}  // namespace

void LowerStateBase::createProperty(KzPropertyList* list) {
    cCharaStateBase::createProperty(list);
    list->add(KzProperty::field("mRequestArgument", 0, this, &mRequestArgument));
}

uNpc* LowerStateBase::asPlayer(uCharaBase* owner) {
    if (!owner || !owner->getDTI()->isKindOf(&uNpc::DTI)) return nullptr;
    return static_cast<uNpc*>(owner);
}

s32 LowerStateBase::getLowerIndex(const uNpc* p) {
    const cCharaStateManager* m = p ? p->getStateManager() : nullptr;
    return m ? m->mNowStateID : -1;
}

s32 LowerStateBase::getUpperIndex(const uNpc* p) {
    const cCharaStateManager* m = p ? p->getUpperStateManager() : nullptr;
    return m ? m->mNowStateID : -1;
}

bool LowerStateBase::isCancelWindowPad(uNpc* p) {
    if (!lowerBaseWindowNeeded(p)) return true;
    if (lowerBaseAdvancedBits(p->getMotion(0)) & SEQ_CANCEL) return true;
    const uModel::Motion* upper = p->getMotion(1);
    if (upper && upper->mBlend > 0.0f && !p->isAimHeld()) return (lowerBaseAdvancedBits(upper) & SEQ_CANCEL) != 0;
    return false;
}

bool LowerStateBase::isCancelWindowAi(uNpc* p) {
    if (!lowerBaseWindowNeeded(p)) return true;
    const uModel::Motion* lower = p->getMotion(0);
    if (lower && (lower->mSequence[1] & SEQ_CANCEL)) return true;
    const uModel::Motion* upper = p->getMotion(1);
    return upper && !p->isAimHeld() && (upper->mSequence[1] & SEQ_CANCEL);
}

void LowerStateBase::thinkPad(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p) return;
    const bool window = isCancelWindowPad(p);
    const bool reloadTurn = getUpperIndex(p) == UPPER_RELOAD && !p->mIsAim_Net && p->mActiveStatus != 9;
    if (p->isPadInputBlocked()) return;

    sGamePad* pad = sGamePad::getInstance();
    const u32 slot = pad ? static_cast<u32>(pad->getCurrentSlot()) : 0;
    if (pad && p->canAboutFace()) {
        const bool altTurn = pad->getInputDevice() == sGamePad::DEVICE_KEYBOARD_MOUSE && pad->isAltTurnHeld(slot);
        if ((window || reloadTurn || altTurn) && pad->isAboutFaceTrigger(slot)) {
            setBranchRequest(INDEX_ABOUT_FACE, 0);
            pad->clearAboutFace(slot);
            return;
        }
    }
    // The dive from the water surface waits for the pad's dive input.
    if (pad && window && p->canPartnerCommand()) {
        static constexpr s32 kOrder[4] = {1, 2, 3, 0};
        for (s32 n : kOrder) {
            if (pad->isPartnerCommandTrigger(slot, n)) {
                p->issuePartnerCommand(n);
                return;
            }
        }
    }
    if (pad && p->canUseRecoveryItem() && pad->isRecoveryTrigger(slot)) {
        p->useRecoveryItem();
        return;
    }
    if (window && lowerBaseStickMoved(p)) setBranchRequest(INDEX_MOVE, 0);
}

void LowerStateBase::thinkAi(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    if (!p || !isCancelWindowAi(p)) return;
    const u32 request = p->getNpcThinkRequest();
    if (p->canAboutFace() && (request & 0x8)) {
        setBranchRequest(INDEX_ABOUT_FACE, 0);
    } else if (p->mActiveStatus == 3 && (request & 0x10)) {
        setBranchRequest(INDEX_DIVE, 0);
    } else if (lowerBaseStickMoved(p)) {
        setBranchRequest(INDEX_MOVE, 0);
    }
}

void LowerStateBase::thinkCommon(uCharaBase* owner) {
    uNpc* p = asPlayer(owner);
    cCharaStateManager* lower = p ? p->getStateManager() : nullptr;
    if (!lower) return;
    const s32 branch = getBranch();
    if (branch == -1) {
        if (isStateEnd()) lower->changeState(INDEX_MOVE, 0, nullptr);
        return;
    }
    if (branch == lower->mNowStateID) {
        setBranch(-1);
        mRequestArgument = 0;
        return;
    }
    if (branch == INDEX_ABOUT_FACE) {
        AboutFaceState::Args args;
        args.mIsUpperBusy = p->getThinkMode() == uCharaBase::THINK_PAD && getUpperIndex(p) == UPPER_RELOAD;
        if (args.mIsUpperBusy) {
            if (const uModel::Motion* upper = p->getMotion(1)) {
                args.mUpperMotionID = upper->mMotionNo;
                args.mUpperMotionFrame = upper->mFrame;
                args.mUpperMotionSpeed = upper->mSpeed;
                args.mUpperMotionAttr = upper->mAttr;
            }
        }
        lower->changeState(INDEX_ABOUT_FACE, mRequestArgument, &args);
        return;
    }
    // A refused change leaves the branch pending for the next frame.
    lower->changeState(branch, mRequestArgument, nullptr);
}
