#include "engine/sound_unit/uSoundMotionSe.h"

#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSound.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/sound_unit/rSoundAttributeSe.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uSoundMotionSe, cUnit, 0, 0);

namespace {

KzVector3 motionSeTransform(const KzMatrix& m, const KzVector3& v) {
    return KzVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2], 0.0f);
}

bool motionSeIsZero(const KzVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

uSoundMotionSe::uSoundMotionSe() = default;

uSoundMotionSe::~uSoundMotionSe() {
    for (cResource*& bank : mpReqType) nSoundUnit::hold<cResource>(bank, nullptr);
    nSoundUnit::hold<rSoundStreamRequest>(mpStream, nullptr);
    nSoundUnit::hold<rSoundAttributeSe>(mpAttributeSe, nullptr);
    for (cResource*& bank : mpAttributeReq) nSoundUnit::hold<cResource>(bank, nullptr);
    nSoundUnit::hold<rSoundMotionSe>(mpMotionSe, nullptr);
}

template <u32 I>
void uSoundMotionSe::setBankObject(KzObject* object) {
    setMotionSe(nSoundUnit::kindOf<cResource>(object), I);
}

void uSoundMotionSe::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using U = uSoundMotionSe;
    cUnit::createProperty(list);
    list->add(P::field("mpTarModel", P::ATTR_REFERENCE, this, &mpTarModel));
    list->add(nSoundUnit::resourceProperty<&U::getTableObject, &U::setTableObject>(this, "MotionSe"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<0>, &U::setBankObject<0>>(this, "ReqType0"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<1>, &U::setBankObject<1>>(this, "ReqType1"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<2>, &U::setBankObject<2>>(this, "ReqType2"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<3>, &U::setBankObject<3>>(this, "ReqType3"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<4>, &U::setBankObject<4>>(this, "ReqType4"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<5>, &U::setBankObject<5>>(this, "ReqType5"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<6>, &U::setBankObject<6>>(this, "ReqType6"));
    list->add(nSoundUnit::resourceProperty<&U::getBankObject<7>, &U::setBankObject<7>>(this, "ReqType7"));
    list->add(nSoundUnit::resourceProperty<&U::getStreamObject, &U::setStreamObject>(this, "Stream"));
    list->add(nSoundUnit::resourceProperty<&U::getAttributeSeObject, &U::setAttributeSeObject>(this, "AttributeSe"));
    KzProperty banks{};
    banks.initCustomAccessor(this, "AttributeReq", "resource",
                             P::getterOf<P::TYPE_CUSTOM, &U::getAttributeReqObject>(),
                             P::setterOf<P::TYPE_CUSTOM, &U::setAttributeReqObject>(), P::ATTR_ARRAY,
                             P::countGetterOf<&U::getAttributeReqCount>(), P::countSetterOf<&U::setAttributeReqCount>());
    list->add(banks);
    list->add(P::accessor<P::TYPE_U8, &U::getPageProperty, &U::setPageProperty>("MotSeSeqPageNo", 0, this));
    list->add(P::accessor<P::TYPE_U8, &U::getStartProperty, &U::setStartProperty>("MotSeSeqStartIndex", 0, this));
    list->add(P::accessor<P::TYPE_U8, &U::getNumProperty, &U::setNumProperty>("MotSeSeqNum", 0, this));
}

// ---- Resources ----

void uSoundMotionSe::setMotionSe(cResource* bank, u32 index) {
    if (bank == nullptr || index >= BANK_NUM) return;
    nSoundUnit::hold(mpReqType[index], bank);
}

void uSoundMotionSe::clearMotionSe(u32 index) {
    if (index < BANK_NUM) nSoundUnit::hold<cResource>(mpReqType[index], nullptr);
}

void uSoundMotionSe::setTable(rSoundMotionSe* table) { nSoundUnit::hold(mpMotionSe, table); }
void uSoundMotionSe::setStreamBank(rSoundStreamRequest* bank) { nSoundUnit::hold(mpStream, bank); }
void uSoundMotionSe::setAttributeSe(rSoundAttributeSe* table) { nSoundUnit::hold(mpAttributeSe, table); }

void uSoundMotionSe::setAttributeReq(u32 index, cResource* bank) {
    if (index < ATTRIBUTE_REQ_NUM) nSoundUnit::hold(mpAttributeReq[index], bank);
}

KzObject* uSoundMotionSe::getTableObject() const { return mpMotionSe; }
void uSoundMotionSe::setTableObject(KzObject* object) { setTable(nSoundUnit::kindOf<rSoundMotionSe>(object)); }
KzObject* uSoundMotionSe::getStreamObject() const { return mpStream; }
void uSoundMotionSe::setStreamObject(KzObject* object) {
    setStreamBank(nSoundUnit::kindOf<rSoundStreamRequest>(object));
}
KzObject* uSoundMotionSe::getAttributeSeObject() const { return mpAttributeSe; }
void uSoundMotionSe::setAttributeSeObject(KzObject* object) {
    setAttributeSe(nSoundUnit::kindOf<rSoundAttributeSe>(object));
}
void uSoundMotionSe::setAttributeReqObject(KzObject* object, u32 index) {
    setAttributeReq(index, nSoundUnit::kindOf<cResource>(object));
}

// ---- Requests ----

void uSoundMotionSe::requestJoint(cResource* bank, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (sSound::getInstance() == nullptr || bank == nullptr) return;
    if (bank->isKindOf(rSoundRequest::DTI))
        requestSeJoint(static_cast<rSoundRequest*>(bank), no, owner, model, joint);
    else if (bank->isKindOf(rSoundStreamRequest::DTI))
        requestStreamJoint(static_cast<rSoundStreamRequest*>(bank), no, owner, model, joint);
}

void uSoundMotionSe::requestPosDir(cResource* bank, s32 no, intptr_t owner, const KzVector3& pos,
                                   const KzVector3& quat) {
    if (sSound::getInstance() == nullptr || bank == nullptr) return;
    if (bank->isKindOf(rSoundRequest::DTI))
        requestSePosDir(static_cast<rSoundRequest*>(bank), no, owner, pos, quat);
    else if (bank->isKindOf(rSoundStreamRequest::DTI))
        requestStreamPosDir(static_cast<rSoundStreamRequest*>(bank), no, owner, pos, quat);
}

void uSoundMotionSe::requestPos(cResource* bank, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound::getInstance() == nullptr || bank == nullptr) return;
    if (bank->isKindOf(rSoundRequest::DTI))
        requestSePos(static_cast<rSoundRequest*>(bank), no, owner, pos);
    else if (bank->isKindOf(rSoundStreamRequest::DTI))
        requestStreamPos(static_cast<rSoundStreamRequest*>(bank), no, owner, pos);
}

void uSoundMotionSe::request(cResource* bank, s32 no, intptr_t owner) {
    if (sSound::getInstance() == nullptr || bank == nullptr) return;
    if (bank->isKindOf(rSoundRequest::DTI))
        requestSe(static_cast<rSoundRequest*>(bank), no, owner);
    else if (bank->isKindOf(rSoundStreamRequest::DTI))
        requestStream(static_cast<rSoundStreamRequest*>(bank), no, owner);
}

void uSoundMotionSe::requestSeJoint(rSoundRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (sSound* sound = sSound::getInstance()) sound->requestSeJoint(bank, no, owner, model, joint);
}

void uSoundMotionSe::requestSePosDir(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos,
                                     const KzVector3& quat) {
    const f32 q[4] = {quat.x, quat.y, quat.z, quat.w};
    if (sSound* sound = sSound::getInstance()) sound->requestSePosDir(bank, no, owner, pos, q);
}

void uSoundMotionSe::requestSePos(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound* sound = sSound::getInstance()) sound->requestSePos(bank, no, owner, pos);
}

void uSoundMotionSe::requestSe(rSoundRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->requestSe(bank, no, owner);
}

void uSoundMotionSe::requestStreamJoint(rSoundStreamRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (sSound* sound = sSound::getInstance()) sound->requestStreamJoint(bank, no, owner, model, joint);
}

void uSoundMotionSe::requestStreamPosDir(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& pos,
                                         const KzVector3& quat) {
    const f32 q[4] = {quat.x, quat.y, quat.z, quat.w};
    if (sSound* sound = sSound::getInstance()) sound->requestStreamPosDir(bank, no, owner, pos, q);
}

void uSoundMotionSe::requestStreamPos(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound* sound = sSound::getInstance()) sound->requestStreamPos(bank, no, owner, pos);
}

void uSoundMotionSe::requestStream(rSoundStreamRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->requestStream(bank, no, owner);
}

void uSoundMotionSe::setSeOffset(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& offset, bool links) {
    const f32 o[4] = {offset.x, offset.y, offset.z, 0.0f};
    if (sSound* sound = sSound::getInstance()) sound->setSeOffset(bank, no, owner, o, links);
}

void uSoundMotionSe::setStreamOffset(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& offset,
                                     bool links) {
    const f32 o[4] = {offset.x, offset.y, offset.z, 0.0f};
    if (sSound* sound = sSound::getInstance()) sound->setStreamOffset(bank, no, owner, o, links);
}

s32 uSoundMotionSe::getRequestNo(const rSoundMotionSe::cSoundMotionSeData* entry) {
    return entry != nullptr ? entry->mSeReqNo[0] : -1;
}

bool uSoundMotionSe::findGround(const KzLineSegment&) {
    // The world collision's segment cast is not part of this engine yet: no
    // ground is found.
    return false;
}

// ---- The frame ----

void uSoundMotionSe::move() {
    readSequences();
    trigger();
}

void uSoundMotionSe::readSequences() {
    if (mpTarModel == nullptr) return;
    cSoundModelAccess* models = cSoundModelAccess::get();
    for (u32 layer = 0; layer < LAYER_NUM; ++layer) {
        mPrevious[layer] = mCurrent[layer];
        // A motion layer has four tracks: a page past them reads no bits.
        mCurrent[layer] = mMotSeSeqPageNo < TRACK_NUM ? models->getSequenceBits(mpTarModel, layer, mMotSeSeqPageNo) : 0;
        mRising[layer] = mCurrent[layer] & ~mPrevious[layer];
    }
}

void uSoundMotionSe::trigger() {
    if (!nSoundUnit::isAlive(mpTarModel)) mpTarModel = nullptr;
    if (mpTarModel == nullptr || mpMotionSe == nullptr) return;
    s32 last = static_cast<s32>(mMotSeSeqStartIndex) + static_cast<s32>(mMotSeSeqNum) - 1;
    if (last >= 32) last = 31;
    if (last <= 0) return;
    cSoundModelAccess* models = cSoundModelAccess::get();
    for (u32 layer = 0; layer < LAYER_NUM; ++layer) {
        if (!(mLayerMask & (1u << layer))) continue;
        for (s32 bit = mMotSeSeqStartIndex; bit <= last; ++bit) {
            if (!(mRising[layer] & (1u << bit))) continue;
            const u16 id = mMotSeSeqPageNo < TRACK_NUM
                               ? models->getSequenceValue(mpTarModel, layer, mMotSeSeqPageNo, static_cast<u32>(bit))
                               : 0;
            const rSoundMotionSe::cSoundMotionSeData* entry = mpMotionSe->findData(id);
            if (entry == nullptr) continue;
            const s32 joint = keyJoint(entry, layer);
            if (entry->mAttributeSeFlag)
                playAttribute(entry, joint);
            else
                playPlain(entry, joint);
        }
    }
}

s32 uSoundMotionSe::keyJoint(const rSoundMotionSe::cSoundMotionSeData* entry, u32 layer) {
    cSoundModelAccess* models = cSoundModelAccess::get();
    s32 joint = entry->mSeJointID;
    if (joint >= 0 && models->hasJoint(mpTarModel, joint) && models->isLayerMirrored(mpTarModel, layer)) {
        const s32 mirror = models->getMirrorJointNo(mpTarModel, joint);
        if (mirror >= 0) joint = mirror;
    }
    return joint;
}

bool uSoundMotionSe::soundPlace(s32 joint, const KzVector3& offset, KzVector3* pos, KzVector3* quat) {
    cSoundModelAccess* models = cSoundModelAccess::get();
    if (joint >= 0 && !models->hasJoint(mpTarModel, joint)) return false;
    const KzMatrix m = models->getJointMatrix(mpTarModel, joint);
    *pos = motionSeIsZero(offset) ? KzVector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f) : motionSeTransform(m, offset);
    *quat = matrixToQuaternion(m);
    return true;
}

void uSoundMotionSe::playPlain(const rSoundMotionSe::cSoundMotionSeData* entry, s32 joint) {
    cResource* bank = nullptr;
    if (entry->mReqType < BANK_NUM)
        bank = mpReqType[entry->mReqType];
    else if (entry->mReqType == REQ_TYPE_STREAM)
        bank = mpStream;
    if (bank == nullptr) return;
    const s32 no = getRequestNo(entry);
    const intptr_t owner = nSoundUnit::ownerOf(mpTarModel);
    // Through the routing operations, so that a derived unit sees every key
    // whichever kind of bank it plays from.
    if (!entry->mSeJointAttachFlag) {
        KzVector3 pos, quat;
        if (!soundPlace(joint, entry->mOffset, &pos, &quat)) return;
        requestPosDir(bank, no, owner, pos, quat);
        return;
    }
    if (joint >= 0 && !cSoundModelAccess::get()->hasJoint(mpTarModel, joint)) return;
    requestJoint(bank, no, owner, mpTarModel, joint);
    if (motionSeIsZero(entry->mOffset)) return;
    if (bank->isKindOf(rSoundStreamRequest::DTI))
        setStreamOffset(static_cast<rSoundStreamRequest*>(bank), no, owner, entry->mOffset, false);
    else if (bank->isKindOf(rSoundRequest::DTI))
        setSeOffset(static_cast<rSoundRequest*>(bank), no, owner, entry->mOffset, false);
}

void uSoundMotionSe::playAttribute(const rSoundMotionSe::cSoundMotionSeData* entry, s32 joint) {
    if (mpAttributeSe == nullptr) return;
    const s32 index = getRequestNo(entry);
    KzVector3 pos, quat;
    const bool placed = soundPlace(joint, entry->mOffset, &pos, &quat);
    s32 attribute;
    if (mpAttributeSe->isUseFindIntersect(index)) {
        if (!placed) return;
        const KzLineSegment ray{KzVector3(pos.x, pos.y + entry->mUpMarginY, pos.z, 0.0f),
                                KzVector3(pos.x, pos.y + entry->mDownMarginY, pos.z, 0.0f)};
        if (!findGround(ray)) return;
        attribute = getGroundAttribute();
    } else {
        attribute = getDefaultAttribute();
    }
    const s32 no = static_cast<s32>(mpAttributeSe->getReqId(index, attribute));
    const u32 sub = getAttributeReqIndex(attribute);
    if (no == -1) return;
    const rSoundAttributeSe::cSoundAttributeSeData* item = mpAttributeSe->getItem(index);
    if (item == nullptr) return;
    cResource* bank = nullptr;
    if (item->mReqType == 0)
        bank = sub < getAttributeReqNum() && sub < ATTRIBUTE_REQ_NUM ? mpAttributeReq[sub] : nullptr;
    else if (item->mReqType <= BANK_NUM)
        bank = mpReqType[item->mReqType - 1];
    if (bank == nullptr || !bank->isKindOf(rSoundRequest::DTI)) return;
    auto* se = static_cast<rSoundRequest*>(bank);
    if (entry->mSeJointAttachFlag) {
        if (joint >= 0 && !cSoundModelAccess::get()->hasJoint(mpTarModel, joint)) return;
        requestSeJoint(se, no, nSoundUnit::ownerOf(mpTarModel), mpTarModel, joint);
        if (!motionSeIsZero(entry->mOffset)) setSeOffset(se, no, nSoundUnit::ownerOf(mpTarModel), entry->mOffset, false);
    } else if (placed) {
        requestSePosDir(se, no, nSoundUnit::ownerOf(mpTarModel), pos, quat);
    }
}
