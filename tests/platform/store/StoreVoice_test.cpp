#include "platform/store/StoreVoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StoreVoice, EncodingGivesBackTheSamplesExactly) {
    const std::vector<std::int16_t> samples{0, 1, -1, 63, -64, 64, 32767, -32768, 32767, 0, 12345};
    std::vector<std::uint8_t> bytes(64);
    std::size_t written = 0;
    ASSERT_EQ(store::voice::encode(samples.data(), samples.size(), bytes.data(), bytes.size(), &written), samples.size());
    EXPECT_EQ(written, store::voice::encodedSize(samples.data(), samples.size()));
    std::vector<std::int16_t> back(samples.size());
    std::size_t got = 0;
    ASSERT_EQ(store::voice::decode(bytes.data(), written, back.data(), back.size() * 2, &got), 0);
    EXPECT_EQ(got, samples.size() * 2);
    EXPECT_EQ(back, samples);

    // A small buffer takes whole samples only: the mark and three one-byte
    // samples fit in 6 bytes, the fourth (a step of 64) needs two.
    std::size_t part = 0;
    EXPECT_EQ(store::voice::encode(samples.data(), samples.size(), bytes.data(), 6, &part), 3u);
    EXPECT_EQ(part, 5u);
}

TEST(StoreVoice, WhatIsNoEncodingIsRefused) {
    std::int16_t out[4];
    std::size_t got = 0;
    const std::uint8_t noMark[] = {'X', 'V', 1};
    const std::uint8_t cut[] = {'Q', 'V', 0x80};
    const std::uint8_t tooBig[] = {'Q', 'V', 0x80, 0x80, 0x04};  // a step of +32,768 from 0
    const std::uint8_t five[] = {'Q', 'V', 0, 0, 0, 0, 0};
    EXPECT_EQ(store::voice::decode(noMark, sizeof(noMark), out, sizeof(out), &got), 5);
    EXPECT_EQ(store::voice::decode(cut, sizeof(cut), out, sizeof(out), &got), 5);
    EXPECT_EQ(store::voice::decode(tooBig, sizeof(tooBig), out, sizeof(out), &got), 5);
    EXPECT_EQ(store::voice::decode(five, sizeof(five), out, sizeof(out), &got), 4);
    EXPECT_EQ(got, 0u);
}

}  // namespace
