#include "prog/game/chara/rAttackParam.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rAttackParam, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rAttackParam::AttackParam, "rAttackParam::AttackParam", KzObject, 0, 0, true);
KZ_DTI_DEFINE(cAttackParam, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

namespace {

// The four critical and charge blood kinds of a file older than version 7,
// taken from the record's blood kind.
s32 atpOldBloodKind(s32 blood) {
    switch (blood) {
        case 3: return 13;
        case 4: return 11;
        case 5: return 12;
        default: return 0;
    }
}

}  // namespace

// ---- record ---------------------------------------------------------------------------

void rAttackParam::AttackParam::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("\x82\x68\x82\x63", 0, this, &mID));  // ＩＤ
    list->add(P::field("\x8D\x55\x8C\x82\x83\x5E\x83\x43\x83\x76", 0, this, &mAttackType));  // 攻撃タイプ
    list->add(P::field("\x8A\xEE\x96\x7B\x8D\x55\x8C\x82\x97\xCD", 0, this, &mAttackPoint));  // 基本攻撃力
    list->add(P::field("\x8F\xD5\x8C\x82\x92\x6C(\x82\xE6\x82\xEB\x82\xAF\x92\x6C)", 0, this, &mStagger));  // 衝撃値(よろけ値)
    list->add(P::field("\x8A\xD1\x92\xCA\x90\x94", 0, this, &mThroughNum));  // 貫通数
    list->add(P::field("\x83\x58\x83\x67\x83\x62\x83\x73\x83\x93\x83\x4F\x83\x70\x83\x8F\x81\x5B", 0, this, &mStoppingPower));  // ストッピングパワー
    list->add(P::field("\x83\x58\x83\x67\x83\x62\x83\x73\x83\x93\x83\x4F\x8E\x9D\x91\xB1\x8E\x9E\x8A\xD4", 0, this, &mStoppingTime));  // ストッピング持続時間
    list->add(P::field("\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x97\xA6", 0, this, &mCriticalRate));  // クリティカル率
    list->add(P::field("\x83\x8A\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x83\x5E\x83\x43\x83\x76", 0, this, &mReactionType));  // リアクションタイプ
    list->add(P::field("\x8C\xB8\x90\x8A\x8B\x97\x97\xA3", 0, this, &mAttenuationLength));  // 減衰距離
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x8C\xB8\x90\x8A\x8B\x97\x97\xA3", 0, this, &mCoopAttenuationLength));  // コープ用減衰距離
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x8A\xEE\x96\x7B\x8D\x55\x8C\x82\x97\xCD", 0, this, &mAttenuationAttackPoint));  // 減衰後基本攻撃力
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x8C\xB8\x90\x8A\x8C\xE3\x8A\xEE\x96\x7B\x8D\x55\x8C\x82\x97\xCD", 0, this, &mCoopAttenuationAttackPoint));  // コープ用減衰後基本攻撃力
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x8F\xD5\x8C\x82\x92\x6C", 0, this, &mAttenuationStagger));  // 減衰後衝撃値
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x8A\xD1\x92\xCA\x90\x94", 0, this, &mAttenuationThroughNum));  // 減衰後貫通数
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x83\x58\x83\x67\x83\x62\x83\x73\x83\x93\x83\x4F\x83\x70\x83\x8F\x81\x5B", 0, this, &mAttenuationStoppingPower));  // 減衰後ストッピングパワー
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x83\x58\x83\x67\x83\x62\x83\x73\x83\x93\x83\x4F\x8E\x9D\x91\xB1\x8E\x9E\x8A\xD4", 0, this, &mAttenuationStoppingTime));  // 減衰後ストッピング持続時間
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x97\xA6", 0, this, &mAttenuationCriticalRate));  // 減衰後クリティカル率
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x83\x8A\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x83\x5E\x83\x43\x83\x76", 0, this, &mAttenuationReactionType));  // 減衰後リアクションタイプ
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x93\xC1\x8E\xEA\x8C\xF8\x89\xCA\x8E\x67\x97\x70\x83\x74\x83\x89\x83\x4F", 0, this, &mUseAttenuationAddEffect));  // 減衰後特殊効果使用フラグ
    list->add(P::field("\x8C\xB8\x90\x8A\x8C\xE3\x93\xC1\x8E\xEA\x8C\xF8\x89\xCA", 0, this, &mAttenuationAddEffect));  // 減衰後特殊効果
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x88\xD0\x97\xCD\x94\x7B\x97\xA6", 0, this, &mCoopCriticalAttackRate));  // コープ用クリティカル威力倍率
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x82\xD0\x82\xE9\x82\xDD\x92\x6C\x94\x7B\x97\xA6", 0, this, &mCoopCriticalStaggerRate));  // コープ用クリティカルひるみ値倍率
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x83\x8A\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x83\x5E\x83\x43\x83\x76", 0, this, &mCoopCriticalReaction));  // コープ用クリティカルリアクションタイプ
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x8C\x8C\x82\xCC\x8E\xED\x97\xDE", 0, this, &mCoopCriticalBloodType));  // コープ用クリティカル血の種類
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x88\xD0\x97\xCD\x94\x7B\x97\xA6", 0, this, &mCampaignCriticalAttackRate));  // キャンペーン用クリティカル威力倍率
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x82\xD0\x82\xE9\x82\xDD\x92\x6C\x94\x7B\x97\xA6", 0, this, &mCampaignCriticalStaggerRate));  // キャンペーン用クリティカルひるみ値倍率
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x83\x8A\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x83\x5E\x83\x43\x83\x76", 0, this, &mCampaignCriticalReaction));  // キャンペーン用クリティカルリアクションタイプ
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x4E\x83\x8A\x83\x65\x83\x42\x83\x4A\x83\x8B\x8C\x8C\x82\xCC\x8E\xED\x97\xDE", 0, this, &mCampaignCriticalBloodType));  // キャンペーン用クリティカル血の種類
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x88\xD0\x97\xCD\x94\x7B\x97\xA6", 0, this, &mCoopChargeAttackRate));  // コープ用チャージ威力倍率
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x82\xD0\x82\xE9\x82\xDD\x92\x6C\x94\x7B\x97\xA6", 0, this, &mCoopChargeStaggerRate));  // コープ用チャージひるみ値倍率
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x8E\x9E\x8A\xD4\x94\x7B\x97\xA6", 0, this, &mCoopChargeTimeRate));  // コープ用チャージ時間倍率
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x83\x8A\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x83\x5E\x83\x43\x83\x76", 0, this, &mCoopChargeReaction));  // コープ用チャージリアクションタイプ
    list->add(P::field("\x83\x52\x81\x5B\x83\x76\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x8C\x8C\x82\xCC\x8E\xED\x97\xDE", 0, this, &mCoopChargeBloodType));  // コープ用チャージ血の種類
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x88\xD0\x97\xCD\x94\x7B\x97\xA6", 0, this, &mCampaignChargeAttackRate));  // キャンペーン用チャージ威力倍率
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x82\xD0\x82\xE9\x82\xDD\x92\x6C\x94\x7B\x97\xA6", 0, this, &mCampaignChargeStaggerRate));  // キャンペーン用チャージひるみ値倍率
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x8E\x9E\x8A\xD4\x94\x7B\x97\xA6", 0, this, &mCampaignChargeTimeRate));  // キャンペーン用チャージ時間倍率
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x83\x8A\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x83\x5E\x83\x43\x83\x76", 0, this, &mCampaignChargeReaction));  // キャンペーン用チャージリアクションタイプ
    list->add(P::field("\x83\x4C\x83\x83\x83\x93\x83\x79\x81\x5B\x83\x93\x97\x70\x83\x60\x83\x83\x81\x5B\x83\x57\x8C\x8C\x82\xCC\x8E\xED\x97\xDE", 0, this, &mCampaignChargeBloodType));  // キャンペーン用チャージ血の種類
    list->add(P::field("\x83\x89\x83\x93\x83\x4E\x8C\x57\x90\x94", 0, this, &mRankRate));  // ランク係数
    list->add(P::field("NPC\x95\xE2\x90\xB3", 0, this, &mNpcCorrect));  // NPC補正
    list->add(P::field("\x83\x77\x83\x43\x83\x67\x92\x6C", 0, this, &mHate));  // ヘイト値
    list->add(P::field("\x8D\x55\x8C\x82\x83\x6D\x81\x5B\x83\x68", 0, this, &mAttackNode));  // 攻撃ノード
    list->add(P::field("\x8D\x55\x8C\x82\x83\x6D\x81\x5B\x83\x68\x90\x94", 0, this, &mAttackNodeNum));  // 攻撃ノード数
    list->add(P::field("SE\x94\xD4\x8D\x86", 0, this, &mSeNo));  // SE番号
    list->add(P::field("\x8C\x8C\x82\xCC\x8E\xED\x97\xDE", 0, this, &mBloodType));  // 血の種類
    list->add(P::field("\x8D\x55\x8C\x82\x91\xAE\x90\xAB", 0, this, &mAttackAttr));  // 攻撃属性
    list->add(P::field("\x93\xC1\x8E\xEA\x8C\xF8\x89\xCA", 0, this, &mAddEffect));  // 特殊効果
    list->add(P::field("\x8D\x55\x8C\x82\x91\xCE\x8F\xDB", 0, this, &mAttackTarget));  // 攻撃対象
}

// ---- table ----------------------------------------------------------------------------

rAttackParam::rAttackParam() {
    setAttr(0x16);
    unload();
}

rAttackParam::~rAttackParam() { unload(); }

void rAttackParam::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("magic", P::ATTR_READONLY, this, &magic));
    list->add(P::field("version", P::ATTR_READONLY, this, &version));
    list->add(P::field("num", P::ATTR_READONLY, this, &num));
    KzProperty* entries = list->add(P::accessorArray<P::TYPE_CLASSREF, &rAttackParam::getParamObject,
                                                     &rAttackParam::setParamObject, &rAttackParam::getParamCount,
                                                     &rAttackParam::setParamCount>("paramList", 0xA0, this));
    if (entries) entries->mpClass = &AttackParam::DTI;
}

void rAttackParam::setParamObject(KzObject* object, u32 i) {
    if (i >= paramList.size()) return;
    AttackParam* record = object && object->isKindOf(AttackParam::DTI) ? static_cast<AttackParam*>(object) : nullptr;
    if (paramList[i] == record) return;
    delete paramList[i];
    paramList[i] = record;
}

bool rAttackParam::createNew() {
    unload();
    return true;
}

void rAttackParam::unload() {
    magic = MAGIC;
    version = VERSION;
    num = 0;
    for (AttackParam* p : paramList) delete p;
    paramList.clear();
    paramList.shrink_to_fit();
}

bool rAttackParam::load(KzStream* stream) {
    if (!stream || stream->getSize() == 0) return false;
    unload();
    KzBufferedReader reader(stream, 4096);
    magic = reader.readU32();
    version = reader.readU32();
    num = reader.readU32();
    // The format sets no limit; a count no table needs is taken as damage.
    if (num > MAX_RECORDS) {
        num = 0;
        return false;
    }
    const u32 v = version;
    paramList.reserve(num);
    for (u32 i = 0; i < num; ++i) {
        auto* p = new AttackParam;
        if (!p) return false;
        paramList.push_back(p);
        p->mID = reader.readU32();
        p->mAttackType = reader.readU32();
        p->mAttackPoint = reader.readF32();
        p->mStagger = reader.readF32();
        p->mStoppingPower = reader.readF32();
        p->mCriticalRate = reader.readF32();
        p->mThroughNum = reader.readF32();
        p->mRankRate = reader.readF32();
        p->mAttackAttr = reader.readU32();
        p->mAddEffect = reader.readU32();
        p->mReactionType = reader.readS32();
        p->mAttackTarget = reader.readU32();
        p->mHate = reader.readF32();
        p->mSeNo = reader.readS32();
        p->mBloodType = reader.readS32();
        p->mAttackNode = v >= 1 ? reader.readU32() : 0;
        if (v >= 3) {
            p->mStoppingTime = reader.readF32();
            p->mNpcCorrect = reader.readF32();
            p->mAttackNodeNum = reader.readU32();
        } else {
            p->mStoppingTime = 0.0f;
            p->mNpcCorrect = 1.0f;
            p->mAttackNodeNum = 1;
        }
        if (v >= 4) {
            p->mAttenuationLength = reader.readF32();
            p->mCoopAttenuationLength = v >= 8 ? reader.readF32() : p->mAttenuationLength;
            p->mAttenuationAttackPoint = reader.readF32();
            p->mCoopAttenuationAttackPoint = v >= 8 ? reader.readF32() : p->mAttenuationAttackPoint;
            p->mAttenuationStagger = reader.readF32();
            p->mAttenuationThroughNum = reader.readF32();
            p->mAttenuationStoppingPower = reader.readF32();
            p->mAttenuationStoppingTime = reader.readF32();
            p->mAttenuationCriticalRate = reader.readF32();
            p->mAttenuationReactionType = reader.readS32();
        }
        if (v >= 5) {
            p->mUseAttenuationAddEffect = reader.readU32() != 0;
            p->mAttenuationAddEffect = reader.readU32();
        }
        if (v >= 6) {
            p->mCoopCriticalAttackRate = reader.readF32();
            p->mCoopCriticalStaggerRate = reader.readF32();
            p->mCoopCriticalReaction = reader.readS32();
            p->mCampaignCriticalAttackRate = reader.readF32();
            p->mCampaignCriticalStaggerRate = reader.readF32();
            p->mCampaignCriticalReaction = reader.readS32();
        } else {
            p->mCoopCriticalReaction = p->mReactionType;
            p->mCampaignCriticalReaction = p->mReactionType;
        }
        if (v >= 7) {
            p->mCoopCriticalBloodType = reader.readS32();
            p->mCampaignCriticalBloodType = reader.readS32();
            p->mCoopChargeAttackRate = reader.readF32();
            p->mCoopChargeStaggerRate = reader.readF32();
            p->mCoopChargeTimeRate = reader.readF32();
            p->mCoopChargeReaction = reader.readS32();
            p->mCoopChargeBloodType = reader.readS32();
            p->mCampaignChargeAttackRate = reader.readF32();
            p->mCampaignChargeStaggerRate = reader.readF32();
            p->mCampaignChargeTimeRate = reader.readF32();
            p->mCampaignChargeReaction = reader.readS32();
            p->mCampaignChargeBloodType = reader.readS32();
        } else {
            const s32 blood = atpOldBloodKind(p->mBloodType);
            p->mCoopCriticalBloodType = blood;
            p->mCampaignCriticalBloodType = blood;
            p->mCoopChargeBloodType = blood;
            p->mCampaignChargeBloodType = blood;
            p->mCoopChargeReaction = p->mReactionType;
            p->mCampaignChargeReaction = p->mReactionType;
        }
    }
    if (magic != MAGIC) return false;
    return afterRead();
}

bool rAttackParam::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, 4096);
    writer.writeU32(magic);
    writer.writeU32(VERSION);
    writer.writeU32(num);
    for (const AttackParam* p : paramList) {
        if (!p) continue;
        writer.writeU32(p->mID);
        writer.writeU32(p->mAttackType);
        writer.writeF32(p->mAttackPoint);
        writer.writeF32(p->mStagger);
        writer.writeF32(p->mStoppingPower);
        writer.writeF32(p->mCriticalRate);
        writer.writeF32(p->mThroughNum);
        writer.writeF32(p->mRankRate);
        writer.writeU32(p->mAttackAttr);
        writer.writeU32(p->mAddEffect);
        writer.writeS32(p->mReactionType);
        writer.writeU32(p->mAttackTarget);
        writer.writeF32(p->mHate);
        writer.writeS32(p->mSeNo);
        writer.writeS32(p->mBloodType);
        writer.writeU32(p->mAttackNode);
        writer.writeF32(p->mStoppingTime);
        writer.writeF32(p->mNpcCorrect);
        writer.writeU32(p->mAttackNodeNum);
        writer.writeF32(p->mAttenuationLength);
        writer.writeF32(p->mCoopAttenuationLength);
        writer.writeF32(p->mAttenuationAttackPoint);
        writer.writeF32(p->mCoopAttenuationAttackPoint);
        writer.writeF32(p->mAttenuationStagger);
        writer.writeF32(p->mAttenuationThroughNum);
        writer.writeF32(p->mAttenuationStoppingPower);
        writer.writeF32(p->mAttenuationStoppingTime);
        writer.writeF32(p->mAttenuationCriticalRate);
        writer.writeS32(p->mAttenuationReactionType);
        writer.writeU32(p->mUseAttenuationAddEffect ? 1u : 0u);
        writer.writeU32(p->mAttenuationAddEffect);
        writer.writeF32(p->mCoopCriticalAttackRate);
        writer.writeF32(p->mCoopCriticalStaggerRate);
        writer.writeS32(p->mCoopCriticalReaction);
        writer.writeF32(p->mCampaignCriticalAttackRate);
        writer.writeF32(p->mCampaignCriticalStaggerRate);
        writer.writeS32(p->mCampaignCriticalReaction);
        writer.writeS32(p->mCoopCriticalBloodType);
        writer.writeS32(p->mCampaignCriticalBloodType);
        writer.writeF32(p->mCoopChargeAttackRate);
        writer.writeF32(p->mCoopChargeStaggerRate);
        writer.writeF32(p->mCoopChargeTimeRate);
        writer.writeS32(p->mCoopChargeReaction);
        writer.writeS32(p->mCoopChargeBloodType);
        writer.writeF32(p->mCampaignChargeAttackRate);
        writer.writeF32(p->mCampaignChargeStaggerRate);
        writer.writeF32(p->mCampaignChargeTimeRate);
        writer.writeS32(p->mCampaignChargeReaction);
        writer.writeS32(p->mCampaignChargeBloodType);
    }
    writer.flush();
    return true;
}

// ---- holder ---------------------------------------------------------------------------

cAttackParam::~cAttackParam() {
    if (mpResource) mpResource->release();
    mpResource = nullptr;
}

void cAttackParam::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    KzProperty resource{};
    resource.initCustomAccessor(this, "AttackParam", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &cAttackParam::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &cAttackParam::setResourceObject>(), 0, nullptr,
                                nullptr);
    list->add(resource);
}

void cAttackParam::setResourceObject(KzObject* object) {
    if (object && object->isKindOf(rAttackParam::DTI)) setResource(static_cast<rAttackParam*>(object));
}

bool cAttackParam::setResource(rAttackParam* resource) {
    if (!resource) return false;
    if (resource == mpResource) return true;
    resource->addRef();
    if (mpResource) mpResource->release();
    mpResource = resource;
    return true;
}

rAttackParam::AttackParam* cAttackParam::getParam(u32 n) const {
    if (!mpResource || n >= mpResource->getNum()) return nullptr;
    return mpResource->getListEntry(n);
}
