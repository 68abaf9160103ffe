// The sound system's update pass with 16, 64 and 137 playing positional
// voices heard by 1 and 4 listeners, a game frame (which measures every
// voice and has the next pass mix them all) published every 33 ms, against
// OpenAL Soft on a loopback device (5.1 float, 48 kHz) moving as many
// sources and rendering one 5 ms block. Goal: at 137 voices and 4 listeners
// ours takes at most 50 us a pass and at most 0.25 of OpenAL's step.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/sound/sSoundNative.h"
#include "engine/sound/sSoundVoice.h"
#include "platform/win32/Clock.h"

namespace {

constexpr s64 kPassMs = 5;
constexpr u32 kPassesPerFrame = 7;  // about 33 ms

// The passes run on the benchmark's thread; the system's own threads idle.
class BenchSoundNative : public sSound::NativeSystem {
public:
    void updateStep(sSound&) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    void loadStep(sSound&) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
};

// Makes `voices` voices playing at moving positions: sound effects first,
// then streams, the last one the PCM voice (which is not positioned).
void benchPlaceVoices(sSound& sound, int voices, int listeners, u32 frame) {
    std::lock_guard<std::recursive_mutex> work(sound.getWorkLock());
    for (int i = 0; i < voices && i < 136; ++i) {
        sSound::cVoice& v = i < 128 ? static_cast<sSound::cVoice&>(sound.getSeVoice(static_cast<u32>(i)))
                                    : static_cast<sSound::cVoice&>(sound.getStreamVoice(static_cast<u32>(i - 128)));
        if (v.mLifeState == 0) {
            v.resetVoice();
            v.mLifeState = sSound::cVoice::LIFE_PLAYING;
            v.mChannels = 1;
            v.mPositionMode = 1;
            v.mSpreadRadius = 2.0f;
            v.mDopplerFactor = 1.0f;
            v.mSendVolume = 0.5f;
            v.mLfeVolume = 0.2f;
            v.mListenerMask = (1u << listeners) - 1;
            for (f32& g : v.mListenerGain) g = 1.0f;
        }
        const f32 a = static_cast<f32>(i) * 0.37f + static_cast<f32>(frame) * 0.05f;
        v.mPosition = KzVector3(std::cos(a) * (3.0f + i % 7), 0.5f, std::sin(a) * (3.0f + i % 5), 0.0f);
    }
}

void BM_SoundUpdatePass(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int listeners = static_cast<int>(state.range(1));
    win32::ManualClock clock(0);
    sSound sound(new BenchSoundNative);
    for (int l = 0; l < listeners; ++l) {
        KzMatrix m = KzMatrix::identity();
        m.m[3][0] = static_cast<f32>(l) * 2.0f;
        sound.setListener(m, static_cast<u32>(l));
    }
    u32 pass = 0;
    u32 frame = 0;
    benchPlaceVoices(sound, voices, listeners, frame);
    for (auto _ : state) {
        if (pass % kPassesPerFrame == 0) {
            benchPlaceVoices(sound, voices, listeners, ++frame);
            sound.move();
        }
        clock.advanceMs(kPassMs);
        benchmark::DoNotOptimize(sound.updatePass());
        ++pass;
    }
    state.counters["voices"] = voices;
    state.counters["listeners"] = listeners;
}

using AlcLoopbackOpen = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);
using AlcRenderSamples = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

void BM_OpenAlStep(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto open = reinterpret_cast<AlcLoopbackOpen>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<AlcRenderSamples>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device || !render) {
        state.SkipWithError("OpenAL Soft loopback device not available");
        return;
    }
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_5POINT1_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, 48000, ALC_MONO_SOURCES, 256, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    std::vector<short> noise(48000);
    u32 seed = 1;
    for (short& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<short>(seed >> 16);
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, noise.data(), static_cast<ALsizei>(noise.size() * 2), 48000);
    std::vector<ALuint> sources(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (ALuint s : sources) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_REFERENCE_DISTANCE, 2.0f);
        alSourcePlay(s);
    }
    std::vector<float> block(240 * 6);
    u32 pass = 0;
    u32 frame = 0;
    for (auto _ : state) {
        if (pass % kPassesPerFrame == 0) {
            ++frame;
            for (int i = 0; i < voices; ++i) {
                const f32 a = static_cast<f32>(i) * 0.37f + static_cast<f32>(frame) * 0.05f;
                alSource3f(sources[static_cast<size_t>(i)], AL_POSITION, std::cos(a) * (3.0f + i % 7), 0.5f,
                           std::sin(a) * (3.0f + i % 5));
            }
        }
        render(device, block.data(), 240);
        benchmark::DoNotOptimize(block.data());
        ++pass;
    }
    state.counters["voices"] = voices;
    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

// Collects the mean time of every run and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double ns = run.GetAdjustedRealTime();
            const auto voices = static_cast<int>(run.counters.count("voices") ? run.counters.at("voices").value : 0);
            if (run.run_name.function_name == "BM_SoundUpdatePass") {
                const auto listeners = static_cast<int>(run.counters.at("listeners").value);
                mOurs[{voices, listeners}] = ns;
            } else if (run.run_name.function_name == "BM_OpenAlStep") {
                mOpenAl[voices] = ns;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nsound update pass (goal at 137 voices, 4 listeners: <= 50 us and <= 0.25 of OpenAL's step)\n");
        for (int voices : kVoiceCounts) {
            for (int listeners : {1, 4}) {
                const auto it = mOurs.find({voices, listeners});
                if (it == mOurs.end()) continue;
                const double openal = mOpenAl.count(voices) ? mOpenAl[voices] : 0.0;
                std::printf("  %3d voices, %d listener(s): %8.2f us a pass, OpenAL %8.2f us, ratio %.3f\n", voices,
                            listeners, it->second / 1000.0, openal / 1000.0, openal > 0 ? it->second / openal : 0.0);
            }
        }
        const auto goal = mOurs.find({137, 4});
        if (goal != mOurs.end() && mOpenAl.count(137)) {
            const double ratio = goal->second / mOpenAl[137];
            std::printf("goal: %.2f us (<= 50) %s, ratio %.3f (<= 0.25) %s\n", goal->second / 1000.0,
                        goal->second <= 50000.0 ? "met" : "MISSED", ratio, ratio <= 0.25 ? "met" : "MISSED");
        }
    }

private:
    static constexpr int kVoiceCounts[3] = {16, 64, 137};
    std::map<std::pair<int, int>, double> mOurs;
    std::map<int, double> mOpenAl;
};

}  // namespace

BENCHMARK(BM_SoundUpdatePass)->Args({16, 1})->Args({16, 4})->Args({64, 1})->Args({64, 4})->Args({137, 1})->Args({137, 4});
BENCHMARK(BM_OpenAlStep)->Arg(16)->Arg(64)->Arg(137);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
