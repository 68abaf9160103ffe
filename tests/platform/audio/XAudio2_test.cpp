#include "platform/audio/XAudio2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/XAPO.h"

namespace {

// An engine with a mastering voice writing to the test ring, rendered by hand.
class MixerGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio::setManualRendering(true);
        audio::setOutput(audio::Output::Ring);
        audio::setDeviceChannels(2);
        ASSERT_EQ(audio::CoCreateInstance(CLSID_XAudio2, nullptr, audio::kInprocServer, IID_IXAudio2,
                                          reinterpret_cast<void**>(&engine)),
                  S_OK);
        ASSERT_EQ(engine->Initialize(0, XAUDIO2_ANY_PROCESSOR), S_OK);
        ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);
        ASSERT_EQ(engine->StartEngine(), S_OK);
    }
    void TearDown() override {
        engine->StopEngine();
        master->DestroyVoice();
        engine->Release();
        audio::setOutput(audio::Output::Null);
    }
    IXAudio2SourceVoice* pcmVoice(UINT32 channels, UINT32 bits = 16) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM,
                       static_cast<WORD>(channels),
                       48000,
                       48000 * channels * bits / 8,
                       static_cast<WORD>(channels * bits / 8),
                       static_cast<WORD>(bits),
                       0};
        IXAudio2SourceVoice* v = nullptr;
        EXPECT_EQ(engine->CreateSourceVoice(&v, &f), S_OK);
        return v;
    }
    // Left channel of `blocks` rendered blocks.
    std::vector<float> renderLeft(UINT32 blocks) {
        for (UINT32 i = 0; i < blocks; ++i) EXPECT_TRUE(audio::renderBlock());
        const std::vector<float> ring = audio::takeRing();
        std::vector<float> left;
        for (size_t i = 0; i < ring.size(); i += 2) left.push_back(ring[i]);
        return left;
    }
    static XAUDIO2_BUFFER buffer(const void* data, UINT32 bytes, UINT32 flags = XAUDIO2_END_OF_STREAM) {
        XAUDIO2_BUFFER b{};
        b.Flags = flags;
        b.AudioBytes = bytes;
        b.pAudioData = static_cast<const BYTE*>(data);
        return b;
    }

    IXAudio2* engine = nullptr;
    IXAudio2MasteringVoice* master = nullptr;
};

std::vector<std::int16_t> ramp(UINT32 frames) {
    std::vector<std::int16_t> s(frames);
    for (UINT32 i = 0; i < frames; ++i) s[i] = static_cast<std::int16_t>(i * 16);
    return s;
}

TEST_F(MixerGraphTest, SourcePlaysItsSamplesAndCountsThem) {
    const std::vector<std::int16_t> data = ramp(1000);
    IXAudio2SourceVoice* v = pcmVoice(1);
    const XAUDIO2_BUFFER b = buffer(data.data(), 2000);
    ASSERT_EQ(v->SubmitSourceBuffer(&b), S_OK);
    ASSERT_EQ(v->Start(), S_OK);
    const std::vector<float> left = renderLeft(1);
    ASSERT_EQ(left.size(), 480u);
    for (UINT32 i = 0; i < 480; ++i) ASSERT_FLOAT_EQ(left[i], data[i] / 32768.0f) << i;
    XAUDIO2_VOICE_STATE st;
    v->GetState(&st);
    EXPECT_EQ(st.BuffersQueued, 1u);
    EXPECT_EQ(st.SamplesPlayed, 480u);
    // The rest of the buffer, then silence; the count restarts after the end of stream.
    const std::vector<float> rest = renderLeft(2);
    EXPECT_FLOAT_EQ(rest[519], data[999] / 32768.0f);
    EXPECT_EQ(rest[520], 0.0f);
    v->GetState(&st);
    EXPECT_EQ(st.BuffersQueued, 0u);
    EXPECT_EQ(st.SamplesPlayed, 0u);
    v->DestroyVoice();
}

TEST_F(MixerGraphTest, FrequencyRatioResamplesLinearlyUpToItsLimit) {
    const std::vector<std::int16_t> data = ramp(2000);
    IXAudio2SourceVoice* v = pcmVoice(1);
    const XAUDIO2_BUFFER b = buffer(data.data(), 4000);
    v->SubmitSourceBuffer(&b);
    ASSERT_EQ(v->SetFrequencyRatio(0.5f), S_OK);
    v->Start();
    std::vector<float> left = renderLeft(1);
    // Every second output lies half way between two input frames.
    EXPECT_FLOAT_EQ(left[2], data[1] / 32768.0f);
    EXPECT_FLOAT_EQ(left[3], (data[1] + data[2]) / 2 / 32768.0f);
    // A ratio above the voice's maximum (2.0) is held at it.
    v->SetFrequencyRatio(8.0f);
    float r = 0;
    v->GetFrequencyRatio(&r);
    EXPECT_FLOAT_EQ(r, 2.0f);
    left = renderLeft(1);
    EXPECT_FLOAT_EQ(left[1] - left[0], 32.0f / 32768.0f);
    v->DestroyVoice();
}

TEST_F(MixerGraphTest, EndlessLoopNeverEndsAndPlayRegionBounds) {
    const std::vector<std::int16_t> data = ramp(300);
    IXAudio2SourceVoice* v = pcmVoice(1);
    XAUDIO2_BUFFER b = buffer(data.data(), 600, 0);
    b.LoopBegin = 100;
    b.LoopLength = 100;
    b.LoopCount = XAUDIO2_LOOP_INFINITE;
    v->SubmitSourceBuffer(&b);
    v->Start();
    const std::vector<float> left = renderLeft(3);
    // 0..199 once, then 100..199 again and again.
    EXPECT_FLOAT_EQ(left[200], data[100] / 32768.0f);
    EXPECT_FLOAT_EQ(left[1439], data[100 + (1439 - 200) % 100] / 32768.0f);
    XAUDIO2_VOICE_STATE st;
    v->GetState(&st);
    EXPECT_EQ(st.BuffersQueued, 1u);
    v->DestroyVoice();
}

// 16-bit PCM is read in place and other formats frame by frame: the same
// samples as 16-bit and as float must sound the same at every ratio, through
// a finite loop, a buffer change and an end of stream.
TEST_F(MixerGraphTest, SixteenBitAndFloatSourcesResampleAlike) {
    std::vector<std::int16_t> pcm(700);
    for (UINT32 i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>((i * 7919 % 4001) * 8 - 16000);
    std::vector<float> floats(pcm.size());
    for (UINT32 i = 0; i < pcm.size(); ++i) floats[i] = pcm[i] / 32768.0f;
    for (const float ratio : {0.5f, 1.0f, 1.37f, 2.0f}) {
        std::vector<float> outputs[2];
        for (int kind = 0; kind < 2; ++kind) {
            IXAudio2SourceVoice* v = kind == 0 ? pcmVoice(1) : nullptr;
            if (kind == 1) {
                const WAVEFORMATEX f{WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 192000, 4, 32, 0};
                ASSERT_EQ(engine->CreateSourceVoice(&v, &f), S_OK);
            }
            const UINT32 width = kind == 0 ? 2 : 4;
            const void* data = kind == 0 ? static_cast<const void*>(pcm.data()) : floats.data();
            XAUDIO2_BUFFER looped = buffer(data, 400 * width, 0);
            looped.LoopBegin = 150;
            looped.LoopLength = 90;
            looped.LoopCount = 2;
            const XAUDIO2_BUFFER tail =
                buffer(static_cast<const BYTE*>(data) + 400 * width, 300 * width, XAUDIO2_END_OF_STREAM);
            v->SubmitSourceBuffer(&looped);
            v->SubmitSourceBuffer(&tail);
            v->SetFrequencyRatio(ratio);
            v->Start();
            outputs[kind] = renderLeft(4);
            v->DestroyVoice();
        }
        ASSERT_EQ(outputs[0].size(), outputs[1].size());
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR(outputs[0][i], outputs[1][i], 1e-6f) << "ratio " << ratio << " frame " << i;
        EXPECT_EQ(outputs[0].back(), 0.0f) << ratio;  // played out within the four blocks
    }
}

// A 70-byte block of one channel: predictor, delta, the newer then the older
// of its first two frames, codes (all 0: predictor 0 holds the newer frame).
std::vector<BYTE> adpcmBlock(BYTE predictor, std::int16_t older, std::int16_t newer) {
    std::vector<BYTE> b(70, 0);
    b[0] = predictor;
    b[1] = 16;  // delta
    b[3] = static_cast<BYTE>(newer);
    b[4] = static_cast<BYTE>(static_cast<std::uint16_t>(newer) >> 8);
    b[5] = static_cast<BYTE>(older);
    b[6] = static_cast<BYTE>(static_cast<std::uint16_t>(older) >> 8);
    return b;
}

TEST_F(MixerGraphTest, AdpcmDecodesWholeBlocksAndSilencesBadPredictors) {
    ADPCMWAVEFORMAT f{};
    f.wfx = {WAVE_FORMAT_ADPCM, 1, 48000, 26250, 70, 4, 32};
    f.wSamplesPerBlock = 128;
    f.wNumCoef = 7;
    const ADPCMCOEFSET coefs[7] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    std::memcpy(f.aCoef, coefs, sizeof coefs);
    IXAudio2SourceVoice* v = nullptr;
    ASSERT_EQ(engine->CreateSourceVoice(&v, &f.wfx), S_OK);
    // A good block, a block with
    // predictor 9, and a trailing half block.
    std::vector<BYTE> data = adpcmBlock(0, 1000, 2000);
    const std::vector<BYTE> bad = adpcmBlock(9, 3000, 3000);
    data.insert(data.end(), bad.begin(), bad.end());
    data.insert(data.end(), 35, 0x77);
    const XAUDIO2_BUFFER b = buffer(data.data(), static_cast<UINT32>(data.size()));
    v->SubmitSourceBuffer(&b);
    v->Start();
    const std::vector<float> left = renderLeft(1);
    EXPECT_FLOAT_EQ(left[0], 1000 / 32768.0f);
    EXPECT_FLOAT_EQ(left[1], 2000 / 32768.0f);
    EXPECT_FLOAT_EQ(left[127], 2000 / 32768.0f);
    for (UINT32 i = 128; i < 480; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    XAUDIO2_VOICE_STATE st;
    v->GetState(&st);
    EXPECT_EQ(st.BuffersQueued, 0u);  // 256 frames: the half block was not played
    v->DestroyVoice();
}

// Doubles its buffer: shows where effects run and in which order stages mix.
class DoublerEffect final : public CXAPOBase {
public:
    static const XAPO_REGISTRATION_PROPERTIES kProps;
    DoublerEffect() : CXAPOBase(&kProps) {}
    void Process(UINT32, const XAPO_PROCESS_BUFFER_PARAMETERS* in, UINT32, XAPO_PROCESS_BUFFER_PARAMETERS* out,
                 BOOL enabled) override {
        auto* p = static_cast<float*>(in[0].pBuffer);
        if (enabled && in[0].BufferFlags == XAPO_BUFFER_VALID)
            for (UINT32 i = 0; i < in[0].ValidFrameCount; ++i) p[i] *= 2.0f;
        out[0].BufferFlags = in[0].BufferFlags;
        ++calls;
    }
    int calls = 0;
};
const XAPO_REGISTRATION_PROPERTIES DoublerEffect::kProps = {{}, L"", L"", 1, 0, 0x3F, 1, 1, 1, 1};

TEST_F(MixerGraphTest, SubmixesApplyEffectsAndMatrices) {
    auto* effect = new DoublerEffect;
    XAUDIO2_EFFECT_DESCRIPTOR d{effect, TRUE, 1};
    XAUDIO2_EFFECT_CHAIN chain{1, &d};
    IXAudio2SubmixVoice* bus = nullptr;
    // An effect whose channels do not match is refused.
    XAUDIO2_EFFECT_DESCRIPTOR wrong{effect, TRUE, 2};
    XAUDIO2_EFFECT_CHAIN wrongChain{1, &wrong};
    EXPECT_NE(engine->CreateSubmixVoice(&bus, 1, 48000, 0, 1, nullptr, &wrongChain), S_OK);
    ASSERT_EQ(engine->CreateSubmixVoice(&bus, 1, 48000, 0, 1, nullptr, &chain), S_OK);
    effect->Release();
    IXAudio2SourceVoice* v = pcmVoice(1);
    XAUDIO2_SEND_DESCRIPTOR send{0, bus};
    XAUDIO2_VOICE_SENDS sends{1, &send};
    ASSERT_EQ(v->SetOutputVoices(&sends), S_OK);
    const float level[2] = {0.25f, 0.5f};
    ASSERT_EQ(bus->SetOutputMatrix(master, 1, 2, level), S_OK);
    const std::vector<std::int16_t> data(480, 8192);
    const XAUDIO2_BUFFER b = buffer(data.data(), 960);
    v->SubmitSourceBuffer(&b);
    v->Start();
    ASSERT_TRUE(audio::renderBlock());
    const std::vector<float> ring = audio::takeRing();
    EXPECT_FLOAT_EQ(ring[0], 0.25f * 0.5f);  // 0.25 doubled, times 0.25
    EXPECT_FLOAT_EQ(ring[1], 0.25f);
    // Disabled, the effect passes the block.
    bus->DisableEffect(0);
    v->SubmitSourceBuffer(&b);
    ASSERT_TRUE(audio::renderBlock());
    EXPECT_FLOAT_EQ(audio::takeRing()[1], 0.125f);
    v->DestroyVoice();
    bus->DestroyVoice();
}

TEST(MixerGraph, EngineCreationCanBeMadeToFail) {
    audio::setEngineCreateFails(true);
    IXAudio2* engine = nullptr;
    EXPECT_TRUE(FAILED(audio::CoCreateInstance(CLSID_XAudio2, nullptr, audio::kInprocServer, IID_IXAudio2,
                                               reinterpret_cast<void**>(&engine))));
    EXPECT_EQ(engine, nullptr);
    audio::setEngineCreateFails(false);
    const CLSID unknown = {1, 2, 3, {4}};
    EXPECT_TRUE(FAILED(audio::CoCreateInstance(unknown, nullptr, audio::kInprocServer, IID_IUnknown,
                                               reinterpret_cast<void**>(&engine))));
}

TEST(MixerGraph, ReverbConversionKeepsTheI3DL2Values) {
    XAUDIO2FX_REVERB_I3DL2_PARAMETERS in{100, -1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000};
    XAUDIO2FX_REVERB_PARAMETERS out;
    ReverbConvertI3DL2ToNative(&in, &out);
    EXPECT_FLOAT_EQ(out.RoomFilterMain, -10.0f);
    EXPECT_FLOAT_EQ(out.ReflectionsGain, -26.02f);
    EXPECT_FLOAT_EQ(out.ReverbGain, 2.0f);
    EXPECT_EQ(out.ReflectionsDelay, 7u);
    EXPECT_EQ(out.ReverbDelay, 11u);
    EXPECT_FLOAT_EQ(out.DecayTime, 1.49f);
}

}  // namespace
