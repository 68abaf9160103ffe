#include "prog/game/chara/player/cVitalControl.h"

#include <cmath>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE(cVitalControl, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

namespace {
constexpr const char* kVitalFile = "prog/game/chara/player/cVitalControl";
constexpr f32 kVitalRecoverAccel = 0.03f;
constexpr f32 kVitalRecoverMax = 6.0f;
constexpr f32 kVitalDyingSeconds = 7.0f;
constexpr f32 kVitalReviveShare = 0.2f;
constexpr f32 kVitalOverAccel = 5.0f;
constexpr f32 kVitalOverMax = 400.0f;
constexpr f32 kVitalOverMin = 300.0f;
constexpr f32 kVitalOverWater = 500.0f;
constexpr f32 kVitalOverRate = 5.0f;
constexpr f32 kVitalStopSeconds = 2.0f;
constexpr f32 kVitalStopFactor = 0.25f;
constexpr f32 kVitalDyingGapDecay = 6.0f;
constexpr f32 kVitalItemGapDecay = 40.0f;
constexpr f32 kVitalOxygenGapDecay = 4.0f;
constexpr f32 kVitalNegaSeconds = 0.5f;
constexpr f32 kVitalLifeInterval = 1.0f;

void vitalSetCurve(KzHermiteCurve& c, const f32 (&x)[8], const f32 (&y)[8]) {
    for (u32 i = 0; i < 8; ++i) {
        c.x[i] = x[i];
        c.y[i] = y[i];
    }
}

f32 vitalClamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void vitalCheckOwner(const uNpc* owner) {
    if (!owner || reinterpret_cast<uintptr_t>(owner) == 0xCDCDCDCDu) {
        assertStop(kVitalFile, 300, "mOwner is invalid pointer(%p)", static_cast<const void*>(owner));
    }
}
}  // namespace

cVitalControl::cVitalControl() {
    static constexpr f32 kFlatX[8] = {0, 1, 1, 1, 1, 1, 1, 1};
    vitalSetCurve(mBloodCurve, kFlatX, kFlatX);
    vitalSetCurve(mOxygenCurve, kFlatX, kFlatX);
}

f32 cVitalControl::seconds() const { return mOwner ? mOwner->getFrameSeconds() : 1.0f / 30.0f; }

void cVitalControl::recomputeRates() {
    if (!mOwner) return;
    mVitalRate = mOwner->getMaxVitality() > 0.0f ? mOwner->getVitality() / mOwner->getMaxVitality() : 1.0f;
    mOxygenRate = mOwner->mMaxOxygen > 0.0f ? mOwner->mOxygen / mOwner->mMaxOxygen : 1.0f;
}

void cVitalControl::setup(uNpc* owner) {
    mOwner = owner;
    mRecoverSpeed = 0.0f;
    mStatus = 0;
    mOverDamage = 0.0f;
    mRecoverOverDamageSpeed = 0.0f;
    mDyingShowGap = mItemShowGap = mOxygenShowGap = 0.0f;
    mRecoverStopTimer.set(0.0f, true);
    mDyingTimer.setActive(false);
    mNegaTimer.setActive(false);
    mRecoveryLifePointTimer.set(kVitalLifeInterval, true);
    const sPlayer* players = sPlayer::peekInstance();
    // Only the machine of the local player shows the screen effects.
    if (owner && players && !players->isPartnerPlayer(owner) && players->getLocalPlayer() == owner) {
        static constexpr f32 kBloodX[8] = {0, 0.206767f, 0.274992f, 0.497722f, 0.578f, 0.766f, 1, 1};
        static constexpr f32 kBloodY[8] = {0, 0, 0.06777f, 0.205508f, 0.301f, 0.447f, 0.770492f, 1};
        static constexpr f32 kOxygenX[8] = {0, 1, 1, 1, 1, 1, 1, 1};
        static constexpr f32 kOxygenY[8] = {0, 0.75f, 1, 1, 1, 1, 1, 1};
        vitalSetCurve(mBloodCurve, kBloodX, kBloodY);
        vitalSetCurve(mOxygenCurve, kOxygenX, kOxygenY);
    }
    mRescueReady = false;
}

void cVitalControl::update() {
    if (!mOwner) return;
    recomputeRates();
    f32 shown;
    f32 shownOxygen;
    if (mStatus != 4) {
        f32 v = updateDying(mOwner->getVitality());
        v = recoverVitality(v);
        shown = updateOverDamage(v);
        auto decay = [](f32& gap, f32 by) {
            if (gap > 0.0f) gap = gap - by < 0.0f ? 0.0f : gap - by;
        };
        decay(mDyingShowGap, kVitalDyingGapDecay);
        decay(mItemShowGap, kVitalItemGapDecay);
        decay(mOxygenShowGap, kVitalOxygenGapDecay);
        shown -= mDyingShowGap + mItemShowGap;
        shownOxygen = mOwner->mOxygen - mOxygenShowGap;
    } else {
        shownOxygen = drainOxygen(mOwner->mOxygen);
        recoverVitality(mOwner->getVitality());
        shown = updateOverDamage(mOwner->getMaxVitality());
        // Drowning is handled with the damage requests of the player.
    }
    updateEffects(shown, shownOxygen);
    mRescueReady = false;
}

f32 cVitalControl::updateDying(f32 v) {
    if (!mOwner || (mOwner->flag & 0x1)) return v;
    mDyingTimer.tiny_timer::update(seconds());
    if (mDyingTimer.isActive() && mDyingTimer.isFinished())
        return revive(kVitalReviveShare * mOwner->getMaxVitality());
    return v;
}

f32 cVitalControl::recoverVitality(f32 v) {
    vitalCheckOwner(mOwner);
    uNpc& o = *mOwner;
    if ((o.mControlFlag & 0x2) || (o.mPlayerFlag & 0x1) || (o.flag & (0x1 | 0x20 | 0x40))) return v;
    if (mDyingTimer.isActive() && !mDyingTimer.isFinished()) return v;
    if (uNpc::isCoopPlay()) {
        mRecoveryLifePointTimer.tiny_timer::update(seconds());
        if (mRecoveryLifePointTimer.isFinished()) {
            if (o.mLifePointRegen > 0.0f) o.addLifePoint(o.mLifePointRegen);
            mRecoveryLifePointTimer.set(kVitalLifeInterval, true);
        }
    }
    const f32 ceiling = o.mLifePoint >= o.getMaxVitality() ? o.getMaxVitality()
                                                           : std::fmax(o.getVitality(), o.mLifePoint);
    mRecoverStopTimer.tiny_timer::update(seconds());
    const f32 factor = mRecoverStopTimer.isFinished() ? 1.0f : kVitalStopFactor;
    mRecoverSpeed += o.mDeltaTime * kVitalRecoverAccel;
    if (mRecoverSpeed > kVitalRecoverMax) mRecoverSpeed = kVitalRecoverMax;
    // A unit above its ceiling (life point below the vitality) keeps its vitality.
    if (v < ceiling) {
        v += mRecoverSpeed * factor;
        if (v > ceiling) v = ceiling;
        o.setVitality(v);
    }
    returnToFine();
    return v;
}

void cVitalControl::returnToFine() {
    uNpc& o = *mOwner;
    if (((o.mPlayerFlag & uNpc::PF_FORCED_CAUTION) || o.mHealthStatus == 1) && mDangerVitality < o.getVitality() &&
        o.mUpperStatus == 0) {
        o.setHealthStatus(0);
        mStatus = 0;
    }
}

f32 cVitalControl::updateOverDamage(f32 v) {
    vitalCheckOwner(mOwner);
    if (mOverDamage > 0.0f) {
        mRecoverOverDamageSpeed += mOwner->mDeltaTime * kVitalOverAccel;
        if (mRecoverOverDamageSpeed > kVitalOverMax) mRecoverOverDamageSpeed = kVitalOverMax;
        mOverDamage -= mRecoverOverDamageSpeed;
        if (mOverDamage < 0.0f) mOverDamage = 0.0f;
        return v - mOverDamage;
    }
    return mOwner->mActiveStatus == 4 ? mOwner->getMaxVitality() : v;
}

f32 cVitalControl::drainOxygen(f32 o) {
    if (!mOwner) return o;
    if ((mOwner->mControlFlag & 0x10) || (mOwner->mPlayerFlag & 0x2)) return o;
    o -= mOwner->mDeltaTime * 0.033333335f;
    if (o < 0.0f) o = 0.0f;
    mOwner->mOxygen = o;
    return o;
}

void cVitalControl::onDamage(f32 change) {
    if (!mOwner) return;
    if (mOwner->mActiveStatus == 4 && !(mOwner->mControlFlag & 0x10) && !(mOwner->mPlayerFlag & 0x2)) {
        mOverDamage = kVitalOverWater;
    } else {
        mOverDamage = change > 0.0f ? 0.0f : -kVitalOverRate * change;
        if (mOverDamage < kVitalOverMin) mOverDamage = kVitalOverMin;
    }
    mRecoverSpeed = 0.0f;
    mRecoverOverDamageSpeed = 0.0f;
    mRecoverStopTimer.set(kVitalStopSeconds, true);
    mRecoveryLifePointTimer.set(kVitalLifeInterval, true);
    if (mOwner->mHealthStatus == 0 && mDangerVitality >= mOwner->getVitality()) mOwner->setHealthStatus(1);
}

void cVitalControl::startDying() {
    mStatus = 2;
    mDyingTimer.set(kVitalDyingSeconds, true);
    if (mOwner) mOwner->setHealthStatus(2);
    mNegaTimer.set(kVitalNegaSeconds, true);
    // The rank manager's count and the rescue command offered to the
    // partner come with their systems.
}

f32 cVitalControl::revive(f32 v) {
    mDyingTimer.setActive(false);
    mRecoverStopTimer.set(0.0f, true);
    mRecoveryLifePointTimer.set(kVitalLifeInterval, true);
    if (mOwner) {
        mOwner->setVitality(v);
        mOwner->setHealthStatus(1);
        mStatus = 1;
        mDyingShowGap = v;
    }
    return v;
}

void cVitalControl::rescue() {
    if (mStatus != 2 || !mOwner) return;
    revive(kVitalReviveShare * mOwner->getMaxVitality());
}

void cVitalControl::heal(f32 amount, bool full) {
    if (!mOwner) return;
    uNpc& o = *mOwner;
    auto grow = [&]() {
        f32 v = o.getVitality() + amount;
        v = v < 0.0f ? 0.0f : (v > o.getMaxVitality() ? o.getMaxVitality() : v);
        o.setVitality(v);
    };
    if (full) {
        grow();
        reset();
        return;
    }
    if (mStatus == 2) revive(o.getVitality());
    if (o.getVitality() < o.getMaxVitality()) {
        mItemShowGap = o.getMaxVitality() - o.getVitality();
        grow();
    } else {
        mItemShowGap = 0.0f;
    }
    returnToFine();
}

void cVitalControl::reset() {
    mRecoverSpeed = mOverDamage = mRecoverOverDamageSpeed = 0.0f;
    mDyingShowGap = mItemShowGap = mOxygenShowGap = 0.0f;
    mRecoverStopTimer.setActive(false);
    mDyingTimer.setActive(false);
    mNegaTimer.setActive(false);
    mRecoveryLifePointTimer.set(kVitalLifeInterval, true);
    if (!mOwner) return;
    recomputeRates();
    if (mOwner->mActiveStatus == 4) {
        mStatus = 4;
    } else if (mOwner->mActiveStatus == 3) {
        mStatus = 0;
    } else if (mOwner->getVitality() <= mDangerVitality) {
        mStatus = 1;
        mOwner->setHealthStatus(1);
    } else {
        mStatus = 0;
        mOwner->setHealthStatus(0);
    }
    updateEffects(mOwner->getVitality(), mOwner->mOxygen);
}

void cVitalControl::setUnderWater(bool entering) {
    if (!mOwner) return;
    if (entering) {
        if (mStatus == 2) revive(mOwner->getVitality());
        mStatus = 4;
        mOwner->mOxygen = mOwner->mMaxOxygen;
        recomputeRates();
    } else {
        mStatus = mOwner->getVitality() <= kVitalReviveShare * mOwner->getMaxVitality() ? 1 : 0;
        mOxygenShowGap = mOwner->mMaxOxygen - mOwner->mOxygen;
        mOwner->mOxygen = mOwner->mMaxOxygen;
    }
}

void cVitalControl::updateEffects(f32 shownVitality, f32 shownOxygen) {
    const sPlayer* players = sPlayer::peekInstance();
    // The rates only serve the screen of the local player.
    if (!mOwner || !players || players->getLocalPlayer() != mOwner || players->isPartnerPlayer(mOwner)) return;
    if (mOwner->mControlFlag & 0x1) {
        mVitalEffectRate = mVitalColorRate = mOxygenEffectRate = mOxygenColorRate = 1.0f;
    } else if ((mOwner->flag & 0x1) || mStatus == 2 || mStatus == 3) {
        const bool water = mOwner->mActiveStatus == 4;
        mVitalEffectRate = mVitalColorRate = mapBloodRate(water ? 1.0f : 0.0f);
        mOxygenEffectRate = mOxygenColorRate = mapOxygenRate(water ? 0.0f : 1.0f);
    } else {
        const f32 e = mOwner->getMaxVitality() != 0.0f ? shownVitality / mOwner->getMaxVitality() : 1.0f;
        const f32 f = mOwner->mMaxOxygen != 0.0f ? shownOxygen / mOwner->mMaxOxygen : 1.0f;
        mVitalEffectRate = mapBloodRate(vitalClamp01((e - 0.1f) / (1.0f - 0.1f)));
        mVitalColorRate = mapBloodRate(vitalClamp01((e - 0.35f) / (0.7f - 0.35f)));
        mOxygenEffectRate = mapOxygenRate(vitalClamp01((f - 0.0f) / (0.5f - 0.0f)));
        mOxygenColorRate = mapOxygenRate(vitalClamp01((f - 0.3f) / (0.7f - 0.3f)));
    }
}

void cVitalControl::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    using P = KzProperty;
    list->add(P::group("param"));
    list->add(P::field("mVitalRate", 0, this, &mVitalRate));
    list->add(P::field("mOxygenRate", 0, this, &mOxygenRate));
    list->add(P::field("mVitalEffectRate", 0, this, &mVitalEffectRate));
    list->add(P::field("mOxygenEffectRate", 0, this, &mOxygenEffectRate));
    list->add(P::field("mRecoverSpeed", 0, this, &mRecoverSpeed));
    list->add(P::field("mStatus", 0, this, &mStatus));
    list->add(P::field("mOverDamage", 0, this, &mOverDamage));
    list->add(P::field("mRecoverOverDamageSpeed", 0, this, &mRecoverOverDamageSpeed));
    list->add(P::groupEnd());
}
