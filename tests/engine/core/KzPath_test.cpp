#include "engine/core/KzPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Shift-JIS bytes are written escaped: "\x95\x5C" is a kanji whose second byte
// is a backslash; "\xB1" is a half-width katakana (one byte).
namespace {

std::string normalized(std::string text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    normalizePath(buf.data());
    return buf.data();
}

}  // namespace

TEST(KzPath, NormalizePath) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\game\\data\\..\\save\\x.dat", "C:\\game\\save\\x.dat"},
        {"C:\\a\\b\\c\\..\\..\\d", "C:\\a\\d"},
        {"C:/game//data\\\\x", "C:\\game\\data\\x"},
        {"\\\\server\\share\\x", "\\\\server\\share\\x"},
        {"\\\\server\\..\\x", "\\\\x"},            // never climbs above the leading backslashes
        {"..\\a\\b", "a\\b"},                      // at the start it stops at the first character
        {"a\\..\\b", "b"},
        {"C:\\a\\b/../c.txt", "C:\\a\\b\\..\\c.txt"},  // only "..\" is recognised
        {"C:\\a\\.\\b", "C:\\a\\.\\b"},
        {"C:\\a..\\b", "C:\\a..\\b"},              // ".." inside a name is no parent step
        // A kanji whose second byte is '\' is one character.
        {"C:\\\x95\x5C\\\\x", "C:\\\x95\x5C\\x"},
        {"C:\\a\\\x95\x5C\\..\\x", "C:\\a\\x"},
        {"C:\\\x95\x5C/x", "C:\\\x95\x5C\\x"},
        // A half-width katakana is one byte: the backslash after it separates.
        {"C:\\\xB1\\\\x", "C:\\\xB1\\x"},
        {"C:\\\xB1\\..\\x", "C:\\x"},
        {"C:\\\xA0/x", "C:\\\xA0\\x"},
        // A lead byte before the terminator stands alone.
        {"C:\\a\x82", "C:\\a\x82"},
        {"", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(normalized(c.in), c.out) << c.in;
}

TEST(KzPath, FullPathSplitsIntoParts) {
    struct Case {
        const char* current;
        const char* path;
        const char* full;
        const char* folder;
        const char* drive;
        const char* fileName;
        const char* baseName;
        const char* extension;
    } cases[] = {
        {"C:\\game", "data/arc/title.arc", "C:\\game\\data\\arc\\title.arc", "C:\\game\\data\\arc", "C", "title.arc",
         "title", "arc"},
        {"D:\\x", "C:\\game\\data\\..\\save\\x.dat", "C:\\game\\save\\x.dat", "C:\\game\\save", "C", "x.dat", "x", "dat"},
        {"C:\\game", "\\\\server\\share\\a.b.c", "\\\\server\\share\\a.b.c", "\\\\server\\share", "\\\\", "a.b.c", "a",
         "b.c"},
        {"C:\\game", "readme", "C:\\game\\readme", "C:\\game", "C", "readme", "readme", ""},
        {"C:\\game\\", "save\\", "C:\\game\\save\\", "C:\\game\\save", "C", "", "", ""},
        {"C:\\game", "..\\..\\up.txt", "up.txt", "", "", "up.txt", "up", "txt"},
        // On this system a path from the root is absolute.
        {"C:\\game", "/tmp/q/x.dat", "\\tmp\\q\\x.dat", "\\tmp\\q", "", "x.dat", "x", "dat"},
        {"\\home\\u\\game", "nativePC\\sound\\bgm.xsew", "\\home\\u\\game\\nativePC\\sound\\bgm.xsew",
         "\\home\\u\\game\\nativePC\\sound", "", "bgm.xsew", "bgm", "xsew"},
        {nullptr, "a.b", "\\a.b", "", "", "a.b", "a", "b"},
        // A kanji whose second byte is '\' does not split the folder.
        {"C:\\game", "\x95\x5C\\x.txt", "C:\\game\\\x95\x5C\\x.txt", "C:\\game\\\x95\x5C", "C", "x.txt", "x", "txt"},
        {"C:\\game", "dir\\\x95\x5C.txt", "C:\\game\\dir\\\x95\x5C.txt", "C:\\game\\dir", "C", "\x95\x5C.txt",
         "\x95\x5C", "txt"},
        // A half-width katakana does not swallow the backslash after it.
        {"C:\\game", "\xB1\\x.txt", "C:\\game\\\xB1\\x.txt", "C:\\game\\\xB1", "C", "x.txt", "x", "txt"},
        // A ':' inside a double-byte character is no drive.
        {"C:\\game", "\x81:x", "C:\\game\\\x81:x", "C:\\game", "C", "\x81:x", "\x81:x", ""},
        {"C:\\game", "AB:x.y", "AB:x.y", "AB:", "AB", "x.y", "x", "y"},
    };
    for (const Case& c : cases) {
        KzPathParts parts;
        std::memset(&parts, 0x55, sizeof parts);
        EXPECT_EQ(fullPath(&parts, c.path, c.current), &parts);
        EXPECT_STREQ(parts.fullPath, c.full) << c.path;
        EXPECT_STREQ(parts.folder, c.folder) << c.path;
        EXPECT_STREQ(parts.drive, c.drive) << c.path;
        EXPECT_STREQ(parts.fileName, c.fileName) << c.path;
        EXPECT_STREQ(parts.baseName, c.baseName) << c.path;
        EXPECT_STREQ(parts.extension, c.extension) << c.path;
    }
}

TEST(KzPath, NullPathLeavesTheRecordUntouched) {
    KzPathParts parts;
    std::memset(&parts, 0x55, sizeof parts);
    KzPathParts before = parts;
    EXPECT_EQ(fullPath(&parts, nullptr, "C:\\game"), &parts);
    EXPECT_EQ(std::memcmp(&parts, &before, sizeof parts), 0);
}

TEST(KzPath, LongPathsAreCutOnCharacterBoundaries) {
    // 258 bytes of current folder, then '\' and a kanji: the kanji no longer
    // fits whole and is left out rather than cut in half.
    std::string current = "C:\\" + std::string(255, 'f');
    KzPathParts parts;
    fullPath(&parts, "\x88\x9F", current.c_str());
    EXPECT_EQ(std::string(parts.fullPath), current + "\\");
    EXPECT_STREQ(parts.fileName, "");

    // The file name holds at most 255 characters.
    std::string name = std::string(300, 'n');
    fullPath(&parts, name.c_str(), "C:");
    EXPECT_EQ(std::strlen(parts.fullPath), 259u);
    EXPECT_EQ(std::string(parts.fileName), std::string(255, 'n'));

    // A kanji straddling the folder's limit is left out whole.
    std::string deep = "\\" + std::string(253, 'd') + "\x88\x9F" + "\\x";
    fullPath(&parts, deep.c_str(), nullptr);
    EXPECT_EQ(std::string(parts.folder), "\\" + std::string(253, 'd'));
    EXPECT_STREQ(parts.fileName, "x");
}
