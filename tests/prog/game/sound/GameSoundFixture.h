#pragma once
// A sound manager made directly, without sSound: its calls on the engine
// sound system go to a recording output, and the test gives it banks it
// builds from bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/system/cFrameClock.h"
#include "prog/game/sound/cGameSoundOutput.h"
#include "prog/game/sound/sSoundManager.h"

namespace gamesoundtest {

struct Call {
    std::string op;
    const void* res = nullptr;
    s32 no = -1;
    intptr_t owner = -1;
    f32 value = 0.0f;
};

class RecordingOutput : public cGameSoundOutput {
public:
    RecordingOutput() { install(this); }
    ~RecordingOutput() override { install(nullptr); }

    void setMasterVolume(u32 category, f32 value) override {
        master[category] = value;
        ++applied[category];
    }
    void setReverbSetting(s32 preset, u32 time) override { add("reverb", nullptr, preset, -1, static_cast<f32>(time)); }
    void setEqSetting(s32 entry, u32 time) override { add("eq", nullptr, entry, -1, static_cast<f32>(time)); }
    void requestSe(rSoundRequest* r, s32 no, intptr_t owner, sSound::Callback) override { add("requestSe", r, no, owner); }
    void requestSePos(rSoundRequest* r, s32 no, intptr_t owner, const KzVector3&, sSound::Callback) override {
        add("requestSePos", r, no, owner);
    }
    void requestSePosDir(rSoundRequest* r, s32 no, intptr_t owner, const KzVector3&, const f32[4],
                         sSound::Callback cb) override {
        add("requestSePosDir", r, no, owner);
        lastCallback = cb;
    }
    void stopSe(rSoundRequest* r, s32 no, intptr_t owner, bool) override { add("stopSe", r, no, owner); }
    void setSePitch(rSoundRequest* r, s32 no, intptr_t owner, s32 cents, bool) override {
        add("setSePitch", r, no, owner, static_cast<f32>(cents));
    }
    void stopSeNow(rSoundRequest* r, s32 no, intptr_t owner, bool) override { add("stopSeNow", r, no, owner); }
    void pauseSe(rSoundRequest* r, s32 no, intptr_t owner, bool) override { add("pauseSe", r, no, owner); }
    void requestStream(rSoundStreamRequest* r, s32 no, intptr_t owner) override { add("requestStream", r, no, owner); }
    void requestStreamPos(rSoundStreamRequest* r, s32 no, intptr_t owner, const KzVector3&) override {
        add("requestStreamPos", r, no, owner);
    }
    void requestStreamPosDir(rSoundStreamRequest* r, s32 no, intptr_t owner, const KzVector3&, const f32[4]) override {
        add("requestStreamPosDir", r, no, owner);
    }
    void stopStream(rSoundStreamRequest* r, s32 no, intptr_t owner, bool) override { add("stopStream", r, no, owner); }
    void stopStreamNow(rSoundStreamRequest* r, s32 no, intptr_t owner, bool) override {
        add("stopStreamNow", r, no, owner);
    }
    void pauseStream(rSoundStreamRequest* r, s32 no, intptr_t owner, bool) override { add("pauseStream", r, no, owner); }
    void setStreamVolume(rSoundStreamRequest* r, s32 no, intptr_t owner, f32 v) override {
        add("volume", r, no, owner, v);
    }
    void setStreamVolumeFactor(rSoundStreamRequest* r, s32 no, intptr_t owner, f32 v) override {
        add("factor", r, no, owner, v);
    }
    void setStreamStartPosition(rSoundStreamRequest* r, s32 no, intptr_t owner, u32 p) override {
        add("startPos", r, no, owner, static_cast<f32>(p));
    }
    u32 getStreamPosition(rSoundStreamRequest*, s32, intptr_t) override { return streamPosition; }
    u32 findRequest(const cResource*, s32 no, intptr_t) override { return no == foundNo ? foundState : 0; }
    KzVector3 getListenerPosition() override { return listener; }

    void add(const char* op, const void* r, s32 no, intptr_t owner, f32 value = 0.0f) {
        calls.push_back({op, r, no, owner, value});
    }
    // The calls named `op`, in order.
    std::vector<Call> of(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    // The last volume factor given to request `no`; -1 when none.
    f32 lastFactor(s32 no) const {
        f32 v = -1.0f;
        for (const Call& c : calls)
            if (c.op == "factor" && c.no == no) v = c.value;
        return v;
    }

    std::vector<Call> calls;
    sSound::Callback lastCallback = nullptr;
    f32 master[6] = {-1, -1, -1, -1, -1, -1};
    int applied[6] = {};
    u32 streamPosition = 0;
    s32 foundNo = -1;
    u32 foundState = 0;
    KzVector3 listener;
};

// One frame is 1/30 s.
class ThirtyHzClock : public cFrameClock {
public:
    ThirtyHzClock() { install(this); }
    ~ThirtyHzClock() { uninstall(this); }
    f32 getDeltaTime() const override { return 1.0f; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return false; }
    f32 getFrameRate() const override { return 30.0f; }
};

// The manager with its protected fields open to the test.
class TestSoundManager : public sSoundManager {
public:
    using sSoundManager::mEnemyVoiceStarted;
    using sSoundManager::mIsSetUp;
    using sSoundManager::mpBgmBank;
    using sSoundManager::mpCoreSeBank;
    using sSoundManager::mpEnemyVoiceBank;
    using sSoundManager::mpEpisodeVoiceBank;
    using sSoundManager::mpCurveSet;
    ~TestSoundManager() override {
        // The banks belong to the test.
        mpBgmBank = nullptr;
        mpCoreSeBank = nullptr;
        mpEnemyVoiceBank[0] = mpEnemyVoiceBank[1] = nullptr;
        mpEpisodeVoiceBank = nullptr;
        mpCurveSet = nullptr;
    }
};

struct MusicEntry {
    u16 number;
    u8 kind;         // music kind
    u8 rampFrames;   // presence fade time in 1/30 s
    u8 streamClass;  // 1: secondary stream
};

// A music bank of the given entries (no sources).
inline std::vector<u8> musicBankBytes(const std::vector<MusicEntry>& entries) {
    std::vector<u8> b(56, 0);
    auto put32 = [&b](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
    };
    b[0] = 'S', b[1] = 'T', b[2] = 'Q', b[3] = 'R';
    put32(4, 1);
    put32(8, 0);
    put32(12, static_cast<u32>(entries.size()));
    const u32 requestAt = 56;
    const u32 end = requestAt + 140 * static_cast<u32>(entries.size());
    put32(32, 56);
    put32(36, requestAt);
    put32(40, end);
    put32(44, end);
    put32(48, end);
    put32(52, end);
    for (const MusicEntry& e : entries) {
        const size_t at = b.size();
        b.resize(at + 140, 0);
        b[at] = static_cast<u8>(e.number);
        b[at + 1] = static_cast<u8>(e.number >> 8);
        put32(at + 4, 1);
        put32(at + 8, 1);
        put32(at + 76, static_cast<u32>(e.streamClass) << 12);
        b[at + 80] = e.kind;
        b[at + 81] = e.rampFrames;
        put32(at + 92, 0xFFFFFFFFu);
        put32(at + 128, 0xFFFFFFFFu);
    }
    return b;
}

template <class R>
bool loadFromBytes(R& resource, std::vector<u8> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return resource.load(&stream);
}

}  // namespace gamesoundtest
