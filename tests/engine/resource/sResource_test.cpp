#include "engine/resource/sResource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KzFile.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

namespace {

// A resource read from "*.txt": keeps the bytes' count and the first byte.
class rTestText : public cResource {
    KZ_DTI_DECLARE(rTestText)
public:
    static inline int sAlive = 0;
    rTestText() {
        setAttr(ATTR_CREATE_NEW | 0x10000);
        ++sAlive;
    }
    ~rTestText() override { --sAlive; }
    const char* getExtension() override { return "txt"; }
    bool load(KzStream* stream) override {
        char buffer[256];
        mBytes = stream->read(buffer, sizeof(buffer));
        mFirst = mBytes ? buffer[0] : 0;
        return mFirst != '!';  // a file starting with '!' is malformed
    }
    bool createNew() override {
        mCreated = true;
        return true;
    }
    u32 mBytes = 0;
    char mFirst = 0;
    bool mCreated = false;
};
KZ_DTI_DEFINE(rTestText, cResource, 0, 0);

// Same files, another class: another key.
class rTestOther : public rTestText {
    KZ_DTI_DECLARE(rTestOther)
};
KZ_DTI_DEFINE(rTestOther, rTestText, 0, 0);

class Holder : public KzObject {
    KZ_DTI_DECLARE(Holder)
public:
    ~Holder() override {
        if (mpText) mpText->release();
    }
    void createProperty(KzPropertyList* list) override {
        KzProperty p{};
        p.initCustomField(this, "mpText", "resource", &mpText, 0, 1);
        list->add(p);
    }
    cResource* mpText = nullptr;
};
KZ_DTI_DEFINE(Holder, KzObject, 0, 0);

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_resource_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource/game");
        std::filesystem::create_directories(root + "/nativePC");
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        manager = new sResource;
    }
    void TearDown() override {
        delete manager;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
        EXPECT_EQ(rTestText::sAlive, 0);
    }
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(root + "/resource/" + relative, std::ios::binary) << text;
    }
    cResource* create(KzDTI* dti, const char* path, u32 flags = sResource::FLAG_LOAD) {
        return manager->create(dti, path, flags);
    }

    std::string root;
    std::string saved;
    sResource* manager = nullptr;
};

TEST(ResourceKeyTest, KeysFollowTheNormalisedPath) {
    EXPECT_EQ(cResource::makeKey(0, "abc"), 0xCADBBE3Du);
    EXPECT_EQ(cResource::makeKey(7, "abc") >> 32, 7u);
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"\\game\\foo", "game\\foo", true},
        {"game\\\\foo", "game\\foo", true},
        {"game\\\\\\foo", "game\\foo", true},
        {"Game\\foo", "game\\foo", false},
        {"game/foo", "game\\foo", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cResource::makeKey(1, c.a) == cResource::makeKey(1, c.b), c.same) << c.a;
    }
    // Only 63 characters count.
    const std::string longPath(80, 'x');
    EXPECT_EQ(cResource::makeKey(1, longPath.c_str()), cResource::makeKey(1, std::string(63, 'x').c_str()));
}

TEST(ResourceKeyTest, StateWordFields) {
    rTestText r;
    EXPECT_EQ(r.getStateWord(), 0x200u);
    EXPECT_EQ(r.getRefCount(), 1);
    EXPECT_EQ(r.getMarker(), cResource::MARKER);
    r.setState(cResource::STATE_LOADED);
    r.setTag(5);
    EXPECT_EQ(r.getStateWord(), 0x2A01u);
    r.setQuality(4);
    EXPECT_EQ(r.getStateWord(), 0x2C01u);
    EXPECT_EQ(r.getFileTime("\\no\\such\\file"), 0u);
    struct Case {
        u32 flags;
        u32 quality;
    };
    const Case cases[] = {{0, 2}, {0x1000, 0}, {0x2000, 1}, {0x4000, 3}, {0x2000 | 0x8000, 4}, {0x1000 | 0x4000, 3}};
    for (const Case& c : cases) EXPECT_EQ(sResource::qualityOf(c.flags), c.quality) << std::hex << c.flags;
}

TEST_F(ResourceTest, LoadsSharesAndDeletesAtTheLastRelease) {
    write("game/hello.txt", "hello");
    EXPECT_EQ(create(&rTestText::DTI, "game\\hello", sResource::FLAG_LOOKUP), nullptr);
    EXPECT_EQ(rTestText::sAlive, 0);
    auto* first = static_cast<rTestText*>(create(&rTestText::DTI, "game\\hello", sResource::FLAG_LOAD | 0x4000));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mBytes, 5u);
    EXPECT_EQ(first->getSize(), 5u);
    EXPECT_EQ(first->getQuality(), 3u);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_GE(first->getTag(), 1u);
    EXPECT_STREQ(first->getPath(), "game\\hello");
    // Found again whatever the flags; the same path under another class is another resource.
    cResource* again = create(&rTestText::DTI, "\\game\\hello", sResource::FLAG_LOOKUP);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->getRefCount(), 2);
    cResource* other = create(&rTestOther::DTI, "game\\hello");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_TRUE(manager->exists(&rTestText::DTI, "game\\hello"));
    other->release();
    again->release();
    EXPECT_EQ(rTestText::sAlive, 1);
    first->release();
    EXPECT_EQ(rTestText::sAlive, 0);
    EXPECT_EQ(create(&rTestText::DTI, "game\\hello", sResource::FLAG_LOOKUP), nullptr);
}

TEST_F(ResourceTest, FailedLoadsLeaveNothing) {
    write("game/empty.txt", "");
    write("game/bad.txt", "!bad");
    for (const char* path : {"game\\empty", "game\\bad", "game\\missing"}) {
        EXPECT_EQ(create(&rTestText::DTI, path), nullptr) << path;
        EXPECT_EQ(rTestText::sAlive, 0) << path;
    }
    EXPECT_FALSE(manager->exists(&rTestText::DTI, "game\\missing"));
    // A missing file of a class that allows it, asked with 0x40: an empty resource.
    auto* made = static_cast<rTestText*>(create(&rTestText::DTI, "game\\made\\new", sResource::FLAG_LOAD | 0x40));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->mCreated);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/resource/game/made"));
    made->release();
    // Another class than a resource is refused.
    EXPECT_EQ(create(&Holder::DTI, "game\\hello"), nullptr);
}

TEST_F(ResourceTest, CancelledEntryIsReplacedByAFreshObject) {
    write("game/hello.txt", "hello");
    cResource* old = create(&rTestText::DTI, "game\\hello");
    ASSERT_NE(old, nullptr);
    old->setState(old->getState() | cResource::STATE_CANCELLED);
    cResource* fresh = create(&rTestText::DTI, "game\\hello");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(old->getRefCount(), 1);
    old->release();
    cResource* found = manager->getResourceByKey(fresh->getID());
    EXPECT_EQ(found, fresh);
    found->release();
    fresh->release();
}

TEST_F(ResourceTest, FilePathsAndTheHook) {
    char path[KzFile::PATH_SIZE];
    ASSERT_TRUE(manager->buildFilePath(path, &rTestText::DTI, "\\game\\\\foo"));
    EXPECT_EQ(std::string(path), std::string(manager->mResourcePath.c_str()) + "\\game\\foo.txt");
    EXPECT_FALSE(manager->buildFilePath(path, &cResource::DTI, "game\\foo"));  // abstract: no record
    const sResource::TypeInfo* info = manager->findType(&rTestText::DTI);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mExt.c_str(), "txt");
    EXPECT_EQ(info->mAttr, static_cast<u32>(cResource::ATTR_CREATE_NEW | 0x10000));
    manager->setPathHook([](char* p, void* user) { std::strcat(p, static_cast<const char*>(user)); },
                         const_cast<char*>(".bak"));
    ASSERT_TRUE(manager->buildFilePath(path, &rTestText::DTI, "x"));
    EXPECT_TRUE(std::string(path).ends_with("x.txt.bak"));
    manager->setPathHook(nullptr, nullptr);
}

TEST_F(ResourceTest, FullFilePathsHoldAtMost259Characters) {
    const std::string savedPath = manager->mResourcePath.c_str();
    // "<folder>\\<path>.txt": the folder, the path and 5 more characters.
    const std::string longPath = "game\\" + std::string(57, 'p');  // 62 characters
    struct Case {
        size_t folder;
        std::string path;
        bool fits;
    };
    const Case cases[] = {{246, "game\\foo", true}, {247, "game\\foo", false}, {192, longPath, true},
                          {193, longPath, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        manager->mResourcePath.set(("C:" + std::string(c.folder - 2, 'r')).c_str());
        char path[KzFile::PATH_SIZE];
        EXPECT_EQ(manager->buildFilePath(path, &rTestText::DTI, c.path.c_str()), c.fits);
        EXPECT_EQ(std::strlen(path), c.fits ? 259u : 0u);
        if (!c.fits) {
            // Nothing is opened or registered for a path that does not fit.
            EXPECT_EQ(create(&rTestText::DTI, c.path.c_str()), nullptr);
            EXPECT_EQ(manager->create(&rTestText::DTI, c.path.c_str(), sResource::FLAG_LOOKUP), nullptr);
        }
    }
    manager->mResourcePath.set(savedPath.c_str());
}

TEST_F(ResourceTest, ResourcePropertyReadsAndWritesClassAndPath) {
    write("game/hello.txt", "hello");
    Holder holder;
    KzPropertyList list;
    holder.createProperty(&list);
    KzProperty* record = list.findByName("mpText");
    ASSERT_NE(record, nullptr);
    KzPropertyCustomType* type = KzProperty::getCustomType(record->mType);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->getName(), "resource");
    KzPropertyCustomPair pairs[KzPropertyCustomType::MAX_PAIRS];
    ASSERT_EQ(type->getValue(record, pairs), 2u);
    EXPECT_STREQ(pairs[0].value, "null");
    const KzPropertyCustomPair set[2] = {{"rtype", "rTestText"}, {"path", "game\\hello"}};
    type->setValue(record, set, 2);
    ASSERT_NE(holder.mpText, nullptr);
    EXPECT_EQ(holder.mpText->getRefCount(), 1);
    ASSERT_EQ(type->getValue(record, pairs), 2u);
    EXPECT_STREQ(pairs[0].value, "rTestText");
    EXPECT_STREQ(pairs[1].value, "game\\hello");
    const KzPropertyCustomPair unknown[2] = {{"rtype", "rNoSuchClass"}, {"path", "game\\hello"}};
    type->setValue(record, unknown, 2);
    EXPECT_EQ(holder.mpText, nullptr);
    EXPECT_EQ(rTestText::sAlive, 0);
}

}  // namespace
