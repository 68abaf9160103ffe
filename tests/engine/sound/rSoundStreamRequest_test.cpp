#include "engine/sound/rSoundStreamRequest.h"

#include <gtest/gtest.h>

#include "tests/engine/sound/SoundFileWriter.h"

namespace {

struct StreamSource {
    std::string path;
    u32 channels = 2;
};

struct StreamRequest {
    u16 number;
    s32 source = -1;
    u32 type = 1;  // streamed
    u32 bufferMode = 0;
    s32 speakerSet = -1;
};

// A canonical "stqr": header, sources, requests, tables (one speaker set of
// one speaker when asked), paths.
soundtest::Bytes streamFile(const std::vector<StreamSource>& sources, const std::vector<StreamRequest>& requests,
                            bool withSpeakerSet = false, u32 version = 1) {
    const u32 a = withSpeakerSet ? 1 : 0;
    soundtest::Bytes b;
    b.tag("STQR").u32v(version).u32v(static_cast<u32>(sources.size())).u32v(static_cast<u32>(requests.size()));
    b.u32v(a).u32v(a).u32v(0).u32v(0);
    const u32 requestAt = 56 + 36 * static_cast<u32>(sources.size());
    const u32 tableA = requestAt + 140 * static_cast<u32>(requests.size());
    const u32 tableB = tableA + 12 * a;
    const u32 end = tableB + 28 * a;
    b.u32v(56).u32v(requestAt).u32v(tableA).u32v(tableB).u32v(end).u32v(end);
    u32 text = end;
    for (const StreamSource& s : sources) {
        b.u32v(text).u32v(0x11).u32v(48000 * 3).u32v(s.channels).u32v(48000).u32v(100).u32v(200).u32v(0x7777).u32v(0x22);
        text += static_cast<u32>(s.path.size()) + 1;
    }
    for (const StreamRequest& r : requests) {
        const size_t at = b.size();
        b.zeros(140);
        b.putU16(at, r.number);
        b.putU32(at + 12, r.type);
        b.putU32(at + 92, static_cast<u32>(r.source));
        b.putU32(at + 96, r.bufferMode);
        b.putU32(at + 128, static_cast<u32>(r.speakerSet));
        b.putU32(at + 132, 0xAAAAAAAAu);
        b.putU32(at + 136, 0xBBBBBBBBu);
    }
    if (a) {
        b.u32v(0).u32v(1).s32v(0);
        b.zeros(24).s32v(-1);
    }
    for (const StreamSource& s : sources) b.text(s.path);
    return b;
}

}  // namespace

TEST(rSoundStreamRequest, FirstRequestDecidesTheSourceTypeAndFlags) {
    rSoundStreamRequest stream;
    ASSERT_TRUE(soundtest::loadBytes(
        stream, streamFile({{"bgm\\a", 2}, {"bgm\\b", 6}, {"bgm\\c"}, {"bgm\\d"}},
                           {{3, 0, 1, 2}, {900, 0, 1, 3}, {4, 1, 1, 3}, {5, 2, 1, 0}, {6, 3, 1, 2}, {0xFFFF, 3, 0}},
                           true)
                    .data()));
    EXPECT_EQ(stream.getIdMapLength(), 901u);
    const u16 flags[4] = {261, 265, 257, 261};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(stream.getSourceRecord(i)->createFlags, flags[i]) << i;
        EXPECT_EQ(stream.getSourceRecord(i)->requestType, 1u) << i;
        // A streamed source is not loaded with the resource.
        EXPECT_EQ(stream.getSourceRecord(i)->source, nullptr) << i;
    }
    EXPECT_EQ(stream.getSourceRecord(1)->channelCount, 6u);
    EXPECT_EQ(stream.getSourceRecord(1)->path, "bgm\\b");
    ASSERT_NE(stream.getRequest(900), nullptr);
    EXPECT_EQ(stream.getRequest(900)->getSource(), stream.getSourceRecord(0));
    EXPECT_EQ(stream.getRequest(7), nullptr);
    EXPECT_EQ(stream.getRequest(3)->getSpeakerSet(), nullptr);
    // Without the source classes a source cannot be made.
    EXPECT_EQ(rSoundStreamRequest::getSource(stream.getSourceRecord(0)), nullptr);
}

TEST(rSoundStreamRequest, SavesTheFileWordsUnchanged) {
    soundtest::Bytes file = streamFile({{"bgm\\x"}}, {{1, 0, 1, 3, 0}, {2}}, true);
    rSoundStreamRequest stream;
    ASSERT_TRUE(soundtest::loadBytes(stream, file.data()));
    EXPECT_NE(stream.getRequest(1)->getSpeakerSet(), nullptr);
    EXPECT_EQ(soundtest::saveBytes(stream), file.data());
}

TEST(rSoundStreamRequest, RefusesBadFilesAndKeepsItsContent) {
    rSoundStreamRequest stream;
    ASSERT_TRUE(soundtest::loadBytes(stream, streamFile({}, {}).data()));
    EXPECT_EQ(stream.getIdMapLength(), 1u);
    ASSERT_TRUE(soundtest::loadBytes(stream, streamFile({{"bgm\\a"}}, {{8, 0}}).data()));

    soundtest::Bytes pathOutside = streamFile({{"a"}}, {{1, 0}});
    pathOutside.putU32(56, 0x7FFFFFFFu);
    soundtest::Bytes requestsOutside = streamFile({}, {{1}});
    requestsOutside.putU32(36, 0xFFFFFF00u);
    const std::vector<std::vector<u8>> bad = {
        streamFile({{"a"}}, {{1, 0}}, false, 2).data(),
        streamFile({{"a"}}, {}).data(),                   // a source no request names
        streamFile({{"a"}}, {{1, 0, 0}}).data(),          // on-memory source that cannot be made
        streamFile({{std::string(259, 'p')}}, {{1, 0}}).data(),
        streamFile({{"a"}}, {{1, 1}}).data(),             // source index past the sources
        streamFile({{"a"}}, {{1, 0, 1, 0, 1}}, true).data(),  // speaker set past table A
        pathOutside.data(),
        requestsOutside.data(),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(soundtest::loadBytes(stream, bad[i])) << i;
        EXPECT_NE(stream.getRequest(8), nullptr) << i;
    }
    EXPECT_TRUE(soundtest::loadBytes(stream, streamFile({{std::string(258, 'p')}}, {{1, 0}}).data()));
}
