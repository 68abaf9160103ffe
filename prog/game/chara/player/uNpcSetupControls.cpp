// The set-up of the character's owned controls that the neck and waist
// set-up leaves: how near the camera the model fades, its parts switching,
// the body-pitch constraint of the swim, the face and hand layers driven by
// the upper-body motion, and the camera manager's fresh start; and the stop
// of the joint constraints when the character's activity ends.
#include "engine/core/KzCrc.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cCameraCumberControl.h"
#include "prog/game/chara/cSwitchMotion.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/uCnsCommon.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/uPlayer.h"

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

void uNpc::killJointConstraints() {
    for (u32 slot : {OWN_WAIST0, OWN_WAIST1, OWN_GLOBAL_ROT_X, OWN_ATTACH0, OWN_ATTACH1}) {
        KzObject* object = mOwned[slot];
        if (object && object->isKindOf(uConstraint::DTI)) static_cast<uConstraint*>(object)->kill();
    }
}
