#include "engine/unit/rMetaSet.h"

#include <gtest/gtest.h>

#include "engine/core/KzArray.h"
#include "engine/unit/sUnit.h"
#include "tests/engine/unit/MetaTestSupport.h"

namespace {

using namespace metatest;

struct Prop {
    const char* name;
    u32 type;
    u32 count;
    std::vector<u32> words;
};

struct Obj {
    u32 key;
    u32 id;
    u32 group;
    u32 classId;
    u32 line;
    std::vector<Prop> props;
    std::vector<Obj> nested;
};

// Lays the records out as the writer does: each object, then its property
// records on 16-byte boundaries, then its nested objects depth first.
void writeObject(Bytes& b, const Obj& o) {
    for (u32 w : {o.key, o.id, o.group, o.classId, o.line}) b.put32(w);
    b.put32(static_cast<u32>(o.props.size()));
    b.put32(static_cast<u32>(o.nested.size()));
    const u32 table = b.size();
    for (size_t i = 0; i < o.props.size() + o.nested.size(); ++i) b.put32(0);
    for (size_t i = 0; i < o.props.size(); ++i) {
        const Prop& p = o.props[i];
        b.align(16);
        b.u32At(table + static_cast<u32>(i) * 4, b.size());
        b.put32(crc(p.name));
        b.put32(p.type);
        b.put32(p.count);
        b.put32(static_cast<u32>(p.words.size() * 4));
        for (u32 w : p.words) b.put32(w);
    }
    b.align(4);
    for (size_t i = 0; i < o.nested.size(); ++i) {
        b.u32At(table + static_cast<u32>(o.props.size() + i) * 4, b.size());
        writeObject(b, o.nested[i]);
    }
}

std::vector<u8> buildMst(const std::vector<Obj>& tops) {
    Bytes b;
    b.put32(rMetaSet::MAGIC);
    b.put32(0);
    b.put32(static_cast<u32>(tops.size()));
    for (size_t i = 0; i < tops.size(); ++i) b.put32(0);
    for (size_t i = 0; i < tops.size(); ++i) {
        b.u32At(12 + static_cast<u32>(i) * 4, b.size());
        writeObject(b, tops[i]);
    }
    return b.data;
}

bool load(rMetaSet& set, const std::vector<u8>& bytes) {
    Reader r(bytes);
    return set.load(&r.stream);
}

const u32 kProbe = cMetaProbe::DTI.getID();

class MetaSetTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (u32 i = 0; i < created.mLength; ++i) delete created.mpArray[i];
        created.clear(true);
    }
    cMetaProbe* at(u32 i) { return static_cast<cMetaProbe*>(created.mpArray[i]); }
    KzArray created;
};

TEST_F(MetaSetTest, HeaderAloneLoadsWithNoObjects) {
    rMetaSet set;
    ASSERT_TRUE(load(set, buildMst({})));
    EXPECT_EQ(set.getObjectCount(), 0u);
    set.createAll(&created);
    EXPECT_EQ(created.mLength, 0u);

    // The image is written back unchanged.
    Writer out;
    EXPECT_TRUE(set.save(&out.stream));
    EXPECT_EQ(out.bytes(), buildMst({}));

    std::vector<u8> wrongMagic = buildMst({});
    wrongMagic[3] = 'X';
    EXPECT_FALSE(load(set, wrongMagic));
    EXPECT_EQ(set.getImage(), nullptr);
    std::vector<u8> secondWord = buildMst({});
    secondWord[4] = 1;
    EXPECT_FALSE(load(set, secondWord));
    EXPECT_FALSE(set.save(&out.stream));
}

TEST_F(MetaSetTest, CreateAllFillsAutomaticRecordsAndResolvesReferences) {
    const Obj automatic{1, 10, 5, kProbe, 0, {{"mValue", P::TYPE_U32, 1, {42}}, {"mRef", P::TYPE_CLASSREF, 1, {2}}}, {}};
    const Obj onRequest{0, 20, 5, kProbe, 0, {{"mValue", P::TYPE_U32, 1, {7}}}, {}};
    const Obj third{1, 30, 6, kProbe, 0, {{"mValue", P::TYPE_U32, 1, {3}}}, {}};
    rMetaSet set;
    ASSERT_TRUE(load(set, buildMst({automatic, onRequest, third})));
    set.createAll(&created);
    ASSERT_EQ(created.mLength, 3u);
    ASSERT_NE(at(0), nullptr);
    EXPECT_EQ(at(1), nullptr);  // not automatic: a null entry at its index
    EXPECT_EQ(at(0)->mValue, 42u);
    EXPECT_EQ(at(0)->mRef, at(2));  // class reference 2 names top-level record 2

    // Created by id, the on-request record is filled; its class reference
    // has no table and stays as it was.
    KzObject* byId = set.createById(20, false);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(static_cast<cMetaProbe*>(byId)->mValue, 7u);
    delete byId;
    auto* first = static_cast<cMetaProbe*>(set.createById(10, false));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mRef, nullptr);
    delete first;
    EXPECT_EQ(set.createById(99, false), nullptr);

    KzArray group;
    set.createByGroup(&group, 5, false);
    ASSERT_EQ(group.mLength, 2u);
    EXPECT_EQ(static_cast<cMetaProbe*>(group.mpArray[1])->mValue, 7u);
    group.mAutoDelete = true;
}

TEST_F(MetaSetTest, CountsMustMatchTheField) {
    const Obj o{1, 0, 0, kProbe, 0,
                {{"mArray4", P::TYPE_U32, 3, {1, 2, 3}},  // array of 4: not taken
                 {"mValue", P::TYPE_U32, 2, {5, 6}},      // scalar with 2: not taken
                 {"mArray", P::TYPE_U32, 3, {4, 5, 6}},
                 {"mReal", P::TYPE_U32, 1, {9}},  // same name, other type
                 {"mMissing", P::TYPE_U32, 1, {9}}},
                {}};
    rMetaSet set;
    ASSERT_TRUE(load(set, buildMst({o})));
    set.createAll(&created);
    ASSERT_EQ(created.mLength, 1u);
    EXPECT_EQ(at(0)->mArray4[0], 0u);
    EXPECT_EQ(at(0)->mValue, 0u);
    EXPECT_EQ(at(0)->mArray[2], 6u);
    EXPECT_EQ(at(0)->mReal, 0.0f);
}

TEST_F(MetaSetTest, TypeWordsMatchOnTheirLow16Bits) {
    const Obj o{1, 0, 0, kProbe, 0,
                {{"mValue", P::TYPE_U32 | 0x30000u, 1, {7}}, {"mArray", P::TYPE_U32 | 0xFFFF0000u, 3, {1, 2, 3}}},
                {}};
    rMetaSet set;
    ASSERT_TRUE(load(set, buildMst({o})));
    set.createAll(&created);
    ASSERT_EQ(created.mLength, 1u);
    EXPECT_EQ(at(0)->mValue, 7u);
    EXPECT_EQ(at(0)->mArray[2], 3u);
}

TEST_F(MetaSetTest, NestedRecordsFillClassFields) {
    const Obj part{crc("mPart"), 0, 0, cMetaPart::DTI.getID(), 0, {{"mValue", P::TYPE_S32, 1, {0xFFFFFFFE}}}, {}};
    const Obj nowhere{crc("mNothing"), 0, 0, 0, 0, {{"mValue", P::TYPE_S32, 1, {1}}}, {}};
    const Obj o{1, 0, 0, kProbe, 0, {}, {nowhere, part}};
    rMetaSet set;
    ASSERT_TRUE(load(set, buildMst({o})));
    set.createAll(&created);
    EXPECT_EQ(at(0)->mPart.mValue, -2);
}

TEST_F(MetaSetTest, UnitsGoToTheirLines) {
    sUnit units;
    const Obj unit{1, 0, 0, uMetaUnit::DTI.getID(), 3, {{"mValue", P::TYPE_S32, 1, {5}}}, {}};
    rMetaSet set;
    ASSERT_TRUE(load(set, buildMst({unit})));
    set.createAll(&created);
    ASSERT_EQ(created.mLength, 1u);
    auto* u = static_cast<uMetaUnit*>(created.mpArray[0]);
    EXPECT_EQ(u->mValue, 5);
    EXPECT_EQ(units.getLine(3)->mpHead, u);
    created.clear(true);  // the unit system owns it now
}

TEST_F(MetaSetTest, MalformedFilesAreRefused) {
    const Obj nested{crc("mPart"), 0, 0, 0, 0, {}, {}};
    const std::vector<u8> good = buildMst({Obj{1, 0, 0, kProbe, 0, {{"mValue", P::TYPE_U32, 1, {5}}}, {nested}}});
    // Offsets of the good file: top record at 16, its offset table at 44 (the
    // property, then the nested record), the property record at 64.
    struct Case {
        const char* what;
        u32 offset;
        u32 value;
    };
    const Case cases[] = {
        {"more top-level records than offsets", 8, 1000},
        {"top-level offset past the end", 12, 0x7FFFFFF0},
        {"unaligned object record", 12, 17},
        {"property count past the end", 16 + 20, 0x40000000},
        {"property record past the end", 44, static_cast<u32>(good.size())},
        {"data size past the end", 64 + 12, 0x100},
        {"data size that does not match the count", 64 + 12, 8},
        {"nested record that is its own parent", 48, 16},
    };
    rMetaSet set;
    ASSERT_TRUE(load(set, good));
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        EXPECT_FALSE(load(set, bad)) << c.what;
    }
    std::vector<u8> cut(good.begin(), good.end() - 4);
    EXPECT_FALSE(load(set, cut)) << "cut short";
}

TEST_F(MetaSetTest, SharedNestedRecordsCannotMultiplyTheWalk) {
    // Every level names the next one twice: a walk of 2^30 records unless
    // the records are counted against the image.
    Bytes b;
    b.put32(rMetaSet::MAGIC);
    b.put32(0);
    b.put32(1);
    b.put32(16);
    const u32 levels = 30;  // within the nesting cap: only the count stops it
    for (u32 level = 0; level < levels; ++level) {
        const u32 at = b.size();
        for (u32 w : {crc("mPart"), 0u, 0u, 0u, 0u, 0u, level + 1 < levels ? 2u : 0u}) b.put32(w);
        if (level + 1 < levels) {
            b.put32(at + 36);
            b.put32(at + 36);
        }
    }
    rMetaSet set;
    EXPECT_FALSE(load(set, b.data));
}

}  // namespace
