#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "tests/engine/core/SerializerTestClasses.h"
#include "tests/engine/core/XmlTestStreams.h"

namespace serializer_test {
namespace {

std::string save(KzObject* object, u16 version = 3, s32 mode = 0, const KzDTI* rootClass = nullptr) {
    OutStream out;
    KzSerializer s;
    if (!s.save(&out.stream, version, object, mode, rootClass)) return "<failed>";
    return out.text();
}

KzObject* load(const std::string& file, KzObject* object, u16 version = 3, const KzDTI* expected = nullptr) {
    InStream in(file);
    KzDeserializer d;
    return d.load(&in.stream, version, object, expected);
}

u32 wordAt(const std::string& file, size_t at) {
    u32 v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

void putWord(std::string& file, size_t at, u32 v) { std::memcpy(&file[at], &v, 4); }

// Where the objects begin: after the header and the class block.
size_t objectsAt(const std::string& file) { return 24 + wordAt(file, 20); }

// ---- layout -------------------------------------------------------------------------------

TEST(KzSerializerBinary, HeaderClassBlockAndSharedObject) {
    ExampleRoot root;
    ExampleItem item;
    root.mName = "n";
    item.mCount = -4;
    root.mItems[0] = &item;
    root.mItems[1] = &item;
    const std::string file = save(&root, 0x1234);
    ASSERT_NE(file, "<failed>");

    EXPECT_EQ(std::memcmp(file.data(), "OXS", 4), 0);
    EXPECT_EQ(wordAt(file, 4), 15u | (0x1234u << 16));
    EXPECT_EQ(wordAt(file, 8), 2u);  // root and item
    EXPECT_EQ(wordAt(file, 12), 0u);
    EXPECT_EQ(wordAt(file, 16), 2u);  // two classes
    // Class block: offsets, records (id, count, 24-byte entries), names.
    const size_t block = 24;
    const u32 rootAt = wordAt(file, block);
    EXPECT_EQ(rootAt, 8u);
    EXPECT_EQ(wordAt(file, block + rootAt), ExampleRoot::DTI.getID());
    EXPECT_EQ(wordAt(file, block + rootAt + 4), 5u);
    const u32 firstName = wordAt(file, block + rootAt + 8);
    EXPECT_STREQ(file.data() + block + firstName, "mEnable");
    EXPECT_EQ(wordAt(file, block + rootAt + 12), P::TYPE_BOOL | (1u << 16));
    const u32 itemsDescriptor = wordAt(file, block + rootAt + 8 + 24 * 4 + 4);
    EXPECT_EQ(itemsDescriptor, P::TYPE_CLASSREF | (P::ATTR_ARRAY << 8) | (4u << 16));
    const u32 itemAt = wordAt(file, block + 4);
    EXPECT_EQ(wordAt(file, block + itemAt), ExampleItem::DTI.getID());
    EXPECT_EQ(wordAt(file, 20) % 4, 0u);

    // Root record: header word (index 0, class 0, body), body length, values.
    size_t at = objectsAt(file);
    EXPECT_EQ(wordAt(file, at), 1u);
    EXPECT_EQ(wordAt(file, at + 4), file.size() - (at + 4));
    // The shared item: one record with its body, then the header word alone.
    const u32 withBody = (1u << 16) | (1u << 1) | 1u;
    const size_t first = file.find(std::string(reinterpret_cast<const char*>(&withBody), 4), at + 8);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(wordAt(file, first + 4), 12u);  // length, count 1, the s32
    EXPECT_EQ(wordAt(file, first + 16), withBody & ~1u);
    EXPECT_EQ(wordAt(file, first + 20), 0xFFFEu);  // the null third element

    ExampleRoot loaded;
    ASSERT_EQ(load(file, &loaded, 0x1234), &loaded);
    ASSERT_NE(loaded.mItems[0], nullptr);
    EXPECT_EQ(loaded.mItems[1], loaded.mItems[0]);
    EXPECT_EQ(loaded.mItems[2], nullptr);
    EXPECT_EQ(static_cast<ExampleItem*>(loaded.mItems[0])->mCount, -4);
    EXPECT_STREQ(loaded.mName.c_str(), "n");
    loaded.deleteItems();
    root.mItems[0] = root.mItems[1] = nullptr;
}

TEST(KzSerializerBinary, EveryValueFormRoundTrips) {
    AllValues source;
    fill(source);
    const std::string file = save(&source);
    AllValues loaded;
    ASSERT_EQ(load(file, &loaded), &loaded);
    EXPECT_EQ(std::memcmp(&loaded.v, &source.v, sizeof(Values)), 0);
    EXPECT_STREQ(loaded.mText.c_str(), source.mText.c_str());
    EXPECT_EQ(loaded.mOscillator.mWaveform, source.mOscillator.mWaveform);
    EXPECT_EQ(loaded.mOscillator.mValue, source.mOscillator.mValue);
    EXPECT_EQ(loaded.mOscillator.mEnvTime, source.mOscillator.mEnvTime);
    EXPECT_EQ(loaded.mOscillator.mStep, source.mOscillator.mStep);  // chosen from the waveform
    EXPECT_EQ(save(&loaded), file);
}

TEST(KzSerializerBinary, VersionsMustMatch) {
    ExampleItem item;
    item.mCount = 5;
    std::string file = save(&item, 3);
    ExampleItem loaded;
    EXPECT_EQ(load(file, &loaded, 4), nullptr);
    file[4] = 14;
    EXPECT_EQ(load(file, &loaded, 3), nullptr);
    file[4] = 15;
    file[0] = 'X';
    EXPECT_EQ(load(file, &loaded, 3), nullptr);
    EXPECT_EQ(loaded.mCount, 0);
    file[0] = 'O';
    ASSERT_EQ(load(file, &loaded, 3), &loaded);
    EXPECT_EQ(loaded.mCount, 5);
}

TEST(KzSerializerBinary, ReferenceBeforeBodyCreatesTheObjectThere) {
    Settings s;
    ExampleItem item;
    item.mCount = 12;
    s.mShared = &item;  // a reference: header word only, written first
    s.mOwned = &item;   // the body comes here
    const std::string file = save(&s);
    Settings loaded;
    ASSERT_EQ(load(file, &loaded), &loaded);
    ASSERT_NE(loaded.mShared, nullptr);
    EXPECT_EQ(loaded.mOwned, loaded.mShared);
    EXPECT_EQ(static_cast<ExampleItem*>(loaded.mShared)->mCount, 12);
    delete loaded.mShared;
}

TEST(KzSerializerBinary, RootClassArgument) {
    ExampleItemDerived item;
    item.mCount = 3;
    item.mExtra = 4;
    const std::string file = save(&item, 3, 0, &ExampleItem::DTI);
    EXPECT_EQ(wordAt(file, 24 + wordAt(file, 24)), ExampleItem::DTI.getID());
    ExampleItemDerived loaded;
    ASSERT_EQ(load(file, &loaded), &loaded);
    EXPECT_EQ(loaded.mExtra, 4);
    Unrelated other;
    EXPECT_EQ(load(file, &other), nullptr);
    // Without an object the caller names the class it expects.
    KzObject* made = load(file, nullptr, 3, &ExampleItem::DTI);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDTI(), &ExampleItem::DTI);
    EXPECT_EQ(static_cast<ExampleItem*>(made)->mCount, 3);
    delete made;
    EXPECT_EQ(load(file, nullptr, 3, &Unrelated::DTI), nullptr);
    EXPECT_EQ(load(file, nullptr, 3, nullptr), nullptr);
}

// ---- classes that changed --------------------------------------------------------------

// Its property list depends on sShape, as if the class had been changed.
class Evolving : public KzObject {
    KZ_DTI_DECLARE(Evolving)
public:
    static int sShape;
    s32 mA = 0, mB = 0, mC = 0;
    f32 mBf = 0;
    KzObject* mNested = nullptr;
    KzString mText;
    ~Evolving() override { delete mNested; }
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mA", 0, this, &mA));
        if (sShape == 1) {
            list->add(P::objectField("mNested", 0, this, &mNested, &ChainNode::DTI));
            list->add(P::field("mB", 0, this, &mB));
        } else {
            list->add(P::field("mC", 0, this, &mC));
            list->add(P::field("mB", 0, this, &mBf));  // the type changed
        }
        list->add(P::field("mText", 0, this, &mText));
    }
};
KZ_DTI_DEFINE(Evolving, KzObject, 0, 0);
int Evolving::sShape = 1;

TEST(KzSerializerBinary, ChangedClassesReadOlderFiles) {
    Evolving::sShape = 1;
    Evolving old;
    old.mA = 1;
    old.mB = 2;
    old.mNested = makeChain(3);
    old.mText = std::string(600, 't').c_str();
    const std::string file = save(&old);

    Evolving::sShape = 2;
    Evolving loaded;
    loaded.mC = 77;
    loaded.mBf = 0.5f;
    ASSERT_EQ(load(file, &loaded), &loaded);
    EXPECT_EQ(loaded.mA, 1);
    EXPECT_EQ(loaded.mC, 77);     // not in the file: keeps its value
    EXPECT_EQ(loaded.mBf, 0.5f);  // another type: treated as missing
    // The nested bodies were skipped; the text after them is read, cut to 511.
    EXPECT_EQ(std::string(loaded.mText.c_str()), std::string(511, 't'));
    Evolving::sShape = 1;
}

// ---- arrays ----------------------------------------------------------------------------------

class Samples : public KzObject {
    KZ_DTI_DECLARE(Samples)
public:
    u32 mPlain[1000] = {};
    std::vector<u32> mDynamic;
    u32 mSetCountCalls = 0;
    u32 getCount() const { return static_cast<u32>(mDynamic.size()); }
    void setCount(u32 n) {
        ++mSetCountCalls;
        mDynamic.resize(n);
    }
    u32 get(u32 i) const { return mDynamic[i]; }
    void set(u32 v, u32 i) { mDynamic[i] = v; }
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::array("mPlain", 0, this, mPlain, 1000));
        list->add(P::accessorArray<P::TYPE_U32, &Samples::get, &Samples::set, &Samples::getCount, &Samples::setCount>(
            "Dynamic", 0, this));
    }
};
KZ_DTI_DEFINE(Samples, KzObject, 0, 0);

TEST(KzSerializerBinary, PlainArraysAsBlocksAccessorArraysValueByValue) {
    Samples source;
    source.mDynamic.resize(1000);
    for (u32 i = 0; i < 1000; ++i) source.mPlain[i] = source.mDynamic[i] = i * 7;
    const std::string file = save(&source);
    Samples loaded;
    ASSERT_EQ(load(file, &loaded), &loaded);
    EXPECT_EQ(std::memcmp(loaded.mPlain, source.mPlain, sizeof(source.mPlain)), 0);
    EXPECT_EQ(loaded.mDynamic, source.mDynamic);
    EXPECT_EQ(loaded.mSetCountCalls, 1u);
}

// A field with fewer elements than a file holds: the rest is read past.
class FewSamples : public KzObject {
    KZ_DTI_DECLARE(FewSamples)
public:
    u32 mPlain[4] = {};
    u32 mGuard = 0xEEEEEEEE;
    KzObject* mRefs[1] = {};
    KzString mTexts[1];
    s32 mAfter = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::array("mPlain", 0, this, mPlain, 4));
        P refs = P::array("mRefs", 0, this, mRefs, 1);
        refs.mpClass = &ExampleItem::DTI;
        list->add(refs);
        list->add(P::array("mTexts", 0, this, mTexts, 1));
        list->add(P::field("mAfter", 0, this, &mAfter));
    }
};
KZ_DTI_DEFINE(FewSamples, KzObject, 0, 0);

class ManySamples : public KzObject {
    KZ_DTI_DECLARE(ManySamples)
public:
    u32 mPlain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    KzObject* mRefs[2] = {};
    KzString mTexts[2];
    s32 mAfter = 42;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::array("mPlain", 0, this, mPlain, 8));
        P refs = P::array("mRefs", 0, this, mRefs, 2);
        refs.mpClass = &ExampleItem::DTI;
        list->add(refs);
        list->add(P::array("mTexts", 0, this, mTexts, 2));
        list->add(P::field("mAfter", 0, this, &mAfter));
    }
};
KZ_DTI_DEFINE(ManySamples, KzObject, 0, 0);

TEST(KzSerializerBinary, CountsBeyondAPlainFieldAreReadPast) {
    ManySamples many;
    ExampleItem a, b;
    a.mCount = 1;
    b.mCount = 2;
    many.mRefs[0] = &a;
    many.mRefs[1] = &b;
    many.mTexts[0] = "first";
    many.mTexts[1] = "second";
    std::string file = save(&many);
    // Read the file as the smaller class by giving its record that class's id.
    const size_t record = 24 + wordAt(file, 24);
    putWord(file, record, FewSamples::DTI.getID());
    FewSamples few;
    ASSERT_EQ(load(file, &few), &few);
    EXPECT_EQ(few.mPlain[3], 4u);
    EXPECT_EQ(few.mGuard, 0xEEEEEEEEu);
    ASSERT_NE(few.mRefs[0], nullptr);
    EXPECT_EQ(static_cast<ExampleItem*>(few.mRefs[0])->mCount, 1);
    EXPECT_STREQ(few.mTexts[0].c_str(), "first");
    EXPECT_EQ(few.mAfter, 42);
    delete few.mRefs[0];
    many.mRefs[0] = many.mRefs[1] = nullptr;
}

// ---- property references --------------------------------------------------------------------

class RefList : public KzObject {
    KZ_DTI_DECLARE(RefList)
public:
    ExampleItem mFirst, mSecond;
    KzPropertyList mList;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mFirst", 0, this, &mFirst));
        list->add(P::field("mSecond", 0, this, &mSecond));
        list->add(P::array("mList", 0, this, &mList, mList.getCount()));
    }
};
KZ_DTI_DEFINE(RefList, KzObject, 0, 0);

// Shows the list's entries as "owner:name".
std::string entries(const RefList& r) {
    std::string s;
    for (KzProperty* p = r.mList.getOldest(); p; p = p->mpNext) {
        s += p->mpOwner == &r.mFirst ? "first:" : p->mpOwner == &r.mSecond ? "second:" : "other:";
        s += p->mName;
        s += " ";
    }
    return s;
}

TEST(KzSerializerBinary, PropertyListReplacesRecordsAndAppendsCopies) {
    RefList source;
    source.mList.add(P::field("mCount", 0, &source.mFirst, &source.mFirst.mCount));
    source.mList.add(P::field("mCount", 0, &source.mSecond, &source.mSecond.mCount));
    const std::string file = save(&source);
    // Two references read into a list of one record: record 0 takes the
    // first, a copy of the second is appended.
    RefList loaded;
    loaded.mList.add(P::field("old", 0, &loaded, &loaded.mFirst.mCount));
    ASSERT_EQ(load(file, &loaded), &loaded);
    EXPECT_EQ(entries(loaded), "first:mCount second:mCount ") << entries(loaded);
}

// ---- malformed input and refusals ----------------------------------------------------------

TEST(KzSerializerBinary, EveryTruncationAndEveryFlippedByteIsRefusedOrReadSafely) {
    ExampleRoot root;
    ExampleItem item;
    root.mName = "name";
    item.mCount = 9;
    root.mItems[0] = &item;
    root.mItems[1] = &item;
    const std::string file = save(&root);
    for (size_t n = 0; n < file.size(); ++n) {
        ExampleRoot loaded;
        EXPECT_EQ(load(file.substr(0, n), &loaded), nullptr) << n;
        loaded.deleteItems();
    }
    for (size_t i = 0; i < file.size(); ++i) {
        for (u8 x : {0x01, 0x80, 0xFF}) {
            std::string bad = file;
            bad[i] = static_cast<char>(bad[i] ^ x);
            ExampleRoot loaded;
            load(bad, &loaded);  // any result, as long as nothing is touched out of bounds
            loaded.deleteItems();
        }
    }
    root.mItems[0] = root.mItems[1] = nullptr;
}

TEST(KzSerializerBinary, FileCannotCreateClassesOutsideTheSlotsClass) {
    ExampleRoot root;
    ExampleItem item;
    root.mItems[0] = &item;
    std::string file = save(&root);
    // Turn the item's class record into Unrelated's.
    const size_t record = 24 + wordAt(file, 28);
    ASSERT_EQ(wordAt(file, record), ExampleItem::DTI.getID());
    putWord(file, record, Unrelated::DTI.getID());
    const int before = Unrelated::sCreated;
    ExampleRoot loaded;
    ASSERT_EQ(load(file, &loaded), &loaded);
    EXPECT_EQ(Unrelated::sCreated, before);
    EXPECT_EQ(loaded.mItems[0], nullptr);
    // A class id the program does not have fails the whole load.
    putWord(file, record, 0x7ABCDEF1u);
    EXPECT_EQ(load(file, &loaded), nullptr);
    root.mItems[0] = nullptr;
}

TEST(KzSerializerBinary, IndicesAndCountsBeyondTheHeaderAreRefused) {
    ExampleItem item;
    item.mCount = 1;
    std::string file = save(&item);
    ExampleItem loaded;
    std::string badIndex = file;
    putWord(badIndex, objectsAt(file), (5u << 16) | 1u);  // object index 5 of 1
    EXPECT_EQ(load(badIndex, &loaded), nullptr);
    std::string badClass = file;
    putWord(badClass, objectsAt(file), (3u << 1) | 1u);  // class index 3 of 1
    EXPECT_EQ(load(badClass, &loaded), nullptr);
    std::string badLength = file;
    putWord(badLength, objectsAt(file) + 4, 0x7FFFFFF0u);
    EXPECT_EQ(load(badLength, &loaded), nullptr);
    std::string badCount = file;
    putWord(badCount, objectsAt(file) + 8, 0x40000000u);  // element count
    EXPECT_EQ(load(badCount, &loaded), nullptr);
    std::string badBlock = file;
    putWord(badBlock, 20, 0x7FFFFFFCu);
    EXPECT_EQ(load(badBlock, &loaded), nullptr);
    std::string badOffset = file;
    putWord(badOffset, 24, 0x1000u);
    EXPECT_EQ(load(badOffset, &loaded), nullptr);
    // A class block of one word: room for the record's offset, none for the record.
    std::string tinyBlock = file.substr(0, 24) + std::string("\x00\x10\x00\x00", 4);
    putWord(tinyBlock, 20, 4);
    EXPECT_EQ(load(tinyBlock, &loaded), nullptr);
}

// Builds a file of ChainNode records nested `depth` deep by hand.
std::string chainFile(int depth) {
    const std::string name1 = "mDepth", name2 = "mNext";
    std::string names = name1 + '\0' + name2 + '\0';
    while (names.size() % 4) names += '\0';
    std::string block;
    auto word = [](std::string& s, u32 v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    word(block, 4);  // the class record's offset
    word(block, ChainNode::DTI.getID());
    word(block, 2);
    const u32 stringBase = 4 + 8 + 48;
    word(block, stringBase);
    word(block, P::TYPE_S32 | (4u << 16));
    for (int i = 0; i < 4; ++i) word(block, 0);
    word(block, stringBase + static_cast<u32>(name1.size() + 1));
    word(block, P::TYPE_CLASSREF | (4u << 16));
    for (int i = 0; i < 4; ++i) word(block, 0);
    block += names;
    std::string body = std::string(reinterpret_cast<const char*>("\xFE\xFF\x00\x00"), 4);  // null at the end
    for (int d = depth - 1; d >= 0; --d) {
        std::string record;
        word(record, (static_cast<u32>(d) << 16) | 1u);
        std::string inner;
        word(inner, 1);
        word(inner, static_cast<u32>(d));
        word(inner, 1);
        inner += body;
        word(record, static_cast<u32>(inner.size() + 4));
        body = record + inner;
    }
    std::string file = "OXS";
    file += '\0';
    file += static_cast<char>(15);
    file += '\0';
    file += static_cast<char>(3);
    file += '\0';
    word(file, static_cast<u32>(depth));
    word(file, 0);
    word(file, 1);
    word(file, static_cast<u32>(block.size()));
    return file + block + body;
}

TEST(KzSerializerBinary, NestingLimits) {
    ChainNode shallow;
    ASSERT_EQ(load(chainFile(40), &shallow), &shallow);
    int n = 0;
    for (ChainNode* c = &shallow; c; c = static_cast<ChainNode*>(c->mNext)) EXPECT_EQ(c->mDepth, n++);
    EXPECT_EQ(n, 40);
    ChainNode deep;
    EXPECT_EQ(load(chainFile(2000), &deep), nullptr);

    // The writer's scope stack bounds what can be written.
    ChainNode* chain = makeChain(100);
    EXPECT_EQ(save(chain), "<failed>");
    delete chain;
}

TEST(KzSerializerBinary, SavingReportsStreamsThatCannotTakeTheFile) {
    ExampleItem item;
    KzSerializer s;
    u8 buffer[30];
    KzMemoryStream small(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    EXPECT_FALSE(s.save(&small, 3, &item, 0, nullptr));
    EXPECT_TRUE(small.isOverflow());
    KzMemoryStream readOnly(buffer, sizeof(buffer), KzMemoryStream::MODE_READ);
    EXPECT_FALSE(s.save(&readOnly, 3, &item, 0, nullptr));
    u8 big[4096];
    KzMemoryStream fits(big, sizeof(big), KzMemoryStream::MODE_WRITE);
    EXPECT_TRUE(s.save(&fits, 3, &item, 0, nullptr));
}

}  // namespace
}  // namespace serializer_test

namespace serializer_test {
namespace {

// Found by fuzzing: a huge element count of texts on a stream that tells no
// size ran a text read per element long after the data had ended.
TEST(KzSerializerBinary, TextsPastTheEndOfTheDataEndTheLoad) {
    ManySamples many;
    many.mTexts[0] = "first";
    std::string file = save(&many);
    const size_t first = file.find("first");
    ASSERT_NE(first, std::string::npos);
    putWord(file, first - 4, 0x7FFF0000u);  // the texts' element count
    putWord(file, objectsAt(file) + 4, 0x7FFFFF00u);  // a body length to match
    file.resize(first + 6);
    TestReadStream stream(file, 0);  // no size to check lengths against
    KzDeserializer d;
    ManySamples loaded;
    EXPECT_EQ(d.load(&stream, 3, &loaded, nullptr), nullptr);
}

}  // namespace
}  // namespace serializer_test
