// Voice selection: look-ups by request, victims of a link limit, and the
// operations that act on every voice sharing a link with an entry.
#include <cmath>

#include "engine/sound/SoundDataBytes.h"
#include "engine/sound/SoundSourceAccess.h"
#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundVoice.h"

namespace {

f32 selectDecibel(f32 db) { return db <= -96.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

template <class V>
V* selectVictim(V* voices, u32 count, const sSound::LinkFilter& filter, bool includeLeaving, bool (*leaving)(const V&)) {
    V* best = nullptr;
    for (u32 i = 0; i < count; ++i) {
        V& v = voices[i];
        if (!v.isActive() || !v.matchesLink(filter)) continue;
        if (!includeLeaving && leaving(v)) continue;
        if (!best || v.mPriority < best->mPriority ||
            (v.mPriority == best->mPriority && v.mStartSerial < best->mStartSerial))
            best = &v;
    }
    return best;
}

}  // namespace

u32 sSound::findSeRequest(const cResource* res, s32 no, intptr_t owner) const {
    if (!res && no == -1 && owner == -1) return 0;
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
        const cSeVoice& v = mpSeVoices[i];
        if (v.isActive() && v.matchesRequest(res, no, owner)) return v.mLifeState;
    }
    return 0;
}

u32 sSound::findRequest(const cResource* res, s32 no, intptr_t owner) const {
    if (!res && no == -1 && owner == -1) return 0;
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        const cStreamVoice& v = mpStreamVoices[i];
        if (v.isActive() && v.matchesRequest(res, no, owner)) return v.mLifeState;
    }
    return 0;
}

sSound::cStreamVoice* sSound::findNewestStream(const cResource* res, s32 no, intptr_t owner) const {
    cStreamVoice* newest = nullptr;
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& v = mpStreamVoices[i];
        if (!v.isActive() || !v.matchesRequest(res, no, owner)) continue;
        if (!newest || v.mStartSerial > newest->mStartSerial) newest = &v;
    }
    return newest;
}

bool sSound::isSeRequestLooping(const rSoundRequest* res, s32 no) const {
    if (!res || no < 0) return false;
    const rSoundRequest::Entry* entry = res->getEntry(static_cast<u32>(no));
    const rSoundBank* bank = entry ? entry->getBank() : nullptr;
    const rSoundBank::Sound* sound = bank ? bank->findSound(entry->getSoundNo()) : nullptr;
    if (!sound || sound->getEntryCount() == 0) return false;
    const rSoundBank::Entry* first = bank->getEntry(sound->firstEntry);
    cSoundSourceAccess* access = cSoundSourceAccess::get();
    SoundSourceInfo info;
    if (!first || !first->source || !access || !access->describe(first->source, &info)) return false;
    return info.loops();
}

bool sSound::isStreamRequestLooping(const rSoundStreamRequest* res, s32 no) const {
    if (!res || no < 0) return false;
    const rSoundStreamRequest::Request* entry = res->getRequest(static_cast<u32>(no));
    rSoundStreamRequest::SourceRecord* record = entry ? entry->getSource() : nullptr;
    cSoundSourceAccess* access = cSoundSourceAccess::get();
    SoundSourceInfo info;
    if (!record || !record->source || !access || !access->describe(record->source, &info) || !info.ready)
        return false;
    return info.loops();
}

s32 sSound::getSeUserParameter(const rSoundRequest* res, s32 no, u32 index) const {
    if (!res || no < 0 || index > 15) return 0;
    const rSoundRequest::Entry* e = res->getEntry(static_cast<u32>(no));
    return e ? soundUserParameter(e->getBytes() + 68, e->getBytes() + 72, e->getBytes() + 76, index) : 0;
}

s32 sSound::getStreamUserParameter(const rSoundStreamRequest* res, s32 no, u32 index) const {
    if (!res || no < 0 || index > 15) return 0;
    const rSoundStreamRequest::Request* r = res->getRequest(static_cast<u32>(no));
    return r ? soundUserParameter(r->getBytes() + 76, r->getBytes() + 80, r->getBytes() + 84, index) : 0;
}

sSound::cSeVoice* sSound::findSeVictim(const LinkFilter& filter, bool includeLeaving) const {
    return selectVictim<cSeVoice>(mpSeVoices.get(), SE_VOICE_NUM, filter, includeLeaving,
                                  [](const cSeVoice& v) { return v.isLeaving(); });
}

sSound::cStreamVoice* sSound::findStreamVictim(const LinkFilter& filter, bool includeLeaving) const {
    return selectVictim<cStreamVoice>(mpStreamVoices.get(), STREAM_VOICE_NUM, filter, includeLeaving,
                                      [](const cStreamVoice& v) { return v.mStolen; });
}

void sSound::stopSeByLink(const LinkFilter& filter, u32 mode) {
    if (mode > 1) return;
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
        cSeVoice& v = mpSeVoices[i];
        if (!v.isActive() || !v.matchesLink(filter)) continue;
        if (mode == 1 && v.mRelease > 0 && (v.mFlags & cVoice::FLAG_STARTED))
            v.releaseNote();
        else
            v.mRequestState = cVoice::REQ_STOP;
    }
}

void sSound::stopStreamByLink(const LinkFilter& filter, u32 fadeTime, bool leave) {
    if (leave) return;
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& v = mpStreamVoices[i];
        if (!v.isActive() || !v.matchesLink(filter)) continue;
        if (fadeTime > 0)
            v.startFade(6, fadeTime, 0.0f, 0.0f, 0.0f);
        else
            v.mRequestState = cVoice::REQ_STOP;
    }
}

void sSound::pauseStreamByLink(const LinkFilter& filter) {
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& v = mpStreamVoices[i];
        if (!v.isActive() || !v.matchesLink(filter)) continue;
        if (v.mLifeState == cVoice::LIFE_PLAYING) v.mRequestState = cVoice::REQ_PAUSE;
        v.mStartFlags |= 1;
    }
}

void sSound::resumeStreamByLink(const LinkFilter& filter) {
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& v = mpStreamVoices[i];
        if (!v.isActive() || !v.matchesLink(filter)) continue;
        if (v.mLifeState == cVoice::LIFE_PAUSED || v.mLifeState == cVoice::LIFE_PAUSING)
            v.mRequestState = cVoice::REQ_RESUME;
        else if (v.mRequestState == cVoice::REQ_PREPARED)
            v.mRequestState = cVoice::REQ_START;
        v.mStartFlags &= ~1u;
        const auto* entry = static_cast<const rSoundStreamRequest::Request*>(v.getEntry());
        if (v.mStartPending && entry && entry->getFadeTime() > 0)
            v.startFade(5, entry->getFadeTime(), v.mVolume, v.mSendVolume, v.mLfeVolume);
    }
}

void sSound::fadeStreamByLink(const LinkFilter& filter, u32 type, u32 time, const f32 values[3]) {
    f32 v3[3];
    for (u32 k = 0; k < 3; ++k) v3[k] = type == 9 ? values[k] : selectDecibel(values[k]);
    for (u32 i = 0; i < STREAM_VOICE_NUM; ++i) {
        cStreamVoice& v = mpStreamVoices[i];
        if (!v.isActive() || !v.matchesLink(filter)) continue;
        v.startFade(type, time, v3[0], v3[1], v3[2]);
    }
}

void sSound::cutOffNotes(const cSeVoice* starting) {
    if (!starting || !starting->mpBank || !starting->mpNote) return;
    const auto* note = static_cast<const rSoundBank::Entry*>(starting->mpNote);
    const u16 group = note->getGroupNumber() & 0xFFF;
    // Notes of one group of the same bank sound cut each other off.
    if (group == 0) return;
    for (u32 i = 0; i < SE_VOICE_NUM; ++i) {
        cSeVoice& v = mpSeVoices[i];
        if (&v == starting || !(v.mFlags & cVoice::FLAG_STARTED) || v.mLifeState != cVoice::LIFE_PLAYING) continue;
        if (v.mpBank != starting->mpBank || v.mBankSound != starting->mBankSound || !v.mpNote) continue;
        const auto* other = static_cast<const rSoundBank::Entry*>(v.mpNote);
        if ((other->getGroupNumber() & 0xFFF) == group) v.releaseNote();
    }
}
