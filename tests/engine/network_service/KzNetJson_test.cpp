// The JSON-like reader's grammar and errors, and the writer's text.
#include "engine/network_service/KzNetJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzStream.h"

namespace {

// Writes every report as one line, so a whole parse compares as a list.
struct Trace : KzNetJsonHandler {
    std::vector<std::string> lines;
    void onBeginArray() override { lines.push_back("["); }
    void onEndArray() override { lines.push_back("]"); }
    void onBeginObject() override { lines.push_back("{"); }
    void onEndObject() override { lines.push_back("}"); }
    void onKey(const char* t, u32 n) override { lines.push_back("key " + std::string(t, n)); }
    void onString(const char* t, u32 n) override { lines.push_back("str " + std::string(t, n)); }
    void onInteger(s64 v) override { lines.push_back("int " + std::to_string(v)); }
    void onTrue() override { lines.push_back("true"); }
    void onFalse() override { lines.push_back("false"); }
    void onNull() override { lines.push_back("null"); }
    void onError(const char* m) override {
        KzNetJsonHandler::onError(m);
        lines.push_back("error " + std::string(m));
    }
};

struct Parsed {
    bool ok;
    std::vector<std::string> lines;
};

Parsed parse(const std::string& text) {
    std::string copy = text;
    KzMemoryStream in(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    Trace trace;
    const bool ok = KzNetJsonReader(&in).parse(&trace);
    EXPECT_EQ(trace.mError, !ok) << text;
    return {ok, trace.lines};
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(KzNetJsonReader, Grammar) {
    struct Case {
        std::string text;
        bool ok;
        Lines lines;
    };
    const Case cases[] = {
        {"{\"a\":1,\"b\":[true,null],\"c\":\"x\"}", true,
         {"{", "key a", "int 1", "key b", "[", "true", "null", "]", "key c", "str x", "}"}},
        // A number or keyword that runs into the end is never reported.
        {"[12", true, {"["}},
        {"[true", true, {"["}},
        // Leading integer only; the dot is skipped between tokens.
        {"1.5,", true, {"int 1"}},
        {".5,", true, {"int 5"}},
        {"-42 ", true, {"int -42"}},
        {"9223372036854775807,", true, {"int 9223372036854775807"}},
        {"-9223372036854775808,", true, {"int -9223372036854775808"}},
        // Line breaks inside a number are skipped.
        {"1\n2,", true, {"int 12"}},
        // No escapes: the backslash stays.
        {"[\"a\\b\"]", true, {"[", "str a\\b", "]"}},
        // A zero byte between tokens ends the input; inside a string it is text.
        {std::string("[1,\0]]]", 7), true, {"[", "int 1"}},
        {std::string("[\"a\0b\"]", 7), true, {"[", "str " + std::string("a\0b", 3), "]"}},
        // The container kind is one value, not a stack: after an array whose
        // closing bracket follows a string, the next key reads as a string...
        {"{\"a\":[\"x\"],\"b\":1}", true, {"{", "key a", "[", "str x", "]", "str b", "int 1", "}"}},
        // ...but after one that ends with a number it is a key again.
        {"{\"a\":[1],\"b\":2}", true, {"{", "key a", "[", "int 1", "]", "key b", "int 2", "}"}},
        // Errors: reported once, what came before stands.
        {"{}}", false, {"{", "}", "error Outside object"}},
        {"]", false, {"error Outside array"}},
        {"nil,", false, {"error Unknown keyword \"nil\""}},
        {"{\"a\"::1}", false, {"{", "key a", "error Not key"}},
        {"[x]", false, {"[", "error Unknown character 'x'"}},
        {"1]", false, {"int 1", "error Outside array (end of value)"}},
        {"1}", false, {"int 1", "error Outside object (end of value)"}},
        // A lone "-" and a number beyond the s64 range are errors, not values.
        {"[-,", false, {"[", "error Bad number \"-\""}},
        {"9223372036854775808,", false, {"error Bad number \"9223372036854775808\""}},
        {"-9223372036854775809,", false, {"error Bad number \"-9223372036854775809\""}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        EXPECT_EQ(p.lines, c.lines) << c.text;
    }
}

TEST(KzNetJsonReader, TokensAcrossPortionsAndTheTokenCap) {
    // A string longer than one read portion is read whole.
    const std::string longText(KzNetJsonReader::PORTION * 3 + 7, 'q');
    Parsed p = parse("[\"" + longText + "\"]");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[1], "str " + longText);

    // One past the cap is refused with a message, not grown.
    p = parse("[\"" + std::string(KzNetJsonReader::TOKEN_MAX + 1, 'q') + "\"]");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.lines.back(), "error Token too long");
    p = parse(std::string(KzNetJsonReader::TOKEN_MAX + 1, '7') + ",");
    EXPECT_EQ(p.lines.back(), "error Token too long");
}

TEST(KzNetJsonWriter, SerialRequestBody) {
    KzMemoryStream out(16, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    {
        KzNetJsonWriter w(&out);
        w.beginObject();
        w.key("serial");
        w.beginArray();
        for (s64 v : {1, 2, 3}) w.integer(v);
        w.endArray();
        w.markValueDone();
        w.endObject();
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.getBuffer()), out.tell()), "{\"serial\":[1,2,3]}");
}

TEST(KzNetJsonWriter, LongOutputIsHandedOverInPiecesAndKeptWhole) {
    KzMemoryStream out(16, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    std::string expected = "{\"k\":[";
    {
        KzNetJsonWriter w(&out);
        w.beginObject();
        w.key("k");
        w.beginArray();
        for (s64 i = 0; i < 2000; ++i) {
            w.integer(-1234567 - i);
            expected += (i ? "," : "") + std::to_string(-1234567 - i);
        }
        // Many punctuation writes in a row must not overrun the buffer (the
        // first one writes the pending comma).
        for (int i = 0; i < 5000; ++i) w.beginArray();
        expected += "," + std::string(5000, '[');
        // The destructor hands over the rest.
    }
    const std::string written(reinterpret_cast<char*>(out.getBuffer()), out.tell());
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}
