#pragma once
// rAttackParam ("atp"): a character's or weapon's table of attacks, records
// looked up by position. The file: u32 magic "ATP\0", u32 version (0 to 8
// read; 8 written), u32 count, then the records' words in file order; a
// word an older version lacks takes its default. Counts above MAX_RECORDS
// are refused; a file shorter than its count fills the missing words with
// zeros (and the version defaults).
//
// cAttackParam: the character's holder of one counted rAttackParam.
#include <vector>

#include "engine/resource/cResource.h"

class rAttackParam : public cResource {
    KZ_DTI_DECLARE(rAttackParam)
public:
    static constexpr u32 MAGIC = 0x00505441;  // "ATP" and a zero byte
    static constexpr u32 VERSION = 8;
    // The largest record count a file may give.
    static constexpr u32 MAX_RECORDS = 65536;

    // One attack's numbers; the defaults are those of a record built in code.
    class AttackParam : public KzObject {
        KZ_DTI_DECLARE(AttackParam)
    public:
        void createProperty(KzPropertyList* list) override;

        u32 mID = 0;
        u32 mAttackType = 0;
        f32 mAttackPoint = 0.0f;
        f32 mStagger = 0.0f;
        f32 mThroughNum = 0.0f;
        f32 mStoppingPower = 0.0f;
        f32 mStoppingTime = 0.0f;
        f32 mCriticalRate = 0.0f;
        s32 mReactionType = 0;
        f32 mAttenuationLength = 0.0f;
        f32 mCoopAttenuationLength = 0.0f;
        f32 mAttenuationAttackPoint = 0.0f;
        f32 mCoopAttenuationAttackPoint = 0.0f;
        f32 mAttenuationStagger = 0.0f;
        f32 mAttenuationThroughNum = 0.0f;
        f32 mAttenuationStoppingPower = 0.0f;
        f32 mAttenuationStoppingTime = 0.0f;
        f32 mAttenuationCriticalRate = 0.0f;
        s32 mAttenuationReactionType = 0;
        bool mUseAttenuationAddEffect = false;
        u32 mAttenuationAddEffect = 0;
        f32 mCoopCriticalAttackRate = 1.0f;
        f32 mCoopCriticalStaggerRate = 1.0f;
        s32 mCoopCriticalReaction = 0;
        s32 mCoopCriticalBloodType = 0;
        f32 mCampaignCriticalAttackRate = 1.0f;
        f32 mCampaignCriticalStaggerRate = 1.0f;
        s32 mCampaignCriticalReaction = 0;
        s32 mCampaignCriticalBloodType = 0;
        f32 mCoopChargeAttackRate = 1.0f;
        f32 mCoopChargeStaggerRate = 1.0f;
        f32 mCoopChargeTimeRate = 1.0f;
        s32 mCoopChargeReaction = 0;
        s32 mCoopChargeBloodType = 0;
        f32 mCampaignChargeAttackRate = 1.0f;
        f32 mCampaignChargeStaggerRate = 1.0f;
        f32 mCampaignChargeTimeRate = 1.0f;
        s32 mCampaignChargeReaction = 0;
        s32 mCampaignChargeBloodType = 0;
        f32 mRankRate = 0.0f;
        f32 mNpcCorrect = 1.0f;
        f32 mHate = 0.0f;
        u32 mAttackNode = 0;
        u32 mAttackNodeNum = 0;
        s32 mSeNo = 0;
        s32 mBloodType = 0;
        u32 mAttackAttr = 0;
        u32 mAddEffect = 0;
        u32 mAttackTarget = 0;
    };

    rAttackParam();
    ~rAttackParam() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "atp"; }
    // Empties the table.
    bool createNew() override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;
    // Runs after a load that succeeded.
    virtual bool afterRead() { return true; }

    u32 getNum() const { return num; }
    u32 getListCount() const { return static_cast<u32>(paramList.size()); }
    AttackParam* getListEntry(u32 i) const { return i < paramList.size() ? paramList[i] : nullptr; }

    u32 magic = MAGIC;
    u32 version = VERSION;
    u32 num = 0;

private:
    KzObject* getParamObject(u32 i) const { return getListEntry(i); }
    void setParamObject(KzObject* object, u32 i);
    u32 getParamCount() const { return getListCount(); }
    void setParamCount(u32) {}

    std::vector<AttackParam*> paramList;
};

class cAttackParam : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cAttackParam)
public:
    cAttackParam() = default;
    ~cAttackParam() override;
    cAttackParam(const cAttackParam&) = delete;
    cAttackParam& operator=(const cAttackParam&) = delete;

    void createProperty(KzPropertyList* list) override;
    // Holds the resource (one reference); null answers false and keeps the old one.
    bool setResource(rAttackParam* resource);
    rAttackParam* getResource() const { return mpResource; }
    // Record n of the held table; null without one or past its count.
    rAttackParam::AttackParam* getParam(u32 n) const;

private:
    KzObject* getResourceObject() const { return mpResource; }
    void setResourceObject(KzObject* object);

    rAttackParam* mpResource = nullptr;
};
