#include <gtest/gtest.h>

#include <cstring>

#include "engine/sound/rSoundEQ.h"
#include "engine/sound/rSoundReverb.h"
#include "tests/engine/sound/SoundFileWriter.h"

namespace {

// A table file: each entry is its id followed by a running pattern of words.
soundtest::Bytes tableFile(const char* tag, const std::vector<u32>& ids, u32 entrySize, u8 version = 1,
                           u8 reserved = 0) {
    soundtest::Bytes b;
    b.tag(tag).u8v(version).u8v(reserved).u16v(static_cast<u16>(ids.size())).u32v(0xA5A5A5A5u);
    for (size_t i = 0; i < ids.size(); ++i) {
        b.u32v(ids[i]);
        for (u32 w = 1; w < entrySize / 4; ++w) b.u32v(static_cast<u32>(100 * i + w));
    }
    return b;
}

u32 bitsOf(f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

}  // namespace

TEST(rSoundEQ, FindsEntriesByIdAndKeepsTheHeader) {
    rSoundEQ eq;
    EXPECT_EQ(bitsOf(rSoundEQ::cEQData().mLowQ), 0x3F3504F7u);
    ASSERT_TRUE(soundtest::loadBytes(eq, tableFile("EQUR", {0xFFFFFFFFu, 4, 2, 4}, 68, 1, 0x7E).data()));
    EXPECT_EQ(eq.getEntryNum(), 4u);  // the entry of id -1 is kept but not found
    EXPECT_EQ(eq.getIdMapLength(), 5u);
    EXPECT_EQ(eq.findEntry(-1), nullptr);
    EXPECT_EQ(eq.findEntry(4), eq.getEntryAt(3));  // the later duplicate
    ASSERT_NE(eq.findEntry(2), nullptr);
    EXPECT_EQ(eq.findEntry(2)->mCategory, 201u);
    EXPECT_EQ(eq.findEntry(2)->mHighType, 204u);
    EXPECT_EQ(bitsOf(eq.findEntry(2)->mHighQ), 216u);
    EXPECT_EQ(eq.findEntry(5), nullptr);
    EXPECT_EQ(eq.getHeader().reserved, 0x7E);
    EXPECT_EQ(eq.getHeader().word, 0xA5A5A5A5u);

    ASSERT_TRUE(soundtest::loadBytes(eq, tableFile("EQUR", {}, 68).data()));
    EXPECT_EQ(eq.getIdMapLength(), 1u);
    EXPECT_EQ(eq.findEntry(0), nullptr);
}

TEST(rSoundReverb, CopiesTheFileOrderIntoItsFields) {
    rSoundReverb reverb;
    ASSERT_TRUE(soundtest::loadBytes(reverb, tableFile("REVR", {3}, 64).data()));
    const rSoundReverb::cSoundReverbData* data = reverb.findEntry(3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(bitsOf(data->mOutputLevel), 1u);
    EXPECT_EQ(data->mRoom, 2);
    EXPECT_EQ(bitsOf(data->mRoomLF), 15u);
}

TEST(rSoundEQ, RefusesBadTablesAndKeepsTheOldEntries) {
    rSoundEQ eq;
    rSoundReverb reverb;
    ASSERT_TRUE(soundtest::loadBytes(eq, tableFile("EQUR", {1}, 68).data()));
    ASSERT_TRUE(soundtest::loadBytes(reverb, tableFile("REVR", {1}, 64).data()));
    soundtest::Bytes shortEq = tableFile("EQUR", {1, 2}, 68);
    shortEq.data().resize(shortEq.size() - 1);
    struct Case {
        bool reverbFile;
        std::vector<u8> bytes;
    };
    const std::vector<Case> bad = {
        {false, tableFile("EQUR", {1}, 68, 2).data()},
        {false, tableFile("REVR", {1}, 68).data()},
        {false, shortEq.data()},
        {false, tableFile("EQUR", {0x10000}, 68).data()},  // beyond the map's 16 bits
        {false, {}},
        {true, tableFile("EQUR", {1}, 64).data()},
        {true, tableFile("REVR", {1}, 64, 0).data()},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        if (bad[i].reverbFile) {
            EXPECT_FALSE(soundtest::loadBytes(reverb, bad[i].bytes)) << i;
        } else {
            EXPECT_FALSE(soundtest::loadBytes(eq, bad[i].bytes)) << i;
        }
    }
    EXPECT_NE(eq.findEntry(1), nullptr);
    EXPECT_NE(reverb.findEntry(1), nullptr);
}
