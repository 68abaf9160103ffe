#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KzFile.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/rHDDCacheSettingPS3.h"
#include "engine/resource/sResource.h"
#include "tools/arctool/ArcTool.h"

namespace {

// "gui" files in the resource folder and, another class, in the native folder.
class rFileGui : public cResource {
    KZ_DTI_DECLARE(rFileGui)
public:
    const char* getExtension() override { return "gui"; }
    bool load(KzStream*) override { return true; }
};
KZ_DTI_DEFINE(rFileGui, cResource, 0, 0);

class rFileNativeGui : public cResource {
    KZ_DTI_DECLARE(rFileNativeGui)
public:
    rFileNativeGui() { mAttr = ATTR_NATIVE; }
    const char* getExtension() override { return "gui"; }
    bool load(KzStream*) override { return true; }
};
KZ_DTI_DEFINE(rFileNativeGui, cResource, 0, 0);

// A record with 0x20 before a later one without it, for the same extension.
class rFileWeak : public cResource {
    KZ_DTI_DECLARE(rFileWeak)
public:
    rFileWeak() { mAttr = 0x20; }
    const char* getExtension() override { return "fx"; }
};
KZ_DTI_DEFINE(rFileWeak, cResource, 0, 0);

class rFileStrong : public rFileWeak {
    KZ_DTI_DECLARE(rFileStrong)
public:
    rFileStrong() { mAttr = 0; }
    const char* getExtension() override { return "FX"; }
};
KZ_DTI_DEFINE(rFileStrong, rFileWeak, 0, 0);

class rFileLone : public cResource {
    KZ_DTI_DECLARE(rFileLone)
public:
    rFileLone() { mAttr = 0x20; }
    const char* getExtension() override { return "lone"; }
};
KZ_DTI_DEFINE(rFileLone, cResource, 0, 0);

// An archive member that counts its loads.
class rFileCounted : public cResource {
    KZ_DTI_DECLARE(rFileCounted)
public:
    static inline std::atomic<int> sLoads{0};
    const char* getExtension() override { return "cnt"; }
    bool load(KzStream*) override {
        ++sLoads;
        return true;
    }
};
KZ_DTI_DEFINE(rFileCounted, cResource, 0, 0);

class Field : public KzObject {
    KZ_DTI_DECLARE(Field)
public:
    ~Field() override {
        if (mpGui) mpGui->release();
    }
    void createProperty(KzPropertyList* list) override {
        KzProperty p{};
        p.initCustomField(this, "mpGui", "resource", &mpGui, 0, 1);
        list->add(p);
    }
    cResource* mpGui = nullptr;
};
KZ_DTI_DEFINE(Field, KzObject, 0, 0);

class ResourceFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_files_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource/ui");
        std::filesystem::create_directories(root + "/nativePC/ui");
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        manager = new sResource;
    }
    void TearDown() override {
        delete manager;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    void write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative, std::ios::binary) << text;
    }
    std::string resourcePath() const { return manager->mResourcePath.c_str(); }

    std::string root;
    std::string saved;
    sResource* manager = nullptr;
};

TEST_F(ResourceFilesTest, ExtensionsFindTheirClasses) {
    EXPECT_EQ(manager->findTypeByExtension("gui", false), &rFileGui::DTI);
    EXPECT_EQ(manager->findTypeByExtension("GUI", true), &rFileNativeGui::DTI);
    EXPECT_EQ(manager->findTypeByExtension("gui", false, &rFileWeak::DTI), nullptr);
    // The record with 0x20 comes first in the table; the later one wins.
    EXPECT_EQ(manager->findTypeByExtension("fx", false), &rFileStrong::DTI);
    EXPECT_EQ(manager->findTypeByExtension("Fx", false, &rFileWeak::DTI), &rFileStrong::DTI);
    // With nothing better, the remembered one.
    EXPECT_EQ(manager->findTypeByExtension("lone", false), &rFileLone::DTI);
    EXPECT_EQ(manager->findTypeByExtension("none", false), nullptr);
    // The engine's own native classes.
    EXPECT_EQ(manager->findTypeByExtension("arc", true), &rArchive::DTI);
    EXPECT_EQ(manager->findTypeByExtension("cst", true), &rHDDCacheSettingPS3::DTI);
}

TEST_F(ResourceFilesTest, CreateByFileName) {
    write("resource/ui/title.gui", "t");
    write("nativePC/ui/title.gui", "n");
    write("outside/menu.gui", "m");
    cResource* title = manager->createByFileName((resourcePath() + "\\ui\\title.gui").c_str(), nullptr, 1);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getDTI(), &rFileGui::DTI);
    EXPECT_STREQ(title->getPath(), "ui\\title");
    cResource* native =
        manager->createByFileName((std::string(manager->mNativePath.c_str()) + "\\UI\\title.gui").c_str(), nullptr, 1);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->getDTI(), &rFileNativeGui::DTI);
    // A file outside both folders is copied under "temp" and created there.
    cResource* menu = manager->createByFileName((root + "/outside/menu.gui").c_str(), nullptr, 1);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->getPath(), "temp\\menu");
    EXPECT_TRUE(std::filesystem::exists(root + "/resource/temp/menu.gui"));
    for (cResource* r : {title, native, menu}) r->release();

    char relative[cResource::PATH_SIZE];
    char ext[16];
    sResource::FileKind kind;
    struct Case {
        std::string name;
        bool split;
        sResource::FileKind kind;
    };
    const Case cases[] = {
        {resourcePath() + "\\a\\b.tar.gz", true, sResource::FILE_RESOURCE},
        {resourcePath() + "2\\x.gui", true, sResource::FILE_COPIED},  // only looks like the folder
        {resourcePath() + "\\noext", false, sResource::FILE_RESOURCE},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(manager->splitFileName(c.name.c_str(), relative, ext, &kind), c.split) << c.name;
        if (c.split) {
            EXPECT_EQ(kind, c.kind) << c.name;
        }
    }
    ASSERT_TRUE(manager->splitFileName((resourcePath() + "\\a\\b.tar.gz").c_str(), relative, ext, &kind));
    EXPECT_STREQ(relative, "a\\b");
    EXPECT_STREQ(ext, "tar.gz");
    // Names from data that would leave the folders create nothing.
    EXPECT_EQ(manager->createByFileName((resourcePath() + "\\..\\escape.gui").c_str(), nullptr, 1), nullptr);
    EXPECT_EQ(manager->createByFileName((resourcePath() + "\\ui\\title").c_str(), nullptr, 1), nullptr);
    EXPECT_EQ(manager->createByFileName((resourcePath() + "\\ui\\title.unknown").c_str(), nullptr, 1), nullptr);
}

TEST_F(ResourceFilesTest, BuildArchiveRequestsEveryDescribedArchive) {
    arctool::Bytes archive;
    std::string error;
    ASSERT_TRUE(arctool::buildArchive({{"b\\member", rFileCounted::DTI.getID(), {1, 2, 3}, 2}}, &archive, &error));
    std::filesystem::create_directories(root + "/nativePC/stage/deep");
    ASSERT_TRUE(arctool::writeFile(root + "/nativePC/stage/s100.arc", archive));
    ASSERT_TRUE(arctool::writeFile(root + "/nativePC/stage/deep/s200.arc", archive));
    write("resource/stage/s100.arc.xml", "<arc/>");
    write("resource/stage/deep/s200.ARC.XML", "<arc/>");
    write("resource/stage/s300.arc.xml.bak", "<arc/>");
    write("resource/stage/s400.arc.xml", "<arc/>");  // no archive file: nothing loads
    rFileCounted::sLoads = 0;
    KzPropertyList list;
    manager->createProperty(&list);
    KzProperty* event = list.findByName("Build Archive");
    ASSERT_NE(event, nullptr);
    manager->mBuildComplete = false;
    event->fireEvent();
    EXPECT_TRUE(manager->mBuildComplete);
    EXPECT_EQ(rFileCounted::sLoads.load(), 2);
    // Requested and released again: nothing stays.
    EXPECT_EQ(manager->create(&rFileCounted::DTI, "b\\member", sResource::FLAG_LOOKUP), nullptr);
    ASSERT_NE(list.findByName("RemoteResourceConvert"), nullptr);
}

TEST_F(ResourceFilesTest, RemoteInfoAndResourceFields) {
    KzDTI* dti = KzDTI::find("sResource::RemoteInfo");
    ASSERT_NE(dti, nullptr);
    auto* info = static_cast<sResource::RemoteInfo*>(dti->newInstance());
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->mEnable);
    EXPECT_STREQ(info->getFileName(), "remote.xml");
    info->setPCName(std::string(100, 'p').c_str());
    EXPECT_EQ(std::string(info->getPCName()), std::string(63, 'p'));
    KzPropertyList properties;
    info->createProperty(&properties);
    ASSERT_NE(properties.findByName("mFolderName"), nullptr);
    properties.findByName("mFolderName")->setCString(KzString("share"));
    EXPECT_STREQ(info->getFolderName(), "share");
    delete info;

    write("resource/ui/title.gui", "t");
    Field field;
    KzPropertyList list;
    field.createProperty(&list);
    KzProperty* record = list.findByName("mpGui");
    KzPropertyCustomType* type = KzProperty::getCustomType(record->mType);
    const KzPropertyCustomPair title[2] = {{"rtype", "rFileGui"}, {"path", "ui\\title"}};
    type->setValue(record, title, 2);
    ASSERT_NE(field.mpGui, nullptr);
    // A path from data that leaves the folders gives an empty field.
    const KzPropertyCustomPair escape[2] = {{"rtype", "rFileGui"}, {"path", "..\\..\\etc\\passwd"}};
    type->setValue(record, escape, 2);
    EXPECT_EQ(field.mpGui, nullptr);
    // An empty field writes "null" and an empty path, and reads back empty.
    KzPropertyCustomPair pairs[KzPropertyCustomType::MAX_PAIRS];
    ASSERT_EQ(type->getValue(record, pairs), 2u);
    EXPECT_STREQ(pairs[0].value, "null");
    EXPECT_STREQ(pairs[1].value, "");
    type->setValue(record, title, 2);
    type->setValue(record, pairs, 2);
    EXPECT_EQ(field.mpGui, nullptr);
    EXPECT_EQ(manager->create(&rFileGui::DTI, "ui\\title", sResource::FLAG_LOOKUP), nullptr);
}

}  // namespace
