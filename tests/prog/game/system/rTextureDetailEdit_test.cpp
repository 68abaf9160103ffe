#include "prog/game/system/rTextureDetailEdit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/system/cTextureDetailEdit.h"

namespace {

using Rule = rTextureDetailEdit::DetailParam;

Rule* makeRule(const char* path, u32 format, u32 type) {
    auto* rule = new Rule;
    rule->setPath(path);
    rule->setFormat(format);
    rule->setType(type);
    return rule;
}

std::vector<u8> saveRules(rTextureDetailEdit& rules) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    EXPECT_TRUE(rules.save(&out));
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool loadRules(rTextureDetailEdit& into, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return into.load(&in);
}

TEST(TextureDetailEditTest, FirstMatchingRuleByPathAndTag) {
    rTextureDetailEdit rules;
    EXPECT_EQ(rules.getAttr(), 0x12u);
    EXPECT_STREQ(rules.getExtension(), "tde");
    rules.addParam(makeRule("stage\\s100", rTextureDetailEdit::FORMAT_NM, 1));
    rules.addParam(makeRule("", 0, 7));                                   // no tag: never matches
    rules.addParam(makeRule("stage", rTextureDetailEdit::FORMAT_BM | rTextureDetailEdit::FORMAT_NM, 2));
    rules.addParam(makeRule("", 0x1F, 3));                                // every tag, any path
    struct {
        const char* path;
        s32 detail;
    } cases[] = {
        {"stage\\s100\\wall_NM", 1},
        {"stage\\s100\\wall_BM", 2},   // the first rule's tag is NM only
        {"other\\wall_NM", 3},
        {"other\\wall", -1},
        {"NM_only", 3},                // no backslash: the whole path is the file name
        {"stage\\NM\\wall", -1},       // the tag must stand in the file name
        {"\\wall_CM", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(rules.getDetail(c.path), c.detail) << c.path;

    // The rules survive the object form.
    rTextureDetailEdit loaded;
    ASSERT_TRUE(loadRules(loaded, saveRules(rules)));
    ASSERT_EQ(loaded.getParamNum(), 4u);
    EXPECT_STREQ(loaded.getParam(0)->getPath(), "stage\\s100");
    EXPECT_EQ(loaded.getParam(3)->getFormat(), rTextureDetailEdit::FORMAT_ALL);
    for (const auto& c : cases) EXPECT_EQ(loaded.getDetail(c.path), c.detail) << c.path;
}

TEST(TextureDetailEditTest, FormatKeepsTheAllTagsMarker) {
    Rule rule;
    struct {
        u32 set;
        u32 stored;
    } steps[] = {
        {0x1F, 0x8000001F},        // all five tags: the marker joins them
        {0x8000000F, 0x0000000F},  // one tag taken off the full set
        {0x80000000, 0x8000001F},  // the marker put on
        {0x0000000F, 0},           // the marker taken away
        {0x00000005, 0x00000005},
        {0x8000001F, 0x8000001F},
    };
    for (const auto& s : steps) {
        rule.setFormat(s.set);
        EXPECT_EQ(rule.getFormat(), s.stored) << std::hex << s.set;
    }
}

TEST(TextureDetailEditTest, MalformedFilesFailWhole) {
    rTextureDetailEdit rules;
    rules.addParam(makeRule("a", 1, 4));
    std::vector<u8> good = saveRules(rules);

    rTextureDetailEdit loaded;
    EXPECT_FALSE(loadRules(loaded, {}));
    for (size_t cut = 1; cut < good.size(); cut += 7) {
        std::vector<u8> shorter(good.begin(), good.begin() + static_cast<long>(cut));
        // Either the whole rule set or nothing.
        if (loadRules(loaded, shorter)) {
            ASSERT_EQ(loaded.getParamNum(), 1u) << cut;
            EXPECT_EQ(loaded.getDetail("a\\x_BM"), 4) << cut;
        } else {
            EXPECT_EQ(loaded.getParamNum(), 0u) << cut;
        }
    }
    std::vector<u8> badMagic = good;
    badMagic[0] ^= 0xFF;
    EXPECT_FALSE(loadRules(loaded, badMagic));

    // A list entry that is not a rule is not taken: its slot stays empty.
    auto* foreign = new KzArray;
    {
        rTextureDetailEdit odd;
        odd.addParam(makeRule("a", 1, 4));
        KzPropertyList fields;
        odd.createProperty(&fields);
        const KzProperty* list = fields.findByName("mParamList");
        ASSERT_NE(list, nullptr);
        static_cast<KzArray*>(list->elementAddress(0))->add(foreign);
        ASSERT_TRUE(loadRules(loaded, saveRules(odd)));
        ASSERT_EQ(loaded.getParamNum(), 2u);
        EXPECT_EQ(loaded.getParam(1), nullptr);
        EXPECT_EQ(loaded.getDetail("a\\x_BM"), 4);
    }
    delete foreign;  // the rules never free what is not a rule

    // One rule named twice: freed once.
    rTextureDetailEdit twice;
    Rule* shared = makeRule("a", 1, 6);
    twice.addParam(shared);
    twice.addParam(shared);
    ASSERT_TRUE(loadRules(loaded, saveRules(twice)));
    EXPECT_EQ(loaded.getDetail("a\\x_BM"), 6);
    ASSERT_TRUE(loadRules(loaded, good));
    EXPECT_EQ(loaded.getDetail("a\\x_BM"), 4);
}

TEST(TextureDetailEditTest, HolderTakesAndReplacesItsReference) {
    cTextureDetailEdit holder;
    EXPECT_EQ(holder.getDetail("stage\\s100\\wall_NM"), -1);
    auto* first = new rTextureDetailEdit;
    first->addParam(makeRule("stage", 2, 5));
    EXPECT_TRUE(holder.setResource(first));
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(holder.getDetail("stage\\s100\\wall_NM"), 5);
    EXPECT_TRUE(holder.setResource(first));  // the same one again stays alive
    EXPECT_EQ(first->getRefCount(), 2);
    auto* second = new rTextureDetailEdit;
    EXPECT_TRUE(holder.setResource(second));
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(holder.getDetail("stage\\s100\\wall_NM"), -1);
    first->release();
    EXPECT_TRUE(holder.setResource(nullptr));
    EXPECT_EQ(second->getRefCount(), 1);
    second->release();
}

}  // namespace
