#include "engine/network/nNetworkVoiceChat.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network/nNetworkCallback.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "platform/store/Store.h"

KZ_DTI_DEFINE_NAMED(nNetwork::VoiceChat, "nNetwork::VoiceChat", KzObject, 0, 0, true);

namespace nNetwork {

namespace {
// The program installs it once, before any voice chat runs.
VoiceChat::PcmOutput* gPcmOutput = nullptr;

s16 clampSample(s32 v) { return static_cast<s16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
}  // namespace

void VoiceChat::setPcmOutput(PcmOutput* output) { gPcmOutput = output; }
VoiceChat::PcmOutput* VoiceChat::getPcmOutput() { return gPcmOutput; }

// ---- the talker ----

void VoiceChat::Talker::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::group("Talker"));
    list->add(P::event<&Talker::init>("Init", this));
    list->add(P::event<&Talker::final>("Final", this));
    list->add(P::event<&Talker::loopback>("Loopback", this));
    list->add(P::field("mTask", 0, this, &mTask));
    list->add(P::field("mInit", 0, this, &mInit));
    list->add(P::field("mLoopback", 0, this, &mLoopback));
    list->add(P::field("mDst", 0, this, &mDst));
    list->add(P::field("mUpdateTime", 0, this, &mUpdateTime));
    list->add(P::groupEnd());
}

void VoiceChat::Talker::init() {
    mInit = true;
    mLoopback = false;
    mTask |= TASK_RESTART;
}

void VoiceChat::Talker::final() {
    mInit = false;
    mLoopback = false;
    mTask |= TASK_RESTART;
}

void VoiceChat::Talker::loopback() {
    mInit = false;
    mLoopback = true;
    mTask |= TASK_RESTART;
}

// ---- the voice chat ----

VoiceChat::VoiceChat() { mReceiver.set(this, &VoiceChat::receive); }

VoiceChat::~VoiceChat() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mInit) {
        stopRecording();
        mTalker.mTask = 0;
        unregisterReceiver();
        if (mPlaying) {
            if (gPcmOutput) gPcmOutput->stopPcm(PCM_OWNER);
            mPlaying = false;
        }
    }
}

void VoiceChat::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mInit", 0, this, &mInit));
    list->add(P::field("mAutoAdd", 0, this, &mAutoAdd));
    list->add(P::objectField("mTalker", 0, this, &mTalker, &KzObject::DTI));
    list->add(P::accessor<P::TYPE_F32, &VoiceChat::getSpeakerVolume, &VoiceChat::setSpeakerVolume>("SpeakerVolume", 0,
                                                                                                   this));
}

void VoiceChat::start() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mInit) return;
    clearMixer();
    mInit = true;
}

void VoiceChat::setSession(Session* session) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (session == mpSession) return;
    unregisterReceiver();
    mpSession = session;
}

void VoiceChat::registerReceiver() {
    Callback* callback = mpSession ? mpSession->getCallback() : nullptr;
    if (!callback || mpRegistered == callback) return;
    unregisterReceiver();
    callback->registerEntry(CHANNEL, &mReceiver, false, mRouteMode);
    mpRegistered = callback;
}

void VoiceChat::unregisterReceiver() {
    if (mpRegistered && mpRegistered->getEntry(CHANNEL).mpTarget == &mReceiver) mpRegistered->unregisterEntry(CHANNEL);
    mpRegistered = nullptr;
}

SessionDatabase* VoiceChat::database() const { return mpSession ? mpSession->getDatabase() : nullptr; }

bool VoiceChat::ownMemberValid() const {
    SessionDatabase* data = database();
    return data && data->getSelfIndex() >= 0 && data->isMemberValid(static_cast<u32>(data->getSelfIndex()));
}

void VoiceChat::setSpeakerVolume(f32 volume) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mSpeakerVolume = volume;
    if (mPlaying && gPcmOutput) gPcmOutput->setPcmVolume(PCM_OWNER, volume);
}

bool VoiceChat::addTalker(u32 member) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    SessionDatabase* data = database();
    if (!mInit || member >= MEMBER_MAX || !ownMemberValid() || !data->isMemberValid(member)) return false;
    Member& m = data->getMember(member);
    if (mTalkerId[member] != m.Id) {
        if (mTalkerId[member] != 0) removeTalker(member);
        mTalkerId[member] = m.Id;
        m.setFlag(Member::FLAG_VOICE, true);
    }
    return true;
}

void VoiceChat::removeTalker(u32 member) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mInit || member >= MEMBER_MAX || mTalkerId[member] == 0) return;
    mWritePosition[member] = 0;
    if (SessionDatabase* data = database()) {
        Member& m = data->getMember(member);
        if (m.Id == mTalkerId[member]) {
            m.setFlag(Member::FLAG_VOICE, false);
            m.setFlag(Member::FLAG_TALKING, false);
        }
    }
    mTalkerId[member] = 0;
}

void VoiceChat::update() {
    if (!mInit) return;
    if (mpSession) registerReceiver();
    SessionDatabase* data = database();
    const bool own = ownMemberValid();
    for (u32 i = 0; i < MEMBER_MAX; ++i) {
        if (!data || !own || (mTalkerId[i] != 0 && mTalkerId[i] != data->getMember(i).Id)) removeTalker(i);
    }
    tick();
}

void VoiceChat::tick() {
    Talker& t = mTalker;
    const u64 now = KzNetClock::currentTime();
    const bool due = now > t.mUpdateTime;
    if (due) {
        t.mUpdateTime += TICK_MS;
        if (t.mUpdateTime < now) t.mUpdateTime = now;
    }
    // The stream: stopped once its queue no longer drains or nothing is
    // wanted; opened with 200 ms of silence ahead when something is.
    if (mPlaying) {
        if (!gPcmOutput || !gPcmOutput->isPcmQueueBelow(PCM_OWNER, 8) || t.mTask == 0) {
            if (gPcmOutput) gPcmOutput->stopPcm(PCM_OWNER);
            mPlaying = false;
        }
    } else if (t.mTask != 0) {
        if (gPcmOutput) {
            static const u8 kSilence[4410] = {};
            gPcmOutput->openPcm(PCM_OWNER, 16);
            gPcmOutput->setPcmChannels(PCM_OWNER, 2);
            gPcmOutput->setPcmVolume(PCM_OWNER, mSpeakerVolume);
            gPcmOutput->writePcm(PCM_OWNER, kSilence, sizeof(kSilence));
            gPcmOutput->writePcm(PCM_OWNER, kSilence, sizeof(kSilence));
            gPcmOutput->startPcm(PCM_OWNER);
        }
        mNextFeed = now;
        mPlaying = true;
    }
    if (due && t.mTask != 0) {
        captureAndSend();
        feed();
    }
    if (t.mTask & Talker::TASK_RESTART) {
        stopRecording();
        t.mTask = 0;
    }
    ISteamUser* user = SteamUser();
    if (t.mInit && !(t.mTask & Talker::TASK_SEND)) {
        if (user) user->StartVoiceRecording();
        t.mTask |= Talker::TASK_SEND;
    }
    if (t.mLoopback && !(t.mTask & Talker::TASK_LOOPBACK)) {
        if (user) user->StartVoiceRecording();
        t.mTask |= Talker::TASK_LOOPBACK;
    }
}

void VoiceChat::stopRecording() {
    if (!(mTalker.mTask & (Talker::TASK_SEND | Talker::TASK_LOOPBACK))) return;
    if (ISteamUser* user = SteamUser()) user->StopVoiceRecording();
    clearMixer();
}

void VoiceChat::clearMixer() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (u32& p : mWritePosition) p = 0;
    std::memset(mSum, 0, sizeof(mSum));
    mHistory = 0;
    mPhase = 100;
    mPrevious = mCurrent = 0;
}

void VoiceChat::captureAndSend() {
    ISteamUser* user = SteamUser();
    if (!user) return;
    u32 available = 0;
    if (user->GetAvailableVoice(&available) != k_EVoiceResultOK || available == 0) return;
    u8 buffer[VOICE_BUFFER];
    u32 written = 0;
    if (user->GetVoice(buffer, sizeof(buffer), &written) != k_EVoiceResultOK || written == 0) return;
    if (mTalker.mInit) {
        if (SessionDatabase* data = database(); data && ownMemberValid())
            data->getMember(static_cast<u32>(data->getSelfIndex())).setTalking(true);
        send(buffer, written, mTalker.mDst);
    }
    if (mTalker.mLoopback) decodeAndMix(0, buffer, written);
}

void VoiceChat::send(const void* data, u32 size, s32 target) {
    SessionDatabase* database = this->database();
    if (!database) return;
    u32 flags = static_cast<u32>(mSendFlags);
    if (mRouteMode) {
        if (target < 0 || target >= static_cast<s32>(MEMBER_MAX) || !database->isMemberValid(static_cast<u32>(target))) return;
        target = database->getMember(static_cast<u32>(target)).RouteIndex;
        flags |= 0x60;
    } else {
        target |= mRestrictCheck ? 0x30040 : 0x10040;
        flags |= 0x40;
    }
    flags |= static_cast<u32>(mExtraSendFlags);
    mpSession->send(CHANNEL, target, flags, data, size);
}

void VoiceChat::receive(s32 sender, const void* data, u32 size) {
    SessionDatabase* database = this->database();
    if (!database || !ownMemberValid()) return;
    s32 slot = sender;
    if (mRouteMode) {
        // A route index names a member only within the 16 routes.
        if (sender < 0 || sender >= static_cast<s32>(MEMBER_MAX)) return;
        slot = -1;
        for (u32 i = 0; i < MEMBER_MAX && slot < 0; ++i)
            if (database->isMemberValid(i) && database->getMember(i).RouteIndex == sender) slot = static_cast<s32>(i);
    }
    if (slot < 0 || slot >= static_cast<s32>(MEMBER_MAX)) return;
    const u32 member = static_cast<u32>(slot);
    if (!database->isMemberValid(member)) return;
    Member& m = database->getMember(member);
    if (m.getFlag(Member::FLAG_MUTE) || (mRestrictCheck && m.getFlag(Member::FLAG_RESTRICT))) return;
    const bool registered = mTalkerId[member] != 0 && mTalkerId[member] == m.Id;
    if (!registered && !(mAutoAdd && addTalker(member))) return;
    decodeAndMix(member, data, size);
}

void VoiceChat::decodeAndMix(u32 member, const void* data, u32 size) {
    ISteamUser* user = SteamUser();
    if (!user || member >= MEMBER_MAX || !data) return;
    s16 samples[DECODE_BUFFER / 2];
    u32 written = 0;
    if (user->DecompressVoice(data, size, samples, DECODE_BUFFER, &written, MIX_SAMPLES) != k_EVoiceResultOK ||
        written == 0)
        return;
    if (SessionDatabase* database = this->database(); database && database->isMemberValid(member))
        database->getMember(member).setTalking(true);
    u32 n = written / 2;
    u32& position = mWritePosition[member];
    if (position >= MIX_SAMPLES) return;
    if (n > MIX_SAMPLES - position) n = MIX_SAMPLES - position;
    for (u32 i = 0; i < n; ++i) mSum[position + i] += samples[i];
    position += n;
}

u32 VoiceChat::mixAndResample(s16* out) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    s16 taken[FEED_SAMPLES];
    for (u32 i = 0; i < FEED_SAMPLES; ++i) taken[i] = clampSample(mSum[i]);
    for (u32& p : mWritePosition) p = p > FEED_SAMPLES ? p - FEED_SAMPLES : 0;
    std::memmove(mSum, mSum + FEED_SAMPLES, (MIX_SAMPLES - FEED_SAMPLES) * sizeof(s32));
    std::memset(mSum + (MIX_SAMPLES - FEED_SAMPLES), 0, FEED_SAMPLES * sizeof(s32));
    // Linear interpolation between the last two input samples: the phase
    // runs from 100 (the earlier) towards 200 (the later) in steps of 23.
    u32 frames = 0;
    for (u32 i = 0; i < FEED_SAMPLES; ++i) {
        mPrevious = mCurrent;
        mCurrent = taken[i];
        if (mHistory < 2) ++mHistory;
        if (mHistory < 2) continue;
        while (mPhase < 200 && frames < FEED_FRAMES_MAX) {
            const s32 value = mPrevious + (mCurrent - mPrevious) * static_cast<s32>(mPhase - 100) / 100;
            out[2 * frames] = out[2 * frames + 1] = clampSample(value);
            ++frames;
            mPhase += PHASE_STEP;
        }
        mPhase -= 100;
    }
    return frames;
}

void VoiceChat::feed() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mPlaying || KzNetClock::currentTime() < mNextFeed) return;
    mNextFeed += FEED_MS;
    const u32 frames = mixAndResample(mFeed);
    if (gPcmOutput && frames) gPcmOutput->writePcm(PCM_OWNER, mFeed, frames * 4);
}

}  // namespace nNetwork
