#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/network_service/KzNetBase64.h"
#include "engine/network_service/KzNetBlowfish.h"
#include "engine/network_service/KzNetByteOrder.h"

namespace {

TEST(KzNetByteOrder, SwapsReverseTheBytes) {
    EXPECT_EQ(swap16(0x1234), 0x3412);
    EXPECT_EQ(swap32(0x01020304u), 0x04030201u);
    EXPECT_EQ(swap64(0x01020304u, 0x05060708u), 0x0403020108070605ull);
}

std::string encode(const std::string& in) {
    const s32 n = base64Encode(in.data(), static_cast<u32>(in.size()), nullptr, 0);
    std::string out(static_cast<size_t>(n), '?');
    EXPECT_EQ(base64Encode(in.data(), static_cast<u32>(in.size()), out.data(), static_cast<u32>(out.size())), n);
    return out;
}

TEST(KzNetBase64, EncodesAsTheStandardWithPadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto& [plain, coded] : cases) EXPECT_EQ(encode(plain), coded) << plain;
    const u8 high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(encode(std::string(reinterpret_cast<const char*>(high), 3)), "+/+/");
    EXPECT_EQ(base64Encode(nullptr, 3, nullptr, 0), -1);
    EXPECT_EQ(base64Encode("abc", 0, nullptr, 0), -1);
    char small[3] = {'?', '?', '?'};
    EXPECT_EQ(base64Encode("foo", 3, small, 2), 4);  // only what fits is stored
    EXPECT_EQ(std::string(small, 3), "Zm?");
}

TEST(KzNetBase64, DecodesGroupsAndRefusesForeignCharacters) {
    struct Case {
        const char* text;
        s32 count;
        const char* bytes;
    };
    const Case cases[] = {
        {"Zg==", 1, "f"}, {"Zm8=", 2, "fo"}, {"Zm9v", 3, "foo"}, {"Zm9vYmFy", 6, "foobar"},
        {"Zg", 1, "f"},      // missing positions read as zero
        {"Zm9vY", 3, "foo"},  // a lone sextet gives no byte
        {"Zm 9v", -1, ""},  {"Zm9v\n", -1, ""}, {"Zm*v", -1, ""},
    };
    for (const Case& c : cases) {
        u8 out[16] = {};
        const s32 n = base64Decode(c.text, static_cast<u32>(std::strlen(c.text)), out, sizeof(out));
        EXPECT_EQ(n, c.count) << c.text;
        if (n > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.bytes) << c.text;
        }
    }
    EXPECT_EQ(base64Decode("Zm9v", 4, nullptr, 0), 3);  // counts without storing
    u8 two[2] = {};
    EXPECT_EQ(base64Decode("Zm9v", 4, two, 2), 3);
    EXPECT_EQ(two[1], 'o');
    EXPECT_EQ(base64Decode(nullptr, 4, two, 2), -1);
    EXPECT_EQ(base64Decode("Zm9v", 0, two, 2), -1);
}

std::string hex(const u8* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), "%02X", p[i]);
        s += b;
    }
    return s;
}

TEST(KzNetBlowfish, ReproducesThePublishedVectors) {
    struct Case {
        u8 key[8];
        u8 plain[8];
        const char* cipher;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, "4EF997456198DD78"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "51866FD5B85ECB8A"},
        {{0x30, 0, 0, 0, 0, 0, 0, 0}, {0x10, 0, 0, 0, 0, 0, 0, 1}, "7D856F9A613063F2"},
    };
    for (const Case& c : cases) {
        KzNetBlowfish cipher(c.key, 8);
        u8 block[8];
        ASSERT_EQ(cipher.encrypt(c.plain, block, 8, sizeof(block)), 8);
        EXPECT_EQ(hex(block, 8), c.cipher);
        ASSERT_EQ(cipher.decrypt(block, block, 8), 0);
        EXPECT_EQ(std::memcmp(block, c.plain, 8), 0);
    }
}

TEST(KzNetBlowfish, PadsTheLastBlockAndRefusesWhatDoesNotFit) {
    const char key[] = "0123456789ABCDEF";
    KzNetBlowfish cipher(nullptr, 0);
    u8 body[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(cipher.encrypt(body, body, 9, sizeof(body)), -1);  // no key yet
    cipher.setKey(key, 16);
    EXPECT_EQ(KzNetBlowfish::paddedSize(9), 16u);
    EXPECT_EQ(KzNetBlowfish::paddedSize(16), 16u);
    EXPECT_EQ(cipher.encrypt(body, body, 9, 15), -1);  // the padded length does not fit
    EXPECT_EQ(body[9], 0xEE);
    ASSERT_EQ(cipher.encrypt(body, body, 9, sizeof(body)), 16);

    // The ninth byte is enciphered followed by seven zero bytes.
    u8 expectedTail[8] = {9, 0, 0, 0, 0, 0, 0, 0};
    u8 copied[16];
    KzNetBlowfish again(key, 16);
    again.encrypt(expectedTail, copied, 8, 8);
    EXPECT_EQ(std::memcmp(body + 8, copied, 8), 0);

    EXPECT_EQ(cipher.decrypt(body, body, 12), -1);  // not whole blocks
    EXPECT_EQ(cipher.decrypt(body, body, 0), 0);
    ASSERT_EQ(cipher.decrypt(body, body, 16), 0);
    const u8 plain[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(body, plain, 16), 0);

    // A null key leaves the schedule in force.
    u8 first[8] = {}, second[8] = {};
    cipher.encrypt(plain, first, 8, 8);
    cipher.setKey(nullptr, 8);
    cipher.setKey(key, 0);
    cipher.encrypt(plain, second, 8, 8);
    EXPECT_EQ(std::memcmp(first, second, 8), 0);

    cipher.release();
    EXPECT_EQ(cipher.encrypt(plain, first, 8, 8), -1);
    EXPECT_EQ(cipher.decrypt(first, first, 8), -1);
    cipher.setKey(key, 16);  // released: the tables are gone
    EXPECT_FALSE(cipher.hasKey());
}

}  // namespace
