#include "engine/core/KzStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzDTI.h"
#include "tests/engine/core/BudgetAllocator.h"

namespace {

// A stream that cannot seek and records the size of every read.
class CountingReader : public KzStream {
public:
    bool isReadable() override { return true; }
    u32 read(void*, u32 size) override {
        reads.push_back(size);
        return size;
    }
    std::vector<u32> reads;
};

std::vector<u8> streamPattern(u32 n) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 7 + 3);
    return v;
}

}  // namespace

TEST(KzMemoryStream, ReadStopsAtTheEndOfData) {
    std::vector<u8> data = streamPattern(10);
    KzMemoryStream s(data.data(), 10, KzMemoryStream::MODE_READ);
    u8 out[16] = {};
    EXPECT_EQ(s.read(out, 16), 10u);
    EXPECT_EQ(std::memcmp(out, data.data(), 10), 0);
    EXPECT_EQ(s.read(out, 16), 0u);
    EXPECT_EQ(s.read(out, 1), 0u);

    KzMemoryStream empty(nullptr, 0, KzMemoryStream::MODE_READ);
    EXPECT_FALSE(empty.isReadable());
    EXPECT_FALSE(empty.isWritable());
    EXPECT_EQ(empty.read(out, 4), 0u);
    EXPECT_EQ(empty.write(out, 4), 0u);
}

TEST(KzMemoryStream, FixedBufferRefusesAWriteThatDoesNotFit) {
    u8 buffer[8];
    std::memset(buffer, 0xEE, sizeof(buffer));
    // The grow bit is dropped for a caller's buffer.
    KzMemoryStream s(buffer, 8, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW);
    const u8 six[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(s.write(six, 6), 6u);
    EXPECT_FALSE(s.isOverflow());
    EXPECT_EQ(s.write(six, 4), 0u);
    EXPECT_TRUE(s.isOverflow());
    EXPECT_EQ(s.tell(), 6u);
    EXPECT_EQ(buffer[6], 0xEE);  // all or nothing
    // A later write that fits is accepted, and the flag stays.
    EXPECT_EQ(s.write(six, 2), 2u);
    EXPECT_TRUE(s.isOverflow());
    EXPECT_EQ(s.getBuffer(), buffer);
    EXPECT_FALSE(s.isReadable());  // write-only
}

TEST(KzMemoryStream, OwningStreamDoublesAndKeepsEveryByte) {
    BudgetAllocator heap(1u << 20);
    {
        KzMemoryStream s(4096, KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW,
                         &heap);
        const std::vector<u8> head = streamPattern(100);
        const std::vector<u8> body = streamPattern(5000);
        EXPECT_EQ(s.write(head.data(), 100), 100u);
        EXPECT_EQ(s.write(body.data(), 5000), 5000u);
        EXPECT_EQ(s.getSize(), 8192u);
        EXPECT_EQ(s.tell(), 5100u);
        EXPECT_EQ(std::memcmp(s.getBuffer(), head.data(), 100), 0);
        EXPECT_EQ(std::memcmp(s.getBuffer() + 100, body.data(), 5000), 0);
        EXPECT_EQ(heap.requests, (std::vector<size_t>{4096, 8192}));
        EXPECT_EQ(heap.live, 1);

        // reserve keeps the data behind the position too.
        s.seek(0, KzStream::FROM_BEGIN);
        s.reserve(10000);
        EXPECT_EQ(s.getSize(), 10000u);
        EXPECT_EQ(std::memcmp(s.getBuffer() + 100, body.data(), 5000), 0);

        s.close();
        EXPECT_EQ(heap.live, 0);
        EXPECT_FALSE(s.isWritable());
        EXPECT_EQ(s.write(body.data(), 1), 0u);
    }
    EXPECT_EQ(heap.live, 0);
}

TEST(KzMemoryStream, ZeroSizedOwningStreamGrowsOnFirstWrite) {
    BudgetAllocator heap(1u << 20);
    KzMemoryStream s(0u, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, &heap);
    EXPECT_TRUE(s.isWritable());
    const std::vector<u8> data = streamPattern(300);
    EXPECT_EQ(s.write(data.data(), 300), 300u);
    EXPECT_EQ(s.getSize(), 512u);
    EXPECT_EQ(std::memcmp(s.getBuffer(), data.data(), 300), 0);
    EXPECT_FALSE(s.isOverflow());
}

TEST(KzMemoryStream, GrowthThatCannotBeHadIsAnOverflow) {
    BudgetAllocator heap(4096 + 8192);
    KzMemoryStream s(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, &heap);
    const std::vector<u8> data = streamPattern(9000);
    EXPECT_EQ(s.write(data.data(), 5000), 5000u);  // 8,192 fits the budget
    EXPECT_EQ(s.write(data.data(), 4000), 0u);     // 16,384 does not
    EXPECT_TRUE(s.isOverflow());
    EXPECT_EQ(s.tell(), 5000u);
    EXPECT_EQ(s.getSize(), 8192u);
    EXPECT_EQ(std::memcmp(s.getBuffer(), data.data(), 5000), 0);
}

TEST(KzMemoryStream, SeekKeepsThePositionInsideTheData) {
    std::vector<u8> data = streamPattern(10);
    struct Case {
        u32 start;
        s32 offset;
        u32 origin;
        u32 expected;
    };
    const Case cases[] = {
        {0, 3, KzStream::FROM_END, 7},      {0, 20, KzStream::FROM_END, 0},
        {0, -3, KzStream::FROM_END, 10},    {0, 20, KzStream::FROM_BEGIN, 10},
        {0, -1, KzStream::FROM_BEGIN, 10},  {4, 6, KzStream::FROM_BEGIN, 6},
        {2, -5, KzStream::FROM_CURRENT, 10}, {5, -2, KzStream::FROM_CURRENT, 3},
        {5, 5, KzStream::FROM_CURRENT, 10},  {5, 6, KzStream::FROM_CURRENT, 10},
    };
    for (const Case& c : cases) {
        KzMemoryStream s(data.data(), 10, KzMemoryStream::MODE_READ);
        s.seek(static_cast<s32>(c.start), KzStream::FROM_BEGIN);
        EXPECT_EQ(s.seek(c.offset, c.origin), c.expected) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(s.tell(), c.expected);
    }
    KzMemoryStream s(data.data(), 10, KzMemoryStream::MODE_READ);
    s.seek(4, KzStream::FROM_BEGIN);
    EXPECT_EQ(s.seek(1, 3), 0u);  // unknown origin: 0, position kept
    EXPECT_EQ(s.tell(), 4u);

    // skip of a seekable stream seeks; nothing for a count <= 0.
    s.skip(3);
    EXPECT_EQ(s.tell(), 7u);
    s.skip(-2);
    EXPECT_EQ(s.tell(), 7u);
}

TEST(KzStream, SkipReadsInKilobyteStepsWhenItCannotSeek) {
    CountingReader s;
    s.skip(2500);
    EXPECT_EQ(s.reads, (std::vector<u32>{1024, 1024, 452}));
    s.reads.clear();
    s.skip(0);
    EXPECT_TRUE(s.reads.empty());
}

TEST(KzStream, BaseAndPlaceholdersAnswerNothing) {
    KzStream base;
    u8 b[4];
    EXPECT_FALSE(base.isReadable() || base.isWritable() || base.isSeekable() || base.isAsync() || base.isBusy());
    EXPECT_EQ(base.read(b, 4) + base.write(b, 4) + base.readAsync(b, 4) + base.getSize() + base.tell(), 0u);
    EXPECT_EQ(base.seek(1, 0), 0u);
    EXPECT_TRUE(base.isAvailable());

    // Every stream class can be created by name.
    for (const char* name : {"KzStream", "KzMemoryStream"}) {
        KzDTI* dti = KzDTI::find(name);
        ASSERT_NE(dti, nullptr) << name;
        KzObject* o = dti->newInstance();
        ASSERT_NE(o, nullptr) << name;
        EXPECT_TRUE(o->isKindOf(KzStream::DTI));
        KzStream* s = static_cast<KzStream*>(o);
        EXPECT_FALSE(s->isReadable());
        EXPECT_FALSE(s->isWritable());
        delete o;
    }
}
