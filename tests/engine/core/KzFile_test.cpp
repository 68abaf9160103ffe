#include "engine/core/KzFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

namespace fs = std::filesystem;

namespace {

struct FatalStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void throwOnFatal(const char* message, void*) { throw FatalStop(message); }

std::vector<u8> filePattern(u32 n) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>((i * 31) ^ (i >> 8));
    return v;
}

// A scratch folder per test; paths are handed to the engine in its own form.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kzfile_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        mRoot = tmpl;
        mOldHandler = getFatalErrorHandler();
        mOldUser = getFatalErrorUser();
        setFatalErrorHandler(throwOnFatal, nullptr);
    }
    void TearDown() override {
        setFatalErrorHandler(mOldHandler, mOldUser);
        std::error_code ec;
        fs::permissions(mRoot, fs::perms::owner_all, ec);
        fs::remove_all(mRoot, ec);
    }
    // The engine form of a path below the scratch folder.
    std::string path(const std::string& relative = "") const {
        std::string p = mRoot + (relative.empty() ? "" : "/" + relative);
        for (char& c : p) {
            if (c == '/') c = '\\';
        }
        return p;
    }
    std::string sys(const std::string& relative) const { return mRoot + "/" + relative; }
    void put(const std::string& relative, const std::vector<u8>& bytes) const {
        std::ofstream out(sys(relative), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void put(const std::string& relative, const std::string& text) const {
        put(relative, std::vector<u8>(text.begin(), text.end()));
    }
    std::string get(const std::string& relative) const {
        std::ifstream in(sys(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string mRoot;
    KzFatalErrorHandler mOldHandler = nullptr;
    void* mOldUser = nullptr;
};

}  // namespace

TEST_F(FileTest, MissingFileInAReadModeEndsTheProgram) {
    const std::string missing = path("nothere.bin");
    EXPECT_EXIT(
        {
            setFatalErrorHandler(nullptr, nullptr);
            KzFile f(missing.c_str(), KzFile::MODE_READ);
        },
        ::testing::ExitedWithCode(1), "Failed open file\\. .*nothere\\.bin 2");

    struct Case {
        std::string path;
        u32 mode;
        int error;
    };
    fs::create_directory(sys("folder"));
    ASSERT_EQ(mkfifo(sys("fifo").c_str(), 0600), 0);
    const Case cases[] = {
        {path("fifo"), KzFile::MODE_READ, ENODEV},  // refused, not waited on
        {path("fifo"), KzFile::MODE_WRITE_OPEN, ENXIO},  // no reader: refused at once
        {missing, KzFile::MODE_READ, ENOENT},
        {missing, KzFile::MODE_READ_ASYNC, ENOENT},
        {path("nofolder\\x.bin"), KzFile::MODE_WRITE, ENOENT},
        {path("folder"), KzFile::MODE_READ, EISDIR},
        {path("folder\\\\x.bin"), KzFile::MODE_WRITE, ENOENT},  // doubled separator: emptied
        {path("x.bin"), 23, EINVAL},
        {path("x.bin"), 16, EINVAL},
    };
    for (const Case& c : cases) {
        KzFile f;
        try {
            f.open(c.path.c_str(), c.mode);
            ADD_FAILURE() << c.path << " opened in mode " << c.mode;
        } catch (const FatalStop& stop) {
            EXPECT_EQ(std::string(stop.what()), "Failed open file. " + c.path + " " + std::to_string(c.error) + "\n");
        }
        EXPECT_FALSE(f.isOpen());
        EXPECT_EQ(f.getMode(), static_cast<u32>(KzFile::MODE_CLOSED));
        EXPECT_EQ(f.getLastError(), static_cast<u32>(c.error));
    }
    EXPECT_FALSE(fs::exists(sys("x.bin")));
}

TEST_F(FileTest, OpenModesCreateKeepOrEmptyTheFile) {
    struct Case {
        u32 mode;
        bool readable, writable, emptied;
    };
    const Case cases[] = {
        {KzFile::MODE_READ, true, false, false},        {KzFile::MODE_READ_ASYNC, true, false, false},
        {KzFile::MODE_WRITE, false, true, true},         {KzFile::MODE_WRITE_OPEN, false, true, false},
        {KzFile::MODE_READ_WRITE, true, true, true},     {KzFile::MODE_READ_WRITE_OPEN, true, true, false},
    };
    for (const Case& c : cases) {
        put("data.txt", "hello world");
        const std::string p = path("data.txt");
        KzFile f(p.c_str(), c.mode);
        EXPECT_TRUE(f.isOpen());
        EXPECT_EQ(f.getMode(), c.mode);
        EXPECT_STREQ(f.getPath(), p.c_str());
        EXPECT_EQ(f.isReadable(), c.readable) << c.mode;
        EXPECT_EQ(f.isWritable(), c.writable) << c.mode;
        EXPECT_EQ(f.isAsync(), c.mode == KzFile::MODE_READ_ASYNC) << c.mode;
        EXPECT_EQ(f.getSize(), c.emptied ? 0u : 11u) << c.mode;
        if (c.writable) {
            EXPECT_EQ(f.write("HELLO", 5), 5u);
        }
        if (c.readable) {
            f.seek(0, KzFile::ORIGIN_BEGIN);
            char text[16] = {};
            const u32 n = f.read(text, sizeof(text));
            const std::string expected = c.emptied ? "HELLO" : c.writable ? "HELLO world" : "hello world";
            EXPECT_EQ(std::string(text, n), expected) << c.mode;
        }
        f.close();
        EXPECT_FALSE(f.isOpen());
        EXPECT_STREQ(f.getPath(), "");
        EXPECT_FALSE(f.isReadable() || f.isWritable());
    }
    // Modes 19 to 22 create a missing file.
    for (u32 mode = KzFile::MODE_WRITE; mode <= KzFile::MODE_READ_WRITE_OPEN; ++mode) {
        const std::string name = "new" + std::to_string(mode);
        KzFile f(path(name).c_str(), mode);
        EXPECT_TRUE(fs::exists(sys(name)));
    }
}

TEST_F(FileTest, SeekTellAndSizeOutsideTheBlockMode) {
    put("ten.bin", filePattern(10));
    KzFile f(path("ten.bin").c_str(), KzFile::MODE_READ_WRITE_OPEN);
    EXPECT_EQ(f.seek(3, KzFile::ORIGIN_END), 13u);  // the offset is added to the size
    EXPECT_EQ(f.tell(), 13u);
    EXPECT_EQ(f.seek(-5, KzFile::ORIGIN_CURRENT), 8u);
    EXPECT_EQ(f.seek(-1, KzFile::ORIGIN_BEGIN), 8u);  // refused: the pointer stays
    EXPECT_NE(f.getLastError(), 0u);
    EXPECT_EQ(f.seek(1, 0), 0u);
    u8 buffer[16];
    EXPECT_EQ(f.read(buffer, 16), 2u);
    EXPECT_EQ(f.read(buffer, 16), 0u);
    f.setSize(4);
    EXPECT_EQ(f.getSize(), 4u);
    EXPECT_EQ(f.tell(), 10u);  // setSize keeps the position
    f.setSize(100);
    EXPECT_EQ(f.getSize(), 100u);
}

TEST_F(FileTest, BlockModeReadsDeliverTheRightBytes) {
    const std::vector<u8> data = filePattern(10000);
    put("big.bin", data);
    struct Case {
        u32 position, size, expected;
    };
    const Case cases[] = {
        {1000, 5000, 5000},  // head, one whole block, tail
        {0, 4096, 4096},     // whole blocks only
        {100, 200, 200},     // inside one block
        {2047, 2, 2},        // across one boundary
        {2048, 2048, 2048},  // exactly one block
        {9950, 100, 50},     // cut at the end
        {10000, 10, 0},      // at the end
        {12000, 10, 0},      // past the end
        {0, 10000, 10000},
    };
    std::vector<u8> out(10008);
    for (int async = 0; async < 2; ++async) {
        for (u32 offset : {0u, 1u}) {  // word-aligned and unaligned destinations
            for (const Case& c : cases) {
                KzFile f(path("big.bin").c_str(), KzFile::MODE_READ_ASYNC);
                ASSERT_TRUE(f.isAsync());
                EXPECT_EQ(f.getSize(), 10000u);
                EXPECT_EQ(f.seek(static_cast<s32>(c.position), KzFile::ORIGIN_BEGIN), c.position);
                u8* dst = out.data() + offset;
                const u32 n = async ? f.readAsync(dst, c.size) : f.read(dst, c.size);
                f.wait();
                EXPECT_FALSE(f.isBusy());
                ASSERT_EQ(n, c.expected) << c.position << " " << c.size;
                if (n) {
                    EXPECT_EQ(std::memcmp(dst, data.data() + c.position, n), 0) << c.position << " " << c.size;
                }
                if (c.position <= 10000) {
                    EXPECT_EQ(f.tell(), c.position + n);
                }
            }
        }
    }
    KzFile f(path("big.bin").c_str(), KzFile::MODE_READ_ASYNC);
    f.seek(9950, KzFile::ORIGIN_BEGIN);
    EXPECT_EQ(f.read(out.data(), 100), 50u);
    EXPECT_EQ(f.read(out.data(), 100), 0u);
    // Seeks move the kept position without asking the system.
    EXPECT_EQ(f.seek(3, KzFile::ORIGIN_END), 9997u);
    EXPECT_EQ(f.seek(5, KzFile::ORIGIN_CURRENT), 10000u);
    EXPECT_EQ(f.seek(-10, KzFile::ORIGIN_CURRENT), 9990u);  // an unsigned sum: a step back
    EXPECT_EQ(f.seek(-10000, KzFile::ORIGIN_CURRENT), 10000u);  // back past the start: clamped to the size
    EXPECT_EQ(f.seek(20000, KzFile::ORIGIN_END), 0u);
    EXPECT_EQ(f.seek(1, 4), 0u);
}

TEST_F(FileTest, BlockModeReportsWhatAFailedReadReallyDelivered) {
    put("shrinks.bin", filePattern(10000));
    KzFile f(path("shrinks.bin").c_str(), KzFile::MODE_READ_ASYNC);
    // The file loses its end after the size was recorded: the blocks behind
    // the cut cannot be read.
    ASSERT_EQ(::truncate(sys("shrinks.bin").c_str(), 3000), 0);
    std::vector<u8> out(5000);
    f.seek(1000, KzFile::ORIGIN_BEGIN);
    EXPECT_EQ(f.readAsync(out.data(), 5000), 2000u);
    EXPECT_EQ(f.tell(), 3000u);
    EXPECT_EQ(std::memcmp(out.data(), filePattern(3000).data() + 1000, 2000), 0);
    EXPECT_EQ(f.read(out.data(), 100), 0u);
}

TEST_F(FileTest, FailedWriteEndsTheProgram) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    KzFile f("/dev/full", KzFile::MODE_WRITE_OPEN);
    try {
        f.write("x", 1);
        ADD_FAILURE() << "write to a full device succeeded";
    } catch (const FatalStop& stop) {
        EXPECT_EQ(std::string(stop.what()), "Failed open file. /dev/full " + std::to_string(ENOSPC) + "\n");
    }
}

TEST(KzFileStream, WithoutAFileAnswersNothing) {
    KzFileStream s;
    u8 b[4];
    EXPECT_FALSE(s.isReadable() || s.isWritable() || s.isSeekable() || s.isAsync() || s.isBusy());
    EXPECT_EQ(s.read(b, 4) + s.readAsync(b, 4) + s.write(b, 4) + s.tell() + s.getSize() + s.seek(1, 0), 0u);
    s.wait();
    s.flush();
    s.reserve(10);
    s.close();
    EXPECT_EQ(s.getFile(), nullptr);
}

TEST_F(FileTest, FileStreamForwardsToItsFile) {
    put("s.bin", filePattern(100));
    KzFile reader(path("s.bin").c_str(), KzFile::MODE_READ);
    KzFileStream s(&reader);
    EXPECT_TRUE(s.isReadable());
    EXPECT_FALSE(s.isWritable());
    EXPECT_TRUE(s.isSeekable());
    EXPECT_EQ(s.write("x", 1), 0u);  // not writable: the file is not asked
    EXPECT_EQ(s.getSize(), 100u);
    EXPECT_EQ(s.seek(10, KzStream::FROM_BEGIN), 10u);
    EXPECT_EQ(s.seek(5, KzStream::FROM_CURRENT), 15u);
    EXPECT_EQ(s.seek(-20, KzStream::FROM_END), 80u);  // the file's end origin adds the offset
    EXPECT_EQ(s.seek(0, 3), 0u);
    u8 b[30];
    EXPECT_EQ(s.read(b, 30), 20u);
    EXPECT_EQ(s.tell(), 100u);
    s.skip(-1);
    s.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(s.getFile(), nullptr);

    KzFile writer(path("w.bin").c_str(), KzFile::MODE_WRITE);
    s.setFile(&writer);
    EXPECT_TRUE(s.isWritable());
    EXPECT_EQ(s.read(b, 1), 0u);
    EXPECT_EQ(s.write("abc", 3), 3u);
    writer.close();
    EXPECT_EQ(get("w.bin"), "abc");
}

TEST(KzFileHelpers, CheckPathEmptiesDoubledSeparators) {
    struct Case {
        const char* path;
        bool kept;
    };
    const Case cases[] = {
        {"data\\arc\\title.arc", true},
        {"data\\\\arc", false},
        {"data\\/arc", false},
        {"data//arc", false},
        {"\\\\server\\share\\a.b.c", true},  // a leading pair is a network path
        {"\\\\server\\\\share", false},
        {"data\\arc\\", true},
        {"\x95\x5C\\x", true},  // a double-byte character ending in 0x5C is no separator
        {"", true},
    };
    char holder[KzFile::PATH_SIZE];
    for (const Case& c : cases) {
        EXPECT_STREQ(checkPath(holder, c.path), c.kept ? c.path : "") << c.path;
    }
    const std::string tooLong(KzFile::PATH_SIZE, 'a');
    EXPECT_STREQ(checkPath(holder, tooLong.c_str()), "");  // cut, it would name another file
    EXPECT_STREQ(checkPath(holder, tooLong.substr(1).c_str()), tooLong.substr(1).c_str());
    EXPECT_STREQ(checkPath(holder, nullptr), "");
}

TEST_F(FileTest, FileAndFolderHelpers) {
    put("a.txt", "alpha");
    EXPECT_TRUE(fileExists(path("a.txt").c_str()));
    EXPECT_FALSE(fileExists(path("b.txt").c_str()));
    EXPECT_EQ(fileLastError, static_cast<u32>(ENOENT));

    EXPECT_TRUE(copyFile(path("a.txt").c_str(), path("b.txt").c_str()));
    put("c.txt", "longer text here");
    EXPECT_TRUE(copyFile(path("a.txt").c_str(), path("c.txt").c_str()));  // overwrites
    EXPECT_EQ(get("c.txt"), "alpha");
    EXPECT_FALSE(copyFile(path("a.txt").c_str(), path("a.txt").c_str()));  // onto itself: refused, kept
    EXPECT_EQ(get("a.txt"), "alpha");
    EXPECT_FALSE(copyFile(path("none.txt").c_str(), path("d.txt").c_str()));

    EXPECT_FALSE(moveFile(path("a.txt").c_str(), path("b.txt").c_str()));  // the target exists
    EXPECT_EQ(fileLastError, static_cast<u32>(EEXIST));
    EXPECT_TRUE(moveFile(path("a.txt").c_str(), path("moved.txt").c_str()));
    EXPECT_FALSE(fileExists(path("a.txt").c_str()));
    EXPECT_EQ(get("moved.txt"), "alpha");

    EXPECT_TRUE(deleteFile(path("moved.txt").c_str()));
    EXPECT_FALSE(deleteFile(path("moved.txt").c_str()));
    EXPECT_EQ(fileLastError, static_cast<u32>(ENOENT));

    EXPECT_TRUE(createDirectory(path("dir").c_str()));
    EXPECT_FALSE(createDirectory(path("dir").c_str()));  // exists already
    EXPECT_FALSE(createDirectory(path("no\\such\\dir").c_str()));
    EXPECT_FALSE(deleteFile(path("dir").c_str()));  // a folder is not a file
    EXPECT_TRUE(fs::is_directory(sys("dir")));
}

TEST_F(FileTest, CreateFoldersMakesTheWholeWay) {
    EXPECT_TRUE(createFolders(path("one\\two\\three\\file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(sys("one/two/three")));
    EXPECT_FALSE(fs::exists(sys("one/two/three/file.txt")));  // the last part is a file name
    EXPECT_TRUE(createFolders(path("one\\two\\four\\").c_str()));
    EXPECT_TRUE(fs::is_directory(sys("one/two/four")));
    EXPECT_TRUE(createFolders(path("one\\two\\four\\x").c_str()));  // all there already

    // A file in the way: the folder cannot be made, and the answer says so.
    put("blocker", "x");
    EXPECT_FALSE(createFolders(path("blocker\\inner\\file.txt").c_str()));
    EXPECT_FALSE(fs::exists(sys("blocker/inner")));
}

TEST_F(FileTest, DeleteFolderTreeRemovesEverythingInside) {
    EXPECT_TRUE(deleteFolderTree(path("missing").c_str()));

    fs::create_directories(sys("tree/sub/deeper"));
    put("tree/a.txt", "a");
    put("tree/.hidden", "h");
    put("tree/sub/b.txt", "b");
    put("tree/sub/deeper/c.txt", "c");
    // A link to a folder outside the tree goes; what it points at stays.
    fs::create_directories(sys("outside"));
    put("outside/keep.txt", "keep");
    fs::create_directory_symlink(sys("outside"), sys("tree/link"));
    EXPECT_TRUE(deleteFolderTree(path("tree").c_str()));
    EXPECT_FALSE(fs::exists(sys("tree")));
    EXPECT_EQ(get("outside/keep.txt"), "keep");

    // A tree that cannot be emptied is reported.
    fs::create_directories(sys("locked/inner"));
    put("locked/inner/x.txt", "x");
    fs::permissions(sys("locked/inner"), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_FALSE(deleteFolderTree(path("locked").c_str()));
        EXPECT_TRUE(fs::exists(sys("locked/inner/x.txt")));
    }
    fs::permissions(sys("locked/inner"), fs::perms::owner_all);
}

TEST_F(FileTest, CurrentFolderIsRememberedOnlyWhenItChanged) {
    const std::string before = getCurrentFolder();
    const fs::path processBefore = fs::current_path();
    ASSERT_FALSE(before.empty());

    EXPECT_FALSE(setCurrentFolder(path("nowhere").c_str()));
    EXPECT_EQ(fileLastError, static_cast<u32>(ENOENT));
    EXPECT_EQ(std::string(getCurrentFolder()), before);
    EXPECT_EQ(fs::current_path(), processBefore);

    fs::create_directory(sys("work"));
    ASSERT_TRUE(setCurrentFolder(path("work").c_str()));
    EXPECT_EQ(std::string(getCurrentFolder()), path("work"));
    EXPECT_EQ(fs::current_path(), fs::path(sys("work")));
    // Relative names now hang off it.
    EXPECT_TRUE(createFolders("made\\file.txt"));
    EXPECT_TRUE(fs::is_directory(sys("work/made")));
    KzPathParts parts;
    fullPath(&parts, "x.txt");
    EXPECT_EQ(std::string(parts.fullPath), path("work\\x.txt"));

    // A relative folder is remembered as the folder it led to.
    ASSERT_TRUE(setCurrentFolder("made"));
    EXPECT_EQ(std::string(getCurrentFolder()), path("work\\made"));

    ASSERT_TRUE(setCurrentFolder(before.c_str()));
    EXPECT_EQ(fs::current_path(), processBefore);
}

TEST_F(FileTest, LocalAppDataFolderFollowsTheUsersDataFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", sys("data/").c_str(), 1);
    EXPECT_EQ(std::string(getLocalAppDataFolder()), path("data"));
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        std::string expected = std::string(home) + "/.local/share";
        for (char& c : expected) {
            if (c == '/') c = '\\';
        }
        EXPECT_EQ(std::string(getLocalAppDataFolder()), expected);
    }
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(FileTest, LastErrorBelongsToTheThread) {
    EXPECT_FALSE(fileExists(path("none").c_str()));
    EXPECT_EQ(fileLastError, static_cast<u32>(ENOENT));
    u32 seen = 1;
    std::thread other([&] { seen = fileLastError; });
    other.join();
    EXPECT_EQ(seen, 0u);
}

TEST_F(FileTest, ListingsGiveEntriesWithTheirDetails) {
    put("notes.txt", "12345");
    put("Other.TXT", "");
    put(".profile", "p");
    put("plain", "");
    put("a.b.c", "");
    fs::create_directory(sys("folder"));
    ::chmod(sys("plain").c_str(), 0444);

    KzFile::FileInfo info;
    std::vector<std::string> names;
    for (bool more = info.find((path() + "\\*").c_str()); more; more = info.find(nullptr)) {
        names.emplace_back(info.getName().c_str());
        const std::string name = names.back();
        if (name == "notes.txt") {
            EXPECT_EQ(info.getSizeBytes(), 5u);
            EXPECT_EQ(info.getAttr(), static_cast<u32>(KzFile::FileInfo::ATTR_NORMAL));
            EXPECT_STREQ(info.getType(), "txt");
            struct stat st;
            ASSERT_EQ(::stat(sys("notes.txt").c_str(), &st), 0);
            EXPECT_EQ(info.getLastWrite(), static_cast<u64>(st.st_mtime));
            EXPECT_LE(info.getCreation(), info.getLastWrite());
        } else if (name == ".profile") {
            EXPECT_STREQ(info.getType(), "");
            EXPECT_EQ(info.getAttr(), static_cast<u32>(KzFile::FileInfo::ATTR_HIDDEN));
        } else if (name == "folder") {
            EXPECT_STREQ(info.getType(), "Folder");
            EXPECT_EQ(info.getAttr(), static_cast<u32>(KzFile::FileInfo::ATTR_DIRECTORY));
        } else if (name == "plain") {
            EXPECT_STREQ(info.getType(), "");
            if (::geteuid() != 0) {
                EXPECT_EQ(info.getAttr(), static_cast<u32>(KzFile::FileInfo::ATTR_READONLY));
            }
        } else if (name == "a.b.c") {
            EXPECT_STREQ(info.getType(), "b.c");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".profile", "a.b.c", "folder", "notes.txt", "Other.TXT", "plain"}));
    EXPECT_FALSE(info.find(nullptr));  // past the end

    // Patterns match without regard to case.
    names.clear();
    for (bool more = info.find((path() + "\\*.txt").c_str()); more; more = info.find(nullptr)) {
        names.emplace_back(info.getName().c_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "Other.TXT"}));
    EXPECT_TRUE(info.find((path() + "\\n?tes.*").c_str()));
    EXPECT_STREQ(info.getName().c_str(), "notes.txt");

    // The entry as reflected fields.
    {
        KzPropertyList list;
        info.createProperty(&list);
        struct Expected {
            const char* name;
            u16 type, attributes;
        };
        const Expected expected[] = {
            {"mName", KzProperty::TYPE_STRING, 0x0001},   {"mSize", KzProperty::TYPE_U64, 0x0001},
            {"mAttr", KzProperty::TYPE_U32, 0x0001},      {"Type", KzProperty::TYPE_CSTRING, 0x0081},
            {"mCreation", KzProperty::TYPE_TIME, 0x0001}, {"mLastAccess", KzProperty::TYPE_TIME, 0x0001},
            {"mLastWrite", KzProperty::TYPE_TIME, 0x0001},
        };
        ASSERT_EQ(list.getCount(), 7u);
        for (u32 i = 0; i < 7; ++i) {
            const KzProperty* p = list.getByIndex(i);
            EXPECT_STREQ(p->mName, expected[i].name);
            EXPECT_EQ(p->mType, expected[i].type) << expected[i].name;
            EXPECT_EQ(p->mAttr, expected[i].attributes) << expected[i].name;
        }
        EXPECT_STREQ(list.findByName("mName")->getString(), "notes.txt");
        EXPECT_STREQ(list.findByName("Type")->getString(), "txt");
        EXPECT_EQ(list.findByName("mSize")->getU64(), 5u);
        EXPECT_EQ(list.findByName("mAttr")->getU32(), static_cast<u32>(KzFile::FileInfo::ATTR_NORMAL));
    }

    EXPECT_FALSE(info.find((path() + "\\*.none").c_str()));
    EXPECT_FALSE(info.find((path("missing") + "\\*").c_str()));
    EXPECT_FALSE(info.find(nullptr));  // no listing open
    KzFile::FileInfo fresh;
    EXPECT_FALSE(fresh.find(nullptr));
}

TEST(KzFileHelpers, TimePartsInLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const u64 t = 1370260800 + 3 * 3600 + 25 * 60 + 47;  // 2013-06-03 15:25:47 UTC
    EXPECT_EQ(timeGetHour(t), 15);
    EXPECT_EQ(timeGetMinute(t), 25);
    EXPECT_EQ(timeGetSecond(t), 47);
    EXPECT_EQ(timeGetHour(0), 0);
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    EXPECT_EQ(timeGetHour(t + 1), 0);  // a new value is converted: 00:25 the next day
    EXPECT_EQ(timeGetMinute(t + 1), 25);
    if (old) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST_F(FileTest, MemoryCachedStreamSpillsPagesToItsScratchFile) {
    const std::vector<u8> data = filePattern(300);
    const std::string scratch = path("cache.tmp");
    {
        KzMemoryCachedStream s(64, scratch.c_str());
        EXPECT_TRUE(s.isReadable() && s.isWritable() && s.isSeekable());
        u8 out[300];
        EXPECT_EQ(s.read(out, 10), 0u);  // nothing written yet
        EXPECT_EQ(s.write(data.data(), 40), 40u);
        EXPECT_FALSE(fs::exists(sys("cache.tmp")));  // one page: no file yet
        EXPECT_EQ(s.write(data.data() + 40, 260), 260u);  // crosses four page ends
        EXPECT_TRUE(fs::exists(sys("cache.tmp")));
        EXPECT_EQ(s.getSize(), 300u);
        EXPECT_EQ(s.tell(), 300u);

        EXPECT_EQ(s.seek(0, KzStream::FROM_BEGIN), 0u);
        EXPECT_EQ(s.read(out, 300), 300u);
        EXPECT_EQ(std::memcmp(out, data.data(), 300), 0);
        EXPECT_EQ(s.read(out, 1), 0u);

        // Overwrite across a page end, then read the neighbourhood back.
        EXPECT_EQ(s.seek(70, KzStream::FROM_END), 230u);
        const u8 marks[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        s.seek(60, KzStream::FROM_BEGIN);
        EXPECT_EQ(s.write(marks, 8), 8u);
        EXPECT_EQ(s.getSize(), 300u);
        s.seek(-12, KzStream::FROM_CURRENT);
        EXPECT_EQ(s.read(out, 16), 16u);
        EXPECT_EQ(std::memcmp(out, data.data() + 56, 4), 0);
        EXPECT_EQ(std::memcmp(out + 4, marks, 8), 0);
        EXPECT_EQ(std::memcmp(out + 12, data.data() + 68, 4), 0);

        EXPECT_EQ(s.seek(301, KzStream::FROM_BEGIN), 72u);  // past the end: no move
        EXPECT_EQ(s.seek(0, 7), 0u);                        // unknown origin: the start

        s.reserve(100);  // cuts the data
        EXPECT_EQ(s.getSize(), 100u);
        s.seek(90, KzStream::FROM_BEGIN);
        EXPECT_EQ(s.read(out, 50), 10u);
    }
    // A stream without a scratch file keeps one page and stops at its end.
    KzMemoryCachedStream single(16, nullptr);
    EXPECT_EQ(single.write(data.data(), 40), 16u);
    EXPECT_EQ(single.getSize(), 16u);
    EXPECT_EQ(single.write(data.data(), 4), 0u);
    single.seek(0, KzStream::FROM_BEGIN);
    u8 out[16];
    EXPECT_EQ(single.read(out, 40), 16u);
    EXPECT_EQ(std::memcmp(out, data.data(), 16), 0);
    single.close();
    EXPECT_EQ(single.getSize(), 0u);
    EXPECT_EQ(single.read(out, 4), 0u);
}
