#include "prog/game/chara/player/rPlayerFixParam.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rPlayerFixParam, cResource, 0, 0);
KZ_DTI_DEFINE(cPlayerFixParam, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
CSCOPED_RESOURCE_DEFINE(rPlayerFixParam);
// The camera-list slots of the player hold resources of any kind.
CSCOPED_RESOURCE_DEFINE(cResource);

namespace {
constexpr u32 kPfpBufferSize = 4096;

KzVector3 pfpReadVector(KzBufferedReader& reader) {
    const f32 x = reader.readF32();
    const f32 y = reader.readF32();
    const f32 z = reader.readF32();
    return KzVector3(x, y, z, 0.0f);
}

void pfpWriteVector(KzBufferedWriter& writer, const KzVector3& v) {
    writer.writeF32(v.x);
    writer.writeF32(v.y);
    writer.writeF32(v.z);
}
}  // namespace

rPlayerFixParam::rPlayerFixParam() {
    setAttr(0x16);
    unload();
}

rPlayerFixParam::~rPlayerFixParam() { unload(); }

void rPlayerFixParam::unload() {
    mTechMoveOffset = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mSpare = 0.0f;
    mBaseHeight = mBaseHeightSurface = mBaseHeightDive = 0.0f;
    for (u32 i = 0; i < KzHermiteCurve::kKeys; ++i) {
        mTechSpeedCurve.x[i] = i == 0 ? 0.0f : 1.0f;
        mTechSpeedCurve.y[i] = i == 0 ? 0.0f : 1.0f;
    }
    mChargeTime = 1.0f;
    for (s32& v : mEmotionVoice) v = -1;
    mBlowMoveOffset = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mAttackPushPoint = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mChargeTimeCoop = 1.0f;
}

bool rPlayerFixParam::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    KzBufferedReader reader(stream, kPfpBufferSize);
    if (reader.readU32() != MAGIC) return false;
    const u32 version = reader.readU32();
    mTechMoveOffset = pfpReadVector(reader);
    mSpare = reader.readF32();
    if (version >= 1) {
        mBaseHeight = reader.readF32();
        mBaseHeightSurface = reader.readF32();
        mBaseHeightDive = reader.readF32();
    }
    if (version >= 2) {
        for (u32 i = 0; i < KzHermiteCurve::kKeys; ++i) {
            mTechSpeedCurve.x[i] = reader.readF32();
            mTechSpeedCurve.y[i] = reader.readF32();
        }
    }
    if (version >= 3) mChargeTime = reader.readF32();
    if (version >= 4)
        for (s32& v : mEmotionVoice) v = static_cast<s32>(reader.readU32());
    if (version >= 5) mBlowMoveOffset = pfpReadVector(reader);
    if (version >= 6) mAttackPushPoint = pfpReadVector(reader);
    if (version >= 7) mChargeTimeCoop = reader.readF32();
    return true;
}

bool rPlayerFixParam::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, kPfpBufferSize);
    writer.writeU32(MAGIC);
    writer.writeU32(VERSION);
    pfpWriteVector(writer, mTechMoveOffset);
    writer.writeF32(mSpare);
    writer.writeF32(mBaseHeight);
    writer.writeF32(mBaseHeightSurface);
    writer.writeF32(mBaseHeightDive);
    for (u32 i = 0; i < KzHermiteCurve::kKeys; ++i) {
        writer.writeF32(mTechSpeedCurve.x[i]);
        writer.writeF32(mTechSpeedCurve.y[i]);
    }
    writer.writeF32(mChargeTime);
    for (s32 v : mEmotionVoice) writer.writeU32(static_cast<u32>(v));
    pfpWriteVector(writer, mBlowMoveOffset);
    pfpWriteVector(writer, mAttackPushPoint);
    writer.writeF32(mChargeTimeCoop);
    return true;
}

void rPlayerFixParam::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mTechMoveOffset", 0, this, &mTechMoveOffset));
    list->add(P::field("mBaseHeight", 0, this, &mBaseHeight));
    list->add(P::field("mBaseHeightSurface", 0, this, &mBaseHeightSurface));
    list->add(P::field("mBaseHeightDive", 0, this, &mBaseHeightDive));
    list->add(P::field("mTechSpeedCurve", 0, this, &mTechSpeedCurve));
    list->add(P::field("mChargeTime", 0, this, &mChargeTime));
    list->add(P::field("mEmotionVoice0", 0, this, &mEmotionVoice[0]));
    list->add(P::field("mEmotionVoice1", 0, this, &mEmotionVoice[1]));
    list->add(P::field("mEmotionVoice2", 0, this, &mEmotionVoice[2]));
    list->add(P::field("mEmotionVoice3", 0, this, &mEmotionVoice[3]));
    list->add(P::field("mBlowMoveOffset", 0, this, &mBlowMoveOffset));
    list->add(P::field("mAttackPushPoint", 0, this, &mAttackPushPoint));
    list->add(P::field("mChargeTimeCoop", 0, this, &mChargeTimeCoop));
}

KzVector3 cPlayerFixParam::getTechMoveOffset() const {
    return mResource ? mResource->mTechMoveOffset : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

KzVector3 cPlayerFixParam::getBlowMoveOffset() const {
    return mResource ? mResource->mBlowMoveOffset : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

KzVector3 cPlayerFixParam::getAttackPushPoint() const {
    return mResource ? mResource->mAttackPushPoint : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

f32 cPlayerFixParam::evalTechSpeed(f32 x) const {
    return mResource ? evalKeyCurve8(mResource->mTechSpeedCurve, x) : 0.0f;
}
