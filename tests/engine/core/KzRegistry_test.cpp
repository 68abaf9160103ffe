#include "engine/core/KzRegistry.h"

#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A registry on a settings file of its own in a fresh folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kzregistryXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        mFile = mFolder + "/config.ini";
        std::string engineFile = mFolder + "\\config.ini";
        mRegistry.setLocation(KzRegistry::LOCATION_PATH, engineFile.c_str(), 0);
    }
    void TearDown() override { deleteFolderTree(mFolder.c_str()); }

    void writeFile(const std::string& text) {
        std::ofstream(mFile, std::ios::binary) << text;
    }
    std::string readFile() {
        std::ifstream in(mFile, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string mFolder;
    std::string mFile;
    KzRegistry mRegistry;
};

TEST_F(RegistryTest, ReadsValuesByCaseInsensitiveSectionAndKey) {
    writeFile("; settings\r\n"
              "[DISPLAY]\r\n"
              "Resolution=1920x1080\r\n"
              "  Spaced   =   padded value  \r\n"
              "Quoted=\"in quotes\"\r\n"
              "Empty=\r\n"
              "NoEquals\r\n"
              "[window]\r\n"
              "MainX=-12px\r\n"
              "[DISPLAY]\r\n"
              "Late=second section of the same name is not read\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"DISPLAY", "Resolution", "1920x1080"},
        {"display", "RESOLUTION", "1920x1080"},
        {"DISPLAY", "Spaced", "padded value"},
        {"DISPLAY", "Quoted", "in quotes"},
        {"DISPLAY", "Empty", "default"},     // present but empty reads as missing
        {"DISPLAY", "NoEquals", "default"},
        {"DISPLAY", "Missing", "default"},
        {"DISPLAY", "Late", "default"},
        {"Nowhere", "Resolution", "default"},
        {"WINDOW", "MainX", "-12px"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(mRegistry.readString(c.section, c.key, "default").c_str(), c.expected)
            << c.section << " " << c.key;
    }
    EXPECT_EQ(mRegistry.readInt("Window", "MainX", 32), -12);
    EXPECT_EQ(mRegistry.readInt("Window", "MainY", 32), 32);
    EXPECT_EQ(mRegistry.readInt("DISPLAY", "Resolution", 7), 1920);
    EXPECT_EQ(mRegistry.readInt("DISPLAY", "Quoted", 7), 0);  // no digits
    EXPECT_EQ(mRegistry.readInt("DISPLAY", "Empty", 7), 7);
}

TEST_F(RegistryTest, MissingFileGivesDefaults) {
    EXPECT_STREQ(mRegistry.readString("DISPLAY", "Resolution", "1280x720").c_str(), "1280x720");
    EXPECT_EQ(mRegistry.readInt("Window", "SubX", 64), 64);
    EXPECT_TRUE(mRegistry.readBool("DISPLAY", "VSYNC", true));
    // A null default is the empty text.
    EXPECT_STREQ(mRegistry.readString("JOYPAD", "ProductName", "").c_str(), "");
}

TEST_F(RegistryTest, ReadBoolWordsAndNumbers) {
    struct Case {
        const char* value;
        bool fallback;
        bool expected;
    };
    const Case cases[] = {
        {"on", false, true},    {"oN", false, true},   {"TRUE", false, true}, {"tRuE", false, true},
        {"off", true, false},   {"OFF", true, false},  {"False", true, false}, {"0", true, false},
        {"letters", true, false}, {"2", false, true},  {"", true, true},       {"", false, false},
    };
    for (const Case& c : cases) {
        writeFile(std::string("[GRAPHICS]\r\nSLI=") + c.value + "\r\n");
        EXPECT_EQ(mRegistry.readBool("GRAPHICS", "SLI", c.fallback), c.expected) << "'" << c.value << "'";
    }
}

TEST_F(RegistryTest, LongValueIsCutTo255Characters) {
    std::string value(300, 'v');
    writeFile("[S]\r\nK=" + value + "\r\n");
    EXPECT_EQ(std::string(mRegistry.readString("S", "K", "").c_str()), value.substr(0, 255));
}

TEST_F(RegistryTest, FixedKeysAreNeverWritten) {
    const std::string original = "[CPU]\r\nJobThread=6\r\n";
    writeFile(original);
    static const KzRegistryFixedKey kFixed[] = {{"CPU", "JobThread"}, {"GRAPHICS", "HDR"}, {nullptr, nullptr}};
    mRegistry.setFixedKeys(kFixed);
    EXPECT_TRUE(mRegistry.writeInt("CPU", "JobThread", 3));
    EXPECT_EQ(readFile(), original);
    EXPECT_EQ(mRegistry.readInt("CPU", "JobThread", 1), 6);

    // The list is compared with regard to case; the file is not.
    EXPECT_TRUE(mRegistry.isFixed("GRAPHICS", "HDR"));
    EXPECT_FALSE(mRegistry.isFixed("graphics", "HDR"));
    EXPECT_FALSE(mRegistry.isFixed("GRAPHICS", "hdr"));
    EXPECT_TRUE(mRegistry.writeString("graphics", "HDR", "ON"));
    EXPECT_STREQ(mRegistry.readString("GRAPHICS", "HDR", "").c_str(), "ON");

    KzRegistry noList;
    EXPECT_FALSE(noList.isFixed("CPU", "JobThread"));
}

TEST_F(RegistryTest, WritesChangeOnlyTheirLine) {
    const std::string original =
        "; user notes stay\r\n"
        "[Window]\r\n"
        "MainX = 32\r\n"
        "MainY=40\r\n"
        "\r\n"
        "[DISPLAY]\r\n"
        "Resolution=1280x720\r\n";

    writeFile(original);
    // Writing the values the file holds leaves it byte for byte as it was.
    EXPECT_TRUE(mRegistry.writeInt("Window", "MainX", 32));
    EXPECT_TRUE(mRegistry.writeInt("window", "mainy", 40));
    EXPECT_TRUE(mRegistry.writeString("DISPLAY", "Resolution", "1280x720"));
    EXPECT_EQ(readFile(), original);

    // A changed value rewrites that line only; a new key joins the end of its
    // section; a new section goes to the end of the file.
    EXPECT_TRUE(mRegistry.writeInt("Window", "MainY", -5));
    EXPECT_TRUE(mRegistry.writeInt("Window", "SubX", 64));
    EXPECT_TRUE(mRegistry.writeString("JOYPAD", "ProductName", "Pad"));
    EXPECT_EQ(readFile(),
              "; user notes stay\r\n"
              "[Window]\r\n"
              "MainX = 32\r\n"
              "MainY=-5\r\n"
              "SubX=64\r\n"
              "\r\n"
              "[DISPLAY]\r\n"
              "Resolution=1280x720\r\n"
              "[JOYPAD]\r\n"
              "ProductName=Pad\r\n");
    EXPECT_EQ(mRegistry.readInt("Window", "MainY", 0), -5);
}

TEST_F(RegistryTest, NewFileAndLineEndsOfTheFile) {
    EXPECT_TRUE(mRegistry.writeInt("Window", "MainX", 10));
    EXPECT_EQ(readFile(), "[Window]\r\nMainX=10\r\n");

    writeFile("[A]\nx=1");  // LF line ends, no final line end
    EXPECT_TRUE(mRegistry.writeString("A", "y", "2"));
    EXPECT_EQ(readFile(), "[A]\nx=1\ny=2\n");
}

TEST_F(RegistryTest, WriteToUnwritableFolderFails) {
    KzRegistry registry;
    registry.setLocation(KzRegistry::LOCATION_PATH, (mFolder + "\\missing\\config.ini").c_str(), 0);
    EXPECT_FALSE(registry.writeInt("Window", "MainX", 1));
}

TEST_F(RegistryTest, LocationsOfTheSettingsFile) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", mFolder.c_str(), 1);

    KzRegistry registry;
    std::string cwd = std::string(getCurrentFolder());
    EXPECT_EQ(registry.getKind(), KzRegistry::LOCATION_INI);
    EXPECT_EQ(std::string(registry.getPath()), cwd + "\\config.ini");

    registry.setLocation(1, "VANTOR/MORVASK QUENVAR", 1);
    const std::string base = std::string(getLocalAppDataFolder());
    EXPECT_EQ(std::string(registry.getPath()), base + "\\VANTOR/MORVASK QUENVAR\\config.ini");
    // The slash in the sub-folder is a separator: two folders were created.
    struct stat st;
    EXPECT_EQ(stat((mFolder + "/VANTOR/MORVASK QUENVAR").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(registry.writeInt("Window", "MainX", 5));
    EXPECT_EQ(registry.readInt("Window", "MainX", 0), 5);

    registry.setLocation(0, nullptr, 1);
    EXPECT_EQ(std::string(registry.getPath()), base + "\\config.xml");
    registry.setLocation(1, nullptr, 0);
    EXPECT_EQ(std::string(registry.getPath()), cwd + "\\config.ini");

    registry.setLocation(7, "ignored", 1);
    EXPECT_EQ(registry.getKind(), 7);
    EXPECT_EQ(std::string(registry.getPath()), cwd + "\\config.ini");

    // A path that does not fit leaves the registry without a file: never a
    // cut path, nor the current folder's config.ini.
    std::string longName(300, 'n');
    for (s32 kind : {2, 1}) {
        registry.setLocation(1, nullptr, 0);
        registry.setLocation(kind, longName.c_str(), 1);
        EXPECT_FALSE(registry.isUsable()) << kind;
        EXPECT_FALSE(registry.writeInt("Window", "MainX", 9)) << kind;
        EXPECT_EQ(registry.readInt("Window", "MainX", 32), 32) << kind;
        EXPECT_TRUE(registry.hasWriteFailed());
    }
    // A data folder too long to hold is not the root either, and the
    // message says which path is too long rather than "no data folder".
    struct Case {
        size_t length;
        const char* says;
    };
    const Case cases[] = {
        {4000, "the data folder's path is too long"},
        {270, "the data folder's path is too long"},
        {240, "the settings file's path is too long"},
    };
    for (const Case& c : cases) {
        setenv("XDG_DATA_HOME", ("/" + std::string(c.length - 1, 'd')).c_str(), 1);
        testing::internal::CaptureStderr();
        registry.setLocation(1, "VANTOR/MORVASK QUENVAR", 1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(registry.isUsable()) << c.length;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.length << ": " << said;
    }

    if (saved) setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

// A variable of the environment set for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name) {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (old) mOld = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (mHad) setenv(mName, mOld.c_str(), 1);
        else unsetenv(mName);
    }

private:
    const char* mName;
    bool mHad = false;
    std::string mOld;
};

TEST_F(RegistryTest, HomeAndDataFoldersWithNamesOfEveryKind) {
    namespace fs = std::filesystem;
    // Japanese, whose UTF-8 bytes a Shift-JIS reader takes for lead bytes;
    // characters code page 932 lacks; both together.
    const std::string names[] = {
        "\xE3\x81\x82",
        "\xE8\xA1\xA8",
        "caf\xC3\xA9",
        "\xF0\x9F\x98\x80",
        "\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6 \xC3\xA9\xF0\x9F\x98\x80",
    };
    int n = 0;
    for (const std::string& name : names) {
        for (bool xdg : {false, true}) {
            const std::string home = mFolder + "/" + std::to_string(n++) + name;
            ScopedEnv homeEnv("HOME", home.c_str());
            ScopedEnv dataEnv("XDG_DATA_HOME", xdg ? (home + "/data").c_str() : nullptr);
            const std::string folder = xdg ? home + "/data" : home + "/.local/share";
            const std::string file = folder + "/VANTOR/MORVASK QUENVAR/config.ini";

            KzRegistry registry;
            registry.setLocation(1, "VANTOR/MORVASK QUENVAR", 1);
            ASSERT_TRUE(registry.isUsable()) << file;
            // The place the program reports is the place it writes.
            EXPECT_EQ(toSystemPath(registry.getPath()), file);
            EXPECT_TRUE(fs::is_directory(folder + "/VANTOR/MORVASK QUENVAR")) << file;
            EXPECT_TRUE(registry.writeInt("Window", "MainX", n));
            EXPECT_FALSE(registry.hasWriteFailed());
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), "[Window]\r\nMainX=" + std::to_string(n) + "\r\n") << file;
            // A second registry on the same place reads it back.
            KzRegistry again;
            again.setLocation(1, "VANTOR/MORVASK QUENVAR", 1);
            EXPECT_EQ(again.readInt("Window", "MainX", -1), n) << file;
        }
    }
    // No folder or file was made under a name that swallowed a separator.
    for (const auto& entry : fs::recursive_directory_iterator(mFolder)) {
        EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
    }
}

TEST_F(RegistryTest, SettingsInACurrentFolderWithNamesOfEveryKind) {
    namespace fs = std::filesystem;
    const std::string folder = mFolder + "/\xF0\x9F\x98\x80\xC3\xA9\xE3\x81\x82";  // its last byte is a Shift-JIS lead byte
    fs::create_directory(folder);
    struct Restore {
        std::string before = getCurrentFolder();
        ~Restore() { setCurrentFolder(before.c_str()); }
    } restore;
    ASSERT_EQ(chdir(folder.c_str()), 0);
    ASSERT_TRUE(setCurrentFolder("."));
    KzRegistry registry;  // config.ini in the current folder
    EXPECT_EQ(toSystemPath(registry.getPath()), folder + "/config.ini");
    EXPECT_TRUE(registry.writeString("GAME", "Name", "x"));
    EXPECT_TRUE(fs::exists(folder + "/config.ini"));
    EXPECT_STREQ(registry.readString("GAME", "Name", "").c_str(), "x");
}

TEST_F(RegistryTest, LineEndsInValuesAreWrittenAsSpaces) {
    EXPECT_TRUE(mRegistry.writeString("JOYPAD", "ProductName", "Pad\r\n[GRAPHICS]\nHDR=1\rX"));
    EXPECT_EQ(readFile(), "[JOYPAD]\r\nProductName=Pad  [GRAPHICS] HDR=1 X\r\n");
    EXPECT_EQ(mRegistry.readString("GRAPHICS", "HDR", "none").c_str(), std::string("none"));
}

TEST_F(RegistryTest, CarriageReturnOnlyLineEnds) {
    writeFile("[A]\rx=1\r[B]\ry=2\r");
    EXPECT_EQ(mRegistry.readInt("A", "x", 0), 1);
    EXPECT_EQ(mRegistry.readInt("B", "y", 0), 2);
    EXPECT_TRUE(mRegistry.writeString("A", "z", "3"));
    EXPECT_EQ(readFile(), "[A]\rx=1\rz=3\r[B]\ry=2\r");
}

// A settings file that exists but cannot be read keeps its bytes, the reads
// give the defaults and the writes fail, whatever made it unreadable.
TEST_F(RegistryTest, UnreadableFileIsLeftAlone) {
    struct Case {
        const char* name;
        void (*make)(const std::string& file);
    };
    const Case cases[] = {
        {"folder", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0755), 0); }},
        {"pipe", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
        {"device", [](const std::string& f) { ASSERT_EQ(symlink("/dev/zero", f.c_str()), 0); }},
        {"too large",
         [](const std::string& f) {
             std::ofstream out(f, std::ios::binary);
             out << "[Window]\r\nMainX=5\r\n" << std::string(KzRegistry::MAX_FILE_BYTES, ';');
         }},
    };
    for (const Case& c : cases) {
        ::unlink(mFile.c_str());
        ::rmdir(mFile.c_str());
        c.make(mFile);
        KzRegistry registry;
        registry.setLocation(KzRegistry::LOCATION_PATH, mFile.c_str(), 0);
        struct stat before, after;
        ASSERT_EQ(lstat(mFile.c_str(), &before), 0);
        EXPECT_EQ(registry.readInt("Window", "MainX", 32), 32) << c.name;
        EXPECT_FALSE(registry.writeInt("Window", "MainX", 7)) << c.name;
        EXPECT_TRUE(registry.hasWriteFailed()) << c.name;
        ASSERT_EQ(lstat(mFile.c_str(), &after), 0);
        EXPECT_EQ(before.st_ino, after.st_ino) << c.name;
        EXPECT_EQ(before.st_size, after.st_size) << c.name;
    }
    ::unlink(mFile.c_str());
    if (geteuid() != 0) {  // the super-user reads any file
        writeFile("[Window]\r\nMainX=5\r\n");
        ASSERT_EQ(chmod(mFile.c_str(), 0), 0);
        EXPECT_EQ(mRegistry.readInt("Window", "MainX", 32), 32);
        EXPECT_FALSE(mRegistry.writeInt("Window", "MainX", 7));
        struct stat st;
        ASSERT_EQ(stat(mFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0u);
    }
}

TEST_F(RegistryTest, SavingKeepsLinksAndModes) {
    // Written through a link to its target; the link stays a link.
    const std::string target = mFolder + "/real.ini";
    std::ofstream(target, std::ios::binary) << "[A]\nx=1\n";
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(symlink("real.ini", mFile.c_str()), 0);
    EXPECT_TRUE(mRegistry.writeInt("A", "x", 2));
    struct stat st;
    ASSERT_EQ(lstat(mFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(), "[A]\nx=2\n");

    // A read-only file is read but not replaced.
    ::unlink(mFile.c_str());
    writeFile("[A]\nx=1\n");
    ASSERT_EQ(chmod(mFile.c_str(), 0444), 0);
    EXPECT_EQ(mRegistry.readInt("A", "x", 0), 1);
    EXPECT_FALSE(mRegistry.writeInt("A", "x", 3));
    EXPECT_EQ(readFile(), "[A]\nx=1\n");
    ASSERT_EQ(stat(mFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // A temporary left by an interrupted write does not stop the next one.
    ASSERT_EQ(chmod(mFile.c_str(), 0644), 0);
    std::ofstream(mFile + ".new", std::ios::binary) << "half a fi";
    ASSERT_EQ(chmod((mFile + ".new").c_str(), 0444), 0);
    EXPECT_TRUE(mRegistry.writeInt("A", "x", 4));
    EXPECT_EQ(readFile(), "[A]\nx=4\n");
    EXPECT_NE(access((mFile + ".new").c_str(), F_OK), 0);
}

TEST(KzRegistry, ProgramInstanceStartsOnTheCurrentFolder) {
    KzRegistry& registry = KzRegistry::instance();
    EXPECT_EQ(&registry, &KzRegistry::instance());
    EXPECT_EQ(registry.getKind(), KzRegistry::LOCATION_INI);
    EXPECT_EQ(registry.getDTI(), &KzRegistry::DTI);
    EXPECT_STREQ(KzRegistry::DTI.getName(), "KzRegistry");
}

}  // namespace
