#include "prog/game/save/cPlayerSaveParam.h"

#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/system/utility/KzDataRWHelper.h"

KZ_DTI_DEFINE(cPlayerSaveParam, cMiscDataParam, 0, 0);
KZ_DTI_DEFINE(cPlayerSaveParamCoop, cPlayerSaveParam, 0, 0);

namespace {
cPlayerSaveParam::Players* gSaveParamPlayers = nullptr;
constexpr f32 kSaveParamPi = 3.14159265f;
constexpr u8 kSaveParamInWater = 4;
bool saveParamIsCampaign() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    return holder && holder->getData().isCampaign();
}
}  // namespace

void cPlayerSaveParam::setPlayers(Players* players) { gSaveParamPlayers = players; }
cPlayerSaveParam::Players* cPlayerSaveParam::getPlayers() { return gSaveParamPlayers; }

cPlayerSaveParam::cPlayerSaveParam(cMiscData* list) : cPlayerSaveParam(list, false) {}
cPlayerSaveParam::cPlayerSaveParam(cMiscData* list, bool coop) : cMiscDataParam(list), mCoop(coop) {}

void cPlayerSaveParam::writeOwn(KzBufferedWriter* writer) const {
    KzDataRWHelper::writeFixedFloat(writer, mOwnVitality);
    KzDataRWHelper::writeFixedFloat(writer, mOwnLife);
    writer->writeU8(mOwnActiveStatus);
}

void cPlayerSaveParam::readOwn(KzBufferedReader* reader) {
    mOwnVitality = KzDataRWHelper::readFixedFloat(reader);
    mOwnLife = KzDataRWHelper::readFixedFloat(reader);
    mOwnActiveStatus = reader->readU8();
}

void cPlayerSaveParam::write(s32, KzBufferedWriter* writer, u32) {
    collect();
    writeOwn(writer);
    const PartnerThink& t = mPartnerThink;
    writer->writeU8(t.mFlags);
    writer->writeU8(t.mKind);
    writer->writeU8(t.mMode);
    writer->writeVector3(t.mPosition);
    KzDataRWHelper::writeUnitFloat(writer, t.mFollowAngle / kSaveParamPi);
    writer->writeF32(t.mValue);
    writer->writeU16(t.mWord);
    for (u8 b : t.mBytes) writer->writeU8(b);
}

void cPlayerSaveParam::read(s32, KzBufferedReader* reader, u32) {
    readOwn(reader);
    PartnerThink& t = mPartnerThink;
    t.mFlags = reader->readU8();
    t.mKind = reader->readU8();
    t.mMode = reader->readU8();
    reader->readVector3(t.mPosition);
    t.mFollowAngle = KzDataRWHelper::readUnitFloat(reader) * kSaveParamPi;
    t.mValue = reader->readF32();
    t.mWord = reader->readU16();
    for (u8& b : t.mBytes) b = reader->readU8();
}

void cPlayerSaveParam::reset() {
    mOwnVitality = 0.0f;
    mOwnLife = 0.0f;
    mOwnActiveStatus = 0;
    mPartnerThink = PartnerThink{};
}

void cPlayerSaveParam::collect() {
    Players* players = gSaveParamPlayers;
    if (!players || !saveParamIsCampaign()) return;
    reset();
    for (u32 i = 0; i < players->getCount(); ++i) {
        if (players->isLocal(i)) {
            mOwnVitality = players->getVitality(i);
            mOwnLife = players->getLifePoint(i);
            mOwnActiveStatus = players->getActiveStatus(i);
        } else {
            setPartnerVitality(players->getVitality(i));
            setPartnerLife(players->getLifePoint(i));
            setPartnerActiveStatus(players->getActiveStatus(i));
            if (!mCoop) players->collectPartnerThink(i, &mPartnerThink);
        }
    }
}

void cPlayerSaveParam::apply() {
    Players* players = gSaveParamPlayers;
    if (!players) return;
    const bool campaign = saveParamIsCampaign();
    for (u32 i = 0; i < players->getCount(); ++i) {
        const bool local = players->isLocal(i);
        const f32 vitality = local ? mOwnVitality : getPartnerVitality();
        const f32 life = local ? mOwnLife : getPartnerLife();
        // Vitality comes back whole; 0 means nothing was saved for the player.
        if (vitality != 0.0f) players->setVitality(i, std::trunc(vitality), life);
        // The water follows the local player's saved status for both.
        if (mOwnActiveStatus == kSaveParamInWater) players->putIntoWater(i);
        if (!local && campaign && !mCoop) players->applyPartnerThink(i, mPartnerThink);
    }
}

cPlayerSaveParamCoop::cPlayerSaveParamCoop(cMiscData* list) : cPlayerSaveParam(list, true) {}

void cPlayerSaveParamCoop::write(s32, KzBufferedWriter* writer, u32) {
    // Set through the accessors; nothing is collected here.
    writeOwn(writer);
    KzDataRWHelper::writeFixedFloat(writer, mPartnerVitality);
    KzDataRWHelper::writeFixedFloat(writer, mPartnerLife);
    writer->writeU8(mPartnerActiveStatus);
}

void cPlayerSaveParamCoop::read(s32, KzBufferedReader* reader, u32) {
    readOwn(reader);
    mPartnerVitality = KzDataRWHelper::readFixedFloat(reader);
    mPartnerLife = KzDataRWHelper::readFixedFloat(reader);
    mPartnerActiveStatus = reader->readU8();
}

void cPlayerSaveParamCoop::reset() {
    cPlayerSaveParam::reset();
    mPartnerVitality = 0.0f;
    mPartnerLife = 0.0f;
    mPartnerActiveStatus = 0;
}
