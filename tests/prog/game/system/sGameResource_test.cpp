#include "prog/game/system/sGameResource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KzFile.h"

namespace {

// Classes named only for their archives, with the ids the game gives them.
class uTestEm1060 : public KzObject {
    KZ_DTI_DECLARE(uTestEm1060)
};
KZ_DTI_DEFINE(uTestEm1060, KzObject, 0x80031060, 0);
class uTestHdg1070 : public KzObject {
    KZ_DTI_DECLARE(uTestHdg1070)
};
KZ_DTI_DEFINE(uTestHdg1070, KzObject, 0x80051070, 0);
class uTestOtherKind : public KzObject {
    KZ_DTI_DECLARE(uTestOtherKind)
};
KZ_DTI_DEFINE(uTestOtherKind, KzObject, 0x80070010, 0);
class uTestDlcOther : public KzObject {
    KZ_DTI_DECLARE(uTestDlcOther)
};
KZ_DTI_DEFINE(uTestDlcOther, KzObject, 0x80073000, 0);
class uTestBracket : public KzObject {
    KZ_DTI_DECLARE(uTestBracket)
};
KZ_DTI_DEFINE_NAMED(uTestBracket, "uPl< Test >", KzObject, 0, 0, true);

s32 gLanguage = 1;
s32 language() { return gLanguage; }

std::string rewrite(const std::string& path) {
    char buffer[KzFile::PATH_SIZE] = {};
    std::strncpy(buffer, path.c_str(), sizeof(buffer) - 1);
    sGameResource::rewritePlatformPath(buffer);
    return buffer;
}

TEST(GameResourcePaths, PlatformFoldersAreRewritten) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\\g\\nativePC\\archive\\ps3\\stage\\s100.arc", "\\g\\nativePC\\archive\\stage\\s100.arc"},
        {"\\g\\nativePC\\archive\\pc\\ps3\\s100.arc", "\\g\\nativePC\\archive\\ps3\\s100.arc"},
        {"\\g\\nativePC\\archive\\cafe\\a.arc", "\\g\\nativePC\\archive\\a.arc"},
        {"\\g\\nativePC\\archive\\pcx\\a.arc", "\\g\\nativePC\\archive\\pcx\\a.arc"},
        {"\\g\\nativePC\\dlc\\archive\\xbox\\a.arc", "\\g\\nativePC\\dlc\\archive\\a.arc"},
        {"\\g\\resource\\archive\\stage\\s100.arc", "\\g\\resource\\archive\\pc\\stage\\s100.arc"},
        {"\\g\\resource\\archive\\pc\\stage\\s100.arc", "\\g\\resource\\archive\\pc\\stage\\s100.arc"},
        {"\\g\\resource\\archive\\ps3\\s100.arc", "\\g\\resource\\archive\\pc\\s100.arc"},
        {"\\g\\resource\\dlc\\archive\\a.arc", "\\g\\resource\\dlc\\archive\\pc\\a.arc"},
        {"\\g\\resource\\game\\ps3\\a.txt", "\\g\\resource\\game\\ps3\\a.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrite(c.in), c.out) << c.in;
    // Inserting the platform folder may not push the path past 259 characters.
    const std::string full = "\\g\\resource\\archive\\" + std::string(259 - 20 - 2, 'x');
    ASSERT_EQ(full.size(), 257u);
    EXPECT_EQ(rewrite(full), "");
    const std::string fits = "\\g\\resource\\archive\\" + std::string(259 - 20 - 3, 'x');
    EXPECT_EQ(rewrite(fits).size(), 259u);
}

class GameResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_gameres_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource");
        std::filesystem::create_directories(root + "/nativePC/archive/game/chara/em/em1060");
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        manager = static_cast<sGameResource*>(sGameResource::DTI.newInstance());
    }
    void TearDown() override {
        sGameResource::setVoiceLanguageQuery(nullptr);
        delete manager;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    void write(const std::string& relative, const std::string& bytes) {
        std::ofstream(root + "/" + relative, std::ios::binary) << bytes;
    }
    // The smallest archive: an empty key list.
    static std::string emptyArchive() { return std::string("ARCS\x07\0\0\0", 8); }

    std::string root;
    std::string saved;
    sGameResource* manager = nullptr;
};

TEST_F(GameResourceTest, ArchiveNamesOfClasses) {
    EXPECT_EQ(sGameResource::getInstance(), manager);
    struct Case {
        const KzDTI* dti;
        const char* name;
    };
    const Case cases[] = {
        {&uTestEm1060::DTI, "archive\\game\\chara\\em\\em1060\\em1060"},
        {&uTestHdg1070::DTI, "dlc\\archive\\game\\chara\\wp\\wp1070\\wp1070"},
        {&uTestOtherKind::DTI, "archive\\"},
        {&uTestDlcOther::DTI, "dlc\\archive\\"},
        {&uTestBracket::DTI, "archive\\uPl( Test )"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(manager->archiveName(c.dti, false).c_str(), c.name);
        // No sound manager: no language.
        EXPECT_STREQ(manager->archiveName(c.dti, true).c_str(), c.name);
    }
    sGameResource::setVoiceLanguageQuery(&language);
    EXPECT_STREQ(manager->archiveName(&uTestEm1060::DTI, true).c_str(), "archive\\game\\chara\\em\\em1060\\em1060_ENG");
    EXPECT_STREQ(manager->archiveName(&uTestEm1060::DTI, false).c_str(), "archive\\game\\chara\\em\\em1060\\em1060");
    EXPECT_STREQ(manager->archiveName(&uTestBracket::DTI, true).c_str(), "archive\\uPl( Test )");
    gLanguage = 6;  // not a language: no suffix
    EXPECT_STREQ(manager->archiveName(&uTestEm1060::DTI, true).c_str(), "archive\\game\\chara\\em\\em1060\\em1060");
    gLanguage = 1;
}

TEST_F(GameResourceTest, ArchivesOfClassesLoadFromTheNativeTree) {
    EXPECT_FALSE(manager->archiveExists(&uTestEm1060::DTI));
    EXPECT_EQ(manager->loadArchive(&uTestEm1060::DTI, sResource::FLAG_LOAD), nullptr);
    write("nativePC/archive/game/chara/em/em1060/em1060.arc", emptyArchive());
    EXPECT_TRUE(manager->archiveExists(&uTestEm1060::DTI));
    rArchive* archive = manager->loadArchive(&uTestEm1060::DTI, sResource::FLAG_LOAD);
    ASSERT_NE(archive, nullptr);
    EXPECT_STREQ(archive->getPath(), "archive\\game\\chara\\em\\em1060\\em1060");
    // The path hook drops a platform folder on the way to the file.
    rArchive* again = static_cast<rArchive*>(
        manager->create(&rArchive::DTI, "archive\\ps3\\game\\chara\\em\\em1060\\em1060", sResource::FLAG_LOAD));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, archive);  // another path, another key, the same file
    again->release();

    // A language archive loads only when its file exists.
    sGameResource::setVoiceLanguageQuery(&language);
    EXPECT_EQ(manager->loadLanguageArchive(&uTestEm1060::DTI, sResource::FLAG_LOAD), nullptr);
    EXPECT_EQ(manager->create(&rArchive::DTI, "archive\\game\\chara\\em\\em1060\\em1060_ENG", sResource::FLAG_LOOKUP),
              nullptr);
    write("nativePC/archive/game/chara/em/em1060/em1060_ENG.arc", emptyArchive());
    rArchive* english = manager->loadLanguageArchive(&uTestEm1060::DTI, sResource::FLAG_LOAD);
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->getPath(), "archive\\game\\chara\\em\\em1060\\em1060_ENG");
    english->release();
    archive->release();
}

TEST_F(GameResourceTest, PackageResourceHasNoData) {
    const sResource::TypeInfo* info = manager->findType(&rPackageResource::DTI);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mExt.c_str(), "package");
    EXPECT_EQ(info->mAttr, 0x12u);
    write("nativePC/all.package", "x");  // 0x10: a native-form file
    cResource* package = manager->create(&rPackageResource::DTI, "all", sResource::FLAG_LOAD);
    ASSERT_NE(package, nullptr);
    EXPECT_TRUE(package->isLoaded());
    KzMemoryStream out(16, KzMemoryStream::MODE_WRITE, nullptr);
    EXPECT_TRUE(package->save(&out));
    EXPECT_EQ(out.tell(), 0u);
    package->release();
}

}  // namespace
