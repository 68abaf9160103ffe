#include "engine/core/KzString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/KzAllocator.h"

namespace {
constexpr u32 kFormatBufferSize = 1024;
constexpr u32 kFormatMaxLength = 1022;

u8 upperAscii(u8 c) { return (c >= 'a' && c <= 'z') ? static_cast<u8>(c - 'a' + 'A') : c; }

// Folds bytes below 0x80 to upper case; other bytes stay as they are.
u8 foldNoCase(u8 c) { return c < 0x80 ? upperAscii(c) : c; }
}  // namespace

// ---- Blocks -------------------------------------------------------------------

KzString::Block* KzString::Block::make(const char* text, u32 length) {
    void* memory = getStringAllocator()->alloc(kHeaderSize + length + 1 + 3, 16);
    Block* b = new (memory) Block{{1}, static_cast<s32>(length)};
    std::memcpy(b->text(), text, length);
    b->text()[length] = '\0';
    return b;
}

void KzString::Block::release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) getStringAllocator()->free(this);
}

KzString::Block* KzString::concat(const Block* a, const Block* b) {
    const u32 la = static_cast<u32>(a->length), lb = static_cast<u32>(b->length);
    void* memory = getStringAllocator()->alloc(Block::kHeaderSize + la + lb + 1 + 3, 16);
    Block* c = new (memory) Block{{1}, static_cast<s32>(la + lb)};
    std::memcpy(c->text(), a->text(), la);
    std::memcpy(c->text() + la, b->text(), lb);
    c->text()[la + lb] = '\0';
    return c;
}

s32 KzString::compare(const Block* a, const Block* b) {
    const u8* pa = reinterpret_cast<const u8*>(a->text());
    const u8* pb = reinterpret_cast<const u8*>(b->text());
    for (s32 i = 0; i < a->length; ++i)
        if (pa[i] != pb[i]) return static_cast<s32>(pa[i]) - static_cast<s32>(pb[i]);
    return 0;
}

// ---- Handles ------------------------------------------------------------------

KzString& KzString::operator=(KzString&& other) noexcept {
    if (this != &other) {
        Block* old = mpBlock;
        mpBlock = other.mpBlock;
        other.mpBlock = nullptr;
        if (old) old->release();
    }
    return *this;
}

KzString& KzString::operator=(const char* text) {
    if (mpBlock && text == mpBlock->text()) return *this;
    set(text);
    return *this;
}

void KzString::set(const char* text) {
    Block* made = nullptr;
    if (text && *text) made = Block::make(text, static_cast<u32>(std::strlen(text)));
    Block* old = mpBlock;
    mpBlock = made;
    if (old) old->release();
}

void KzString::release() {
    if (mpBlock) {
        Block* old = mpBlock;
        mpBlock = nullptr;
        old->release();
    }
}

void KzString::assign(const KzString& other) {
    if (mpBlock == other.mpBlock) return;
    Block* taken = other.mpBlock;
    if (taken) taken->addRef();
    Block* old = mpBlock;
    mpBlock = taken;
    if (old) old->release();
}

KzString& KzString::format(const char* fmt, ...) {
    KzAllocator* temp = getAllocator(KzMemoryAllocator::TEMPORARY);
    char* buffer = static_cast<char*>(temp->alloc(kFormatBufferSize, 16));
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, kFormatMaxLength + 1, fmt, args);
    va_end(args);
    set(buffer);
    temp->free(buffer);
    return *this;
}

void KzString::append(const char* text) {
    if (!text || !*text) return;
    Block* added = Block::make(text, static_cast<u32>(std::strlen(text)));
    if (!mpBlock) {
        mpBlock = added;
        return;
    }
    Block* old = mpBlock;
    mpBlock = concat(old, added);
    old->release();
    added->release();
}

s32 KzString::compareWithCString(const char* text) const {
    const u8* a = reinterpret_cast<const u8*>(text ? text : "");
    if (!mpBlock) return *a ? 1 : 0;
    const u8* b = reinterpret_cast<const u8*>(mpBlock->text());
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
}

const char* KzString::findNoCase(const char* text, const char* pattern) {
    if (!text || !pattern || !*pattern) return nullptr;
    for (const char* start = text; *start; ++start) {
        const u8* t = reinterpret_cast<const u8*>(start);
        const u8* p = reinterpret_cast<const u8*>(pattern);
        while (*p && *t && foldNoCase(*t) == foldNoCase(*p)) {
            ++t;
            ++p;
        }
        if (!*p) return start;
        if (!*t) return nullptr;  // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

bool operator==(const KzString& a, const KzString& b) {
    if (a.mpBlock == b.mpBlock) return true;
    if (!a.mpBlock || !b.mpBlock) return false;
    return a.mpBlock->length == b.mpBlock->length && KzString::compare(a.mpBlock, b.mpBlock) == 0;
}

bool operator<(const KzString& a, const KzString& b) {
    if (a.mpBlock == b.mpBlock) return false;
    if (!a.mpBlock) return true;
    if (!b.mpBlock) return false;
    if (a.mpBlock->length != b.mpBlock->length) return a.mpBlock->length < b.mpBlock->length;
    return KzString::compare(a.mpBlock, b.mpBlock) < 0;
}

void copyText(char* dest, const char* src) {
    while ((*dest++ = *src++) != '\0') {
    }
}
