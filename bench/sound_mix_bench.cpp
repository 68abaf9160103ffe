// Rendering 10 ms (one 480-frame block) of the sound system's graph on the
// mixer stand-in: 16, 64 and 137 mono voices of 16-bit noise at frequency
// ratios spread from 0.5 to 2.0, each sending to a bus and to listener 0's
// reverb; a six-channel output, the four bus EQs on every band, one reverb.
// Reference: OpenAL Soft's loopback renderer (5.1 float, 48 kHz) playing the
// same number of looping sources at the same pitches for 480 frames.
// Goal: ours / OpenAL <= 1.0 at every voice count. Also the sources' rate
// conversion alone against libsamplerate's SRC_LINEAR (goal <= 1.0).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cstdio>
#include <map>
#include <vector>

#include "engine/sound/sSoundApplier.h"
#include "engine/sound/sSoundNativeXAudio2.h"

namespace {

std::vector<short> mixBenchNoise() {
    std::vector<short> noise(48000);
    u32 seed = 7;
    for (short& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<short>(seed >> 16);
    }
    return noise;
}

f32 mixBenchRatio(int i, int voices) { return 0.5f + 1.5f * static_cast<f32>(i) / static_cast<f32>(voices > 1 ? voices - 1 : 1); }

void BM_GraphMix(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    audio::setManualRendering(true);
    audio::setOutput(audio::Output::Null);
    audio::setDeviceChannels(6);
    sSound::NativeSystemXAudio2 layer;
    layer.initialize();
    if (!layer.isDeviceUp()) {
        state.SkipWithError("no mixer graph");
        return;
    }
    for (u32 bus = 0; bus < 4; ++bus) {
        nSoundParams::Eq eq;
        eq.index = bus;
        eq.bands = 0xF;
        const f32 values[12] = {100, 3, 0.7f, 400, -3, 1, 2000, 2, 1, 8000, -4, 0.7f};
        for (u32 k = 0; k < 12; ++k) eq.values[k] = values[k];
        layer.setEffectParams(&eq);
    }
    nSoundParams::Reverb reverb;
    reverb.room = -1000;
    reverb.reverb = -200;
    layer.setEffectParams(&reverb);
    const std::vector<short> noise = mixBenchNoise();
    std::vector<IXAudio2SourceVoice*> sources;
    const WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    for (int i = 0; i < voices; ++i) {
        IXAudio2SourceVoice* v = nullptr;
        layer.getEngine()->CreateSourceVoice(&v, &f, 0, 2.0f);
        XAUDIO2_SEND_DESCRIPTOR sends[2] = {{0, layer.getBus(static_cast<u32>(i) % 4)}, {0, layer.getSend(0, 0)}};
        const XAUDIO2_VOICE_SENDS list{2, sends};
        v->SetOutputVoices(&list);
        const f32 matrix[6] = {0.5f, 0.5f, 0.3f, 0.0f, 0.2f, 0.2f};
        v->SetOutputMatrix(layer.getBus(static_cast<u32>(i) % 4), 1, 6, matrix);
        XAUDIO2_BUFFER b{};
        b.AudioBytes = static_cast<UINT32>(noise.size() * 2);
        b.pAudioData = reinterpret_cast<const BYTE*>(noise.data());
        b.LoopCount = XAUDIO2_LOOP_INFINITE;
        v->SubmitSourceBuffer(&b);
        v->SetFrequencyRatio(mixBenchRatio(i, voices));
        v->Start();
        sources.push_back(v);
    }
    for (auto _ : state) benchmark::DoNotOptimize(audio::renderBlock());
    for (IXAudio2SourceVoice* v : sources) v->DestroyVoice();
    layer.shutdown();
    state.counters["voices"] = voices;
}

// Rate conversion alone: 16 mono voices at ratios 0.5 to 2.0 straight into a
// two-channel output, against libsamplerate's SRC_LINEAR converting the same
// 16-bit frames (made float on the way, as ours does) to 480 frames each.
constexpr int kRateVoices = 16;

void BM_SourceRate(benchmark::State& state) {
    audio::setManualRendering(true);
    audio::setOutput(audio::Output::Null);
    audio::setDeviceChannels(2);
    IXAudio2* engine = nullptr;
    IXAudio2MasteringVoice* master = nullptr;
    if (FAILED(audio::CoCreateInstance(CLSID_XAudio2, nullptr, audio::kInprocServer, IID_IXAudio2,
                                       reinterpret_cast<void**>(&engine))) ||
        FAILED(engine->Initialize(0, XAUDIO2_ANY_PROCESSOR)) || FAILED(engine->CreateMasteringVoice(&master)) ||
        FAILED(engine->StartEngine())) {
        state.SkipWithError("no mixer graph");
        return;
    }
    const std::vector<short> noise = mixBenchNoise();
    const WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    std::vector<IXAudio2SourceVoice*> sources;
    for (int i = 0; i < kRateVoices; ++i) {
        IXAudio2SourceVoice* v = nullptr;
        engine->CreateSourceVoice(&v, &f, 0, 2.0f);
        XAUDIO2_BUFFER b{};
        b.AudioBytes = static_cast<UINT32>(noise.size() * 2);
        b.pAudioData = reinterpret_cast<const BYTE*>(noise.data());
        b.LoopCount = XAUDIO2_LOOP_INFINITE;
        v->SubmitSourceBuffer(&b);
        v->SetFrequencyRatio(mixBenchRatio(i, kRateVoices));
        v->Start();
        sources.push_back(v);
    }
    for (auto _ : state) benchmark::DoNotOptimize(audio::renderBlock());
    for (IXAudio2SourceVoice* v : sources) v->DestroyVoice();
    engine->StopEngine();
    master->DestroyVoice();
    engine->Release();
}

void BM_SrcLinear(benchmark::State& state) {
    const std::vector<short> noise = mixBenchNoise();
    std::vector<SRC_STATE*> converters;
    for (int i = 0; i < kRateVoices; ++i) {
        int error = 0;
        converters.push_back(src_new(SRC_LINEAR, 1, &error));
        if (!converters.back()) {
            state.SkipWithError("libsamplerate refused SRC_LINEAR");
            return;
        }
    }
    std::vector<float> in(1024), out(480);
    std::vector<size_t> at(kRateVoices, 0);
    for (auto _ : state) {
        for (int i = 0; i < kRateVoices; ++i) {
            const double ratio = mixBenchRatio(i, kRateVoices);
            const long need = static_cast<long>(480.0 * ratio) + 2;
            size_t& from = at[static_cast<size_t>(i)];
            if (from + static_cast<size_t>(need) > noise.size()) from = 0;
            src_short_to_float_array(noise.data() + from, in.data(), static_cast<int>(need));
            SRC_DATA d{};
            d.data_in = in.data();
            d.data_out = out.data();
            d.input_frames = need;
            d.output_frames = 480;
            d.src_ratio = 1.0 / ratio;
            src_process(converters[static_cast<size_t>(i)], &d);
            from += static_cast<size_t>(d.input_frames_used);
            benchmark::DoNotOptimize(out.data());
        }
    }
    for (SRC_STATE* c : converters) src_delete(c);
}

using MixAlcLoopbackOpen = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);
using MixAlcRenderSamples = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

void BM_OpenAlMix(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto open = reinterpret_cast<MixAlcLoopbackOpen>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<MixAlcRenderSamples>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device || !render) {
        state.SkipWithError("OpenAL Soft loopback device not available");
        return;
    }
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_5POINT1_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, 48000, ALC_MONO_SOURCES, 256, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    const std::vector<short> noise = mixBenchNoise();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, noise.data(), static_cast<ALsizei>(noise.size() * 2), 48000);
    std::vector<ALuint> sources(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (int i = 0; i < voices; ++i) {
        const ALuint s = sources[static_cast<size_t>(i)];
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_PITCH, mixBenchRatio(i, voices));
        alSourcePlay(s);
    }
    std::vector<float> block(480 * 6);
    for (auto _ : state) {
        render(device, block.data(), 480);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["voices"] = voices;
    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

class MixRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const int voices = static_cast<int>(run.counters.count("voices") ? run.counters.at("voices").value : 0);
            if (run.run_name.function_name == "BM_GraphMix") mOurs[voices] = run.GetAdjustedRealTime();
            if (run.run_name.function_name == "BM_OpenAlMix") mOpenAl[voices] = run.GetAdjustedRealTime();
            if (run.run_name.function_name == "BM_SourceRate") mRate = run.GetAdjustedRealTime();
            if (run.run_name.function_name == "BM_SrcLinear") mSrc = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n10 ms of mixing (goal: ours / OpenAL <= 1.0)\n");
        for (const auto& [voices, ours] : mOurs) {
            if (!mOpenAl.count(voices)) continue;
            const double ratio = ours / mOpenAl[voices];
            std::printf("%3d voices: %.3f (<= 1.0) %s\n", voices, ratio, ratio <= 1.0 ? "met" : "MISSED");
        }
        if (mRate > 0 && mSrc > 0) {
            const double ratio = mRate / mSrc;
            std::printf("rate conversion, %d voices, ours / SRC_LINEAR: %.3f (<= 1.0) %s\n", kRateVoices, ratio,
                        ratio <= 1.0 ? "met" : "MISSED");
        }
    }

private:
    std::map<int, double> mOurs, mOpenAl;
    double mRate = 0.0, mSrc = 0.0;
};

}  // namespace

BENCHMARK(BM_GraphMix)->Arg(16)->Arg(64)->Arg(137);
BENCHMARK(BM_OpenAlMix)->Arg(16)->Arg(64)->Arg(137);
BENCHMARK(BM_SourceRate);
BENCHMARK(BM_SrcLinear);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MixRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
