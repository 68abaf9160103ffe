// What the damage, death, swim and event states ask of a player-side
// character: the waist fade, the idle pose of a network copy, and the
// words of the stage and water adjusters and of the game collision. The
// adjusters and the game collision are not in the program yet: their
// queries answer the neutral value (no contact, not in water, no hit) and
// their requests do nothing.
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/uCnsWaistControl.h"

void uNpc::fadeWaistControl(f32 seconds) {
    KzObject* object = getOwned(OWN_WAIST0 + (mActiveWaistControlIndex & 1u));
    if (!object || !object->isKindOf(uCnsWaistControl::DTI)) return;
    const f32 frames = seconds * 30.0f;
    static_cast<uCnsWaistControl*>(object)->setBlend(0.0f, frames > 0.0f ? 1.0f / frames : 1.0f);
}

void uNpc::applyRemotePose() {
    if (!isNetCopy()) return;
    if (mActiveStatus == 4) {
        setMotion(0, 0x401, 10.0f, 0.0f, 1.0f, 0);
        setMotion(1, 0xFFFF, 10.0f, 0.0f, 1.0f, 0);
        return;
    }
    setMotion(0, getAimMotionBank() | 0x1, 10.0f, 0.0f, 1.0f, 0);
    setMotion(1, getMoveMotionBank() | (mActiveStatus == 5 ? 0x2 : 0x1), 10.0f, 0.0f, 1.0f, 0);
    if (uModel::Motion* upper = getMotion(1)) upper->mBlend = 1.0f;
}


void uNpc::raiseStageAdjust(f32, u32) {}
f32 uNpc::getStageAdjustHeight() const { return 0.0f; }
void uNpc::lowerStageAdjust(f32) {}
void uNpc::setStageAdjustMode(u8) {}
u32 uNpc::getStageContact() const { return 0; }
bool uNpc::isInWater() const { return false; }
bool uNpc::getWaterSurfaceHeight(f32*) const { return false; }
bool uNpc::findStageFloorNormal(const KzVector3&, const KzVector3&, KzVector3*) const { return false; }

bool uNpc::canThrowUnderWater() const { return mActiveStatus == 4 && !isPadInputBlocked() && !hasHitInfo(); }

// The weapon in hand comes from the item pack, which the program does not have yet.
f32 uNpc::getThrowMotionSpeed() const { return 1.0f; }
s32 uNpc::getPulseGrenadeCount() const { return 0; }
