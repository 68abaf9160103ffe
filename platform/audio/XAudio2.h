#pragma once
// Our headless stand-in for the mixer graph the sound system plays through:
// an engine made through the class table, one mastering voice, submix voices
// processed by ascending stage and source voices (PCM 16/24/32 bits, 4-bit
// MS-ADPCM) that resample linearly by their frequency ratio, run their effect
// chains and mix through their output matrices. Everything runs at 48,000 Hz
// in blocks of 480 frames of float samples.
//
// Where the output goes is the stand-in's own setting (audio::setOutput): a
// null sink that only counts frames, a ring a test reads, or a RIFF WAV file.
// Tests render one block at a time (audio::renderBlock) with manual
// rendering on; otherwise StartEngine starts a thread that renders a block
// every 10 ms of the one clock.
#include <cstdint>
#include <vector>

#include "platform/com/Com.h"
#include "platform/win32/WaveFormat.h"

using UINT32 = std::uint32_t;

// ---- Formats ----

constexpr WORD WAVE_FORMAT_ADPCM = 2;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

struct ADPCMCOEFSET {
    std::int16_t iCoef1;
    std::int16_t iCoef2;
};

struct ADPCMWAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wSamplesPerBlock;
    WORD wNumCoef;
    ADPCMCOEFSET aCoef[7];
};

struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    WORD wValidBitsPerSample;
    DWORD dwChannelMask;
    GUID SubFormat;
};

// ---- Constants ----

constexpr UINT32 XAUDIO2_MAX_FREQ_RATIO_DEFAULT = 2;
constexpr UINT32 XAUDIO2_COMMIT_NOW = 0;
constexpr UINT32 XAUDIO2_DEFAULT_CHANNELS = 0;
constexpr UINT32 XAUDIO2_DEFAULT_SAMPLERATE = 0;
constexpr UINT32 XAUDIO2_DEFAULT_PROCESSOR = 0x00000001;
constexpr UINT32 XAUDIO2_ANY_PROCESSOR = 0xFFFFFFFF;
constexpr UINT32 XAUDIO2_END_OF_STREAM = 0x40;
constexpr UINT32 XAUDIO2_LOOP_INFINITE = 255;
constexpr UINT32 XAUDIO2_MAX_LOOP_COUNT = 254;
constexpr UINT32 XAUDIO2_VOICE_MUSIC = 0x10;
constexpr float XAUDIO2_MAX_FREQ_RATIO = 1024.0f;
constexpr HRESULT XAUDIO2_E_INVALID_CALL = static_cast<HRESULT>(0x88960001u);
constexpr HRESULT XAUDIO2_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88960004u);
constexpr HRESULT REGDB_E_CLASSNOTREG_AUDIO = static_cast<HRESULT>(0x80040154u);

// Frames of one processing block.
constexpr UINT32 XAUDIO2_QUANTUM_FRAMES = 480;
constexpr UINT32 XAUDIO2_RATE = 48000;

// ---- Class and interface ids ----

inline constexpr CLSID CLSID_XAudio2 = {0x5A508685, 0xA254, 0x4FBA, {0x9B, 0x82, 0x9A, 0x24, 0xB0, 0x03, 0x06, 0xAF}};
inline constexpr IID IID_IXAudio2 = {0x8BCF1F58, 0x9FE7, 0x4583, {0x8A, 0xC6, 0xE2, 0xAD, 0xC4, 0x65, 0xC8, 0xBB}};
inline constexpr CLSID CLSID_AudioReverb = {0x6A93130E, 0x1D53, 0x41D1, {0xA9, 0xCF, 0xE7, 0x58, 0x80, 0x0B, 0xB1, 0x79}};

// ---- Buffers, state, sends, effects ----

struct XAUDIO2_BUFFER {
    UINT32 Flags;
    UINT32 AudioBytes;
    const BYTE* pAudioData;
    UINT32 PlayBegin;
    UINT32 PlayLength;
    UINT32 LoopBegin;
    UINT32 LoopLength;
    UINT32 LoopCount;
    void* pContext;
};

struct XAUDIO2_VOICE_STATE {
    void* pCurrentBufferContext;
    UINT32 BuffersQueued;
    std::uint64_t SamplesPlayed;
};

class IXAudio2Voice;

struct XAUDIO2_SEND_DESCRIPTOR {
    UINT32 Flags;
    IXAudio2Voice* pOutputVoice;
};

struct XAUDIO2_VOICE_SENDS {
    UINT32 SendCount;
    XAUDIO2_SEND_DESCRIPTOR* pSends;
};

struct XAUDIO2_EFFECT_DESCRIPTOR {
    IUnknown* pEffect;
    BOOL InitialState;
    UINT32 OutputChannels;
};

struct XAUDIO2_EFFECT_CHAIN {
    UINT32 EffectCount;
    XAUDIO2_EFFECT_DESCRIPTOR* pEffectDescriptors;
};

struct XAUDIO2_VOICE_DETAILS {
    UINT32 CreationFlags;
    UINT32 InputChannels;
    UINT32 InputSampleRate;
};

struct XAUDIO2_DEVICE_DETAILS {
    wchar_t DeviceID[256];
    wchar_t DisplayName[256];
    UINT32 Role;
    WAVEFORMATEXTENSIBLE OutputFormat;
};

struct XAUDIO2_DEBUG_CONFIGURATION {
    UINT32 TraceMask;
    UINT32 BreakMask;
    BOOL LogThreadID;
    BOOL LogFileline;
    BOOL LogFunctionName;
    BOOL LogTiming;
};

class IXAudio2EngineCallback {
public:
    virtual void OnProcessingPassStart() = 0;
    virtual void OnProcessingPassEnd() = 0;
    virtual void OnCriticalError(HRESULT error) = 0;

protected:
    virtual ~IXAudio2EngineCallback() = default;
};

class IXAudio2VoiceCallback;

// ---- Voices ----

class IXAudio2Voice {
public:
    virtual void GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details) = 0;
    virtual HRESULT SetOutputVoices(const XAUDIO2_VOICE_SENDS* sends) = 0;
    virtual HRESULT SetEffectChain(const XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT EnableEffect(UINT32 index, UINT32 operationSet = 0) = 0;
    virtual HRESULT DisableEffect(UINT32 index, UINT32 operationSet = 0) = 0;
    virtual void GetEffectState(UINT32 index, BOOL* enabled) = 0;
    virtual HRESULT SetEffectParameters(UINT32 index, const void* parameters, UINT32 size, UINT32 operationSet = 0) = 0;
    virtual HRESULT GetEffectParameters(UINT32 index, void* parameters, UINT32 size) = 0;
    virtual HRESULT SetVolume(float volume, UINT32 operationSet = 0) = 0;
    virtual void GetVolume(float* volume) = 0;
    // levels: destinationChannels rows of sourceChannels values.
    virtual HRESULT SetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
                                    const float* levels, UINT32 operationSet = 0) = 0;
    virtual void GetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
                                 float* levels) = 0;
    virtual void DestroyVoice() = 0;

protected:
    virtual ~IXAudio2Voice() = default;
};

class IXAudio2SourceVoice : public IXAudio2Voice {
public:
    virtual HRESULT Start(UINT32 flags = 0, UINT32 operationSet = 0) = 0;
    virtual HRESULT Stop(UINT32 flags = 0, UINT32 operationSet = 0) = 0;
    virtual HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const void* bufferWma = nullptr) = 0;
    virtual HRESULT FlushSourceBuffers() = 0;
    virtual HRESULT Discontinuity() = 0;
    virtual HRESULT ExitLoop(UINT32 operationSet = 0) = 0;
    virtual void GetState(XAUDIO2_VOICE_STATE* state) = 0;
    virtual HRESULT SetFrequencyRatio(float ratio, UINT32 operationSet = 0) = 0;
    virtual void GetFrequencyRatio(float* ratio) = 0;
};

class IXAudio2SubmixVoice : public IXAudio2Voice {};
class IXAudio2MasteringVoice : public IXAudio2Voice {};

// ---- Engine ----

class IXAudio2 : public IUnknown {
public:
    virtual HRESULT GetDeviceCount(UINT32* count) = 0;
    virtual HRESULT GetDeviceDetails(UINT32 index, XAUDIO2_DEVICE_DETAILS* details) = 0;
    virtual HRESULT Initialize(UINT32 flags = 0, UINT32 processor = XAUDIO2_DEFAULT_PROCESSOR) = 0;
    virtual HRESULT RegisterForCallbacks(IXAudio2EngineCallback* callback) = 0;
    virtual void UnregisterForCallbacks(IXAudio2EngineCallback* callback) = 0;
    virtual HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags = 0,
                                      float maxFrequencyRatio = XAUDIO2_MAX_FREQ_RATIO_DEFAULT,
                                      IXAudio2VoiceCallback* callback = nullptr,
                                      const XAUDIO2_VOICE_SENDS* sends = nullptr,
                                      const XAUDIO2_EFFECT_CHAIN* chain = nullptr) = 0;
    virtual HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 sampleRate,
                                      UINT32 flags = 0, UINT32 stage = 0,
                                      const XAUDIO2_VOICE_SENDS* sends = nullptr,
                                      const XAUDIO2_EFFECT_CHAIN* chain = nullptr) = 0;
    virtual HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 channels = XAUDIO2_DEFAULT_CHANNELS,
                                         UINT32 sampleRate = XAUDIO2_DEFAULT_SAMPLERATE, UINT32 flags = 0,
                                         UINT32 device = 0, const XAUDIO2_EFFECT_CHAIN* chain = nullptr) = 0;
    virtual HRESULT StartEngine() = 0;
    virtual void StopEngine() = 0;
    virtual HRESULT CommitChanges(UINT32 operationSet) = 0;
    virtual void SetDebugConfiguration(const XAUDIO2_DEBUG_CONFIGURATION* configuration, void* reserved = nullptr) = 0;
};

// ---- The reverb ----

struct XAUDIO2FX_REVERB_I3DL2_PARAMETERS {
    float WetDryMix;
    std::int32_t Room;
    std::int32_t RoomHF;
    float RoomRolloffFactor;
    float DecayTime;
    float DecayHFRatio;
    std::int32_t Reflections;
    float ReflectionsDelay;
    std::int32_t Reverb;
    float ReverbDelay;
    float Diffusion;
    float Density;
    float HFReference;
};

struct XAUDIO2FX_REVERB_PARAMETERS {
    float WetDryMix;  // percent
    UINT32 ReflectionsDelay;  // ms
    BYTE ReverbDelay;         // ms
    BYTE RearDelay;
    BYTE PositionLeft, PositionRight, PositionMatrixLeft, PositionMatrixRight;
    BYTE EarlyDiffusion, LateDiffusion;
    BYTE LowEQGain, LowEQCutoff, HighEQGain, HighEQCutoff;
    float RoomFilterFreq;
    float RoomFilterMain;  // dB
    float RoomFilterHF;    // dB
    float ReflectionsGain;  // dB
    float ReverbGain;       // dB
    float DecayTime;        // s
    float Density;          // percent
    float RoomSize;
};

void ReverbConvertI3DL2ToNative(const XAUDIO2FX_REVERB_I3DL2_PARAMETERS* i3dl2, XAUDIO2FX_REVERB_PARAMETERS* native);

// ---- Stand-in controls ----

namespace audio {

constexpr DWORD kInprocServer = 0x1;

// Makes the engine ({CLSID_XAudio2}, IID_IXAudio2) and the reverb
// ({CLSID_AudioReverb}, IUnknown). The stand-ins keep their class tables per
// folder, so this one is reached by its namespace.
HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD context, REFIID iid, void** out);

enum class Output { Null, Ring, Wav };
// Where the mastering voice writes; a WAV file is finished when the engine
// is released. Takes effect for the next mastering voice made.
void setOutput(Output output, const char* wavPath = nullptr);
// The output channel count device 0 reports (2 or 6; 2 by default).
void setDeviceChannels(UINT32 channels);
// While on, making the engine fails.
void setEngineCreateFails(bool fails);
// While on, StartEngine starts no thread: blocks are rendered by renderBlock.
void setManualRendering(bool manual);

// Renders one block on the live engine; false when there is none or it is
// stopped.
bool renderBlock();
// The samples written to the ring so far (interleaved by output channel),
// taken out of it.
std::vector<float> takeRing();
// Frames the mastering voice has written since the engine was made.
std::uint64_t framesRendered();
// Voices alive on the live engine (source, submix and mastering).
UINT32 liveVoices();

}  // namespace audio
