#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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

    // The second byte of a double-byte character is not a separator.
    EXPECT_EQ(toSystemPath("\x95\x5C\\x"), "\x95\x5C/x");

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
