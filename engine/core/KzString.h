#pragma once
// KzString: handle to an immutable, reference-counted block of 8-bit text.
//
// Copying a handle shares the block (one interlocked increment); changing a
// string makes a new block. A null handle is the empty text: no block is ever
// made for empty text. Blocks come from the string allocator and are freed
// there when their last handle lets go. Handles to one block may be copied and
// released on several threads at once; one handle object must not be changed
// by two threads.
#include <atomic>

#include "engine/core/KzTypes.h"

class KzString {
public:
    // One piece of length + 12 bytes, 16-byte aligned: count, length, the
    // characters and a terminating NUL. The characters never change.
    struct Block {
        std::atomic<s32> refCount;
        s32 length;
        // The characters follow the two words.
        char* text() { return reinterpret_cast<char*>(this) + kHeaderSize; }
        const char* text() const { return reinterpret_cast<const char*>(this) + kHeaderSize; }

        static constexpr size_t kHeaderSize = 8;
        // A new block with count 1 holding `length` bytes of `text` and a NUL.
        static Block* make(const char* text, u32 length);
        void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
        // Lowers the count and frees the block at 0.
        void release();
    };

    KzString() = default;
    KzString(const char* text) { set(text); }  // NOLINT: texts convert implicitly
    KzString(const KzString& other) : mpBlock(other.mpBlock) {
        if (mpBlock) mpBlock->addRef();
    }
    KzString(KzString&& other) noexcept : mpBlock(other.mpBlock) { other.mpBlock = nullptr; }
    ~KzString() { release(); }

    KzString& operator=(const KzString& other) {
        assign(other);
        return *this;
    }
    KzString& operator=(KzString&& other) noexcept;
    // Nothing when `text` is this handle's own characters; otherwise the handle
    // takes a new block holding a copy of the text (built before the old block
    // is let go, so a text inside the old block stays readable).
    KzString& operator=(const char* text);

    // A new block holding a copy of the text; a null or empty text leaves the
    // handle null. A block held before is released after the copy is made.
    void set(const char* text);
    // The characters, or the empty text for a null handle.
    const char* c_str() const { return mpBlock ? mpBlock->text() : ""; }
    u32 length() const { return mpBlock ? static_cast<u32>(mpBlock->length) : 0; }
    bool isEmpty() const { return mpBlock == nullptr; }
    Block* getBlock() const { return mpBlock; }
    // Lets go of the block and nulls the handle.
    void release();
    // Shares the other handle's block; nothing when both already share one.
    void assign(const KzString& other);
    // printf-style, at most 1,022 characters (longer output is cut).
    KzString& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Appends a copy of the text; nothing for an empty text.
    void append(const char* text);
    // -1 when `text` sorts before this string's characters, 1 after, 0 equal
    // (bytes unsigned, through the terminators). A null handle equals only the
    // empty text and sorts before any other.
    s32 compareWithCString(const char* text) const;

    // A new block (count 1): a's characters then b's. Both must be blocks.
    static Block* concat(const Block* a, const Block* b);
    // For blocks of equal length: the difference of the first differing bytes
    // (unsigned, a's minus b's), 0 when all are equal.
    static s32 compare(const Block* a, const Block* b);
    // The first place where the whole pattern occurs in the text, bytes below
    // 0x80 compared as upper case; null when absent or the pattern is empty.
    static const char* findNoCase(const char* text, const char* pattern);

    // Shared blocks (or both null) are equal; a null handle is less than any
    // other; then the shorter text is less; equal lengths go by compare.
    friend bool operator==(const KzString& a, const KzString& b);
    friend bool operator<(const KzString& a, const KzString& b);
    friend bool operator!=(const KzString& a, const KzString& b) { return !(a == b); }
    friend bool operator>(const KzString& a, const KzString& b) { return b < a; }
    friend bool operator<=(const KzString& a, const KzString& b) { return !(b < a); }
    friend bool operator>=(const KzString& a, const KzString& b) { return !(a < b); }

private:
    Block* mpBlock = nullptr;
};

static_assert(sizeof(KzString::Block) == KzString::Block::kHeaderSize);
static_assert(sizeof(KzString) == sizeof(void*));

// Copies the source's characters and its terminating NUL into the
// destination; the caller guarantees the room.
void copyText(char* dest, const char* src);
