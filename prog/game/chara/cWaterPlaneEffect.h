#pragma once
// cWaterPlaneEffect: the splash and ripple effects where a character meets
// a water surface. The owner sets an action (0 still, 1 walking, 2 running,
// 3 none; the player's is looked up from its lower-body status); a change
// of action or switching off ends the running effect on the next update.
// Effects start from the action's candidates only where the game collision
// reports a water surface and the effect system runs; while either is
// absent no effect runs.
#include "engine/core/KzObject.h"
#include "prog/system/utility/tiny_timer.h"

class uCharaBase;

class cWaterPlaneEffect : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cWaterPlaneEffect)
public:
    static f32 EffectRandTimes[4];
    // The surface height under a character; false where there is none.
    using WaterHeightQuery = bool (*)(uCharaBase* owner, f32* height);
    static void setWaterQuery(WaterHeightQuery query) { sWaterHeight = query; }

    // Made by class name, the control waits for its owner.
    cWaterPlaneEffect() = default;
    // A null owner is a fatal error.
    explicit cWaterPlaneEffect(uCharaBase* owner);
    void createProperty(KzPropertyList* list) override;
    void setOwner(uCharaBase* owner);
    void setEnable(bool on);
    // Answers the previous action.
    s32 setAction(s32 action);
    void update();
    // The water action of a player's lower-body status (3 for an unknown one).
    static s32 actionOfLowerStatus(u32 status);
    // The effect ids an action tries, in order (0 past the last).
    static u32 candidate(s32 action, u32 index);

    s32 mEffectID = -1;
    s32 mAction = 0;
    s32 mBeforeAction = 0;
    u32 mFlag = 0;

private:
    void endEffect();

    static WaterHeightQuery sWaterHeight;
    uCharaBase* mOwner = nullptr;
    cGameTimer mTimer;
};
