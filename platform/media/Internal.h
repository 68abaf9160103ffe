#pragma once
// Shared pieces of the media stand-ins: counted objects, sample buffers and
// media-type holders.
#include <atomic>
#include <vector>

#include "platform/media/WindowsMedia.h"

namespace media::detail {

extern std::atomic<int> gLiveObjects;

// A COM object of the media layer, counted for headless::liveObjects.
template <class Interface>
class Counted : public com::Object<Interface> {
public:
    Counted() { gLiveObjects.fetch_add(1); }
    ~Counted() override { gLiveObjects.fetch_sub(1); }
};

class Buffer final : public Counted<INSSBuffer> {
public:
    explicit Buffer(DWORD maxLength) : mData(maxLength), mLength(maxLength) {}
    HRESULT GetLength(DWORD* length) override;
    HRESULT SetLength(DWORD length) override;
    HRESULT GetMaxLength(DWORD* length) override;
    HRESULT GetBuffer(BYTE** buffer) override;
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override;
    BYTE* data() { return mData.data(); }
    DWORD length() const { return mLength; }

private:
    std::vector<BYTE> mData;
    DWORD mLength;
};

// A media type and its format block, kept together.
class MediaType {
public:
    MediaType() = default;
    MediaType(const WM_MEDIA_TYPE& type, const void* format, ULONG formatSize);
    // A copy of a caller's record and the format it points at.
    static bool from(const WM_MEDIA_TYPE* type, MediaType* out);

    bool empty() const { return mFormat.empty() && mType.formattype.Data1 == 0; }
    const WM_MEDIA_TYPE& type() const { return mType; }
    const BYTE* format() const { return mFormat.data(); }
    ULONG formatSize() const { return static_cast<ULONG>(mFormat.size()); }
    const VIDEOINFOHEADER* video() const;
    const WAVEFORMATEX* audio() const;
    // The record followed by its format, into the caller's buffer.
    HRESULT copyOut(WM_MEDIA_TYPE* type, DWORD* size) const;

private:
    WM_MEDIA_TYPE mType{};
    std::vector<BYTE> mFormat;
};

template <class Interface>
class Props final : public Counted<Interface> {
public:
    explicit Props(const MediaType& type) : mType(type) {}
    HRESULT GetType(GUID* type) override {
        if (!type) return E_POINTER;
        *type = mType.type().majortype;
        return S_OK;
    }
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override { return mType.copyOut(type, size); }
    HRESULT SetMediaType(WM_MEDIA_TYPE* type) override {
        MediaType copy;
        if (!MediaType::from(type, &copy)) return E_INVALIDARG;
        mType = copy;
        return S_OK;
    }
    const MediaType& mediaType() const { return mType; }

private:
    MediaType mType;
};
using OutputProps = Props<IWMOutputMediaProps>;
using InputProps = Props<IWMInputMediaProps>;

// Media types of uncompressed video and PCM audio.
MediaType videoType(const GUID& subtype, LONG width, LONG height, WORD bits, DWORD compression,
                    REFERENCE_TIME timePerFrame, DWORD bitrate);
MediaType pcmType(WORD channels, DWORD rate, WORD bits);

// Bytes of one DIB row of the width at the bit depth (a multiple of 4).
inline DWORD dibRowSize(LONG width, WORD bits) {
    return static_cast<DWORD>(((static_cast<std::int64_t>(width) * bits + 31) / 32) * 4);
}

}  // namespace media::detail
