// Co-op sortie factors: the reload and shot speeds a weapon's parts and
// the player's skills give, the partner support range, and the level scale
// of the kill bonuses.
#include "prog/game/chara/player/uPlayer.h"

namespace {
constexpr u32 kCoopFamilyMask = 0xF00F0F00u;
constexpr u32 kCoopHandgun = 0x80050000u;
constexpr u32 kCoopMagnum = 0x80050100u;
constexpr u32 kCoopMachineGun = 0x80050200u;
constexpr u32 kCoopShotgun = 0x80050300u;
constexpr u32 kCoopRifle = 0x80050400u;
constexpr u32 kCoopKnife = 0x80050800u;

// The modifier index of a family, or -1 for a family without one.
s32 coopReloadIndex(u32 family) {
    switch (family) {
        case kCoopHandgun: return uNpc::RATE_RELOAD_HDG;
        case kCoopMagnum: return uNpc::RATE_RELOAD_MGN;
        case kCoopMachineGun: return uNpc::RATE_RELOAD_MCG;
        case kCoopShotgun: return uNpc::RATE_RELOAD_SHG;
        case kCoopRifle: return uNpc::RATE_RELOAD_RFL;
        default: return -1;
    }
}
s32 coopShotIndex(u32 family) {
    switch (family) {
        case kCoopHandgun: return uNpc::RATE_SHOT_HDG;
        case kCoopShotgun: return uNpc::RATE_SHOT_SHG;
        case kCoopMachineGun: return uNpc::RATE_SHOT_MCG;
        case kCoopRifle: return uNpc::RATE_SHOT_RFL;
        case kCoopMagnum: return uNpc::RATE_SHOT_MGN;
        case kCoopKnife: return uNpc::RATE_SHOT_KNIFE;
        default: return -1;
    }
}
}  // namespace

f32 uPlayer::computeReloadSpeed(const CoopWeapon& w, bool sortie) const {
    f32 r;
    if (sortie) {
        const s32 i = coopReloadIndex(w.classId & kCoopFamilyMask);
        r = i < 0 ? 1.0f : mRateModifiers[i];
        if (w.hasReloadLevel) r *= w.reloadLevel;
        if (w.hasCustomData) r *= 1.0f + 0.01f * w.reloadPart;
    } else {
        r = w.reloadPartRate;
    }
    if (w.reloadBonus != 0.0f) r *= 1.0f + w.reloadBonus;
    return r;
}

f32 uPlayer::computeShotSpeed(const CoopWeapon& w, bool sortie, bool charged) const {
    const f32 s = w.baseShotRate;
    if (!sortie) {
        if (charged && (w.classId & kCoopFamilyMask) == kCoopMachineGun) return s;
        return s * w.shotPartRate;
    }
    f32 e = w.hasShotLevel ? w.shotLevel : 1.0f;
    if (w.hasCustomData) e *= 1.0f + 0.01f * w.shotPart;
    const s32 i = coopShotIndex(w.classId & kCoopFamilyMask);
    if (i < 0) return s * e;
    const f32 g = mRateModifiers[i];
    return s * (g > 0.0f ? g * e : e);
}

// The equipped weapon comes from the item pack; without one both speeds are 1.0.
f32 uPlayer::getReloadSpeed() const { return 1.0f; }

f32 uPlayer::getShotSpeed(bool charged) const {
    (void)charged;
    return 1.0f;
}

bool uPlayer::isWithinSupportLevel(s32 supportLevel, f32 distance) {
    if (supportLevel < 1) return false;
    return distance <= static_cast<f32>(supportLevel) * 100.0f + 200.0f;
}

bool uPlayer::isInPartnerSupportRange() const {
    if (mActiveStatus == 3 || mActiveStatus == 4 || !isCoopPlay()) return false;
    const sPlayer* players = sPlayer::peekInstance();
    if (!players) return false;
    const uPlayer* other = players->getPartnerPlayer() == this ? players->getLocalPlayer() : players->getPartnerPlayer();
    if (!other) return false;
    // The support level is the weapon in the other player's hand; the item
    // pack holds it, and without one there is no support.
    return false;
}

bool uPlayer::isPartnerInSupportRange() const {
    // The support range is effect 25 of the weapon in hand (item pack).
    return false;
}

s32 uPlayer::getKillBonusLevelIndex(s32 level, s32 referenceLevel) {
    const s32 d = level - referenceLevel;
    return d < -10 ? -10 : (d > 10 ? 10 : d);
}
