#include "prog/game/chara/player/cPlayerSyncData.h"

#include <cmath>
#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/network/nNetworkPacket.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE(cPlayerPadSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerDyingSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerSalveSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerDeadSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerApparentDeadSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerVitalSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerCoopKeySyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerEmotionSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerEquipSyncData, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(cPlayerThrowGrenadeSyncData, cRemoteCall, 0, 0);

namespace {

// Little-endian f32 in a body image.
void plSyncPutF(u8* at, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    for (u32 i = 0; i < 4; ++i) at[i] = static_cast<u8>(bits >> (8 * i));
}
f32 plSyncGetF(const u8* at) {
    const u32 bits = static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8 | static_cast<u32>(at[2]) << 16 |
                     static_cast<u32>(at[3]) << 24;
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Reads exactly n bytes of a body; false when the stream had fewer.
bool plSyncReadBody(KzStream* stream, u8* body, u32 n) {
    KzBufferedReader reader(stream, 4096);
    return reader.read(body, n) == n;
}

void plSyncWriteBody(KzStream* stream, const u8* body, u32 n) {
    KzBufferedWriter writer(stream, 4096);
    writer.write(body, n);
}

bool plSyncFinite3(const KzVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const u32 kPlGrenadeClasses[4] = {0x80051900u, 0x80051940u, 0x80051950u, 0x80051960u};

// Whether a stick turned from exactly (0, 0) to something else, or back.
bool plSyncZeroChanged(const f32 a[2], const f32 b[2]) {
    const bool zeroA = a[0] == 0.0f && a[1] == 0.0f;
    const bool zeroB = b[0] == 0.0f && b[1] == 0.0f;
    return zeroA != zeroB;
}

bool plSyncMoved(const f32 a[2], const f32 b[2]) {
    return std::fabs(a[0] - b[0]) >= cPlayerSyncProcedure::PAD_SIGNIFICANT_STEP ||
           std::fabs(a[1] - b[1]) >= cPlayerSyncProcedure::PAD_SIGNIFICANT_STEP;
}

}  // namespace

// ---- messages ---------------------------------------------------------------------------------

void cPlayerPadSyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::array("moveAnalog", 0, this, mMoveAnalog, 2));
    list->add(KzProperty::array("rotateAnalog", 0, this, mRotateAnalog, 2));
    list->add(KzProperty::array("aimAnalog", 0, this, mAimAnalog, 2));
    list->add(KzProperty::field("waistRotateX", 0, this, &mWaistRotateX));
    list->add(KzProperty::field("isRun", 0, this, &mIsRun));
    list->add(KzProperty::field("isAim", 0, this, &mIsAim));
}

void cPlayerPadSyncData::write(KzStream* stream) const {
    u8 body[BODY_SIZE];
    const f32 values[7] = {mMoveAnalog[0], mMoveAnalog[1], mRotateAnalog[0], mRotateAnalog[1],
                           mAimAnalog[0],  mAimAnalog[1],  mWaistRotateX};
    for (u32 i = 0; i < 7; ++i) plSyncPutF(body + 4 * i, values[i]);
    body[28] = mIsRun ? 1 : 0;
    body[29] = mIsAim ? 1 : 0;
    plSyncWriteBody(stream, body, BODY_SIZE);
}

void cPlayerPadSyncData::read(KzStream* stream) {
    u8 body[BODY_SIZE] = {};
    mComplete = plSyncReadBody(stream, body, BODY_SIZE);
    if (!mComplete) return;
    f32* const targets[7] = {&mMoveAnalog[0], &mMoveAnalog[1], &mRotateAnalog[0], &mRotateAnalog[1],
                             &mAimAnalog[0],  &mAimAnalog[1],  &mWaistRotateX};
    for (u32 i = 0; i < 7; ++i) *targets[i] = plSyncGetF(body + 4 * i);
    mIsRun = body[28] != 0;
    mIsAim = body[29] != 0;
}

bool cPlayerPadSyncData::isWellFormed() const {
    if (!mComplete || !std::isfinite(mWaistRotateX)) return false;
    for (u32 i = 0; i < 2; ++i) {
        if (!std::isfinite(mMoveAnalog[i]) || !std::isfinite(mRotateAnalog[i]) || !std::isfinite(mAimAnalog[i])) {
            return false;
        }
    }
    return true;
}

void cPlayerDyingSyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::field("status", 0, this, &mStatus));
}

void cPlayerSalveSyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::field("mCustomPartsMedicKit", 0, this, &mCustomPartsMedicKit));
}

void cPlayerVitalSyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::field("vitality", 0, this, &mVitality));
    list->add(KzProperty::field("lifepoint", 0, this, &mLifePoint));
    list->add(KzProperty::field("oxygen", 0, this, &mOxygen));
}

void cPlayerVitalSyncData::write(KzStream* stream) const {
    u8 body[BODY_SIZE];
    plSyncPutF(body, mVitality);
    plSyncPutF(body + 4, mLifePoint);
    plSyncPutF(body + 8, mOxygen);
    plSyncWriteBody(stream, body, BODY_SIZE);
}

void cPlayerVitalSyncData::read(KzStream* stream) {
    u8 body[BODY_SIZE] = {};
    mComplete = plSyncReadBody(stream, body, BODY_SIZE);
    if (!mComplete) return;
    mVitality = plSyncGetF(body);
    mLifePoint = plSyncGetF(body + 4);
    mOxygen = plSyncGetF(body + 8);
}

bool cPlayerVitalSyncData::isWellFormed() const {
    return mComplete && std::isfinite(mVitality) && std::isfinite(mLifePoint) && std::isfinite(mOxygen);
}

void cPlayerCoopKeySyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::field("mStatus", 0, this, &mStatus));
}

void cPlayerEmotionSyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::field("mType", 0, this, &mType));
}

void cPlayerEquipSyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::field("mEquipSlot", 0, this, &mEquipSlot));
    list->add(KzProperty::field("mSerialID[0]", 0, this, &mSerialID[0]));
    list->add(KzProperty::field("mSerialID[1]", 0, this, &mSerialID[1]));
    list->add(KzProperty::field("mSerialID[2]", 0, this, &mSerialID[2]));
}

void cPlayerThrowGrenadeSyncData::createProperty(KzPropertyList* list) {
    cRemoteCall::createProperty(list);
    list->add(KzProperty::field("mPos", 0, this, &mPos));
    list->add(KzProperty::field("mDir", 0, this, &mDir));
    list->add(KzProperty::field("mGrenadeType", 0, this, &mGrenadeType));
}

bool cPlayerThrowGrenadeSyncData::isWellFormed() const { return plSyncFinite3(mPos) && plSyncFinite3(mDir); }

u32 cPlayerThrowGrenadeSyncData::getGrenadeClass(u32 type) { return type < 4 ? kPlGrenadeClasses[type] : 0u; }

s32 cPlayerThrowGrenadeSyncData::getGrenadeType(u32 classId) {
    for (s32 i = 0; i < 4; ++i) {
        if (kPlGrenadeClasses[i] == classId) return i;
    }
    return -1;
}

// ---- procedure --------------------------------------------------------------------------------

cPlayerSyncProcedure::cPlayerSyncProcedure(uPlayer* owner) : mOwner(owner) {
    if (owner && owner->mSerialID != uCharaBase::NO_SERIAL) registerProcedure(owner->mSerialID + PROCEDURE_ID_BASE, "");
}

cPlayerSyncProcedure::~cPlayerSyncProcedure() = default;

bool cPlayerSyncProcedure::isSessionActive() const { return chara_net::isInSession(); }

bool cPlayerSyncProcedure::isHostMachine() const { return chara_net::isHost(); }

// The partner's stage block comes from its stage adjuster; without one the
// block cannot be asked after and the message goes out.
bool cPlayerSyncProcedure::isPartnerBlockLoaded() const { return true; }

void cPlayerSyncProcedure::transmit(cRemoteCall* message, u32 target) { chara_net::send(this, message, target); }

bool cPlayerSyncProcedure::canSpeak() const { return mOwner && isSessionActive(); }

bool cPlayerSyncProcedure::isPadSignificant(const cPlayerPadSyncData& now, const cPlayerPadSyncData& last) {
    if (plSyncZeroChanged(now.mMoveAnalog, last.mMoveAnalog) ||
        plSyncZeroChanged(now.mRotateAnalog, last.mRotateAnalog) ||
        plSyncZeroChanged(now.mAimAnalog, last.mAimAnalog)) {
        return true;
    }
    if (now.mIsRun != last.mIsRun || now.mIsAim != last.mIsAim) return true;
    return plSyncMoved(now.mMoveAnalog, last.mMoveAnalog) || plSyncMoved(now.mRotateAnalog, last.mRotateAnalog) ||
           plSyncMoved(now.mAimAnalog, last.mAimAnalog);
}

void cPlayerSyncProcedure::sendPad() {
    if (!canSpeak()) return;
    const s32 think = mOwner->getThinkMode();
    if (think == uCharaBase::THINK_NET) return;
    if (!isHostMachine() && think != uCharaBase::THINK_PAD) return;
    const sPlayer* players = sPlayer::peekInstance();
    const uPlayer* partner = players ? players->getPartnerPlayer() : nullptr;
    if (!partner) return;

    cPlayerPadSyncData pad;
    for (u32 i = 0; i < 2; ++i) {
        pad.mMoveAnalog[i] = mOwner->mMoveAnalog[i];
        pad.mRotateAnalog[i] = mOwner->mRotateAnalog[i];
        pad.mAimAnalog[i] = mOwner->mAimAnalog[i];
    }
    pad.mWaistRotateX = mOwner->mWaistRotate[0];
    pad.mIsRun = mOwner->mIsRun_Net;
    pad.mIsAim = mOwner->mIsAim_Net || mOwner->mActiveStatus == 9;

    // Both players' stage blocks come from their stage adjusters; without
    // them the two count as standing in the same block.
    const bool sameBlock = true;
    const s32 limit = sameBlock ? PAD_INTERVAL_SAME_BLOCK : PAD_INTERVAL_OTHER_BLOCK;
    if (mPadSkipCount < limit) {
        if (!isPadSignificant(pad, mLastPad) || (!sameBlock && !isPartnerBlockLoaded())) {
            ++mPadSkipCount;
            return;
        }
    }
    transmit(&pad, TARGET_PAD);
    mPadSkipCount = 0;
    mLastPad = pad;
}

void cPlayerSyncProcedure::sendDying(s32 kind) {
    if (!canSpeak()) return;
    const s32 think = mOwner->getThinkMode();
    switch (kind) {
        case 0: case 4: case 5: case 6:
            if (think != uCharaBase::THINK_PAD) return;
            break;
        case 2: case 3:
            if (think == uCharaBase::THINK_PAD) return;
            break;
        default:
            return;
    }
    cPlayerDyingSyncData message;
    message.mStatus = kind;
    transmit(&message, TARGET_ALL);
}

void cPlayerSyncProcedure::sendSalve(bool medicKit) {
    if (!canSpeak()) return;
    cPlayerSalveSyncData message;
    message.mCustomPartsMedicKit = medicKit;
    transmit(&message, TARGET_ALL);
}

void cPlayerSyncProcedure::sendDead() {
    if (!canSpeak() || mOwner->getThinkMode() == uCharaBase::THINK_NET) return;
    cPlayerDeadSyncData message;
    transmit(&message, TARGET_ALL);
}

bool cPlayerSyncProcedure::sendApparentDead() {
    if (!canSpeak() || mOwner->getThinkMode() == uCharaBase::THINK_NET) return false;
    cPlayerApparentDeadSyncData message;
    transmit(&message, TARGET_ALL);
    mOwner->flag |= 0x10000u;
    return true;
}

void cPlayerSyncProcedure::sendVital() {
    if (!canSpeak() || mOwner->getThinkMode() == uCharaBase::THINK_NET) return;
    cPlayerVitalSyncData message;
    message.mVitality = mOwner->getVitality();
    message.mLifePoint = mOwner->mLifePoint;
    message.mOxygen = mOwner->mOxygen;
    transmit(&message, TARGET_ALL);
}

void cPlayerSyncProcedure::sendCoopKey(s32 status) {
    if (!canSpeak()) return;
    cPlayerCoopKeySyncData message;
    message.mStatus = status;
    transmit(&message, TARGET_ALL);
}

void cPlayerSyncProcedure::sendEmotion(u8 type) {
    if (!canSpeak()) return;
    cPlayerEmotionSyncData message;
    message.mType = type;
    transmit(&message, TARGET_ALL);
}

void cPlayerSyncProcedure::sendEquip(u32 slot) {
    if (!canSpeak() || mOwner->getThinkMode() == uCharaBase::THINK_NET) return;
    cPlayerEquipSyncData message;
    message.mEquipSlot = slot;
    // The serial ids of the weapons in the first three slots come from the
    // item pack; without one every slot is sent empty.
    transmit(&message, TARGET_ALL);
}

void cPlayerSyncProcedure::sendThrowGrenade(u32 classId, const KzVector3& position, const KzVector3& direction) {
    if (!canSpeak() || mOwner->getThinkMode() == uCharaBase::THINK_NET) return;
    const s32 type = cPlayerThrowGrenadeSyncData::getGrenadeType(classId);
    if (type < 0) return;
    cPlayerThrowGrenadeSyncData message;
    message.mPos = position;
    message.mDir = direction;
    message.mGrenadeType = static_cast<u8>(type);
    transmit(&message, TARGET_ALL);
}

void cPlayerSyncProcedure::receiveCoopKey(const cPlayerCoopKeySyncData& message) {
    if (message.mStatus == cPlayerCoopKeySyncData::KEY_USED) {
        const sPlayer* players = sPlayer::peekInstance();
        uPlayer* local = players ? players->getLocalPlayer() : nullptr;
        if (local && local != mOwner) local->useCoopKey();
        return;
    }
    if (isHostMachine()) {
        const sPlayer* players = sPlayer::peekInstance();
        uPlayer* host = players ? players->getHostPlayer() : nullptr;
        const bool granted = host && host->getCoopKeyCount() > 0 && host->useCoopKey();
        sendCoopKey(granted ? cPlayerCoopKeySyncData::KEY_GRANTED : cPlayerCoopKeySyncData::KEY_REFUSED);
        return;
    }
    mOwner->onCoopKeyReply(message.mStatus == cPlayerCoopKeySyncData::KEY_GRANTED);
}

bool cPlayerSyncProcedure::onReceive(cRemoteCall* message, s32 phase, s32 sender) {
    (void)sender;
    if (phase != 1 || !message || !mOwner) return false;
    const KzDTI* dti = message->getDTI();
    if (dti == &cPlayerPadSyncData::DTI) {
        // The copy's sticks are applied by the input sampling's pad receipt.
        return true;
    }
    if (dti == &cPlayerDyingSyncData::DTI) {
        mOwner->receiveDyingSync(static_cast<cPlayerDyingSyncData*>(message)->mStatus);
        return true;
    }
    if (dti == &cPlayerSalveSyncData::DTI) {
        mOwner->receiveSalveSync(static_cast<cPlayerSalveSyncData*>(message)->mCustomPartsMedicKit);
        return true;
    }
    if (dti == &cPlayerDeadSyncData::DTI) {
        mOwner->onDeadSync();
        return true;
    }
    if (dti == &cPlayerApparentDeadSyncData::DTI) {
        mOwner->onApparentDeadSync();
        return true;
    }
    if (dti == &cPlayerVitalSyncData::DTI) {
        const auto* vital = static_cast<cPlayerVitalSyncData*>(message);
        if (vital->isWellFormed()) mOwner->applyVitalSync(vital->mVitality, vital->mLifePoint, vital->mOxygen);
        return true;
    }
    if (dti == &cPlayerCoopKeySyncData::DTI) {
        receiveCoopKey(*static_cast<cPlayerCoopKeySyncData*>(message));
        return true;
    }
    if (dti == &cPlayerEmotionSyncData::DTI) {
        // Emotions are played by the command glue of the input sampling.
        return true;
    }
    if (dti == &cPlayerEquipSyncData::DTI) {
        // The slots are reordered and equipped through the item pack; without
        // one the copy keeps its hand as it is.
        return true;
    }
    if (dti == &cPlayerThrowGrenadeSyncData::DTI) {
        // The item system throws the grenade for the copy; a malformed throw
        // or an unknown type throws nothing.
        return true;
    }
    return false;
}

cRemoteCall* cPlayerSyncProcedure::readMessage(KzStream* stream) {
    if (!stream) return nullptr;
    u32 id = 0;
    {
        nNetwork::PacketReader reader(stream);
        id = reader.read32();
        if (reader.isError()) return nullptr;
    }
    static const KzDTI* const kKinds[] = {
        &cPlayerPadSyncData::DTI,     &cPlayerDyingSyncData::DTI,   &cPlayerSalveSyncData::DTI,
        &cPlayerDeadSyncData::DTI,    &cPlayerApparentDeadSyncData::DTI, &cPlayerVitalSyncData::DTI,
        &cPlayerCoopKeySyncData::DTI, &cPlayerEmotionSyncData::DTI, &cPlayerEquipSyncData::DTI,
        &cPlayerThrowGrenadeSyncData::DTI,
    };
    const KzDTI* kind = nullptr;
    for (const KzDTI* k : kKinds) {
        if (k->getID() == id) kind = k;
    }
    if (!kind) return nullptr;
    auto* message = static_cast<cRemoteCall*>(const_cast<KzDTI*>(kind)->newInstance());
    if (!message) return nullptr;
    bool ok = true;
    if (message->mAttribute & cRemoteCall::ATTR_PROPERTY) {
        // A reflected body that is cut short or does not parse is refused
        // whole rather than leaving fields at their defaults.
        const u32 attribute = message->mAttribute;
        KzDeserializer deserializer;
        ok = deserializer.load(stream, cRemoteCall::OBJECT_FORM_VERSION, message, kind) != nullptr;
        message->mAttribute = attribute;
        if (ok && kind == &cPlayerThrowGrenadeSyncData::DTI) {
            ok = static_cast<cPlayerThrowGrenadeSyncData*>(message)->isWellFormed();
        }
    } else {
        message->read(stream);
        if (kind == &cPlayerPadSyncData::DTI) ok = static_cast<cPlayerPadSyncData*>(message)->isWellFormed();
        if (kind == &cPlayerVitalSyncData::DTI) ok = static_cast<cPlayerVitalSyncData*>(message)->isWellFormed();
    }
    if (!ok) {
        delete message;
        return nullptr;
    }
    return message;
}
