// Music: starting, replacing, cross-fading and stopping the music bank's
// requests, the secondary stream beside the music, and the per-frame music
// logic (presence, alternate track, ENV ducking).
#include "engine/sound/rSoundStreamRequest.h"
#include "prog/game/sound/GameSoundTables.h"
#include "prog/game/sound/cGameSoundOutput.h"
#include "prog/game/sound/sSoundManager.h"

namespace {

// Fields of a music bank entry: the flags word (user parameters 0 to 7) holds
// the stream class in bits 12 to 15; the music kind and the presence fade
// time are user parameters 8 and 9.
u32 musicStreamClass(const rSoundStreamRequest::Request* e) {
    const u8* b = e->getBytes();
    const u32 flags = static_cast<u32>(b[76]) | static_cast<u32>(b[77]) << 8 | static_cast<u32>(b[78]) << 16 |
                      static_cast<u32>(b[79]) << 24;
    return flags >> 12 & 0xF;
}
u32 musicKind(const rSoundStreamRequest::Request* e) { return e->getBytes()[80]; }
f32 musicRampSeconds(const rSoundStreamRequest::Request* e) { return e ? e->getBytes()[81] / 30.0f : 2.0f; }

bool isPresenceKind(u32 kind) { return kind >= 2 && kind <= 5; }
bool isAltTrackKind(u32 kind) { return kind >= 6 && kind <= 9; }

// Classes that never count as a near enemy.
bool isIgnoredEnemy(u32 kind, u32 classId) {
    static constexpr u32 kAlwaysIgnored[2] = {0x80031220u, 0x80031920u};
    static constexpr u32 kZombies[7] = {0x80031000u, 0x80031010u, 0x80031020u, 0x80031030u,
                                        0x80031040u, 0x80031050u, 0x80031060u};
    for (u32 id : kAlwaysIgnored)
        if (id == classId) return true;
    if (isAltTrackKind(kind))
        for (u32 id : kZombies)
            if (id == classId) return true;
    return false;
}

struct ProximityScanSm {
    u32 kind;
    f32 nearest;
    KzVector3 player;
};

void scanEnemyForMusic(const cSoundManagerHooks::Enemy& enemy, void* user) {
    auto* scan = static_cast<ProximityScanSm*>(user);
    if (isIgnoredEnemy(scan->kind, enemy.classId)) return;
    const bool needsTarget = scan->kind == 2 || scan->kind == 3 || scan->kind == 6 || scan->kind == 7;
    if (needsTarget && !enemy.hasTarget) return;
    if (enemy.flags & 1) return;
    const f32 d = (enemy.position - scan->player).length();
    if (d < scan->nearest) scan->nearest = d;
}

}  // namespace

const void* sSoundManager::musicEntry(u32 index) const {
    const s32 no = game_sound::musicRequest(index);
    return no >= 0 ? bgmRequestEntry(no) : nullptr;
}

const void* sSoundManager::bgmRequestEntry(s32 requestNo) const {
    if (!mpBgmBank || requestNo < 0) return nullptr;
    return mpBgmBank->getRequest(static_cast<u32>(requestNo));
}

void sSoundManager::playStream(u32 index, intptr_t owner, const KzVector3* position, f32 fadeOut, s32 startMode,
                               f32 fadeIn) {
    if (!mpBgmBank || index == 0 || index >= game_sound::MUSIC_NUM) return;
    if (owner == -1) owner = selfOwner();
    const auto* entry = static_cast<const rSoundStreamRequest::Request*>(musicEntry(index));
    if (!entry) return;
    cGameSoundOutput& out = cGameSoundOutput::get();
    const s32 no = game_sound::musicRequest(index);
    if (musicStreamClass(entry) == 1) {
        if (mSubStreamIndex != 0)
            out.stopStream(mpBgmBank, game_sound::musicRequest(mSubStreamIndex), mSubStreamOwner, false);
        if (position)
            out.requestStreamPos(mpBgmBank, no, owner, *position);
        else
            out.requestStream(mpBgmBank, no, owner);
        mSubStreamIndex = index;
        mSubStreamOwner = owner;
        return;
    }
    if (index == mBgmIndex) return;
    // The playing track fades under its own owner, whoever asks for the new one.
    if (mBgmIndex != 0) startFadeOutOf(mBgmOwner, mBgmIndex, fadeOut, false, false);
    if (position) {
        out.requestStreamPos(mpBgmBank, no, owner, *position);
        mBgmHasPos = true;
        mBgmPos = KzVector3(position->x, position->y, position->z, 0.0f);
    } else {
        out.requestStream(mpBgmBank, no, owner);
        mBgmHasPos = false;
    }
    if (startMode == 2) out.setStreamStartPosition(mpBgmBank, no, owner, static_cast<u32>(mSavedPosition));
    mBgmIndex = index;
    mBgmOwner = owner;
    mFadeInTime = fadeIn;
    if (fadeIn > 0.0f) {
        mFadeInElapsed = 0.0f;
        out.setStreamVolumeFactor(mpBgmBank, no, owner, 0.0f);
    }
    const u32 kind = musicKind(entry);
    if (kind == 0 || kind == 1) {
        mDangerState = 0;
        mVolume[PRESENCE][BGM] = 1.0f;
        mEnvDuckTarget = kind == 0 ? 1.0f : ENV_DUCK;
        applyCategory(BGM);
    } else if (isPresenceKind(kind)) {
        mVolume[PRESENCE][BGM] = 1.0f;
        mEnvDuckTarget = ENV_DUCK;
        applyCategory(BGM);
        mDangerTimer = mDangerHold = 0.0f;
        proximityCheck();
    } else if (isAltTrackKind(kind)) {
        mVolume[PRESENCE][BGM] = 1.0f;
        mEnvDuckTarget = ENV_DUCK;
        applyCategory(BGM);
        mDangerTimer = mDangerHold = 0.0f;
        mMainTrackPos = mAltTrackPos = 0.0f;
        mTrackMix = 1.0f;
        out.setStreamVolumeFactor(mpBgmBank, no, owner, 1.0f);
    }
}

void sSoundManager::startFadeOutOf(intptr_t owner, u32 index, f32 seconds, bool withSecondary, bool keepPosition) {
    cGameSoundOutput& out = cGameSoundOutput::get();
    if (index != 0) {
        if (mFadeOutIndex != 0 && mpBgmBank)
            out.stopStream(mpBgmBank, game_sound::musicRequest(mFadeOutIndex), mFadeOutOwner, false);
        mFadeOutIndex = index;
        mFadeOutOwner = owner;
        mFadeOutTime = seconds;
        mKeepPosition = keepPosition;
        if (keepPosition && mpBgmBank)
            mSavedPosition =
                static_cast<f32>(out.getStreamPosition(mpBgmBank, game_sound::musicRequest(index), owner));
        if (index == mBgmIndex && owner == mBgmOwner) {
            mBgmIndex = 0;
            mBgmOwner = -1;
        }
    }
    mFadeOutBoth = withSecondary;
    if (withSecondary) {
        if (mFadeOutIndex2 != 0 && mpBgmBank)
            out.stopStream(mpBgmBank, game_sound::musicRequest(mFadeOutIndex2), mFadeOutOwner2, false);
        mFadeOutIndex2 = mSubStreamIndex;
        mFadeOutOwner2 = mSubStreamOwner;
        mSubStreamIndex = 0;
        mSubStreamOwner = -1;
    }
    mFadeOutElapsed = 0.0f;
}

void sSoundManager::playEpisodeTitleBgm(u32 episode) {
    u32 index = 57;
    if (episode >= 0x90020000u && episode <= 0x900C0000u && (episode & 0xFFFF) == 0)
        index = 64 + ((episode >> 16 & 0xFF) - 2);
    playStream(index, -1, nullptr, 0.5f, 0, 0.0f);
}

bool sSoundManager::isEpisodeTitleBgm() const { return mBgmIndex == 57 || (mBgmIndex >= 64 && mBgmIndex <= 74); }

void sSoundManager::stopMusic(intptr_t owner, f32 fadeOut, bool withSecondary, bool keepPosition) {
    if (owner == -1) owner = selfOwner();
    if (mpBgmBank) startFadeOutOf(owner, mBgmIndex, fadeOut, withSecondary, keepPosition);
    mBgmIndex = 0;
    mBgmOwner = -1;
    mBgmHasPos = false;
    mBgmPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mEnvDuckTarget = 1.0f;
}

void sSoundManager::requestBgm(s32 requestNo) {
    if (!mpBgmBank) return;
    cGameSoundOutput::get().requestStream(mpBgmBank, requestNo, selfOwner());
    if (requestNo == 0 || requestNo == 1 || requestNo == 2 || requestNo == 11) {
        mBgmIndex = 0;
        mBgmOwner = -1;
        mBgmHasPos = false;
        mBgmPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        mVolume[PRESENCE][BGM] = 1.0f;
        mEnvDuckTarget = 1.0f;
        mDangerState = 0;
        applyCategory(BGM);
    }
}

void sSoundManager::playBgmOneShot(u32 index) {
    const s32 no = game_sound::musicRequest(index);
    if (!mpBgmBank || index == 0 || no < 0) return;
    cGameSoundOutput::get().requestStream(mpBgmBank, no, selfOwner());
}

u32 sSoundManager::getBgmStatus(u32 index) {
    const s32 no = game_sound::musicRequest(index);
    if (!mpBgmBank || index == 0 || no < 0) return 0;
    return cGameSoundOutput::get().findRequest(mpBgmBank, no, selfOwner());
}

bool sSoundManager::isSubStream(u32 index) const {
    const auto* entry = static_cast<const rSoundStreamRequest::Request*>(musicEntry(index));
    return entry && musicStreamClass(entry) == 1;
}

void sSoundManager::resetMusic() {
    if (!mpBgmBank) return;
    cGameSoundOutput::get().stopStreamNow(mpBgmBank, 0, selfOwner(), false);
    mBgmIndex = mSubStreamIndex = 0;
    mBgmOwner = mSubStreamOwner = -1;
    mBgmHasPos = false;
    mBgmPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mFadeInTime = 0.0f;
    mFadeOutTime = 0.5f;
    mFadeInElapsed = mFadeOutElapsed = 0.5f;
    mVolume[PRESENCE][BGM] = 1.0f;
    mEnvDuckTarget = 1.0f;
    applyCategory(BGM);
    mFadeOutIndex = mFadeOutIndex2 = 0;
    mFadeOutOwner = mFadeOutOwner2 = -1;
    mFadeOutBoth = false;
    mDangerState = 0;
}

bool sSoundManager::isAltTrackCapable(u32 index) const {
    if (index >= game_sound::MUSIC_NUM || !mpBgmBank) return false;
    const auto* entry = static_cast<const rSoundStreamRequest::Request*>(musicEntry(index));
    return entry && isAltTrackKind(musicKind(entry));
}

void sSoundManager::fadeInStep(f32 dt) {
    if (mFadeInTime <= 0.0f) return;
    mFadeInElapsed += dt;
    f32 v = mFadeInElapsed / mFadeInTime;
    if (mFadeInElapsed >= mFadeInTime) {
        v = 1.0f;
        mFadeInTime = 0.0f;
    }
    const s32 no = game_sound::musicRequest(mBgmIndex);
    if (mpBgmBank && mBgmIndex != 0 && no >= 0) cGameSoundOutput::get().setStreamVolumeFactor(mpBgmBank, no, mBgmOwner, v);
}

void sSoundManager::fadeOutStep(f32 dt) {
    cGameSoundOutput& out = cGameSoundOutput::get();
    const s32 alt = static_cast<s32>(game_sound::ALT_TRACK_REQUEST);
    mFadeOutElapsed += dt;
    if (mFadeOutElapsed >= mFadeOutTime) {
        if (mFadeOutIndex != 0 && mpBgmBank)
            out.stopStream(mpBgmBank, game_sound::musicRequest(mFadeOutIndex), mFadeOutOwner, false);
        if (mBgmIndex == 0) {
            mVolume[PRESENCE][BGM] = 1.0f;
            mEnvDuckTarget = 1.0f;
            mDangerState = 0;
            applyCategory(BGM);
        }
        if (mFadeOutIndex != 0 && isAltTrackCapable(mFadeOutIndex)) {
            out.stopStream(mpBgmBank, alt, mFadeOutOwner, false);
            mTrackMix = 1.0f;
        }
        if (mFadeOutBoth && mFadeOutIndex2 != 0) {
            if (mpBgmBank) out.stopStream(mpBgmBank, game_sound::musicRequest(mFadeOutIndex2), mFadeOutOwner2, false);
            mFadeOutIndex2 = 0;
            mFadeOutOwner2 = -1;
            mFadeOutBoth = false;
        }
        mFadeOutIndex = 0;
        mFadeOutOwner = -1;
        return;
    }
    if (!mpBgmBank) return;
    const f32 v = (mFadeOutTime - mFadeOutElapsed) / mFadeOutTime;
    if (mFadeOutIndex != 0) {
        const s32 no = game_sound::musicRequest(mFadeOutIndex);
        if (isAltTrackCapable(mFadeOutIndex)) {
            out.setStreamVolumeFactor(mpBgmBank, no, mFadeOutOwner, mTrackMix * v);
            out.setStreamVolumeFactor(mpBgmBank, alt, mFadeOutOwner, (1.0f - mTrackMix) * v);
        } else {
            out.setStreamVolumeFactor(mpBgmBank, no, mFadeOutOwner, v);
        }
    }
    if (mFadeOutBoth && mFadeOutIndex2 != 0)
        out.setStreamVolumeFactor(mpBgmBank, game_sound::musicRequest(mFadeOutIndex2), mFadeOutOwner2, v);
}

void sSoundManager::proximityCheck() {
    if (!mpBgmBank || mBgmIndex == 0) return;
    const auto* entry = static_cast<const rSoundStreamRequest::Request*>(musicEntry(mBgmIndex));
    if (!entry) return;
    const u32 kind = musicKind(entry);
    if (!isPresenceKind(kind) && !isAltTrackKind(kind)) return;
    cSoundManagerHooks* hooks = getHooks();
    ProximityScanSm scan{kind, 0.0f, {}};
    if (!hooks || !hooks->getLocalPlayerPosition(&scan.player)) return;
    const f32 range = (kind & 1) ? 1500.0f : 1000.0f;
    scan.nearest = range;
    hooks->forEachEnemy(&scanEnemyForMusic, &scan);
    const f32 audible = mVolume[OPTION][BGM] * mVolume[LEVEL_FADE][BGM] * mVolume[STOP_FADE][BGM];
    const bool isNear = scan.nearest < range && audible > 0.0f;
    const s32 before = mDangerState;
    bool set = false;
    if (isNear) {
        if (isPresenceKind(kind)) {
            if (mVolume[PRESENCE][BGM] < 1.0f) mDangerState = 1, set = true;
        } else if (((before == 0 || before == 7) && mTrackMix == 0.0f) || before == 5 || before == 6) {
            mDangerState = 3, set = true;
        }
    } else {
        if (isPresenceKind(kind)) {
            if (mVolume[PRESENCE][BGM] > PRESENCE_FLOOR) mDangerState = 2, set = true;
        } else if (((before == 0 || before == 7) && mTrackMix == 1.0f) || before == 3 || before == 4) {
            mDangerState = 5, set = true;
        }
    }
    if (set) mDangerHold = 3.0f;
}

void sSoundManager::musicLogicStep(f32 dt) {
    if (!mpBgmBank) return;
    cGameSoundOutput& out = cGameSoundOutput::get();
    const auto* entry = static_cast<const rSoundStreamRequest::Request*>(musicEntry(mBgmIndex));
    const f32 ramp = musicRampSeconds(entry);
    const f32 step = ramp > 0.0f ? dt / ramp : 1.0f;
    mDangerTimer -= dt;
    if (mDangerHold > 0.0f) mDangerHold -= dt;
    if (mDangerTimer <= 0.0f && mDangerHold <= 0.0f) {
        proximityCheck();
        mDangerTimer = 1.0f;
    }
    const s32 alt = static_cast<s32>(game_sound::ALT_TRACK_REQUEST);
    const s32 no = game_sound::musicRequest(mBgmIndex);
    f32& presence = mVolume[PRESENCE][BGM];
    const f32 env = mVolume[PRESENCE][ENV];
    switch (mDangerState) {
    case 1:
        presence = presence + step < 1.0f ? presence + step : 1.0f;
        mEnvDuckTarget = ENV_DUCK;
        if (presence == 1.0f && env <= ENV_DUCK) mDangerState = 7;
        break;
    case 2:
        presence = presence - step > PRESENCE_FLOOR ? presence - step : PRESENCE_FLOOR;
        mEnvDuckTarget = 1.0f;
        if (presence == PRESENCE_FLOOR && env >= 1.0f) mDangerState = 7;
        break;
    case 3:
        if (no >= 0) {
            if (mBgmHasPos)
                out.requestStreamPos(mpBgmBank, no, mBgmOwner, mBgmPos);
            else
                out.requestStream(mpBgmBank, no, mBgmOwner);
            mAltTrackPos = static_cast<f32>(out.getStreamPosition(mpBgmBank, alt, mBgmOwner));
            if (mMainTrackPos != 0.0f)
                out.setStreamStartPosition(mpBgmBank, no, mBgmOwner, static_cast<u32>(mMainTrackPos));
        }
        mDangerState = 4;
        break;
    case 4:
        mTrackMix += step;
        if (mTrackMix >= 1.0f) {
            mTrackMix = 1.0f;
            out.stopStream(mpBgmBank, alt, mBgmOwner, false);
        }
        presence = 1.0f;
        mEnvDuckTarget = ENV_DUCK;
        if (mTrackMix == 1.0f && env <= ENV_DUCK) mDangerState = 7;
        break;
    case 5:
        if (mBgmHasPos)
            out.requestStreamPos(mpBgmBank, alt, mBgmOwner, mBgmPos);
        else
            out.requestStream(mpBgmBank, alt, mBgmOwner);
        if (no >= 0) mMainTrackPos = static_cast<f32>(out.getStreamPosition(mpBgmBank, no, mBgmOwner));
        if (mAltTrackPos != 0.0f)
            out.setStreamStartPosition(mpBgmBank, alt, mBgmOwner, static_cast<u32>(mAltTrackPos));
        mDangerState = 6;
        break;
    case 6: {
        mTrackMix -= step;
        if (mTrackMix <= 0.0f) {
            mTrackMix = 0.0f;
            if (no >= 0) out.stopStream(mpBgmBank, no, mBgmOwner, false);
        }
        presence = 1.0f;
        // The alternate track of kind 0 lifts the ducking; one the bank does
        // not hold leaves it ducked as under any other music.
        const auto* altEntry = static_cast<const rSoundStreamRequest::Request*>(bgmRequestEntry(alt));
        mEnvDuckTarget = altEntry && musicKind(altEntry) == 0 ? 1.0f : ENV_DUCK;
        if (mTrackMix == 0.0f && env >= 1.0f) mDangerState = 7;
        break;
    }
    case 7:
        mDangerState = 0;
        break;
    default:
        break;
    }
    if (mDangerState != 0) {
        applyCategory(BGM);
        if (isAltTrackCapable(mBgmIndex) && no >= 0) {
            out.setStreamVolumeFactor(mpBgmBank, no, mBgmOwner, mTrackMix);
            out.setStreamVolumeFactor(mpBgmBank, alt, mBgmOwner, 1.0f - mTrackMix);
        }
    }
    f32& envPresence = mVolume[PRESENCE][ENV];
    if (envPresence != mEnvDuckTarget) {
        const f32 move = ENV_DUCK_RATE * dt;
        if (envPresence < mEnvDuckTarget)
            envPresence = envPresence + move < mEnvDuckTarget ? envPresence + move : mEnvDuckTarget;
        else
            envPresence = envPresence - move > mEnvDuckTarget ? envPresence - move : mEnvDuckTarget;
        applyCategory(ENV);
    }
}
