#include "engine/sound_unit/uSoundSequenceSe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/KzGlobalRandom.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/sSound.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/sound_unit/rSoundSequenceSe.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uSoundSequenceSe, cUnit, 0, 0);

uSoundSequenceSe::uSoundSequenceSe() = default;

uSoundSequenceSe::~uSoundSequenceSe() { nSoundUnit::hold<rSoundSequenceSe>(mpSequenceSe, nullptr); }

void uSoundSequenceSe::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mSeqState", 0, this, &mSeqState));
    list->add(P::field("mRequestMode", 0, this, &mRequestMode));
    list->add(P::field("mVolume", 0, this, &mVolume));
    list->add(P::field("mJointNo", 0, this, &mJointNo));
    list->add(P::field("mCallPos", 0, this, &mCallPos));
    list->add(P::field("mpTgtModel", P::ATTR_REFERENCE, this, &mpTgtModel));
    list->add(nSoundUnit::resourceProperty<&uSoundSequenceSe::getSequenceSeObject,
                                           &uSoundSequenceSe::setSequenceSeObject>(this, "SequenceSe"));
}

KzObject* uSoundSequenceSe::getSequenceSeObject() const { return mpSequenceSe; }

void uSoundSequenceSe::setSequenceSeObject(KzObject* object) {
    setSequenceSe(nSoundUnit::kindOf<rSoundSequenceSe>(object));
}

void uSoundSequenceSe::setSequenceSe(rSoundSequenceSe* resource) {
    if (resource == nullptr || resource == mpSequenceSe) return;
    nSoundUnit::hold(mpSequenceSe, resource);
    mStates.assign(resource->getSequenceNum(), SequenceState{});
}

void uSoundSequenceSe::resetSequences() {
    for (SequenceState& s : mStates) s = SequenceState{};
}

s32 uSoundSequenceSe::scriptInteger(f32 value) {
    if (!std::isfinite(value)) return 0;
    const f32 t = std::trunc(value);
    if (t >= 2147483647.0f) return std::numeric_limits<s32>::max();
    if (t <= -2147483648.0f) return std::numeric_limits<s32>::min();
    return static_cast<s32>(t);
}

// ---- Requests (each does nothing without the sound system) ----

void uSoundSequenceSe::requestSeJoint(rSoundRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint) {
    if (sSound* sound = sSound::getInstance()) sound->requestSeJoint(bank, no, owner, model, joint);
}

void uSoundSequenceSe::requestSePos(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound* sound = sSound::getInstance()) sound->requestSePos(bank, no, owner, pos);
}

void uSoundSequenceSe::requestSe(rSoundRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->requestSe(bank, no, owner);
}

void uSoundSequenceSe::stopSeWithRelease(rSoundRequest* bank, s32 no, intptr_t owner) {
    if (sSound* sound = sSound::getInstance()) sound->releaseSe(bank, no, owner, false);
}

void uSoundSequenceSe::setSeVolume(rSoundRequest* bank, s32 no, intptr_t owner, f32 linear) {
    if (sSound* sound = sSound::getInstance()) sound->setSeVolumeScale(bank, no, owner, linear, false);
}

void uSoundSequenceSe::setSePosition(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound* sound = sSound::getInstance()) sound->setSePosition(bank, no, owner, pos, false);
}

// ---- The frame ----

void uSoundSequenceSe::move() {
    if (!nSoundUnit::isAlive(mpTgtModel)) mpTgtModel = nullptr;
    if (mpSequenceSe == nullptr) return;
    // A resource reloaded with another count of sequences: the states follow it.
    if (mStates.size() != mpSequenceSe->getSequenceNum())
        mStates.resize(mpSequenceSe->getSequenceNum(), SequenceState{});

    if (isPauseRequested()) {
        if (mSeqState != STATE_PAUSE) {
            mPrevSeqState = mSeqState;
            if (mSeqState == STATE_PLAY) {
                if (mpSequenceSe->mPauseStatus == rSoundSequenceSe::PAUSE_STOP) mSeqState = STATE_STOP;
                if (mpSequenceSe->mPauseStatus == rSoundSequenceSe::PAUSE_HOLD) mSeqState = STATE_PAUSE;
            }
        }
    } else if (mSeqState == STATE_PAUSE) {
        mSeqState = mPrevSeqState;
    }

    rSoundRequest* bank = mpSequenceSe->getSeResource();
    const intptr_t owner = nSoundUnit::ownerOf(this);
    switch (mSeqState) {
        case STATE_PLAY:
            runSequences();
            break;
        case STATE_STOP:
            resetSequences();
            stopSeWithRelease(bank, -1, owner);
            mSeqState = STATE_IDLE;
            break;
        case STATE_RESET:
            resetSequences();
            mSeqState = STATE_IDLE;
            break;
        default:
            break;
    }

    for (u32 i = 0; i < mStates.size(); ++i) {
        const rSoundSequenceSe::SequenceSe* seq = mpSequenceSe->getSequence(i);
        if (seq == nullptr) continue;
        setSeVolume(bank, seq->mRequestNo, owner, nSoundUnit::decibelToLinear(mStates[i].volumeOffset + mVolume));
    }
    if (mFollowPosition) setSePosition(bank, -1, owner, mCallPos);
}

void uSoundSequenceSe::runSequences() {
    if (mpSequenceSe->getSeResource() == nullptr) return;  // waits for its bank
    f32 frameRate = 60.0f;
    f32 scale = 1.0f;
    if (cFrameClock* clock = cFrameClock::getInstance()) {
        frameRate = clock->getFrameRate();
        scale = clock->getDeltaTime();
    }
    const f32 elapsed = frameRate > 0.0f ? 1000.0f / frameRate * scale : 0.0f;
    u32 finishedBefore = 0;
    for (u32 i = 0; i < mStates.size(); ++i) {
        if (mStates[i].finished) {
            ++finishedBefore;
            continue;
        }
        runSequence(i, elapsed);
    }
    if (mKillWhenFinished && finishedBefore >= mStates.size()) kill();
}

void uSoundSequenceSe::runSequence(u32 index, f32 elapsed) {
    SequenceState& s = mStates[index];
    const rSoundSequenceSe::SequenceSe* seq = mpSequenceSe->getSequence(index);
    // The cursor is 16 bits: commands past it are never reached.
    const u32 count = seq != nullptr ? std::min<u32>(seq->getCommandNum(), 0xFFFFu) : 0;
    if (count == 0) {
        s.finished = 1;
        return;
    }
    bool jumped[LOOP_MAX] = {};
    for (u32 budget = 0; s.cursor < count; ++budget) {
        if (budget >= PASS_COMMAND_MAX) {
            s.finished = 1;
            return;
        }
        const rSoundSequenceSe::SequenceSe::Command* c = seq->getCommand(s.cursor);
        if (c == nullptr) {
            ++s.cursor;
            continue;
        }
        if (s.wait > 0.0f) {
            s.wait = std::max(0.0f, s.wait - elapsed);
            return;
        }
        switch (c->mCommand) {
            case 1:
                play(index);
                s.wait = std::isfinite(c->mValue1) ? c->mValue1 : 0.0f;
                ++s.cursor;
                break;
            case 2: {
                play(index);
                const s64 d = static_cast<s64>(scriptInteger(c->mValue2)) - scriptInteger(c->mValue1);
                if (d > 0) {
                    const u32 span = static_cast<u32>(std::min<s64>(d, 0x7FFFFFFF)) + 1u;
                    s.wait = static_cast<f32>(kzGlobalRandom().next() % span) +
                             static_cast<f32>(scriptInteger(c->mValue1));
                } else {
                    s.wait = 0.0f;
                }
                ++s.cursor;
                break;
            }
            case 3:
                s.volumeOffset = std::isfinite(c->mValue1) ? c->mValue1 : 0.0f;
                ++s.cursor;
                break;
            case 5:
                s.wait = std::isfinite(c->mValue1) ? c->mValue1 : 0.0f;
                ++s.cursor;
                break;
            case 6:
                if (s.depth >= static_cast<s8>(LOOP_MAX)) {
                    s.finished = 1;  // no fifth loop entry exists
                } else {
                    const s32 n = scriptInteger(c->mValue1);
                    s.loopCount[s.depth] = static_cast<s16>(std::clamp<s32>(n, -32768, 32767));
                    s.loopStart[s.depth] = s.cursor;
                    ++s.depth;
                }
                ++s.cursor;
                break;
            case 7: {
                if (s.depth <= 0) {
                    s.finished = 1;
                    ++s.cursor;
                    break;
                }
                const s32 d = s.depth - 1;
                if (s.loopCount[d] < 0) {
                    if (jumped[d]) {
                        s.finished = 1;
                        ++s.cursor;
                    } else {
                        jumped[d] = true;
                        s.cursor = static_cast<u16>(s.loopStart[d] + 1);
                    }
                    break;
                }
                const s16 left = static_cast<s16>(s.loopCount[d] - 1);
                s.loopCount[d] = left;
                if (left > 0) {
                    s.cursor = static_cast<u16>(s.loopStart[d] + 1);
                } else {
                    s.loopCount[d] = 0;
                    --s.depth;
                    ++s.cursor;
                }
                break;
            }
            default:  // 0, 4 and unknown commands do nothing
                ++s.cursor;
                break;
        }
        if (s.cursor >= count) {
            s.finished = 1;
            return;
        }
    }
    s.finished = 1;
}

void uSoundSequenceSe::play(u32 index) {
    const rSoundSequenceSe::SequenceSe* seq = mpSequenceSe->getSequence(index);
    if (seq == nullptr) return;
    rSoundRequest* bank = mpSequenceSe->getSeResource();
    const s32 no = seq->mRequestNo;
    const intptr_t owner = nSoundUnit::ownerOf(this);
    cSoundModelAccess* models = cSoundModelAccess::get();
    switch (mRequestMode) {
        case MODE_NONE:
            requestSe(bank, no, owner);
            break;
        case MODE_JOINT_POS:
            if (mpTgtModel == nullptr || !models->hasJoint(mpTgtModel, mJointNo)) break;
            {
                const KzMatrix m = models->getJointMatrix(mpTgtModel, mJointNo);
                requestSePos(bank, no, owner, KzVector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f));
            }
            break;
        case MODE_JOINT:
            if (mpTgtModel == nullptr || !models->hasJoint(mpTgtModel, mJointNo)) break;
            requestSeJoint(bank, no, owner, mpTgtModel, mJointNo);
            break;
        case MODE_CALL_POS:
            requestSePos(bank, no, owner, mCallPos);
            break;
        default:
            break;
    }
}
