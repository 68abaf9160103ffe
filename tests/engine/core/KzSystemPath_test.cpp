#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"

namespace fs = std::filesystem;

namespace {

class SystemPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kzpath_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        mRoot = tmpl;
        fs::create_directories(mRoot + "/Data/Arc");
        std::ofstream(mRoot + "/Data/Arc/Title.ARC") << "title";
    }
    void TearDown() override { fs::remove_all(mRoot); }
    // The engine form of the scratch folder.
    std::string engine(const std::string& tail) const {
        std::string p = mRoot + tail;
        for (char& c : p) {
            if (c == '/') c = '\\';
        }
        return p;
    }
    std::string mRoot;
};

}  // namespace

TEST_F(SystemPathTest, ExistingPartsAreFoundWithoutRegardToCase) {
    struct Case {
        std::string engine, system;
    };
    const Case cases[] = {
        {engine("/Data/Arc/Title.ARC"), mRoot + "/Data/Arc/Title.ARC"},  // exact
        {engine("/data/ARC/title.arc"), mRoot + "/Data/Arc/Title.ARC"},
        {engine("/DATA/arc/"), mRoot + "/Data/Arc/"},
        // What exists in no case keeps the case it was written in.
        {engine("/data/arc/NewFile.Txt"), mRoot + "/Data/Arc/NewFile.Txt"},
        {engine("/data/Missing/More.txt"), mRoot + "/Data/Missing/More.txt"},
        {mRoot + "/data/arc", mRoot + "/Data/Arc"},  // slashes are accepted as they are
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(toSystemPath(c.engine.c_str()), c.system) << c.engine;

    // The engine's own text is code page 932 and reaches the system as
    // UTF-8; the second byte of 0x95 0x5C is no separator.
    EXPECT_EQ(toSystemPath("\x95\x5C\\x"), "\xE8\xA1\xA8/x");

    // Several names that differ only in case: the first in byte order.
    fs::create_directory(mRoot + "/Data/ab");
    fs::create_directory(mRoot + "/Data/AB");
    EXPECT_EQ(toSystemPath(engine("/data/Ab").c_str()), mRoot + "/Data/AB");
}

TEST_F(SystemPathTest, FilesOpenThroughTheLookup) {
    KzFile f(engine("/DATA/ARC/TITLE.ARC").c_str(), KzFile::MODE_READ);
    char text[8] = {};
    EXPECT_EQ(f.read(text, sizeof(text)), 5u);
    EXPECT_STREQ(text, "title");
    EXPECT_TRUE(fileExists(engine("/data/arc/title.arc").c_str()));
    KzFile w(engine("/data/arc/Written.bin").c_str(), KzFile::MODE_WRITE);
    EXPECT_TRUE(fs::exists(mRoot + "/Data/Arc/Written.bin"));
}

namespace {

// Names the system may hold: Japanese (code page 932 has it), characters
// code page 932 lacks, bytes that are no UTF-8, and bytes the engine reads as
// path syntax.
const char* const kSystemNames[] = {
    "\xE3\x81\x82",                  // あ: its last two bytes are Shift-JIS lead bytes
    "\xE8\xA1\xA8\xE7\xA4\xBA",   // 表示: code page 932 0x95 0x5C, 0x8E 0xA6
    "caf\xC3\xA9",                 // é is not in code page 932
    "\xF0\x9F\x98\x80.txt",         // an emoji
    "\xE3\x80\x9C",                  // the wave dash: code page 932 has only the full-width tilde
    "\xEF\xBD\xB1",                  // half-width katakana, one byte in code page 932
    "\xEE\x80\xBF",                  // private use, where the engine's escapes live
    "bad\xFF\xFE",                 // no UTF-8 at all
    "cut\xE3\x81",                 // a sequence cut short
    "back\\slash",
    "dri:ve",
};

std::string hex(const std::string& text) {
    std::string out;
    char b[4];
    for (unsigned char c : text) {
        std::snprintf(b, sizeof(b), "%02X ", c);
        out += b;
    }
    return out;
}

}  // namespace

TEST(SystemPathForms, SystemPathsComeBackByteForByte) {
    for (const char* name : kSystemNames) {
        const std::string system = std::string("/home/") + name + "/.local/share/x";
        const std::string engine = fromSystemPath(system.c_str());
        EXPECT_EQ(toSystemPath(engine.c_str()), system) << hex(system);
        // The engine's path routines see the same folders: no separator is
        // swallowed and none is made up.
        KzPathParts parts;
        fullPath(&parts, engine.c_str(), "\\");
        EXPECT_STREQ(parts.fileName, "x") << hex(system);
        EXPECT_EQ(toSystemPath(parts.folder), std::string("/home/") + name + "/.local/share") << hex(system);
        char checked[KzFile::PATH_SIZE];
        EXPECT_STREQ(checkPath(checked, engine.c_str()), engine.c_str()) << hex(system);
    }
    // Characters code page 932 has are held as its characters; separators
    // become backslashes, and a run of slashes one.
    EXPECT_EQ(fromSystemPath("//home///\xE3\x81\x82/"), "\\home\\\x82\xA0\\");
    EXPECT_EQ(fromSystemPath("\xE8\xA1\xA8"), "\x95\x5C");
    EXPECT_EQ(fromSystemPath(nullptr), "");
    // A name with a backslash stays one name.
    EXPECT_EQ(fromSystemPath("a\\b").find('\\'), std::string::npos);
}

TEST_F(SystemPathTest, ListingsGiveNamesThatOpenAgain) {
    std::set<std::string> expected;
    for (const char* name : kSystemNames) {
        std::ofstream(mRoot + "/Data/" + name) << name;
        expected.insert(name);
    }
    fs::create_directory(mRoot + "/Data/\xE3\x81\x82" "dir");
    std::ofstream(mRoot + "/Data/\xE3\x81\x82" "dir/caf\xC3\xA9") << "inner";

    KzFile::FileInfo info;
    std::set<std::string> listed;
    for (bool more = info.find(engine("/Data/*").c_str()); more; more = info.find(nullptr)) {
        const std::string name = info.getName().c_str();
        if (name == "." || name == ".." || (info.getAttr() & KzFile::FileInfo::ATTR_DIRECTORY)) continue;
        const std::string system = toSystemPath(name.c_str());
        listed.insert(system);
        // Built into a path as the engine builds them, the name opens the
        // file it came from.
        KzFile file((engine("/Data") + "\\" + name).c_str(), KzFile::MODE_READ);
        char text[64] = {};
        file.read(text, sizeof(text) - 1);
        EXPECT_EQ(std::string(text), system) << hex(system);
    }
    EXPECT_EQ(listed, expected);

    // '?' is one character of the engine's text, a double-byte one too.
    ASSERT_TRUE(info.find(engine("/Data/?dir").c_str()));
    EXPECT_STREQ(info.getName().c_str(), "\x82\xA0" "dir");

    // A whole tree of such names is deleted through its listings.
    EXPECT_TRUE(deleteFolderTree(engine("/Data").c_str()));
    EXPECT_FALSE(fs::exists(mRoot + "/Data"));
}

TEST_F(SystemPathTest, CurrentFolderWithNamesOfEveryKind) {
    struct Restore {
        std::string before = getCurrentFolder();
        ~Restore() { setCurrentFolder(before.c_str()); }
    } restore;
    const std::string folder = mRoot + "/\xE3\x81\x82 caf\xC3\xA9 \xF0\x9F\x98\x80";
    fs::create_directory(folder);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    ASSERT_TRUE(setCurrentFolder("."));
    EXPECT_EQ(toSystemPath(getCurrentFolder()), folder);
    // Relative names hang off it.
    EXPECT_TRUE(createFolders("made\\\x95\x5C\\file.txt"));
    EXPECT_TRUE(fs::is_directory(folder + "/made/\xE8\xA1\xA8"));
    { KzFile file("made\\\x95\x5C\\file.txt", KzFile::MODE_WRITE); }
    EXPECT_TRUE(fs::exists(folder + "/made/\xE8\xA1\xA8/file.txt"));
}
