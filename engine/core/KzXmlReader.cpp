#include "engine/core/KzXmlReader.h"

#include "engine/core/KzAllocator.h"
#include "engine/core/KzCodePage.h"
#include "engine/core/KzStream.h"

#include <cstring>

namespace {
// Working storage comes from the temporary heap, 16-byte aligned.
void* tempAlloc(u32 size) { return getAllocator(KzMemoryAllocator::TEMPORARY)->alloc(size, 16); }
void tempFree(void* block) {
    if (block) getAllocator(KzMemoryAllocator::TEMPORARY)->free(block);
}
}  // namespace

KzXmlHandler::~KzXmlHandler() = default;
void KzXmlHandler::endDocument() {}
void KzXmlHandler::endElement(const char*) {}
void KzXmlHandler::text(const char*, u32) {}
void KzXmlHandler::processingInstruction(const char*, const char*) {}
void KzXmlHandler::xmlDeclaration() {}
void KzXmlHandler::startElement(const char*, const KzXmlAttribute*, s32) {}
void KzXmlHandler::error(const char*) { mError = 1; }

KzXmlReader::KzXmlReader(KzStream* stream, s32 mode) : mStream(stream), mMode(mode) {}
KzXmlReader::~KzXmlReader() = default;

namespace {

enum State : u8 {
    DOC_START,
    AFTER_FF,
    AFTER_FE,
    AFTER_EF,
    OUTSIDE,
    TAG_OPEN,
    BLANK_AFTER_LT,
    ELEMENT_NAME,
    IN_TAG,
    ATTRIBUTE_NAME,
    BEFORE_VALUE,
    VALUE,
    AFTER_VALUE,
    EMPTY_TAG_CLOSE,
    END_TAG_START,
    END_TAG_NAME,
    TEXT,
    INSTRUCTION_OPEN,
    INSTRUCTION_TARGET,
    INSTRUCTION_DATA,
    DECLARATION,
    VERSION_WAIT,
    ENCODING_WAIT,
    VERSION,
    ENCODING,
    BANG,
    COMMENT_OPEN,
    COMMENT,
    COMMENT_DASH,
    SKIP_TO_GT,
    ENTITY,
    ENTITY_A,
    CHAR_REF,
    CHAR_REF_ZERO,
    DECIMAL_REF,
    HEX_REF,
    SKIP_TO_SEMICOLON,
    ERROR_STATE,
};

inline bool isBlank(u8 c) { return c <= 0x20; }

inline int hexDigit(u8 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Working storage of one parse call, all from the temporary heap.
struct Work {
    struct Slot {
        u32 name;          // offsets into the token buffer
        u32 value;
        bool nameOwned;    // the resolved text is a converted block of its own
        bool valueOwned;
    };

    u8* block = nullptr;
    char* token = nullptr;
    u32 tokenSize = 0;
    u32 tokenCapacity = 0;
    Slot* slots = nullptr;
    KzXmlAttribute* attributes = nullptr;
    s32 count = 0;
    s32 converted = 0;  // slots whose owned flags may be set

    bool open() {
        block = static_cast<u8*>(tempAlloc(KzXmlReader::READ_BLOCK));
        token = static_cast<char*>(tempAlloc(4096));
        tokenCapacity = token ? 4096 : 0;
        slots = static_cast<Slot*>(tempAlloc(sizeof(Slot) * KzXmlReader::MAX_ATTRIBUTES));
        attributes = static_cast<KzXmlAttribute*>(
            tempAlloc(sizeof(KzXmlAttribute) * KzXmlReader::MAX_ATTRIBUTES));
        return block && slots && attributes;
    }

    void releaseAttributes() {
        for (s32 i = 0; i < converted; ++i) {
            if (slots[i].nameOwned) tempFree(const_cast<char*>(attributes[i].name));
            if (slots[i].valueOwned) tempFree(const_cast<char*>(attributes[i].value));
            slots[i].nameOwned = slots[i].valueOwned = false;
        }
        converted = 0;
    }

    ~Work() {
        releaseAttributes();
        tempFree(block);
        tempFree(token);
        tempFree(slots);
        tempFree(attributes);
    }

    // Appends one byte; when the buffer cannot grow the byte is dropped.
    inline void push(char c) {
        if (tokenSize >= tokenCapacity && !grow()) return;
        token[tokenSize++] = c;
    }

    // Appends a run of bytes; what does not fit when the buffer cannot grow
    // is dropped.
    void pushRun(const u8* src, u32 n) {
        while (tokenCapacity - tokenSize < n && grow()) {
        }
        u32 room = tokenCapacity - tokenSize;
        if (n > room) n = room;
        char* dst = token + tokenSize;
        tokenSize += n;
        if (n > 16) {
            std::memcpy(dst, src, n);
            return;
        }
        for (u32 i = 0; i < n; ++i) dst[i] = static_cast<char>(src[i]);
    }

    bool grow() {
        u32 wanted = tokenCapacity ? tokenCapacity * 2 : 16;
        if (tokenCapacity >= KzXmlReader::MAX_TOKEN) return false;
        char* bigger = static_cast<char*>(tempAlloc(wanted));
        if (!bigger) return false;
        if (tokenSize) std::memcpy(bigger, token, tokenSize);
        tempFree(token);
        token = bigger;
        tokenCapacity = wanted;
        return true;
    }

    // Texts are read through their start offsets only after the token is
    // complete, so a growing buffer never leaves a stale pointer behind.
    const char* at(u32 offset) const { return token ? token + offset : ""; }

    // Converts one attribute text when its kind matches the mode; the
    // unconverted text stays when sizing or converting fails.
    const char* convert(const char* text, s32 mode, bool& owned) {
        owned = false;
        if (mode == 0 || isAsciiText(text, -1)) return text;
        s32 kind = detectTextEncoding(text, -1);
        bool toUtf8 = mode == 1 && kind == 2;
        bool toSjis = mode == 2 && (kind == 3 || kind == 4);
        if (!toUtf8 && !toSjis) return text;
        s32 size = toUtf8 ? shiftJisToUtf8(text, -1, nullptr, 0)
                          : utf8ToShiftJis(text, -1, nullptr, 0);
        if (size <= 0) return text;
        char* out = static_cast<char*>(tempAlloc(static_cast<u32>(size)));
        if (!out) return text;
        s32 done = toUtf8 ? shiftJisToUtf8(text, -1, out, size)
                          : utf8ToShiftJis(text, -1, out, size);
        if (done < 0) {
            tempFree(out);
            return text;
        }
        owned = true;
        return out;
    }

    void resolveAttributes(s32 mode) {
        // A start tag of 7-bit text has nothing to convert.
        if (mode != 0) {
            u8 high = 0;
            for (u32 i = 0; i < tokenSize; ++i) high |= static_cast<u8>(token[i]);
            if (!(high & 0x80)) mode = 0;
        }
        for (s32 i = 0; i < count; ++i) {
            attributes[i].name = convert(at(slots[i].name), mode, slots[i].nameOwned);
            attributes[i].value = convert(at(slots[i].value), mode, slots[i].valueOwned);
        }
        converted = count;
    }
};

}  // namespace

bool KzXmlReader::parse(KzXmlHandler* handler) {
    Work w;
    if (!mStream || !w.open()) {
        handler->error("Unknown error.");
        return false;
    }

    State state = DOC_START;
    u32 nameStart = 0;     // element name, end tag name or instruction target
    u32 dataStart = 0;     // instruction data
    u32 blankRun = 0;
    u32 refValue = 0;      // character reference being read
    u32 refDigits = 0;
    bool failed = handler->hasError();

    // The start tag is complete: hand it over, then empty the token buffer
    // unless the caller still needs the element name.
    auto completeStartTag = [&](bool keepToken) {
        w.resolveAttributes(mMode);
        handler->startElement(w.at(nameStart), w.attributes, w.count);
        if (!keepToken) w.tokenSize = 0;
        blankRun = 0;
    };

    auto reportText = [&]() {
        if (w.tokenSize == 0) return;
        if (w.tokenSize == 1 && blankRun != 0) return;  // a lone blank run
        w.push('\0');
        if (w.tokenSize && w.token[w.tokenSize - 1] == '\0')
            handler->text(w.token, w.tokenSize);
    };

    // The collected text reached the piece size: hand over what lies before its
    // last blank and keep the rest. Without a blank the whole piece goes out,
    // so no byte is lost.
    auto splitText = [&]() {
        u32 len = w.tokenSize;
        u32 cut = 0;
        for (u32 i = len - 1; i >= 1; --i) {
            if (isBlank(static_cast<u8>(w.token[i]))) {
                cut = i;
                break;
            }
        }
        if (cut) {
            w.token[cut] = '\0';
            handler->text(w.token, cut);
            u32 rest = len - cut - 1;
            std::memmove(w.token, w.token + cut + 1, rest);
            w.tokenSize = rest;
        } else {
            w.push('\0');
            if (w.tokenSize == len + 1) handler->text(w.token, len);
            w.tokenSize = 0;
        }
    };

    while (!failed) {
        u32 n = mStream->read(w.block, READ_BLOCK);
        if (n == 0) break;
        if (n > READ_BLOCK) n = READ_BLOCK;
        const u8* p = w.block;
        const u8* end = p + n;
        for (; p < end; ++p) {
            u8 c = *p;
            switch (state) {
            case DOC_START:
                if (c == 0xFF) state = AFTER_FF;
                else if (c == 0xFE) state = AFTER_FE;
                else if (c == 0xEF) state = AFTER_EF;
                else if (c == '<') state = TAG_OPEN;
                else state = ERROR_STATE;
                break;
            case AFTER_FF:
            case AFTER_FE:
                state = OUTSIDE;
                break;
            case AFTER_EF:
                if (c != 0xBB) state = OUTSIDE;
                break;
            case OUTSIDE: {
                const void* lt = std::memchr(p, '<', static_cast<size_t>(end - p));
                if (!lt) {
                    p = end - 1;
                    break;
                }
                p = static_cast<const u8*>(lt);
                state = TAG_OPEN;
                break;
            }
            case TAG_OPEN:
                if (c == '?') state = INSTRUCTION_OPEN;
                else if (c == '!') state = BANG;
                else if (c == '/') state = END_TAG_START;
                else if (isBlank(c)) state = BLANK_AFTER_LT;
                else goto nameBegins;
                break;
            case BLANK_AFTER_LT:
                if (isBlank(c)) break;
            nameBegins:
                w.releaseAttributes();
                w.tokenSize = 0;
                nameStart = 0;
                w.push(static_cast<char>(c));
                w.count = 0;
                state = ELEMENT_NAME;
                break;
            case ELEMENT_NAME:
                if (c == '/') {
                    w.push('\0');
                    state = EMPTY_TAG_CLOSE;
                } else if (c == '>') {
                    w.push('\0');
                    completeStartTag(false);
                    state = TEXT;
                } else if (isBlank(c)) {
                    w.push('\0');
                    state = IN_TAG;
                } else {
                    const u8* q = p + 1;
                    while (q < end && !isBlank(*q) && *q != '/' && *q != '>') ++q;
                    w.pushRun(p, static_cast<u32>(q - p));
                    p = q - 1;
                }
                break;
            case IN_TAG:
                if (c == '/') {
                    state = EMPTY_TAG_CLOSE;
                } else if (c == '>') {
                    completeStartTag(false);
                    state = TEXT;
                } else if (!isBlank(c)) {
                    if (w.count >= MAX_ATTRIBUTES) {
                        state = ERROR_STATE;  // more attributes than one start tag may hold
                        break;
                    }
                    w.slots[w.count].name = w.tokenSize;
                    w.slots[w.count].value = w.tokenSize;
                    w.slots[w.count].nameOwned = w.slots[w.count].valueOwned = false;
                    w.push(static_cast<char>(c));
                    state = ATTRIBUTE_NAME;
                }
                break;
            case ATTRIBUTE_NAME:
                if (c == '=' || isBlank(c)) {
                    w.push('\0');
                    state = BEFORE_VALUE;
                } else {
                    const u8* q = p + 1;
                    while (q < end && *q != '=' && !isBlank(*q)) ++q;
                    w.pushRun(p, static_cast<u32>(q - p));
                    p = q - 1;
                }
                break;
            case BEFORE_VALUE:
                if (c == '"') {
                    w.slots[w.count].value = w.tokenSize;
                    state = VALUE;
                }
                break;
            case VALUE:
                if (c != '"' && c != '&') {
                    const u8* q = p + 1;
                    while (q < end && *q != '"' && *q != '&') ++q;
                    w.pushRun(p, static_cast<u32>(q - p));
                    p = q - 1;
                    break;
                }
                if (c == '"') {
                    w.push('\0');
                    ++w.count;
                    state = AFTER_VALUE;
                } else if (c == '&') {
                    state = ENTITY;
                } else {
                    w.push(static_cast<char>(c));
                }
                break;
            case AFTER_VALUE:
                if (c == '/') {
                    state = EMPTY_TAG_CLOSE;
                } else if (c == '>') {
                    completeStartTag(false);
                    state = TEXT;
                } else if (isBlank(c)) {
                    state = IN_TAG;
                }
                break;
            case EMPTY_TAG_CLOSE:
                if (c == '>') {
                    completeStartTag(true);
                    if (!handler->hasError()) handler->endElement(w.at(nameStart));
                    w.tokenSize = 0;
                    state = OUTSIDE;
                } else {
                    state = ERROR_STATE;
                }
                break;
            case END_TAG_START:
                if (!isBlank(c)) {
                    w.tokenSize = 0;
                    nameStart = 0;
                    w.push(static_cast<char>(c));
                    state = END_TAG_NAME;
                }
                break;
            case END_TAG_NAME:
                if (c == '>') {
                    w.push('\0');
                    handler->endElement(w.at(nameStart));
                    w.tokenSize = 0;
                    state = OUTSIDE;
                } else if (!isBlank(c)) {
                    w.push(static_cast<char>(c));
                }
                break;
            case TEXT:
                if (c == '<') {
                    reportText();
                    w.tokenSize = 0;
                    state = TAG_OPEN;
                    break;
                }
                if (isBlank(c)) {
                    if (blankRun == 0) w.push(static_cast<char>(c));
                    ++blankRun;
                } else {
                    // A run of other bytes, never past the piece size.
                    const u8* q = p + 1;
                    const u8* limit = p + (TEXT_PIECE - w.tokenSize);
                    if (limit > end) limit = end;
                    while (q < limit && !isBlank(*q) && *q != '<') ++q;
                    w.pushRun(p, static_cast<u32>(q - p));
                    p = q - 1;
                    blankRun = 0;
                }
                if (w.tokenSize >= TEXT_PIECE) splitText();
                break;
            case INSTRUCTION_OPEN:
                if (c == 'x') {
                    handler->xmlDeclaration();
                    state = DECLARATION;
                } else {
                    w.tokenSize = 0;
                    nameStart = 0;
                    w.push(static_cast<char>(c));
                    state = INSTRUCTION_TARGET;
                }
                break;
            case INSTRUCTION_TARGET:
                if (isBlank(c)) {
                    w.push('\0');
                    dataStart = w.tokenSize;
                    state = INSTRUCTION_DATA;
                } else {
                    w.push(static_cast<char>(c));
                }
                break;
            case INSTRUCTION_DATA:
                if (c == '?') {
                    w.push('\0');
                    handler->processingInstruction(w.at(nameStart), w.at(dataStart));
                    w.tokenSize = 0;
                    state = SKIP_TO_GT;
                } else {
                    w.push(static_cast<char>(c));
                }
                break;
            case DECLARATION:
                // The version and encoding texts steer nothing, so they are
                // only skipped.
                if (c == '>') state = OUTSIDE;
                else if (c == 'v') state = VERSION_WAIT;
                else if (c == 'e') state = ENCODING_WAIT;
                break;
            case VERSION_WAIT:
                if (c == '"') state = VERSION;
                break;
            case ENCODING_WAIT:
                if (c == '"') state = ENCODING;
                break;
            case VERSION:
            case ENCODING:
                if (c == '"') state = DECLARATION;
                break;
            case BANG:
                state = c == '-' ? COMMENT_OPEN : SKIP_TO_GT;
                break;
            case COMMENT_OPEN:
                if (c == '-') state = COMMENT;
                break;
            case COMMENT:
                if (c == '-') state = COMMENT_DASH;
                break;
            case COMMENT_DASH:
                state = c == '-' ? SKIP_TO_GT : COMMENT;
                break;
            case SKIP_TO_GT:
                if (c == '>') state = OUTSIDE;
                break;
            case ENTITY:
                if (c == 'l') {
                    w.push('<');
                    state = SKIP_TO_SEMICOLON;
                } else if (c == 'g') {
                    w.push('>');
                    state = SKIP_TO_SEMICOLON;
                } else if (c == 'q') {
                    w.push('"');
                    state = SKIP_TO_SEMICOLON;
                } else if (c == 'a') {
                    state = ENTITY_A;
                } else if (c == '#') {
                    state = CHAR_REF;
                } else {
                    state = ERROR_STATE;
                }
                break;
            case ENTITY_A:
                if (c == 'm') {
                    w.push('&');
                    state = SKIP_TO_SEMICOLON;
                } else if (c == 'p') {
                    w.push('\'');
                    state = SKIP_TO_SEMICOLON;
                } else {
                    state = ERROR_STATE;
                }
                break;
            // Character references are read digit by digit, so a reference
            // that straddles two read blocks is read like any other.
            case CHAR_REF:
                refValue = 0;
                refDigits = 0;
                if (c == 'x' || c == 'X') {
                    state = HEX_REF;
                } else if (c == '0') {
                    refDigits = 1;
                    state = CHAR_REF_ZERO;
                } else if (c >= '1' && c <= '9') {
                    refValue = c - '0';
                    refDigits = 1;
                    state = DECIMAL_REF;
                } else {
                    state = ERROR_STATE;
                }
                break;
            case CHAR_REF_ZERO:
                if (c == 'x' || c == 'X') {
                    refDigits = 0;
                    state = HEX_REF;
                    break;
                }
                state = DECIMAL_REF;
                [[fallthrough]];
            case DECIMAL_REF:
                if (c >= '0' && c <= '9') {
                    if (++refDigits > 3) {
                        state = ERROR_STATE;
                        break;
                    }
                    refValue = refValue * 10 + (c - '0');
                } else if (c == ';') {
                    w.push(static_cast<char>(refValue & 0xFF));
                    state = VALUE;
                } else if (c == 0) {
                    w.push(static_cast<char>(refValue & 0xFF));
                    state = SKIP_TO_SEMICOLON;
                } else {
                    state = ERROR_STATE;
                }
                break;
            case HEX_REF: {
                int d = hexDigit(c);
                if (d >= 0) {
                    if (++refDigits > 2) {
                        state = ERROR_STATE;
                        break;
                    }
                    refValue = refValue * 16 + static_cast<u32>(d);
                } else if (c == ';') {
                    w.push(static_cast<char>(refValue & 0xFF));
                    state = VALUE;
                } else if (c == 0) {
                    w.push(static_cast<char>(refValue & 0xFF));
                    state = SKIP_TO_SEMICOLON;
                } else {
                    state = ERROR_STATE;
                }
                break;
            }
            case SKIP_TO_SEMICOLON:
                if (c == ';') state = VALUE;
                break;
            case ERROR_STATE:
                break;
            }
            if (state == ERROR_STATE || handler->hasError()) {
                failed = true;
                break;
            }
        }
    }

    // A handler that raised its error on the last event fails the parse as
    // well; the end of the stream never turns an error into success.
    if (failed || handler->hasError()) {
        handler->error("Unknown error.");
        return false;
    }
    handler->endDocument();
    return true;
}
