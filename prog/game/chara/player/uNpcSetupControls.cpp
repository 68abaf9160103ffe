// The set-up of the character's owned controls that the neck and waist
// set-up leaves: how near the camera the model fades, its parts switching,
// the body-pitch constraint of the swim, the face and hand layers driven by
// the upper-body motion, and the camera manager's fresh start; and the stop
// of the joint constraints when the character's activity ends.
#include "engine/core/KzCrc.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCameraCumberControl.h"
#include "prog/game/chara/cJointEx.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/cSwitchMotion.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/uCnsCommon.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/game/chara/rJointEx.h"

CSCOPED_RESOURCE_DEFINE(rJointEx);

const uNpc::SwitchMotionEntry uNpc::SWITCH_MOTION_ENTRIES[SWITCH_MOTION_ENTRY_NUM] = {
    {"Eye", 2, 0},
    {"Mouth", 3, 0x80},
    {"RightHand", 4, 0},
    {"LeftHand", 5, 0},
};

namespace {
// The face and hand layers follow the upper body, from its motion-list slot.
constexpr s32 kSetupSwitchSourceLayer = 1;
constexpr s32 kSetupSwitchListSlot = 2;
constexpr f32 kSetupSwitchInterpFrames = 5.0f;
}  // namespace

void uNpc::setupOwnedControls() {
    // The model fades sooner at aim distance (view 1) and later under water (view 2).
    if (auto* cumber = static_cast<cCameraCumberControl*>(getComponent(COMP_CAMERA_CUMBER))) {
        cumber->setFadeInLength(65.0f, cCameraCumberControl::VIEW_AIM);
        cumber->setFadeOutLength(60.0f, cCameraCumberControl::VIEW_AIM);
        cumber->setFadeInLength(130.0f, cCameraCumberControl::VIEW_WATER);
        cumber->setFadeOutLength(120.0f, cCameraCumberControl::VIEW_WATER);
    }
    if (auto* parts = static_cast<cSwitchParts*>(getComponent(COMP_SWITCH_PARTS))) parts->mIsEnable = true;

    // The body pitch of the swim: bound to this model, at rest, at full
    // weight that does not drift, and on. Which joint it turns is not fixed
    // by anything the character loads, so it stays on its default joint and
    // is not linked until a caller chooses one.
    if (auto* pitch = static_cast<uCnsGlobalRotX*>(mOwned[OWN_GLOBAL_ROT_X])) {
        pitch->bindModel(this);
        pitch->setAngle(0.0f);
        pitch->mBlendWeight = pitch->mBlend = 1.0f;
        pitch->mBlendSpeed = 0.0f;
        pitch->setEnable(true);
    }

    if (auto* switches = static_cast<cSwitchMotion*>(mOwned[OWN_SWITCH_MOTION])) {
        switches->setModel(this);
        for (const SwitchMotionEntry& e : SWITCH_MOTION_ENTRIES) {
            switches->request(crc32Text(e.joint, 0xFFFFFFFFu), kSetupSwitchSourceLayer, kSetupSwitchListSlot, e.layer,
                              kSetupSwitchInterpFrames, 1.0f, e.offset, 0xFFFFu);
        }
    }

    mBodyDoubleBase = KzVector3(mPos.x, mPos.y + 100.0f, mPos.z, 0.0f);
    mBodyDoubleOffset = getAngle();
    mVitalSyncTimer.set(10.0f, true);

    // The cameras and their processes start from this character, not from
    // whatever they followed before.
    if (uCameraManage* manager = getCameraManage()) manager->setFlag(uCameraManage::FLAG_RESET, true);
}

void uNpc::endOwnedControls() {
    for (u32 slot : {OWN_WAIST0, OWN_WAIST1, OWN_GLOBAL_ROT_X, OWN_ATTACH0, OWN_ATTACH1}) {
        KzObject* object = mOwned[slot];
        if (object && object->isKindOf(uConstraint::DTI)) static_cast<uConstraint*>(object)->kill();
    }
    KzObject* terrain = mOwned[OWN_TERRAIN_COMMAND];
    if (sActionCommand* commands = sActionCommand::peekInstance();
        commands && terrain && terrain->isKindOf(cActionCommand::DTI)) {
        commands->removeCommand(static_cast<cActionCommand*>(terrain));
    }
}

// ---- waist, neck and hand services ----

namespace {
constexpr u32 kSetupHandGripFlag = 0x400000u;

uCnsWaistControl* setupWaistAt(const uNpc* npc, u32 index) {
    KzObject* o = npc->getOwned(uNpc::OWN_WAIST0 + (index & 1u));
    return o && o->isKindOf(uCnsWaistControl::DTI) ? static_cast<uCnsWaistControl*>(o) : nullptr;
}

cSwitchMotion* setupSwitchMotion(const uNpc* npc) {
    KzObject* o = npc->getOwned(uNpc::OWN_SWITCH_MOTION);
    return o && o->isKindOf(cSwitchMotion::DTI) ? static_cast<cSwitchMotion*>(o) : nullptr;
}
}  // namespace

uCnsWaistControl* uNpc::getActiveWaistControl() const { return setupWaistAt(this, mActiveWaistControlIndex); }

uCnsWaistControl* uNpc::getOtherWaistControl() const { return setupWaistAt(this, mActiveWaistControlIndex + 1); }

void uNpc::enableNeck(f32 seconds) {
    if (auto* neck = static_cast<cNeckControl*>(mOwned[OWN_NECK])) neck->setEnable(true, seconds);
    mPlayerFlag &= ~PF_NECK;
}

void uNpc::disableNeck(f32 seconds) {
    if (auto* neck = static_cast<cNeckControl*>(mOwned[OWN_NECK])) neck->setEnable(false, seconds);
    mNeckTimer.set(0.0f, true);
    mPlayerFlag &= ~PF_NECK;
}

void uNpc::openRightHand() {
    if (cSwitchMotion* switches = setupSwitchMotion(this)) switches->setActive(crc32Text("RightHand", 0xFFFFFFFFu), true);
}

void uNpc::restoreRightHand() {
    if (!(mPlayerFlag & kSetupHandGripFlag)) return;
    mPlayerFlag &= ~kSetupHandGripFlag;
    openRightHand();
}

void uNpc::resetUpperBlend() {
    if (uModel::Motion* upper = getMotion(1)) upper->mBlend = 1.0f;
}

void uNpc::resetMotionRate() {
    if (uModel::Motion* body = getMotion(0)) body->mBlend = 1.0f;
    if (uModel::Motion* upper = getMotion(1)) upper->mBlend = 0.0f;
}

void uNpc::setIsAlive(bool on) { mIsAlive = on && uModel::getMotionInfo(0x133) != nullptr; }

// ---- resources of the owned controls ----

namespace {
cJointEx* setupJointEx(const uNpc* npc) {
    KzObject* o = npc->getOwned(uNpc::OWN_JOINT_EX);
    return o && o->isKindOf(cJointEx::DTI) ? static_cast<cJointEx*>(o) : nullptr;
}
}  // namespace

void uNpc::setJointExRes(rJointEx* resource) {
    mResJointEx.set(resource);
    if (cJointEx* joints = setupJointEx(this)) {
        joints->setModel(this);
        joints->setResource(mResJointEx.get());
    }
}

rJointEx* uNpc::getJointExRes() const { return mResJointEx.get(); }

void uNpc::applyOwnedResources() {
    if (mResJointEx) setJointExRes(mResJointEx.get());
}

// ---- input and vitality ----

void uNpc::startKeyboardAimDelay() {
    sGamePad* pad = sGamePad::getInstance();
    if (pad && pad->getControlType() == 6) mKeyboardAimDelayTimer.set(0.1f, true);
}

void uNpc::resetVital() {
    if (mVitalControl) mVitalControl->reset();
}
