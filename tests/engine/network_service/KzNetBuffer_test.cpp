#include "engine/network_service/KzNetBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/network_service/KzNetUniqueId.h"
#include "engine/network_service/KzNetUniqueIdList.h"

namespace {

TEST(KzNetBuffer, WritersAppendBigEndianAndNeverWritePartly) {
    u8 memory[12];
    std::memset(memory, 0xAA, sizeof(memory));
    KzNetBuffer b;
    b.attach(memory, sizeof(memory));
    EXPECT_EQ(memory[11], 0);  // attach zero-fills
    EXPECT_TRUE(b.putU16(0x1234));
    EXPECT_TRUE(b.putU32(0x01020304));
    EXPECT_TRUE(b.putBool(true));
    EXPECT_FALSE(b.putU64(1));  // 7 bytes filled, 5 free: nothing written
    EXPECT_EQ(b.getDataLength(), 7u);
    EXPECT_TRUE(b.putU32(0xA0B0C0D0));  // a smaller item still fits
    EXPECT_FALSE(b.putU16(0));
    EXPECT_TRUE(b.putU8(0x77));
    const u8 expected[] = {0x12, 0x34, 1, 2, 3, 4, 1, 0xA0, 0xB0, 0xC0, 0xD0, 0x77};
    EXPECT_EQ(std::memcmp(memory, expected, sizeof(expected)), 0);

    KzNetBuffer unattached;
    EXPECT_FALSE(unattached.putU8(1));
}

TEST(KzNetBuffer, ReadersConsumeFromTheFrontAndStopAtTheFilledLength) {
    u8 memory[32];
    KzNetBuffer b;
    b.attach(memory, sizeof(memory));
    b.putU64(0x0102030405060708ull);
    b.putU16(0xBEEF);
    b.putU8(2);
    u64 v64 = 0;
    EXPECT_EQ(b.getU64(&v64), 8u);
    EXPECT_EQ(v64, 0x0102030405060708ull);
    u32 v32 = 99;
    EXPECT_EQ(b.getU32(&v32), 0u);  // 3 bytes left: nothing taken
    EXPECT_EQ(v32, 99u);
    EXPECT_EQ(b.getU32OrZero(&v32), 0u);
    EXPECT_EQ(v32, 0u);
    u16 v16 = 0;
    EXPECT_EQ(b.getU16(&v16), 2u);
    EXPECT_EQ(v16, 0xBEEF);
    bool flag = false;
    EXPECT_EQ(b.getBool(&flag), 1u);
    EXPECT_TRUE(flag);  // any non-zero byte
    flag = true;
    EXPECT_EQ(b.getBool(&flag), 0u);
    EXPECT_FALSE(flag);
    EXPECT_EQ(b.getDataLength(), 0u);
}

TEST(KzNetBuffer, BlobsCarryTheirLengthAndAreLeftWhenTheyCannotBeTaken) {
    u8 memory[16];
    KzNetBuffer b;
    b.attach(memory, sizeof(memory));
    EXPECT_FALSE(b.putBlob("0123456789abcdef", 15));  // needs 17
    EXPECT_TRUE(b.putBlob("abc", 3));
    EXPECT_TRUE(b.putBlob(nullptr, 2));  // length grows by 2, zeros
    EXPECT_EQ(b.getDataLength(), 9u);
    char out[4] = {};
    u16 length = 99;
    EXPECT_EQ(b.getBlob(out, 2, &length), 2u);  // does not fit the capacity: only the length goes
    EXPECT_EQ(length, 0);
    EXPECT_EQ(b.getDataLength(), 7u);
    u8 rest[8];
    ASSERT_EQ(b.copyTo(rest, sizeof(rest)), 7);
    EXPECT_EQ(rest[0], 'a');

    // A declared length beyond what remains consumes only the length bytes.
    KzNetBuffer lie;
    u8 raw[4] = {0x00, 0x10, 'x', 'y'};
    lie.attachFilled(raw, sizeof(raw));
    EXPECT_EQ(lie.getBlob(out, sizeof(out), &length), 2u);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(lie.getDataLength(), 2u);
    u8 one[1] = {7};
    lie.attachFilled(one, 1);
    EXPECT_EQ(lie.getBlob(out, sizeof(out), &length), 0u);
    EXPECT_EQ(lie.getDataLength(), 1u);
}

TEST(KzNetBuffer, CopiesAssignsAndComparesOnlyWhatFits) {
    u8 a[8], c[4];
    KzNetBuffer big, small, none;
    big.attach(a, sizeof(a));
    small.attach(c, sizeof(c));
    EXPECT_EQ(big.copyFrom("hello", 5), 5);
    EXPECT_EQ(big.copyFrom("x", 0), 0);  // length unchanged
    EXPECT_EQ(big.getDataLength(), 5u);
    EXPECT_EQ(big.copyFrom("123456789", 9), -1);
    EXPECT_EQ(small.assign(big), -1);
    EXPECT_EQ(none.assign(big), -1);
    char out[5];
    EXPECT_EQ(big.copyTo(out, 4), -1);
    EXPECT_EQ(big.copyTo(out, 5), 5);
    EXPECT_EQ(small.copyTo(out, 5), 0);
    EXPECT_TRUE(small.equals(small));  // two empty buffers
    EXPECT_FALSE(none.equals(none));
    small.copyFrom("hell", 4);
    EXPECT_FALSE(small.equals(big));
    u8 d[8];
    KzNetBuffer other;
    other.attach(d, sizeof(d));
    EXPECT_EQ(other.assign(big), 5);
    EXPECT_TRUE(other.equals(big));
}

TEST(KzNetBuffer, ScrambleRoundTripsAndStaysInsideTheFilledBytes) {
    u8 memory[16];
    KzNetBuffer b;
    b.attach(memory, sizeof(memory));
    b.copyFrom("scramble me", 11);
    b.scramble(0x5A, 2, 1000);  // the count is cut to the filled bytes
    EXPECT_EQ(memory[11], 0);   // past the filled length nothing changed
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory), 2), "sc");
    EXPECT_EQ(memory[2], 'r' ^ 0x5A);
    EXPECT_EQ(memory[3], 'a' ^ memory[2]);
    b.unscramble(0x5A, 2, 1000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory), 11), "scramble me");
    b.scramble(0x11, 50, 4);  // an offset past the end does nothing
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory), 11), "scramble me");

    u8 zeros[4] = {};
    KzNetBuffer z;
    z.attachFilled(zeros, 4);
    z.scramble(0, 0, 4);
    EXPECT_EQ(zeros[3], 0);
}

TEST(KzNetBuffer, Crc16IsCcittFalseOverTheFilledBytes) {
    char text[] = "123456789";
    KzNetBuffer b;
    b.attachFilled(text, 9);
    EXPECT_EQ(b.crc16(9), 0x29B1);
    EXPECT_EQ(b.crc16(500), 0x29B1);  // cut to the filled length
    EXPECT_EQ(b.crc16(0), 0xFFFF);
    KzNetBuffer none;
    EXPECT_EQ(none.crc16(9), 0xFFFF);
}

TEST(KzNetUniqueId, SetGetAndTextByKind) {
    KzNetUniqueId id;
    EXPECT_FALSE(id.isSet());
    EXPECT_EQ(id.getDataLength(), 0u);
    u8 big[61] = {1};
    id.set(15, big, 61);  // too long: nothing
    EXPECT_FALSE(id.isSet());

    id.setStoreId(0x0110000100000005ull);
    EXPECT_EQ(id.getKind(), 15);
    EXPECT_EQ(id.getDataLength(), 64u);
    EXPECT_EQ(id.getStoreId(), 0x0110000100000005ull);
    char text[64];
    id.toText(text, sizeof(text));
    EXPECT_STREQ(text, "0500000001001001");  // the stored (least significant first) bytes
    id.toText(text, 5);
    EXPECT_STREQ(text, "0500");

    const u8 guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    KzNetUniqueId g;
    g.set(KzNetUniqueId::KIND_GUID, guid, 16);
    EXPECT_EQ(g.getData()[4], 8);    // bytes 0-7 reversed
    EXPECT_EQ(g.getData()[12], 12);  // then 8-11 reversed
    EXPECT_EQ(g.getData()[16], 16);  // then 12-15 reversed
    u8 back[16];
    g.get(back, 16);
    EXPECT_EQ(std::memcmp(back, guid, 16), 0);
    g.toText(text, sizeof(text));
    EXPECT_STREQ(text, "08070605040302010C0B0A09100F0E0D");
    g.set(KzNetUniqueId::KIND_GUID, guid, 8);  // not 16 bytes: kind only
    EXPECT_EQ(g.getKind(), 5);
    EXPECT_EQ(g.getData()[4], 0);

    KzNetUniqueId t;
    t.set(KzNetUniqueId::KIND_TEXT, "a-very-long-name-here", 21);
    t.toText(text, sizeof(text));
    EXPECT_STREQ(text, "a-very-long-name");
}

TEST(KzNetUniqueId, EqualityFollowsTheKindsRules) {
    auto guid = [](u32 w0, u32 w1, u32 w2, u32 w3) {
        u32 words[4] = {w0, w1, w2, w3};
        KzNetUniqueId id;
        id.set(KzNetUniqueId::KIND_GUID, words, 16);
        return id;
    };
    struct Case {
        const char* what;
        KzNetUniqueId a, b;
        bool equal;
    };
    KzNetUniqueId s1, s2, s3, h1, empty1, empty2, t1, t2;
    s1.setStoreId(42);
    s2.setStoreId(42);
    s3.setStoreId(43);
    h1.setBigEndian64(KzNetUniqueId::KIND_HOST, 42);
    t1.set(KzNetUniqueId::KIND_TEXT, "same", 4);
    t2.set(KzNetUniqueId::KIND_TEXT, "same", 4);
    const Case cases[] = {
        {"same store id", s1, s2, true},
        {"other store id", s1, s3, false},
        {"other kind", s1, h1, false},
        {"empty ids", empty1, empty2, false},
        {"text ids", t1, t2, false},
        {"third words equal, non-zero", guid(1, 2, 7, 3), guid(9, 9, 7, 9), true},
        {"third words zero, first two equal", guid(1, 2, 0, 3), guid(1, 2, 0, 4), true},
        {"all zero", guid(0, 0, 0, 0), guid(0, 0, 0, 0), false},
        {"fourth words equal", guid(1, 2, 3, 5), guid(6, 7, 8, 5), true},
        {"nothing shared", guid(1, 2, 3, 4), guid(5, 6, 7, 8), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.equals(c.b), c.equal) << c.what;
}

TEST(KzNetUniqueIdList, KeepsUpTo250DistinctIds) {
    auto* list = new KzNetUniqueIdList();
    for (u64 i = 1; i <= 260; ++i) {
        KzNetUniqueId id;
        id.setStoreId(i);
        list->add(id);
        list->add(id);  // already there: nothing
    }
    EXPECT_EQ(list->getCount(), 250);
    KzNetUniqueId last, beyond;
    last.setStoreId(250);
    beyond.setStoreId(251);
    EXPECT_TRUE(list->contains(last));
    EXPECT_FALSE(list->contains(beyond));
    auto* out = new KzNetUniqueId[3];
    EXPECT_EQ(list->copyOut(out, 3), 3);
    EXPECT_EQ(out[2].getStoreId(), 3u);
    list->clear();
    EXPECT_EQ(list->getCount(), 0);
    EXPECT_FALSE(list->contains(last));
    delete[] out;
    delete list;
}

}  // namespace
