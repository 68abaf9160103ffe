#include "prog/game/sound/uGreSoundMotionSe.h"

#include <cmath>
#include <cstring>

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
    mSeState = 0;
}

void uGreSoundMotionSe::move() {
    mIsMuted = false;
    if (!mpOwnerChara) return;
    const cGameSoundOwner* source = mpOwnerChara;
    if (const cGameSoundOwner* parent = mpOwnerChara->getParentChara())
        if (isCharaCategory(parent->getCharaId())) source = parent;
    mIsMuted = (source->getCharaFlags() >> 12 & 1) != 0;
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
