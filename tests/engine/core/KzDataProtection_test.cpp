#include "engine/core/KzDataProtection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<u8> fromHex(const char* hex)
{
    std::vector<u8> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        out.push_back(static_cast<u8>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }

struct BlowfishVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published Blowfish test vectors (standard big-endian block form), including
// keys of 1, 2 and 24 bytes.
const BlowfishVector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

void prepare(KzDataProtection& dp, const std::vector<u8>& key)
{
    dp.setKey(reinterpret_cast<const char*>(key.data()), static_cast<u32>(key.size()));
    ASSERT_TRUE(dp.prepareCipher());
}

}  // namespace

TEST(KzDataProtection, BlowfishPublishedVectorsOnWords)
{
    for (const BlowfishVector& v : kVectors) {
        SCOPED_TRACE(v.key);
        const std::vector<u8> key = fromHex(v.key);
        const std::vector<u8> plain = fromHex(v.plain);
        const std::vector<u8> cipher = fromHex(v.cipher);
        KzDataProtection dp;
        prepare(dp, key);
        u32 l = be32(plain.data());
        u32 r = be32(plain.data() + 4);
        ASSERT_TRUE(dp.encryptBlock(l, r));
        EXPECT_EQ(l, be32(cipher.data()));
        EXPECT_EQ(r, be32(cipher.data() + 4));
        ASSERT_TRUE(dp.decryptBlock(l, r));
        EXPECT_EQ(l, be32(plain.data()));
        EXPECT_EQ(r, be32(plain.data() + 4));
    }
}

TEST(KzDataProtection, BlocksUseLittleEndianHalves)
{
    // The system's block b0..b7 is the standard block with each half's bytes
    // reversed, and the result comes back reversed the same way.
    auto swapHalves = [](std::vector<u8> b) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
        std::swap(b[4], b[7]);
        std::swap(b[5], b[6]);
        return b;
    };
    for (const BlowfishVector& v : kVectors) {
        SCOPED_TRACE(v.key);
        KzDataProtection dp;
        prepare(dp, fromHex(v.key));
        const std::vector<u8> plain = swapHalves(fromHex(v.plain));
        u8 out[8] = {};
        ASSERT_EQ(dp.encrypt(plain.data(), out, 8), 8u);
        EXPECT_EQ(std::vector<u8>(out, out + 8), swapHalves(fromHex(v.cipher)));
        ASSERT_TRUE(dp.decrypt(out, out, 8));
        EXPECT_EQ(std::vector<u8>(out, out + 8), plain);
    }
}

TEST(KzDataProtection, PartialBlockIsZeroPaddedAndComesBackWithZeros)
{
    KzDataProtection dp;
    dp.setKey("save-data-key");
    ASSERT_TRUE(dp.prepareCipher());

    const u8 message[13] = {'q', 'u', 'e', 'n', 'v', 'a', 'r', ' ', 's', 'a', 'v', 'e', '!'};
    u8 sealed[17];
    std::memset(sealed, 0xEE, sizeof(sealed));
    ASSERT_EQ(dp.encrypt(message, sealed, 13), 16u);
    EXPECT_EQ(sealed[16], 0xEE) << "wrote past the rounded length";

    // The padded tail is the block of the last 5 bytes and 3 zeros.
    u8 padded[16] = {};
    std::memcpy(padded, message, 13);
    u8 expected[16];
    ASSERT_EQ(dp.encrypt(padded, expected, 16), 16u);
    EXPECT_EQ(0, std::memcmp(sealed, expected, 16));

    u8 opened[16];
    std::memset(opened, 0xEE, sizeof(opened));
    ASSERT_TRUE(dp.decrypt(sealed, opened, 16));
    EXPECT_EQ(0, std::memcmp(opened, padded, 16));

    // In place, and the empty input.
    u8 buffer[16];
    std::memcpy(buffer, padded, 16);
    ASSERT_EQ(dp.encrypt(buffer, buffer, 16), 16u);
    EXPECT_EQ(0, std::memcmp(buffer, expected, 16));
    u8 untouched = 0x5A;
    EXPECT_EQ(dp.encrypt(message, &untouched, 0), 0u);
    EXPECT_EQ(untouched, 0x5A);
    EXPECT_TRUE(dp.decrypt(message, &untouched, 0));
    EXPECT_EQ(untouched, 0x5A);
}

TEST(KzDataProtection, RefusesEmptyKeyAndTruncatedInput)
{
    const u8 data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    u8 out[16];
    std::memset(out, 0xEE, sizeof(out));

    KzDataProtection dp;
    u32 l = 1, r = 2;
    EXPECT_FALSE(dp.encryptBlock(l, r)) << "not prepared yet";
    EXPECT_EQ(l, 1u);
    EXPECT_EQ(r, 2u);

    for (const char* key : {"", static_cast<const char*>(nullptr)}) {
        dp.setKey(key);
        EXPECT_FALSE(dp.prepareCipher());
        EXPECT_FALSE(dp.isPrepared());
        EXPECT_EQ(dp.encrypt(data, out, 16), 0u);
        EXPECT_FALSE(dp.decrypt(data, out, 16));
    }
    // An earlier good preparation is dropped by a refused one.
    dp.setKey("good key");
    ASSERT_TRUE(dp.prepareCipher());
    dp.setKey("", 0);
    EXPECT_FALSE(dp.prepareCipher());
    EXPECT_EQ(dp.encrypt(data, out, 16), 0u);
    for (u8 b : out) {
        ASSERT_EQ(b, 0xEE);
    }

    // Enciphered data comes in whole blocks: a damaged length is refused and
    // nothing is written.
    dp.setKey("good key");
    ASSERT_TRUE(dp.prepareCipher());
    for (size_t length : {size_t(1), size_t(7), size_t(13), size_t(15)}) {
        EXPECT_FALSE(dp.decrypt(data, out, length)) << length;
    }
    for (u8 b : out) {
        ASSERT_EQ(b, 0xEE);
    }
}

TEST(KzDataProtection, DefaultKeyIsASetting)
{
    const u8 data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    auto sealWith = [&](KzDataProtection& dp) {
        EXPECT_TRUE(dp.prepareCipher());
        std::vector<u8> out(8);
        dp.encrypt(data, out.data(), 8);
        return out;
    };
    auto sealWithKey = [&](const char* key, u32 length) {
        KzDataProtection dp;
        dp.setKey(key, length);
        return sealWith(dp);
    };

    const std::string builtIn = KzDataProtection::defaultKey();
    EXPECT_EQ(builtIn.size(), 20u);
    {
        KzDataProtection dp;
        EXPECT_EQ(sealWith(dp), sealWithKey(builtIn.data(), 20));
    }

    KzDataProtection::setDefaultKey("key from the settings");
    {
        KzDataProtection dp;
        EXPECT_EQ(sealWith(dp), sealWithKey("key from the settings", 21));
        EXPECT_NE(sealWith(dp), sealWithKey(builtIn.data(), 20));
    }

    // Only the first 72 key bytes reach the schedule, so a longer setting is
    // kept to them without changing the cipher.
    const std::string longKey(100, 'k');
    KzDataProtection::setDefaultKey((longKey + "tail").c_str());
    {
        KzDataProtection dp;
        EXPECT_EQ(sealWith(dp), sealWithKey(longKey.data(), 100));
    }

    KzDataProtection::setDefaultKey(nullptr);
    EXPECT_EQ(builtIn, KzDataProtection::defaultKey());
}

TEST(KzDataProtection, DigestMatchesSha1)
{
    struct Case {
        std::string message;
        u32 words[5];
    };
    const Case cases[] = {
        {"abc", {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
        {"", {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
        // The padding boundaries: 55 bytes fit one final block, 56 and 64 need two.
        {std::string(55, 'a'), {0xC1C8BBDC, 0x22796E28, 0xC0E15163, 0xD20899B6, 0x5621D65A}},
        {std::string(56, 'a'), {0xC2DB330F, 0x6083854C, 0x99D4B5BF, 0xB6E8F29F, 0x201BE699}},
        {std::string(63, 'a'), {0x03F09F5B, 0x158A7A8C, 0xDAD920BD, 0xDC29B81C, 0x18A551F5}},
        {std::string(64, 'a'), {0x0098BA82, 0x4B5C1642, 0x7BD7A112, 0x2A5A442A, 0x25EC644D}},
        {std::string(65, 'a'), {0x11655326, 0xC708D703, 0x19BE2610, 0xE8A57D9A, 0x5B959D3B}},
        {std::string(1000000, 'a'), {0x34AA973C, 0xD4C4DAA4, 0xF61EEB2B, 0xDBAD2731, 0x6534016F}},
    };
    KzDataProtection dp;  // the digest needs no key
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        u32 out[5] = {};
        dp.digest(c.message.data(), c.message.size(), out);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(out[i], c.words[i]) << "word " << i;
        }
    }
    // The words are handed out as native 32-bit values.
    u32 out[5];
    dp.digest("abc", 3, out);
    u8 bytes[4];
    std::memcpy(bytes, out, 4);
    const u16 probe = 1;
    const bool little = *reinterpret_cast<const u8*>(&probe) == 1;
    EXPECT_EQ(bytes[0], little ? 0x36 : 0xA9);
}
