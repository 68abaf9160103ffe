#include "engine/core/KzXmlReader.h"

#include "tests/engine/core/XmlTestStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes every event as one line, so a parse can be compared as a whole.
class RecordingHandler : public KzXmlHandler {
public:
    std::vector<std::string> events;
    const char* stopAt = nullptr;  // raise the handler's own error on this start tag

    void endDocument() override { events.push_back("end-document"); }
    void endElement(const char* name) override { events.push_back(std::string("end ") + name); }
    void text(const char* text, u32 size) override {
        events.push_back("text [" + std::string(text) + "] " + std::to_string(size));
    }
    void processingInstruction(const char* target, const char* data) override {
        events.push_back(std::string("pi ") + target + "|" + data);
    }
    void xmlDeclaration() override { events.push_back("declaration"); }
    void startElement(const char* name, const KzXmlAttribute* attributes, s32 count) override {
        std::string line = std::string("start ") + name;
        for (s32 i = 0; i < count; ++i)
            line += std::string(" ") + attributes[i].name + "=" + attributes[i].value;
        events.push_back(line);
        if (stopAt && std::string(name) == stopAt) error("Invalid format.");
    }
    void error(const char* message) override {
        events.push_back(std::string("error ") + message);
        KzXmlHandler::error(message);
    }
};

struct ParseResult {
    bool ok;
    std::vector<std::string> events;
};

ParseResult parse(const std::string& doc, u32 chunk = 0, s32 mode = 0) {
    TestReadStream stream(doc, chunk);
    RecordingHandler handler;
    KzXmlReader reader(&stream, mode);
    bool ok = reader.parse(&handler);
    return {ok, handler.events};
}

using Events = std::vector<std::string>;

struct ReaderCase {
    const char* label;
    std::string doc;
    bool ok;
    Events events;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.label; }

class XmlReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(XmlReaderCases, ReportsEvents) {
    const ReaderCase& c = GetParam();
    for (u32 chunk : {0u, 1u, 3u}) {
        ParseResult r = parse(c.doc, chunk);
        EXPECT_EQ(r.ok, c.ok) << c.label << " chunk " << chunk;
        EXPECT_EQ(r.events, c.events) << c.label << " chunk " << chunk;
    }
}

const std::string kErr = "error Unknown error.";

INSTANTIATE_TEST_SUITE_P(
    KzXmlReader, XmlReaderCases,
    ::testing::Values(
        ReaderCase{"blank before the first tag", "\n<a/>", false, {kErr}},
        ReaderCase{"utf-8 byte-order mark", "\xEF\xBB\xBF<a/>", true, {"start a", "end a", "end-document"}},
        ReaderCase{"two-byte byte-order mark", "\xFF\xFE<a/>", true, {"start a", "end a", "end-document"}},
        ReaderCase{"empty element", "<a x=\"1\"/>", true, {"start a x=1", "end a", "end-document"}},
        ReaderCase{"entities and character references",
                   "<a x = \"1\" y=\"&lt;&#65;&#x41;&#0x41;&amp;\"></a>", true,
                   {"start a x=1 y=<AAA&", "end a", "end-document"}},
        ReaderCase{"entities by first letters", "<a v=\"&quot;&gt;&apos;&#065;&#X4a;&#0;z\"/>", true,
                   {"start a v=\">'AJ", "end a", "end-document"}},
        ReaderCase{"four decimal digits", "<a v=\"&#1000;\"/>", false, {kErr}},
        ReaderCase{"three hex digits", "<a v=\"&#x100;\"/>", false, {kErr}},
        ReaderCase{"non-digit in a reference", "<a v=\"&#6z;\"/>", false, {kErr}},
        ReaderCase{"unknown entity letter", "<a v=\"&nbsp;\"/>", false, {kErr}},
        ReaderCase{"entity a followed by another letter", "<a v=\"&ax;\"/>", false, {kErr}},
        ReaderCase{"slash in a tag without '>'", "<a x=\"1\"/ >", false, {kErr}},
        ReaderCase{"blank runs collapse", "<a>  hello   world  </a>", true,
                   {"start a", "text [ hello world ] 14", "end a", "end-document"}},
        ReaderCase{"only blanks", "<a>   </a>", true, {"start a", "end a", "end-document"}},
        ReaderCase{"blanks inside an end tag", "<ab></ a b >", true, {"start ab", "end ab", "end-document"}},
        ReaderCase{"text after an end tag is not reported", "<a><b/>tail</a>", true,
                   {"start a", "start b", "end b", "end a", "end-document"}},
        ReaderCase{"comment ends at '>' after two dashes", "<a><!-- a -- b --><b/></a>", true,
                   {"start a", "start b", "end b", "end a", "end-document"}},
        ReaderCase{"document type is skipped", "<!DOCTYPE a><a/>", true, {"start a", "end a", "end-document"}},
        ReaderCase{"processing instruction", "<?style x?><a/>", true,
                   {"pi style|x", "start a", "end a", "end-document"}},
        ReaderCase{"anything starting with x is the declaration",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<?xyz a=\"?>\"?><a/>", true,
                   {"declaration", "declaration", "start a", "end a", "end-document"}},
        ReaderCase{"unfinished document is not an error", "<a><b x=\"1", true, {"start a", "end-document"}},
        ReaderCase{"single quotes are not recognised", "<a x='1' y=\"2\"/>", true,
                   {"start a x=2", "end a", "end-document"}},
        ReaderCase{"empty document", "", true, {"end-document"}}),
    [](const ::testing::TestParamInfo<ReaderCase>& param) { return std::to_string(param.index); });

TEST(KzXmlReader, HandlerErrorStopsTheParse) {
    TestReadStream stream("<bool name=\"x\"/>\r\n<c/>", 0);
    RecordingHandler handler;
    handler.stopAt = "bool";
    KzXmlReader reader(&stream, 0);
    EXPECT_FALSE(reader.parse(&handler));
    EXPECT_EQ(handler.events, (Events{"start bool name=x", "error Invalid format.", kErr}));
}

TEST(KzXmlReader, HandlerErrorOnTheLastByteStillFails) {
    // The stream ends right after the event that raised the error.
    TestReadStream stream("<bool name=\"x\">", 0);
    RecordingHandler handler;
    handler.stopAt = "bool";
    KzXmlReader reader(&stream, 0);
    EXPECT_FALSE(reader.parse(&handler));
    EXPECT_EQ(handler.events.back(), kErr);
}

std::string attributes(int count) {
    std::string doc = "<a";
    for (int i = 0; i < count; ++i) doc += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return doc + "/>";
}

TEST(KzXmlReader, AttributeTableLimit) {
    ParseResult full = parse(attributes(512));
    ASSERT_TRUE(full.ok);
    EXPECT_NE(full.events[0].find(" a511=511"), std::string::npos);
    ParseResult over = parse(attributes(513));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.events, (Events{kErr}));
}

// Joins the text events of a parse back into one text.
std::string joinedText(const Events& events, int* pieces) {
    std::string all;
    *pieces = 0;
    for (const std::string& e : events) {
        if (e.rfind("text [", 0) != 0) continue;
        size_t close = e.rfind("] ");
        all += e.substr(6, close - 6);
        ++*pieces;
    }
    return all;
}

TEST(KzXmlReader, LongTextWithoutBlanksLosesNoByte) {
    std::string body;
    for (int i = 0; i < 9000; ++i) body += static_cast<char>('a' + i % 26);
    ParseResult r = parse("<a>" + body + "</a>");
    ASSERT_TRUE(r.ok);
    int pieces = 0;
    EXPECT_EQ(joinedText(r.events, &pieces), body);
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(r.events[1], "text [" + body.substr(0, 4095) + "] 4095");
}

TEST(KzXmlReader, LongTextSplitsAtTheLastBlank) {
    std::string first(3000, 'x');
    std::string second(1500, 'y');
    ParseResult r = parse("<a>" + first + " " + second + "</a>");
    ASSERT_TRUE(r.ok);
    // The piece before the blank goes out without its zero; the rest is
    // reported as an ordinary text with it.
    EXPECT_EQ(r.events[1], "text [" + first + "] 3000");
    EXPECT_EQ(r.events[2], "text [" + second + "] 1501");
}

TEST(KzXmlReader, LongValuesAndNamesGrowTheTokenBuffer) {
    std::string value(20000, 'v');
    ParseResult r = parse("<a" + std::string(5000, 'n') + " k=\"" + value + "\"/>");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.events[0], "start a" + std::string(5000, 'n') + " k=" + value);
}

}  // namespace

namespace {

TEST(KzXmlReader, ConvertsAttributeTextsByMode) {
    const std::string sjis = "\x82\xA0", utf8 = "\xE3\x81\x82";
    // Mode 2 turns UTF-8 names and values into Shift-JIS; mode 1 the reverse;
    // mode 0 and texts of the other kind stay as they are.
    EXPECT_EQ(parse("<a " + utf8 + "=\"x" + utf8 + "\"/>", 0, 2).events[0], "start a " + sjis + "=x" + sjis);
    EXPECT_EQ(parse("<a v=\"" + sjis + "\"/>", 0, 1).events[0], "start a v=" + utf8);
    EXPECT_EQ(parse("<a v=\"" + utf8 + "\"/>", 0, 0).events[0], "start a v=" + utf8);
    EXPECT_EQ(parse("<a v=\"" + sjis + "\"/>", 0, 2).events[0], "start a v=" + sjis);
    // A UTF-8 character that code page 932 lacks keeps the unconverted text.
    EXPECT_EQ(parse("<a v=\"\xF0\x9F\x98\x80\"/>", 0, 2).events[0], "start a v=\xF0\x9F\x98\x80");
}

}  // namespace
