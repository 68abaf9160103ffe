#include "prog/game/sound/uGreSoundMotionSe.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/model/rMotionList.h"
#include "engine/model/uModel.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/sound_unit/rSoundAttributeSe.h"
#include "engine/unit/uCoord.h"
#include "prog/game/sound/cGameSoundOutput.h"
#include "prog/game/sound/sSoundManager.h"

KZ_DTI_DEFINE(uGreSoundMotionSe, uSoundMotionSe, 0, 0);
KZ_DTI_DEFINE(uGreSoundStream, uSoundStream, 0, 0);

namespace {

uGreSoundMotionSe::StageLineQuery gStageLineQuery = nullptr;
uGreSoundMotionSe::WaterSurfaceQuery gWaterSurfaceQuery = nullptr;
uGreSoundMotionSe::CaptionSpeakerQuery gCaptionSpeakerQuery = nullptr;

constexpr u32 kCaptionIdMask = ~0xF00u;

u32 motionSeLe32(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }

constexpr u32 kCharaCategoryMask = 0xF00F0000u;

bool isCharaCategory(u32 id) {
    const u32 category = (id & kCharaCategoryMask) >> 16;
    return category >= 0x8001 && category <= 0x8006;
}

KzVector3 jointPosition(uCoord* model, s32 joint) {
    if (joint >= 0)
        if (const KzMatrix* m = model->getJointMatrix(joint)) return KzVector3(m->m[3][0], m->m[3][1], m->m[3][2], 0.0f);
    return model->mPos;
}

}  // namespace

f32 dbToLinear(f32 db) { return db <= -96.0f ? 0.0f : std::pow(10.0f, db * 0.05f); }

u32 footstepMaterialOf(u32 attribute) {
    for (u32 bit = 0; bit < 16; ++bit) {
        if (bit == 11) continue;
        if (attribute & (1u << bit)) return bit;
    }
    return 0;
}

u32 waterStateOf(f32 y, const f32* surface) {
    if (!surface) return 1;
    const f32 h = *surface;
    if (y >= h - 5.0f) return 1;
    if (y >= h - 20.0f) return 2;
    if (y >= h - 100.0f) return 4;
    return 8;
}

// ---- uGreSoundMotionSe -----------------------------------------------------------

void uGreSoundMotionSe::setStageLineQuery(StageLineQuery query) { gStageLineQuery = query; }
void uGreSoundMotionSe::setWaterSurfaceQuery(WaterSurfaceQuery query) { gWaterSurfaceQuery = query; }
void uGreSoundMotionSe::setCaptionSpeakerQuery(CaptionSpeakerQuery query) { gCaptionSpeakerQuery = query; }

uGreSoundMotionSe::uGreSoundMotionSe() = default;

uGreSoundMotionSe::~uGreSoundMotionSe() {
    if (mpSoundRequest) {
        cGameSoundOutput& out = cGameSoundOutput::get();
        out.stopSe(mpSoundRequest, 0, self(), false);
        if (uCoord* model = getTargetModel()) out.stopSe(mpSoundRequest, 0, reinterpret_cast<intptr_t>(model), false);
        setSoundRequest(nullptr);
    }
    clearBanks();
}

KzObject* uGreSoundMotionSe::getSoundRequestObject() const { return mpSoundRequest; }

void uGreSoundMotionSe::setSoundRequestObject(KzObject* object) {
    setSoundRequest(object && object->isKindOf(rSoundRequest::DTI) ? static_cast<rSoundRequest*>(object) : nullptr);
}

void uGreSoundMotionSe::createProperty(KzPropertyList* list) {
    using U = uGreSoundMotionSe;
    uSoundMotionSe::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&U::getSoundRequestObject, &U::setSoundRequestObject>(this, "SoundRequest"));
    list->add(KzProperty::field("mIsFitFootstep", 0, this, &mIsFitFootstep));
    list->add(KzProperty::field("mSeState", 0, this, &mSeState));
    // The banks come from the manager at run time, never from a file.
    if (KzProperty* banks = list->findByName("AttributeReq")) banks->mAttr |= KzProperty::ATTR_NOSAVE;
    // A player's or enemy's banks are set by its code, so a file does not
    // keep them; slot 0 always stays, and an enemy keeps slot 2 as well.
    const u32 category = mpOwnerChara ? (mpOwnerChara->getCharaId() & kCharaCategoryMask) >> 16 : 0;
    const bool player = category == 0x8001;
    const bool enemy = category == 0x8003;
    if (!player && !enemy) return;
    for (u32 slot = 1; slot < REQUEST_SLOT_NUM; ++slot) {
        if (slot == 2 && enemy) continue;
        char name[16];
        std::snprintf(name, sizeof name, "ReqType%u", slot);
        if (KzProperty* entry = list->findByName(name)) entry->mAttr |= KzProperty::ATTR_NOSAVE;
    }
}

void uGreSoundMotionSe::init() {
    uSoundMotionSe::init();
    setMotSeSeqPageNo(2);
    setMotSeSeqStartIndex(0);
    setMotSeSeqNum(32);
    if (!mpOwnerChara) {
        mLayerMask = 0;
    } else if (const uModel* model = targetModel()) {
        const u32 layers = model->getBlendNum() < LAYER_NUM ? model->getBlendNum() : LAYER_NUM;
        mLayerMask = static_cast<u8>(mLayerMask | ((1u << layers) - 1));
    }
    mSeState = 0;
}

void uGreSoundMotionSe::move() {
    mIsMuted = false;
    if (mpOwnerChara) {
        const cGameSoundOwner* source = mpOwnerChara;
        if (const cGameSoundOwner* parent = mpOwnerChara->getParentChara())
            if (isCharaCategory(parent->getCharaId())) source = parent;
        mIsMuted = (source->getCharaFlags() >> 12 & 1) != 0;
    }
    if (!getTable()) return;
    const uModel* model = targetModel();
    if (!model || model->getBlendNum() == 0) return;
    readSequences();
    // The bits are still read while muted, so that a key held through the
    // mute does not sound when it ends; stream keys would otherwise leave
    // the unit through the engine's own stream requests.
    if (!mIsMuted) scanKeys();
}

uModel* uGreSoundMotionSe::targetModel() const {
    uCoord* model = getTargetModel();
    return model && model->isKindOf(uModel::DTI) ? static_cast<uModel*>(model) : nullptr;
}

void uGreSoundMotionSe::scanKeys() {
    if (uCoord* model = getTargetModel())
        if (!nSoundUnit::isAlive(model)) setTargetModel(nullptr);
    uCoord* model = getTargetModel();
    rSoundMotionSe* table = getTable();
    if (!model || !table) return;
    const u32 page = getMotSeSeqPageNo();
    const s32 first = getMotSeSeqStartIndex();
    s32 endBit = first + s32{getMotSeSeqNum()} - 1;
    if (endBit > 31) endBit = 31;
    if (endBit <= 0) return;
    cSoundModelAccess* models = cSoundModelAccess::get();
    for (u32 layer = 0; layer < LAYER_NUM; ++layer) {
        if (!(mLayerMask >> layer & 1)) continue;
        const u32 fired = getRisingBits(layer);
        for (s32 bit = first; bit <= endBit; ++bit) {
            if (!(fired >> bit & 1)) continue;
            const u16 keyId = page < TRACK_NUM ? models->getSequenceValue(model, layer, page, static_cast<u32>(bit)) : 0;
            const rSoundMotionSe::cSoundMotionSeData* key = table->findData(keyId);
            if (!key || !passesWater(*key) || !passesCaption(*key)) continue;
            const s32 joint = keyJoint(key, layer);
            if (key->mAttributeSeFlag)
                playAttribute(key, joint);
            else
                playPlain(key, joint);
            // A key may kill the model (a voice ending a cut): stop reading it.
            if (!nSoundUnit::isAlive(getTargetModel())) return;
        }
    }
}

bool uGreSoundMotionSe::passesWater(const rSoundMotionSe::cSoundMotionSeData& key) const {
    const u8 mask = waterMaskOf(key);
    if (mask == 0) return true;
    f32 surface = 0.0f;
    const bool found = mpOwnerChara && gWaterSurfaceQuery && gWaterSurfaceQuery(*mpOwnerChara, &surface);
    const f32 y = mpOwnerChara ? mpOwnerChara->getCharaPosition().y : 0.0f;
    return (waterStateOf(y, found ? &surface : nullptr) & mask) != 0;
}

bool uGreSoundMotionSe::passesCaption(const rSoundMotionSe::cSoundMotionSeData& key) {
    cResource* res = getRequest(key.mReqType);
    if (!res || !res->isKindOf(rSoundRequest::DTI)) return true;
    const s32 number = getSeNumber(&key);
    const rSoundRequest::Entry* entry = static_cast<rSoundRequest*>(res)->getEntry(static_cast<u32>(number));
    if (!entry) return true;
    // User parameter 7: the top four bits of the entry's parameter word.
    const u32 rule = motionSeLe32(entry->getBytes() + 68) >> 28;
    if (rule == 0) return true;
    const u32 speaker = gCaptionSpeakerQuery ? gCaptionSpeakerQuery() : NO_SPEAKER;
    if (speaker == NO_SPEAKER || !mpOwnerChara || (mpOwnerChara->getCharaId() & kCaptionIdMask) != speaker)
        return true;
    if (rule == 1) return false;
    if (rule == 2)
        if (sSoundManager* manager = sSoundManager::peekInstance()) manager->stopEpisodeVoices();
    return true;
}

void uGreSoundMotionSe::setOwner(cGameSoundOwner* owner, uCoord* model) {
    mpOwnerChara = owner;
    setTargetModel(model);
}

void uGreSoundMotionSe::setSoundRequest(rSoundRequest* request) { nSoundUnit::hold(mpSoundRequest, request); }

void uGreSoundMotionSe::setRequestSlot(u32 slot, cResource* request) {
    if (request)
        setMotionSe(request, slot);
    else
        clearMotionSe(slot);
}

void uGreSoundMotionSe::attachMotionBanks() {
    sSoundManager* manager = sSoundManager::peekInstance();
    for (u32 n = 0; n < ATTRIBUTE_BANK_NUM; ++n) setAttributeReq(n, manager ? manager->getMotionSeBank(n) : nullptr);
}

void uGreSoundMotionSe::clearBanks() {
    for (u32 n = 0; n < ATTRIBUTE_BANK_NUM; ++n) setAttributeReq(n, nullptr);
}

cResource* uGreSoundMotionSe::slotResource(u32 slot) const {
    if (slot >= REQUEST_SLOT_NUM) return nullptr;
    cResource* res = getRequest(slot);
    return res ? res : mpSoundRequest;
}

void uGreSoundMotionSe::request(cResource* res, s32 no, intptr_t owner) {
    if (mIsMuted || !res) return;
    if (res->isKindOf(rSoundRequest::DTI)) {
        requestSe(static_cast<rSoundRequest*>(res), no, owner);
    } else if (res->isKindOf(rSoundStreamRequest::DTI)) {
        cGameSoundOutput::get().requestStream(static_cast<rSoundStreamRequest*>(res), no, owner);
    }
}

void uGreSoundMotionSe::requestPos(cResource* res, s32 no, intptr_t owner, const KzVector3& position) {
    if (mIsMuted || !res) return;
    if (res->isKindOf(rSoundRequest::DTI)) {
        requestSePos(static_cast<rSoundRequest*>(res), no, owner, position);
    } else if (res->isKindOf(rSoundStreamRequest::DTI)) {
        cGameSoundOutput::get().requestStreamPos(static_cast<rSoundStreamRequest*>(res), no, owner, position);
    }
}

void uGreSoundMotionSe::requestPosDir(cResource* res, s32 no, intptr_t owner, const KzVector3& position,
                                      const KzVector3& direction) {
    if (mIsMuted || !res) return;
    if (res->isKindOf(rSoundRequest::DTI)) {
        requestSePosDir(static_cast<rSoundRequest*>(res), no, owner, position, direction);
    } else if (res->isKindOf(rSoundStreamRequest::DTI)) {
        const f32 dir[4] = {direction.x, direction.y, direction.z, direction.w};
        cGameSoundOutput::get().requestStreamPosDir(static_cast<rSoundStreamRequest*>(res), no, owner, position, dir);
    }
}

void uGreSoundMotionSe::requestJoint(cResource* res, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (mIsMuted || !res) return;
    if (res->isKindOf(rSoundRequest::DTI)) {
        requestSeJoint(static_cast<rSoundRequest*>(res), no, owner, model, joint);
    } else if (res->isKindOf(rSoundStreamRequest::DTI)) {
        cGameSoundOutput::get().requestStreamJoint(static_cast<rSoundStreamRequest*>(res), no, owner, model, joint);
    }
}

// No audibility test here: a directed emitter's cone is the voice's business.
void uGreSoundMotionSe::requestSePosDir(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& position,
                                        const KzVector3& direction) {
    if (mIsMuted || !res) return;
    const f32 dir[4] = {direction.x, direction.y, direction.z, direction.w};
    cGameSoundOutput::get().requestSePosDir(res, no, owner, position, dir, &sSoundManager::occlusionCallback);
}

void uGreSoundMotionSe::requestSe(rSoundRequest* res, s32 no, intptr_t owner) {
    if (mIsMuted || !res) return;
    cGameSoundOutput::get().requestSe(res, no, owner, &sSoundManager::occlusionCallback);
}

void uGreSoundMotionSe::requestSePos(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& position) {
    if (mIsMuted || !res) return;
    sSoundManager* manager = sSoundManager::peekInstance();
    if (!manager || !manager->isAudible(res, no, position)) return;
    cGameSoundOutput::get().requestSePos(res, no, owner, position, &sSoundManager::occlusionCallback);
}

void uGreSoundMotionSe::requestSeJoint(rSoundRequest* res, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (mIsMuted || !res) return;
    sSoundManager* manager = sSoundManager::peekInstance();
    if (!manager || !manager->isAudibleOnJoint(res, no, model, joint)) return;
    cGameSoundOutput::get().requestSeJoint(res, no, owner, model, joint, &sSoundManager::occlusionCallback);
}

void uGreSoundMotionSe::playSe(u32 slot, s32 no) {
    if (mIsMuted) return;
    if (cResource* res = slotResource(slot)) request(res, no, self());
}

void uGreSoundMotionSe::playSePos(u32 slot, s32 no, const KzVector3& position) {
    if (mIsMuted) return;
    if (cResource* res = slotResource(slot)) requestPos(res, no, self(), position);
}

void uGreSoundMotionSe::playSeJoint(u32 slot, s32 no, s32 joint) {
    uCoord* model = getTargetModel();
    if (mIsMuted || !model) return;
    cResource* res = slotResource(slot);
    if (res && res->isKindOf(rSoundRequest::DTI))
        requestSeJoint(static_cast<rSoundRequest*>(res), no, self(), model, joint);
}

void uGreSoundMotionSe::playKeySe(u32 slot, u16 keyId) {
    const rSoundMotionSe::cSoundMotionSeData* key = getTable() ? getTable()->findData(keyId) : nullptr;
    cResource* res = getRequest(slot);
    if (!key || !res || !res->isKindOf(rSoundRequest::DTI)) return;
    requestSe(static_cast<rSoundRequest*>(res), getSeNumber(key), self());
}

void uGreSoundMotionSe::playKeySePos(u32 slot, u16 keyId, const KzVector3& position) {
    if (mIsMuted) return;
    const rSoundMotionSe::cSoundMotionSeData* key = getTable() ? getTable()->findData(keyId) : nullptr;
    cResource* res = getRequest(slot);
    if (!key || !res || !res->isKindOf(rSoundRequest::DTI)) return;
    requestSePos(static_cast<rSoundRequest*>(res), getSeNumber(key), self(), position);
}

void uGreSoundMotionSe::stopSe(u32 slot, s32 no) {
    cResource* res = slotResource(slot);
    if (res && res->isKindOf(rSoundRequest::DTI))
        cGameSoundOutput::get().stopSe(static_cast<rSoundRequest*>(res), no, self(), false);
}

void uGreSoundMotionSe::stopAllSe() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    out.stopSe(nullptr, -1, self(), false);
    if (uCoord* model = getTargetModel()) out.stopSe(nullptr, -1, reinterpret_cast<intptr_t>(model), false);
}

void uGreSoundMotionSe::setSePitch(u32 slot, s32 no, s32 cents) {
    cResource* res = slotResource(slot);
    if (res && res->isKindOf(rSoundRequest::DTI))
        cGameSoundOutput::get().setSePitch(static_cast<rSoundRequest*>(res), no, self(), cents, false);
}

s32 uGreSoundMotionSe::getSeNumber(bool hasKey, u8 keyType, u16 seNumber) const {
    if (!hasKey) return -1;
    u32 number = seNumber;
    if (keyType == KEY_TYPE_PARTNER && mpOwnerChara && mpOwnerChara->isPartnerPlayer()) number += 100;
    return static_cast<s32>(number & 0xFFFF);
}

bool uGreSoundMotionSe::groundAttribute(const KzVector3& start, const KzVector3& end, u32* attribute) const {
    *attribute = 0;
    if (mIsFitFootstep) return gStageLineQuery && gStageLineQuery(start, end, 0x3FFFFFFFu, attribute);
    return mpOwnerChara && mpOwnerChara->getLastStageHitAttribute(attribute);
}

bool uGreSoundMotionSe::findFootstepMaterial(const KzVector3& start, const KzVector3& end) {
    mFootstepMaterial = 0;
    u32 attribute = 0;
    if (!groundAttribute(start, end, &attribute) || attribute == 0 || !getAttributeSe()) return false;
    mFootstepMaterial = footstepMaterialOf(attribute);
    return true;
}

s32 uGreSoundMotionSe::getAttributeRequest(const rSoundMotionSe::cSoundMotionSeData* key,
                                           const KzLineSegment& segment) {
    u32 attribute = 0;
    rSoundAttributeSe* table = getAttributeSe();
    if (!groundAttribute(segment.p0, segment.p1, &attribute) || attribute == 0 || !table) return -1;
    return static_cast<s32>(table->getReqId(getSeNumber(key), static_cast<s32>(footstepMaterialOf(attribute))));
}

// ---- uGreSoundStream -------------------------------------------------------------

void uGreSoundStream::move() {
    if (getStream()) uSoundStream::move();
}

void uGreSoundStream::playStream(rSoundStreamRequest* res, s32 no, intptr_t owner) {
    if (res) cGameSoundOutput::get().requestStream(res, no, owner);
}

namespace {

f32 streamEntryGain(rSoundStreamRequest* res, s32 no) {
    const rSoundStreamRequest::Request* entry = no >= 0 ? res->getRequest(static_cast<u32>(no)) : nullptr;
    if (!entry) return 1.0f;
    f32 db;
    std::memcpy(&db, entry->getBytes() + 36, 4);
    return dbToLinear(db);
}

f32 streamCurveGain(const KzVector3& offset) {
    sSoundManager* manager = sSoundManager::peekInstance();
    return manager ? manager->curveValueAt(offset, 2) : 1.0f;
}

}  // namespace

void uGreSoundStream::playStreamPos(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& position) {
    if (!res) return;
    cGameSoundOutput& out = cGameSoundOutput::get();
    const f32 g = streamEntryGain(res, no) * streamCurveGain(position - out.getListenerPosition());
    out.requestStreamPos(res, no, owner, position);
    out.setStreamVolume(res, no, owner, g);
}

void uGreSoundStream::playStreamJoint(rSoundStreamRequest* res, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (!res) return;
    cGameSoundOutput& out = cGameSoundOutput::get();
    f32 g = 1.0f;
    if (mpTgtModel) g = streamCurveGain(jointPosition(mpTgtModel, joint) - out.getListenerPosition());
    g *= streamEntryGain(res, no);
    out.requestStreamJoint(res, no, owner, model, joint);
    out.setStreamVolume(res, no, owner, g);
}
