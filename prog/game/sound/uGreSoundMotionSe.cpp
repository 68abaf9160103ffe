#include "prog/game/sound/uGreSoundMotionSe.h"

#include <cmath>
#include <cstring>

#include "engine/model/rMotionList.h"
#include "engine/model/uModel.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/unit/uCoord.h"
#include "prog/game/sound/cGameSoundOutput.h"
#include "prog/game/sound/sSoundManager.h"

KZ_DTI_DEFINE(uGreSoundMotionSe, cUnit, 0, 0);
KZ_DTI_DEFINE(uGreSoundStream, cUnit, 0, 0);

namespace {

uGreSoundMotionSe::StageLineQuery gStageLineQuery = nullptr;
uGreSoundMotionSe::WaterSurfaceQuery gWaterSurfaceQuery = nullptr;
uGreSoundMotionSe::CaptionSpeakerQuery gCaptionSpeakerQuery = nullptr;

// A motion layer played mirrored: its keys name the joint's mirror image.
constexpr u32 kMotionLayerMirrored = 0x100;
constexpr u32 kCaptionIdMask = ~0xF00u;

u32 motionSeLe32(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }

constexpr u32 kCharaCategoryMask = 0xF00F0000u;

bool isCharaCategory(u32 id) {
    const u32 category = (id & kCharaCategoryMask) >> 16;
    return category >= 0x8001 && category <= 0x8006;
}

void takeSoundRef(cResource* r) {
    if (r) r->addRef();
}

void dropSoundRef(cResource*& r) {
    if (!r) return;
    if (sResource* manager = sResource::getInstance())
        manager->release(r);
    else
        r->release();
    r = nullptr;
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
        if (mpTarModel) out.stopSe(mpSoundRequest, 0, reinterpret_cast<intptr_t>(mpTarModel), false);
        cResource* r = mpSoundRequest;
        dropSoundRef(r);
        mpSoundRequest = nullptr;
    }
    clearBanks();
    for (cResource*& slot : mpReqType) dropSoundRef(slot);
}

void uGreSoundMotionSe::init() {
    cUnit::init();
    mSeqPageNo = 2;
    mSeqStartIndex = 0;
    mSeqNum = 32;
    if (!mpOwnerChara) {
        mLayerMask = 0;
    } else if (const uModel* model = targetModel()) {
        const u32 layers = model->getBlendNum() < 8 ? model->getBlendNum() : 8;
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
    if (!mpMotionSe) return;
    const uModel* model = targetModel();
    if (!model || model->getBlendNum() == 0) return;
    updateFiredKeys();
    scanKeys();
}

uModel* uGreSoundMotionSe::targetModel() const {
    return mpTarModel && mpTarModel->isKindOf(uModel::DTI) ? static_cast<uModel*>(mpTarModel) : nullptr;
}

void uGreSoundMotionSe::updateFiredKeys() {
    uModel* model = targetModel();
    for (u32 layer = 0; layer < 8; ++layer) {
        mFiredKeys[layer] = 0;
        const uModel::Motion* motion = model ? model->getMotion(layer) : nullptr;
        // Only four sequence tracks exist; a page beyond them carries no keys.
        if (!motion || layer >= model->getBlendNum() || mSeqPageNo >= 4) continue;
        mFiredKeys[layer] = motion->mSequence[mSeqPageNo] & ~motion->mPrevSequence[mSeqPageNo];
    }
}

void uGreSoundMotionSe::scanKeys() {
    if (mpTarModel) {
        const u32 state = mpTarModel->getState();
        if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) mpTarModel = nullptr;
    }
    uModel* model = targetModel();
    if (!model || !mpMotionSe) return;
    s32 endBit = s32{mSeqStartIndex} + s32{mSeqNum} - 1;
    if (endBit > 31) endBit = 31;
    if (endBit <= 0) return;
    for (u32 layer = 0; layer < 8; ++layer) {
        if (!(mLayerMask >> layer & 1)) continue;
        const uModel::Motion* motion = model->getMotion(layer);
        const rMotionList::SequenceTrack* track = mSeqPageNo < 4 ? motion->mpSequenceTrack[mSeqPageNo] : nullptr;
        for (s32 bit = mSeqStartIndex; bit <= endBit; ++bit) {
            if (!(mFiredKeys[layer] >> bit & 1)) continue;
            // The track's first 64 bytes hold one 16-bit key id per bit.
            const u32 keyId = track ? u32{track->raw[bit * 2]} | u32{track->raw[bit * 2 + 1]} << 8 : 0;
            const cMotionSeKey* key = mpMotionSe->findKey(keyId);
            if (!key || !passesWater(*key) || !passesCaption(*key)) continue;
            s32 joint = key->joint;
            if (motion->mAttr & kMotionLayerMirrored) {
                const u8* map = model->getJointNoMap();
                const u8 index = map ? map[key->joint] : uModel::NO_JOINT;
                if (const uModel::Joint* j = index != uModel::NO_JOINT ? model->getJoint(index) : nullptr)
                    if (j->mSymmetry != uModel::NO_JOINT) joint = j->mSymmetry;
            }
            playKey(*key, model, joint);
            // A key may kill the model (a voice ending a cut): stop reading it.
            if (!targetModel()) return;
        }
    }
}

bool uGreSoundMotionSe::passesWater(const cMotionSeKey& key) const {
    if (key.waterMask == 0) return true;
    f32 surface = 0.0f;
    const bool found = mpOwnerChara && gWaterSurfaceQuery && gWaterSurfaceQuery(*mpOwnerChara, &surface);
    const f32 y = mpOwnerChara ? mpOwnerChara->getCharaPosition().y : 0.0f;
    return (waterStateOf(y, found ? &surface : nullptr) & key.waterMask) != 0;
}

bool uGreSoundMotionSe::passesCaption(const cMotionSeKey& key) {
    if (key.stream) return true;
    cResource* res = slotResource(key.bankSlot);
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

void uGreSoundMotionSe::playKey(const cMotionSeKey& key, uModel* model, s32 joint) {
    cResource* res = slotResource(key.bankSlot);
    if (!res) return;
    const s32 number = key.stream ? s32{key.seNumber} : getSeNumber(&key);
    if (key.jointAttach)
        requestJoint(res, number, self(), model, joint);
    else
        requestPos(res, number, self(), jointPosition(model, joint));
}

void uGreSoundMotionSe::setOwner(cGameSoundOwner* owner, uCoord* model) {
    mpOwnerChara = owner;
    mpTarModel = model;
}

void uGreSoundMotionSe::setSoundRequest(rSoundRequest* request) {
    takeSoundRef(request);
    cResource* old = mpSoundRequest;
    dropSoundRef(old);
    mpSoundRequest = request;
}

void uGreSoundMotionSe::setRequestSlot(u32 slot, cResource* request) {
    if (slot >= REQUEST_SLOT_NUM) return;
    takeSoundRef(request);
    dropSoundRef(mpReqType[slot]);
    mpReqType[slot] = request;
}

void uGreSoundMotionSe::attachMotionBanks() {
    sSoundManager* manager = sSoundManager::peekInstance();
    for (u32 n = 0; n < ATTRIBUTE_BANK_NUM; ++n) {
        rSoundRequest* bank = manager ? manager->getMotionSeBank(n) : nullptr;
        takeSoundRef(bank);
        cResource* old = mpAttributeReq[n];
        dropSoundRef(old);
        mpAttributeReq[n] = bank;
    }
}

void uGreSoundMotionSe::clearBanks() {
    for (rSoundRequest*& bank : mpAttributeReq) {
        cResource* r = bank;
        dropSoundRef(r);
        bank = nullptr;
    }
}

cResource* uGreSoundMotionSe::slotResource(u32 slot) const {
    if (slot >= REQUEST_SLOT_NUM) return nullptr;
    return mpReqType[slot] ? mpReqType[slot] : mpSoundRequest;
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
                                      const f32 dir[4]) {
    if (mIsMuted || !res) return;
    if (res->isKindOf(rSoundRequest::DTI)) {
        requestSePosDir(static_cast<rSoundRequest*>(res), no, owner, position, dir);
    } else if (res->isKindOf(rSoundStreamRequest::DTI)) {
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
                                        const f32 dir[4]) {
    if (mIsMuted || !res) return;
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
    if (mIsMuted || !mpTarModel) return;
    cResource* res = slotResource(slot);
    if (res && res->isKindOf(rSoundRequest::DTI))
        requestSeJoint(static_cast<rSoundRequest*>(res), no, self(), mpTarModel, joint);
}

void uGreSoundMotionSe::stopSe(u32 slot, s32 no) {
    cResource* res = slotResource(slot);
    if (res && res->isKindOf(rSoundRequest::DTI))
        cGameSoundOutput::get().stopSe(static_cast<rSoundRequest*>(res), no, self(), false);
}

void uGreSoundMotionSe::stopAllSe() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    out.stopSe(nullptr, -1, self(), false);
    if (mpTarModel) out.stopSe(nullptr, -1, reinterpret_cast<intptr_t>(mpTarModel), false);
}

s32 uGreSoundMotionSe::getSeNumber(bool hasKey, u8 keyType, u16 seNumber) const {
    if (!hasKey) return -1;
    u32 number = seNumber;
    if (keyType == 8 && mpOwnerChara && mpOwnerChara->isPartnerPlayer()) number += 100;
    return static_cast<s32>(number & 0xFFFF);
}

bool uGreSoundMotionSe::findFootstepMaterial(const KzVector3& start, const KzVector3& end) {
    mFootstepMaterial = 0;
    u32 attribute = 0;
    if (mIsFitFootstep) {
        if (!gStageLineQuery || !gStageLineQuery(start, end, 0x3FFFFFFFu, &attribute)) return false;
    } else {
        if (!mpOwnerChara || !mpOwnerChara->getLastStageHitAttribute(&attribute)) return false;
    }
    if (attribute == 0) return false;
    mFootstepMaterial = footstepMaterialOf(attribute);
    return true;
}

// ---- uGreSoundStream -------------------------------------------------------------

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
    if (mpOwnerModel) g = streamCurveGain(jointPosition(mpOwnerModel, joint) - out.getListenerPosition());
    g *= streamEntryGain(res, no);
    out.requestStreamJoint(res, no, owner, model, joint);
    out.setStreamVolume(res, no, owner, g);
}
