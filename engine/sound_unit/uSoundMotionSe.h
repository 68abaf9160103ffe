#pragma once
// uSoundMotionSe: plays the sound effects a model's animation asks for. Each
// frame it reads the sequence bits of one track of each watched motion layer;
// a rising bit names, through the track's 16-bit value, an entry of the
// motion sound-effect table, which plays from one of the unit's banks at the
// entry's joint (the mirror joint in a mirrored layer), or as an attribute
// sound effect chosen by the surface under it. The game's unit overrides the
// request and surface hooks.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/sound_unit/rSoundMotionSe.h"
#include "engine/unit/cUnit.h"

class cResource;
class rSoundAttributeSe;
class rSoundRequest;
class rSoundStreamRequest;
class uCoord;

class uSoundMotionSe : public cUnit {
    KZ_DTI_DECLARE(uSoundMotionSe)
public:
    static constexpr u32 LAYER_NUM = 8;
    static constexpr u32 BANK_NUM = 8;
    static constexpr u32 TRACK_NUM = 4;
    static constexpr u32 ATTRIBUTE_REQ_NUM = 16;
    static constexpr u32 REQ_TYPE_STREAM = 8;

    uSoundMotionSe();
    ~uSoundMotionSe() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;

    // 1-4: requests by bank class.
    virtual void requestJoint(cResource* bank, s32 no, intptr_t owner, uCoord* model, s32 joint);
    virtual void requestPosDir(cResource* bank, s32 no, intptr_t owner, const KzVector3& pos, const KzVector3& quat);
    virtual void requestPos(cResource* bank, s32 no, intptr_t owner, const KzVector3& pos);
    virtual void request(cResource* bank, s32 no, intptr_t owner);
    // 5-12: the sound system's requests.
    virtual void requestSeJoint(rSoundRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint);
    virtual void requestSePosDir(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos,
                                 const KzVector3& quat);
    virtual void requestSePos(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos);
    virtual void requestSe(rSoundRequest* bank, s32 no, intptr_t owner);
    virtual void requestStreamJoint(rSoundStreamRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint);
    virtual void requestStreamPosDir(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& pos,
                                     const KzVector3& quat);
    virtual void requestStreamPos(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& pos);
    virtual void requestStream(rSoundStreamRequest* bank, s32 no, intptr_t owner);
    // 13-18: the watched window.
    virtual void setMotSeSeqPageNo(u8 page) { mMotSeSeqPageNo = page >= 32 ? 31 : page; }
    virtual u8 getMotSeSeqPageNo() const { return mMotSeSeqPageNo; }
    virtual void setMotSeSeqStartIndex(u8 index) { mMotSeSeqStartIndex = index > 32 ? 32 : index; }
    virtual u8 getMotSeSeqStartIndex() const { return mMotSeSeqStartIndex; }
    virtual void setMotSeSeqNum(u8 num) { mMotSeSeqNum = num > 32 ? 32 : num; }
    virtual u8 getMotSeSeqNum() const { return mMotSeSeqNum; }
    // 19-25: the game's hooks.
    virtual s32 getRequestNo(const rSoundMotionSe::cSoundMotionSeData* entry);
    virtual bool findGround(const KzLineSegment& segment);
    virtual s32 getGroundAttribute() { return 0; }
    virtual s32 getDefaultAttribute() { return 0; }
    virtual u32 getAttributeReqIndex(s32) { return 0; }
    virtual u32 getAttributeReqNum() const { return ATTRIBUTE_REQ_NUM; }
    virtual void setAttributeReqNum(u32) {}
    // 26-27: offsets of playing requests (chained requests left alone).
    virtual void setSeOffset(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& offset, bool links);
    virtual void setStreamOffset(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& offset,
                                 bool links);

    // Bank `index` (0..7); null and an equal bank change nothing.
    void setMotionSe(cResource* bank, u32 index);
    // Empties bank `index`, letting its reference go.
    void clearMotionSe(u32 index);
    cResource* getRequest(u32 index) const { return index < BANK_NUM ? mpReqType[index] : nullptr; }
    rSoundMotionSe* getTable() const { return mpMotionSe; }
    rSoundStreamRequest* getStreamBank() const { return mpStream; }
    rSoundAttributeSe* getAttributeSe() const { return mpAttributeSe; }
    cResource* getAttributeReq(u32 index) const { return index < ATTRIBUTE_REQ_NUM ? mpAttributeReq[index] : nullptr; }
    void setTable(rSoundMotionSe* table);
    void setStreamBank(rSoundStreamRequest* bank);
    void setAttributeSe(rSoundAttributeSe* table);
    void setAttributeReq(u32 index, cResource* bank);
    void setTargetModel(uCoord* model) { mpTarModel = model; }
    uCoord* getTargetModel() const { return mpTarModel; }
    u32 getRisingBits(u32 layer) const { return layer < LAYER_NUM ? mRising[layer] : 0; }

    u8 mLayerMask = 1;

protected:
    // The frame's two halves: the rising sequence bits of each layer, then
    // the keys they name played through the request operations.
    void readSequences();
    void trigger();
    // One key of the table at `joint`: a plain key from its bank (or the
    // stream bank), an attribute key by the ground under it.
    void playPlain(const rSoundMotionSe::cSoundMotionSeData* entry, s32 joint);
    void playAttribute(const rSoundMotionSe::cSoundMotionSeData* entry, s32 joint);
    // The joint a key names on a layer: its mirror joint in a mirrored layer.
    s32 keyJoint(const rSoundMotionSe::cSoundMotionSeData* entry, u32 layer);

private:
    template <u32 I>
    KzObject* getBankObject() const {
        return mpReqType[I];
    }
    template <u32 I>
    void setBankObject(KzObject* object);
    KzObject* getTableObject() const;
    void setTableObject(KzObject* object);
    KzObject* getStreamObject() const;
    void setStreamObject(KzObject* object);
    KzObject* getAttributeSeObject() const;
    void setAttributeSeObject(KzObject* object);
    KzObject* getAttributeReqObject(u32 index) const { return index < ATTRIBUTE_REQ_NUM ? mpAttributeReq[index] : nullptr; }
    void setAttributeReqObject(KzObject* object, u32 index);
    u32 getAttributeReqCount() const { return getAttributeReqNum(); }
    void setAttributeReqCount(u32 count) { setAttributeReqNum(count); }
    u32 getPageProperty() const { return getMotSeSeqPageNo(); }
    void setPageProperty(u32 v) { setMotSeSeqPageNo(static_cast<u8>(v > 255 ? 255 : v)); }
    u32 getStartProperty() const { return getMotSeSeqStartIndex(); }
    void setStartProperty(u32 v) { setMotSeSeqStartIndex(static_cast<u8>(v > 255 ? 255 : v)); }
    u32 getNumProperty() const { return getMotSeSeqNum(); }
    void setNumProperty(u32 v) { setMotSeSeqNum(static_cast<u8>(v > 255 ? 255 : v)); }

    bool soundPlace(s32 joint, const KzVector3& offset, KzVector3* pos, KzVector3* quat);

    u8 mMotSeSeqPageNo = 2;
    u8 mMotSeSeqStartIndex = 0;
    u8 mMotSeSeqNum = 32;
    uCoord* mpTarModel = nullptr;
    rSoundMotionSe* mpMotionSe = nullptr;
    cResource* mpReqType[BANK_NUM] = {};
    rSoundStreamRequest* mpStream = nullptr;
    rSoundAttributeSe* mpAttributeSe = nullptr;
    cResource* mpAttributeReq[ATTRIBUTE_REQ_NUM] = {};
    u32 mCurrent[LAYER_NUM] = {};
    u32 mPrevious[LAYER_NUM] = {};
    u32 mRising[LAYER_NUM] = {};
};
