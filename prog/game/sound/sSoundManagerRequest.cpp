// Request operations: core, scene and motion sound effects, event and
// episode voices, the two enemy voice channels, pause, audibility and the
// occlusion callback.
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundVoice.h"
#include "engine/unit/uCoord.h"
#include "prog/game/sound/GameSoundTables.h"
#include "prog/game/sound/cGameSoundOutput.h"
#include "prog/game/sound/sSoundManager.h"

namespace {

sSoundManager::OcclusionQuery gSoundOcclusionQuery = nullptr;

s32 eventVoiceNumber(u32 index) { return index < game_sound::EVENT_VOICE_NUM ? game_sound::eventVoiceRequest(index) : -1; }

u32 streamEntryWord(const rSoundStreamRequest* bank, s32 no, u32 offset) {
    if (!bank || no < 0) return 0;
    const rSoundStreamRequest::Request* entry = bank->getRequest(static_cast<u32>(no));
    if (!entry) return 0;
    const u8* b = entry->getBytes() + offset;
    return static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
           static_cast<u32>(b[3]) << 24;
}

}  // namespace

void sSoundManager::setOcclusionQuery(OcclusionQuery query) { gSoundOcclusionQuery = query; }

// ---- core and scene sound effects ------------------------------------------------

void sSoundManager::playSe(u32 index, intptr_t owner) {
    const s32 no = game_sound::seRequest(index);
    if (!mpCoreSeBank || no < 0) return;
    cGameSoundOutput::get().requestSe(mpCoreSeBank, no, owner, nullptr);
}

void sSoundManager::stopSe(u32 index) {
    const s32 no = game_sound::seRequest(index);
    if (!mpCoreSeBank || no < 0) return;
    cGameSoundOutput::get().stopSe(mpCoreSeBank, no, -1, false);
}

void sSoundManager::playSceneSe(s32 no, intptr_t owner) {
    if (mpSceneSeBank) cGameSoundOutput::get().requestSe(mpSceneSeBank, no, owner, nullptr);
}

void sSoundManager::playSceneSeAt(s32 no, intptr_t owner, const KzVector3& position) {
    if (mpSceneSeBank) cGameSoundOutput::get().requestSePos(mpSceneSeBank, no, owner, position, nullptr);
}

void sSoundManager::playSceneSeOnJoint(s32 no, intptr_t owner, uCoord* unit, s32 joint) {
    if (mpSceneSeBank) cGameSoundOutput::get().requestSeJoint(mpSceneSeBank, no, owner, unit, joint, nullptr);
}

void sSoundManager::stopSceneSe(s32 no) {
    if (mpSceneSeBank) cGameSoundOutput::get().stopSe(mpSceneSeBank, no, -1, false);
}

// ---- motion sound effects --------------------------------------------------------

rSoundRequest* sSoundManager::findMotionBank(u32 mask) const {
    for (u32 n = 0; n < MOTION_BANK_NUM; ++n)
        if (mask == 1u << n) return mpMotionSeBank[n];
    return nullptr;
}

void sSoundManager::playMotionSeAt(u32 mask, s32 no, intptr_t owner, const KzVector3& position) {
    if (!sSound::getInstance()) return;
    rSoundRequest* bank = findMotionBank(mask);
    if (!bank || !isAudible(bank, no, position)) return;
    cGameSoundOutput::get().requestSePos(bank, no, owner, position, nullptr);
}

bool sSoundManager::isAudible(const rSoundRequest* bank, s32 no, const KzVector3& position) const {
    if (!bank || no < 0) return false;
    const rSoundRequest::Entry* entry = bank->getEntry(static_cast<u32>(no));
    if (!entry) return false;
    const u8* b = entry->getBytes();
    // User parameter 0 (always audible): the low four bits of the user word.
    if (b[68] & 0xF) return true;
    if (!mpCurveSet) return true;
    const s32 curve = entry->getCurveA();
    if (curve < 0) return true;
    const f32 d = (position - cGameSoundOutput::get().getListenerPosition()).length();
    return mpCurveSet->getGain(static_cast<u32>(curve), d, 0) > 0.0f;
}

bool sSoundManager::isAudibleOnJoint(const rSoundRequest* bank, s32 no, uCoord* unit, s32 joint) const {
    if (!unit) return false;
    KzVector3 at = unit->mPos;
    if (joint >= 0) {
        if (const KzMatrix* m = unit->getJointMatrix(joint)) at = KzVector3(m->m[3][0], m->m[3][1], m->m[3][2], 0.0f);
    }
    return isAudible(bank, no, at);
}

f32 sSoundManager::curveValueAt(const KzVector3& offset, u32 entry) const {
    if (!mpCurveSet) return 1.0f;
    return mpCurveSet->getGain(entry, offset.length(), 0);
}

// ---- event voices ----------------------------------------------------------------

void sSoundManager::playEventVoice(u32 index) {
    const s32 no = eventVoiceNumber(index);
    if (mpEventVoiceBank && no >= 0) cGameSoundOutput::get().requestStream(mpEventVoiceBank, no, selfOwner());
}

void sSoundManager::playEventVoiceAt(u32 index, const KzVector3& position) {
    const s32 no = eventVoiceNumber(index);
    if (mpEventVoiceBank && no >= 0)
        cGameSoundOutput::get().requestStreamPos(mpEventVoiceBank, no, selfOwner(), position);
}

void sSoundManager::playEventVoiceOnJoint(u32 index, uCoord* unit, s32 joint) {
    const s32 no = eventVoiceNumber(index);
    if (mpEventVoiceBank && no >= 0)
        cGameSoundOutput::get().requestStreamJoint(mpEventVoiceBank, no, selfOwner(), unit, joint);
}

void sSoundManager::stopEventVoices() {
    if (mpEventVoiceBank) cGameSoundOutput::get().stopStream(mpEventVoiceBank, -1, selfOwner(), false);
}

void sSoundManager::stopEventVoicesNow() {
    if (mpEventVoiceBank) cGameSoundOutput::get().stopStreamNow(mpEventVoiceBank, -1, selfOwner(), false);
}

void sSoundManager::stopEventVoice(u32 index) {
    const s32 no = eventVoiceNumber(index);
    if (mpEventVoiceBank && no >= 0) cGameSoundOutput::get().stopStream(mpEventVoiceBank, no, selfOwner(), false);
}

void sSoundManager::pauseEventVoices() {
    if (mpEventVoiceBank) cGameSoundOutput::get().pauseStream(mpEventVoiceBank, -1, selfOwner(), false);
}

void sSoundManager::resumeEventVoices() {
    if (mpEventVoiceBank) cGameSoundOutput::get().resumeStream(mpEventVoiceBank, -1, selfOwner(), false);
}

void sSoundManager::pauseEventVoice(u32 index) {
    const s32 no = eventVoiceNumber(index);
    if (mpEventVoiceBank && no >= 0) cGameSoundOutput::get().pauseStream(mpEventVoiceBank, no, selfOwner(), false);
}

void sSoundManager::resumeEventVoice(u32 index) {
    const s32 no = eventVoiceNumber(index);
    if (mpEventVoiceBank && no >= 0) cGameSoundOutput::get().resumeStream(mpEventVoiceBank, no, selfOwner(), false);
}

u32 sSoundManager::getEventVoiceStatus(u32 index) {
    const s32 no = eventVoiceNumber(index);
    if (!mpEventVoiceBank || no < 0) return 0;
    return cGameSoundOutput::get().findRequest(mpEventVoiceBank, no, selfOwner());
}

u32 sSoundManager::getEventVoiceStartMode(u32 index) const {
    return streamEntryWord(mpEventVoiceBank, eventVoiceNumber(index), 8);
}

void sSoundManager::setEventVoiceVolumeFactor(u32 index, f32 factor) {
    const s32 no = eventVoiceNumber(index);
    if (mpEventVoiceBank && no >= 0) cGameSoundOutput::get().setStreamVolumeFactor(mpEventVoiceBank, no, -1, factor);
}

u32 sSoundManager::findEventVoiceIndex(const char* text) { return game_sound::findEventName(text); }

// ---- episode voices --------------------------------------------------------------

void sSoundManager::playEpisodeVoice(s32 no) {
    if (mpEpisodeVoiceBank) cGameSoundOutput::get().requestStream(mpEpisodeVoiceBank, no, selfOwner());
}

void sSoundManager::playEpisodeVoiceAt(s32 no, const KzVector3& position) {
    if (mpEpisodeVoiceBank) cGameSoundOutput::get().requestStreamPos(mpEpisodeVoiceBank, no, selfOwner(), position);
}

void sSoundManager::playEpisodeVoiceOnJoint(s32 no, uCoord* unit, s32 joint) {
    if (mpEpisodeVoiceBank)
        cGameSoundOutput::get().requestStreamJoint(mpEpisodeVoiceBank, no, selfOwner(), unit, joint);
}

void sSoundManager::stopEpisodeVoices() {
    if (mpEpisodeVoiceBank) cGameSoundOutput::get().stopStream(mpEpisodeVoiceBank, -1, selfOwner(), false);
}

u32 sSoundManager::getEpisodeVoiceStatus(s32 no) {
    return mpEpisodeVoiceBank ? cGameSoundOutput::get().findRequest(mpEpisodeVoiceBank, no, selfOwner()) : 0;
}

u32 sSoundManager::getEpisodeVoiceCategory(s32 no) const { return streamEntryWord(mpEpisodeVoiceBank, no, 4); }

bool sSoundManager::isEpisodeVoiceLooping(s32 no) {
    return mpEpisodeVoiceBank && cGameSoundOutput::get().isStreamRequestLooping(mpEpisodeVoiceBank, no);
}

// ---- enemy voices ----------------------------------------------------------------

void sSoundManager::playEnemyVoiceImpl(u32 channel, s32 no, u32 priority, const KzVector3* position) {
    if (channel >= 2 || !mpEnemyVoiceBank[channel]) return;
    cGameSoundOutput& out = cGameSoundOutput::get();
    rSoundStreamRequest* bank = mpEnemyVoiceBank[channel];
    if (mEnemyVoiceRequest[channel] != -1) {
        // A lower priority number wins; an equal one keeps what plays.
        if (mEnemyVoicePriority[channel] <= priority) return;
        out.stopStream(bank, mEnemyVoiceRequest[channel], selfOwner(), false);
    }
    if (position)
        out.requestStreamPos(bank, no, selfOwner(), *position);
    else
        out.requestStream(bank, no, selfOwner());
    mEnemyVoiceRequest[channel] = no;
    mEnemyVoicePriority[channel] = priority;
    mEnemyVoiceStarted[channel] = false;
}

void sSoundManager::stopEnemyVoice(u32 channel) {
    if (channel >= 2 || mEnemyVoiceRequest[channel] == -1) return;
    if (mpEnemyVoiceBank[channel])
        cGameSoundOutput::get().stopStream(mpEnemyVoiceBank[channel], mEnemyVoiceRequest[channel], selfOwner(), false);
    mEnemyVoiceRequest[channel] = -1;
    mEnemyVoicePriority[channel] = 100;
    mEnemyVoiceStarted[channel] = false;
}

void sSoundManager::enemyVoiceStep() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    for (u32 c = 0; c < 2; ++c) {
        if (!mpEnemyVoiceBank[c] || mEnemyVoiceRequest[c] == -1) continue;
        const u32 s = out.findRequest(mpEnemyVoiceBank[c], mEnemyVoiceRequest[c], selfOwner());
        if (mEnemyVoiceStarted[c]) {
            if (s == 0) {
                mEnemyVoiceRequest[c] = -1;
                mEnemyVoicePriority[c] = 100;
                mEnemyVoiceStarted[c] = false;
            }
        } else if (s == 1) {
            mEnemyVoiceStarted[c] = true;
        }
    }
}

// ---- pause and occlusion ---------------------------------------------------------

void sSoundManager::pauseAll() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    out.pauseSe(nullptr, -1, -1, false);
    if (mpEpisodeVoiceBank) out.pauseStream(mpEpisodeVoiceBank, -1, -1, false);
    if (mpEventVoiceBank) out.pauseStream(mpEventVoiceBank, -1, -1, false);
}

void sSoundManager::resumeAll() {
    cGameSoundOutput& out = cGameSoundOutput::get();
    out.resumeSe(nullptr, -1, -1, false);
    if (mpEpisodeVoiceBank) out.resumeStream(mpEpisodeVoiceBank, -1, -1, false);
    if (mpEventVoiceBank) out.resumeStream(mpEventVoiceBank, -1, -1, false);
}

void sSoundManager::occlusionCallback(sSound::cVoiceHandle handle, u32) {
    if (!handle.get() || handle.getPositionMode() == 0 || !handle.isSoundEffect()) return;
    const s32 u = handle.getUserParameter(4);
    if (u == 0) {
        const u32 word = handle.getUserWord(0);
        if (word & 1) return;
        handle.setUserWord(0, word | 1);
    } else if (u != 1) {
        return;
    }
    f32 factor = 1.0f;
    if (gSoundOcclusionQuery && gSoundOcclusionQuery(handle.getPosition(), &factor)) handle.setVolumeScale(factor);
}
