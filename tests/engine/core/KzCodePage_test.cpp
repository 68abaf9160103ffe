#include "engine/core/KzCodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

// Shift-JIS bytes are written escaped throughout; comparisons are on bytes.
namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s.push_back(char(b));
    return s;
}

// Converts the whole text into a buffer of `size` bytes (pre-filled with 0x55 so
// a missing terminator shows) and returns the result; `out` gets the text up to
// the terminator.
s32 toUtf8(const std::string& sjis, s32 size, std::string* out) {
    std::vector<char> buf(size_t(size > 0 ? size : 1), char(0x55));
    s32 r = shiftJisToUtf8(sjis.data(), s32(sjis.size()), buf.data(), size);
    if (size > 0)
        *out = std::string(buf.data(), strnlen(buf.data(), buf.size()));
    return r;
}

s32 toSjis(const std::string& utf8, s32 size, std::string* out) {
    std::vector<char> buf(size_t(size > 0 ? size : 1), char(0x55));
    s32 r = utf8ToShiftJis(utf8.data(), s32(utf8.size()), buf.data(), size);
    if (size > 0)
        *out = std::string(buf.data(), strnlen(buf.data(), buf.size()));
    return r;
}

}  // namespace

TEST(KzCodePage, TableHoldsEveryCodeInOrder) {
    const KzCp932Record* t = cp932Table();
    ASSERT_EQ(cp932TableSize(), 7979);
    int singlesWithoutChar = 0;
    for (int b = 1; b <= 0xFF; ++b) {
        const KzCp932Record& r = t[b - 1];
        EXPECT_EQ(r.lead, 0);
        EXPECT_EQ(r.code, b);
        if (r.utf8Length == 0) {
            ++singlesWithoutChar;
            EXPECT_EQ(r.utf16, 0);
        }
    }
    EXPECT_EQ(singlesWithoutChar, 65);
    EXPECT_EQ(t[0xA1 - 1].utf16, 0xFF61);
    EXPECT_EQ(t[0xDF - 1].utf16, 0xFF9F);
    EXPECT_EQ(t['\\' - 1].utf16, '\\');

    std::map<int, int> codesPerValue;
    for (int i = 255; i < 7979; ++i) {
        const KzCp932Record& r = t[i];
        const KzCp932Record& p = t[i - 1];
        EXPECT_GT(r.lead << 8 | r.code, p.lead << 8 | p.code) << "not ascending at " << i;
        EXPECT_FALSE(r.lead >= 0xF0 && r.lead <= 0xF9) << "user-defined area at " << i;
        EXPECT_TRUE(isShiftJisDoubleByte(r.lead, r.code)) << i;
        // The stored UTF-8 form is the UTF-16 value's.
        std::vector<char> utf8(4);
        ASSERT_EQ(utf16ToUtf8(&r.utf16, 1, utf8.data(), 4, false), s32(r.utf8Length) + 1) << i;
        EXPECT_EQ(std::memcmp(utf8.data(), r.utf8, r.utf8Length), 0) << i;
        EXPECT_EQ(r.reserved, 0u);
        ++codesPerValue[r.utf16];
    }
    int shared = 0;
    for (auto& [value, count] : codesPerValue)
        shared += count > 1;
    EXPECT_EQ(shared, 396);

    // Rows where code page 932 differs from plain Shift-JIS.
    struct { int code, unicode; } rows[] = {
        {0x815F, 0xFF3C}, {0x8160, 0xFF5E}, {0x8161, 0x2225}, {0x817C, 0xFF0D},
        {0x8191, 0xFFE0}, {0x8192, 0xFFE1}, {0x81CA, 0xFFE2}, {0x8740, 0x2460},
        {0xFA40, 0x2170}, {0xFC4B, 0x9ED1},
    };
    for (auto row : rows) {
        bool found = false;
        for (int i = 255; i < 7979; ++i)
            if ((t[i].lead << 8 | t[i].code) == row.code) {
                EXPECT_EQ(t[i].utf16, row.unicode) << std::hex << row.code;
                found = true;
            }
        EXPECT_TRUE(found) << std::hex << row.code;
    }
}

TEST(KzCodePage, CharacterClassification) {
    // shiftJisCharLength at each edge of its ranges.
    struct { int first, second, length, kind; } cases[] = {
        {0x00, 0x00, 1, SJIS_ASCII},          {0x7F, 0x00, 1, SJIS_ASCII},
        {0x80, 0x40, 0, SJIS_INVALID},        {0x81, 0x40, 2, SJIS_DOUBLE_BYTE},
        {0x81, 0x3F, 0, SJIS_INVALID},        {0x81, 0x7F, 0, SJIS_INVALID},
        {0x9F, 0xFC, 2, SJIS_DOUBLE_BYTE},    {0x9F, 0xFD, 0, SJIS_INVALID},
        {0xA0, 0x40, 0, SJIS_INVALID},        {0xA1, 0x00, 1, SJIS_HALF_WIDTH_KATAKANA},
        {0xDF, 0x00, 1, SJIS_HALF_WIDTH_KATAKANA}, {0xE0, 0x80, 2, SJIS_DOUBLE_BYTE},
        {0xEF, 0x40, 2, SJIS_DOUBLE_BYTE},    {0xF0, 0x40, 0, SJIS_INVALID},
        {0xFA, 0x40, 0, SJIS_INVALID},        {0xFD, 0x40, 0, SJIS_INVALID},
    };
    for (auto c : cases) {
        s32 kind = -1;
        EXPECT_EQ(shiftJisCharLength(u8(c.first), u8(c.second), &kind), c.length) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(kind, c.kind) << std::hex << c.first << " " << c.second;
    }
    // The wider lead range is accepted by isShiftJisDoubleByte.
    EXPECT_TRUE(isShiftJisDoubleByte(0xFA, 0x40));
    EXPECT_TRUE(isShiftJisDoubleByte(0xFC, 0xFC));
    EXPECT_FALSE(isShiftJisDoubleByte(0x80, 0x40));
    EXPECT_FALSE(isShiftJisDoubleByte(0xA0, 0x40));
    EXPECT_FALSE(isShiftJisDoubleByte(0xFD, 0x40));
    EXPECT_FALSE(isShiftJisDoubleByte(0x82, 0x7F));

    struct { int byte, length; } utf8[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
        {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 0}, {0xFF, 0},
    };
    for (auto c : utf8)
        EXPECT_EQ(utf8SequenceLength(u8(c.byte)), c.length) << std::hex << c.byte;

    EXPECT_TRUE(isAsciiText("plain text", -1));
    EXPECT_FALSE(isAsciiText("ab\x82\xA0", -1));
    EXPECT_TRUE(isAsciiText("ab\x82\xA0", 2));
    EXPECT_TRUE(isAsciiText("ab\0\x82", 4));  // a NUL ends the text
}

TEST(KzCodePage, ShiftJisToUtf8) {
    struct Case {
        const char* what;
        std::string sjis;
        s32 result;
        std::string utf8;
    } cases[] = {
        {"hiragana a", bytes({0x82, 0xA0}), 4, "\xE3\x81\x82"},
        {"ascii is copied", "a\\b", 4, "a\\b"},
        {"half-width katakana", bytes({0xB1, 0xDF}), 7, "\xEF\xBD\xB1\xEF\xBE\x9F"},
        {"yen row is a backslash", bytes({0x5C}), 2, "\\"},
        {"fullwidth reverse solidus", bytes({0x81, 0x5F}), 4, "\xEF\xBC\xBC"},
        {"mixed", bytes({'x', 0x93, 0xFA, 0x96, 0x7B, 'y'}), 9, "x\xE6\x97\xA5\xE6\x9C\xAC" "y"},
        {"unassigned code is dropped", bytes({'a', 0x81, 0xAD, 'b'}), 3, "ab"},
        {"lead 0xFA is not read", bytes({'a', 0xFA, 0x40}), -1, "a"},
        {"lone 0x80", bytes({0x80}), -1, ""},
        {"0xA0", bytes({0xA0}), -1, ""},
        {"lead byte with a bad second byte", bytes({'a', 0x82, 0x20}), -1, "a"},
        {"lead byte cut off by the length", bytes({'a', 0x82}), -1, "a"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(toUtf8(c.sjis, 64, &out), c.result) << c.what;
        EXPECT_EQ(out, c.utf8) << c.what;
        EXPECT_EQ(shiftJisToUtf8(c.sjis.data(), s32(c.sjis.size()), nullptr, 0), c.result) << c.what << " (sizing)";
    }

    // Up to the terminator, and a lead byte followed by the terminator.
    char buf[16];
    EXPECT_EQ(shiftJisToUtf8("\x82\xA0", -1, buf, sizeof buf), 4);
    EXPECT_EQ(shiftJisToUtf8("ab\x82", -1, buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(shiftJisToUtf8("ab\0cd", 5, buf, sizeof buf), 3);
    EXPECT_EQ(shiftJisToUtf8("abcd", 2, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(shiftJisToUtf8(nullptr, -1, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
}

TEST(KzCodePage, ShiftJisToUtf8DestinationRoom) {
    std::string text = bytes({'a', 0x82, 0xA0, 'b'});  // UTF-8: a E3 81 82 b
    std::string out;
    EXPECT_EQ(toUtf8(text, 5, &out), 5);  // full after the hiragana: not an error
    EXPECT_EQ(out, "a\xE3\x81\x82");
    EXPECT_EQ(toUtf8(text, 3, &out), -1);  // the hiragana does not fit
    EXPECT_EQ(out, "a");
    EXPECT_EQ(toUtf8(text, 1, &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(toUtf8(text, 0, &out), -1);
    EXPECT_EQ(toUtf8(text, -5, &out), -1);
}

TEST(KzCodePage, Utf8ToShiftJis) {
    struct Case {
        const char* what;
        std::string utf8;
        s32 result;
        std::string sjis;
    } cases[] = {
        {"hiragana a", "\xE3\x81\x82", 3, bytes({0x82, 0xA0})},
        {"U+2252 takes the lowest code", "\xE2\x89\x92", 3, bytes({0x81, 0xE0})},
        {"U+2170 takes the NEC-selected row", "\xE2\x85\xB0", 3, bytes({0xEE, 0xEF})},
        {"U+9ED1 takes the NEC-selected row, not the IBM one", "\xE9\xBB\x91", 3, bytes({0xEE, 0xEC})},
        {"U+FF3C", "\xEF\xBC\xBC", 3, bytes({0x81, 0x5F})},
        {"half-width katakana", "\xEF\xBD\xB1", 2, bytes({0xB1})},
        {"ascii", "a\\b", 4, "a\\b"},
        {"two-byte sequence (U+00A7)", "\xC2\xA7", 3, bytes({0x81, 0x98})},
        {"four-byte sequence", "a\xF0\x9F\x98\x80", -1, "a"},
        {"character the code page lacks (U+00E9)", "a\xC3\xA9", -1, "a"},
        {"stray continuation byte", "a\x82" "b", -1, "a"},
        {"overlong form of 'A'", "\xC1\x81", -1, ""},
        {"encoded surrogate", "\xED\xA0\x80", -1, ""},
        {"bad continuation byte", "\xE3\x41\x82", -1, ""},
        {"sequence cut off by the length", "a\xE3\x81", -1, "a"},
        {"byte 0xFF", "\xFF", -1, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(toSjis(c.utf8, 64, &out), c.result) << c.what;
        EXPECT_EQ(out, c.sjis) << c.what;
        EXPECT_EQ(utf8ToShiftJis(c.utf8.data(), s32(c.utf8.size()), nullptr, 0), c.result) << c.what << " (sizing)";
    }
    char buf[8];
    EXPECT_EQ(utf8ToShiftJis("\xE3\x81", -1, buf, sizeof buf), -1);  // terminator inside the sequence
    EXPECT_STREQ(buf, "");
}

TEST(KzCodePage, Utf8ToShiftJisDestinationRoom) {
    std::string text = "\xE3\x81\x82" "A";
    std::string out;
    // Size 3 holds the double-byte character and the terminator; the ASCII
    // byte is not written and that is not an error.
    EXPECT_EQ(toSjis(text, 3, &out), 3);
    EXPECT_EQ(out, bytes({0x82, 0xA0}));
    EXPECT_EQ(toSjis(text, 2, &out), -1);  // one byte of room for a two-byte code
    EXPECT_EQ(out, "");
    EXPECT_EQ(toSjis(text, 4, &out), 4);
    EXPECT_EQ(out, bytes({0x82, 0xA0, 'A'}));
    EXPECT_EQ(toSjis(text, 0, &out), -1);
}

// Every code that can be read converts to UTF-8 and back; a Unicode value
// reached from several codes always comes back as the first one in the table.
TEST(KzCodePage, RoundTripThroughTheWholeTable) {
    const KzCp932Record* t = cp932Table();
    std::map<int, int> firstCode;
    for (int i = 0; i < cp932TableSize(); ++i)
        if (t[i].utf8Length)
            firstCode.emplace(t[i].utf16, t[i].lead << 8 | t[i].code);
    for (int i = 0; i < cp932TableSize(); ++i) {
        const KzCp932Record& r = t[i];
        if (!r.utf8Length)
            continue;
        int code = r.lead << 8 | r.code;
        std::string sjis = r.lead ? bytes({r.lead, r.code}) : bytes({r.code});
        std::string utf8(reinterpret_cast<const char*>(r.utf8), r.utf8Length);
        std::string out;
        if (r.lead < 0xF0) {
            ASSERT_EQ(toUtf8(sjis, 8, &out), s32(r.utf8Length) + 1) << std::hex << code;
            EXPECT_EQ(out, utf8) << std::hex << code;
        }
        int want = firstCode[r.utf16];
        std::string wantBytes = want > 0xFF ? bytes({want >> 8, want & 0xFF}) : bytes({want});
        ASSERT_EQ(toSjis(utf8, 8, &out), s32(wantBytes.size()) + 1) << std::hex << code;
        EXPECT_EQ(out, wantBytes) << std::hex << code;
    }
}

TEST(KzCodePage, Utf16ToUtf8) {
    char buf[32];
    const u16 swapped[] = {0xFFFE, 0x4100, 0x4200};
    EXPECT_EQ(utf16ToUtf8(swapped, 3, buf, sizeof buf, false), 3);
    EXPECT_STREQ(buf, "AB");

    // A native signature overrides the caller's swap flag; without one, the flag decides.
    const u16 signed_[] = {0xFEFF, 0x0041, 0};
    EXPECT_EQ(utf16ToUtf8(signed_, -1, buf, sizeof buf, true), 2);
    EXPECT_STREQ(buf, "A");
    const u16 plain[] = {0x4100, 0};
    EXPECT_EQ(utf16ToUtf8(plain, -1, buf, sizeof buf, true), 2);
    EXPECT_STREQ(buf, "A");

    const u16 pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(utf16ToUtf8(pair, -1, buf, sizeof buf, false), 3);
    EXPECT_STREQ(buf, "  ");

    // One, two and three bytes; 0x7FF and 0x800 on the edge.
    const u16 mixed[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0};
    EXPECT_EQ(utf16ToUtf8(mixed, -1, buf, sizeof buf, false), 1 + 2 + 2 + 3 + 3 + 1);
    EXPECT_STREQ(buf, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(mixed, -1, nullptr, 0, false), 12);

    // Room: full on a boundary is fine, a character cut in two is an error.
    const u16 aHira[] = {'a', 0x3042, 0};
    EXPECT_EQ(utf16ToUtf8(aHira, -1, buf, 2, false), 2);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(utf16ToUtf8(aHira, -1, buf, 3, false), -1);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(utf16ToUtf8(aHira, -1, buf, 0, false), -1);
    EXPECT_EQ(utf16ToUtf8(aHira, 1, buf, sizeof buf, false), 2);
}

TEST(KzCodePage, Utf8ToUtf16) {
    u16 buf[8];
    struct Case {
        s32 kind;
        s32 result;
        std::vector<u16> units;
    } cases[] = {
        {0, 2, {0x0041}},
        {2, 3, {0xFEFF, 0x0041}},
        {3, 3, {0xFFFE, 0x4100}},
        {1, 2, {0x4100}},
        {7, 2, {0x4100}},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(buf), std::end(buf), 0x5555);
        ASSERT_EQ(utf8ToUtf16("A", -1, buf, 8, c.kind), c.result) << c.kind;
        EXPECT_EQ(std::vector<u16>(buf, buf + c.units.size()), c.units) << c.kind;
        EXPECT_EQ(buf[c.units.size()], 0) << c.kind;
        EXPECT_EQ(utf8ToUtf16("A", -1, nullptr, 0, c.kind), c.result) << c.kind;
    }
    // Kind 3 writes the bytes FE FF, then the big-endian units.
    ASSERT_EQ(utf8ToUtf16("A", -1, buf, 8, 3), 3);
    const u8* raw = reinterpret_cast<const u8*>(buf);
    EXPECT_EQ(raw[0], 0xFE);
    EXPECT_EQ(raw[1], 0xFF);
    EXPECT_EQ(raw[2], 0x00);
    EXPECT_EQ(raw[3], 0x41);

    EXPECT_EQ(utf8ToUtf16("\xC2\xA7\xE3\x81\x82", -1, buf, 8, 0), 3);
    EXPECT_EQ(buf[0], 0x00A7);
    EXPECT_EQ(buf[1], 0x3042);

    EXPECT_EQ(utf8ToUtf16("a\x80", -1, buf, 8, 0), -1);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80", -1, buf, 8, 0), -1);
    EXPECT_EQ(utf8ToUtf16("\xE3\x81", -1, buf, 8, 0), -1);  // cut off by the terminator
    EXPECT_EQ(utf8ToUtf16("\xE3\x81\x82", 2, buf, 8, 0), -1);  // cut off by the length

    // Room: the signature needs its own unit.
    EXPECT_EQ(utf8ToUtf16("AB", -1, buf, 2, 0), 2);
    EXPECT_EQ(buf[0], 'A');
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(utf8ToUtf16("AB", -1, buf, 1, 2), -1);
    EXPECT_EQ(utf8ToUtf16("AB", -1, buf, 2, 2), 2);
    EXPECT_EQ(buf[0], 0xFEFF);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(utf8ToUtf16("AB", -1, buf, 0, 0), -1);
}

TEST(KzCodePage, DetectTextEncoding) {
    struct Case {
        const char* what;
        std::string text;
        s32 encoding;
    } cases[] = {
        {"pure ascii", "hello", ENCODING_ASCII},
        {"empty", "", ENCODING_ASCII},
        {"signature and two ascii bytes", "\xEF\xBB\xBF" "AB", ENCODING_UTF8_SIGNATURE},
        {"signature and one ascii byte", "\xEF\xBB\xBF" "A", ENCODING_SHIFT_JIS},
        {"hiragana in Shift-JIS", bytes({0x82, 0xA0}), ENCODING_SHIFT_JIS},
        {"0x80 alone", bytes({0x80}), ENCODING_UNKNOWN},
        {"hiragana in UTF-8", "\xE3\x81\x82", ENCODING_UTF8},
        {"valid in both, UTF-8 wins", "\xC3\xA9", ENCODING_UTF8},
        {"UTF-8 cut off by the end", "a\xE3\x81", ENCODING_UTF8},
        {"neither", bytes({0x82, 0xA0, 0xFF}), ENCODING_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectTextEncoding(c.text.data(), s32(c.text.size())), c.encoding) << c.what;
        EXPECT_EQ(detectTextEncoding(c.text.c_str(), -1), c.encoding) << c.what;
    }
    // A length shorter than the text limits both passes.
    EXPECT_EQ(detectTextEncoding("\x82\xA0\xFF", 2), ENCODING_SHIFT_JIS);
}

TEST(KzCodePage, ScannerFollowsCharacters) {
    {
        KzEncodingScanner scanner;
        const char text[] = "\x82\xA0" "a\xB1";
        ASSERT_EQ(scanner.detect(text), ENCODING_SHIFT_JIS);
        EXPECT_TRUE(scanner.atCharBoundary());
        scanner.feed(text, 0);
        EXPECT_TRUE(scanner.isLeadByte());
        EXPECT_FALSE(scanner.atCharBoundary());
        scanner.feed(text, 1);
        EXPECT_FALSE(scanner.isLeadByte());
        EXPECT_TRUE(scanner.atCharBoundary());
        scanner.feed(text, 2);
        EXPECT_FALSE(scanner.isLeadByte());
        EXPECT_TRUE(scanner.atCharBoundary());
        scanner.feed(text, 3);  // half-width katakana is a whole character
        EXPECT_TRUE(scanner.atCharBoundary());
    }
    {
        KzEncodingScanner scanner;
        const char text[] = "\xE3\x81\x82" "b";
        ASSERT_EQ(scanner.detect(text), ENCODING_UTF8);
        bool boundary[4], lead[4];
        for (int i = 0; i < 4; ++i) {
            scanner.feed(text, i);
            boundary[i] = scanner.atCharBoundary();
            lead[i] = scanner.isLeadByte();
        }
        EXPECT_FALSE(boundary[0]);
        EXPECT_FALSE(boundary[1]);
        EXPECT_TRUE(boundary[2]);
        EXPECT_TRUE(boundary[3]);
        EXPECT_TRUE(lead[0]);
        EXPECT_FALSE(lead[1]);
        EXPECT_FALSE(lead[2]);
        EXPECT_FALSE(lead[3]);
    }
    {
        KzEncodingScanner scanner;
        const char text[] = "ab";
        ASSERT_EQ(scanner.detect(text), ENCODING_ASCII);
        scanner.feed(text, 0);
        EXPECT_FALSE(scanner.isLeadByte());
        scanner.feed(text, 2);  // the terminator
        EXPECT_TRUE(scanner.isLeadByte());
        EXPECT_TRUE(scanner.atCharBoundary());
    }
    {
        // Without a known encoding nothing starts a character.
        KzEncodingScanner scanner;
        const char text[] = "\x82\xA0";
        scanner.feed(text, 0);
        EXPECT_TRUE(scanner.atCharBoundary());
        EXPECT_FALSE(scanner.isLeadByte());
    }
    {
        // 0x80 is no Shift-JIS lead byte: the byte after it stays its own.
        KzEncodingScanner scanner;
        const char detectable[] = "\x82\xA0";
        ASSERT_EQ(scanner.detect(detectable), ENCODING_SHIFT_JIS);
        const char text[] = "\x80<";
        scanner.feed(text, 0);
        EXPECT_TRUE(scanner.atCharBoundary());
        EXPECT_FALSE(scanner.isLeadByte());
    }
}

// Random and truncated input into buffers sized exactly (no terminator past
// the length), so any read or write out of bounds trips the sanitizer. Each
// result is -1 or fits the destination, the destination is terminated, and a
// sizing call never asks for less than a full conversion wrote.
TEST(KzCodePage, MalformedInputStaysInBounds) {
    std::mt19937 rng(1234);
    const KzCp932Record* t = cp932Table();
    for (int round = 0; round < 3000; ++round) {
        size_t n = rng() % 12;
        std::vector<char> src(n);
        for (auto& c : src) {
            // Bias towards lead bytes and real characters so sequences are cut often.
            switch (rng() % 4) {
            case 0: c = char(rng() % 256); break;
            case 1: c = char(0x80 + rng() % 0x80); break;
            case 2: c = char(t[255 + rng() % 7724].lead); break;
            default: c = char(0xE0 + rng() % 0x10); break;
            }
        }
        s32 size = s32(rng() % 8);
        std::vector<char> dst(size_t(size) + (size == 0));
        std::vector<u16> dst16(size_t(size) + (size == 0));
        s32 len = s32(n);

        auto check = [&](s32 r, s32 sized, const char* what) {
            if (size == 0) {
                EXPECT_EQ(r, -1) << what;
                return;
            }
            if (r != -1) {
                EXPECT_GE(r, 1) << what;
                EXPECT_LE(r, size) << what;
                if (sized != -1) {
                    EXPECT_GE(sized, r) << what;
                }
            }
        };
        s32 r = shiftJisToUtf8(src.data(), len, dst.data(), size);
        check(r, shiftJisToUtf8(src.data(), len, nullptr, 0), "sjis->utf8");
        if (r > 0) {
            EXPECT_EQ(dst[size_t(r - 1)], 0);
        }
        r = utf8ToShiftJis(src.data(), len, dst.data(), size);
        check(r, utf8ToShiftJis(src.data(), len, nullptr, 0), "utf8->sjis");
        if (r > 0) {
            EXPECT_EQ(dst[size_t(r - 1)], 0);
        }
        r = utf8ToUtf16(src.data(), len, dst16.data(), size, s32(rng() % 4));
        if (r > 0) {
            EXPECT_EQ(dst16[size_t(r - 1)], 0);
        }
        EXPECT_LE(r, size);

        std::vector<u16> src16(n / 2);
        if (!src16.empty())
            std::memcpy(src16.data(), src.data(), src16.size() * 2);
        bool swap = rng() % 2;
        r = utf16ToUtf8(src16.data(), s32(src16.size()), dst.data(), size, swap);
        check(r, utf16ToUtf8(src16.data(), s32(src16.size()), nullptr, 0, swap), "utf16->utf8");
        if (r > 0) {
            EXPECT_EQ(dst[size_t(r - 1)], 0);
        }
        detectTextEncoding(src.data(), len);
        isAsciiText(src.data(), len);
    }
}
