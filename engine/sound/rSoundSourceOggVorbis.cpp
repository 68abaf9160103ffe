#include "engine/sound/rSoundSourceOggVorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

KZ_DTI_DEFINE(rSoundSourceOggVorbis, rSoundSourcePC, 0, 0);


size_t rSoundSourceOggVorbis::readCallback(void* buffer, size_t size, size_t count, void* user) {
    auto* source = static_cast<DecoderSource*>(user);
    if (!source || !source->source || size == 0 || count == 0) return 0;
    const u64 want = count > 0xFFFFFFFFull / size ? 0xFFFFFFFFull : u64{size} * count;
    return source->source->read(buffer, static_cast<u32>(want), source->cursor);
}

int rSoundSourceOggVorbis::seekCallback(void* user, s64 offset, int whence) {
    auto* source = static_cast<DecoderSource*>(user);
    if (!source || !source->source) return -1;
    rSoundSource* s = source->source;
    u32& cursor = s->cursorOf(source->cursor);
    const u32 size = s->getInfo()->FileSize;
    s64 target = 0;
    switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<s64>(cursor) + offset; break;
        case SEEK_END: target = static_cast<s64>(size) + offset; break;
        default: break;
    }
    if (!s->isOpen()) return target == 0 ? 0 : -1;
    const s64 last = size ? static_cast<s64>(size) - 1 : 0;
    if (target < 0 || target > last) {
        // Cut to the last byte, and told as a failure.
        cursor = static_cast<u32>(last);
        return -1;
    }
    cursor = static_cast<u32>(target);
    return static_cast<int>(cursor);
}

int rSoundSourceOggVorbis::closeCallback(void*) { return 0; }

long rSoundSourceOggVorbis::tellCallback(void* user) {
    auto* source = static_cast<DecoderSource*>(user);
    if (!source || !source->source) return -1;
    return static_cast<long>(source->source->cursorOf(source->cursor));
}

namespace {

int oggSeekThunk(void* user, ogg_int64_t offset, int whence) {
    return rSoundSourceOggVorbis::seekCallback(user, static_cast<s64>(offset), whence);
}

const ov_callbacks kOggSourceCallbacks = {rSoundSourceOggVorbis::readCallback, oggSeekThunk,
                                          rSoundSourceOggVorbis::closeCallback, rSoundSourceOggVorbis::tellCallback};

// ---- The comment walk ----

enum class OggValue { Missing, Read, Overflow };

bool isOggDigit(char c) { return c >= '0' && c <= '9'; }

s32 oggHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal digits at the start of [text, end), after an optional '-' when
// signed; no digits read as 0. Missing when there is no character at all.
OggValue readOggDecimal(const char* text, const char* end, bool allowSign, u32* value) {
    if (text >= end) return OggValue::Missing;
    bool negative = false;
    if (allowSign && *text == '-') {
        negative = true;
        ++text;
    }
    u64 v = 0;
    for (; text < end && isOggDigit(*text); ++text) {
        v = v * 10 + static_cast<u64>(*text - '0');
        if (v > 0xFFFFFFFFull) return OggValue::Overflow;
    }
    *value = negative ? static_cast<u32>(0u - static_cast<u32>(v)) : static_cast<u32>(v);
    return OggValue::Read;
}

// Up to `digits` hexadecimal digits.
OggValue readOggHex(const char* text, const char* end, u32 digits, u32* value) {
    if (text >= end) return OggValue::Missing;
    u32 v = 0;
    for (u32 i = 0; i < digits && text < end && oggHexDigit(*text) >= 0; ++i, ++text)
        v = v << 4 | static_cast<u32>(oggHexDigit(*text));
    *value = v;
    return OggValue::Read;
}

// Exactly `digits` hexadecimal digits; false when they are not all there.
bool readOggFixedHex(const char* text, const char* end, u32 digits, u32* value) {
    if (end - text < static_cast<s64>(digits)) return false;
    u32 v = 0;
    for (u32 i = 0; i < digits; ++i) {
        const s32 d = oggHexDigit(text[i]);
        if (d < 0) return false;
        v = v << 4 | static_cast<u32>(d);
    }
    *value = v;
    return true;
}

// Exactly `digits` decimal digits.
bool readOggFixedDecimal(const char* text, u32 digits, u32* value) {
    u32 v = 0;
    for (u32 i = 0; i < digits; ++i) {
        if (!isOggDigit(text[i])) return false;
        v = v * 10 + static_cast<u32>(text[i] - '0');
    }
    *value = v;
    return true;
}

bool oggContains(const char* text, u32 length, const char* key) {
    const size_t keyLength = std::strlen(key);
    if (keyLength > length) return false;
    for (u32 i = 0; i + keyLength <= length; ++i)
        if (std::memcmp(text + i, key, keyLength) == 0) return true;
    return false;
}

// The comment's value for a key it contains: the text from the key's length
// on, inside the comment. Null when the comment lacks the key.
const char* oggValueOf(const char* text, u32 length, const char* key) {
    if (!oggContains(text, length, key)) return nullptr;
    return text + std::strlen(key);
}

// The 16-bit value of a decoded float: clamped to -1..1 (a NaN counts as
// 1), times 32767, truncated.
inline s16 oggToS16(f32 f) {
    f = f < 1.0f ? f : 1.0f;
    f = f > -1.0f ? f : -1.0f;
    return static_cast<s16>(f * 32767.0f);
}

// Interleaves `frames` frames of the library's channel planes as 16-bit
// values; channels the link lacks stay 0. Straight into the voice's buffer
// in one pass: the values are those of decoding the floats into the buffer
// and converting them there, without a second walk over it.
void oggStoreFrames(float* const* pcm, u32 used, u32 channels, u32 frames, u8* out) {
    if (used == 2 && channels == 2) {
        const float* left = pcm[0];
        const float* right = pcm[1];
        for (u32 i = 0; i < frames; ++i) {
            const s16 pair[2] = {oggToS16(left[i]), oggToS16(right[i])};
            std::memcpy(out + i * 4, pair, 4);
        }
        return;
    }
    if (used == 1 && channels == 1) {
        const float* mono = pcm[0];
        for (u32 i = 0; i < frames; ++i) {
            const s16 v = oggToS16(mono[i]);
            std::memcpy(out + i * 2, &v, 2);
        }
        return;
    }
    for (u32 c = 0; c < used; ++c) {
        const float* plane = pcm[c];
        for (u32 i = 0; i < frames; ++i) {
            const s16 v = oggToS16(plane[i]);
            std::memcpy(out + (u64{i} * channels + c) * 2, &v, 2);
        }
    }
}

constexpr u32 kOggQualityRates[3][rSoundSourceOggVorbis::QUALITY_LEVELS] = {
    {60000, 70000, 80000, 86000, 96000, 110000, 120000, 140000, 160000, 239920},
    {80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000, 499821},
    {360000, 420000, 480000, 516000, 576000, 660000, 720000, 840000, 960000, 1439525},
};

}  // namespace

rSoundSourceOggVorbis::rSoundSourceOggVorbis() { mInfo.Format = FORMAT_OGG_VORBIS; }

rSoundSourceOggVorbis::~rSoundSourceOggVorbis() { freePeriods(); }

void rSoundSourceOggVorbis::clearSource() {
    rSoundSourcePC::clearSource();
    mInfo.Format = FORMAT_OGG_VORBIS;
    mCurrentSection = 0;
}

bool rSoundSourceOggVorbis::isQualityLevel(u32 level) {
    const u32 row = mInfo.Channels == 2 ? 1 : mInfo.Channels == 6 ? 2 : 0;
    for (u32 i = 0; i < QUALITY_LEVELS; ++i)
        if (kOggQualityRates[row][i] == mInfo.BitRate) return level == i + 1;
    return level == 0;
}

bool rSoundSourceOggVorbis::readHeader() {
    if (!open()) return false;
    mDefaultCursor = 0;
    DecoderSource user{this, nullptr};
    OggVorbis_File file;
    std::memset(&file, 0, sizeof(file));
    auto refuse = [&]() {
        ov_clear(&file);
        close();
        return false;
    };
    if (ov_open_callbacks(&user, &file, nullptr, 0, kOggSourceCallbacks) != 0) return refuse();
    vorbis_info* info = ov_info(&file, -1);
    vorbis_comment* comments = ov_comment(&file, -1);
    if (!info || !comments) return refuse();
    const ogg_int64_t pcmTotal = ov_pcm_total(&file, -1);
    const ogg_int64_t rawTotal = ov_raw_total(&file, -1);
    if (pcmTotal < 0 || pcmTotal > 0xFFFFFFFFll || rawTotal < 0 || info->channels <= 0) return refuse();

    mInfo.Channels = static_cast<u32>(info->channels);
    mInfo.BitPerSample = 0;
    mInfo.BitRate = static_cast<u32>(info->bitrate_nominal);
    mInfo.Duration = static_cast<f32>(ov_time_total(&file, -1));
    mInfo.Samples = static_cast<u32>(pcmTotal);
    mInfo.LoopStart = NO_LOOP;
    mInfo.LoopEnd = NO_LOOP;
    mInfo.DataSize = static_cast<u32>(std::min<ogg_int64_t>(rawTotal, 0xFFFFFFFFll));
    freePeriods();
    freeMarkers();
    mVersion = 0;

    bool gotLoopStart = false;
    bool gotLoopEnd = false;
    u32 periodsFilled = 0;
    u32 markersFilled = 0;
    for (int c = 0; c < comments->comments; ++c) {
        const char* text = comments->user_comments[c];
        if (!text || comments->comment_lengths[c] < 0) continue;
        const u32 length = static_cast<u32>(comments->comment_lengths[c]);
        const char* end = text + length;
        u32 value = 0;
        if (const char* at = oggValueOf(text, length, "LoopStart=")) {
            const OggValue r = readOggDecimal(at, end, false, &value);
            if (r == OggValue::Overflow) return refuse();
            if (r == OggValue::Read) {
                mInfo.LoopStart = value;
                gotLoopStart = true;
            }
        }
        if (const char* at = oggValueOf(text, length, "LoopEnd=")) {
            const OggValue r = readOggDecimal(at, end, false, &value);
            if (r == OggValue::Overflow) return refuse();
            if (r == OggValue::Read) {
                mInfo.LoopEnd = value;
                gotLoopEnd = true;
            }
        }
        if (const char* at = oggValueOf(text, length, "Ver=")) {
            if (readOggHex(at, end, 4, &value) == OggValue::Read) {
                mVersion = value;
                if (value != 1) return refuse();
            }
        }
        if (const char* at = oggValueOf(text, length, "PeriodNum=")) {
            const OggValue r = readOggDecimal(at, end, false, &value);
            if (r == OggValue::Overflow) return refuse();
            if (r == OggValue::Read) {
                freePeriods();
                periodsFilled = 0;
                // A table larger than the file could ever fill is taken as
                // one that could not be had.
                if (value != 0 && u64{value} <= mInfo.FileSize) {
                    mInfo.pPeriods = static_cast<Period*>(allocateBlock(u64{value} * sizeof(Period)));
                    if (mInfo.pPeriods) mInfo.PeriodNum = value;
                }
            }
        }
        if (const char* at = oggValueOf(text, length, "P=")) {
            if (mInfo.pPeriods && length <= PERIOD_TEXT_MAX) {
                const char* comma = static_cast<const char*>(std::memchr(at, ',', static_cast<size_t>(end - at)));
                u32 first = 0;
                u32 second = 0;
                if (comma) {
                    const OggValue a = readOggDecimal(at, comma, true, &first);
                    const OggValue b = readOggDecimal(comma + 1, end, true, &second);
                    if (a == OggValue::Overflow || b == OggValue::Overflow) return refuse();
                    if (periodsFilled < mInfo.PeriodNum) {
                        mInfo.pPeriods[periodsFilled].first = static_cast<s32>(first);
                        mInfo.pPeriods[periodsFilled].second = static_cast<s32>(second);
                        ++periodsFilled;
                    }
                }
            }
        }
        if (const char* at = oggValueOf(text, length, "Time=")) {
            u32 year, month, day, hour, minute, second;
            if (end - at >= 14 && readOggFixedDecimal(at, 4, &year) && readOggFixedDecimal(at + 4, 2, &month) &&
                readOggFixedDecimal(at + 6, 2, &day) && readOggFixedDecimal(at + 8, 2, &hour) &&
                readOggFixedDecimal(at + 10, 2, &minute) && readOggFixedDecimal(at + 12, 2, &second)) {
                mTimeStamp.year = static_cast<u16>(year);
                mTimeStamp.month = static_cast<u8>(month);
                mTimeStamp.day = static_cast<u8>(day);
                mTimeStamp.hour = static_cast<u8>(hour);
                mTimeStamp.minute = static_cast<u8>(minute);
                mTimeStamp.second = static_cast<u8>(second);
            }
        }
        if (const char* at = oggValueOf(text, length, "MarkerNum=")) {
            if (readOggHex(at, end, 4, &value) == OggValue::Read) {
                freeMarkers();
                markersFilled = 0;
                if (value != 0) {
                    mpMarkers = static_cast<Marker*>(allocateBlock(u64{value} * sizeof(Marker)));
                    if (!mpMarkers) return refuse();
                    mInfo.MarkerNum = value;
                }
            }
        }
        if (const char* at = oggValueOf(text, length, "M=")) {
            u32 id = 0;
            u32 position = 0;
            if (mpMarkers && readOggFixedHex(at, end, 2, &id) && readOggFixedHex(at + 2, end, 8, &position) &&
                markersFilled < mInfo.MarkerNum) {
                mpMarkers[markersFilled].id = static_cast<u8>(id);
                mpMarkers[markersFilled].position = position;
                ++markersFilled;
            }
        }
    }
    if (mVersion != 1) return refuse();
    // Without both loop points, or with an end at or before the start, the
    // source does not loop: such a loop would stall or overrun the decoder.
    if (!gotLoopStart || !gotLoopEnd || mInfo.LoopEnd <= mInfo.LoopStart) {
        mInfo.LoopStart = NO_LOOP;
        mInfo.LoopEnd = NO_LOOP;
    }
    if (periodsFilled == 0) freePeriods();
    if (mpMarkers && !buildMarkerIndex()) freeMarkers();
    ov_clear(&file);
    close();
    return true;
}

// The decoder calls read through the source like decode does, so they hold
// its lock as decode's caller does (it is re-entrant).
bool rSoundSourceOggVorbis::openDecoder(OggVorbis_File* decoder, DecoderSource* user) {
    if (!decoder || !user || user->source != this) return false;
    lockSource();
    bool ok = open();
    if (ok) {
        mDefaultCursor = 0;
        if (user->cursor) *user->cursor = 0;
        if (ov_open_callbacks(user, decoder, nullptr, 0, kOggSourceCallbacks) != 0) {
            close();
            ok = false;
        }
    }
    unlockSource();
    return ok;
}

void rSoundSourceOggVorbis::closeDecoder(OggVorbis_File* decoder) {
    lockSource();
    if (decoder) ov_clear(decoder);
    close();
    unlockSource();
}

bool rSoundSourceOggVorbis::seekDecoder(OggVorbis_File* decoder, u32 frame) {
    if (!decoder) return false;
    lockSource();
    const bool ok = ov_pcm_seek(decoder, frame) == 0;
    unlockSource();
    return ok;
}

bool rSoundSourceOggVorbis::decode(DecodeRequest* request) {
    if (!request) return true;
    request->decoded = 0;
    const u32 channels = mInfo.Channels;
    if (request->position >= mInfo.Samples || !request->buffer || !request->decoder || channels == 0) return true;
    u64 frames = request->bufferSize / (u64{channels} * 4);
    const u32 limit = std::min(mInfo.LoopEnd, mInfo.Samples);
    const u64 position = request->position;
    if (position + frames >= limit) frames = limit > position ? limit - position : 0;
    if (frames > 0) {
        u8* buffer = request->buffer;
        u64 done = 0;
        while (done < frames) {
            const int want = static_cast<int>(std::min<u64>(DECODE_CHUNK, frames - done));
            float** pcm = nullptr;
            const long got = ov_read_float(request->decoder, &pcm, want, &mCurrentSection);
            if (got <= 0 || !pcm) break;
            // A chained stream may change its channel count: take what the
            // current link has, silence for the rest.
            const vorbis_info* link = ov_info(request->decoder, -1);
            const u32 linkChannels = link && link->channels > 0 ? static_cast<u32>(link->channels) : 0;
            const u32 frameCount = static_cast<u32>(std::min<u64>(static_cast<u64>(got), frames - done));
            oggStoreFrames(pcm, std::min(channels, linkChannels), channels, frameCount,
                           buffer + done * channels * sizeof(s16));
            done += frameCount;
        }
        // The whole buffer is cleared: what the values did not cover.
        const u64 written = done * channels * sizeof(s16);
        std::memset(buffer + written, 0, request->bufferSize - written);
        request->position = static_cast<u32>(position + done);
        request->decoded = static_cast<u32>(done);
    }
    if (request->position >= mInfo.LoopEnd) {
        ov_pcm_seek(request->decoder, mInfo.LoopStart);
        request->position = mInfo.LoopStart;
    }
    return true;
}
