#pragma once
// The game's sound units, one pair per character: uGreSoundMotionSe plays
// the character's sound effects on top of the engine's motion-SE unit (muted
// with the character, keys dropped out of their water depth or hushed for a
// caption speaker, audibility tested before a positional request, the
// manager's occlusion callback on every sound effect, the ground material
// under a footstep choosing the motion bank), uGreSoundStream its stream
// requests with a start gain from the entry's volume and the game curve set.
// The character above gives itself through cGameSoundOwner.
//
// The game's keys use the table entry's two free bytes: byte 0 is the key
// type (8: the partner player plays its own number), byte 1 the mask of
// water depth states the key sounds in (0: any).
#include "engine/core/KzVector3.h"
#include "engine/sound/sSound.h"
#include "engine/sound_unit/uSoundMotionSe.h"
#include "engine/sound_unit/uSoundStream.h"

class cResource;
class rSoundRequest;
class rSoundStreamRequest;
class uCoord;
class uModel;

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

class uGreSoundMotionSe : public uSoundMotionSe {
    KZ_DTI_DECLARE(uGreSoundMotionSe)
public:
    static constexpr u32 REQUEST_SLOT_NUM = BANK_NUM;
    static constexpr u32 ATTRIBUTE_BANK_NUM = ATTRIBUTE_REQ_NUM;
    static constexpr u32 KEY_TYPE_PARTNER = 8;

    uGreSoundMotionSe();
    ~uGreSoundMotionSe() override;

    void createProperty(KzPropertyList* list) override;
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

    u8 getLayerMask() const { return mLayerMask; }
    void setLayerMask(u8 mask) { mLayerMask = mask; }
    // Plays the watched layers' keys whose bits rose this frame.
    void scanKeys();

    void setOwner(cGameSoundOwner* owner, uCoord* model);
    void setSoundRequest(rSoundRequest* request);
    rSoundRequest* getSoundRequest() const { return mpSoundRequest; }
    // Request slot `slot` (null empties it).
    void setRequestSlot(u32 slot, cResource* request);
    void attachMotionBanks();
    void clearBanks();
    cResource* getAttributeBank(u32 n) const { return getAttributeReq(n); }

    // Routing by resource kind, then the sound-effect requests.
    void request(cResource* res, s32 no, intptr_t owner) override;
    void requestPos(cResource* res, s32 no, intptr_t owner, const KzVector3& position) override;
    void requestPosDir(cResource* res, s32 no, intptr_t owner, const KzVector3& position,
                       const KzVector3& direction) override;
    void requestJoint(cResource* res, s32 no, intptr_t owner, uCoord* model, s32 joint) override;
    void requestSe(rSoundRequest* res, s32 no, intptr_t owner) override;
    void requestSePosDir(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& position,
                         const KzVector3& direction) override;
    void requestSePos(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& position) override;
    void requestSeJoint(rSoundRequest* res, s32 no, intptr_t owner, uCoord* model, s32 joint) override;

    // The key's number; the attribute keys' ground is the footstep material.
    s32 getRequestNo(const rSoundMotionSe::cSoundMotionSeData* key) override { return getSeNumber(key); }
    bool findGround(const KzLineSegment& segment) override {
        return findFootstepMaterial(segment.p0, segment.p1);
    }
    s32 getGroundAttribute() override { return static_cast<s32>(mFootstepMaterial); }
    u32 getAttributeReqIndex(s32 material) override { return static_cast<u32>(material); }
    // The attribute table's request number for a key on the ground under a
    // segment, -1 without ground or table; nothing is stored.
    virtual s32 getAttributeRequest(const rSoundMotionSe::cSoundMotionSeData* key, const KzLineSegment& segment);

    void playSe(u32 slot, s32 no);
    void playSePos(u32 slot, s32 no, const KzVector3& position);
    void playSeJoint(u32 slot, s32 no, s32 joint);
    // A key of the table through request slot `slot` alone (no fallback).
    void playKeySe(u32 slot, u16 keyId);
    void playKeySePos(u32 slot, u16 keyId, const KzVector3& position);
    void stopSe(u32 slot, s32 no);
    void stopAllSe();
    void setSePitch(u32 slot, s32 no, s32 cents);

    // -1 for no key; type 8 on the partner player's unit adds 100.
    s32 getSeNumber(bool hasKey, u8 keyType, u16 seNumber) const;
    s32 getSeNumber(const rSoundMotionSe::cSoundMotionSeData* key) const {
        return key ? getSeNumber(true, keyTypeOf(*key), static_cast<u16>(key->mSeReqNo[0])) : -1;
    }
    static u8 keyTypeOf(const rSoundMotionSe::cSoundMotionSeData& key) { return key.mFreeArea[0]; }
    static u8 waterMaskOf(const rSoundMotionSe::cSoundMotionSeData& key) { return key.mFreeArea[1]; }

    bool findFootstepMaterial(const KzVector3& start, const KzVector3& end);
    u32 getFootstepMaterial() const { return mFootstepMaterial; }
    bool isMuted() const { return mIsMuted; }

    bool mIsFitFootstep = true;
    u32 mSeState = 0;

protected:
    cResource* slotResource(u32 slot) const;
    intptr_t self() const { return reinterpret_cast<intptr_t>(this); }

    rSoundRequest* mpSoundRequest = nullptr;
    cGameSoundOwner* mpOwnerChara = nullptr;
    u32 mFootstepMaterial = 0;
    bool mIsMuted = false;

private:
    uModel* targetModel() const;
    // The ground attribute word under a segment; false without one.
    bool groundAttribute(const KzVector3& start, const KzVector3& end, u32* attribute) const;
    // False when the key must not sound now (depth, caption speaker).
    bool passesWater(const rSoundMotionSe::cSoundMotionSeData& key) const;
    bool passesCaption(const rSoundMotionSe::cSoundMotionSeData& key);
    KzObject* getSoundRequestObject() const;
    void setSoundRequestObject(KzObject* object);
};

class uGreSoundStream : public uSoundStream {
    KZ_DTI_DECLARE(uGreSoundStream)
public:
    void move() override;
    void setOwner(cGameSoundOwner* owner, uCoord* model) {
        mpOwnerChara = owner;
        mpTgtModel = model;
    }
    virtual void playStreamJoint(rSoundStreamRequest* res, s32 no, intptr_t owner, uCoord* model, s32 joint);
    virtual void playStreamPos(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& position);
    virtual void playStream(rSoundStreamRequest* res, s32 no, intptr_t owner);

protected:
    cGameSoundOwner* mpOwnerChara = nullptr;
};
