#include "engine/sound/rSoundSourceOggVorbis.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "tests/support/SoundSourceWriter.h"

namespace {

constexpr u32 kOggBufferBytes = 131072;

std::vector<u8> twoSecondOgg(std::vector<std::string> comments) {
    soundsource::OggSpec spec;
    spec.comments = std::move(comments);
    return soundsource::makeOggVorbis(spec);
}

// libvorbisfile's own 16-bit decode of a whole file, the reference.
std::vector<s16> referencePcm(std::vector<u8> file) {
    std::vector<s16> pcm;
    OggVorbis_File vf;
    FILE* in = fmemopen(file.data(), file.size(), "rb");
    if (!in || ov_open(in, &vf, nullptr, 0) != 0) return pcm;
    char chunk[8192];
    int section = 0;
    for (;;) {
        const long got = ov_read(&vf, chunk, sizeof(chunk), 0, 2, 1, &section);
        if (got <= 0) break;
        const size_t at = pcm.size();
        pcm.resize(at + static_cast<size_t>(got) / 2);
        std::memcpy(pcm.data() + at, chunk, static_cast<size_t>(got));
    }
    ov_clear(&vf);  // closes the file
    return pcm;
}

struct OggVoice {
    rSoundSourceOggVorbis* source;
    OggVorbis_File decoder{};
    u32 cursor = 0;
    rSoundSource::DecoderSource user{};
    std::vector<u8> buffer = std::vector<u8>(kOggBufferBytes);
    rSoundSource::DecodeRequest request{};

    explicit OggVoice(rSoundSourceOggVorbis* s) : source(s) {
        user = {source, &cursor};
        request = {buffer.data(), 0, 0, 0, kOggBufferBytes, &decoder};
    }
    bool open() { return source->openDecoder(&decoder, &user); }
    void close() { source->closeDecoder(&decoder); }
    // Fills the buffer with 0xCD first, so unwritten bytes show.
    u32 decode() {
        std::memset(buffer.data(), 0xCD, buffer.size());
        source->lockSource();
        EXPECT_TRUE(source->decode(&request));
        source->unlockSource();
        return request.decoded;
    }
    s16 sample(u32 index) const {
        s16 v;
        std::memcpy(&v, buffer.data() + index * 2, 2);
        return v;
    }
};

bool loadOgg(rSoundSourceOggVorbis& source, std::vector<u8>& file) {
    KzMemoryStream stream(file.data(), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
    return source.load(&stream);
}

// Samples of the voice's buffer against the reference from a frame on,
// within the difference of rounding and truncation.
void expectOggMatches(const OggVoice& voice, const std::vector<s16>& reference, u32 fromFrame, u32 frames,
                   u32 channels) {
    for (u32 i = 0; i < frames * channels; ++i) {
        const s32 want = reference[static_cast<size_t>(fromFrame) * channels + i];
        ASSERT_LE(std::abs(voice.sample(i) - want), 2) << "value " << i << " from frame " << fromFrame;
    }
}

}  // namespace

TEST(rSoundSourceOggVorbis, WithoutLoopCommentsDecodesToSamplesAndStops) {
    std::vector<u8> file = twoSecondOgg({"Ver=0001", "Time=20251217225530"});
    const std::vector<s16> reference = referencePcm(file);
    rSoundSourceOggVorbis source;
    ASSERT_TRUE(loadOgg(source, file));
    const rSoundSource::SourceInfo& info = *source.getInfo();
    EXPECT_EQ(info.Channels, 2u);
    EXPECT_EQ(info.BitPerSample, 0u);
    EXPECT_EQ(info.Format, 3u);
    EXPECT_EQ(info.SampleRate, 0u);
    EXPECT_EQ(info.Samples, 96000u);
    EXPECT_NEAR(info.Duration, 2.0f, 1e-4f);
    EXPECT_EQ(info.FileSize, file.size());
    EXPECT_EQ(info.LoopStart, 0xFFFFFFFFu);
    EXPECT_EQ(info.LoopEnd, 0xFFFFFFFFu);
    EXPECT_FALSE(source.hasLoop());
    EXPECT_EQ(source.getBytes(100), 0u);
    EXPECT_EQ(source.getSourceType(), &rSoundSourceOggVorbis::DTI);
    EXPECT_EQ(source.getTimeStamp().year, 2025);
    EXPECT_EQ(source.getTimeStamp().second, 30);
    EXPECT_EQ(source.getOpenCount(), 0);
    ASSERT_EQ(reference.size(), 96000u * 2);

    OggVoice voice(&source);
    ASSERT_TRUE(voice.open());
    u32 total = 0;
    for (int calls = 0; calls < 20 && voice.request.position < info.Samples; ++calls) {
        const u32 got = voice.decode();
        ASSERT_LE(got, kOggBufferBytes / 8);
        expectOggMatches(voice, reference, total, got, 2);
        // Past the decoded values the buffer is cleared, not left as it was.
        for (u32 i = got * 2; i < kOggBufferBytes / 2; i += 97) ASSERT_EQ(voice.sample(i), 0);
        total += got;
    }
    EXPECT_EQ(total, info.Samples);
    EXPECT_EQ(voice.decode(), 0u);
    EXPECT_EQ(voice.request.position, info.Samples);
    voice.close();
    EXPECT_EQ(source.getOpenCount(), 0);
}

TEST(rSoundSourceOggVorbis, ALoopReturnsToItsStartAndDecodesNothingPastItsEnd) {
    std::vector<u8> file = twoSecondOgg({"Ver=1", "LoopStart=1000", "LoopEnd=40000"});
    const std::vector<s16> reference = referencePcm(file);
    rSoundSourceOggVorbis source;
    ASSERT_TRUE(loadOgg(source, file));
    EXPECT_EQ(source.getInfo()->LoopStart, 1000u);
    EXPECT_EQ(source.getInfo()->LoopEnd, 40000u);
    OggVoice voice(&source);
    ASSERT_TRUE(voice.open());
    // 16,384 frames a buffer: 16384, 32768, then 7,232 up to the loop end.
    EXPECT_EQ(voice.decode(), 16384u);
    EXPECT_EQ(voice.decode(), 16384u);
    EXPECT_EQ(voice.decode(), 40000u - 32768u);
    expectOggMatches(voice, reference, 32768, 40000 - 32768, 2);
    EXPECT_EQ(voice.request.position, 1000u);
    EXPECT_EQ(voice.decode(), 16384u);
    expectOggMatches(voice, reference, 1000, 16384, 2);
    // A voice placed past the loop end decodes nothing (the distance to the
    // end is not taken below zero) and goes back to the loop start.
    ASSERT_TRUE(source.seekDecoder(&voice.decoder, 50000));
    voice.request.position = 50000;
    EXPECT_EQ(voice.decode(), 0u);
    EXPECT_EQ(voice.request.position, 1000u);
    EXPECT_EQ(voice.decode(), 16384u);
    expectOggMatches(voice, reference, 1000, 16384, 2);
    voice.close();
}

TEST(rSoundSourceOggVorbis, LoopCommentsThatMakeNoLoop) {
    struct Case {
        std::vector<std::string> comments;
    };
    const Case cases[] = {
        {{"Ver=1", "LoopStart=5000", "LoopEnd=5000"}},
        {{"Ver=1", "LoopStart=5000", "LoopEnd=100"}},
        {{"Ver=1", "LoopEnd=100"}},
        {{"Ver=1", "LoopStart=100"}},
        {{"Ver=1", "LoopStart=", "LoopEnd=100"}},
    };
    for (const Case& c : cases) {
        std::vector<u8> file = twoSecondOgg(c.comments);
        rSoundSourceOggVorbis source;
        ASSERT_TRUE(loadOgg(source, file)) << c.comments[1];
        EXPECT_EQ(source.getInfo()->LoopStart, 0xFFFFFFFFu) << c.comments[1];
        EXPECT_EQ(source.getInfo()->LoopEnd, 0xFFFFFFFFu) << c.comments[1];
        // Decoding still ends at the last sample and never overruns.
        OggVoice voice(&source);
        ASSERT_TRUE(voice.open());
        u32 total = 0;
        for (int calls = 0; calls < 20 && voice.request.position < source.getInfo()->Samples; ++calls)
            total += voice.decode();
        EXPECT_EQ(total, 96000u);
        voice.close();
    }
}

TEST(rSoundSourceOggVorbis, VersionCommentDecidesAcceptance) {
    struct Case {
        std::vector<std::string> comments;
        bool accepted;
    };
    const Case cases[] = {
        {{"Time=20251217225530"}, false},
        {{"Ver=0002"}, false},
        {{"Ver=0001"}, true},
        {{"Ver=1"}, true},
        {{"Ver=1", "Ver=2"}, false},
        {{"Ver="}, false},
        // A number beyond 32 bits refuses the file.
        {{"Ver=1", "LoopStart=4294967296", "LoopEnd=4294967297"}, false},
        {{"Ver=1", "PeriodNum=1", "P=1,99999999999"}, false},
    };
    for (const Case& c : cases) {
        std::vector<u8> file = twoSecondOgg(c.comments);
        rSoundSourceOggVorbis source;
        EXPECT_EQ(loadOgg(source, file), c.accepted) << c.comments.back();
        if (!c.accepted) {
            // A refused file leaves an empty source.
            EXPECT_EQ(source.getInfo()->Channels, 0u);
            EXPECT_EQ(source.getInfo()->Samples, 0u);
            EXPECT_EQ(source.getInfo()->Format, 3u);
            EXPECT_FALSE(source.isInMemory());
            EXPECT_FALSE(source.open());
        }
    }
}

TEST(rSoundSourceOggVorbis, CommentWalkFillsPeriodsMarkersAndTime) {
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        std::vector<rSoundSource::Period> periods;
        std::vector<std::pair<u8, u32>> markers;
    };
    const Case cases[] = {
        {"period count without entries", {"Ver=1", "PeriodNum=3"}, {}, {}},
        {"periods, surplus ignored",
         {"Ver=1", "PeriodNum=2", "P=5,-6", "P=7,8", "P=9,10"},
         {{5, -6}, {7, 8}},
         {}},
        {"a table larger than the file is not had", {"Ver=1", "PeriodNum=4000000000", "P=1,2"}, {}, {}},
        {"P= before the count is ignored", {"Ver=1", "P=1,2", "PeriodNum=1", "P=3,4"}, {{3, 4}}, {}},
        {"P= without comma or too long", {"Ver=1", "PeriodNum=2", "P=12", "P=1," + std::string(130, '1'), "P=7,8"},
         {{7, 8}, {0, 0}}, {}},
        {"markers, surplus ignored",
         {"Ver=1", "MarkerNum=0002", "M=0300000064", "M=05000003E8", "M=0700000010"},
         {},
         {{3, 100}, {5, 1000}}},
        {"short marker ignored", {"Ver=1", "MarkerNum=1", "M=03000", "M=0900000020"}, {}, {{9, 32}}},
    };
    for (const Case& c : cases) {
        std::vector<u8> file = twoSecondOgg(c.comments);
        rSoundSourceOggVorbis source;
        ASSERT_TRUE(loadOgg(source, file)) << c.name;
        const rSoundSource::SourceInfo& info = *source.getInfo();
        ASSERT_EQ(info.PeriodNum, c.periods.size()) << c.name;
        EXPECT_EQ(info.pPeriods == nullptr, c.periods.empty()) << c.name;
        for (size_t i = 0; i < c.periods.size(); ++i) {
            EXPECT_EQ(info.pPeriods[i].first, c.periods[i].first) << c.name;
            EXPECT_EQ(info.pPeriods[i].second, c.periods[i].second) << c.name;
        }
        ASSERT_EQ(info.MarkerNum, c.markers.size()) << c.name;
        for (size_t i = 0; i < c.markers.size(); ++i) {
            EXPECT_EQ(source.getMarkers()[i].id, c.markers[i].first) << c.name;
            EXPECT_EQ(source.getMarkerPosition(static_cast<u32>(i)), c.markers[i].second) << c.name;
            EXPECT_EQ(source.findMarkerById(c.markers[i].first), i) << c.name;
        }
    }
}

TEST(rSoundSourceOggVorbis, QualityLevelsByChannelRow) {
    struct Case {
        u32 channels;
        u32 bitRate;
        u32 level;
        bool answer;
    };
    const Case cases[] = {
        {2, 128000, 4, true},  {2, 128000, 3, false}, {2, 128000, 0, false}, {2, 499821, 10, true},
        {1, 60000, 1, true},   {1, 128000, 0, true},  {1, 128000, 4, false}, {6, 1439525, 10, true},
        {6, 80000, 1, false},  {6, 80000, 0, true},   {3, 86000, 4, true},   {2, 12345, 0, true},
    };
    for (const Case& c : cases) {
        rSoundSourceOggVorbis source;
        source.getInfo()->Channels = c.channels;
        source.getInfo()->BitRate = c.bitRate;
        EXPECT_EQ(source.isQualityLevel(c.level), c.answer) << c.channels << " " << c.bitRate << " " << c.level;
    }
}

TEST(rSoundSourceOggVorbis, SeekCallbackCutsToTheLastByte) {
    std::vector<u8> file = twoSecondOgg({"Ver=1"});
    rSoundSourceOggVorbis source;
    ASSERT_TRUE(loadOgg(source, file));
    const s64 size = static_cast<s64>(file.size());
    u32 cursor = 7;
    rSoundSource::DecoderSource user{&source, &cursor};
    // Not open: nothing moves.
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, 0, SEEK_SET), 0);
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, 10, SEEK_SET), -1);
    EXPECT_EQ(cursor, 7u);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, 100, SEEK_SET), 100);
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, 20, SEEK_CUR), 120);
    EXPECT_EQ(rSoundSourceOggVorbis::tellCallback(&user), 120);
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, -1, SEEK_END), size - 1);
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, 0, SEEK_END), -1);
    EXPECT_EQ(cursor, static_cast<u32>(size - 1));
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, 50, SEEK_SET), 50);
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&user, size + 5000, SEEK_SET), -1);
    EXPECT_EQ(cursor, static_cast<u32>(size - 1));
    u8 bytes[4];
    EXPECT_EQ(rSoundSourceOggVorbis::readCallback(bytes, 1, 4, &user), 1u);
    EXPECT_EQ(bytes[0], file.back());
    // The default cursor serves a user without one.
    rSoundSource::DecoderSource byDefault{&source, nullptr};
    EXPECT_EQ(rSoundSourceOggVorbis::seekCallback(&byDefault, 4, SEEK_SET), 4);
    EXPECT_EQ(source.getDefaultCursor(), 4u);
    EXPECT_EQ(rSoundSourceOggVorbis::closeCallback(&user), 0);
    EXPECT_TRUE(source.close());
}

TEST(rSoundSourceOggVorbis, NotOggIsRefusedAndTheDecoderDoesNotOpen) {
    std::vector<u8> junk(4096, 0x41);
    rSoundSourceOggVorbis source;
    EXPECT_FALSE(loadOgg(source, junk));
    EXPECT_EQ(source.getOpenCount(), 0);
    OggVoice voice(&source);
    EXPECT_FALSE(voice.open());
    EXPECT_EQ(source.getOpenCount(), 0);
}
