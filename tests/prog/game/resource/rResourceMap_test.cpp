#include "prog/game/resource/rResourceMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/KzFile.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"
#include "prog/game/system/sGameResource.h"
#include "tests/prog/game/resource/ResmapWriter.h"

namespace {

using resmaptest::Element;
using resmaptest::Map;
using resmaptest::Record;

// A resource read from "*.txt": its text.
class rResmapText : public cResource {
    KZ_DTI_DECLARE(rResmapText)
public:
    static inline int sAlive = 0;
    rResmapText() { ++sAlive; }
    ~rResmapText() override { --sAlive; }
    const char* getExtension() override { return "txt"; }
    bool load(KzStream* stream) override {
        char buffer[64] = {};
        mText.assign(buffer, stream->read(buffer, sizeof(buffer) - 1));
        return true;
    }
    std::string mText;
};
KZ_DTI_DEFINE(rResmapText, cResource, 0, 0);

// An object with one plain resource field, and optionally a nested one.
class cResmapInner : public KzObject {
    KZ_DTI_DECLARE(cResmapInner)
public:
    ~cResmapInner() override {
        if (mpText) mpText->release();
    }
    void createProperty(KzPropertyList* list) override {
        KzProperty p{};
        p.initCustomField(this, "mpText", "resource", &mpText, 0, 1);
        list->add(p);
    }
    std::string text() const { return mpText ? static_cast<rResmapText*>(mpText)->mText : "-"; }
    cResource* mpText = nullptr;
};
KZ_DTI_DEFINE(cResmapInner, KzObject, 0, 0);

class cResmapOuter : public cResmapInner {
    KZ_DTI_DECLARE(cResmapOuter)
public:
    void createProperty(KzPropertyList* list) override {
        cResmapInner::createProperty(list);
        list->add(KzProperty::objectField("mInner", KzProperty::TYPE_CLASSREF, 0, this, &mpInner, &cResmapInner::DTI));
        list->add(KzProperty::objectField("mOther", KzProperty::TYPE_CLASSREF, 0, this, &mpOther, &cResmapInner::DTI));
    }
    cResmapInner inner;
    cResmapInner other;
    cResmapInner* mpInner = &inner;
    cResmapInner* mpOther = &other;
};
KZ_DTI_DEFINE(cResmapOuter, cResmapInner, 0, 0);

class cResmapDerived : public cResmapOuter {
    KZ_DTI_DECLARE(cResmapDerived)
};
KZ_DTI_DEFINE(cResmapDerived, cResmapOuter, 0, 0);

// Same field name, unrelated class.
class cResmapStranger : public KzObject {
    KZ_DTI_DECLARE(cResmapStranger)
public:
    ~cResmapStranger() override {
        if (mpText) mpText->release();
    }
    void createProperty(KzPropertyList* list) override {
        KzProperty p{};
        p.initCustomField(this, "mpText", "resource", &mpText, 0, 1);
        list->add(p);
    }
    cResource* mpText = nullptr;
};
KZ_DTI_DEFINE(cResmapStranger, KzObject, 0, 0);

s32 resmapEnglish() { return 1; }

class ResourceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_resmap_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource");
        std::filesystem::create_directories(root + "/nativePC");
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        manager = new sResource;
        for (const char* name : {"a", "b", "x", "y", "voiceJPN", "voiceENG"}) text(std::string("txt\\") + name, name);
    }
    void TearDown() override {
        sGameResource::setVoiceLanguageQuery(nullptr);
        delete manager;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
        EXPECT_EQ(rResmapText::sAlive, 0);
    }
    // Maps are native files; the test's texts are not.
    std::string file(const std::string& path, const char* ext) {
        std::string f = root + (std::string(ext) == "resmap" ? "/nativePC/" : "/resource/") + path + "." + ext;
        for (char& c : f) c = c == '\\' ? '/' : c;
        std::filesystem::create_directories(std::filesystem::path(f).parent_path());
        return f;
    }
    void text(const std::string& path, const std::string& body) {
        std::ofstream(file(path, "txt"), std::ios::binary) << body;
    }
    void writeMap(const std::string& path, const resmaptest::Bytes& bytes) {
        std::ofstream out(file(path, "resmap"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    rResourceMap* loadMap(const std::string& path) {
        return static_cast<rResourceMap*>(manager->create(&rResourceMap::DTI, path.c_str(), sResource::FLAG_LOAD));
    }
    static Record textRecord(const KzDTI& owner, const char* textPath, const char* ownerProperty = "this",
                             u32 nest = 0) {
        Record r;
        r.property = "mpText";
        r.ownerClassId = owner.getID();
        r.ownerProperty = ownerProperty;
        r.nestLevel = nest;
        r.elements = {Element{textPath, rResmapText::DTI.getID()}};
        return r;
    }

    std::string root;
    std::string saved;
    sResource* manager = nullptr;
};

TEST_F(ResourceMapTest, OwnerClassesMustBeRelated) {
    Map m;
    m.records = {textRecord(cResmapOuter::DTI, "txt\\a")};
    writeMap("maps\\m", resmaptest::write(m));
    rResourceMap* map = loadMap("maps\\m");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getInfoNum(), 1u);
    EXPECT_STREQ(map->getInfo(0)->mOwnerClassDTIName.c_str(), "cResmapOuter");

    cResmapDerived derived;  // a class derived from the record's
    map->apply(&derived, nullptr);
    EXPECT_EQ(derived.text(), "a");
    EXPECT_EQ(derived.inner.text(), "-");  // depth 1: not this record's
    cResmapInner ancestor;  // the record's ancestor
    map->apply(&ancestor, nullptr);
    EXPECT_EQ(ancestor.text(), "a");
    cResmapStranger stranger;
    map->apply(&stranger, nullptr);
    EXPECT_EQ(stranger.mpText, nullptr);
    // Applying again keeps one reference per holder.
    map->apply(&derived, nullptr);
    EXPECT_EQ(derived.mpText->getRefCount(), 3);  // the map, derived, ancestor
    map->release();
}

TEST_F(ResourceMapTest, NestedRecordsMatchByDepthAndOwningField) {
    Map m;
    m.records = {textRecord(cResmapInner::DTI, "txt\\b", "mInner", 1),
                 textRecord(cResmapInner::DTI, "txt\\x", "mOther", 1)};
    writeMap("maps\\nest", resmaptest::write(m));
    rResourceMap* map = loadMap("maps\\nest");
    ASSERT_NE(map, nullptr);
    cResmapOuter outer;
    map->apply(&outer, nullptr);
    EXPECT_EQ(outer.text(), "-");
    EXPECT_EQ(outer.inner.text(), "b");
    EXPECT_EQ(outer.other.text(), "x");
    // The same nested object behind two fields is visited once, under the first.
    cResmapOuter shared;
    shared.mpOther = &shared.inner;
    map->apply(&shared, nullptr);
    EXPECT_EQ(shared.inner.text(), "b");
    map->release();
}

TEST_F(ResourceMapTest, ChainAppliesParentsFirstAndRefusesLoops) {
    Map parent;
    parent.records = {textRecord(cResmapOuter::DTI, "txt\\x")};
    writeMap("maps\\parent", resmaptest::write(parent));
    Map child;
    child.hasParent = true;
    child.parent = "maps\\parent";
    child.records = {textRecord(cResmapOuter::DTI, "txt\\y")};
    writeMap("maps\\child", resmaptest::write(child));
    rResourceMap* map = loadMap("maps\\child");
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->getParent(), nullptr);
    cResmapOuter outer;
    map->applyChain(&outer, nullptr);
    EXPECT_EQ(outer.text(), "y");
    map->getParent()->apply(&outer, nullptr);
    EXPECT_EQ(outer.text(), "x");

    // cResourceMap applies the chain when it gets the map.
    cResmapOuter owner;
    cResourceMap holder;
    holder.setOwner(&owner, nullptr);
    holder.setMap(map);
    EXPECT_EQ(owner.text(), "y");
    map->release();

    // Loops through parents, and a map naming itself, fail the load.
    Map a, b, self;
    a.hasParent = true, a.parent = "maps\\loopb";
    b.hasParent = true, b.parent = "maps\\loopa";
    self.hasParent = true, self.parent = "maps\\self";
    writeMap("maps\\loopa", resmaptest::write(a));
    writeMap("maps\\loopb", resmaptest::write(b));
    writeMap("maps\\self", resmaptest::write(self));
    EXPECT_EQ(loadMap("maps\\loopa"), nullptr);
    EXPECT_EQ(loadMap("maps\\self"), nullptr);
}

TEST_F(ResourceMapTest, MalformedFilesFailWithNothingKept) {
    Map good;
    good.records = {textRecord(cResmapOuter::DTI, "txt\\a")};
    const resmaptest::Bytes whole = resmaptest::write(good);
    struct Case {
        const char* name;
        resmaptest::Bytes bytes;
    };
    std::vector<Case> cases;
    Map bad = good;
    bad.magic = 0x0A706D73;
    cases.push_back({"magic", resmaptest::write(bad)});
    bad = good;
    bad.version = 257;
    cases.push_back({"version", resmaptest::write(bad)});
    bad = good;
    bad.records[0].property = std::string(128, 'p');  // no terminator within 128 bytes
    cases.push_back({"long text", resmaptest::write(bad)});
    bad = good;
    bad.records[0].property = std::string(127, 'p');  // the longest text that fits is fine
    cases.push_back({"longest text", resmaptest::write(bad)});
    for (size_t cut : {size_t(3), size_t(9), whole.size() - 1}) {
        cases.push_back({"cut", resmaptest::Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))});
    }
    resmaptest::Bytes huge = resmaptest::write(Map{});
    huge.resize(huge.size() - 4);
    resmaptest::putU32(huge, 0xFFFFFFFFu);  // more records than the file holds
    cases.push_back({"count", huge});
    for (Case& c : cases) {
        rResourceMap map;
        KzMemoryStream stream(c.bytes.data(), static_cast<u32>(c.bytes.size()), KzMemoryStream::MODE_READ);
        const bool expected = std::string(c.name) == "longest text";
        EXPECT_EQ(map.load(&stream), expected) << c.name;
        if (!expected) {
            EXPECT_EQ(map.getInfoNum(), 0u) << c.name;
        }
    }
}

TEST_F(ResourceMapTest, EmptyPathsAndUnknownClassesLeaveEmptyElements) {
    Map m;
    Record r = textRecord(cResmapOuter::DTI, "txt\\a");
    r.elements = {Element{"", 0}, Element{"txt\\b", 0x12345678}, Element{"txt\\missing", rResmapText::DTI.getID()},
                  Element{"txt\\b", rResmapText::DTI.getID()}};
    m.records = {r, textRecord(cResmapInner::DTI, "txt\\x", "mInner", 1)};
    writeMap("maps\\holes", resmaptest::write(m));
    rResourceMap* map = loadMap("maps\\holes");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getInfoNum(), 2u);
    const cResourcePropertyInfo* info = map->getInfo(0);
    ASSERT_EQ(info->getResourceNum(), 4u);
    EXPECT_EQ(info->getResource(0), nullptr);
    EXPECT_EQ(info->getResource(1), nullptr);
    EXPECT_EQ(info->getResource(2), nullptr);
    ASSERT_NE(info->getResource(3), nullptr);
    EXPECT_STREQ(info->getResource(3)->getPath(), "txt\\b");
    EXPECT_EQ(map->getInfo(1)->getResourceNum(), 1u);

    // Saving writes the same records back.
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(map->save(&out));
    Record written = r;
    written.elements = {Element{}, Element{}, Element{}, Element{"txt\\b", rResmapText::DTI.getID()}};
    Map expected;
    expected.records = {written, textRecord(cResmapInner::DTI, "txt\\x", "mInner", 1)};
    const resmaptest::Bytes want = resmaptest::write(expected);
    ASSERT_EQ(out.tell(), want.size());
    EXPECT_EQ(std::memcmp(out.getBuffer(), want.data(), want.size()), 0);
    map->release();
}

TEST_F(ResourceMapTest, LanguageRule) {
    const std::string resource = "\x8C\xBE\x8C\xEA\x83\x8A\x83\x5C\x81\x5B\x83\x58";                 // 言語リソース
    const std::string stream = "\x8C\xBE\x8C\xEA\x83\x58\x83\x67\x83\x8A\x81\x5B\x83\x80";           // 言語ストリーム
    struct Case {
        const std::string* property;
        const char* path;
        const char* expected;
    };
    const std::string other = "mpText";
    const Case cases[] = {
        {&resource, "voice\\a_JPN", "voice\\a_ENG"},
        {&resource, "JP", "JP"},  // too short: left alone
        {&resource, "JPN", "ENG"},
        {&stream, "snd\\JPN\\strm_00JPN", "snd\\ENG\\strm_00ENG"},
        {&stream, "JPN\\strm_00JPN", "ENG\\strm_00ENG"},
        {&stream, "short_JPN", "short_JPN"},  // under 14: left alone
        {&other, "voice\\a_JPN", "voice\\a_JPN"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        rResourceMap::applyLanguage(*c.property, &path, "ENG");
        EXPECT_EQ(path, c.expected) << c.path;
    }

    // While the sound manager answers English, the map loads the English file.
    Map m;
    Record r = textRecord(cResmapOuter::DTI, "txt\\voiceJPN");
    r.property = resource;
    m.records = {r};
    writeMap("maps\\voice", resmaptest::write(m));
    sGameResource::setVoiceLanguageQuery(&resmapEnglish);
    rResourceMap* map = loadMap("maps\\voice");
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->getInfo(0)->getResource(0), nullptr);
    EXPECT_STREQ(map->getInfo(0)->getResource(0)->getPath(), "txt\\voiceENG");
    map->release();
}

}  // namespace
