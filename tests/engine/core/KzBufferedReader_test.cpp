#include "engine/core/KzBufferedReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"

namespace {

std::vector<u8> pattern(u32 n) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 13 + 1);
    return v;
}

}  // namespace

TEST(KzBufferedReader, TypedReadAtTheEndConsumesNothing) {
    const u8 bytes[3] = {0x34, 0x12, 0x99};
    KzMemoryStream s(const_cast<u8*>(bytes), 3, KzMemoryStream::MODE_READ);
    KzBufferedReader r(s, 4096);
    EXPECT_EQ(r.readU16(), 0x1234);
    EXPECT_EQ(r.readU32(), 0u);  // only one byte left
    EXPECT_EQ(r.tell(), 2u);
    f32 v[3] = {1, 2, 3};
    r.readVector3(v);
    EXPECT_EQ(v[0] + v[1] + v[2], 0.0f);
    u8 one = 0;
    EXPECT_EQ(r.read(&one, 1), 1u);
    EXPECT_EQ(one, 0x99);
    EXPECT_EQ(r.readU8(), 0u);
    EXPECT_EQ(r.read(&one, 1), 0u);
}

TEST(KzBufferedReader, ValuesRoundTripThroughTheWriterLittleEndian) {
    KzMemoryStream s(64u, KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW,
                     nullptr);
    {
        KzBufferedWriter w(s, 16);
        w.writeU8(0xAB);
        w.writeU16(0xBEEF);
        w.writeS16(-2);
        w.writeU32(0x01020304);
        w.writeS32(-5);
        w.writeU64(0x1122334455667788ull);
        w.writeS64(-7);
        w.writeF32(1.5f);
        w.writeF64(-0.25);
        const f32 v3[3] = {1, 2, 3};
        const f32 v4[4] = {4, 5, 6, 7};
        w.writeVector3(v3);
        w.writeVector4(v4);
        w.writeString("name");
    }
    const u32 length = s.tell();
    EXPECT_EQ(length, 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 12 + 16 + 5u);
    EXPECT_EQ(s.getBuffer()[5], 0x04);  // the u32 starts low byte first
    s.seek(0, KzStream::FROM_BEGIN);
    KzBufferedReader r(s, 16);  // small buffer: values straddle refills
    EXPECT_EQ(r.readU8(), 0xAB);
    EXPECT_EQ(r.readU16(), 0xBEEF);
    EXPECT_EQ(r.readS16(), -2);
    EXPECT_EQ(r.readU32(), 0x01020304u);
    EXPECT_EQ(r.readS32(), -5);
    EXPECT_EQ(r.readU64(), 0x1122334455667788ull);
    EXPECT_EQ(r.readS64(), -7);
    EXPECT_EQ(r.readF32(), 1.5f);
    EXPECT_EQ(r.readF64(), -0.25);
    struct V {
        f32 x, y, z, w;
    } v3{}, v4{};
    r.readVector3(v3);
    r.readVector4(v4);
    EXPECT_EQ(v3.x + v3.y * 10 + v3.z * 100, 321.0f);
    EXPECT_EQ(v4.x + v4.y * 10 + v4.z * 100 + v4.w * 1000, 7654.0f);
    char text[8];
    EXPECT_EQ(r.readString(text, sizeof(text)), 4u);
    EXPECT_STREQ(text, "name");
    EXPECT_EQ(r.tell(), length);
}

TEST(KzBufferedReader, DestructionGivesReadAheadBackToTheStream) {
    std::vector<u8> data = pattern(5000);
    KzMemoryStream s(data.data(), 5000, KzMemoryStream::MODE_READ);
    {
        KzBufferedReader r(s, 4096);
        EXPECT_EQ(r.readU16(), static_cast<u16>(data[0] | data[1] << 8));
        u8 eight[8];
        EXPECT_EQ(r.read(eight, 8), 8u);
        EXPECT_EQ(s.tell(), 4096u);
        EXPECT_EQ(r.tell(), 10u);
    }
    EXPECT_EQ(s.tell(), 10u);
}

TEST(KzBufferedReader, ReadStringCutsButConsumesTheWholeText) {
    const std::string text = "abcdefghijklmnopqrst";  // 20 characters
    std::string data = text + '\0' + "next";
    KzMemoryStream s(data.data(), static_cast<u32>(data.size() + 1), KzMemoryStream::MODE_READ);
    KzBufferedReader r(s, 4096);
    char out[8];
    EXPECT_EQ(r.readString(out, sizeof(out)), 7u);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(r.tell(), 21u);
    EXPECT_EQ(r.readString(out, sizeof(out)), 4u);
    EXPECT_STREQ(out, "next");
    // At the end of the data the text is empty and still terminated.
    out[0] = 'x';
    EXPECT_EQ(r.readString(out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
}

TEST(KzBufferedReader, SeekSkipAndAlignWorkOnTheLogicalPosition) {
    std::vector<u8> data = pattern(300);
    KzMemoryStream s(data.data(), 300, KzMemoryStream::MODE_READ);
    KzBufferedReader r(s, 64);
    r.skip(100);
    EXPECT_EQ(r.tell(), 100u);
    EXPECT_EQ(r.seek(5, KzStream::FROM_CURRENT), 105u);
    EXPECT_EQ(s.tell(), 105u);
    EXPECT_EQ(r.tell(), 105u);  // the buffer was emptied
    EXPECT_EQ(r.readU8(), data[105]);
    r.align(16);
    EXPECT_EQ(r.tell(), 112u);
    EXPECT_EQ(r.readU8(), data[112]);
    r.align(16);
    EXPECT_EQ(r.tell(), 128u);
    r.seek(2, KzStream::FROM_END);
    EXPECT_EQ(r.tell(), 298u);
    r.skip(50);  // stops at the end
    EXPECT_EQ(r.tell(), 300u);
    r.align(64);  // nothing left to skip: returns
    EXPECT_EQ(r.tell(), 300u);
}

TEST(KzBufferedReader, LargeReadsMixBufferAndStream) {
    std::vector<u8> data = pattern(1000);
    KzMemoryStream s(data.data(), 1000, KzMemoryStream::MODE_READ);
    KzBufferedReader r(s, 64);
    EXPECT_EQ(r.readU32(), static_cast<u32>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24));
    std::vector<u8> out(1000, 0);
    EXPECT_EQ(r.read(out.data(), 200), 200u);  // 60 buffered, 140 straight from the stream
    EXPECT_EQ(std::memcmp(out.data(), data.data() + 4, 200), 0);
    EXPECT_EQ(r.readU8(), data[204]);
    // Past the end: only what is there is delivered, and nothing beyond is written.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(r.read(out.data(), 1000), 795u);
    EXPECT_EQ(std::memcmp(out.data(), data.data() + 205, 795), 0);
    EXPECT_EQ(out[795], 0xEE);
    EXPECT_EQ(r.tell(), 1000u);
}
