#include "prog/game/chara/cCharaSyncData.h"

#include <cmath>
#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/system/utility/float16.h"

using PositionSync = uCharaBase::cNetSyncData::cPositionSyncData;
using DamageSync = uCharaBase::cNetSyncData::cDamageSyncData;

KZ_DTI_DEFINE_NAMED(PositionSync, "uCharaBase::cNetSyncData::cPositionSyncData", cRemoteCall, 0, 0, true);
KZ_DTI_DEFINE_NAMED(DamageSync, "uCharaBase::cNetSyncData::cDamageSyncData", cRemoteCall, 0, 0, true);

namespace {

// Little-endian fields of a body image.
void syncPut32(u8* at, u32 v) {
    at[0] = static_cast<u8>(v);
    at[1] = static_cast<u8>(v >> 8);
    at[2] = static_cast<u8>(v >> 16);
    at[3] = static_cast<u8>(v >> 24);
}
u32 syncGet32(const u8* at) {
    return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8 | static_cast<u32>(at[2]) << 16 |
           static_cast<u32>(at[3]) << 24;
}
void syncPutF(u8* at, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    syncPut32(at, bits);
}
f32 syncGetF(const u8* at) {
    const u32 bits = syncGet32(at);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}
bool syncFinite(const KzVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A body field cursor over a fixed image.
struct SyncCursor {
    u8* at;
    void u8_(u8 v) { *at++ = v; }
    void u16_(u16 v) {
        *at++ = static_cast<u8>(v);
        *at++ = static_cast<u8>(v >> 8);
    }
    void u32_(u32 v) {
        syncPut32(at, v);
        at += 4;
    }
    void f32_(f32 v) {
        syncPutF(at, v);
        at += 4;
    }
    void vec(const KzVector3& v) {
        f32_(v.x);
        f32_(v.y);
        f32_(v.z);
    }
};
struct SyncReadCursor {
    const u8* at;
    u8 u8_() { return *at++; }
    u16 u16_() {
        const u16 v = static_cast<u16>(at[0] | at[1] << 8);
        at += 2;
        return v;
    }
    u32 u32_() {
        const u32 v = syncGet32(at);
        at += 4;
        return v;
    }
    f32 f32_() {
        const f32 v = syncGetF(at);
        at += 4;
        return v;
    }
    KzVector3 vec() {
        KzVector3 v{0.0f, 0.0f, 0.0f, 0.0f};
        v.x = f32_();
        v.y = f32_();
        v.z = f32_();
        return v;
    }
};

}  // namespace

// ---- position ---------------------------------------------------------------------------

void PositionSync::write(KzStream* stream) const {
    u8 body[BODY_SIZE] = {};
    syncPutF(body + 8, mPos.x);
    syncPutF(body + 12, mPos.y);
    syncPutF(body + 16, mPos.z);
    syncPutF(body + 20, mPos.w);
    body[24] = static_cast<u8>(mAngleY);
    body[25] = static_cast<u8>(mAngleY >> 8);
    body[26] = static_cast<u8>(mAngleX);
    body[27] = static_cast<u8>(mAngleX >> 8);
    KzBufferedWriter writer(stream, BODY_SIZE);
    writer.write(body, BODY_SIZE);
}

void PositionSync::read(KzStream* stream) {
    u8 body[BODY_SIZE] = {};
    u32 got = 0;
    {
        KzBufferedReader reader(stream, BODY_SIZE);
        got = reader.read(body, BODY_SIZE);
    }
    mComplete = got == BODY_SIZE;
    mPos = KzVector3{syncGetF(body + 8), syncGetF(body + 12), syncGetF(body + 16), syncGetF(body + 20)};
    mAngleY = static_cast<u16>(body[24] | body[25] << 8);
    mAngleX = static_cast<u16>(body[26] | body[27] << 8);
}

bool PositionSync::isWellFormed() const {
    return mComplete && syncFinite(mPos) && std::isfinite(mPos.w) && std::isfinite(unpackFloat16(mAngleY)) &&
           std::isfinite(unpackFloat16(mAngleX));
}

// ---- damage ----------------------------------------------------------------------------------

void DamageSync::fillFrom(const cFightHitInfo& hit) {
    mPos = hit.mPos;
    mAttackDir = hit.mAttackDir;
    mDir = hit.mDir;
    const uCharaBase* attacker =
        hit.mpAttacker && hit.mpAttacker->isKindOf(uCharaBase::DTI) ? static_cast<const uCharaBase*>(hit.mpAttacker) : nullptr;
    const uCharaBase* owner =
        hit.mpSource && hit.mpSource->isKindOf(uCharaBase::DTI) ? static_cast<const uCharaBase*>(hit.mpSource) : nullptr;
    if (attacker) mAttackerSerial = static_cast<u16>(attacker->mSerialID);
    if (owner) mOwnerSerial = static_cast<u16>(owner->mSerialID);
    mAttackKey = static_cast<u8>(hit.mAttackKey);
    mAttackSub = hit.mAttackSub;
    mDamage = hit.getDamage();
    mFlags = hit.getFlags();
    mEffectFlags = hit.mEffectFlags;
    mFlagByte = hit.mFlagByte;
    for (u32 i = 0; i < 5; ++i) mValues[i] = hit.mValues[i];
    mValue6 = hit.mValue6;
    mHitKind = hit.mHitKind;
    mMoreValue = hit.mMoreValue;
    mPartnerRate = hit.mPartnerRate;
}

void DamageSync::write(KzStream* stream) const {
    u8 body[FIXED_SIZE];
    SyncCursor c{body};
    c.vec(mPos);
    c.vec(mAttackDir);
    c.vec(mDir);
    c.u16_(mAttackerSerial);
    c.u16_(mOwnerSerial);
    c.u8_(mAttackKey);
    c.u8_(mAttackSub);
    c.f32_(mDamage);
    c.u32_(mFlags);
    c.u8_(mEffectFlags);
    c.u8_(mFlagByte);
    for (f32 v : mValues) c.f32_(v);
    c.u32_(mValue6);
    c.u8_(mHitKind);
    c.f32_(mMoreValue);
    c.f32_(mPartnerRate);
    // The count byte says how many positions follow: never more than are held.
    const u8 count = static_cast<u8>(mPositions.size() < mPosNum ? mPositions.size() : mPosNum);
    c.u8_(count);
    KzBufferedWriter writer(stream);
    writer.write(body, FIXED_SIZE);
    for (u32 i = 0; i < count; ++i) {
        writer.writeF32(mPositions[i].x);
        writer.writeF32(mPositions[i].y);
        writer.writeF32(mPositions[i].z);
    }
}

void DamageSync::read(KzStream* stream) {
    u8 body[FIXED_SIZE] = {};
    KzBufferedReader reader(stream);
    const u32 got = reader.read(body, FIXED_SIZE);
    mComplete = got == FIXED_SIZE;
    if (!mComplete) return;
    SyncReadCursor c{body};
    mPos = c.vec();
    mAttackDir = c.vec();
    mDir = c.vec();
    mAttackerSerial = c.u16_();
    mOwnerSerial = c.u16_();
    mAttackKey = c.u8_();
    mAttackSub = c.u8_();
    mDamage = c.f32_();
    mFlags = c.u32_();
    mEffectFlags = c.u8_();
    mFlagByte = c.u8_();
    for (f32& v : mValues) v = c.f32_();
    mValue6 = c.u32_();
    mHitKind = c.u8_();
    mMoreValue = c.f32_();
    mPartnerRate = c.f32_();
    mPosNum = c.u8_();
    mPositions.clear();
    mPositions.reserve(mPosNum);
    for (u32 i = 0; i < mPosNum; ++i) {
        u8 raw[12];
        if (reader.read(raw, sizeof(raw)) != sizeof(raw)) {
            // The count runs past the body: the message is refused whole.
            mComplete = false;
            mPositions.clear();
            return;
        }
        mPositions.push_back(KzVector3{syncGetF(raw), syncGetF(raw + 4), syncGetF(raw + 8), 0.0f});
    }
}

bool DamageSync::isWellFormed() const {
    if (!mComplete || mPositions.size() != mPosNum) return false;
    if (!syncFinite(mPos) || !syncFinite(mAttackDir) || !syncFinite(mDir)) return false;
    if (!std::isfinite(mDamage) || !std::isfinite(mMoreValue) || !std::isfinite(mPartnerRate)) return false;
    for (f32 v : mValues)
        if (!std::isfinite(v)) return false;
    for (const KzVector3& p : mPositions)
        if (!syncFinite(p)) return false;
    return true;
}

// ---- the character's side -----------------------------------------------------------------------

bool uCharaBase::cCharaProcedure::onReceive(cRemoteCall* message, s32 phase, s32 sender) {
    (void)sender;
    if (!message) return false;
    if (message->isKindOf(PositionSync::DTI)) {
        if (phase == 0 && mpOwner) {
            const auto* m = static_cast<const PositionSync*>(message);
            if (!m->isWellFormed()) return true;
            const KzVector3 angles{unpackFloat16(m->mAngleX), unpackFloat16(m->mAngleY), 0.0f, 0.0f};
            mpOwner->receivePositionSample(KzVector3{m->mPos.x, m->mPos.y, m->mPos.z, 0.0f}, angles, 1);
        }
        return true;
    }
    if (message->isKindOf(DamageSync::DTI)) {
        if (phase == 0 && mpOwner) mpOwner->receiveDamage(message);
        return true;
    }
    return cRemoteProcedure::onReceive(message, phase, sender);
}

bool uCharaBase::sendPositionSyncData() {
    if (!mpProcedure || !chara_net::isInSession()) return false;
    PositionSync message;
    message.mPos = KzVector3{mPos.x, mPos.y, mPos.z, 0.0f};
    const KzVector3 angles = getAngle();
    message.mAngleY = packFloat16(angles.y);
    message.mAngleX = packFloat16(isPlayer() ? getAimPitch() : angles.x);
    return chara_net::send(mpProcedure, &message, 4);
}

void uCharaBase::sendDamageSync() {
    cHitInfoPool* pool = getHitInfoPool();
    if (!mpProcedure || pool->getCount() == 0) return;
    if ((flag & FLAG_NET_SYNC) && chara_net::isInSession()) {
        bool send = isPlayer();
        if (!send) {
            // The partner's player in the same stage block: the blocks come
            // with the stage adjusters; without them a present partner counts.
            send = getPartnerPlayer() != nullptr;
        }
        if (send) {
            for (auto g = pool->beginGroups(pool->getCount() > 3); !g.isEnd(); g.next()) {
                DamageSync message;
                message.fillFrom(*g.get());
                message.mPosNum = static_cast<u8>(g.getMergeCount() > 255 ? 255 : g.getMergeCount());
                for (auto m = pool->beginMerged(g.get()); !m.isEnd() && message.mPositions.size() < message.mPosNum; m.next())
                    message.mPositions.push_back(m.get()->mPos);
                chara_net::send(mpProcedure, &message, 16);
            }
        }
    }
    // The arrangement entry is updated here once the arrangement system is in the program.
}

void uCharaBase::applyDamageOf(const cFightHitInfo& hit) {
    getHitInfoPool()->add(hit);
    f32 amount = damage(&hit);
    if (amount > DAMAGE_MAX) amount = DAMAGE_MAX;
    decreaseVitality(amount);
    checkVitalityEmpty(&hit);
}

void uCharaBase::receiveDamage(const cRemoteCall* message) {
    if (!message || !message->isKindOf(DamageSync::DTI)) return;
    const auto* m = static_cast<const DamageSync*>(message);
    // A NaN would stay in the vitality for good: malformed messages are dropped.
    if (!m->isWellFormed()) return;
    cFightHitInfo hit;
    hit.mPos = KzVector3{m->mPos.x, m->mPos.y, m->mPos.z, 0.0f};
    hit.mAttackDir = KzVector3{m->mAttackDir.x, m->mAttackDir.y, m->mAttackDir.z, 0.0f};
    hit.mDir = KzVector3{m->mDir.x, m->mDir.y, m->mDir.z, 0.0f};
    if (sCharaBase* system = sCharaBase::peekInstance()) {
        const u32 attacker = m->mAttackerSerial == 0xFFFF ? u32(NO_SERIAL) : u32(m->mAttackerSerial);
        const u32 owner = m->mOwnerSerial == 0xFFFF ? u32(NO_SERIAL) : u32(m->mOwnerSerial);
        hit.mpAttacker = system->getCharaFromSerialID(attacker);
        hit.mpSource = system->getCharaFromSerialID(owner);
    }
    hit.mAttackKey = m->mAttackKey;
    hit.mAttackSub = m->mAttackSub;
    hit.setDamage(m->mDamage);
    hit.setFlags(m->mFlags);
    hit.mEffectFlags = m->mEffectFlags;
    hit.mFlagByte = m->mFlagByte;
    for (u32 i = 0; i < 5; ++i) hit.mValues[i] = m->mValues[i];
    hit.mValue6 = m->mValue6;
    hit.mHitKind = m->mHitKind;
    hit.mMoreValue = m->mMoreValue;
    hit.mPartnerRate = m->mPartnerRate;
    const u32 count = m->mPosNum;
    if (count > 0) {
        const f32 share = 1.0f / static_cast<f32>(count + 1);
        hit.setDamage(hit.getDamage() * share);
        for (u32 v = 0; v < cFightHitInfo::SUMMED_VALUES; ++v) *hit.summedValue(v) *= share;
    }
    applyDamageOf(hit);
    for (u32 i = 0; i < count; ++i) {
        const KzVector3& p = m->mPositions[i];
        hit.mPos = KzVector3{p.x, p.y, p.z, 0.0f};
        applyDamageOf(hit);
    }
}
