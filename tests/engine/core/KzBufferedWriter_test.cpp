#include "engine/core/KzBufferedWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"

namespace {

constexpr u32 RW_GROW = KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW;

// A growing memory stream that also records the size of every write.
class RecordingStream : public KzMemoryStream {
public:
    RecordingStream() : KzMemoryStream(64u, RW_GROW, nullptr) {}
    u32 write(const void* buffer, u32 size) override {
        writes.push_back(size);
        return KzMemoryStream::write(buffer, size);
    }
    std::vector<u8> bytes() { return std::vector<u8>(getBuffer(), getBuffer() + tell()); }
    std::vector<u32> writes;
};

u32 wordAt(KzMemoryStream& s, u32 at) {
    u32 v;
    std::memcpy(&v, s.getBuffer() + at, 4);
    return v;
}

}  // namespace

TEST(KzBufferedWriter, FlushesOnlyWhenAValueDoesNotFit) {
    RecordingStream s;
    {
        KzBufferedWriter w(s, 16);
        w.writeU64(1);
        w.writeU64(2);
        EXPECT_TRUE(s.writes.empty());
        w.writeU16(3);
        EXPECT_EQ(s.writes, (std::vector<u32>{16}));
        EXPECT_EQ(w.tell(), 18u);
        EXPECT_EQ(w.getSize(), s.getSize());
    }
    EXPECT_EQ(s.writes, (std::vector<u32>{16, 2}));  // the destructor writes the rest

    // A block as large as the buffer bypasses it.
    RecordingStream big;
    {
        KzBufferedWriter w(big, 16);
        w.writeU8(7);
        u8 block[16] = {};
        EXPECT_EQ(w.write(block, 16), 16u);
        EXPECT_EQ(big.writes, (std::vector<u32>{1, 16}));
    }
}

TEST(KzBufferedWriter, ByteOrderOfBothWriters) {
    RecordingStream le, be;
    {
        KzBufferedWriter w(le, 64);
        KzBufferedWriterSwap sw(be, 64);
        for (KzBufferedWriter* x : {&w, static_cast<KzBufferedWriter*>(&sw)}) {
            x->writeU32(0x01020304);
            x->writeU16(0x0506);
            x->writeU64(0x0708090A0B0C0D0Eull);
            x->writeF32(1.0f);  // 0x3F800000
        }
    }
    EXPECT_EQ(le.bytes(), (std::vector<u8>{4, 3, 2, 1, 6, 5, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 9, 8, 7, 0, 0, 0x80, 0x3F}));
    EXPECT_EQ(be.bytes(), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x3F, 0x80, 0, 0}));
}

TEST(KzBufferedWriter, RecordsByFormat) {
    // Two records of the layout B W D Q {..}, laid end to end (19 bytes each).
    u8 recs[38];
    const u16 w0 = 0x0203;
    const u32 d0 = 0x04050607, bits0 = 18, bits1 = 0x80000001;
    const u64 q0 = 0x08090A0B0C0D0E0Full;
    recs[0] = 1;
    std::memcpy(recs + 1, &w0, 2);
    std::memcpy(recs + 3, &d0, 4);
    std::memcpy(recs + 7, &q0, 8);
    std::memcpy(recs + 15, &bits0, 4);
    std::memcpy(recs + 19, recs, 19);
    recs[19] = 0x10;
    std::memcpy(recs + 34, &bits1, 4);
    RecordingStream le, be;
    {
        KzBufferedWriter w(le, 64);
        w.writeFormat(recs, "BxWDQ{4,28}", 2);  // 'x' writes nothing and moves nothing
        KzBufferedWriterSwap sw(be, 64);
        sw.writeFormat(recs + 15, "{4,28}", 1);
        sw.writeFormat(recs + 34, "{8,8,16}", 1);
        sw.writeFormat(recs, "bWd", 1);
    }
    // The little-endian writer copies the records, bit-field words unchanged.
    EXPECT_EQ(le.bytes(), std::vector<u8>(recs, recs + 38));
    // Swapped: the 4-bit field (2) goes to the top, the 28-bit field (1) to
    // the bottom; 0x80000001 as {8,8,16} becomes 0x01008000.
    EXPECT_EQ(be.bytes(), (std::vector<u8>{0x20, 0x00, 0x00, 0x01, 0x01, 0x00, 0x80, 0x00, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(KzBufferedWriter, PointerFieldsInRecordsBecomeOffsets) {
    struct Node {
        u32 id;
        const void* next;  // padded to the pointer's alignment
    };
    int target = 0;
    const Node nodes[2] = {{1, &target}, {2, nullptr}};
    KzMemoryStream s(64u, RW_GROW, nullptr);
    {
        KzBufferedWriter w(s, 64, 8);
        w.writeU32(0xAAAAAAAA);
        EXPECT_TRUE(w.registPointerTarget(&target));  // at 4
        w.writeFormat(nodes, "DL", 2);
    }
    ASSERT_EQ(s.tell(), 4 + 4 * 4u);
    EXPECT_EQ(wordAt(s, 4), 1u);
    EXPECT_EQ(wordAt(s, 8), 4u);  // where the target was registered
    EXPECT_EQ(wordAt(s, 12), 2u);
    EXPECT_EQ(wordAt(s, 16), 0u);
}

TEST(KzBufferedWriter, ForwardReferencesArePatchedInTheBufferOrInTheStream) {
    int a = 0, b = 0;
    KzMemoryStream s(64u, RW_GROW, nullptr);
    {
        KzBufferedWriter w(s, 16, 16);
        w.writeU32(0x11111111);
        EXPECT_TRUE(w.writePointer(&a));  // placeholder at 4, still buffered
        EXPECT_TRUE(w.writePointer(&b));  // placeholder at 8
        for (int i = 0; i < 47; ++i) w.writeU32(0x22222222);
        EXPECT_GE(s.tell(), 12u);  // both placeholders have reached the stream
        w.align(8);
        EXPECT_EQ(w.tell(), 200u);
        EXPECT_TRUE(w.registPointerTarget(&a));
        EXPECT_FALSE(w.registPointerTarget(&a));  // registered already
        EXPECT_EQ(w.tell(), 200u);
        w.writeU32(0x33333333);
        EXPECT_TRUE(w.writePointer(&a));  // known now: its offset
        const u32 bAt = w.tell();
        EXPECT_TRUE(w.registPointerTarget(&b));  // placeholder 8 is in the stream: seek and patch
        EXPECT_EQ(w.tell(), bAt);
        w.writeU32(0x44444444);
        EXPECT_EQ(w.getPointerCount(), 2u);
        // null writes 0 and takes no table entry.
        EXPECT_TRUE(w.writePointer(nullptr));
        EXPECT_TRUE(w.writePointer(nullptr));
        EXPECT_FALSE(w.registPointerTarget(nullptr));
        EXPECT_EQ(w.getPointerCount(), 2u);
    }
    EXPECT_EQ(wordAt(s, 4), 200u);
    EXPECT_EQ(wordAt(s, 8), 208u);
    EXPECT_EQ(wordAt(s, 204), 200u);
    EXPECT_EQ(wordAt(s, 208), 0x44444444u);
    EXPECT_EQ(wordAt(s, 212), 0u);
    EXPECT_EQ(s.tell(), 220u);

    // The same in the swap writer: the patched words are big-endian.
    KzMemoryStream be(64u, RW_GROW, nullptr);
    {
        KzBufferedWriterSwap w(be, 64, 4);
        w.writePointer(&a);
        w.writeU32(0);
        EXPECT_TRUE(w.registPointerTarget(&a));
    }
    EXPECT_EQ(std::vector<u8>(be.getBuffer(), be.getBuffer() + 4), (std::vector<u8>{0, 0, 0, 8}));
}

TEST(KzBufferedWriter, FullPointerTableIsRefused) {
    int objs[4] = {};
    KzMemoryStream s(64u, RW_GROW, nullptr);
    KzBufferedWriter w(s, 64, 2);
    EXPECT_TRUE(w.writePointer(&objs[0]));
    EXPECT_TRUE(w.registPointerTarget(&objs[1]));
    EXPECT_FALSE(w.writePointer(&objs[2]));  // no room: placeholder written, not recorded
    EXPECT_FALSE(w.registPointerTarget(&objs[3]));
    EXPECT_EQ(w.getPointerCount(), 2u);
    EXPECT_EQ(w.tell(), 8u);
    EXPECT_TRUE(w.registPointerTarget(&objs[0]));  // patching needs no room
}

TEST(KzBufferedWriter, ScopesKeepTheirOwnEntriesAndRefuseDeepNesting) {
    int inner = 0, outer = 0;
    KzMemoryStream s(64u, RW_GROW, nullptr);
    {
        KzBufferedWriter w(s, 64, 8);
        EXPECT_TRUE(w.registPointerTarget(&outer));  // at 0
        w.writeU32(0);
        EXPECT_EQ(w.pushScope(), 4u);
        w.writePointer(&outer);  // unknown in this scope: a placeholder at 4
        w.writeU32(0);
        EXPECT_TRUE(w.registPointerTarget(&outer));  // at 8, stored relative to base 4
        EXPECT_TRUE(w.registPointerTarget(&inner));
        w.popScope();
        w.writePointer(&outer);  // the outer scope's entry: 0
        EXPECT_EQ(w.getScopeDepth(), 0u);

        for (u32 i = 0; i < KzBufferedWriter::MAX_SCOPE_DEPTH; ++i) EXPECT_NE(w.pushScope(), KzBufferedWriter::NO_SCOPE);
        EXPECT_EQ(w.pushScope(), KzBufferedWriter::NO_SCOPE);
        EXPECT_EQ(w.pushScope(), KzBufferedWriter::NO_SCOPE);
        EXPECT_EQ(w.getScopeDepth(), KzBufferedWriter::MAX_SCOPE_DEPTH);
        w.popScope();  // the refused ones pop first
        w.popScope();
        EXPECT_EQ(w.getScopeDepth(), KzBufferedWriter::MAX_SCOPE_DEPTH);
        for (u32 i = 0; i < KzBufferedWriter::MAX_SCOPE_DEPTH + 3; ++i) w.popScope();
        EXPECT_EQ(w.getScopeDepth(), 0u);
    }
    EXPECT_EQ(wordAt(s, 4), 8u);  // relative to the scope's base
    EXPECT_EQ(wordAt(s, 12), 0u);
}

TEST(KzBufferedWriter, OverflowOfAFixedStreamStaysVisible) {
    u8 buffer[32];
    KzMemoryStream s(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    {
        KzBufferedWriter w(s, 16);
        for (int i = 0; i < 12; ++i) w.writeU32(static_cast<u32>(i));
        EXPECT_TRUE(w.patchU32(0, 99));
        EXPECT_FALSE(w.patchU32(w.tell() - s.tell() - 2, 99));  // runs past the held bytes
    }
    EXPECT_TRUE(s.isOverflow());
    EXPECT_EQ(s.tell(), 32u);
}
