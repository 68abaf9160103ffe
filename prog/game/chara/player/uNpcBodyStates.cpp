// What the damage, death, swim and event states ask of a player-side
// character: the words of the stage and water adjusters and of the game
// collision, and the under-water throw. The
// adjusters and the game collision are not in the program yet: their
// queries answer the neutral value (no contact, not in water, no hit) and
// their requests do nothing.
#include "prog/game/chara/player/uPlayer.h"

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
