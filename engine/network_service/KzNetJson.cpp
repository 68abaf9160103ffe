#include "engine/network_service/KzNetJson.h"

#include <cstdio>
#include <string>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStream.h"

namespace {

enum class Mode { SCAN, STRING, NUMBER, KEYWORD, ERROR };
enum class Container { NONE, OBJECT, ARRAY };

bool isTerminator(u8 c) { return c == '\t' || c == ' ' || c == ',' || c == ']' || c == '}'; }

// The leading integer of a number token: an optional "-" and digits, the
// rest ignored. False when there are no digits or the value leaves the s64
// range.
bool leadingInteger(const std::string& token, s64* out) {
    size_t i = 0;
    const bool negative = i < token.size() && token[i] == '-';
    if (negative) ++i;
    if (i >= token.size() || token[i] < '0' || token[i] > '9') return false;
    // Accumulate as a negative number, which reaches one further than a
    // positive one (the s64 minimum).
    s64 value = 0;
    constexpr s64 kMin = INT64_MIN;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        const s64 digit = token[i] - '0';
        if (value < (kMin + digit) / 10) return false;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin) return false;
        value = -value;
    }
    *out = value;
    return true;
}

class Parser {
public:
    explicit Parser(KzNetJsonHandler* handler) : mHandler(handler) {}

    // False once an error was reported.
    bool feed(const u8* bytes, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            if (mStop) return true;
            step(bytes[i]);
            if (mMode == Mode::ERROR) {
                mHandler->onError(mMessage.c_str());
                return false;
            }
        }
        return true;
    }
    bool stopped() const { return mStop; }

private:
    void fail(std::string message) {
        mMessage = std::move(message);
        mMode = Mode::ERROR;
    }

    void append(u8 c) {
        if (mToken.size() >= KzNetJsonReader::TOKEN_MAX) {
            fail("Token too long");
            return;
        }
        mToken.push_back(static_cast<char>(c));
    }

    void step(u8 c) {
        switch (mMode) {
            case Mode::SCAN:
                scan(c);
                break;
            case Mode::STRING:
                if (c == '"') {
                    if (mAfterColon || mContainer == Container::ARRAY) {
                        mHandler->onString(mToken.c_str(), static_cast<u32>(mToken.size()));
                        mAfterColon = false;
                    } else {
                        mHandler->onKey(mToken.c_str(), static_cast<u32>(mToken.size()));
                    }
                    mMode = Mode::SCAN;
                } else {
                    append(c);
                }
                break;
            case Mode::NUMBER:
                if (isTerminator(c)) {
                    if (!leadingInteger(mToken, &mNumber)) {
                        fail("Bad number \"" + mToken + "\"");
                        return;
                    }
                    mHandler->onInteger(mNumber);
                    endOfValue(c);
                } else if (c != '\n' && c != '\r') {
                    append(c);
                }
                break;
            case Mode::KEYWORD:
                if (isTerminator(c)) {
                    if (mToken == "true") {
                        mHandler->onTrue();
                    } else if (mToken == "false") {
                        mHandler->onFalse();
                    } else if (mToken == "null") {
                        mHandler->onNull();
                    } else {
                        fail("Unknown keyword \"" + mToken + "\"");
                        return;
                    }
                    endOfValue(c);
                } else if (c != '\n' && c != '\r') {
                    append(c);
                }
                break;
            case Mode::ERROR:
                break;
        }
    }

    void scan(u8 c) {
        switch (c) {
            case 0:
                mStop = true;
                return;
            case '\t':
            case '\n':
            case '\r':
            case ' ':
            case ',':
            case '.':
                return;
            case '"':
                mToken.clear();
                mMode = Mode::STRING;
                return;
            case ':':
                if (mAfterColon) {
                    fail("Not key");
                } else {
                    mAfterColon = true;
                }
                return;
            case '[':
                mHandler->onBeginArray();
                ++mArrayDepth;
                mAfterColon = false;
                mContainer = Container::ARRAY;
                return;
            case ']':
                if (mArrayDepth == 0) {
                    fail("Outside array");
                } else {
                    mHandler->onEndArray();
                    --mArrayDepth;
                }
                return;
            case '{':
                mHandler->onBeginObject();
                ++mObjectDepth;
                mAfterColon = false;
                mContainer = Container::OBJECT;
                return;
            case '}':
                if (mObjectDepth == 0) {
                    fail("Outside object");
                } else {
                    mHandler->onEndObject();
                    --mObjectDepth;
                    mContainer = Container::NONE;
                }
                return;
            default:
                break;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            mToken.assign(1, static_cast<char>(c));
            mMode = Mode::NUMBER;
        } else if (c == 'f' || c == 'n' || c == 't') {
            mToken.assign(1, static_cast<char>(c));
            mMode = Mode::KEYWORD;
        } else {
            char message[32];
            std::snprintf(message, sizeof(message), "Unknown character '%1c'", c);
            fail(message);
        }
    }

    void endOfValue(u8 terminator) {
        mMode = Mode::SCAN;
        mAfterColon = false;
        if (terminator == ']') {
            if (mArrayDepth == 0) {
                fail("Outside array (end of value)");
                return;
            }
            mHandler->onEndArray();
            --mArrayDepth;
            mContainer = Container::NONE;
        } else if (terminator == '}') {
            if (mObjectDepth == 0) {
                fail("Outside object (end of value)");
                return;
            }
            mHandler->onEndObject();
            --mObjectDepth;
        }
    }

    KzNetJsonHandler* mHandler;
    Mode mMode = Mode::SCAN;
    std::string mToken;
    std::string mMessage;
    bool mAfterColon = false;
    u32 mObjectDepth = 0;
    u32 mArrayDepth = 0;
    Container mContainer = Container::NONE;
    bool mStop = false;
    s64 mNumber = 0;
};

}  // namespace

bool KzNetJsonReader::parse(KzNetJsonHandler* handler) {
    if (!handler) return false;
    KzAllocator* allocator = getAllocator(KzMemoryAllocator::TEMPORARY);
    u8* buffer = allocator ? static_cast<u8*>(allocator->alloc(PORTION, 16)) : nullptr;
    if (!buffer) {
        handler->onError("No enough memory");
        return false;
    }
    Parser parser(handler);
    bool ok = true;
    while (mpStream) {
        const u32 got = mpStream->read(buffer, PORTION);
        if (got == 0) break;
        if (!parser.feed(buffer, got > PORTION ? PORTION : got)) {
            ok = false;
            break;
        }
        if (parser.stopped()) break;
    }
    allocator->free(buffer);
    return ok;
}

// ---- writer ----------------------------------------------------------------------

KzNetJsonWriter::~KzNetJsonWriter() { writeOut(); }

void KzNetJsonWriter::flush() {
    if (mpStream) mpStream->flush();
}

void KzNetJsonWriter::put(char c) {
    // The punctuation writers do not look at the fill count; a long run of
    // them must still not run past the buffer.
    if (mFill >= BUFFER_SIZE) writeOut();
    mBuffer[mFill++] = c;
}

void KzNetJsonWriter::putCounted(char c) {
    put(c);
    if (mFill >= FLUSH_AT) writeOut();
}

void KzNetJsonWriter::writeOut() {
    if (mFill && mpStream) mpStream->write(mBuffer, mFill);
    mFill = 0;
}

void KzNetJsonWriter::separators(bool colon) {
    if (colon && mColonPending) {
        put(':');
        mColonPending = false;
    }
    if (mCommaPending) {
        put(',');
        mCommaPending = false;
    }
}

void KzNetJsonWriter::beginObject() {
    separators(true);
    put('{');
}

void KzNetJsonWriter::beginArray() {
    separators(true);
    put('[');
}

void KzNetJsonWriter::endObject() {
    put('}');
    writeOut();
}

void KzNetJsonWriter::endArray() {
    put(']');
    writeOut();
}

void KzNetJsonWriter::key(const char* text) {
    separators(false);
    put('"');
    for (const char* p = text ? text : ""; *p; ++p) putCounted(*p);
    put('"');
    mColonPending = true;
}

void KzNetJsonWriter::integer(s64 value) {
    if (mColonPending) put(':');
    if (mCommaPending) put(',');
    char digits[24];
    const int n = std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(value));
    for (int i = 0; i < n; ++i) putCounted(digits[i]);
    mColonPending = false;
    mCommaPending = true;
}

void KzNetJsonWriter::markValueDone() {
    mColonPending = false;
    mCommaPending = true;
}
