// The synchronous reader on libavformat and libavcodec.
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/Internal.h"

namespace media {
namespace {

using detail::Buffer;
using detail::Counted;
using detail::MediaType;
using detail::OutputProps;

std::mutex gReaderInjectLock;
std::function<HRESULT(IWMSyncReader**)> gReaderFactory;
std::optional<HRESULT> gReaderFailure;

constexpr std::int64_t kUnitsPerSecond = 10'000'000;
constexpr int kIoBufferSize = 32768;
// Pictures larger than this on a side are not offered (they would need more
// memory than any movie of the game).
constexpr int kMaxSide = 8192;

bool sameFormat(const MediaType& a, const MediaType& b) {
    if (!IsEqualGUID(a.type().majortype, b.type().majortype) || !IsEqualGUID(a.type().subtype, b.type().subtype)) {
        return false;
    }
    if (const VIDEOINFOHEADER* va = a.video()) {
        const VIDEOINFOHEADER* vb = b.video();
        return vb && va->bmiHeader.biWidth == vb->bmiHeader.biWidth && va->bmiHeader.biHeight == vb->bmiHeader.biHeight &&
               va->bmiHeader.biBitCount == vb->bmiHeader.biBitCount;
    }
    if (const WAVEFORMATEX* wa = a.audio()) {
        const WAVEFORMATEX* wb = b.audio();
        return wb && wa->nChannels == wb->nChannels && wa->nSamplesPerSec == wb->nSamplesPerSec &&
               wa->wBitsPerSample == wb->wBitsPerSample;
    }
    return false;
}

class SyncReader;

class HeaderInfo final : public Counted<IWMHeaderInfo> {
public:
    explicit HeaderInfo(SyncReader* reader);
    ~HeaderInfo() override;
    HRESULT GetAttributeByName(WORD* stream, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                               WORD* length) override;

private:
    SyncReader* mReader;
};

class SyncReader final : public Counted<IWMSyncReader> {
public:
    ~SyncReader() override { Close(); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object && IsEqualGUID(iid, IID_IWMHeaderInfo)) {
            *object = static_cast<IWMHeaderInfo*>(new HeaderInfo(this));
            return S_OK;
        }
        return Counted<IWMSyncReader>::QueryInterface(iid, object);
    }

    HRESULT OpenStream(IStream* stream) override;
    HRESULT Close() override;
    HRESULT SetRange(QWORD start, LONGLONG duration) override;
    HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* time, QWORD* duration, DWORD* flags,
                          DWORD* outputNumber, WORD* sampleStreamNumber) override;
    HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) override;
    HRESULT GetOutputCount(DWORD* count) override;
    HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) override;
    HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) override;
    HRESULT GetOutputFormatCount(DWORD output, DWORD* count) override;
    HRESULT GetOutputFormat(DWORD output, DWORD index, IWMOutputMediaProps** props) override;
    HRESULT GetOutputNumberForStream(WORD streamNumber, DWORD* output) override;
    HRESULT GetStreamNumberForOutput(DWORD output, WORD* streamNumber) override;
    HRESULT SetOutputSetting(DWORD output, const wchar_t* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                             WORD length) override;

    // 100-ns units; -1 when the file does not say.
    std::int64_t durationUnits() const;

private:
    struct Output {
        int stream = -1;
        bool video = false;
        WORD number = 0;
        AVCodecContext* codec = nullptr;
        std::vector<MediaType> formats;
        MediaType current;
        SwsContext* sws = nullptr;
        SwrContext* swr = nullptr;
        int swrFormat = -1;
        REFERENCE_TIME timePerFrame = 0;
        std::int64_t nextTime = 0;
        bool discontinuity = false;
    };
    struct Sample {
        Buffer* buffer;
        QWORD time;
        QWORD duration;
        DWORD flags;
        DWORD output;
    };

    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seekStream(void* opaque, int64_t offset, int whence);
    bool openFormat();
    void closeFormat();
    void clearQueue();
    // Moves decoded frames of the output into the queue.
    void receiveFrames(DWORD index);
    void pushVideo(DWORD index, AVFrame* frame);
    void pushAudio(DWORD index, AVFrame* frame);
    std::int64_t frameTime(const Output& output, const AVFrame* frame, std::int64_t fallback) const;
    Output* outputFor(int stream, DWORD* index);

    IStream* mStream = nullptr;
    AVFormatContext* mFormat = nullptr;
    AVIOContext* mIo = nullptr;
    std::vector<Output> mOutputs;
    std::deque<Sample> mQueue;
    AVFrame* mFrame = nullptr;
    AVPacket* mPacket = nullptr;
    std::int64_t mStartOffset = 0;
    QWORD mRangeStart = 0;
    bool mDemuxEnded = false;
    bool mDrained = false;
};

HeaderInfo::HeaderInfo(SyncReader* reader) : mReader(reader) { mReader->AddRef(); }
HeaderInfo::~HeaderInfo() { mReader->Release(); }

HRESULT HeaderInfo::GetAttributeByName(WORD* stream, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                       WORD* length) {
    if (!stream || !name || !type || !length) return E_POINTER;
    if (std::wstring(name) != g_wszWMDuration || *stream != 0) return ASF_E_NOTFOUND;
    const std::int64_t units = mReader->durationUnits();
    if (units < 0) return ASF_E_NOTFOUND;
    *type = WMT_TYPE_QWORD;
    if (!value) {
        *length = sizeof(QWORD);
        return S_OK;
    }
    if (*length < sizeof(QWORD)) return ASF_E_BUFFERTOOSMALL;
    const QWORD q = static_cast<QWORD>(units);
    std::memcpy(value, &q, sizeof(q));
    *length = sizeof(QWORD);
    return S_OK;
}

int SyncReader::readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<SyncReader*>(opaque);
    ULONG got = 0;
    HRESULT hr = self->mStream->Read(buffer, static_cast<ULONG>(size), &got);
    if (FAILED(hr)) return AVERROR(EIO);
    // A stream that claims more than it was asked for is not believed.
    if (got == 0 || got > static_cast<ULONG>(size)) return AVERROR_EOF;
    return static_cast<int>(got);
}

int64_t SyncReader::seekStream(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<SyncReader*>(opaque);
    if (whence & AVSEEK_SIZE) {
        STATSTG stat{};
        if (FAILED(self->mStream->Stat(&stat, STATFLAG_NONAME))) return -1;
        return static_cast<int64_t>(stat.cbSize.QuadPart);
    }
    DWORD origin = STREAM_SEEK_SET;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: origin = STREAM_SEEK_SET; break;
        case SEEK_CUR: origin = STREAM_SEEK_CUR; break;
        case SEEK_END: origin = STREAM_SEEK_END; break;
        default: return -1;
    }
    LARGE_INTEGER move{};
    move.QuadPart = offset;
    ULARGE_INTEGER position{};
    if (FAILED(self->mStream->Seek(move, origin, &position))) return -1;
    return static_cast<int64_t>(position.QuadPart);
}

bool SyncReader::openFormat() {
    LARGE_INTEGER zero{};
    if (FAILED(mStream->Seek(zero, STREAM_SEEK_SET, nullptr))) return false;
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!ioBuffer) return false;
    mIo = avio_alloc_context(ioBuffer, kIoBufferSize, 0, this, &SyncReader::readPacket, nullptr,
                             &SyncReader::seekStream);
    if (!mIo) {
        av_free(ioBuffer);
        return false;
    }
    mFormat = avformat_alloc_context();
    if (!mFormat) {
        closeFormat();
        return false;
    }
    mFormat->pb = mIo;
    mFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&mFormat, nullptr, nullptr, nullptr) < 0) {
        mFormat = nullptr;  // freed by the failed open
        closeFormat();
        return false;
    }
    if (avformat_find_stream_info(mFormat, nullptr) < 0) {
        closeFormat();
        return false;
    }
    mStartOffset = mFormat->start_time != AV_NOPTS_VALUE
                       ? av_rescale(mFormat->start_time, kUnitsPerSecond, AV_TIME_BASE)
                       : 0;
    mDemuxEnded = false;
    mDrained = false;
    return true;
}

void SyncReader::closeFormat() {
    if (mFormat) avformat_close_input(&mFormat);
    if (mIo) {
        av_freep(&mIo->buffer);
        avio_context_free(&mIo);
    }
}

void SyncReader::clearQueue() {
    for (Sample& s : mQueue) s.buffer->Release();
    mQueue.clear();
}

HRESULT SyncReader::OpenStream(IStream* stream) {
    if (!stream) return E_POINTER;
    if (mStream) return NS_E_INVALID_REQUEST;
    mStream = stream;
    mStream->AddRef();
    if (!openFormat()) {
        Close();
        return NS_E_INVALID_DATA;
    }
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        AVStream* s = mFormat->streams[i];
        const AVCodecParameters* par = s->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        if (!decoder) continue;
        Output out;
        out.stream = static_cast<int>(i);
        out.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        out.number = static_cast<WORD>(i + 1);
        if (out.video) {
            if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide) continue;
            AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) out.timePerFrame = av_rescale(kUnitsPerSecond, rate.den, rate.num);
            const LONG w = par->width;
            const LONG h = par->height;
            out.formats.push_back(detail::videoType(WMMEDIASUBTYPE_RGB24, w, h, 24, BI_RGB, out.timePerFrame, 0));
            out.formats.push_back(detail::videoType(WMMEDIASUBTYPE_RGB32, w, h, 32, BI_RGB, out.timePerFrame, 0));
            if (w % 2 == 0 && h % 2 == 0) {
                out.formats.push_back(detail::videoType(WMMEDIASUBTYPE_YV12, w, h, 12, makeFourCC('Y', 'V', '1', '2'),
                                                        out.timePerFrame, 0));
                out.formats.push_back(detail::videoType(WMMEDIASUBTYPE_IYUV, w, h, 12, makeFourCC('I', 'Y', 'U', 'V'),
                                                        out.timePerFrame, 0));
            }
        } else {
            const int channels = par->ch_layout.nb_channels;
            if (channels <= 0 || channels > 8 || par->sample_rate <= 0) continue;
            out.formats.push_back(detail::pcmType(static_cast<WORD>(channels), static_cast<DWORD>(par->sample_rate), 16));
            out.formats.push_back(detail::pcmType(static_cast<WORD>(channels), static_cast<DWORD>(par->sample_rate), 8));
        }
        out.current = out.formats.front();
        out.codec = avcodec_alloc_context3(decoder);
        if (!out.codec || avcodec_parameters_to_context(out.codec, par) < 0 || avcodec_open2(out.codec, decoder, nullptr) < 0) {
            avcodec_free_context(&out.codec);
            continue;
        }
        out.codec->pkt_timebase = s->time_base;
        mOutputs.push_back(std::move(out));
    }
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    if (mOutputs.empty() || !mFrame || !mPacket) {
        Close();
        return NS_E_INVALID_DATA;
    }
    return S_OK;
}

HRESULT SyncReader::Close() {
    clearQueue();
    for (Output& out : mOutputs) {
        avcodec_free_context(&out.codec);
        sws_freeContext(out.sws);
        swr_free(&out.swr);
    }
    mOutputs.clear();
    av_frame_free(&mFrame);
    av_packet_free(&mPacket);
    closeFormat();
    if (mStream) {
        mStream->Release();
        mStream = nullptr;
    }
    return S_OK;
}

std::int64_t SyncReader::durationUnits() const {
    if (!mFormat) return -1;
    if (mFormat->duration != AV_NOPTS_VALUE && mFormat->duration > 0) {
        return av_rescale(mFormat->duration, kUnitsPerSecond, AV_TIME_BASE);
    }
    return -1;
}

HRESULT SyncReader::SetRange(QWORD start, LONGLONG duration) {
    if (!mFormat) return NS_E_INVALID_REQUEST;
    if (duration != 0) return E_INVALIDARG;
    clearQueue();
    const std::int64_t target = av_rescale(static_cast<std::int64_t>(start) + mStartOffset, AV_TIME_BASE, kUnitsPerSecond);
    if (av_seek_frame(mFormat, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // No index to seek with: read again from the first byte and drop
        // what lies before the start.
        closeFormat();
        if (!openFormat()) return NS_E_INVALID_DATA;
    }
    for (Output& out : mOutputs) {
        avcodec_flush_buffers(out.codec);
        out.discontinuity = true;
        out.nextTime = static_cast<std::int64_t>(start);
    }
    mRangeStart = start;
    mDemuxEnded = false;
    mDrained = false;
    return S_OK;
}

SyncReader::Output* SyncReader::outputFor(int stream, DWORD* index) {
    for (DWORD i = 0; i < mOutputs.size(); ++i) {
        if (mOutputs[i].stream == stream) {
            *index = i;
            return &mOutputs[i];
        }
    }
    return nullptr;
}

std::int64_t SyncReader::frameTime(const Output& output, const AVFrame* frame, std::int64_t fallback) const {
    const std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return fallback;
    const AVRational tb = mFormat->streams[output.stream]->time_base;
    const std::int64_t units = av_rescale_q(pts, tb, AVRational{1, static_cast<int>(kUnitsPerSecond)}) - mStartOffset;
    return units < 0 ? 0 : units;
}

void SyncReader::pushVideo(DWORD index, AVFrame* frame) {
    Output& out = mOutputs[index];
    const VIDEOINFOHEADER* info = out.current.video();
    const int w = info->bmiHeader.biWidth;
    const int h = info->bmiHeader.biHeight;
    const std::int64_t time = frameTime(out, frame, out.nextTime);
    std::int64_t duration = 0;
    if (frame->pkt_duration > 0) {
        duration = av_rescale_q(frame->pkt_duration, mFormat->streams[out.stream]->time_base,
                                AVRational{1, static_cast<int>(kUnitsPerSecond)});
    }
    if (duration <= 0) duration = out.timePerFrame;
    out.nextTime = time + duration;
    if (time + duration <= static_cast<std::int64_t>(mRangeStart) && duration > 0) return;
    if (frame->width != w || frame->height != h) return;  // a size change mid-stream is not followed

    const GUID& subtype = out.current.type().subtype;
    AVPixelFormat target;
    uint8_t* dst[4] = {};
    int lines[4] = {};
    auto* buffer = new Buffer(info->bmiHeader.biSizeImage);
    uint8_t* base = buffer->data();
    const int q = (w / 2) * (h / 2);
    if (IsEqualGUID(subtype, WMMEDIASUBTYPE_YV12) || IsEqualGUID(subtype, WMMEDIASUBTYPE_IYUV)) {
        target = AV_PIX_FMT_YUV420P;
        const bool yv12 = IsEqualGUID(subtype, WMMEDIASUBTYPE_YV12);
        dst[0] = base;
        dst[1] = yv12 ? base + w * h + q : base + w * h;
        dst[2] = yv12 ? base + w * h : base + w * h + q;
        lines[0] = w;
        lines[1] = lines[2] = w / 2;
    } else {
        const bool rgb32 = IsEqualGUID(subtype, WMMEDIASUBTYPE_RGB32);
        target = rgb32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
        const int row = static_cast<int>(detail::dibRowSize(w, rgb32 ? 32 : 24));
        // Bottom-up rows: start at the last row and step backwards.
        dst[0] = base + static_cast<std::ptrdiff_t>(h - 1) * row;
        lines[0] = -row;
    }
    out.sws = sws_getCachedContext(out.sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                                   target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    DWORD flags = frame->key_frame ? WM_SF_CLEANPOINT : 0;
    if (!out.sws) {
        flags |= WM_SF_DATALOSS;
    } else {
        sws_scale(out.sws, frame->data, frame->linesize, 0, frame->height, dst, lines);
    }
    if (out.discontinuity) flags |= WM_SF_DISCONTINUITY;
    out.discontinuity = false;
    mQueue.push_back(Sample{buffer, static_cast<QWORD>(time), static_cast<QWORD>(duration), flags, index});
}

void SyncReader::pushAudio(DWORD index, AVFrame* frame) {
    Output& out = mOutputs[index];
    const WAVEFORMATEX* wave = out.current.audio();
    const AVSampleFormat target = wave->wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    if (!out.swr || out.swrFormat != static_cast<int>(target)) {
        swr_free(&out.swr);
        if (swr_alloc_set_opts2(&out.swr, &frame->ch_layout, target, static_cast<int>(wave->nSamplesPerSec),
                                &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(out.swr) < 0) {
            swr_free(&out.swr);
            return;
        }
        out.swrFormat = static_cast<int>(target);
    }
    if (frame->ch_layout.nb_channels != wave->nChannels) return;
    const int capacity = swr_get_out_samples(out.swr, frame->nb_samples);
    if (capacity <= 0) return;
    auto* buffer = new Buffer(static_cast<DWORD>(capacity) * wave->nBlockAlign);
    uint8_t* dst[1] = {buffer->data()};
    const int made = swr_convert(out.swr, dst, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made <= 0) {
        buffer->Release();
        return;
    }
    buffer->SetLength(static_cast<DWORD>(made) * wave->nBlockAlign);
    const std::int64_t time = frameTime(out, frame, out.nextTime);
    const std::int64_t duration = static_cast<std::int64_t>(made) * kUnitsPerSecond / wave->nSamplesPerSec;
    out.nextTime = time + duration;
    if (time + duration <= static_cast<std::int64_t>(mRangeStart)) {
        buffer->Release();
        return;
    }
    DWORD flags = WM_SF_CLEANPOINT;
    if (out.discontinuity) flags |= WM_SF_DISCONTINUITY;
    out.discontinuity = false;
    mQueue.push_back(Sample{buffer, static_cast<QWORD>(time), static_cast<QWORD>(duration), flags, index});
}

void SyncReader::receiveFrames(DWORD index) {
    Output& out = mOutputs[index];
    while (avcodec_receive_frame(out.codec, mFrame) == 0) {
        if (out.video) {
            pushVideo(index, mFrame);
        } else {
            pushAudio(index, mFrame);
        }
        av_frame_unref(mFrame);
    }
}

HRESULT SyncReader::GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* time, QWORD* duration, DWORD* flags,
                                  DWORD* outputNumber, WORD* sampleStreamNumber) {
    if (!sample || !time || !duration || !flags) return E_POINTER;
    *sample = nullptr;
    if (!mFormat) return NS_E_INVALID_REQUEST;
    if (streamNumber != 0) return NS_E_INVALID_REQUEST;
    while (mQueue.empty()) {
        if (mDrained) return NS_E_NO_MORE_SAMPLES;
        if (!mDemuxEnded) {
            const int read = av_read_frame(mFormat, mPacket);
            if (read == AVERROR_EOF || read == AVERROR(EIO)) {
                mDemuxEnded = true;
                for (Output& out : mOutputs) avcodec_send_packet(out.codec, nullptr);
                continue;
            }
            if (read < 0) return NS_E_INVALID_DATA;
            DWORD index = 0;
            if (outputFor(mPacket->stream_index, &index)) {
                // A packet the decoder refuses is skipped; the decoder conceals it.
                avcodec_send_packet(mOutputs[index].codec, mPacket);
                receiveFrames(index);
            }
            av_packet_unref(mPacket);
        } else {
            for (DWORD i = 0; i < mOutputs.size(); ++i) receiveFrames(i);
            mDrained = true;
        }
    }
    Sample s = mQueue.front();
    mQueue.pop_front();
    *sample = s.buffer;
    *time = s.time;
    *duration = s.duration;
    *flags = s.flags;
    if (outputNumber) *outputNumber = s.output;
    if (sampleStreamNumber) *sampleStreamNumber = mOutputs[s.output].number;
    return S_OK;
}

HRESULT SyncReader::SetReadStreamSamples(WORD streamNumber, BOOL compressed) {
    DWORD output = 0;
    HRESULT hr = GetOutputNumberForStream(streamNumber, &output);
    if (FAILED(hr)) return hr;
    return compressed ? E_NOTIMPL : S_OK;
}

HRESULT SyncReader::GetOutputCount(DWORD* count) {
    if (!count) return E_POINTER;
    if (!mFormat) return NS_E_INVALID_REQUEST;
    *count = static_cast<DWORD>(mOutputs.size());
    return S_OK;
}

HRESULT SyncReader::GetOutputProps(DWORD output, IWMOutputMediaProps** props) {
    if (!props) return E_POINTER;
    if (output >= mOutputs.size()) return E_INVALIDARG;
    *props = new OutputProps(mOutputs[output].current);
    return S_OK;
}

HRESULT SyncReader::SetOutputProps(DWORD output, IWMOutputMediaProps* props) {
    if (!props) return E_POINTER;
    if (output >= mOutputs.size()) return E_INVALIDARG;
    DWORD size = 0;
    if (FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE)) return E_INVALIDARG;
    std::vector<std::uint64_t> storage((size + 7) / 8);
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(storage.data());
    if (FAILED(props->GetMediaType(type, &size))) return E_INVALIDARG;
    MediaType wanted;
    if (!MediaType::from(type, &wanted)) return E_INVALIDARG;
    Output& out = mOutputs[output];
    for (const MediaType& offered : out.formats) {
        if (sameFormat(offered, wanted)) {
            out.current = offered;
            return S_OK;
        }
    }
    return NS_E_INVALID_OUTPUT_FORMAT;
}

HRESULT SyncReader::GetOutputFormatCount(DWORD output, DWORD* count) {
    if (!count) return E_POINTER;
    if (output >= mOutputs.size()) return E_INVALIDARG;
    *count = static_cast<DWORD>(mOutputs[output].formats.size());
    return S_OK;
}

HRESULT SyncReader::GetOutputFormat(DWORD output, DWORD index, IWMOutputMediaProps** props) {
    if (!props) return E_POINTER;
    if (output >= mOutputs.size() || index >= mOutputs[output].formats.size()) return E_INVALIDARG;
    *props = new OutputProps(mOutputs[output].formats[index]);
    return S_OK;
}

HRESULT SyncReader::GetOutputNumberForStream(WORD streamNumber, DWORD* output) {
    if (!output) return E_POINTER;
    for (DWORD i = 0; i < mOutputs.size(); ++i) {
        if (mOutputs[i].number == streamNumber) {
            *output = i;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT SyncReader::GetStreamNumberForOutput(DWORD output, WORD* streamNumber) {
    if (!streamNumber) return E_POINTER;
    if (output >= mOutputs.size()) return E_INVALIDARG;
    *streamNumber = mOutputs[output].number;
    return S_OK;
}

HRESULT SyncReader::SetOutputSetting(DWORD output, const wchar_t* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                     WORD length) {
    if (!name || !value) return E_POINTER;
    if (output >= mOutputs.size()) return E_INVALIDARG;
    const std::wstring setting(name);
    if (setting == g_wszEnableDiscreteOutput || setting == g_wszVideoSampleDurations) {
        return type == WMT_TYPE_BOOL && length == sizeof(BOOL) ? S_OK : E_INVALIDARG;
    }
    if (setting == g_wszSpeakerConfig) return type == WMT_TYPE_DWORD && length == sizeof(DWORD) ? S_OK : E_INVALIDARG;
    return NS_E_UNSUPPORTED_PROPERTY;
}

}  // namespace

void headless::setSyncReaderFactory(std::function<HRESULT(IWMSyncReader**)> factory) {
    std::lock_guard<std::mutex> lock(gReaderInjectLock);
    gReaderFactory = std::move(factory);
}

void headless::failNextCreateSyncReader(HRESULT result) {
    std::lock_guard<std::mutex> lock(gReaderInjectLock);
    gReaderFailure = result;
}

}  // namespace media

HRESULT WMCreateSyncReader(IUnknown*, DWORD, IWMSyncReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    std::function<HRESULT(IWMSyncReader**)> factory;
    {
        std::lock_guard<std::mutex> lock(media::gReaderInjectLock);
        if (media::gReaderFailure) {
            HRESULT hr = *media::gReaderFailure;
            media::gReaderFailure.reset();
            return hr;
        }
        factory = media::gReaderFactory;
    }
    if (factory) return factory(reader);
    *reader = new media::SyncReader;
    return S_OK;
}
