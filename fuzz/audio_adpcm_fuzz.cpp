// Bytes submitted to the mixer graph stand-in as MS-ADPCM buffers, once as a
// mono and once as a stereo voice, with one block rendered each: every block
// must decode within the buffer (a trailing part of a block is never read,
// a block naming no coefficient pair is silence) and the output stay finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/XAudio2.h"

namespace {

ADPCMWAVEFORMAT fuzzAdpcmFormat(WORD channels) {
    ADPCMWAVEFORMAT f{};
    f.wfx = {WAVE_FORMAT_ADPCM, channels, 48000, channels * 26250u, static_cast<WORD>(channels * 70), 4, 32};
    f.wSamplesPerBlock = 128;
    f.wNumCoef = 7;
    const ADPCMCOEFSET coefs[7] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    std::memcpy(f.aCoef, coefs, sizeof coefs);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    audio::setManualRendering(true);
    audio::setOutput(audio::Output::Ring);
    IXAudio2* engine = nullptr;
    if (FAILED(audio::CoCreateInstance(CLSID_XAudio2, nullptr, audio::kInprocServer, IID_IXAudio2,
                                       reinterpret_cast<void**>(&engine))))
        std::abort();
    IXAudio2MasteringVoice* master = nullptr;
    if (FAILED(engine->CreateMasteringVoice(&master))) std::abort();
    engine->StartEngine();
    // The bytes in a buffer of their own size, so a read past them is seen.
    std::vector<std::uint8_t> bytes(data, data + size);
    for (WORD channels = 1; channels <= 2; ++channels) {
        const ADPCMWAVEFORMAT format = fuzzAdpcmFormat(channels);
        IXAudio2SourceVoice* voice = nullptr;
        if (FAILED(engine->CreateSourceVoice(&voice, &format.wfx))) std::abort();
        XAUDIO2_BUFFER buffer{};
        buffer.Flags = XAUDIO2_END_OF_STREAM;
        buffer.AudioBytes = static_cast<UINT32>(bytes.size());
        buffer.pAudioData = bytes.data();
        // The first byte picks a loop over part of the data.
        if (bytes[0] & 1) {
            buffer.LoopBegin = bytes[0];
            buffer.LoopLength = bytes.size() > 1 ? bytes[1] : 0;
            buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
        }
        voice->SubmitSourceBuffer(&buffer);
        voice->SetFrequencyRatio(bytes.size() > 2 ? 0.25f + static_cast<float>(bytes[2]) / 128.0f : 1.0f);
        voice->Start();
        if (!audio::renderBlock()) std::abort();
        for (float v : audio::takeRing())
            if (!std::isfinite(v)) std::abort();
        voice->DestroyVoice();
    }
    master->DestroyVoice();
    engine->Release();
    return 0;
}
