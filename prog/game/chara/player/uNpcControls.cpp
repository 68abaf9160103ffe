// The set-up of the character's joint controls: the neck's three look-at
// joints, the two waist controls that cross-fade by weapon and stance, and
// the co-op third-person camera mode.
#include "prog/game/camera/cTPSCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "prog/game/chara/cNeckControl.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/uPlayer.h"

void uNpc::setupControls() {
    if (auto* neck = static_cast<cNeckControl*>(mOwned[OWN_NECK])) {
        // Head, neck and upper chest share the look: up, down, left and right limits in radians.
        const cNeckControl::NeckControlInfo records[3] = {
            {true, 4, 0.523599f, 0.122173f, 0.698132f, 0.925025f, 0.5f},
            {true, 3, 0.174533f, 0.0f, 0.0f, 0.418879f, 0.5f},
            {true, 2, 0.0f, 0.0f, 0.349066f, 0.174533f, 0.5f},
        };
        neck->setup(this, records, 3, KzVector3(0.0f, 7.5f, 11.0f, 0.0f), 0.7f);
        // Nobody to follow yet; when someone is, the look goes to their head (joint 4).
        neck->setTargetJoint(nullptr, 4, KzVector3(0.0f, 0.0f, 0.0f, 0.0f));
        neck->setTurnSpeed(0.0872665f, 0.0f);
        neck->setSearchAngles(1.39626f, 0.523599f, 1.5708f, 2.02458f);
        neck->setEnable(true, 0.0f);
    }
    for (u32 i = 0; i < 2; ++i) {
        auto* waist = static_cast<uCnsWaistControl*>(mOwned[OWN_WAIST0 + i]);
        if (!waist) continue;
        waist->bindModel(this);
        waist->setBlend(0.0f, 1.0f);
        waist->setResource(mResWaistControl[0].get());
    }
    mActiveWaistControlIndex = 0;
    switchWaistControl();
    // In co-op play the third-person camera starts in its co-op mode.
    if (isCoopPlay()) {
        if (uCameraManage* manager = getCameraManage()) {
            if (cTPSCamera* tps = manager->getTPSCamera()) tps->setMode(51, -1.0f);
        }
    }
}
