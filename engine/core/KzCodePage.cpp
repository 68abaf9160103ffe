#include "engine/core/KzCodePage.h"

#include <climits>
#include <cstdint>

// The table and its two indexes are generated at build time from the C
// library's CP932 converter (tools/gen_cp932).
namespace {

#define KZ_CP932_RECORDS
const KzCp932Record kTable[] = {
#include "Cp932Table.inc"
};
#undef KZ_CP932_RECORDS
static_assert(sizeof kTable / sizeof kTable[0] == KZ_CP932_RECORD_COUNT);

// Record number + 1 (0: none) by code. Row 0 holds the single bytes; rows
// 1-31 the lead bytes 0x81-0x9F, rows 32-60 the lead bytes 0xE0-0xFC.
#define KZ_CP932_BY_CODE
const u16 kByCode[61][256] = {
#include "Cp932Table.inc"
};
#undef KZ_CP932_BY_CODE

// The code of the first record in table order for each UTF-16 value; 0: none.
// A single-byte code is below 0x100, a double-byte one is lead << 8 | second.
#define KZ_CP932_BY_UNICODE
const u16 kByUnicode[65536] = {
#include "Cp932Table.inc"
};
#undef KZ_CP932_BY_UNICODE

// Lead bytes 0x81-0x9F and 0xE0-0xFC; callers have checked the byte is one.
inline const KzCp932Record* recordOf(u8 lead, u8 second) {
    unsigned row = lead <= 0x9F ? lead - 0x80u : lead - 0xE0u + 32u;
    u16 n = kByCode[row][second];
    return n ? &kTable[n - 1] : nullptr;
}

inline const KzCp932Record* recordOfSingle(u8 byte) {
    u16 n = kByCode[0][byte];
    return n ? &kTable[n - 1] : nullptr;
}

inline u16 swapUnit(u16 u) { return u16((u >> 8) | (u << 8)); }

// The readable span of a source: `length` units, or up to the terminator. A
// unit beyond a terminator is never read: callers only look at unit i + 1 after
// seeing that unit i is not zero.
inline size_t spanOf(s32 length) { return length < 0 ? SIZE_MAX : size_t(length); }

// The following byte k (1-based) of a multi-byte sequence at i, or 0 when the
// source ends (by length or terminator) before it. Bytes 1..k-1 have been
// seen to be non-zero by the caller.
inline u8 byteAfter(const u8* s, size_t i, size_t k, size_t span) {
    return i + k < span ? s[i + k] : 0;
}

// Destination bookkeeping shared by the converters. Without a destination
// there is no limit and only the count grows.
template <typename Unit>
struct Output {
    Unit* dest;
    s64 room;     // units that may still be written before the terminator
    s64 written = 0;

    Output(Unit* d, s32 size) : dest(d), room(d ? s64(size) - 1 : INT64_MAX) {}
    bool full() const { return room == 0; }
    bool fits(s64 n) const { return n <= room; }
    void put(Unit u) {
        if (dest)
            dest[written] = u;
        ++written;
        --room;
    }
    s32 finish() {
        if (dest)
            dest[written] = 0;
        if (written >= INT32_MAX)
            return -1;
        return s32(written + 1);
    }
    s32 fail() {
        if (dest)
            dest[written] = 0;
        return -1;
    }
};

}  // namespace

const KzCp932Record* cp932Table() { return kTable; }
s32 cp932TableSize() { return s32(sizeof kTable / sizeof kTable[0]); }

const KzCp932Record* cp932Record(u8 lead, u8 code) {
    const KzCp932Record* r = nullptr;
    if (lead == 0)
        r = recordOfSingle(code);
    else if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))
        r = recordOf(lead, code);
    return r && r->utf8Length ? r : nullptr;
}

u16 cp932CodeOf(u16 utf16) { return utf16 == 0 ? 0 : kByUnicode[utf16]; }

bool isAsciiText(const char* text, s32 length) {
    if (!text)
        return true;
    const u8* s = reinterpret_cast<const u8*>(text);
    size_t span = spanOf(length);
    for (size_t i = 0; i < span && s[i] != 0; ++i)
        if (s[i] & 0x80)
            return false;
    return true;
}

bool isShiftJisDoubleByte(u8 first, u8 second) {
    bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
    bool trail = (second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFC);
    return lead && trail;
}

s32 utf8SequenceLength(u8 first) {
    if (first < 0x80) return 1;
    if (first < 0xC0) return 0;
    if (first < 0xE0) return 2;
    if (first < 0xF0) return 3;
    if (first < 0xF8) return 4;
    if (first < 0xFC) return 5;
    if (first < 0xFE) return 6;
    return 0;
}

s32 shiftJisCharLength(u8 first, u8 second, s32* kind) {
    s32 k = SJIS_INVALID;
    s32 length = 0;
    if (first <= 0x7F) {
        k = SJIS_ASCII;
        length = 1;
    } else if (first >= 0xA1 && first <= 0xDF) {
        k = SJIS_HALF_WIDTH_KATAKANA;
        length = 1;
    } else if (((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xEF)) &&
               ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFC))) {
        k = SJIS_DOUBLE_BYTE;
        length = 2;
    }
    if (kind)
        *kind = k;
    return length;
}

namespace {

// The loop both narrow converters share: ASCII bytes are copied as they are;
// `convert` takes the character that starts with the byte at s[i] (0x80 or
// above) and answers how many source bytes it used, or 0 when the text
// cannot be converted.
template <class Convert>
s32 convertNarrow(const char* source, s32 length, char* dest, s32 destSize, Convert convert) {
    if (dest && destSize <= 0)
        return -1;
    Output<char> out(dest, destSize);
    if (!source)
        return out.finish();
    const u8* s = reinterpret_cast<const u8*>(source);
    size_t span = spanOf(length);
    size_t i = 0;
    while (i < span && s[i] != 0 && !out.full()) {
        if (s[i] < 0x80) {
            out.put(char(s[i]));
            ++i;
            continue;
        }
        const size_t n = convert(s, i, span, out);
        if (n == 0)
            return out.fail();
        i += n;
    }
    return out.finish();
}

}  // namespace

s32 utf8ToShiftJis(const char* source, s32 length, char* dest, s32 destSize) {
    return convertNarrow(source, length, dest, destSize,
                         [](const u8* s, size_t i, size_t span, Output<char>& out) -> size_t {
        const u8 b0 = s[i];
        // Only canonical two- and three-byte sequences can match a record:
        // the table holds each character's shortest form, nothing longer.
        u32 value;
        size_t n;
        if (b0 >= 0xC0 && b0 <= 0xDF) {
            u8 b1 = byteAfter(s, i, 1, span);
            if ((b1 & 0xC0) != 0x80)
                return 0;
            value = u32(b0 & 0x1F) << 6 | (b1 & 0x3F);
            if (value < 0x80)
                return 0;
            n = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            u8 b1 = byteAfter(s, i, 1, span);
            if ((b1 & 0xC0) != 0x80)
                return 0;
            u8 b2 = byteAfter(s, i, 2, span);
            if ((b2 & 0xC0) != 0x80)
                return 0;
            value = u32(b0 & 0x0F) << 12 | u32(b1 & 0x3F) << 6 | (b2 & 0x3F);
            if (value < 0x800)
                return 0;
            n = 3;
        } else {
            // A stray continuation byte, or a sequence of 4 or more bytes.
            return 0;
        }
        u16 code = kByUnicode[value];
        if (code == 0)
            return 0;
        if (code < 0x100) {
            out.put(char(code));
        } else {
            if (!out.fits(2))
                return 0;
            out.put(char(code >> 8));
            out.put(char(code & 0xFF));
        }
        return n;
    });
}

s32 shiftJisToUtf8(const char* source, s32 length, char* dest, s32 destSize) {
    return convertNarrow(source, length, dest, destSize,
                         [](const u8* s, size_t i, size_t span, Output<char>& out) -> size_t {
        const u8 b0 = s[i];
        s32 kind;
        s32 n = shiftJisCharLength(b0, byteAfter(s, i, 1, span), &kind);
        if (n == 0)
            return 0;
        const KzCp932Record* r = kind == SJIS_HALF_WIDTH_KATAKANA ? recordOfSingle(b0) : recordOf(b0, s[i + 1]);
        if (!r)
            return size_t(n);  // a code without a character is dropped
        if (!out.fits(r->utf8Length))
            return 0;
        for (u32 k = 0; k < r->utf8Length; ++k)
            out.put(char(r->utf8[k]));
        return size_t(n);
    });
}

s32 utf16ToUtf8(const u16* source, s32 length, char* dest, s32 destSize, bool swap) {
    if (dest && destSize <= 0)
        return -1;
    Output<char> out(dest, destSize);
    if (!source)
        return out.finish();
    size_t span = spanOf(length);
    size_t i = 0;
    if (span > 0) {
        if (source[0] == 0xFEFF) {
            swap = false;
            i = 1;
        } else if (source[0] == 0xFFFE) {
            swap = true;
            i = 1;
        }
    }
    while (i < span && source[i] != 0 && !out.full()) {
        u16 u = swap ? swapUnit(source[i]) : source[i];
        ++i;
        if (u >= 0xD800 && u <= 0xDFFF) {
            out.put(' ');
        } else if (u < 0x80) {
            out.put(char(u));
        } else if (u < 0x800) {
            if (!out.fits(2))
                return out.fail();
            out.put(char(0xC0 | (u >> 6)));
            out.put(char(0x80 | (u & 0x3F)));
        } else {
            if (!out.fits(3))
                return out.fail();
            out.put(char(0xE0 | (u >> 12)));
            out.put(char(0x80 | ((u >> 6) & 0x3F)));
            out.put(char(0x80 | (u & 0x3F)));
        }
    }
    return out.finish();
}

s32 utf8ToUtf16(const char* source, s32 length, u16* dest, s32 destSize, s32 signatureKind) {
    bool signature = signatureKind == 2 || signatureKind == 3;
    if (dest && (destSize <= 0 || (signature && destSize < 2)))
        return -1;
    bool swap = signatureKind != 0 && signatureKind != 2;
    Output<u16> out(dest, destSize);
    if (signatureKind == 2)
        out.put(0xFEFF);
    else if (signatureKind == 3)
        out.put(0xFFFE);
    if (!source)
        return out.finish();
    const u8* s = reinterpret_cast<const u8*>(source);
    size_t span = spanOf(length);
    size_t i = 0;
    while (i < span && s[i] != 0 && !out.full()) {
        u8 b0 = s[i];
        u32 value;
        // The following bytes are taken without checking their top bits, but a
        // sequence cut off by the end of the text is an error.
        if (b0 < 0x80) {
            value = b0;
            i += 1;
        } else if (b0 >= 0xC0 && b0 <= 0xDF) {
            u8 b1 = byteAfter(s, i, 1, span);
            if (b1 == 0)
                return out.fail();
            value = u32(b0 & 0x1F) << 6 | (b1 & 0x3F);
            i += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            u8 b1 = byteAfter(s, i, 1, span);
            if (b1 == 0)
                return out.fail();
            u8 b2 = byteAfter(s, i, 2, span);
            if (b2 == 0)
                return out.fail();
            value = u32(b0 & 0x0F) << 12 | u32(b1 & 0x3F) << 6 | (b2 & 0x3F);
            i += 3;
        } else {
            return out.fail();
        }
        out.put(swap ? swapUnit(u16(value)) : u16(value));
    }
    return out.finish();
}

s32 detectTextEncoding(const char* text, s32 length) {
    if (isAsciiText(text, length))
        return ENCODING_ASCII;
    const u8* s = reinterpret_cast<const u8*>(text);
    size_t span = 0;
    if (length < 0) {
        while (s[span] != 0)
            ++span;
    } else {
        span = size_t(length);
    }

    // Shift-JIS pass: every character must be valid; double-byte characters
    // are counted.
    s32 result = ENCODING_SHIFT_JIS;
    size_t sjisBytes = 0;
    for (size_t i = 0; i < span;) {
        s32 kind;
        u8 second = i + 1 < span ? s[i + 1] : 0;
        s32 n = shiftJisCharLength(s[i], second, &kind);
        if (n == 0) {
            result = ENCODING_UNKNOWN;
            break;
        }
        if (n == 2)
            sjisBytes += 2;
        i += size_t(n);
    }

    // UTF-8 pass: every sequence well formed (one cut off by the end counts as
    // valid); every byte after the signature is counted.
    size_t i = 0;
    bool signature = span >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
    if (signature)
        i = 3;
    size_t utf8Bytes = 0;
    bool valid = true;
    while (i < span && valid) {
        s32 n = utf8SequenceLength(s[i]);
        if (n == 0) {
            valid = false;
            break;
        }
        utf8Bytes += size_t(n);
        ++i;
        for (s32 k = 1; k < n && i < span; ++k, ++i) {
            if ((s[i] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
        }
    }
    if (valid)
        result = signature ? ENCODING_UTF8_SIGNATURE : ENCODING_UTF8;
    if ((result == ENCODING_UTF8_SIGNATURE || result == ENCODING_UTF8) && utf8Bytes < sjisBytes)
        result = ENCODING_SHIFT_JIS;
    return result;
}

KzEncodingScanner::KzEncodingScanner() : mLeadByte(0), mLastByte(0), mCharLength(0), mBytesToCome(0) {}

KzEncodingScanner::~KzEncodingScanner() = default;

s32 KzEncodingScanner::detect(const char* text) {
    mEncoding = detectTextEncoding(text, -1);
    return mEncoding;
}

void KzEncodingScanner::feed(const char* text, s32 position) {
    u8 b = u8(text[position]);
    if (mBytesToCome == 0) {
        s32 length = 0;
        if (mEncoding == ENCODING_SHIFT_JIS) {
            // 0x80 is no lead byte: taking it for one would glue the next
            // byte (a '<', say) to it.
            if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
                length = 2;
        } else if (mEncoding == ENCODING_UTF8_SIGNATURE || mEncoding == ENCODING_UTF8) {
            s32 n = utf8SequenceLength(b);
            if (n >= 2)
                length = n;
        }
        if (length) {
            mLeadByte = b;
            mCharLength = length;
            mBytesToCome = length;
        }
    }
    mLastByte = b;
    if (mBytesToCome > 0 && --mBytesToCome == 0) {
        mLeadByte = 0;
        mCharLength = 0;
    }
}

bool KzEncodingScanner::atCharBoundary() const { return mBytesToCome == 0; }

bool KzEncodingScanner::isLeadByte() const {
    switch (mEncoding) {
    case ENCODING_SHIFT_JIS:
    case ENCODING_UTF8_SIGNATURE:
    case ENCODING_UTF8:
        return mCharLength != 0 && mBytesToCome == mCharLength - 1 && mLeadByte == mLastByte;
    case ENCODING_ASCII:
        return mLastByte == 0;
    default:
        return false;
    }
}
