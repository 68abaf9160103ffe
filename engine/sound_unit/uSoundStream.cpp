#include "engine/sound_unit/uSoundStream.h"

#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSound.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uCoord.h"
#include "engine/unit/uScheduler.h"

KZ_DTI_DEFINE(uSoundStream, cUnit, 0, 0);

uSoundStream::uSoundStream() { mRno = START_IDLE; }

uSoundStream::~uSoundStream() {
    nSoundUnit::hold<rSoundStreamRequest>(mpStream, nullptr);
    nSoundUnit::hold<rSoundStreamRequest>(mpEndStream, nullptr);
    mpScheduler = nullptr;
}

void uSoundStream::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(nSoundUnit::resourceProperty<&uSoundStream::getStreamObject, &uSoundStream::setStreamObject>(
        this, "mpStream"));
    list->add(P::field("mStreamId", 0, this, &mStreamId));
    list->add(P::field("mStreamCallFlag", 0, this, &mStreamCallFlag));
    list->add(P::field("mStreamMode", 0, this, &mStreamMode));
    list->add(P::field("mpTgtModel", P::ATTR_REFERENCE, this, &mpTgtModel));
    list->add(P::field("mJointId", 0, this, &mJointId));
    list->add(P::field("mStreamJointAttach", 0, this, &mStreamJointAttach));
    list->add(P::field("mStreamPos", 0, this, &mStreamPos));
    list->add(P::field("mStreamVolume", 0, this, &mStreamVolume));
    list->add(P::field("mEndStreamVolume", 0, this, &mEndStreamVolume));
    list->add(P::field("mStreamPitch", 0, this, &mStreamPitch));
    list->add(P::field("mIsUseThisID", 0, this, &mIsUseThisID));
    list->add(P::pageBegin("End Request"));
    list->add(P::field("mEndReqMode", 0, this, &mEndReqMode));
    list->add(nSoundUnit::resourceProperty<&uSoundStream::getEndStreamObject, &uSoundStream::setEndStreamObject>(
        this, "mpEndStream"));
    list->add(P::field("mEndStreamId", 0, this, &mEndStreamId));
    list->add(P::pageEnd());
    list->add(P::field("mDemoStartFlag", 0, this, &mDemoStartFlag));
    cUnit::createProperty(list);
}

KzObject* uSoundStream::getStreamObject() const { return mpStream; }
void uSoundStream::setStreamObject(KzObject* object) { setStream(nSoundUnit::kindOf<rSoundStreamRequest>(object)); }
KzObject* uSoundStream::getEndStreamObject() const { return mpEndStream; }
void uSoundStream::setEndStreamObject(KzObject* object) {
    nSoundUnit::hold(mpEndStream, nSoundUnit::kindOf<rSoundStreamRequest>(object));
}
void uSoundStream::setStream(rSoundStreamRequest* bank) { nSoundUnit::hold(mpStream, bank); }

intptr_t uSoundStream::getOwner() const { return mIsUseThisID ? nSoundUnit::ownerOf(this) : -1; }

void uSoundStream::resetSchedulerLines() {
    const u32 lines[5] = {0, 1, 2, 3, LINE_END};
    for (u32 i = 0; i < 5; ++i) mSchedulerLines[i] = lines[i];
}

u32 uSoundStream::findStream(rSoundStreamRequest* bank, s32 no, intptr_t owner) {
    sSound* sound = sSound::getInstance();
    if (sound == nullptr || (bank == nullptr && no == -1 && owner == -1)) return 0;
    return sound->findRequest(bank, no, owner);
}

void uSoundStream::setStreamVolume(rSoundStreamRequest* bank, s32 no, intptr_t owner, f32 db) {
    if (sSound* sound = sSound::getInstance())
        sound->setStreamVolume(bank, no, owner, nSoundUnit::decibelToLinear(db), false, false);
}

void uSoundStream::setStreamPitch(rSoundStreamRequest* bank, s32 no, intptr_t owner, f32 pitch) {
    // Sent every frame, so it sets the pitch rather than adding to it.
    if (sSound* sound = sSound::getInstance()) sound->setStreamPitch(bank, no, owner, static_cast<s32>(pitch), false);
}

void uSoundStream::stopStream(rSoundStreamRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->stopStream(bank, no, owner, false);
}

void uSoundStream::requestStreamJoint(rSoundStreamRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (sSound* sound = sSound::getInstance()) sound->requestStreamJoint(bank, no, owner, model, joint);
}

void uSoundStream::requestStreamPos(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound* sound = sSound::getInstance()) sound->requestStreamPos(bank, no, owner, pos);
}

void uSoundStream::requestStream(rSoundStreamRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->requestStream(bank, no, owner);
}

bool uSoundStream::isEndLink(const rSoundStreamRequest* bank, s32 no) {
    const rSoundStreamRequest::Request* r = bank != nullptr && no >= 0 ? bank->getRequest(static_cast<u32>(no)) : nullptr;
    return r != nullptr && r->getKind() == 10;
}

bool uSoundStream::isPlayType(const rSoundStreamRequest* bank, s32 no) {
    const rSoundStreamRequest::Request* r = bank != nullptr && no >= 0 ? bank->getRequest(static_cast<u32>(no)) : nullptr;
    return r != nullptr && (r->getKind() == 1 || r->getKind() == 5);
}

void uSoundStream::init() {
    mpScheduler = nullptr;
    sUnit* units = sUnit::getInstance();
    if (units == nullptr) return;
    for (u32 k = 0; k < 5 && mSchedulerLines[k] != LINE_END; ++k) {
        sUnit::MoveLine* line = units->getLine(mSchedulerLines[k]);
        if (line == nullptr) continue;
        for (cUnit* unit = line->mpHead; unit != nullptr; unit = unit->mpNext) {
            if (!unit->isKindOf(uScheduler::DTI)) continue;
            auto* scheduler = static_cast<uScheduler*>(unit);
            for (u32 i = 0; i < scheduler->getUnitListNum(); ++i) {
                KzObject* listed = scheduler->getUnitList(i);
                if (listed == nullptr) break;
                if (listed == this) {
                    mpScheduler = scheduler;
                    return;
                }
            }
        }
    }
}

void uSoundStream::start() {
    if (mpStream == nullptr) return;
    const s32 no = static_cast<s32>(mStreamId);
    const intptr_t owner = getOwner();
    cSoundModelAccess* models = cSoundModelAccess::get();
    switch (mStreamMode) {
        case MODE_NONE:
            requestStream(mpStream, no, owner);
            break;
        case MODE_POS:
            requestStreamPos(mpStream, no, owner, mStreamPos);
            break;
        case MODE_JOINT: {
            const s32 joint = static_cast<s32>(mJointId);
            if (mpTgtModel == nullptr || !models->hasJoint(mpTgtModel, joint)) return;
            if (mStreamJointAttach) {
                requestStreamJoint(mpStream, no, owner, mpTgtModel, joint);
            } else {
                const KzMatrix m = models->getJointMatrix(mpTgtModel, joint);
                requestStreamPos(mpStream, no, owner, KzVector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f));
            }
            break;
        }
        default:
            return;
    }
    if (mpScheduler != nullptr) mStartFrame = static_cast<s32>(mpScheduler->getFrame());
}

void uSoundStream::move() {
    if (mStreamCallFlag && mStreamCallFlag != mPrevCallFlag) mRno = START_PENDING;
    mPrevCallFlag = mStreamCallFlag;
    if (mRno == START_PENDING) {
        start();
        mStreamCallFlag = false;
        mRno = START_IDLE;
    }
    if (mpStream != nullptr) {
        setStreamVolume(mpStream, static_cast<s32>(mStreamId), getOwner(), mStreamVolume);
        setStreamPitch(mpStream, static_cast<s32>(mStreamId), getOwner(), mStreamPitch);
        mPrevVolume = mStreamVolume;
        mPrevPitch = mStreamPitch;
    }
    checkPause();
}

s32 uSoundStream::pauseTarget() const {
    const s32 id = static_cast<s32>(mStreamId);
    if (isEndLink(mpStream, id - 1)) return id - 1;
    if (isPlayType(mpStream, id)) return id;
    return -1;
}

void uSoundStream::checkPause() {
    if (mpScheduler == nullptr || mpStream == nullptr) return;
    const s32 frame = static_cast<s32>(mpScheduler->getFrame());
    if (mpScheduler->mPause && !mPaused) {
        if (mStartFrame >= 0) {
            const s32 target = pauseTarget();
            if (target >= 0) onPause(mpStream, target, getOwner());
        }
        mPaused = true;
    } else if (!mpScheduler->mPause && mPaused) {
        const s32 target = pauseTarget();
        if (target >= 0) onResume(mpStream, target, getOwner());
        mPaused = false;
    }
    mLastFrame = frame;
}

void uSoundStream::lateMove() {
    if (mpScheduler != nullptr && !nSoundUnit::isAlive(mpScheduler)) mpScheduler = nullptr;
}
