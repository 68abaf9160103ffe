#include "engine/sound_unit/uSoundSe.h"

#include "engine/sound/rSoundRequest.h"
#include "engine/sound/sSound.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uSoundSe, cUnit, 0, 0);

uSoundSe::uSoundSe() : mOwnerId(nSoundUnit::ownerOf(this)) {}

uSoundSe::~uSoundSe() {
    nSoundUnit::hold<cResource>(mpEndRequest, nullptr);
    nSoundUnit::hold<rSoundRequest>(mpSe, nullptr);
}

void uSoundSe::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cUnit::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&uSoundSe::getSeObject, &uSoundSe::setSeObject>(this, "mpSe"));
    list->add(P::field("mSeId", 0, this, &mSeId));
    list->add(P::field("mSeCallFlag", 0, this, &mSeCallFlag));
    list->add(P::field("mSeCallMode", 0, this, &mSeCallMode));
    list->add(P::field("mpTgtModel", P::ATTR_REFERENCE, this, &mpTgtModel));
    list->add(P::field("mJointId", 0, this, &mJointId));
    list->add(P::field("mSePos", 0, this, &mSePos));
    list->add(P::field("mSeVolume", 0, this, &mSeVolume));
    list->add(P::field("mSePitch", 0, this, &mSePitch));
    list->add(P::field("mIsUseThisID", 0, this, &mIsUseThisID));
    list->add(P::field("mConditionalFlag", 0, this, &mConditionalFlag));
    list->add(P::field("mConditionalNo", 0, this, &mConditionalNo));
    list->add(P::group("End Request"));
    list->add(P::field("mEndReqMode", 0, this, &mEndReqMode));
    list->add(nSoundUnit::resourceProperty<&uSoundSe::getEndRequestObject, &uSoundSe::setEndRequestObject>(
        this, "mpEndRequest"));
    list->add(P::field("mEndRequestId", 0, this, &mEndRequestId));
    list->add(P::groupEnd());
}

KzObject* uSoundSe::getSeObject() const { return mpSe; }
void uSoundSe::setSeObject(KzObject* object) { setSe(nSoundUnit::kindOf<rSoundRequest>(object)); }
KzObject* uSoundSe::getEndRequestObject() const { return mpEndRequest; }
void uSoundSe::setEndRequestObject(KzObject* object) {
    nSoundUnit::hold(mpEndRequest, nSoundUnit::kindOf<cResource>(object));
}
void uSoundSe::setSe(rSoundRequest* bank) { nSoundUnit::hold(mpSe, bank); }

u32 uSoundSe::findRequest(rSoundRequest* bank, s32 no, intptr_t owner) {
    sSound* sound = sSound::getInstance();
    if (sound == nullptr || (bank == nullptr && no == -1 && owner == -1)) return 0;
    return sound->findSeRequest(bank, no, owner);
}

void uSoundSe::setVolume(rSoundRequest* bank, s32 no, intptr_t owner, f32 db) {
    if (sSound* sound = sSound::getInstance())
        sound->setSeVolumeScale(bank, no, owner, nSoundUnit::decibelToLinear(db), false);
}

void uSoundSe::applyPitch(rSoundRequest* bank, s32 no, intptr_t owner, f32 cents) {
    // Sent every frame, so it sets the pitch: an added pitch would climb by
    // the value in every frame.
    if (sSound* sound = sSound::getInstance())
        sound->setSePitch(bank, no, owner, static_cast<s32>(cents), false);
}

void uSoundSe::stopSound(rSoundRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->stopSe(bank, no, owner, false);
}

void uSoundSe::requestSeJoint(rSoundRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (sSound* sound = sSound::getInstance()) sound->requestSeJoint(bank, no, owner, model, joint);
}

void uSoundSe::requestSePos(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound* sound = sSound::getInstance()) sound->requestSePos(bank, no, owner, pos);
}

void uSoundSe::requestSe(rSoundRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->requestSe(bank, no, owner);
}

void uSoundSe::move() {
    if (!canUpdate()) return;
    if (mSeCallFlag && mSeCallFlag != mPrevCallFlag) mRequestState = REQUEST_PLAY;
    const intptr_t owner = mIsUseThisID ? mOwnerId : -1;
    mPrevCallFlag = mSeCallFlag;
    const s32 no = static_cast<s32>(mSeId);
    setVolume(mpSe, no, owner, mSeVolume);
    applyPitch(mpSe, no, owner, mSePitch);
    if (mRequestState == REQUEST_NONE) return;
    if (mRequestState == REQUEST_STOP) {
        stopSound(mpSe, no, owner);
        mRequestState = REQUEST_NONE;
        return;
    }
    cSoundModelAccess* models = cSoundModelAccess::get();
    switch (mSeCallMode) {
        case MODE_POS:
            if (mpSe != nullptr) requestSePos(mpSe, no, owner, mSePos);
            break;
        case MODE_MODEL:
            if (mpSe != nullptr && mpTgtModel != nullptr) requestSeJoint(mpSe, no, owner, mpTgtModel, -1);
            break;
        case MODE_JOINT_POS:
            if (mpSe != nullptr && mpTgtModel != nullptr && models->hasJoint(mpTgtModel, mJointId)) {
                const KzMatrix m = models->getJointMatrix(mpTgtModel, mJointId);
                requestSePos(mpSe, no, owner, KzVector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f));
            }
            break;
        case MODE_JOINT:
            if (mpSe != nullptr && mpTgtModel != nullptr) requestSeJoint(mpSe, no, owner, mpTgtModel, mJointId);
            break;
        case MODE_NONE:
            if (mpSe != nullptr) requestSe(mpSe, no, owner);
            break;
        default:
            break;
    }
    mRequestState = REQUEST_NONE;
    mSeCallFlag = false;
    onPlayRequested();
}
