#include "prog/game/chara/cWaterPlaneEffect.h"

#include "engine/core/KzFatalError.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cWaterPlaneEffect, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

f32 cWaterPlaneEffect::EffectRandTimes[4] = {0.75f, 3.2f, 5.4f, 7.5f};
cWaterPlaneEffect::WaterHeightQuery cWaterPlaneEffect::sWaterHeight = nullptr;

cWaterPlaneEffect::cWaterPlaneEffect(uCharaBase* owner) { setOwner(owner); }

void cWaterPlaneEffect::setOwner(uCharaBase* owner) {
    if (!owner) fatalError("mOwner is invalid pointer(%p)", static_cast<void*>(owner));
    mOwner = owner;
}

void cWaterPlaneEffect::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    list->add(P::array("mFlag", 0, this, &mFlag, 1));
    list->add(P::field("mAction", 0, this, &mAction));
    list->add(P::field("mBeforeAction", 0, this, &mBeforeAction));
    list->add(P::field("mEffectID", 0, this, &mEffectID));
    list->add(P::array("EffectRandTimes", 0, this, EffectRandTimes, 4));
}

void cWaterPlaneEffect::setEnable(bool on) {
    mTimer.set(0.0f, true);
    mFlag = on ? (mFlag | 1u) : (mFlag & ~1u);
}

s32 cWaterPlaneEffect::setAction(s32 action) {
    mBeforeAction = mAction;
    mAction = action;
    return mBeforeAction;
}

s32 cWaterPlaneEffect::actionOfLowerStatus(u32 status) {
    static const s32 kWaterActions[9] = {0, 1, 1, 2, 0, 1, 2, 3, 3};
    return status < 9 ? kWaterActions[status] : 3;
}

u32 cWaterPlaneEffect::candidate(s32 action, u32 index) {
    static const u32 kWaterCandidates[3][3] = {{209, 210, 211}, {212, 213, 214}, {215, 216, 217}};
    return action >= 0 && action < 3 && index < 3 ? kWaterCandidates[action][index] : 0u;
}

void cWaterPlaneEffect::endEffect() { mEffectID = -1; }

void cWaterPlaneEffect::update() {
    if (!mOwner) return;
    const bool enabled = (mFlag & 1u) != 0;
    if (mEffectID == -1 && !enabled) return;
    if (mEffectID != -1 && (mAction != mBeforeAction || !enabled)) {
        endEffect();
        mBeforeAction = mAction;
        if (!enabled) return;
    }
    f32 height = 0.0f;
    if (!sWaterHeight || !sWaterHeight(mOwner, &height)) {
        endEffect();
        return;
    }
    // The splash effects themselves need the effect system, which this
    // program does not have yet: no effect is requested.
}
