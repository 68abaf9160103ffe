#include "prog/game/common/sGameCommon.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/system/cFrameClock.h"
#include "platform/store/Store.h"
#include "prog/game/game_config/sGameConfig.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/id/GameId.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(sGameCommon, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sGameCommon::cSaveProc, "sGameCommon::cSaveProc", cSaveProcBase, 0, 0, true);

const u32 sGameCommon::PROGRESS_THRESHOLDS[4] = {0x91030200u, 0x91060200u, 0x91040100u, 0x910C0300u};

namespace {
constexpr const char* kGameCommonFile = "prog\\game\\common\\sGameCommon";
sGameCommon::PlayTimeGate gGameCommonGate = nullptr;
constexpr u32 kGameCommonNameUnitsMax = 128;

// UTF-8 to UTF-16; a broken sequence becomes U+FFFD. Returns the units stored.
u32 gameCommonUtf8To16(const char* text, char16_t* out, u32 size) {
    u32 n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && n < size) {
        u32 c = *p++;
        u32 extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            c = 0xFFFD;
        }
        for (u32 i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = c << 6 | (*p++ & 0x3F);
        }
        if (c >= 0x10000) {
            if (n + 2 > size) break;
            c -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(c);
        }
    }
    return n;
}

bool gameCommonIsCampaign() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    return !holder || holder->getData().isCampaign();
}

s32 gameCommonMode() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    return holder ? holder->getData().getGameMode() : 0;
}
}  // namespace

sGameCommon::sGameCommon() : mSaveProc(this) {
    for (s32& s : mSelection) s = static_cast<s32>(SELECTION_NONE);
}

sGameCommon::~sGameCommon() = default;

void sGameCommon::setPlayTimeGate(PlayTimeGate gate) { gGameCommonGate = gate; }

void sGameCommon::cleanup() {
    mFlagA = 0;
    mPlayTime[0] = mPlayTime[1] = 0.0f;
    for (char16_t& c : mPlayerName) c = 0;
    mFraction[0] = mFraction[1] = 0.0f;
    mFirstSlot = mCurrentSlot = 0;
    mLevel = 0;
    mProgress = PROGRESS_DEFAULT;
    for (u32& m : mProgressMark) m = 0;
    mSwitch = 1;
    for (s32& s : mSelection) s = static_cast<s32>(SELECTION_NONE);
}

void sGameCommon::setPlayTime(f32 seconds, u32 index) {
    if (index >= 2) return;
    mPlayTime[index] = seconds >= 0.0f ? (seconds <= PLAY_TIME_MAX ? seconds : PLAY_TIME_MAX) : 0.0f;
}

void sGameCommon::splitPlayTime(u32 index, u32* hours, u32* minutes, u32* seconds) const {
    const u32 total = static_cast<u32>(getPlayTime(index));
    if (hours) *hours = total / 3600;
    if (minutes) *minutes = total % 3600 / 60;
    if (seconds) *seconds = total % 60;
}

u32 sGameCommon::addPlayTime(u32 index, f32 seconds) {
    if (index >= 2 || !(seconds > 0.0f)) return 0;
    mFraction[index] += seconds;
    if (mFraction[index] < 1.0f) return 0;
    const f32 whole = static_cast<f32>(static_cast<u32>(mFraction[index]));
    mFraction[index] -= whole;
    const f32 before = mPlayTime[index];
    setPlayTime(before + whole, index);
    return static_cast<u32>(mPlayTime[index] - before);
}

void sGameCommon::move() {
    cFrameClock* clock = cFrameClock::getInstance();
    if (!clock || clock->isPaused()) return;
    const f32 rate = clock->getFrameRate();
    const f32 seconds = rate > 0.0f ? clock->getDeltaTime() / rate : 0.0f;
    const s32 mode = gameCommonMode();
    if (mode == game_systems::GAME_MODE_CAMPAIGN) {
        // Counted only while the in-game HUD is up and nothing holds play.
        auto* episode = sGameSystemsHolder<game_systems::Episode>::peekInstance();
        if (!episode || !episode->getSystem(sGameSystemsHolder<game_systems::Episode>::ID_COCKPIT)) return;
        if (gGameCommonGate && !gGameCommonGate()) return;
        addPlayTime(0, seconds);
    } else if (mode == 1 && testFlagA(0)) {
        if (gGameCommonGate && !gGameCommonGate()) return;
        addPlayTime(static_cast<u32>(mode), seconds);
    }
}

void sGameCommon::setPlayerName(const char16_t* text, u32 length) {
    char16_t name[kGameCommonNameUnitsMax];
    if (length > kGameCommonNameUnitsMax) length = kGameCommonNameUnitsMax;
    for (u32 i = 0; i < length; ++i) {
        const char16_t c = text[i];
        const bool wide = (c >= 0x3040 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFF0) || (c >= 0x4E00 && c <= 0x9FFF);
        name[i] = wide ? u'\\' : c;
    }
    if (length > NAME_LENGTH) {
        length = NAME_LENGTH;
        name[13] = name[14] = name[15] = u'.';
    }
    for (char16_t& c : mPlayerName) c = 0;
    for (u32 i = 0; i < length; ++i) mPlayerName[i] = name[i];
}

void sGameCommon::updatePlayerName() {
    char16_t units[kGameCommonNameUnitsMax];
    u32 length = 0;
    ISteamFriends* friends = SteamFriends();
    const char* persona = friends ? friends->GetPersonaName() : nullptr;
    // Without the store the name is the system message's, once the GUI's
    // message resource is reachable; until then it stays empty.
    if (persona) length = gameCommonUtf8To16(persona, units, kGameCommonNameUnitsMax);
    setPlayerName(units, length);
}

void sGameCommon::raiseLevel(u32 n) {
    if (n <= 5 && n > mLevel) mLevel = n;
}

void sGameCommon::setProgressMark(u32 index, u32 value) {
    if (index < 4) mProgressMark[index] = value;
}

void sGameCommon::updateProgress(u32 sceneId) {
    if (!gameCommonIsCampaign()) return;
    if (sceneId == game_id::SCENE_NONE) sceneId = 0x91110000u;
    if (mProgress >= sceneId) return;
    for (u32 i = 0; i < 4; ++i)
        if (PROGRESS_THRESHOLDS[i] < sceneId && mProgressMark[i] == 0) mProgressMark[i] = 1;
    mProgress = sceneId;
}

void sGameCommon::updateProgress() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    if (!holder) return;
    const bool cutScope = sGameSystemsHolder<game_systems::Cut>::peekInstance() != nullptr;
    cSystemData<game_systems::Game>& data = holder->getData();
    const cAreaJumpData* jump = cutScope ? data.getCurrentJumpData() : data.getNextJumpData();
    updateProgress(cutToSceneID(static_cast<u32>(jump->getCutId())));
}

void sGameCommon::setSelection(u32 classId, s32 value) {
    if ((classId & 0xF00F0000u) != 0x80010000u) return;
    const u32 slot = (classId & 0xFFu) / 16;
    if (slot < 6) mSelection[slot] = value;
}

s32 sGameCommon::getSelection(u32 classId) const {
    if ((classId & 0xF00F0000u) != 0x80010000u) return static_cast<s32>(SELECTION_NONE);
    return getSelectionBySlot((classId & 0xFFu) / 16);
}

void sGameCommon::setFlagB(u32 bit, bool on) {
    if (on) mFlagB |= 1u << (bit % 32);
    else mFlagB &= ~(1u << (bit % 32));
}

void sGameCommon::setOnlineSwitch(bool on) {
    if (on) mFlagC |= 2u;
    else mFlagC &= ~2u;
    mFlagC |= 1u;
}

// ---- the save procedure ------------------------------------------------------------------

sGameCommon::cSaveProc::cSaveProc(sGameCommon* owner)
    : cSaveProcBase(owner, SaveFlag::System, Attr::Cache), mpCommon(owner) {}

bool sGameCommon::cSaveProc::save(s32, KzBufferedWriter* writer, u32) {
    sGameCommon* c = mpCommon;
    sGameConfig* config = sGameConfig::peekInstance();
    writer->writeU8(config ? static_cast<u8>(config->mTextLanguage) : 0xFF);
    writer->writeU8(config ? static_cast<u8>(config->mVoiceLanguage) : 0xFF);
    writer->writeU8(static_cast<u8>(c->mFirstSlot));
    writer->writeU8(static_cast<u8>(c->mCurrentSlot));
    writer->writeU32(c->mProgress);
    writer->writeU8(static_cast<u8>(c->mLevel));
    writer->writeU8(c->mSwitch ? 1 : 0);
    for (u32 m : c->mProgressMark) writer->writeU8(static_cast<u8>(m));
    for (s32 s : c->mSelection)
        writer->writeU8(static_cast<u32>(s) == SELECTION_NONE ? 0xFF : static_cast<u8>(static_cast<u32>(s) >> 4));
    writer->writeU32(c->mFlagB);
    writer->writeU32(c->mFlagC);
    return true;
}

bool sGameCommon::cSaveProc::load(s32, KzBufferedReader* reader, u32 options) {
    UTILITY_CHECK(kGameCommonFile, 0, (options & Attr::Cache) == Attr::None, "(attr&Attr::Cache) == Attr::None");
    sGameCommon* c = mpCommon;
    const s8 text = static_cast<s8>(reader->readU8());
    const s8 voice = static_cast<s8>(reader->readU8());
    if (sGameConfig* config = sGameConfig::peekInstance()) {
        config->mTextLanguage = text;
        config->mVoiceLanguage = voice;
    }
    const u8 first = reader->readU8();
    const u8 current = reader->readU8();
    c->mFirstSlot = first < 13 ? first : 0;
    c->mCurrentSlot = current < 13 ? current : 0;
    c->mProgress = reader->readU32();
    c->raiseLevel(reader->readU8());
    c->mSwitch = reader->readU8() != 0 ? 1 : 0;
    for (u32& m : c->mProgressMark) m = reader->readU8();
    for (s32& s : c->mSelection) {
        const u8 b = reader->readU8();
        s = static_cast<s32>(b == 0xFF ? SELECTION_NONE : 0x80011000u + 16u * b);
    }
    c->mFlagB = reader->readU32();
    c->mFlagC = reader->readU32();
    return true;
}

void sGameCommon::cSaveProc::reset(s32, u32 options) {
    if (!(options & Attr::NewData)) return;
    sGameCommon* c = mpCommon;
    c->mFlagA = 0;
    c->mPlayTime[0] = c->mPlayTime[1] = 0.0f;
    c->mFlagB = 0;
}
