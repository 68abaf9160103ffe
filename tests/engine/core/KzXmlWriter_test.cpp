#include "engine/core/KzXmlWriter.h"

#include "engine/core/KzXmlReader.h"
#include "tests/engine/core/XmlTestStreams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KzXmlWriter, LaysOutOneElementPerLine) {
    TestWriteStream stream;
    {
        KzXmlWriter writer(&stream, 0);
        writer.writeDeclaration();
        writer.beginElement("class");
        writer.addAttribute("name", "a<b");
        writer.beginElement("bool");
        writer.addAttribute("name", "f");
        writer.endElement();
        writer.endElement();
        writer.close();
        EXPECT_FALSE(writer.isFailed());
    }
    EXPECT_EQ(stream.data,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<class name=\"a&lt;b\">\r\n"
              "\t<bool name=\"f\"/>\r\n"
              "</class>\r\n");
}

TEST(KzXmlWriter, EscapesEveryMarkupAndControlByte) {
    TestWriteStream stream;
    KzXmlWriter writer(&stream, 0);
    writer.beginElement("e");
    writer.addAttribute("v", "\x1a\t\r\n\"&'<>ok");
    writer.endElement();
    writer.close();
    EXPECT_EQ(stream.data, "<e v=\"&#x1a;&#x9;&#xd;&#xa;&quot;&amp;&apos;&lt;&gt;ok\"/>\r\n");
}

TEST(KzXmlWriter, EscapedValuesReadBackUnchanged) {
    std::string value;
    for (int c = 1; c < 128; ++c) value += static_cast<char>(c);
    TestWriteStream out;
    {
        KzXmlWriter writer(&out, 0);
        writer.beginElement("e");
        writer.addAttribute("v", value.c_str());
        writer.endElement();
    }
    struct Capture : KzXmlHandler {
        std::string value;
        void startElement(const char*, const KzXmlAttribute* a, s32 n) override {
            if (n == 1) value = a[0].value;
        }
    } handler;
    TestReadStream in(out.data, 0);
    KzXmlReader reader(&in, 0);
    ASSERT_TRUE(reader.parse(&handler));
    EXPECT_EQ(handler.value, value);
}

TEST(KzXmlWriter, WritesInPiecesOfAboutFlushSize) {
    TestWriteStream stream;
    std::string value(10000, 'q');
    {
        KzXmlWriter writer(&stream, 0);
        writer.beginElement("e");
        writer.addAttribute("v", value.c_str());
        writer.endElement();
    }
    ASSERT_GE(stream.writes.size(), 3u);
    for (size_t i = 0; i + 1 < stream.writes.size(); ++i) EXPECT_EQ(stream.writes[i], KzXmlWriter::FLUSH_AT);
    EXPECT_EQ(stream.data, "<e v=\"" + value + "\"/>\r\n");
}

TEST(KzXmlWriter, StreamThatRefusesBytesFailsTheWriter) {
    TestWriteStream stream(100);
    KzXmlWriter writer(&stream, 0);
    writer.beginElement("e");
    writer.addAttribute("v", std::string(200, 'x').c_str());
    writer.endElement();
    writer.close();
    EXPECT_TRUE(writer.isFailed());
}

TEST(KzXmlWriter, NestingBeyondTheStackIsLeftOutAndReported) {
    TestWriteStream stream;
    KzXmlWriter writer(&stream, 0);
    const int depth = KzXmlWriter::MAX_DEPTH + 10;
    for (int i = 0; i < depth; ++i) writer.beginElement("n");
    EXPECT_EQ(writer.getDepth(), KzXmlWriter::MAX_DEPTH);
    for (int i = 0; i < depth; ++i) writer.endElement();
    writer.close();
    EXPECT_TRUE(writer.isFailed());
    // What was written is still well formed: every begun element is ended.
    size_t opens = 0, closes = 0, empties = 0;
    for (size_t p = 0; (p = stream.data.find("<n", p)) != std::string::npos; ++p) ++opens;
    for (size_t p = 0; (p = stream.data.find("</n>", p)) != std::string::npos; ++p) ++closes;
    for (size_t p = 0; (p = stream.data.find("<n/>", p)) != std::string::npos; ++p) ++empties;
    EXPECT_EQ(opens, static_cast<size_t>(KzXmlWriter::MAX_DEPTH));
    EXPECT_EQ(closes + empties, opens);
}

TEST(KzXmlWriter, ParentWithManyChildrenKeepsItsEndTag) {
    TestWriteStream stream;
    {
        KzXmlWriter writer(&stream, 0);
        writer.beginElement("p");
        for (int i = 0; i < 65536; ++i) {
            writer.beginElement("c");
            writer.endElement();
        }
        writer.endElement();
    }
    EXPECT_EQ(stream.data.substr(stream.data.size() - 6), "</p>\r\n");
}

}  // namespace

namespace {

// Hiragana "a": Shift-JIS 82 A0, UTF-8 E3 81 82.
const std::string kSjisA = "\x82\xA0";
const std::string kUtf8A = "\xE3\x81\x82";

TEST(KzXmlWriter, ShiftJisIsWrittenAsUtf8InWholeCharacters) {
    // Attribute names of both parities put the flush point before a lead
    // byte once and between the two bytes of a character once.
    for (const char* name : {"v", "vv"}) {
        std::string sjis, utf8;
        for (int i = 0; i < 1800; ++i) {
            sjis += kSjisA;
            utf8 += kUtf8A;
        }
        TestWriteStream stream;
        {
            KzXmlWriter writer(&stream, 1);
            writer.beginElement("e");
            writer.addAttribute(name, sjis.c_str());
            writer.endElement();
        }
        EXPECT_EQ(stream.data, std::string("<e ") + name + "=\"" + utf8 + "\"/>\r\n") << name;
        ASSERT_GE(stream.writes.size(), 2u);
    }
}

TEST(KzXmlWriter, ModeZeroWritesBytesUnchanged) {
    TestWriteStream stream;
    {
        KzXmlWriter writer(&stream, 0);
        writer.beginElement("e");
        writer.addAttribute("v", kSjisA.c_str());
        writer.endElement();
    }
    EXPECT_EQ(stream.data, "<e v=\"" + kSjisA + "\"/>\r\n");
}

}  // namespace
