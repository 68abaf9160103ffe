#pragma once
// Makes small Windows Media movies at test time with FFmpeg's encoders: a
// WMV2 video stream of solid-coloured frames and, when asked, a WMA audio
// stream of a quiet tone. Frame i has luma 16 + 20 * (i % 10) and fixed
// chroma, so a decoded frame tells which one it is.
#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace moviemaker {

struct Spec {
    int width = 64;
    int height = 48;
    int frames = 10;
    int fps = 30;
    int audioRate = 0;  // 0: no audio
    int audioChannels = 2;
};

inline int lumaOf(int frame) { return 16 + 20 * (frame % 10); }
constexpr int kChromaU = 100;
constexpr int kChromaV = 160;

// Writes the movie to the file; false when FFmpeg refuses.
inline bool make(const std::string& path, const Spec& spec) {
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "asf", path.c_str()) < 0) return false;
    bool ok = true;
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    AVStream* vs = avformat_new_stream(fmt, nullptr);
    AVCodecContext* v = avcodec_alloc_context3(vcodec);
    v->width = spec.width;
    v->height = spec.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, spec.fps};
    v->framerate = AVRational{spec.fps, 1};
    v->gop_size = 5;
    v->bit_rate = 400000;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = ok && avcodec_open2(v, vcodec, nullptr) >= 0;
    ok = ok && avcodec_parameters_from_context(vs->codecpar, v) >= 0;
    vs->time_base = AVRational{1, 1000};
    vs->avg_frame_rate = AVRational{spec.fps, 1};

    AVCodecContext* a = nullptr;
    AVStream* as = nullptr;
    if (ok && spec.audioRate) {
        const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        as = avformat_new_stream(fmt, nullptr);
        a = avcodec_alloc_context3(acodec);
        a->sample_rate = spec.audioRate;
        av_channel_layout_default(&a->ch_layout, spec.audioChannels);
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->bit_rate = 64000;
        a->time_base = AVRational{1, spec.audioRate};
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(a, acodec, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, a) >= 0;
        as->time_base = AVRational{1, 1000};
    }
    ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(fmt, nullptr) >= 0;

    AVPacket* pkt = av_packet_alloc();
    auto drain = [&](AVCodecContext* c, AVStream* s) {
        while (avcodec_receive_packet(c, pkt) == 0) {
            av_packet_rescale_ts(pkt, c->time_base, s->time_base);
            pkt->stream_index = s->index;
            av_interleaved_write_frame(fmt, pkt);
        }
    };
    AVFrame* frame = av_frame_alloc();
    int audioDone = 0;
    const int audioTotal = spec.audioRate ? spec.audioRate * spec.frames / spec.fps : 0;
    for (int i = 0; ok && i < spec.frames; ++i) {
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = spec.width;
        frame->height = spec.height;
        av_frame_get_buffer(frame, 0);
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(lumaOf(i));
        }
        for (int y = 0; y < spec.height / 2; ++y) {
            for (int x = 0; x < spec.width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = kChromaU;
                frame->data[2][y * frame->linesize[2] + x] = kChromaV;
            }
        }
        frame->pts = i;
        avcodec_send_frame(v, frame);
        drain(v, vs);
        // Audio up to the end of this frame.
        const int audioUntil = audioTotal * (i + 1) / spec.frames;
        while (a && audioDone < audioUntil) {
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->nb_samples = a->frame_size;
            av_channel_layout_copy(&frame->ch_layout, &a->ch_layout);
            frame->sample_rate = a->sample_rate;
            av_frame_get_buffer(frame, 0);
            for (int c = 0; c < spec.audioChannels; ++c) {
                auto* d = reinterpret_cast<float*>(frame->data[c]);
                for (int s = 0; s < a->frame_size; ++s) d[s] = 0.1f * std::sin(0.05f * (audioDone + s));
            }
            frame->pts = audioDone;
            audioDone += a->frame_size;
            avcodec_send_frame(a, frame);
            drain(a, as);
        }
    }
    if (ok) {
        avcodec_send_frame(v, nullptr);
        drain(v, vs);
        if (a) {
            avcodec_send_frame(a, nullptr);
            drain(a, as);
        }
        ok = av_write_trailer(fmt) >= 0;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    if (fmt->pb) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

}  // namespace moviemaker
