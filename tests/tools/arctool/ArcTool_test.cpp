#include "tools/arctool/ArcTool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/resource/cResource.h"
#include "engine/resource/rArchive.h"

namespace {

using arctool::Bytes;

class rToolTexture : public cResource {
    KZ_DTI_DECLARE(rToolTexture)
public:
    const char* getExtension() override { return "ttx"; }
};
KZ_DTI_DEFINE(rToolTexture, cResource, 0, 0);

// A class with an id of its own, as the game's character classes have.
class rToolGiven : public cResource {
    KZ_DTI_DECLARE(rToolGiven)
public:
    const char* getExtension() override { return "tgv"; }
};
KZ_DTI_DEFINE(rToolGiven, cResource, 0x80031060, 0);

Bytes randomBytes(u32 size, u32 seed) {
    Bytes data(size);
    std::mt19937 random(seed);
    for (u8& b : data) b = static_cast<u8>(random());
    return data;
}

class ArcToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_arctool_XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void put(const std::string& relative, const Bytes& data) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
        ASSERT_TRUE(arctool::writeFile(root + "/" + relative, data));
    }
    void put(const std::string& relative, const std::string& text) { put(relative, Bytes(text.begin(), text.end())); }
    int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        args.insert(args.begin(), "arctool");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        FILE* o = std::tmpfile();
        FILE* e = std::tmpfile();
        const int rc = arctool::run(static_cast<int>(argv.size()), argv.data(), o, e);
        for (auto [file, text] : {std::pair{o, out}, std::pair{e, err}}) {
            std::rewind(file);
            std::string s;
            for (int c; (c = std::fgetc(file)) != EOF;) s.push_back(static_cast<char>(c));
            if (text) *text = s;
            std::fclose(file);
        }
        return rc;
    }
    Bytes read(const std::string& relative) {
        Bytes data;
        EXPECT_TRUE(arctool::readFile(root + "/" + relative, &data)) << relative;
        return data;
    }

    std::string root;
};

TEST_F(ArcToolTest, CreateListVerifyExtractRoundTrip) {
    const Bytes big = randomBytes((1u << 20) + 4321, 1);
    put("src/big.bin", big);
    put("src/small.txt", std::string("small member"));
    put("src/empty.bin", Bytes{});
    put("pack.txt",
        "# path class source q\n"
        "stage\\s100\\big rToolTexture src/big.bin 3\n"
        "\\stage\\\\small rToolGiven src/small.txt\n"
        "stage\\empty rToolTexture src/empty.bin 0\n");
    ASSERT_EQ(run({"create", root + "/pack.txt", root + "/out/a.arc"}), 1) << "no folder for the output yet";
    std::filesystem::create_directories(root + "/out");
    std::string err;
    ASSERT_EQ(run({"create", root + "/pack.txt", root + "/out/a.arc"}, nullptr, &err), 0) << err;
    ASSERT_EQ(run({"create", root + "/pack.txt", root + "/out/b.arc"}), 0);
    const Bytes a = read("out/a.arc");
    EXPECT_TRUE(a == read("out/b.arc")) << "equal input gives equal bytes";

    arctool::Listing listing;
    std::string error;
    ASSERT_TRUE(arctool::readListing(a, &listing, &error)) << error;
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].mOffset, 8u + 80 * 3);
    EXPECT_STREQ(listing.entries[1].mPath, "stage\\small");
    EXPECT_EQ(listing.entries[1].mClassId, 0x80031060u);
    EXPECT_EQ(listing.entries[0].mClassId, KzDTI::nameId("rToolTexture"));
    EXPECT_EQ(listing.entries[0].mQuality, 3u);
    EXPECT_EQ(listing.entries[1].mQuality, 2u) << "q defaults to 2";
    EXPECT_EQ(listing.entries[2].mQuality, 0u);
    EXPECT_EQ(listing.entries[0].mUnpackedSize, big.size());
    for (size_t i = 1; i < listing.entries.size(); ++i)
        EXPECT_EQ(listing.entries[i].mOffset, listing.entries[i - 1].mOffset + listing.entries[i - 1].mPackedSize);

    std::string out;
    ASSERT_EQ(run({"list", root + "/out/a.arc"}, &out), 0);
    EXPECT_NE(out.find("ARC 3 members"), std::string::npos) << out;
    EXPECT_NE(out.find("rToolGiven stage\\small"), std::string::npos) << out;
    ASSERT_EQ(run({"verify", root + "/out/a.arc"}, &out), 0);
    ASSERT_EQ(run({"extract", root + "/out/a.arc", root + "/x"}, nullptr, &err), 0) << err;
    EXPECT_TRUE(read("x/stage/s100/big.ttx") == big);
    const std::string small = "small member";
    EXPECT_EQ(read("x/stage/small.tgv"), Bytes(small.begin(), small.end()));
    EXPECT_TRUE(read("x/stage/empty.ttx").empty());
}

TEST_F(ArcToolTest, VerifyFindsDamage) {
    std::vector<arctool::Input> members = {{"v\\a", KzDTI::nameId("rToolTexture"), randomBytes(200000, 2), 2},
                                           {"v\\b", KzDTI::nameId("rToolTexture"), Bytes(3000, 'b'), 2}};
    Bytes good;
    std::string error;
    ASSERT_TRUE(arctool::buildArchive(members, &good, &error));
    ASSERT_TRUE(arctool::verify(good, &error)) << error;
    auto set32 = [](Bytes& f, size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<u8>(v >> (8 * i));
    };
    struct Case {
        const char* name;
        void (*damage)(Bytes&, decltype(set32)&);
    };
    const Case cases[] = {
        {"version 6", [](Bytes& f, decltype(set32)&) { f[4] = 6; }},
        {"truncated file", [](Bytes& f, decltype(set32)&) { f.resize(f.size() - 10); }},
        {"truncated member", [](Bytes& f, decltype(set32)& s) { s(f, 8 + 68, 1000); }},
        {"unpacked size too small", [](Bytes& f, decltype(set32)& s) { s(f, 8 + 80 + 72, 2999); }},
        {"unpacked size too large", [](Bytes& f, decltype(set32)& s) { s(f, 8 + 80 + 72, 3001); }},
        {"trailer", [](Bytes& f, decltype(set32)&) { f.back() ^= 1; }},
        {"offset out of order", [](Bytes& f, decltype(set32)& s) { s(f, 8 + 80 + 76, 8 + 160); }},
        {"class id of no class", [](Bytes& f, decltype(set32)& s) { s(f, 8 + 64, 0x12345678); }},
        {"the same path twice", [](Bytes& f, decltype(set32)&) { f[8 + 80 + 2] = 'a'; }},
        {"the same path twice, once with a doubled separator",
         [](Bytes& f, decltype(set32)&) { std::memcpy(f.data() + 8 + 80, "v\\\\a", 5); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad, set32);
        EXPECT_FALSE(arctool::verify(bad, &error)) << c.name;
        // What verify refuses, extract refuses before writing anything.
        EXPECT_FALSE(arctool::extract(bad, root + "/x", &error)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(root + "/x")) << c.name;
    }
}

TEST_F(ArcToolTest, UnsafeInputIsRefused) {
    put("src/a.bin", std::string("a"));
    struct Case {
        const char* line;
        const char* says;
    };
    const Case cases[] = {
        {"..\\escape rToolTexture src/a.bin", "unsafe"},
        {"a\\..\\b rToolTexture src/a.bin", "unsafe"},
        {"c:\\x rToolTexture src/a.bin", "unsafe"},
        {"\\\\root rToolTexture src/a.bin", "unsafe"},
        {"a rNoSuchClass src/a.bin", "no resource class"},
        {"a cResource src/a.bin", "no resource class"},
        {"a rToolTexture src/a.bin 8", "q must be"},
        {"a rToolTexture src/missing.bin", "cannot read"},
        {"a rToolTexture", "expected"},
    };
    const std::string tooLong = std::string(64, 'x') + " rToolTexture src/a.bin";
    for (const Case& c : cases) {
        std::vector<arctool::Input> members;
        std::string error;
        EXPECT_FALSE(arctool::readManifest(c.line, root, &members, &error)) << c.line;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.line << " -> " << error;
    }
    std::vector<arctool::Input> members;
    std::string error;
    EXPECT_FALSE(arctool::readManifest(tooLong, root, &members, &error));
    // Key lists: the keys of (class, path) pairs.
    std::vector<u64> keys;
    ASSERT_TRUE(arctool::readKeyList("rToolGiven em\\em1060\n\nrToolTexture \\a\\\\b # comment\n", &keys, &error))
        << error;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], cResource::makeKey(0x80031060, "em\\em1060"));
    EXPECT_EQ(keys[1], cResource::makeKey(KzDTI::nameId("rToolTexture"), "a\\b"));
    EXPECT_FALSE(arctool::readKeyList("rToolGiven ..\\x\n", &keys, &error));
    put("keys.txt", std::string("rToolGiven em\\em1060\n"));
    ASSERT_EQ(run({"create", "--keys", root + "/keys.txt", root + "/k.arc"}), 0);
    std::string out;
    ASSERT_EQ(run({"list", root + "/k.arc"}, &out), 0);
    EXPECT_NE(out.find("ARCS 1 keys"), std::string::npos) << out;
    EXPECT_EQ(run({"frobnicate", "x"}), 2);
}

TEST_F(ArcToolTest, RootPutsTheArchiveWhereTheGameReadsIt) {
    put("src/a.bin", std::string("a"));
    put("pack.txt", std::string("a rToolTexture src/a.bin\n"));
    std::string err;
    ASSERT_EQ(run({"create", root + "/pack.txt", "--root", root + "/game", "archive\\ps3\\stage\\s100"}, nullptr, &err), 0)
        << err;
    EXPECT_TRUE(std::filesystem::exists(root + "/game/nativePC/archive/stage/s100.arc"));
    ASSERT_EQ(run({"create", root + "/pack.txt", "--root", root + "/game", "\\archive\\dlc2"}), 0);
    EXPECT_TRUE(std::filesystem::exists(root + "/game/nativePC/archive/dlc2.arc"));
    EXPECT_EQ(run({"create", root + "/pack.txt", "--root", root + "/game", "..\\up"}, nullptr, &err), 1);
    EXPECT_NE(err.find("unsafe"), std::string::npos) << err;
}

TEST_F(ArcToolTest, ExtractWritesOnlyUnderItsFolder) {
    // Member names that would land outside the folder are refused, naming
    // the member, before anything is written; the loader's table check
    // refuses the same names.
    const std::string rooted = "\\" + root.substr(1) + "\\escaped";  // "\tmp\...\escaped"
    ASSERT_LT(rooted.size(), 64u);
    const std::string cases[] = {
        rooted,
        "\\a\\b",
        "..\\b",
        "a\\..\\..\\b",
        "a/../../b",
        "c:\\x",
        "a\\x\x01y",
        "a\\x\x1b[2Jy",
        "a\x7f",
        "\\\\server\\b",
    };
    std::vector<arctool::Input> members = {{"ok", KzDTI::nameId("rToolTexture"), Bytes(4, 'k'), 2},
                                           {"a\\b", KzDTI::nameId("rToolTexture"), Bytes(10, 'x'), 2}};
    Bytes good;
    std::string error;
    ASSERT_TRUE(arctool::buildArchive(members, &good, &error));
    for (const std::string& name : cases) {
        Bytes file = good;
        std::memset(file.data() + 8 + 80, 0, 64);
        std::memcpy(file.data() + 8 + 80, name.data(), name.size());
        EXPECT_FALSE(arctool::extract(file, root + "/x", &error)) << name;
        EXPECT_NE(error.find("member 1 ("), std::string::npos) << name << " -> " << error;
        EXPECT_EQ(error.find_first_of("\x01\x1b\x7f"), std::string::npos) << "control characters are escaped";
        EXPECT_FALSE(std::filesystem::exists(root + "/x")) << name;
        EXPECT_FALSE(std::filesystem::exists(root + "/escaped.ttx")) << name;
        u32 tag = 0, count = 0;
        const char* why = nullptr;
        KzMemoryStream stream(file.data(), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
        ASSERT_TRUE(rArchive::readHeader(&stream, &tag, &count, &why));
        rArchive::Entry entries[2];
        EXPECT_FALSE(rArchive::readEntries(&stream, count, static_cast<u32>(file.size()), entries, &why)) << name;
    }
    EXPECT_TRUE(arctool::extract(good, root + "/x", &error)) << error;
    EXPECT_EQ(read("x/a/b.ttx"), Bytes(10, 'x'));
}

TEST_F(ArcToolTest, ExtractStopsAtItsSizeLimit) {
    // 4 MiB of zeros packs to a few KiB: far past 64 times the archive.
    put("src/zeros.bin", Bytes(4u << 20, 0));
    put("pack.txt", std::string("z rToolTexture src/zeros.bin\n"));
    ASSERT_EQ(run({"create", root + "/pack.txt", root + "/z.arc"}), 0);
    std::string err;
    EXPECT_EQ(run({"extract", root + "/z.arc", root + "/x"}, nullptr, &err), 1);
    EXPECT_NE(err.find("more than"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(root + "/x"));
    EXPECT_EQ(run({"extract", root + "/z.arc", root + "/x", "--max-bytes", "5000000"}, nullptr, &err), 0) << err;
    EXPECT_EQ(read("x/z.ttx").size(), 4u << 20);
    EXPECT_EQ(run({"extract", root + "/z.arc", root + "/y", "--max-bytes", "lots"}), 2);
}

TEST_F(ArcToolTest, CreateLeavesTheOldArchiveWholeWhenWritingFails) {
    put("src/a.bin", std::string("old"));
    put("src/big.bin", randomBytes(1u << 20, 3));
    put("old.txt", std::string("a rToolTexture src/a.bin\n"));
    put("new.txt", std::string("a rToolTexture src/big.bin\n"));
    ASSERT_EQ(run({"create", root + "/old.txt", root + "/a.arc"}), 0);
    const Bytes before = read("a.arc");

    // A file-size limit makes the write fail part way, as a full disk would.
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string err;
    const int rc = run({"create", root + "/new.txt", root + "/a.arc"}, nullptr, &err);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_TRUE(read("a.arc") == before);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(root)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.arc", "new.txt", "old.txt", "src"})) << "no temporary left";
}

TEST_F(ArcToolTest, WhatIsNotARegularFileIsAClearError) {
    std::filesystem::create_directories(root + "/folder");
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"list", root + "/folder"}, "folder"},
        {{"verify", root + "/fifo"}, "not a regular file"},
        {{"extract", "/dev/zero", root + "/x"}, "not a regular file"},
        {{"create", root + "/fifo", root + "/a.arc"}, "not a regular file"},
        {{"list", root + "/missing"}, "cannot open"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.args, nullptr, &err), 1) << c.args[1];
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args[1] << " -> " << err;
    }
}

}  // namespace
