// The game sound manager's hot paths. isAudible for 1,000 motion keys runs
// against direct rSoundCurveSet::getGain calls on the same distances (goal:
// at most 1.1 times). The manager's frame (music logic with the proximity
// check, six level fades, two enemy voice channels) runs against sSound's
// own move of the same frame; its time per frame is reported against 5 µs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzStream.h"
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/system/cFrameClock.h"
#include "prog/game/sound/sSoundManager.h"

namespace {

constexpr u32 kKeys = 1000;

void put32(std::vector<u8>& b, u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}
void putF(std::vector<u8>& b, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    put32(b, bits);
}
void set32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

// One distance curve of 16 front points over 100 units.
std::vector<u8> curveSetBytes() {
    std::vector<u8> b{'S', 'C', 'S', 'R'};
    put32(b, 1);
    put32(b, 1);
    put32(b, 1);
    for (u8 v : {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) b.push_back(v);
    put32(b, static_cast<u32>(b.size() + 4));
    put32(b, 16);
    put32(b, 0);
    for (f32 v : {100.0f, 1.0f, 1.0f, 0.0f, 0.0f}) putF(b, v);
    for (u32 i = 1; i <= 16; ++i) {
        putF(b, static_cast<f32>(i) / 17.0f);
        putF(b, 1.0f - static_cast<f32>(i) / 20.0f);
    }
    return b;
}

// A sound-effect bank of `n` entries, each with distance curve 0.
std::vector<u8> requestBankBytes(u32 n) {
    std::vector<u8> b{'S', 'R', 'Q', 'R'};
    put32(b, 2);
    put32(b, n);
    b.resize(48, 0);
    for (u32 e = 0; e < n; ++e) {
        const size_t at = b.size();
        b.resize(at + rSoundRequest::ENTRY_SIZE, 0);
        b[at] = static_cast<u8>(e);
        b[at + 1] = static_cast<u8>(e >> 8);
        b[at + 2] = 60;
        b[at + 3] = 100;
        set32(b, at + 8, 1);
        for (u32 k = 0; k < 3; ++k) b[at + 14 + 2 * k] = b[at + 15 + 2 * k] = 0xFF;
        b[at + 28] = b[at + 29] = 0xFF;
        b[at + 32] = b[at + 33] = 0xFF;
        for (u32 off : {60u, 64u, 84u, 100u, 124u}) set32(b, at + off, 0xFFFFFFFFu);
        set32(b, at + 56, 0);
        set32(b, at + 104, 100);
        b[at + 108] = b[at + 109] = b[at + 110] = b[at + 111] = 0xFF;
    }
    set32(b, 28, static_cast<u32>(b.size()));
    for (u32 off = 32; off <= 44; off += 4) set32(b, off, static_cast<u32>(b.size()));
    return b;
}

template <class R>
bool loadBenchResource(R& r, std::vector<u8> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return r.load(&stream);
}

std::vector<f32> keyDistances() {
    std::vector<f32> d;
    std::mt19937 rng(8);
    for (u32 i = 0; i < kKeys; ++i) d.push_back(static_cast<f32>(rng() % 11000) / 100.0f);
    return d;
}

class BenchSoundManager : public sSoundManager {
public:
    using sSoundManager::mIsSetUp;
    using sSoundManager::mpBgmBank;
    using sSoundManager::mpCurveSet;
    using sSoundManager::mpEnemyVoiceBank;
    ~BenchSoundManager() override {
        mpBgmBank = nullptr;
        mpCurveSet = nullptr;
        mpEnemyVoiceBank[0] = mpEnemyVoiceBank[1] = nullptr;
    }
};

void BM_IsAudible(benchmark::State& state) {
    rSoundCurveSet curves;
    rSoundRequest bank;
    if (!loadBenchResource(curves, curveSetBytes()) || !loadBenchResource(bank, requestBankBytes(kKeys))) {
        state.SkipWithError("load failed");
        return;
    }
    BenchSoundManager manager;
    manager.mpCurveSet = &curves;
    std::vector<KzVector3> positions;
    for (f32 d : keyDistances()) positions.emplace_back(d, 0.0f, 0.0f);
    for (auto _ : state) {
        u32 audible = 0;
        for (u32 k = 0; k < kKeys; ++k) audible += manager.isAudible(&bank, static_cast<s32>(k), positions[k]);
        benchmark::DoNotOptimize(audible);
    }
}

void BM_GetGainDirect(benchmark::State& state) {
    rSoundCurveSet curves;
    if (!loadBenchResource(curves, curveSetBytes())) {
        state.SkipWithError("load failed");
        return;
    }
    const std::vector<f32> d = keyDistances();
    for (auto _ : state) {
        u32 audible = 0;
        for (u32 k = 0; k < kKeys; ++k) audible += curves.getGain(0, d[k], 0) > 0.0f;
        benchmark::DoNotOptimize(audible);
    }
}

class BenchClock : public cFrameClock {
public:
    BenchClock() { install(this); }
    ~BenchClock() { uninstall(this); }
    f32 getDeltaTime() const override { return 1.0f; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return false; }
    f32 getFrameRate() const override { return 30.0f; }
};

class BenchHooks : public cSoundManagerHooks {
public:
    bool getCameraView(KzMatrix*, f32*) override { return false; }
    bool getLocalPlayerPosition(KzVector3* p) override {
        *p = KzVector3(0, 0, 0);
        return true;
    }
    void forEachEnemy(void (*fn)(const Enemy&, void*), void* user) override {
        for (const Enemy& e : enemies) fn(e, user);
    }
    void linkWaterListener(sSoundManager*) override {}
    void unlinkWaterListener(sSoundManager*) override {}
    std::vector<Enemy> enemies;
};

// A music bank with one presence-controlled piece (music index 57).
std::vector<u8> musicBankBytes() {
    std::vector<u8> b{'S', 'T', 'Q', 'R'};
    put32(b, 1);
    put32(b, 0);
    put32(b, 1);
    b.resize(56, 0);
    set32(b, 32, 56);
    set32(b, 36, 56);
    for (u32 off = 40; off <= 52; off += 4) set32(b, off, 56 + 140);
    const size_t at = b.size();
    b.resize(at + 140, 0);
    b[at] = 83;
    set32(b, at + 4, 1);
    set32(b, at + 8, 1);
    b[at + 80] = 4;
    b[at + 81] = 30;
    set32(b, at + 92, 0xFFFFFFFFu);
    set32(b, at + 128, 0xFFFFFFFFu);
    return b;
}

void BM_ManagerMove(benchmark::State& state) {
    BenchClock clock;
    sSound sound;
    rSoundStreamRequest bgm, voices;
    if (!loadBenchResource(bgm, musicBankBytes())) {
        state.SkipWithError("load failed");
        return;
    }
    BenchHooks hooks;
    for (u32 i = 0; i < 16; ++i) {
        cSoundManagerHooks::Enemy e;
        e.classId = 0x80030000u + i;
        e.position = KzVector3(800.0f + 100.0f * static_cast<f32>(i), 0, 0);
        hooks.enemies.push_back(e);
    }
    sSoundManager::installHooks(&hooks);
    {
        BenchSoundManager manager;
        manager.mpBgmBank = &bgm;
        manager.mpEnemyVoiceBank[0] = manager.mpEnemyVoiceBank[1] = &voices;
        manager.mIsSetUp = true;
        manager.playBgm(57, 0.5f, 0, 0.0f);
        manager.playEnemyVoice(0, 1, 10);
        manager.playEnemyVoice(1, 2, 10);
        u32 frame = 0;
        for (auto _ : state) {
            if ((frame++ & 255) == 0)
                for (u32 c = 0; c < 6; ++c) manager.fadeVolume(c, (frame & 256) ? 1.0f : 0.5f, 1000.0f);
            manager.move();
            sound.discardSeRequests();
            sound.discardStreamRequests();
        }
    }
    sSoundManager::installHooks(nullptr);
}

void BM_SoundMove(benchmark::State& state) {
    BenchClock clock;
    sSound sound;
    for (auto _ : state) sound.move();
}

class GameSoundRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("IsAudible / GetGainDirect (1,000 keys)", ratio("BM_IsAudible", "BM_GetGainDirect"), 1.1);
        const double move = realTime("BM_ManagerMove");
        const double soundMove = realTime("BM_SoundMove");
        if (move > 0 && soundMove > 0) {
            std::printf("  %-56s %7.2f  (sSound::move %.3f us)\n", "ManagerMove / SoundMove", move / soundMove,
                        soundMove / 1000.0);
            printAtMost("ManagerMove in us", move / 1000.0, 5.0);
        }
    }
};

}  // namespace

BENCHMARK(BM_IsAudible);
BENCHMARK(BM_GetGainDirect);
BENCHMARK(BM_ManagerMove);
BENCHMARK(BM_SoundMove);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GameSoundRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
