// Sound requests: the two rings, the public request operations, the
// dispatcher with its handlers, and the start of a voice from an entry.
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/resource/cResource.h"
#include "engine/sound/SoundDataBytes.h"
#include "engine/sound/SoundSourceAccess.h"
#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundNative.h"
#include "engine/sound/sSoundVoice.h"
#include "engine/unit/uCoord.h"
#include "platform/win32/Clock.h"

namespace {

f32 requestDecibel(f32 db) { return db <= -96.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

void requestClear(sSound::Request& record) {
    if (record.holdsReference && record.resource) record.resource->release();
    record = sSound::Request{};
}

sSound::Request requestMake(cResource* res, s32 no, intptr_t owner, u32 command, u32 sub, bool links) {
    sSound::Request r;
    r.resource = res;
    r.requestNo = no;
    r.owner = owner;
    r.command = command;
    r.subcommand = sub;
    r.links = links;
    return r;
}

sSound::Request requestPlay(cResource* res, s32 no, intptr_t owner, u32 mode, const KzVector3& pos, uCoord* unit,
                            s32 joint, sSound::Callback cb, u32 user) {
    sSound::Request r = requestMake(res, no, owner, sSound::CMD_PLAY, mode, false);
    r.params.w[0].f = pos.x;
    r.params.w[1].f = pos.y;
    r.params.w[2].f = pos.z;
    r.params.w[4].i = joint;
    r.params.unit = unit;
    r.callback = cb;
    r.user = user;
    return r;
}

sSound::Request requestParam(cResource* res, s32 no, intptr_t owner, u32 code, bool links) {
    return requestMake(res, no, owner, sSound::CMD_PARAM, code, links);
}

sSound::LinkFilter requestSeFilter(const rSoundRequest::Entry& e, const cResource* res, intptr_t owner) {
    sSound::LinkFilter f;
    f.resource = res;
    f.mode = e.getLinkMode();
    for (u32 k = 0; k < 3; ++k) f.id[k] = e.getLinkId(k);
    f.owner = owner;
    return f;
}

sSound::LinkFilter requestStreamFilter(const u8* bytes, const cResource* res, intptr_t owner) {
    sSound::LinkFilter f;
    f.resource = res;
    f.mode = bytes[16];
    for (u32 k = 0; k < 3; ++k) f.id[k] = nSoundData::getS16(bytes + 18 + 2 * k);
    f.owner = owner;
    return f;
}

KzVector3 requestJointPosition(uCoord* unit, s32 joint) {
    if (!unit) return KzVector3(0, 0, 0, 0);
    const KzMatrix* m = unit->getJointMatrix(joint);
    return m ? KzVector3(m->m[3][0], m->m[3][1], m->m[3][2], 0.0f) : KzVector3(0, 0, 0, 0);
}

}  // namespace

// ---- Queuing ----

bool sSound::queueSeRequest(const Request& request) {
    u32 slot;
    {
        std::lock_guard<std::mutex> guard(mSeRingLock);
        const u32 next = (mSeWrite + 1) % SE_RING_SIZE;
        if (next == mSeRead) return false;
        slot = mSeWrite;
        mSeWrite = next;
    }
    Request& record = mSeRing[slot];
    requestClear(record);
    record = request;
    record.holdsReference = request.resource != nullptr;
    if (record.resource) record.resource->addRef();
    return true;
}

bool sSound::queueStreamRequest(const Request& request) {
    u32 slot;
    {
        std::lock_guard<std::mutex> guard(mStreamRingLock);
        const u32 next = (mStreamWrite + 1) % STREAM_RING_SIZE;
        if (next == mStreamRead) return false;
        slot = mStreamWrite;
        mStreamWrite = next;
    }
    Request& record = mStreamRing[slot];
    requestClear(record);
    record = request;
    record.holdsReference = request.resource != nullptr;
    if (record.resource) record.resource->addRef();
    return true;
}

void sSound::discardRing(bool stream) {
    Request* ring = stream ? mStreamRing : mSeRing;
    const u32 size = stream ? STREAM_RING_SIZE : SE_RING_SIZE;
    // The update thread's dispatch reads and clears the same entries under
    // the work lock: a discard from any other thread waits for it.
    std::lock_guard<std::recursive_mutex> work(mWorkLock);
    std::lock_guard<std::mutex> publish(stream ? mStreamPublishLock : mSePublishLock);
    std::lock_guard<std::mutex> guard(stream ? mStreamRingLock : mSeRingLock);
    u32& read = stream ? mStreamRead : mSeRead;
    u32& write = stream ? mStreamWrite : mSeWrite;
    u32& published = stream ? mStreamPublished : mSePublished;
    for (u32 i = read; i != write; i = (i + 1) % size) requestClear(ring[i]);
    read = published = write;
}

void sSound::discardSeRequests() { discardRing(false); }
void sSound::discardStreamRequests() { discardRing(true); }

u32 sSound::getSeQueued() const {
    std::lock_guard<std::mutex> guard(mSeRingLock);
    return (mSeWrite + SE_RING_SIZE - mSeRead) % SE_RING_SIZE;
}

u32 sSound::getStreamQueued() const {
    std::lock_guard<std::mutex> guard(mStreamRingLock);
    return (mStreamWrite + STREAM_RING_SIZE - mStreamRead) % STREAM_RING_SIZE;
}

bool sSound::peekQueued(bool stream, u32 i, Request* out) const {
    std::lock_guard<std::mutex> guard(stream ? mStreamRingLock : mSeRingLock);
    const u32 size = stream ? STREAM_RING_SIZE : SE_RING_SIZE;
    const u32 read = stream ? mStreamRead : mSeRead;
    const u32 write = stream ? mStreamWrite : mSeWrite;
    if (i >= (write + size - read) % size) return false;
    const Request* ring = stream ? &mStreamRing[0] : &mSeRing[0];
    *out = ring[(read + i) % size];
    return true;
}

// ---- Public request operations ----

void sSound::requestSe(rSoundRequest* res, s32 no, intptr_t owner, Callback cb, u32 user) {
    queueSeRequest(requestPlay(res, no, owner, 0, KzVector3(0, 0, 0, 0), nullptr, -1, cb, user));
}

void sSound::requestSePos(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, Callback cb, u32 user) {
    queueSeRequest(requestPlay(res, no, owner, 1, pos, nullptr, -1, cb, user));
}

void sSound::requestSePosDir(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, const f32 quat[4],
                             Callback cb, u32 user) {
    queueSeRequest(requestPlay(res, no, owner, 1, pos, nullptr, -1, cb, user));
    Request r = requestParam(res, no, owner, 19, true);
    for (u32 k = 0; k < 4; ++k) r.params.w[k].f = quat[k];
    queueSeRequest(r);
}

void sSound::requestSeJoint(rSoundRequest* res, s32 no, intptr_t owner, uCoord* unit, s32 joint, Callback cb,
                            u32 user) {
    queueSeRequest(requestPlay(res, no, owner, 2, requestJointPosition(unit, joint), unit, joint, cb, user));
}

void sSound::setSePosition(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, bool links) {
    Request r = requestParam(res, no, owner, 0, links);
    r.params.w[0].f = pos.x;
    r.params.w[1].f = pos.y;
    r.params.w[2].f = pos.z;
    queueSeRequest(r);
}

void sSound::setSeVolumeScale(rSoundRequest* res, s32 no, intptr_t owner, f32 value, bool links) {
    Request r = requestParam(res, no, owner, 33, links);
    r.params.w[0].f = value;
    queueSeRequest(r);
}

void sSound::setSePitch(rSoundRequest* res, s32 no, intptr_t owner, s32 cents, bool links) {
    Request r = requestParam(res, no, owner, 9, links);
    r.params.w[0].i = cents;
    queueSeRequest(r);
}

void sSound::addSePitch(rSoundRequest* res, s32 no, intptr_t owner, s32 cents, bool links) {
    Request r = requestParam(res, no, owner, 10, links);
    r.params.w[0].i = cents;
    queueSeRequest(r);
}

void sSound::setSeOffset(rSoundRequest* res, s32 no, intptr_t owner, const f32 offset[4], bool links) {
    Request r = requestParam(res, no, owner, 25, links);
    for (u32 k = 0; k < 4; ++k) r.params.w[k].f = offset[k];
    queueSeRequest(r);
}

void sSound::stopSe(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    queueSeRequest(requestMake(res, no, owner, CMD_STOP, 0, links));
}

void sSound::releaseSe(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    queueSeRequest(requestMake(res, no, owner, CMD_STOP, 1, links));
}

void sSound::pauseSe(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    queueSeRequest(requestMake(res, no, owner, CMD_PAUSE, 0xFFFFFFFFu, links));
}

void sSound::resumeSe(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    queueSeRequest(requestMake(res, no, owner, CMD_RESUME, 0xFFFFFFFFu, links));
}

void sSound::requestStream(rSoundStreamRequest* res, s32 no, intptr_t owner, Callback cb, u32 user) {
    queueStreamRequest(requestPlay(res, no, owner, 0, KzVector3(0, 0, 0, 0), nullptr, -1, cb, user));
}

void sSound::requestStreamPos(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos, Callback cb,
                              u32 user) {
    queueStreamRequest(requestPlay(res, no, owner, 1, pos, nullptr, -1, cb, user));
}

void sSound::requestStreamPosDir(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos,
                                 const f32 quat[4], Callback cb, u32 user) {
    queueStreamRequest(requestPlay(res, no, owner, 1, pos, nullptr, -1, cb, user));
    Request r = requestParam(res, no, owner, 19, true);
    for (u32 k = 0; k < 4; ++k) r.params.w[k].f = quat[k];
    queueStreamRequest(r);
}

void sSound::requestStreamJoint(rSoundStreamRequest* res, s32 no, intptr_t owner, uCoord* unit, s32 joint,
                                Callback cb, u32 user) {
    queueStreamRequest(requestPlay(res, no, owner, 2, requestJointPosition(unit, joint), unit, joint, cb, user));
}

void sSound::setStreamPosition(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos, bool links) {
    Request r = requestParam(res, no, owner, 0, links);
    r.params.w[0].f = pos.x;
    r.params.w[1].f = pos.y;
    r.params.w[2].f = pos.z;
    queueStreamRequest(r);
}

void sSound::setStreamVolume(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value, bool links,
                             bool isDecibel) {
    Request r = requestParam(res, no, owner, 1, links);
    r.params.w[0].f = isDecibel ? requestDecibel(value) : value;
    queueStreamRequest(r);
}

void sSound::setStreamVolumeFactor(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value, bool links) {
    Request r = requestParam(res, no, owner, 3, links);
    r.params.w[0].f = value;
    queueStreamRequest(r);
}

void sSound::setStreamVolumeScale(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value, bool links) {
    Request r = requestParam(res, no, owner, 33, links);
    r.params.w[0].f = value;
    queueStreamRequest(r);
}

void sSound::setStreamPitch(rSoundStreamRequest* res, s32 no, intptr_t owner, s32 cents, bool links) {
    Request r = requestParam(res, no, owner, 9, links);
    r.params.w[0].i = cents;
    queueStreamRequest(r);
}

void sSound::addStreamPitch(rSoundStreamRequest* res, s32 no, intptr_t owner, s32 cents, bool links) {
    Request r = requestParam(res, no, owner, 10, links);
    r.params.w[0].i = cents;
    queueStreamRequest(r);
}

void sSound::setStreamStartPosition(rSoundStreamRequest* res, s32 no, intptr_t owner, u32 position, bool links) {
    Request r = requestParam(res, no, owner, 21, links);
    r.params.w[0].u = position;
    queueStreamRequest(r);
}

void sSound::setStreamOffset(rSoundStreamRequest* res, s32 no, intptr_t owner, const f32 offset[4], bool links) {
    Request r = requestParam(res, no, owner, 25, links);
    for (u32 k = 0; k < 4; ++k) r.params.w[k].f = offset[k];
    queueStreamRequest(r);
}

void sSound::stopStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    queueStreamRequest(requestMake(res, no, owner, CMD_STOP, 0, links));
}

void sSound::pauseStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    queueStreamRequest(requestMake(res, no, owner, CMD_PAUSE, 0xFFFFFFFFu, links));
}

void sSound::resumeStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    queueStreamRequest(requestMake(res, no, owner, CMD_RESUME, 0xFFFFFFFFu, links));
}

u32 sSound::getStreamPosition(rSoundStreamRequest* res, s32 no, intptr_t owner) const {
    const cStreamVoice* voice = findNewestStream(res, no, owner);
    return voice ? voice->mPlayPosition : 0;
}

// ---- Link chains ----

template <class Fn>
void sSound::walkChain(const cResource* resource, bool stream, s32 first, bool links, Fn fn) const {
    const u32 max = (stream ? mStreamLinkMax : mSeLinkMax) + 1;
    s32 no = first;
    for (u32 handled = 0; handled < max; ++handled) {
        fn(no);
        if (!links || !resource || no < 0) return;
        s32 next = -1;
        if (stream) {
            const auto* entry = static_cast<const rSoundStreamRequest*>(resource)->getRequest(static_cast<u32>(no));
            if (entry) next = entry->getNextRequestNo();
        } else {
            const auto* entry = static_cast<const rSoundRequest*>(resource)->getEntry(static_cast<u32>(no));
            if (entry) next = entry->getNextRequestNo();
        }
        if (next == -1 || next == no) return;
        no = next;
    }
}

void sSound::stopSeNow(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    lock();
    {
        std::lock_guard<std::recursive_mutex> work(mWorkLock);
        walkChain(res, false, no, links && res, [&](s32 n) {
            for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
                cSeVoice& v = mpSeVoices[i];
                if (v.isActive() && v.matchesRequest(res, n, owner)) v.stop();
            }
        });
    }
    unlock();
}

void sSound::stopStreamNow(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    lock();
    {
        std::lock_guard<std::recursive_mutex> work(mWorkLock);
        walkChain(res, true, no, links && res, [&](s32 n) {
            for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
                cStreamVoice& v = mpStreamVoices[i];
                if (!v.isActive() || !v.matchesRequest(res, n, owner)) continue;
                v.stop();
                waitStreamIdle(&v);
            }
        });
    }
    unlock();
}

// ---- Dispatch ----

void sSound::dispatchRequests() {
    u32 end;
    {
        std::lock_guard<std::mutex> publish(mSePublishLock);
        end = mSePublished;
    }
    const u32 begin = mSeRead;
    for (u32 i = begin; i != end; i = (i + 1) % SE_RING_SIZE) handleSe(mSeRing[i], begin, i);
    for (u32 i = begin; i != end; i = (i + 1) % SE_RING_SIZE) requestClear(mSeRing[i]);
    {
        std::lock_guard<std::mutex> guard(mSeRingLock);
        mSeRead = end;
    }
    {
        std::lock_guard<std::mutex> publish(mStreamPublishLock);
        end = mStreamPublished;
    }
    const u32 streamBegin = mStreamRead;
    for (u32 i = streamBegin; i != end; i = (i + 1) % STREAM_RING_SIZE) handleStream(mStreamRing[i], streamBegin, i);
    for (u32 i = streamBegin; i != end; i = (i + 1) % STREAM_RING_SIZE) requestClear(mStreamRing[i]);
    {
        std::lock_guard<std::mutex> guard(mStreamRingLock);
        mStreamRead = end;
    }
    runVoiceRequests();
}

void sSound::runVoiceRequests() {
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
        cSeVoice& v = mpSeVoices[i];
        switch (v.mRequestState) {
            case cVoice::REQ_START: v.play(); break;
            case cVoice::REQ_STOP: v.stop(); break;
            case cVoice::REQ_PAUSE:
                if (v.mLifeState == cVoice::LIFE_PLAYING) {
                    v.mLifeState = cVoice::LIFE_PAUSED;
                    if (v.mpNative) v.mpNative->pause();
                    v.mPauseClock = timeGetTime();
                }
                break;
            case cVoice::REQ_RESUME:
                if (v.mLifeState == cVoice::LIFE_PAUSED) {
                    if (v.mpNative) {
                        v.mpNative->applyLevels();
                        v.mpNative->applyFrequency();
                        v.mpNative->applyFilter();
                    }
                    v.mLifeState = cVoice::LIFE_PLAYING;
                    if (v.mpNative) v.mpNative->resume();
                    v.mPausedTotal += timeGetTime() - v.mPauseClock;
                }
                break;
            default: break;
        }
        v.mRequestState = cVoice::REQ_NONE;
        v.update();
    }
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& v = mpStreamVoices[i];
        std::lock_guard<std::mutex> guard(v.mLock);
        switch (v.mRequestState) {
            case cVoice::REQ_START: v.play(); break;
            case cVoice::REQ_STOP: v.stop(); break;
            case cVoice::REQ_PAUSE:
                if (v.mLifeState == cVoice::LIFE_PLAYING) {
                    v.mLifeState = cVoice::LIFE_PAUSING;
                    if (v.mpNative) v.mpNative->pause();
                    v.mPauseClock = timeGetTime();
                }
                break;
            case cVoice::REQ_RESUME: v.resume(); break;
            case cVoice::REQ_PREPARED:
                if (v.mLifeState == cVoice::LIFE_IDLE) {
                    v.mLifeState = cVoice::LIFE_PAUSING;
                    if (v.getEntry() && mpNativePool) {
                        v.mpNative = mpNativePool->get(NativeVoice::KIND_STREAM, v.mIndex);
                        if (v.mpNative) v.mpNative->bind(&v);
                    }
                }
                break;
            default: break;
        }
        v.mRequestState = cVoice::REQ_NONE;
        v.update();
    }
    mpPcmVoice->update();
    if (mpNativePool)
        for (u32 i = 0; i < STREAM_VOICE_NUM; ++i)
            if (NativeVoice* native = mpNativePool->get(NativeVoice::KIND_STREAM, i)) native->submit();
}

void sSound::catchUpParameters(cVoice* voice, bool stream, const Request& play, u32 batchBegin, u32 batchEnd) {
    // Parameter requests queued before the play in the same batch reach the
    // new voice here; those after it reach it through their own handlers.
    Request* ring = stream ? mStreamRing : mSeRing;
    const u32 size = stream ? STREAM_RING_SIZE : SE_RING_SIZE;
    for (u32 i = batchBegin; i != batchEnd; i = (i + 1) % size) {
        const Request& r = ring[i];
        if (r.command != CMD_PARAM) continue;
        const bool matches = voice->matchesRequest(r.resource, r.requestNo, r.owner);
        const bool namesChain =
            r.links && (!r.resource || r.resource == play.resource) && r.requestNo == play.requestNo;
        if (matches || namesChain) applyVoiceCommand(voice, r.subcommand, r.params);
    }
}

void sSound::handleSe(const Request& r, u32 batchBegin, u32 current) {
    const rSoundRequest* res =
        r.resource && r.resource->isKindOf(rSoundRequest::DTI) ? static_cast<const rSoundRequest*>(r.resource) : nullptr;
    if (r.command == CMD_PLAY) {
        if (!res || r.requestNo < 0) return;
        bool ended = false;
        walkChain(res, false, r.requestNo, true, [&](s32 no) {
            if (ended) return;
            const rSoundRequest::Entry* entry = res->getEntry(static_cast<u32>(no));
            if (!entry) {
                ended = true;
                return;
            }
            const u32 kind = entry->getKind();
            if (kind == 1) {
                rSoundBank* bank = entry->getBank();
                if (!bank) return;
                struct NoteWalk {
                    sSound* sound;
                    const Request* request;
                    const rSoundRequest::Entry* entry;
                    u32 begin, current, handed;
                };
                NoteWalk walk{this, &r, entry, batchBegin, current, 0};
                const u8 velocity = entry->getVelocity() > 127 ? 127 : entry->getVelocity();
                bank->forEachNote(
                    [](const rSoundBank::Entry* note, void* user, u32 variation) {
                        auto* w = static_cast<NoteWalk*>(user);
                        w->sound->startSeNote(*w->request, w->entry, note, variation, w->handed == 0, w->begin,
                                              w->current);
                        ++w->handed;
                        return true;
                    },
                    &walk, entry->getSoundNo(), entry->getKey(), velocity);
            } else if (kind == 2 || kind == 3) {
                stopSeByLink(requestSeFilter(*entry, r.resource, r.owner), kind == 2 ? 1 : 0);
            } else {
                ended = true;
            }
        });
        return;
    }
    walkChain(res, false, r.requestNo, r.links && res, [&](s32 no) {
        for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
            cSeVoice& v = mpSeVoices[i];
            if (!v.isActive() || !v.matchesRequest(r.resource, no, r.owner)) continue;
            switch (r.command) {
                case CMD_STOP:
                    if (r.subcommand == 1 && v.mRelease > 0 && (v.mFlags & cVoice::FLAG_STARTED)) {
                        v.releaseNote();
                    } else {
                        v.mRequestState = cVoice::REQ_STOP;
                    }
                    break;
                case CMD_PAUSE:
                    if (v.mLifeState == cVoice::LIFE_PLAYING) v.mRequestState = cVoice::REQ_PAUSE;
                    v.mHold |= cVoice::HOLD_REQUEST;
                    break;
                case CMD_RESUME:
                    if (v.mLifeState == cVoice::LIFE_PAUSED) v.mRequestState = cVoice::REQ_RESUME;
                    v.mHold &= ~cVoice::HOLD_REQUEST;
                    break;
                case CMD_PARAM: applyVoiceCommand(&v, r.subcommand, r.params); break;
                default: break;
            }
        }
    });
}

void sSound::startSeNote(const Request& r, const void* entryPtr, const void* notePtr, u32 variation, bool firstNote,
                         u32 batchBegin, u32 current) {
    const auto& entry = *static_cast<const rSoundRequest::Entry*>(entryPtr);
    const auto* note = static_cast<const rSoundBank::Entry*>(notePtr);
    const u8* e = entry.getBytes();
    const u32 noteKind = note->getKind();
    SoundSourceInfo info;
    if (note->source) {
        cSoundSourceAccess* access = cSoundSourceAccess::get();
        if (!access || !access->describe(note->source, &info) || !info.ready) return;
    } else if (noteKind == 0) {
        return;
    }

    // Count the linked voices; a voice inside its end margin refuses the note.
    const LinkFilter filter = requestSeFilter(entry, r.resource, r.owner);
    const u32 clock = getSoundClock();
    u32 count = 0;
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
        const cSeVoice& v = mpSeVoices[i];
        if (!v.isActive() || !v.matchesLink(filter) || v.isLeaving()) continue;
        if (v.mEndMargin > 0) {
            if (v.mFlags & cVoice::FLAG_STARTED) {
                if (clock - v.mStartClock < v.mEndMargin + v.mStartDelay) return;
            } else if (!(v.mpRequestResource == r.resource && v.mRequestNo == entry.getRequestNo() && !firstNote)) {
                return;
            }
        }
        ++count;
    }

    const u32 priority = e[20] > 127 ? 127 : e[20];
    const u32 steal = e[21] != 0 ? 1 : 0;
    const u32 limit = nSoundData::getU32(e + 24);
    for (u32 guard = 0; limit != 0 && count >= limit && guard < SE_VOICE_NUM; ++guard) {
        cSeVoice* victim = findSeVictim(filter, false);
        if (!victim) break;
        if (victim->mPriority > priority || (victim->mPriority == priority && steal == 0)) return;
        if (victim->mFlags & cVoice::FLAG_STARTED) {
            const auto* victimNote = static_cast<const rSoundBank::Entry*>(victim->mpNote);
            if (victimNote && (victimNote->getFlags() & 0x10))
                victim->mReleaseRequested = true;
            else
                victim->stop();
        } else {
            victim->mRequestState = cVoice::REQ_STOP;
        }
        --count;
    }

    cSeVoice* v = allocateSeVoice(priority, steal);
    if (!v) return;
    v->resetVoice();
    v->setReferences(r.resource, note->source);
    if (rSoundBank* bank = entry.getBank()) {
        bank->addRef();
        v->mpBank = bank;
    }
    v->mpNote = note;
    v->mBankSound = entry.getSoundNo();
    v->mBankVariation = static_cast<u16>(variation);
    v->mNoteWord = (v->mNoteWord & ~0xFu) | (noteKind & 0xF);
    v->mRequestNo = entry.getRequestNo();
    v->mOwner = r.owner;
    v->mLinkMode = entry.getLinkMode();
    for (u32 k = 0; k < 3; ++k) v->mLinkId[k] = entry.getLinkId(k);
    v->mPriority = priority;
    v->mStealMode = steal;
    v->mLinkLimit = limit;
    v->mEndMargin = nSoundData::getU32(e + 52);
    static const u32 kSeCategory[4] = {0, 2, 3, 4};
    v->mCategory = kSeCategory[entry.getCategory() & 3];
    v->mVolume = requestDecibel(entry.getVolume());
    v->mSendVolume = requestDecibel(nSoundData::getF32(e + 40));
    if (v->mSendVolume < 0.001f) v->mSendVolume = 0.0f;
    v->mLfeVolume = requestDecibel(nSoundData::getF32(e + 96));
    if (v->mSendVolume > VOLUME_MAX) v->mSendVolume = VOLUME_MAX;
    if (v->mLfeVolume > VOLUME_MAX) v->mLfeVolume = VOLUME_MAX;
    v->mPitch = entry.getPitch();
    v->mDirection = nSoundData::getS16(e + 32);
    v->mStartDelay = nSoundData::getU32(e + 48);
    v->mCurveA = entry.getCurveA();
    v->mCurveB = entry.getCurveB();
    v->mCurveC = entry.getCurveC();
    v->mDirectionalCurve = entry.getDirectionalCurve();
    v->mCenterPercent = nSoundData::getU32(e + 104);
    v->mOutputBus = entry.getOutputBus() < 0 ? -1 : entry.getOutputBus();
    v->mSendBus = entry.getSendBus() < 0 ? -1 : entry.getSendBus();
    v->mBusSelect = nSoundData::getU16(e + 112) & 7;
    if (v->mBusSelect >= 4) v->mBusSelect = 0;
    v->mSpreadRadius = nSoundData::getF32(e + 116);
    const f32 doppler = nSoundData::getF32(e + 120);
    v->mDopplerFactor = doppler > 0.0f ? (doppler > 40.0f ? 40.0f : doppler) : 0.0f;
    v->mpSpeakerSet = entry.getSpeakerSet();
    v->mChannels = noteKind != 0 ? 1 : info.channels;
    for (u32 j = 0; j < LISTENER_NUM; ++j) {
        v->mListenerGain[j] = 1.0f;
        v->mCurveAValue[j] = v->mCurveBValue[j] = v->mCurveCValue[j] = 1.0f;
    }
    v->mPositionMode = r.subcommand <= 2 ? r.subcommand : 0;
    if (v->mPositionMode == 0) {
        if (v->mDirection == -1) v->mDirection = 64;
    } else {
        v->mPosition = KzVector3(r.params.w[0].f, r.params.w[1].f, r.params.w[2].f, 0.0f);
        if (v->mPositionMode == 2) {
            v->mpFollowUnit = r.params.unit;
            v->mJointNo = r.params.w[4].i;
            if (!v->mpFollowUnit) v->mPositionMode = 1;
        }
    }

    catchUpParameters(v, false, r, batchBegin, current);
    const u32 played = entry.getKey() == 255 ? note->getRootNote() : entry.getKey();
    v->setupNotePitch(note, played);
    v->setupNote(entry.getVelocity() > 127 ? 127 : entry.getVelocity(), played);
    v->mCallback = r.callback;
    v->mCallbackUser = r.user;
    if (r.callback) r.callback(cVoiceHandle(v), r.user);
    v->mStartSerial = mStartSerial++;
    v->measure();
    v->mFlags |= cVoice::FLAG_CHANGED;
    v->mRequestState = cVoice::REQ_START;
}

sSound::cSeVoice* sSound::allocateSeVoice(u32 priority, u32 stealMode) {
    for (u32 i = 0; i < mSeVoiceNum; ++i)
        if (mpSeVoices[i].mLifeState == 0 && mpSeVoices[i].mRequestState == 0 && !mpSeVoices[i].mpRequestResource)
            return &mpSeVoices[i];
    for (u32 i = 0; i < mSeVoiceNum; ++i) {
        if (mpSeVoices[i].mRequestState == cVoice::REQ_STOP) {
            mpSeVoices[i].stop();
            return &mpSeVoices[i];
        }
    }
    cSeVoice* weakest = nullptr;
    for (u32 i = 0; i < mSeVoiceNum; ++i) {
        cSeVoice& v = mpSeVoices[i];
        if (!v.isActive()) continue;
        if (!weakest || v.mPriority < weakest->mPriority ||
            (v.mPriority == weakest->mPriority && v.mStartSerial < weakest->mStartSerial))
            weakest = &v;
    }
    if (!weakest || !(weakest->mPriority < priority || (weakest->mPriority == priority && stealMode == 1)))
        return nullptr;
    weakest->mRequestState = cVoice::REQ_STOP;
    weakest->stop();
    return weakest;
}

sSound::cStreamVoice* sSound::allocateStreamVoice(u32 priority, u32 stealMode) {
    for (u32 i = 0; i < mStreamVoiceNum; ++i)
        if (mpStreamVoices[i].mLifeState == 0 && mpStreamVoices[i].mRequestState == 0 &&
            !mpStreamVoices[i].mpRequestResource)
            return &mpStreamVoices[i];
    for (u32 i = 0; i < mStreamVoiceNum; ++i) {
        if (mpStreamVoices[i].mRequestState == cVoice::REQ_STOP) {
            mpStreamVoices[i].stop();
            waitStreamIdle(&mpStreamVoices[i]);
            return &mpStreamVoices[i];
        }
    }
    cStreamVoice* weakest = nullptr;
    for (u32 i = 0; i < mStreamVoiceNum; ++i) {
        cStreamVoice& v = mpStreamVoices[i];
        if (!v.isActive()) continue;
        if (!weakest || v.mPriority < weakest->mPriority ||
            (v.mPriority == weakest->mPriority && v.mStartSerial < weakest->mStartSerial))
            weakest = &v;
    }
    if (!weakest || !(weakest->mPriority < priority || (weakest->mPriority == priority && stealMode == 1)))
        return nullptr;
    weakest->mRequestState = cVoice::REQ_STOP;
    weakest->stop();
    waitStreamIdle(weakest);
    return weakest;
}

void sSound::handleStream(const Request& r, u32 batchBegin, u32 current) {
    const rSoundStreamRequest* res = r.resource && r.resource->isKindOf(rSoundStreamRequest::DTI)
                                         ? static_cast<const rSoundStreamRequest*>(r.resource)
                                         : nullptr;
    if (r.command == CMD_PLAY) {
        if (!res || r.requestNo < 0) return;
        bool ended = false;
        walkChain(res, true, r.requestNo, true, [&](s32 no) {
            if (ended) return;
            const rSoundStreamRequest::Request* entry = res->getRequest(static_cast<u32>(no));
            if (!entry) {
                ended = true;
                return;
            }
            const u8* e = entry->getBytes();
            const LinkFilter filter = requestStreamFilter(e, r.resource, r.owner);
            const u32 kind = entry->getKind();
            switch (kind) {
                case 1:
                case 5:
                case 10: startStreamVoice(r, entry, batchBegin, current); break;
                case 2: stopStreamByLink(filter, entry->getFadeTime(), false); break;
                case 3: pauseStreamByLink(filter); break;
                case 6:
                case 7:
                case 8:
                case 9: {
                    const f32 values[3] = {nSoundData::getF32(e + 36), nSoundData::getF32(e + 40),
                                           nSoundData::getF32(e + 100)};
                    fadeStreamByLink(filter, kind, entry->getFadeTime(), values);
                    break;
                }
                case 11: resumeStreamByLink(filter); break;
                default: ended = true; break;
            }
        });
        return;
    }
    walkChain(res, true, r.requestNo, r.links && res, [&](s32 no) {
        for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
            cStreamVoice& v = mpStreamVoices[i];
            if (!v.isActive() || !v.matchesRequest(r.resource, no, r.owner)) continue;
            switch (r.command) {
                case CMD_STOP:
                    if (r.subcommand == 0) v.mRequestState = cVoice::REQ_STOP;
                    break;
                case CMD_PAUSE:
                    if (v.mLifeState == cVoice::LIFE_PLAYING) v.mRequestState = cVoice::REQ_PAUSE;
                    v.mHold |= cVoice::HOLD_REQUEST;
                    break;
                case CMD_RESUME:
                    if (v.mLifeState == cVoice::LIFE_PAUSED || v.mLifeState == cVoice::LIFE_PAUSING) {
                        v.mRequestState = cVoice::REQ_RESUME;
                    } else if (v.mRequestState == cVoice::REQ_PREPARED) {
                        v.mRequestState = cVoice::REQ_START;
                        v.mStartFlags &= ~1u;
                    }
                    v.mHold &= ~cVoice::HOLD_REQUEST;
                    break;
                case CMD_PARAM: applyVoiceCommand(&v, r.subcommand, r.params); break;
                default: break;
            }
        }
    });
}

void sSound::startStreamVoice(const Request& r, const void* entryPtr, u32 batchBegin, u32 current) {
    const auto& entry = *static_cast<const rSoundStreamRequest::Request*>(entryPtr);
    rSoundStreamRequest::SourceRecord* record = entry.getSource();
    if (!record) return;
    const u8* e = entry.getBytes();
    const LinkFilter filter = requestStreamFilter(e, r.resource, r.owner);
    const u32 clock = getSoundClock();
    u32 count = 0;
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        const cStreamVoice& v = mpStreamVoices[i];
        if (!v.isActive() || !v.matchesLink(filter) || v.mStolen) continue;
        if (v.mEndMargin > 0) {
            if (!(v.mFlags & cVoice::FLAG_STARTED)) return;
            if (clock - v.mStartClock < v.mEndMargin + v.mStartDelay) return;
        }
        ++count;
    }
    const u32 priority = e[24] > 127 ? 127 : e[24];
    const u32 steal = e[25] != 0 ? 1 : 0;
    const u32 limit = nSoundData::getU32(e + 28);
    for (u32 guard = 0; limit != 0 && count >= limit && guard < STREAM_VOICE_NUM; ++guard) {
        cStreamVoice* victim = findStreamVictim(filter, false);
        if (!victim) break;
        if (victim->mPriority > priority || (victim->mPriority == priority && steal == 0)) return;
        const auto* victimEntry = static_cast<const rSoundStreamRequest::Request*>(victim->getEntry());
        const u32 stealFade = victimEntry ? nSoundData::getU32(victimEntry->getBytes() + 72) : 0;
        if (stealFade > 0) {
            victim->startFade(6, stealFade, 0.0f, 0.0f, 0.0f);
            victim->mStolen = true;
        } else {
            victim->mRequestState = cVoice::REQ_STOP;
        }
        --count;
    }

    cStreamVoice* v = allocateStreamVoice(priority, steal);
    if (!v) return;
    std::lock_guard<std::mutex> guard(v->mLock);
    v->resetVoice();
    v->setReferences(r.resource, nullptr);
    v->mpSourceRecord = record;
    v->mSourceType = entry.getSourceType();
    v->mChannels = record->channelCount;
    v->mRequestNo = entry.getRequestNo();
    v->mOwner = r.owner;
    v->mLinkMode = e[16];
    for (u32 k = 0; k < 3; ++k) v->mLinkId[k] = nSoundData::getS16(e + 18 + 2 * k);
    v->mPriority = priority;
    v->mStealMode = steal;
    v->mLinkLimit = limit;
    v->mEndMargin = nSoundData::getU32(e + 52);
    v->mCategory = entry.getCategory();
    v->mVolume = requestDecibel(nSoundData::getF32(e + 36));
    v->mSendVolume = requestDecibel(nSoundData::getF32(e + 40));
    if (v->mSendVolume < 0.001f) v->mSendVolume = 0.0f;
    v->mLfeVolume = requestDecibel(nSoundData::getF32(e + 100));
    if (v->mSendVolume > VOLUME_MAX) v->mSendVolume = VOLUME_MAX;
    if (v->mLfeVolume > VOLUME_MAX) v->mLfeVolume = VOLUME_MAX;
    v->mPitch = nSoundData::getS32(e + 44);
    v->mDirection = nSoundData::getS16(e + 34);
    v->mCurveA = nSoundData::getS32(e + 56);
    v->mCurveB = nSoundData::getS32(e + 60);
    v->mDirectionalCurve = nSoundData::getS32(e + 64);
    v->mCenterPercent = nSoundData::getU32(e + 104);
    v->mCurveC = nSoundData::getS32(e + 108);
    const s16 out = nSoundData::getS16(e + 112);
    const s16 send = nSoundData::getS16(e + 114);
    v->mOutputBus = out >= 0 && out <= 3 ? out : -1;
    v->mSendBus = send >= 0 && send <= 3 ? send : -1;
    v->mBusSelect = nSoundData::getU16(e + 116) & 7;
    if (v->mBusSelect >= 4) v->mBusSelect = 0;
    v->mSpreadRadius = nSoundData::getF32(e + 120);
    const f32 doppler = nSoundData::getF32(e + 124);
    v->mDopplerFactor = doppler > 0.0f ? (doppler > 40.0f ? 40.0f : doppler) : 0.0f;
    v->mpSpeakerSet = entry.getSpeakerSet();
    for (u32 j = 0; j < LISTENER_NUM; ++j) {
        v->mListenerGain[j] = 1.0f;
        v->mCurveAValue[j] = v->mCurveBValue[j] = v->mCurveCValue[j] = 1.0f;
    }
    v->mPositionMode = r.subcommand <= 2 ? r.subcommand : 0;
    if (v->mPositionMode == 0) {
        if (v->mDirection == -1) v->mDirection = 64;
    } else {
        v->mPosition = KzVector3(r.params.w[0].f, r.params.w[1].f, r.params.w[2].f, 0.0f);
        if (v->mPositionMode == 2) {
            v->mpFollowUnit = r.params.unit;
            v->mJointNo = r.params.w[4].i;
            if (!v->mpFollowUnit) v->mPositionMode = 1;
        }
    }
    v->mStartPending = true;
    catchUpParameters(v, true, r, batchBegin, current);
    v->mCallback = r.callback;
    v->mCallbackUser = r.user;
    if (r.callback) r.callback(cVoiceHandle(v), r.user);
    v->mStartSerial = mStartSerial++;
    v->measure();
    v->mFlags |= cVoice::FLAG_CHANGED;
    const u32 kind = entry.getKind();
    if (kind == 10) {
        v->mStartDelay = 0;
        v->mStartFlags |= 1;
        v->mHold |= cVoice::HOLD_REQUEST;
        v->mRequestState = cVoice::REQ_PREPARED;
    } else {
        v->mStartDelay = nSoundData::getU32(e + 48);
        v->mRequestState = cVoice::REQ_START;
        if (entry.getFadeTime() > 0) v->startFade(5, entry.getFadeTime(), v->mVolume, v->mSendVolume, v->mLfeVolume);
    }
}
