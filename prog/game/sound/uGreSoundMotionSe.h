#pragma once
// The game's sound units, one pair per character: uGreSoundMotionSe plays
// the character's sound effects (muted with the character, audibility tested
// before a positional request, the manager's occlusion callback on every
// sound effect, the ground material under a footstep choosing the motion
// bank), uGreSoundStream its stream requests with a start gain from the
// entry's volume and the game curve set.
//
// Both stand on cUnit until the engine's motion-SE and stream units are
// there to derive from; until then the motion unit reads its key table
// through cMotionSeKeyTable and scans the target model's motion layers
// itself. The character above gives itself through cGameSoundOwner.
#include "engine/core/KzVector3.h"
#include "engine/sound/sSound.h"
#include "engine/unit/cUnit.h"

class cResource;
class rSoundRequest;
class rSoundStreamRequest;
class uCoord;
class uModel;

// One key of the motion sound table, as the key scan reads it.
struct cMotionSeKey {
    u8 bankSlot = 0;  // request slot 0-7
    u8 joint = 0;
    u8 type = 0;       // 8: the partner player plays its own number
    u8 waterMask = 0;  // depth states the key sounds in; 0 = any
    bool jointAttach = false;
    bool stream = false;
    u16 seNumber = 0;
};

// The motion sound table: the key of a key id, null when absent.
class cMotionSeKeyTable {
public:
    virtual ~cMotionSeKeyTable() = default;
    virtual const cMotionSeKey* findKey(u32 keyId) const = 0;
};

// What the sound units read of their character.
class cGameSoundOwner {
public:
    virtual ~cGameSoundOwner() = default;
    virtual u32 getCharaFlags() const = 0;  // bit 12 mutes its sound units
    // The parent's owner interface when the parent is a character, else null.
    virtual const cGameSoundOwner* getParentChara() const = 0;
    virtual u32 getCharaId() const = 0;
    virtual bool isPartnerPlayer() const = 0;
    virtual KzVector3 getCharaPosition() const = 0;
    // The last stage contact's attribute word; false without one.
    virtual bool getLastStageHitAttribute(u32* attribute) const = 0;
};

// 0 at -96 dB or below, else 10^(dB/20).
f32 dbToLinear(f32 db);

// The ground material of a hit attribute word: the number of the first of
// bits 0-10 and 12-15 set (bit 11 and bits above never count), 0 when none.
u32 footstepMaterialOf(u32 attribute);

// Depth state against a water surface at `surface` (none: 1): 1 above
// surface - 5, 2 above surface - 20, 4 above surface - 100, else 8.
u32 waterStateOf(f32 y, const f32* surface);

class uGreSoundMotionSe : public cUnit {
    KZ_DTI_DECLARE(uGreSoundMotionSe)
public:
    static constexpr u32 REQUEST_SLOT_NUM = 8;
    static constexpr u32 ATTRIBUTE_BANK_NUM = 16;

    uGreSoundMotionSe();
    ~uGreSoundMotionSe() override;

    void init() override;
    void move() override;

    // The stage line test of the game collision, installed from above:
    // false without a hit; the hit's attribute word otherwise.
    using StageLineQuery = bool (*)(const KzVector3& start, const KzVector3& end, u32 mask, u32* attribute);
    static void setStageLineQuery(StageLineQuery query);
    // The game collision's water surface height at a character; false
    // without one.
    using WaterSurfaceQuery = bool (*)(const cGameSoundOwner& chara, f32* height);
    static void setWaterSurfaceQuery(WaterSurfaceQuery query);
    // The in-game caption's speaker id, NO_SPEAKER while nobody speaks.
    static constexpr u32 NO_SPEAKER = 0x80000000u;
    using CaptionSpeakerQuery = u32 (*)();
    static void setCaptionSpeakerQuery(CaptionSpeakerQuery query);

    // The key table the scan looks keys up in (the caller keeps it).
    void setMotionSe(const cMotionSeKeyTable* table) { mpMotionSe = table; }
    // The watched sequence track of each motion layer and the range of its
    // bits that carry keys.
    void setMotSeSeqPageNo(u32 v) { mSeqPageNo = static_cast<u8>(v > 31 ? 31 : v); }
    void setMotSeSeqStartIndex(u32 v) { mSeqStartIndex = static_cast<u8>(v > 32 ? 32 : v); }
    void setMotSeSeqNum(u32 v) { mSeqNum = static_cast<u8>(v > 32 ? 32 : v); }
    u32 getMotSeSeqPageNo() const { return mSeqPageNo; }
    u32 getMotSeSeqStartIndex() const { return mSeqStartIndex; }
    u32 getMotSeSeqNum() const { return mSeqNum; }
    u8 getLayerMask() const { return mLayerMask; }
    void setLayerMask(u8 mask) { mLayerMask = mask; }
    // Keys whose sequence bit rose since the model's last motion step, per
    // layer, then plays those of the watched layers.
    void updateFiredKeys();
    void scanKeys();
    u32 getFiredKeys(u32 layer) const { return layer < 8 ? mFiredKeys[layer] : 0; }

    void setOwner(cGameSoundOwner* owner, uCoord* model);
    void setSoundRequest(rSoundRequest* request);
    void setRequestSlot(u32 slot, cResource* request);
    void attachMotionBanks();
    void clearBanks();
    rSoundRequest* getAttributeBank(u32 n) const { return n < ATTRIBUTE_BANK_NUM ? mpAttributeReq[n] : nullptr; }

    // Routing by resource kind, then the sound-effect requests.
    void request(cResource* res, s32 no, intptr_t owner);
    void requestPos(cResource* res, s32 no, intptr_t owner, const KzVector3& position);
    void requestPosDir(cResource* res, s32 no, intptr_t owner, const KzVector3& position, const f32 dir[4]);
    void requestJoint(cResource* res, s32 no, intptr_t owner, uCoord* model, s32 joint);
    void requestSe(rSoundRequest* res, s32 no, intptr_t owner);
    void requestSePosDir(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& position, const f32 dir[4]);
    void requestSePos(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& position);
    void requestSeJoint(rSoundRequest* res, s32 no, intptr_t owner, uCoord* model, s32 joint);

    void playSe(u32 slot, s32 no);
    void playSePos(u32 slot, s32 no, const KzVector3& position);
    void playSeJoint(u32 slot, s32 no, s32 joint);
    void stopSe(u32 slot, s32 no);
    void stopAllSe();

    // -1 for no key; type 8 on the partner player's unit adds 100.
    s32 getSeNumber(bool hasKey, u8 keyType, u16 seNumber) const;
    s32 getSeNumber(const cMotionSeKey* key) const {
        return key ? getSeNumber(true, key->type, key->seNumber) : -1;
    }
    bool findFootstepMaterial(const KzVector3& start, const KzVector3& end);
    u32 getFootstepMaterial() const { return mFootstepMaterial; }
    u32 getAttributeBankIndex(u32 material) const { return material; }
    bool isMuted() const { return mIsMuted; }

    bool mIsFitFootstep = true;
    u32 mSeState = 0;

protected:
    cResource* slotResource(u32 slot) const;
    intptr_t self() const { return reinterpret_cast<intptr_t>(this); }

    rSoundRequest* mpSoundRequest = nullptr;
    cGameSoundOwner* mpOwnerChara = nullptr;
    uCoord* mpTarModel = nullptr;
    cResource* mpReqType[REQUEST_SLOT_NUM] = {};
    rSoundRequest* mpAttributeReq[ATTRIBUTE_BANK_NUM] = {};
    u32 mFootstepMaterial = 0;
    bool mIsMuted = false;

private:
    uModel* targetModel() const;
    // False when the key must not sound now (depth, caption speaker).
    bool passesWater(const cMotionSeKey& key) const;
    bool passesCaption(const cMotionSeKey& key);
    void playKey(const cMotionSeKey& key, uModel* model, s32 joint);

    const cMotionSeKeyTable* mpMotionSe = nullptr;
    u8 mSeqPageNo = 2;
    u8 mSeqStartIndex = 0;
    u8 mSeqNum = 32;
    u8 mLayerMask = 0;
    u32 mFiredKeys[8] = {};
};

class uGreSoundStream : public cUnit {
    KZ_DTI_DECLARE(uGreSoundStream)
public:
    void setOwner(cGameSoundOwner* owner, uCoord* model) {
        mpOwnerChara = owner;
        mpOwnerModel = model;
    }
    void playStream(rSoundStreamRequest* res, s32 no, intptr_t owner);
    void playStreamPos(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& position);
    void playStreamJoint(rSoundStreamRequest* res, s32 no, intptr_t owner, uCoord* model, s32 joint);

protected:
    cGameSoundOwner* mpOwnerChara = nullptr;
    uCoord* mpOwnerModel = nullptr;
};
