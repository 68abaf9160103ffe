#pragma once
#include "engine/core/KzTypes.h"

// Text code-page conversion between Shift-JIS (code page 932), UTF-8 and
// UTF-16, without the operating system.
//
// Every converter takes (source, source length, destination, destination size):
// - a negative source length means up to the terminator; conversion stops at
//   a terminator, when the source length is used up, or when the destination
//   is full (not an error);
// - with a destination its size must be above 0; at most size - 1 units are
//   written, then a terminating zero unit; the result is the units written + 1;
// - with a null destination nothing is written and the result is the units the
//   whole conversion needs + 1, so a caller can size its buffer first;
// - -1 on error; what was written up to the error is terminated.
// Units are bytes for UTF-8 and Shift-JIS and 16-bit values for UTF-16.
// A null source is the empty text.

// Results of detectTextEncoding.
enum KzTextEncoding : s32 {
    ENCODING_UNKNOWN = 0,
    ENCODING_ASCII = 1,
    ENCODING_SHIFT_JIS = 2,
    ENCODING_UTF8_SIGNATURE = 3,  // begins with EF BB BF
    ENCODING_UTF8 = 4,
};

// Kinds reported by shiftJisCharLength.
enum KzShiftJisKind : s32 {
    SJIS_INVALID = 0,
    SJIS_ASCII = 1,
    SJIS_HALF_WIDTH_KATAKANA = 2,
    SJIS_DOUBLE_BYTE = 3,
};

// One record of the built-in code page 932 table: the 255 single bytes
// 0x01-0xFF, then every double-byte code outside the user-defined area (lead
// bytes 0xF0-0xF9), ascending by code.
struct KzCp932Record {
    u8 lead;          // 0 for a single-byte code
    u8 code;          // the single byte, or the second byte
    u16 utf16;        // the Unicode value
    u8 utf8[4];       // its UTF-8 form, unused bytes 0
    u32 utf8Length;   // 0 when the code has no character
    u32 reserved;
};
static_assert(sizeof(KzCp932Record) == 16);

const KzCp932Record* cp932Table();
s32 cp932TableSize();
// The record of a code (lead 0 for a single byte), or null when the code has
// no character.
const KzCp932Record* cp932Record(u8 lead, u8 code);
// The code of a UTF-16 value (below 0x100 a single byte, else lead << 8 |
// second byte), 0 when code page 932 has no character for it.
u16 cp932CodeOf(u16 utf16);

// True when no byte before the end (or a NUL) has the top bit set.
bool isAsciiText(const char* text, s32 length);
// First byte 0x81-0x9F or 0xE0-0xFC, second 0x40-0x7E or 0x80-0xFC.
bool isShiftJisDoubleByte(u8 first, u8 second);
// Length of a UTF-8 sequence from its first byte; 0 for a continuation byte,
// 0xFE or 0xFF.
s32 utf8SequenceLength(u8 first);
// Length of the Shift-JIS character that starts with `first` (1 or 2; 0 for an
// invalid one) and its kind. Only lead bytes up to 0xEF are read.
s32 shiftJisCharLength(u8 first, u8 second, s32* kind);

s32 utf8ToShiftJis(const char* source, s32 length, char* dest, s32 destSize);
s32 shiftJisToUtf8(const char* source, s32 length, char* dest, s32 destSize);
// A leading 0xFEFF is skipped and the units are taken as they are; a leading
// 0xFFFE is skipped and every unit is byte-swapped; otherwise `swap` decides.
// Either half of a surrogate pair becomes a space.
s32 utf16ToUtf8(const u16* source, s32 length, char* dest, s32 destSize, bool swap);
// signatureKind 0: native order; 2: native order after 0xFEFF; 3: byte-swapped
// after the unit 0xFFFE; anything else: byte-swapped, no signature.
s32 utf8ToUtf16(const char* source, s32 length, u16* dest, s32 destSize, s32 signatureKind);

// Classifies a text (negative length: up to the terminator) as KzTextEncoding.
s32 detectTextEncoding(const char* text, s32 length);

// Follows multi-byte characters byte by byte, so a writer can tell where a
// character may be cut.
class KzEncodingScanner {
public:
    KzEncodingScanner();
    virtual ~KzEncodingScanner();

    // Classifies the text and keeps the result as the scanner's encoding.
    s32 detect(const char* text);
    // Takes the byte at text[position] as the next byte of the text.
    void feed(const char* text, s32 position);
    bool atCharBoundary() const;
    // True when the byte fed last started the character in progress.
    bool isLeadByte() const;

private:
    s32 mEncoding = ENCODING_UNKNOWN;
    u8 mLeadByte;
    u8 mLastByte;
    s32 mCharLength;
    s32 mBytesToCome;
};
