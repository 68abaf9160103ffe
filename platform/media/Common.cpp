#include <cstring>

#include "platform/media/Internal.h"

const IID IID_IWMHeaderInfo = {0x96406BDA, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};

namespace media::detail {

std::atomic<int> gLiveObjects{0};

HRESULT Buffer::GetLength(DWORD* length) {
    if (!length) return E_POINTER;
    *length = mLength;
    return S_OK;
}

HRESULT Buffer::SetLength(DWORD length) {
    if (length > mData.size()) return E_INVALIDARG;
    mLength = length;
    return S_OK;
}

HRESULT Buffer::GetMaxLength(DWORD* length) {
    if (!length) return E_POINTER;
    *length = static_cast<DWORD>(mData.size());
    return S_OK;
}

HRESULT Buffer::GetBuffer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = mData.data();
    return S_OK;
}

HRESULT Buffer::GetBufferAndLength(BYTE** buffer, DWORD* length) {
    if (!buffer || !length) return E_POINTER;
    *buffer = mData.data();
    *length = mLength;
    return S_OK;
}

MediaType::MediaType(const WM_MEDIA_TYPE& type, const void* format, ULONG formatSize)
    : mType(type), mFormat(static_cast<const BYTE*>(format), static_cast<const BYTE*>(format) + formatSize) {
    mType.pUnk = nullptr;
    mType.cbFormat = formatSize;
    mType.pbFormat = nullptr;
}

bool MediaType::from(const WM_MEDIA_TYPE* type, MediaType* out) {
    if (!type || (type->cbFormat != 0 && !type->pbFormat)) return false;
    *out = MediaType(*type, type->pbFormat, type->cbFormat);
    return true;
}

const VIDEOINFOHEADER* MediaType::video() const {
    if (!IsEqualGUID(mType.formattype, WMFORMAT_VideoInfo) || mFormat.size() < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mFormat.data());
}

const WAVEFORMATEX* MediaType::audio() const {
    if (!IsEqualGUID(mType.formattype, WMFORMAT_WaveFormatEx) || mFormat.size() < sizeof(WAVEFORMATEX)) return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mFormat.data());
}

HRESULT MediaType::copyOut(WM_MEDIA_TYPE* type, DWORD* size) const {
    if (!size) return E_POINTER;
    // The format block follows the record, 8-byte aligned.
    const DWORD offset = static_cast<DWORD>((sizeof(WM_MEDIA_TYPE) + 7) & ~std::size_t{7});
    const DWORD needed = offset + static_cast<DWORD>(mFormat.size());
    if (!type) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        *size = needed;
        return ASF_E_BUFFERTOOSMALL;
    }
    BYTE* base = reinterpret_cast<BYTE*>(type);
    *type = mType;
    type->cbFormat = static_cast<ULONG>(mFormat.size());
    type->pbFormat = mFormat.empty() ? nullptr : base + offset;
    if (!mFormat.empty()) std::memcpy(base + offset, mFormat.data(), mFormat.size());
    *size = needed;
    return S_OK;
}

MediaType videoType(const GUID& subtype, LONG width, LONG height, WORD bits, DWORD compression,
                    REFERENCE_TIME timePerFrame, DWORD bitrate) {
    VIDEOINFOHEADER info{};
    info.rcSource = RECT{0, 0, width, height};
    info.rcTarget = info.rcSource;
    info.dwBitRate = bitrate;
    info.AvgTimePerFrame = timePerFrame;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = compression;
    const std::int64_t image = compression == BI_RGB
                                   ? static_cast<std::int64_t>(dibRowSize(width, bits)) * height
                                   : static_cast<std::int64_t>(width) * height * bits / 8;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(image);
    WM_MEDIA_TYPE type{};
    type.majortype = WMMEDIATYPE_Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = info.bmiHeader.biSizeImage;
    type.formattype = WMFORMAT_VideoInfo;
    return MediaType(type, &info, sizeof(info));
}

MediaType pcmType(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = channels;
    wave.nSamplesPerSec = rate;
    wave.wBitsPerSample = bits;
    wave.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    WM_MEDIA_TYPE type{};
    type.majortype = WMMEDIATYPE_Audio;
    type.subtype = WMMEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = wave.nBlockAlign;
    type.formattype = WMFORMAT_WaveFormatEx;
    return MediaType(type, &wave, sizeof(wave));
}

}  // namespace media::detail

namespace media {

std::wstring widen(const char* text) {
    std::wstring out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

std::string narrow(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (const wchar_t* p = text; *p; ++p) {
        out.push_back(static_cast<unsigned>(*p) <= 0xFF ? static_cast<char>(*p) : '?');
    }
    return out;
}

namespace headless {
int liveObjects() { return detail::gLiveObjects.load(); }
}  // namespace headless

}  // namespace media
