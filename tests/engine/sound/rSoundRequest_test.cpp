#include "engine/sound/rSoundRequest.h"

#include <gtest/gtest.h>

#include "tests/engine/sound/SoundFileWriter.h"

namespace {

struct RequestEntry {
    u16 number;
    s32 pathIndex = -1;
    s32 speakerSet = -1;
    u32 word92 = 0;
    s16 outputBus = -1;
};

struct RequestTables {
    std::vector<std::array<s32, 3>> a;  // mode, speakers, first speaker
    std::vector<s32> b;                 // curve link
    std::vector<s32> c;                 // point link
    u32 d = 0;
};

// A canonical "srqr": header, entries, path table, paths, padding, tables.
soundtest::Bytes requestFile(const std::vector<RequestEntry>& entries, const std::vector<std::string>& paths = {},
                             const RequestTables& tables = {}, u32 version = 2) {
    soundtest::Bytes b;
    b.tag("SRQR").u32v(version).u32v(static_cast<u32>(entries.size()));
    b.u32v(static_cast<u32>(tables.a.size())).u32v(static_cast<u32>(tables.b.size()));
    b.u32v(static_cast<u32>(tables.c.size())).u32v(tables.d);
    b.zeros(20);  // offsets, filled below
    for (const RequestEntry& e : entries) {
        const size_t at = b.size();
        b.zeros(rSoundRequest::ENTRY_SIZE);
        b.putU16(at, e.number);
        b.putU32(at + 84, static_cast<u32>(e.pathIndex));
        b.putU32(at + 88, 0xDEADBEEFu);  // an old in-memory word, kept as it is
        b.putU32(at + 92, e.word92);
        b.putU16(at + 108, static_cast<u16>(e.outputBus));
        b.putU32(at + 124, static_cast<u32>(e.speakerSet));
        b.putU32(at + 128, 0x12345678u);
    }
    b.putU32(28, static_cast<u32>(b.size()));
    size_t text = b.size() + 4 * paths.size();
    for (const std::string& p : paths) {
        b.u32v(static_cast<u32>(text));
        text += p.size() + 1;
    }
    for (const std::string& p : paths) b.text(p);
    while (b.size() % 16) b.u8v(0);
    b.putU32(32, static_cast<u32>(b.size()));
    for (const auto& a : tables.a) b.u32v(a[0]).u32v(a[1]).s32v(a[2]);
    b.putU32(36, static_cast<u32>(b.size()));
    for (s32 link : tables.b) b.zeros(24).s32v(link);
    b.putU32(40, static_cast<u32>(b.size()));
    for (s32 link : tables.c) b.zeros(12).s32v(link);
    b.putU32(44, static_cast<u32>(b.size()));
    b.zeros(8 * tables.d);
    return b;
}

}  // namespace

TEST(rSoundRequest, IdMapCoversSparseDuplicateAndEmptyTables) {
    rSoundRequest request;
    ASSERT_TRUE(soundtest::loadBytes(request, requestFile({{3}, {900}, {0xFFFF}}).data()));
    EXPECT_EQ(request.getIdMapLength(), 901u);
    EXPECT_EQ(request.getEntry(900), request.getEntryAt(1));
    EXPECT_EQ(request.getEntry(3), request.getEntryAt(0));
    for (u32 missing : {0u, 4u, 899u, 901u, 0xFFFFu}) EXPECT_EQ(request.getEntry(missing), nullptr) << missing;

    ASSERT_TRUE(soundtest::loadBytes(request, requestFile({{5, -1, -1, 1}, {5, -1, -1, 2}}).data()));
    ASSERT_NE(request.getEntry(5), nullptr);
    EXPECT_EQ(request.getEntry(5)->getWord92(), 2u);

    ASSERT_TRUE(soundtest::loadBytes(request, requestFile({}).data()));
    EXPECT_EQ(request.getIdMapLength(), 1u);
    EXPECT_EQ(request.getEntry(0), nullptr);
}

TEST(rSoundRequest, SpeakerSetsPathsAndBusesResolve) {
    RequestTables tables;
    tables.a = {{0, 2, 0}};
    tables.b = {0, -1};
    tables.c = {1};
    tables.d = 2;
    rSoundRequest request;
    ASSERT_TRUE(soundtest::loadBytes(
        request, requestFile({{1, 0, 0, 0, 7}, {2, 1, -1, 0, 2}}, {"sound\\se_a", "sound\\se_b"}, tables).data()));
    const rSoundRequest::Entry* one = request.getEntry(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getSpeakerSet(), request.getSpeakerTables().getRecord(cSoundSpeakerTables::TABLE_A, 0));
    EXPECT_EQ(one->getOutputBus(), -1);  // above 3
    EXPECT_EQ(request.getEntry(2)->getSpeakerSet(), nullptr);
    EXPECT_EQ(request.getEntry(2)->getOutputBus(), 2);
    EXPECT_EQ(request.getBankPaths(), (std::vector<std::string>{"sound\\se_a", "sound\\se_b"}));
    // Without a resource manager no bank can be made: the entry plays nothing.
    EXPECT_EQ(one->getBank(), nullptr);
}

TEST(rSoundRequest, SavesTheFileWordsUnchanged) {
    RequestTables tables;
    tables.a = {{1, 1, 0}};
    tables.b = {0};
    tables.c = {-1};
    tables.d = 1;
    soundtest::Bytes file = requestFile({{9, 0, 0, 0xCAFE}, {4}}, {"se\\x"}, tables);
    rSoundRequest request;
    ASSERT_TRUE(soundtest::loadBytes(request, file.data()));
    EXPECT_EQ(soundtest::saveBytes(request), file.data());
}

TEST(rSoundRequest, RefusesBadFilesAndKeepsItsContent) {
    rSoundRequest request;
    ASSERT_TRUE(soundtest::loadBytes(request, requestFile({{7}}).data()));

    RequestTables overrun;  // the set's two speakers need two B records
    overrun.a = {{0, 2, 0}};
    overrun.b = {-1};
    RequestTables badCurve;
    badCurve.b = {3};
    badCurve.c = {-1};
    soundtest::Bytes tableOutside = requestFile({{1}});
    tableOutside.putU32(12, 1);
    tableOutside.putU32(32, 0xFFFFFFF0u);
    soundtest::Bytes pathOutside = requestFile({{1, 0}}, {"se"});
    pathOutside.putU32(rSoundRequest::HEADER_SIZE + rSoundRequest::ENTRY_SIZE, 0x7FFFFFFF);  // the path's offset
    soundtest::Bytes countTooLarge = requestFile({{1}});
    countTooLarge.putU32(8, 2);
    const std::vector<std::vector<u8>> bad = {
        requestFile({{1}}, {}, {}, 1).data(),
        requestFile({{1}}, {}, {}, 3).data(),
        requestFile({{1, 1000}}).data(),    // path table word past the file
        requestFile({{1, -2}}).data(),
        requestFile({{1, -1, 0}}).data(),   // speaker set past table A
        requestFile({{1}}, {}, overrun).data(),
        requestFile({{1}}, {}, badCurve).data(),
        tableOutside.data(),
        pathOutside.data(),
        countTooLarge.data(),
        {'S', 'R', 'Q', 'R', 2, 0, 0, 0},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(soundtest::loadBytes(request, bad[i])) << i;
        EXPECT_NE(request.getEntry(7), nullptr) << i;
    }
}
