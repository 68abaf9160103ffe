#include "engine/core/KzCrc.h"

#include <gtest/gtest.h>

TEST(KzCrc, TextCrcIsComplementOfStandardCrc) {
    // Standard CRC-32 of "123456789" is 0xCBF43926; without the final inversion
    // the step gives its complement.
    EXPECT_EQ(crc32Text("123456789", 0xFFFFFFFFu), ~0xCBF43926u);
    EXPECT_EQ(crc32Bytes("123456789", 9, 0xFFFFFFFFu), ~0xCBF43926u);
    EXPECT_EQ(crc32Text("", 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(crc32Text("", 0x12345678u), 0x12345678u);
    // Bytes are taken as they are: no case folding.
    EXPECT_NE(crc32Text("Abc", 0xFFFFFFFFu), crc32Text("abc", 0xFFFFFFFFu));
}

TEST(KzCrc, ClassIdsFromNames) {
    EXPECT_EQ(crc32Text("aTitle", 0xFFFFFFFFu) & 0x7FFFFFFFu, 0x214022D1u);
    EXPECT_EQ(crc32Text("sAccountManager", 0xFFFFFFFFu) & 0x7FFFFFFFu, 0x484C7807u);
}
