#pragma once
// A sound system on the manual clock whose update and load threads wait on a
// gate: the test lets one pass through at a time and waits for it. Its
// native voices record what the voices asked of them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundApplier.h"
#include "engine/sound/sSoundNative.h"
#include "engine/sound/sSoundVoice.h"
#include "engine/system/cFrameClock.h"
#include "platform/win32/Clock.h"
#include "tests/engine/sound/SoundFileWriter.h"

namespace soundtest {

class RecordingVoice : public sSound::NativeVoice {
public:
    using NativeVoice::NativeVoice;
    void start() override { ++starts; }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stopAndFlush() override { ++flushes; }
    void applyLevels() override { ++levelCalls; }
    bool isFinished() override { return finished; }
    bool isPrepared() override { return prepared; }
    void fill() override { ++fills; }

    bool finished = false;
    bool prepared = true;
    int starts = 0, pauses = 0, resumes = 0, flushes = 0, levelCalls = 0, fills = 0;
};

class RecordingPool : public sSound::NativeVoicePool {
protected:
    sSound::NativeVoice* createVoice(u32 kind, u32 index) override { return new RecordingVoice(kind, index); }
};

class GateNative : public sSound::NativeSystem {
public:
    void updateStep(sSound& sound) override { step(sound, mUpdate, false); }
    void loadStep(sSound& sound) override { step(sound, mLoad, true); }
    bool isDeviceUp() const override { return deviceUp; }
    sSound::NativeVoicePool* createVoicePool() override {
        auto* pool = new RecordingPool;
        pool->build();
        return pool;
    }
    void setEffectParams(const void* record) override {
        std::lock_guard<std::mutex> guard(mLock);
        effectSets.push_back(*static_cast<const u32*>(record));
        if (effectSets.back() == 0) {
            lastReverb = *static_cast<const nSoundParams::Reverb*>(record);
            // What the reverb has now is what a transition starts from.
            current = lastReverb;
        }
    }
    void getEffectParams(void* record) override {
        if (*static_cast<const u32*>(record) == 0) *static_cast<nSoundParams::Reverb*>(record) = current;
    }

    // Lets one update (or load) pass run on its thread; false when it did
    // not end within the bound.
    bool runUpdate(sSound& sound) { return run(sound, mUpdate); }
    bool runLoad(sSound& sound) { return run(sound, mLoad); }

    bool deviceUp = true;
    std::vector<u32> effectSets;  // kinds of the records set
    nSoundParams::Reverb lastReverb, current;

private:
    struct Gate {
        int tokens = 0;
        int done = 0;
    };
    void step(sSound& sound, Gate& gate, bool load) {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mCv.wait_for(lock, std::chrono::milliseconds(20), [&] { return gate.tokens > 0 || sound.isStopping(); }))
            return;
        if (sound.isStopping()) return;
        --gate.tokens;
        lock.unlock();
        if (load)
            sound.loadPass();
        else
            sound.updatePass();
        lock.lock();
        ++gate.done;
        mCv.notify_all();
    }
    bool run(sSound&, Gate& gate) {
        std::unique_lock<std::mutex> lock(mLock);
        const int target = gate.done + 1;
        ++gate.tokens;
        mCv.notify_all();
        return mCv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.done >= target; });
    }
    std::mutex mLock;
    std::condition_variable mCv;
    Gate mUpdate, mLoad;
};

// A frame clock the test pauses.
class TestFrameClock : public cFrameClock {
public:
    TestFrameClock() { install(this); }
    ~TestFrameClock() { uninstall(this); }
    f32 getDeltaTime() const override { return delta; }
    bool isPaused() const override { return paused; }
    bool isEnding() const override { return false; }
    f32 getFrameRate() const override { return 60.0f; }
    bool paused = false;
    f32 delta = 1.0f;
};

// One request entry of a sound-effect request file.
struct SeEntry {
    u16 number = 0;
    u32 kind = 1;
    s16 next = -1;
    u8 linkMode = 0;
    s16 linkId[3] = {-1, -1, -1};
    u8 priority = 0;
    u8 steal = 0;
    u32 linkLimit = 0;
    u16 soundNo = 0;
    u8 key = 60;
    u32 delay = 0;
    u32 endMargin = 0;
    f32 volumeDb = 0.0f;
};

inline Bytes seRequestFile(const std::vector<SeEntry>& entries) {
    Bytes b;
    b.tag("SRQR").u32v(2).u32v(static_cast<u32>(entries.size())).zeros(16).zeros(20);
    for (const SeEntry& e : entries) {
        const size_t at = b.size();
        b.zeros(rSoundRequest::ENTRY_SIZE);
        b.putU16(at, e.number);
        b.data()[at + 2] = e.key;
        b.data()[at + 3] = 100;
        b.putU32(at + 8, e.kind);
        b.data()[at + 12] = e.linkMode;
        for (u32 k = 0; k < 3; ++k) b.putU16(at + 14 + 2 * k, static_cast<u16>(e.linkId[k]));
        b.data()[at + 20] = e.priority;
        b.data()[at + 21] = e.steal;
        b.putU32(at + 24, e.linkLimit);
        b.putU16(at + 28, static_cast<u16>(e.next));
        b.putU16(at + 30, e.soundNo);
        b.putU16(at + 32, 0xFFFF);
        b.putF32(at + 36, e.volumeDb);
        b.putF32(at + 40, -96.0f);
        b.putU32(at + 48, e.delay);
        b.putU32(at + 52, e.endMargin);
        for (u32 off : {56u, 60u, 64u, 84u, 100u, 124u}) b.putU32(at + off, 0xFFFFFFFFu);
        b.putF32(at + 96, -96.0f);
        b.putU32(at + 104, 100);
        b.putU16(at + 108, 0xFFFF);
        b.putU16(at + 110, 0xFFFF);
    }
    b.putU32(28, static_cast<u32>(b.size()));
    for (u32 off = 32; off <= 44; off += 4) b.putU32(off, static_cast<u32>(b.size()));
    return b;
}

// A bank of one sound (number 0) with one synthesized note of kind 3: it
// needs no source, binds a native voice and ends when that reports finished.
inline Bytes synthBankFile(u8 flags = 0, u16 group = 0) {
    Bytes b;
    b.tag("SBKR").u32v(2).u32v(1).u32v(1).u32v(0);
    b.u32v(0u | 1u << 17).u32v(0).u32v(0);
    b.text("");
    std::vector<u8> body(80, 0);
    body[8 - 4] = 3;  // note kind
    body[9 - 4] = flags;
    body[13 - 4] = 127;
    body[28 - 4] = 0;
    body[29 - 4] = 127;
    body[30 - 4] = 127;
    body[31 - 4] = 127;
    body[79 - 4] = 60;
    body[80 - 4] = 0;
    body[81 - 4] = 127;
    body[82 - 4] = static_cast<u8>(group);
    body[83 - 4] = static_cast<u8>(group >> 8);
    b.raw(body);
    return b;
}

class SoundSystemTest : public ::testing::Test {
protected:
    SoundSystemTest() {
        native = new GateNative;
        sound = std::make_unique<sSound>(native);
    }
    ~SoundSystemTest() override {
        sound.reset();
        for (cResource* r : mResources) r->release();
    }

    // A sound-effect request resource whose entries all play the synth bank.
    rSoundRequest* seRequests(const std::vector<SeEntry>& entries, u16 group = 0) {
        auto* bank = new rSoundBank;
        EXPECT_TRUE(loadBytes(*bank, synthBankFile(0, group).data()));
        auto* res = new rSoundRequest;
        EXPECT_TRUE(loadBytes(*res, seRequestFile(entries).data()));
        for (u32 i = 0; i < res->getEntryNum(); ++i) res->attachBank(i, bank);
        bank->release();
        mResources.push_back(res);
        return res;
    }

    // A frame, then one update pass.
    void frame(s64 ms = 0) {
        clock.advanceMs(ms);
        sound->move();
        ASSERT_TRUE(native->runUpdate(*sound));
    }
    void tick(s64 ms = 5) {
        clock.advanceMs(ms);
        ASSERT_TRUE(native->runUpdate(*sound));
    }
    RecordingVoice* seNative(u32 index) {
        return static_cast<RecordingVoice*>(sound->getNativePool()->get(0, index));
    }
    sSound::cSeVoice& se(u32 index) { return sound->getSeVoice(index); }
    u32 playingSe() {
        u32 n = 0;
        for (u32 i = 0; i < sSound::SE_VOICE_NUM; ++i) n += se(i).mLifeState != 0;
        return n;
    }

    win32::ManualClock clock{1000 * win32::kCountsPerMs};
    GateNative* native;
    std::unique_ptr<sSound> sound;
    std::vector<cResource*> mResources;
};

}  // namespace soundtest
