#pragma once
// cVitalControl: the vitality rules of one NPC or player unit: regeneration
// up to the life point, the life-point regeneration of co-op games, the
// animated over-damage after a hit, a diver's oxygen, the dying phase with
// its 7-second timer and the partner's rescue, and the health status the
// unit shows (0 fine, 1 danger, 2 dying). The values live in the owner;
// the control reads and writes them there.
//
// mStatus: 0 fine, 1 danger, 2 dying, 4 under water. The screen filters and
// the rescue command come with their folders; until then they are skipped.
#include "engine/core/KzCurve.h"
#include "engine/core/KzObject.h"
#include "prog/system/utility/tiny_timer.h"

class uNpc;

class cVitalControl : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cVitalControl)
public:
    cVitalControl();

    void createProperty(KzPropertyList* list) override;

    void setup(uNpc* owner);
    void update();
    void onDamage(f32 change);
    void startDying();
    f32 revive(f32 vitality);
    void rescue();
    void heal(f32 amount, bool full);
    void reset();
    void setUnderWater(bool entering);

    f32 updateDying(f32 v);
    f32 recoverVitality(f32 v);
    f32 updateOverDamage(f32 v);
    f32 drainOxygen(f32 o);
    void updateEffects(f32 shownVitality, f32 shownOxygen);
    f32 mapBloodRate(f32 rate) const { return 1.0f - evalKeyCurve8(mBloodCurve, 1.0f - rate); }
    f32 mapOxygenRate(f32 rate) const { return 1.0f - evalKeyCurve8(mOxygenCurve, 1.0f - rate); }
    uNpc* getOwner() const { return mOwner; }

    uNpc* mOwner = nullptr;
    f32 mVitalRate = 1.0f;
    f32 mOxygenRate = 1.0f;
    f32 mVitalEffectRate = 0.0f;
    f32 mVitalColorRate = 0.0f;
    f32 mOxygenEffectRate = 0.0f;
    f32 mOxygenColorRate = 0.0f;
    f32 mRecoverSpeed = 0.0f;
    s32 mStatus = 0;
    f32 mOverDamage = 0.0f;
    f32 mRecoverOverDamageSpeed = 0.0f;
    f32 mDyingShowGap = 0.0f;
    f32 mItemShowGap = 0.0f;
    f32 mOxygenShowGap = 0.0f;
    cGameTimer mRecoverStopTimer{};
    cGameTimer mDyingTimer{};
    cGameTimer mNegaTimer{};
    cGameTimer mRecoveryLifePointTimer{};
    bool mRescueReady = false;
    KzHermiteCurve mBloodCurve;
    KzHermiteCurve mOxygenCurve;

    // At or below this vitality the health status turns to danger (the
    // owner's set-up stores 350).
    f32 mDangerVitality = 0.0f;

private:
    void recomputeRates();
    void returnToFine();
    f32 seconds() const;
};
