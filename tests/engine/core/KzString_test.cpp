#include "engine/core/KzString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "tests/support/Wait.h"

namespace {
// Counts what passes through it and hands the work to the default allocator.
class CountingAllocator : public KzAllocator {
public:
    void* allocate(size_t size, u32 align, u32 d0, u32 d1) override {
        ++allocs;
        lastSize = size;
        lastAlign = align;
        return getDefaultAllocator()->allocate(size, align, d0, d1);
    }
    void free(void* block) override {
        if (block) ++frees;
        getDefaultAllocator()->free(block);
    }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }

    int allocs = 0, frees = 0;
    size_t lastSize = 0;
    u32 lastAlign = 0;
};

// Routes the string allocator (and the TEMPORARY entry) through counters.
class KzStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedString = getStringAllocator();
        savedTemp = getAllocator(KzMemoryAllocator::TEMPORARY);
        setStringAllocator(&strings);
        setAllocator(KzMemoryAllocator::TEMPORARY, &temp);
    }
    void TearDown() override {
        setStringAllocator(savedString);
        setAllocator(KzMemoryAllocator::TEMPORARY, savedTemp);
        EXPECT_EQ(strings.allocs, strings.frees) << "text blocks leaked or freed twice";
        EXPECT_EQ(temp.allocs, temp.frees);
    }
    static s32 count(const KzString& s) { return s.getBlock()->refCount.load(); }

    CountingAllocator strings, temp;
    KzAllocator* savedString = nullptr;
    KzAllocator* savedTemp = nullptr;
};
}  // namespace

TEST_F(KzStringTest, EmptyTextMakesNoBlock) {
    KzString a, b("x"), c(nullptr);
    a.set("");
    b = "";
    for (const KzString* s : {&a, &b, &c}) {
        EXPECT_EQ(s->getBlock(), nullptr);
        EXPECT_STREQ(s->c_str(), "");
        EXPECT_EQ(s->length(), 0u);
    }
    EXPECT_EQ(strings.allocs, 1);  // only "x"
}

TEST_F(KzStringTest, BlocksComeFromTheStringAllocator) {
    KzString s("hello");
    EXPECT_EQ(strings.allocs, 1);
    EXPECT_EQ(strings.lastSize, 5u + 12u);
    EXPECT_EQ(strings.lastAlign, 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.getBlock()) % 16, 0u);
    EXPECT_EQ(count(s), 1);
    EXPECT_EQ(s.getBlock()->length, 5);
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_EQ(s.c_str(), reinterpret_cast<const char*>(s.getBlock()) + 8);
    s.release();
    EXPECT_EQ(s.getBlock(), nullptr);
    EXPECT_EQ(strings.frees, 1);
}

TEST_F(KzStringTest, HandlesShareOneBlock) {
    KzString a("shared"), b;
    b.assign(a);
    EXPECT_EQ(a.getBlock(), b.getBlock());
    EXPECT_EQ(count(a), 2);
    b.assign(a);  // already shared: nothing changes
    EXPECT_EQ(count(a), 2);
    {
        KzString c(a), d;
        d = b;
        EXPECT_EQ(count(a), 4);
        KzString e(std::move(c));
        EXPECT_EQ(count(a), 4);
        EXPECT_EQ(c.getBlock(), nullptr);
    }
    EXPECT_EQ(count(a), 2);
    b.release();
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(strings.allocs, 1);
    EXPECT_EQ(strings.frees, 0);
    a.assign(KzString());  // taking a null handle lets the block go
    EXPECT_EQ(strings.frees, 1);
}

TEST_F(KzStringTest, AssigningOwnCharactersKeepsTheBlock) {
    KzString s("keep");
    KzString::Block* block = s.getBlock();
    s = s.c_str();
    EXPECT_EQ(s.getBlock(), block);
    EXPECT_EQ(count(s), 1);
    EXPECT_EQ(strings.allocs, 1);
    s = s;
    EXPECT_EQ(s.getBlock(), block);
}

TEST_F(KzStringTest, AssigningTextInsideOwnBlockCopiesBeforeFreeing) {
    KzString s("prefix:tail");
    s = s.c_str() + 7;
    EXPECT_STREQ(s.c_str(), "tail");
    EXPECT_EQ(s.length(), 4u);
    s.set(s.c_str() + 1);
    EXPECT_STREQ(s.c_str(), "ail");
    EXPECT_EQ(strings.frees, 2);
}

TEST_F(KzStringTest, OrderingIsByLengthFirst) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // -1 a < b, 0 equal, 1 a > b
    };
    const Case cases[] = {
        {"zz", "aaa", -1},   // shorter first, whatever the letters
        {"ab", "abc", -1},
        {"abc", "abd", -1},
        {"abc", "abc", 0},   // equal texts in different blocks
        {"\xff", "a", 1},    // bytes compare unsigned
        {nullptr, "a", -1},  // null is less than any text
        {nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        const KzString a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.order == 0) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
        EXPECT_EQ(a != b, c.order != 0);
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(b < a, c.order > 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a >= b, c.order >= 0);
    }
    const KzString x("same");
    const KzString y(x);
    EXPECT_TRUE(x == y);
    EXPECT_FALSE(x < y);
}

TEST_F(KzStringTest, BlockCompareAndConcat) {
    const KzString a("abc"), b("abd"), c("\xff" "bc");
    EXPECT_EQ(KzString::compare(a.getBlock(), a.getBlock()), 0);
    EXPECT_EQ(KzString::compare(a.getBlock(), b.getBlock()), 'c' - 'd');
    EXPECT_EQ(KzString::compare(c.getBlock(), a.getBlock()), 0xFF - 'a');
    KzString::Block* joined = KzString::concat(a.getBlock(), b.getBlock());
    EXPECT_EQ(joined->refCount.load(), 1);
    EXPECT_EQ(joined->length, 6);
    EXPECT_STREQ(joined->text(), "abcabd");
    joined->release();
}

TEST_F(KzStringTest, CompareWithCString) {
    struct Case {
        const char* handle;
        const char* text;
        s32 expected;
    };
    const Case cases[] = {
        {nullptr, "", 0}, {nullptr, "a", 1},  {"abc", "abc", 0},  {"abc", "abb", -1},
        {"abc", "abd", 1}, {"abc", "ab", -1}, {"abc", "abcd", 1}, {"a", "\x80", 1},
        {"a", "", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(KzString(c.handle).compareWithCString(c.text), c.expected) << c.text;
}

TEST_F(KzStringTest, FormatCutsAt1022Characters) {
    KzString s;
    s.format("%s-%d", "n", 42);
    EXPECT_STREQ(s.c_str(), "n-42");
    s.format("%s/%s", s.c_str(), "x");  // arguments may point into the old block
    EXPECT_STREQ(s.c_str(), "n-42/x");
    s.format("%01030d", 7);
    EXPECT_EQ(s.length(), 1022u);
    EXPECT_EQ(std::string(s.c_str()), std::string(1022, '0'));
    s.format("%s", "");
    EXPECT_EQ(s.getBlock(), nullptr);
    EXPECT_EQ(temp.allocs, 4);
    EXPECT_EQ(temp.lastSize, 1024u);
}

TEST_F(KzStringTest, AppendBuildsANewBlock) {
    KzString s;
    s.append("ab");
    EXPECT_STREQ(s.c_str(), "ab");
    const KzString kept(s);
    s.append("");
    EXPECT_EQ(s.getBlock(), kept.getBlock());
    s.append("cd");
    EXPECT_STREQ(s.c_str(), "abcd");
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(count(kept), 1);  // the old block lost this handle
    EXPECT_STREQ(kept.c_str(), "ab");
    s.append(s.c_str());  // its own characters
    EXPECT_STREQ(s.c_str(), "abcdabcd");
}

TEST_F(KzStringTest, FindNoCase) {
    const char* text = "Hello World, hello world";
    EXPECT_EQ(KzString::findNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(KzString::findNoCase(text, "hello"), text);
    EXPECT_EQ(KzString::findNoCase(text, "o W"), text + 4);
    EXPECT_EQ(KzString::findNoCase(text, ""), nullptr);
    EXPECT_EQ(KzString::findNoCase(text, "worlds"), nullptr);
    EXPECT_EQ(KzString::findNoCase("ab", "abc"), nullptr);
    EXPECT_EQ(KzString::findNoCase("", "a"), nullptr);
    // Bytes from 0x80 up compare exactly.
    const char* high = "x\xe0y";
    EXPECT_EQ(KzString::findNoCase(high, "\xc0Y"), nullptr);
    EXPECT_EQ(KzString::findNoCase(high, "\xe0Y"), high + 1);
}

TEST_F(KzStringTest, CopyTextCopiesTheTerminator) {
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    copyText(buffer, "abc");
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
    copyText(buffer, "");
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(KzStringTest, HandlesCopiedAcrossThreads) {
    const KzString source("threads");
    std::deque<testsupport::TestThread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&source] {
            for (int i = 0; i < 5000; ++i) {
                KzString copy(source);
                KzString other;
                other.assign(copy);
            }
        });
    for (testsupport::TestThread& t : threads) ASSERT_TRUE(t.join()) << "a copying thread never finished";
    EXPECT_EQ(count(source), 1);
    EXPECT_EQ(strings.allocs, 1);
}
