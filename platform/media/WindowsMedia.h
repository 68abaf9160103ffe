#pragma once
// The Windows Media stand-in: the synchronous reader that plays movie files
// and the writer that makes them, built on FFmpeg's libraries.
//
// Reader: OpenStream over an IStream; one output per audio and video stream
// of the file. Each output offers uncompressed formats (video: RGB24, RGB32,
// YV12 and IYUV when the picture has even sides; audio: PCM at the file's
// rate and channel count, 16 and 8 bits), starts with the first one, and
// delivers decoded samples in that format through GetNextSample. Sample
// times are 100-ns units from the start of the file. YV12 samples hold the Y
// plane, then V, then U; RGB samples are bottom-up rows, as the platform's.
//
// Writer: a profile with one video stream; input 0 takes 24-bit bottom-up
// RGB frames. RGB24 and IYUV streams are stored losslessly (HuffYUV RGB and
// 4:2:0); WMV3 and WVC1 (for which no encoder exists here) are encoded with
// the Windows Media Video 8 codec, the variable-bitrate quality choosing its
// quantiser. 4:2:0 streams have even sides (odd ones are rounded up).
//
// Sources: Common.cpp (samples and media types), Reader.cpp, Writer.cpp.
#include <functional>
#include <string>

#include "platform/media/Types.h"

class INSSBuffer : public IUnknown {
public:
    virtual HRESULT GetLength(DWORD* length) = 0;
    virtual HRESULT SetLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;
    virtual HRESULT GetBuffer(BYTE** buffer) = 0;
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

class IWMMediaProps : public IUnknown {
public:
    virtual HRESULT GetType(GUID* type) = 0;
    // With a null record, *size receives the bytes needed (the record and its
    // format block, which follows it); with a record, *size must be at least
    // that (ASF_E_BUFFERTOOSMALL otherwise).
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
    virtual HRESULT SetMediaType(WM_MEDIA_TYPE* type) = 0;
};

class IWMOutputMediaProps : public IWMMediaProps {};
class IWMInputMediaProps : public IWMMediaProps {};

class IWMHeaderInfo : public IUnknown {
public:
    // "Duration" of stream 0: a QWORD in 100-ns units.
    virtual HRESULT GetAttributeByName(WORD* stream, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                       WORD* length) = 0;
};
extern const IID IID_IWMHeaderInfo;

class IWMSyncReader : public IUnknown {
public:
    virtual HRESULT OpenStream(IStream* stream) = 0;
    virtual HRESULT Close() = 0;
    // Positions the reader: the next samples start at `start` (100-ns units);
    // a duration of 0 reads to the end. The first sample of every stream
    // after it carries WM_SF_DISCONTINUITY.
    virtual HRESULT SetRange(QWORD start, LONGLONG duration) = 0;
    // Stream number 0: the next sample of any stream. NS_E_NO_MORE_SAMPLES at
    // the end.
    virtual HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* time, QWORD* duration,
                                  DWORD* flags, DWORD* outputNumber, WORD* sampleStreamNumber) = 0;
    // Only decoded samples are offered: asking for compressed ones fails.
    virtual HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) = 0;
    virtual HRESULT GetOutputCount(DWORD* count) = 0;
    virtual HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) = 0;
    virtual HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) = 0;
    virtual HRESULT GetOutputFormatCount(DWORD output, DWORD* count) = 0;
    virtual HRESULT GetOutputFormat(DWORD output, DWORD index, IWMOutputMediaProps** props) = 0;
    virtual HRESULT GetOutputNumberForStream(WORD streamNumber, DWORD* output) = 0;
    virtual HRESULT GetStreamNumberForOutput(DWORD output, WORD* streamNumber) = 0;
    // Known settings: "EnableDiscreteOutput" and "VideoSampleDurations"
    // (BOOL) and "SpeakerConfig" (DWORD); others NS_E_UNSUPPORTED_PROPERTY.
    virtual HRESULT SetOutputSetting(DWORD output, const wchar_t* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                     WORD length) = 0;
};

HRESULT WMCreateSyncReader(IUnknown* certificate, DWORD rights, IWMSyncReader** reader);

// ---- Writer ----

class IWMStreamConfig : public IUnknown {
public:
    virtual HRESULT GetStreamType(GUID* type) = 0;
    virtual HRESULT SetStreamNumber(WORD number) = 0;
    virtual HRESULT SetStreamName(const wchar_t* name) = 0;
    virtual HRESULT SetConnectionName(const wchar_t* name) = 0;
    virtual HRESULT SetBitrate(DWORD bitrate) = 0;
    virtual HRESULT SetBufferWindow(DWORD ms) = 0;
    virtual HRESULT SetLanguage(const wchar_t* language) = 0;
    // The media type, and for video streams the quality (0-100) and the
    // largest distance between key frames (100-ns units, 0 every frame).
    virtual HRESULT SetMediaType(WM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetQuality(DWORD quality) = 0;
    virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) = 0;
    virtual HRESULT SetProperty(const wchar_t* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) = 0;
};

class IWMProfile : public IUnknown {
public:
    virtual HRESULT SetName(const wchar_t* name) = 0;
    virtual HRESULT CreateNewStream(REFGUID type, IWMStreamConfig** config) = 0;
    virtual HRESULT AddStream(IWMStreamConfig* config) = 0;
    virtual HRESULT GetStreamCount(DWORD* count) = 0;
};

class IWMProfileManager : public IUnknown {
public:
    virtual HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) = 0;
};

class IWMWriter : public IUnknown {
public:
    virtual HRESULT SetProfile(IWMProfile* profile) = 0;
    virtual HRESULT SetOutputFilename(const wchar_t* fileName) = 0;
    virtual HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) = 0;
    // Input 0 takes RGB24 frames of the stream's size.
    virtual HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) = 0;
    virtual HRESULT BeginWriting() = 0;
    virtual HRESULT EndWriting() = 0;
    virtual HRESULT AllocateSample(DWORD size, INSSBuffer** sample) = 0;
    virtual HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) = 0;
};

HRESULT WMCreateWriter(IUnknown* reserved, IWMWriter** writer);
HRESULT WMCreateProfileManager(IWMProfileManager** manager);

namespace media {

// The wide text of an engine text (bytes taken as Latin-1), and the narrow
// one of a wide text (characters above 0xFF become '?').
std::wstring widen(const char* text);
std::string narrow(const wchar_t* text);

namespace headless {

// Replaces the reader that WMCreateSyncReader makes, until cleared with an
// empty function; a test uses it to hand the player a reader with chosen
// answers.
void setSyncReaderFactory(std::function<HRESULT(IWMSyncReader**)> factory);
// The next WMCreateSyncReader or WMCreateWriter fails with this result.
void failNextCreateSyncReader(HRESULT result);
void failNextCreateWriter(HRESULT result);
// Media objects (readers, writers, buffers, props, profiles) alive now.
int liveObjects();

}  // namespace headless
}  // namespace media
