#pragma once
// Media records, ids and results of the media stand-ins (the Windows Media
// reader and writer, Video for Windows), with the platform's numbering and
// widths: file formats and callers rely on them.
#include <cstdint>

#include "platform/com/Com.h"
#include "platform/win32/WaveFormat.h"

// ---- Results ----
constexpr HRESULT NS_E_NO_MORE_SAMPLES = static_cast<HRESULT>(0xC00D0BCFu);
constexpr HRESULT NS_E_INVALID_DATA = static_cast<HRESULT>(0xC00D002Fu);
constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002Bu);
constexpr HRESULT NS_E_INVALID_OUTPUT_FORMAT = static_cast<HRESULT>(0xC00D0BD2u);
constexpr HRESULT NS_E_UNSUPPORTED_PROPERTY = static_cast<HRESULT>(0xC00D0BB7u);
constexpr HRESULT ASF_E_BUFFERTOOSMALL = static_cast<HRESULT>(0xC00D07D1u);
constexpr HRESULT ASF_E_NOTFOUND = static_cast<HRESULT>(0xC00D07F0u);

// ---- Ids ----
constexpr DWORD makeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<std::uint8_t>(a)) | (static_cast<DWORD>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<DWORD>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<DWORD>(static_cast<std::uint8_t>(d)) << 24);
}
// The media subtype of a four-character code: {code-0000-0010-8000-00AA00389B71}.
constexpr GUID mediaSubtypeOf(DWORD code) {
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

inline constexpr GUID WMMEDIATYPE_Video = mediaSubtypeOf(makeFourCC('v', 'i', 'd', 's'));
inline constexpr GUID WMMEDIATYPE_Audio = mediaSubtypeOf(makeFourCC('a', 'u', 'd', 's'));
inline constexpr GUID WMMEDIASUBTYPE_YV12 = mediaSubtypeOf(makeFourCC('Y', 'V', '1', '2'));
inline constexpr GUID WMMEDIASUBTYPE_I420 = mediaSubtypeOf(makeFourCC('I', '4', '2', '0'));
inline constexpr GUID WMMEDIASUBTYPE_IYUV = mediaSubtypeOf(makeFourCC('I', 'Y', 'U', 'V'));
inline constexpr GUID WMMEDIASUBTYPE_WMV3 = mediaSubtypeOf(makeFourCC('W', 'M', 'V', '3'));
inline constexpr GUID WMMEDIASUBTYPE_WVC1 = mediaSubtypeOf(makeFourCC('W', 'V', 'C', '1'));
inline constexpr GUID WMMEDIASUBTYPE_PCM = mediaSubtypeOf(1);
inline constexpr GUID WMMEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMFORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID WMFORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// ---- Records ----

constexpr DWORD BI_RGB = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

// A media type; pbFormat points at cbFormat bytes of VIDEOINFOHEADER or
// WAVEFORMATEX. The interface pointer is always null here.
struct WM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// Attribute and setting value kinds.
enum WMT_ATTR_DATATYPE : std::uint32_t {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6,
};

enum WMT_VERSION : std::uint32_t {
    WMT_VER_4_0 = 0x00040000,
    WMT_VER_7_0 = 0x00070000,
    WMT_VER_8_0 = 0x00080000,
    WMT_VER_9_0 = 0x00090000,
};

constexpr DWORD WMT_RIGHT_PLAYBACK = 0x00000001;

// Sample flags.
constexpr DWORD WM_SF_CLEANPOINT = 0x1;
constexpr DWORD WM_SF_DISCONTINUITY = 0x2;
constexpr DWORD WM_SF_DATALOSS = 0x4;

// Names of reader settings and header attributes.
inline constexpr const wchar_t* g_wszEnableDiscreteOutput = L"EnableDiscreteOutput";
inline constexpr const wchar_t* g_wszSpeakerConfig = L"SpeakerConfig";
inline constexpr const wchar_t* g_wszVideoSampleDurations = L"VideoSampleDurations";
inline constexpr const wchar_t* g_wszWMDuration = L"Duration";
// Stream properties of variable-bitrate encoding.
inline constexpr const wchar_t* g_wszVBREnabled = L"_VBRENABLED";
inline constexpr const wchar_t* g_wszVBRQuality = L"_VBRQUALITY";
inline constexpr const wchar_t* g_wszVBRBitrateMax = L"_RMAX";
inline constexpr const wchar_t* g_wszVBRBufferWindowMax = L"_BMAX";
