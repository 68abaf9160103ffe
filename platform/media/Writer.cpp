// The Windows Media writer on libavformat and libavcodec: one video stream
// in an ASF file.
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/media/Internal.h"

namespace media {
namespace {

using detail::Buffer;
using detail::Counted;
using detail::InputProps;
using detail::MediaType;

std::mutex gWriterInjectLock;
std::optional<HRESULT> gWriterFailure;

class StreamConfig final : public Counted<IWMStreamConfig> {
public:
    explicit StreamConfig(const GUID& type) : mStreamType(type) {}
    HRESULT GetStreamType(GUID* type) override {
        if (!type) return E_POINTER;
        *type = mStreamType;
        return S_OK;
    }
    HRESULT SetStreamNumber(WORD number) override {
        if (number == 0 || number > 63) return E_INVALIDARG;
        mNumber = number;
        return S_OK;
    }
    HRESULT SetStreamName(const wchar_t* name) override { return store(name, &mName); }
    HRESULT SetConnectionName(const wchar_t* name) override { return store(name, &mConnection); }
    HRESULT SetBitrate(DWORD bitrate) override {
        mBitrate = bitrate;
        return S_OK;
    }
    HRESULT SetBufferWindow(DWORD ms) override {
        mBufferWindow = ms;
        return S_OK;
    }
    HRESULT SetLanguage(const wchar_t* language) override { return store(language, &mLanguage); }
    HRESULT SetMediaType(WM_MEDIA_TYPE* type) override {
        MediaType copy;
        if (!MediaType::from(type, &copy) || !IsEqualGUID(copy.type().majortype, mStreamType)) return E_INVALIDARG;
        const VIDEOINFOHEADER* info = copy.video();
        if (!info || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight <= 0 ||
            info->bmiHeader.biWidth > 8192 || info->bmiHeader.biHeight > 8192) {
            return E_INVALIDARG;
        }
        mType = copy;
        return S_OK;
    }
    HRESULT SetQuality(DWORD quality) override {
        if (quality > 100) return E_INVALIDARG;
        mQuality = quality;
        return S_OK;
    }
    HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) override {
        if (spacing < 0) return E_INVALIDARG;
        mKeySpacing = spacing;
        return S_OK;
    }
    HRESULT SetProperty(const wchar_t* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) override {
        if (!name || !value) return E_POINTER;
        const std::wstring key(name);
        if (key == g_wszVBREnabled) {
            if (type != WMT_TYPE_BOOL || size != sizeof(BOOL)) return E_INVALIDARG;
            BOOL on;
            std::memcpy(&on, value, sizeof(on));
            mVbr = on != FALSE;
            return S_OK;
        }
        if (key == g_wszVBRQuality || key == g_wszVBRBitrateMax || key == g_wszVBRBufferWindowMax) {
            if (type != WMT_TYPE_DWORD || size != sizeof(DWORD)) return E_INVALIDARG;
            if (key == g_wszVBRQuality) {
                DWORD q;
                std::memcpy(&q, value, sizeof(q));
                if (q > 100) return E_INVALIDARG;
                mVbrQuality = q;
            }
            return S_OK;
        }
        return NS_E_UNSUPPORTED_PROPERTY;
    }

    GUID mStreamType;
    MediaType mType;
    WORD mNumber = 0;
    std::wstring mName, mConnection, mLanguage;
    DWORD mBitrate = 0;
    DWORD mBufferWindow = 0;
    DWORD mQuality = 0;
    LONGLONG mKeySpacing = 0;
    bool mVbr = false;
    DWORD mVbrQuality = 0;

private:
    static HRESULT store(const wchar_t* text, std::wstring* out) {
        if (!text) return E_POINTER;
        *out = text;
        return S_OK;
    }
};

class Profile final : public Counted<IWMProfile> {
public:
    explicit Profile(WMT_VERSION version) : mVersion(version) {}
    ~Profile() override {
        if (mStream) mStream->Release();
    }
    HRESULT SetName(const wchar_t* name) override {
        if (!name) return E_POINTER;
        mName = name;
        return S_OK;
    }
    HRESULT CreateNewStream(REFGUID type, IWMStreamConfig** config) override {
        if (!config) return E_POINTER;
        if (!IsEqualGUID(type, WMMEDIATYPE_Video)) return E_NOTIMPL;  // movies of the capture have video only
        *config = new StreamConfig(type);
        return S_OK;
    }
    HRESULT AddStream(IWMStreamConfig* config) override {
        if (!config) return E_POINTER;
        if (mStream) return E_NOTIMPL;
        auto* stream = static_cast<StreamConfig*>(config);
        if (stream->mNumber == 0 || stream->mType.empty()) return NS_E_INVALID_REQUEST;
        mStream = stream;
        mStream->AddRef();
        return S_OK;
    }
    HRESULT GetStreamCount(DWORD* count) override {
        if (!count) return E_POINTER;
        *count = mStream ? 1 : 0;
        return S_OK;
    }

    WMT_VERSION mVersion;
    std::wstring mName;
    StreamConfig* mStream = nullptr;
};

class ProfileManager final : public Counted<IWMProfileManager> {
public:
    HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override {
        if (!profile) return E_POINTER;
        if (version != WMT_VER_4_0 && version != WMT_VER_7_0 && version != WMT_VER_8_0 && version != WMT_VER_9_0) {
            return E_INVALIDARG;
        }
        *profile = new Profile(version);
        return S_OK;
    }
};

class Writer final : public Counted<IWMWriter> {
public:
    ~Writer() override {
        if (mWriting) EndWriting();
        if (mProfile) mProfile->Release();
    }
    HRESULT SetProfile(IWMProfile* profile) override {
        if (!profile) return E_POINTER;
        if (mWriting) return NS_E_INVALID_REQUEST;
        auto* p = static_cast<Profile*>(profile);
        if (!p->mStream) return NS_E_INVALID_REQUEST;
        if (mProfile) mProfile->Release();
        mProfile = p;
        mProfile->AddRef();
        const VIDEOINFOHEADER* info = p->mStream->mType.video();
        mInput = detail::videoType(WMMEDIASUBTYPE_RGB24, info->bmiHeader.biWidth, info->bmiHeader.biHeight, 24, BI_RGB,
                                   info->AvgTimePerFrame, 0);
        mInputSet = false;
        return S_OK;
    }
    HRESULT SetOutputFilename(const wchar_t* fileName) override {
        if (!fileName) return E_POINTER;
        if (mWriting) return NS_E_INVALID_REQUEST;
        mFileName = narrow(fileName);
        for (char& c : mFileName) {
            if (c == '\\') c = '/';
        }
        return mFileName.empty() ? E_INVALIDARG : S_OK;
    }
    HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) override {
        if (!props) return E_POINTER;
        if (input != 0 || !mProfile) return E_INVALIDARG;
        *props = new InputProps(mInput);
        return S_OK;
    }
    HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) override {
        if (!props) return E_POINTER;
        if (input != 0 || !mProfile || mWriting) return E_INVALIDARG;
        const MediaType& wanted = static_cast<InputProps*>(props)->mediaType();
        const VIDEOINFOHEADER* info = wanted.video();
        const VIDEOINFOHEADER* own = mInput.video();
        if (!info || !IsEqualGUID(wanted.type().subtype, WMMEDIASUBTYPE_RGB24) ||
            info->bmiHeader.biWidth != own->bmiHeader.biWidth || info->bmiHeader.biHeight != own->bmiHeader.biHeight ||
            info->bmiHeader.biBitCount != 24) {
            return NS_E_INVALID_OUTPUT_FORMAT;
        }
        mInputSet = true;
        return S_OK;
    }
    HRESULT BeginWriting() override;
    HRESULT EndWriting() override;
    HRESULT AllocateSample(DWORD size, INSSBuffer** sample) override {
        if (!sample) return E_POINTER;
        *sample = new Buffer(size);
        return S_OK;
    }
    HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) override;

private:
    void closeFile();
    HRESULT writePacket(AVPacket* packet);
    HRESULT drainEncoder();

    Profile* mProfile = nullptr;
    MediaType mInput;
    bool mInputSet = false;
    std::string mFileName;
    bool mWriting = false;
    AVFormatContext* mFormat = nullptr;
    AVStream* mStream = nullptr;
    AVCodecContext* mEncoder = nullptr;
    SwsContext* mSws = nullptr;
    AVFrame* mFrame = nullptr;
    AVPacket* mPacket = nullptr;
    std::int64_t mLastPts = -1;
};

HRESULT Writer::BeginWriting() {
    if (mWriting) return NS_E_INVALID_REQUEST;
    if (!mProfile || !mInputSet || mFileName.empty()) return NS_E_INVALID_REQUEST;
    const StreamConfig& config = *mProfile->mStream;
    const VIDEOINFOHEADER* info = config.mType.video();
    const int w = info->bmiHeader.biWidth;
    const int h = info->bmiHeader.biHeight;
    const GUID& subtype = config.mType.type().subtype;
    if (avformat_alloc_output_context2(&mFormat, nullptr, "asf", mFileName.c_str()) < 0 || !mFormat) return E_FAIL;
    mStream = avformat_new_stream(mFormat, nullptr);
    mPacket = av_packet_alloc();
    mFrame = av_frame_alloc();
    if (!mStream || !mPacket || !mFrame) {
        closeFile();
        return E_OUTOFMEMORY;
    }
    mStream->time_base = AVRational{1, 1000};
    AVCodecParameters* par = mStream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->width = w;
    par->height = h;
    par->bit_rate = config.mBitrate;
    // The container stores no raw pictures: RGB24 becomes lossless RGB
    // (HuffYUV), IYUV lossless 4:2:0 (FFV HuffYUV); WMV3 and WVC1, which have
    // no encoder here, become Windows Media Video 8.
    AVCodecID id;
    AVPixelFormat pixels;
    if (IsEqualGUID(subtype, WMMEDIASUBTYPE_RGB24)) {
        id = AV_CODEC_ID_HUFFYUV;
        pixels = AV_PIX_FMT_RGB24;
    } else if (IsEqualGUID(subtype, WMMEDIASUBTYPE_IYUV)) {
        id = AV_CODEC_ID_FFVHUFF;
        pixels = AV_PIX_FMT_YUV420P;
    } else if (IsEqualGUID(subtype, WMMEDIASUBTYPE_WMV3) || IsEqualGUID(subtype, WMMEDIASUBTYPE_WVC1)) {
        id = AV_CODEC_ID_WMV2;
        pixels = AV_PIX_FMT_YUV420P;
    } else {
        closeFile();
        return NS_E_INVALID_OUTPUT_FORMAT;
    }
    const AVCodec* codec = avcodec_find_encoder(id);
    mEncoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!mEncoder) {
        closeFile();
        return E_FAIL;
    }
    // 4:2:0 pictures have even sides.
    const bool halved = pixels == AV_PIX_FMT_YUV420P;
    mEncoder->width = halved ? (w + 1) & ~1 : w;
    mEncoder->height = halved ? (h + 1) & ~1 : h;
    mEncoder->pix_fmt = pixels;
    mEncoder->time_base = AVRational{1, 1000};
    mEncoder->bit_rate = config.mBitrate;
    if (id == AV_CODEC_ID_WMV2) {
        const REFERENCE_TIME frameTime = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : 333333;
        mEncoder->gop_size = config.mKeySpacing > 0 ? static_cast<int>(config.mKeySpacing / frameTime) : 0;
        const DWORD quality = config.mVbr ? config.mVbrQuality : config.mQuality;
        // Quality 100 gives the finest quantiser (2), 0 the coarsest (31).
        mEncoder->flags |= AV_CODEC_FLAG_QSCALE;
        mEncoder->global_quality = FF_QP2LAMBDA * static_cast<int>(2 + (100 - quality) * 29 / 100);
    }
    if (mFormat->oformat->flags & AVFMT_GLOBALHEADER) mEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(mEncoder, codec, nullptr) < 0 || avcodec_parameters_from_context(par, mEncoder) < 0) {
        closeFile();
        return E_FAIL;
    }
    if (!(mFormat->oformat->flags & AVFMT_NOFILE) && avio_open(&mFormat->pb, mFileName.c_str(), AVIO_FLAG_WRITE) < 0) {
        closeFile();
        return E_FAIL;
    }
    if (avformat_write_header(mFormat, nullptr) < 0) {
        closeFile();
        return E_FAIL;
    }
    mWriting = true;
    mLastPts = -1;
    return S_OK;
}

HRESULT Writer::writePacket(AVPacket* packet) {
    packet->stream_index = mStream->index;
    av_packet_rescale_ts(packet, AVRational{1, 1000}, mStream->time_base);
    return av_interleaved_write_frame(mFormat, packet) < 0 ? E_FAIL : S_OK;
}

HRESULT Writer::drainEncoder() {
    HRESULT result = S_OK;
    while (avcodec_receive_packet(mEncoder, mPacket) == 0) {
        if (FAILED(writePacket(mPacket))) result = E_FAIL;
        av_packet_unref(mPacket);
    }
    return result;
}

HRESULT Writer::WriteSample(DWORD input, QWORD time, DWORD, INSSBuffer* sample) {
    if (!sample) return E_POINTER;
    if (!mWriting || input != 0) return NS_E_INVALID_REQUEST;
    const VIDEOINFOHEADER* info = mInput.video();
    const int w = info->bmiHeader.biWidth;
    const int h = info->bmiHeader.biHeight;
    const DWORD row = detail::dibRowSize(w, 24);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(sample->GetBufferAndLength(&data, &length)) || length != row * static_cast<DWORD>(h)) return E_INVALIDARG;
    std::int64_t pts = static_cast<std::int64_t>(time / 10000);
    if (pts <= mLastPts) pts = mLastPts + 1;  // the container needs rising times
    mLastPts = pts;
    const int ew = mEncoder->width;
    const int eh = mEncoder->height;
    av_frame_unref(mFrame);
    mFrame->format = mEncoder->pix_fmt;
    mFrame->width = ew;
    mFrame->height = eh;
    if (av_frame_get_buffer(mFrame, 0) < 0) return E_OUTOFMEMORY;
    mSws = sws_getCachedContext(mSws, w, h, AV_PIX_FMT_BGR24, ew, eh, mEncoder->pix_fmt, SWS_POINT, nullptr, nullptr,
                                nullptr);
    if (!mSws) return E_FAIL;
    const uint8_t* src[1] = {data + static_cast<std::ptrdiff_t>(h - 1) * row};
    const int srcLines[1] = {-static_cast<int>(row)};
    sws_scale(mSws, src, srcLines, 0, h, mFrame->data, mFrame->linesize);
    mFrame->pts = pts;
    if (avcodec_send_frame(mEncoder, mFrame) < 0) return E_FAIL;
    return drainEncoder();
}

HRESULT Writer::EndWriting() {
    if (!mWriting) return NS_E_INVALID_REQUEST;
    HRESULT result = S_OK;
    avcodec_send_frame(mEncoder, nullptr);
    result = drainEncoder();
    if (av_write_trailer(mFormat) < 0) result = E_FAIL;
    mWriting = false;
    closeFile();
    return result;
}

void Writer::closeFile() {
    if (mFormat) {
        if (!(mFormat->oformat->flags & AVFMT_NOFILE) && mFormat->pb) avio_closep(&mFormat->pb);
        avformat_free_context(mFormat);
        mFormat = nullptr;
    }
    mStream = nullptr;
    avcodec_free_context(&mEncoder);
    sws_freeContext(mSws);
    mSws = nullptr;
    av_frame_free(&mFrame);
    av_packet_free(&mPacket);
}

}  // namespace

void headless::failNextCreateWriter(HRESULT result) {
    std::lock_guard<std::mutex> lock(gWriterInjectLock);
    gWriterFailure = result;
}

}  // namespace media

HRESULT WMCreateWriter(IUnknown*, IWMWriter** writer) {
    if (!writer) return E_POINTER;
    *writer = nullptr;
    {
        std::lock_guard<std::mutex> lock(media::gWriterInjectLock);
        if (media::gWriterFailure) {
            HRESULT hr = *media::gWriterFailure;
            media::gWriterFailure.reset();
            return hr;
        }
    }
    *writer = new media::Writer;
    return S_OK;
}

HRESULT WMCreateProfileManager(IWMProfileManager** manager) {
    if (!manager) return E_POINTER;
    *manager = new media::ProfileManager;
    return S_OK;
}
