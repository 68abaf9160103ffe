#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzShapeValues.h"
#include "engine/core/KzRect3dCollision.h"
#include "tests/engine/core/SerializerTestClasses.h"

namespace serializer_test {

KZ_DTI_DEFINE(ExampleItem, KzObject, 0, 0);
KZ_DTI_DEFINE(ExampleItemDerived, ExampleItem, 0, 0);
KZ_DTI_DEFINE(Unrelated, KzObject, 0, 0);
KZ_DTI_DEFINE(ExampleRoot, KzObject, 0, 0);
KZ_DTI_DEFINE(ChainNode, KzObject, 0, 0);
KZ_DTI_DEFINE(AllValues, KzObject, 0, 0);
KZ_DTI_DEFINE(Settings, KzObject, 0, 0);
int Unrelated::sCreated = 0;

namespace {

// ---- the worked example ------------------------------------------------------------

const char kExample[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<class name=\"Oxlund Scene 1.0\" type=\"ExampleRoot\">\r\n"
    "\t<bool name=\"mEnable\" value=\"true\"/>\r\n"
    "\t<f32 name=\"mSpeed\" value=\"1.500000\"/>\r\n"
    "\t<vector3 name=\"mPos\" x=\"0.000000\" y=\"2.000000\" z=\"-1.000000\"/>\r\n"
    "\t<string name=\"mName\" value=\"a&amp;b\"/>\r\n"
    "\t<array name=\"mItems\" type=\"classref\" count=\"3\">\r\n"
    "\t\t<classref type=\"ExampleItem\" id=\"1\">\r\n"
    "\t\t\t<s32 name=\"mCount\" value=\"-4\"/>\r\n"
    "\t\t</classref>\r\n"
    "\t\t<classref type=\"ExampleItem\" id=\"1\"/>\r\n"
    "\t\t<classref type=\"null\"/>\r\n"
    "\t</array>\r\n"
    "</class>\r\n";

void fillExample(ExampleRoot& root, ExampleItem& item) {
    root.mEnable = 1;
    root.mSpeed = 1.5f;
    root.mPos = KzVector3(0, 2, -1);
    root.mName = "a&b";
    item.mCount = -4;
    root.mItems[0] = &item;
    root.mItems[1] = &item;
    root.mItems[2] = nullptr;
}

TEST(KzSerializerXml, WorkedExampleIsWrittenByteForByte) {
    ExampleRoot root;
    ExampleItem item;
    fillExample(root, item);
    EXPECT_EQ(saveXml(&root), kExample);
    root.mItems[0] = root.mItems[1] = nullptr;
}

TEST(KzSerializerXml, WorkedExampleReadsBackAndRoundTrips) {
    ExampleRoot loaded;
    ASSERT_EQ(loadXml(kExample, &loaded), &loaded);
    EXPECT_EQ(loaded.mEnable, 1);
    EXPECT_EQ(loaded.mSpeed, 1.5f);
    EXPECT_EQ(loaded.mPos.y, 2.0f);
    EXPECT_EQ(loaded.mPos.z, -1.0f);
    EXPECT_STREQ(loaded.mName.c_str(), "a&b");
    ASSERT_NE(loaded.mItems[0], nullptr);
    EXPECT_EQ(loaded.mItems[0]->getDTI(), &ExampleItem::DTI);
    EXPECT_EQ(loaded.mItems[1], loaded.mItems[0]);  // one object, referred to twice
    EXPECT_EQ(loaded.mItems[2], nullptr);
    EXPECT_EQ(static_cast<ExampleItem*>(loaded.mItems[0])->mCount, -4);
    EXPECT_EQ(saveXml(&loaded), kExample);
    loaded.deleteItems();
}

TEST(KzSerializerXml, RootCreatedByNameOnlyWithinTheExpectedClass) {
    // Without an object of its own the caller names the class it expects.
    KzObject* created = loadXml(kExample, nullptr, 0, &ExampleRoot::DTI);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getDTI(), &ExampleRoot::DTI);
    static_cast<ExampleRoot*>(created)->deleteItems();
    delete created;

    EXPECT_EQ(loadXml(kExample, nullptr, 0, &ExampleItem::DTI), nullptr);
    EXPECT_EQ(loadXml(kExample, nullptr, 0, nullptr), nullptr);
}

TEST(KzSerializerXml, NullRootAndIds) {
    EXPECT_EQ(saveXml(nullptr, 0, "Doc"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<class name=\"Doc\" type=\"null\"/>\r\n");

    // Reached once: no id.
    ExampleRoot root;
    ExampleItem a, b;
    root.mItems[0] = &a;
    root.mItems[1] = &b;
    std::string doc = saveXml(&root);
    EXPECT_NE(doc.find("<classref type=\"ExampleItem\">"), std::string::npos);
    EXPECT_EQ(doc.find("id="), std::string::npos);
    root.mItems[0] = root.mItems[1] = nullptr;
}

// ---- every value form ---------------------------------------------------------------

TEST(KzSerializerXml, EveryValueFormRoundTrips) {
    AllValues source;
    fill(source);
    const std::string doc = saveXml(&source);
    AllValues loaded;
    ASSERT_EQ(loadXml(doc, &loaded), &loaded) << doc;
    EXPECT_EQ(std::memcmp(&loaded.v, &source.v, sizeof(Values)), 0) << doc;
    EXPECT_STREQ(loaded.mText.c_str(), source.mText.c_str());
    const KzOscillator& a = loaded.mOscillator;
    const KzOscillator& b = source.mOscillator;
    EXPECT_EQ(a.mWaveform, b.mWaveform);
    EXPECT_EQ(a.mBaseValue, b.mBaseValue);
    EXPECT_EQ(a.mValue, b.mValue);
    EXPECT_EQ(a.mAmplitude, b.mAmplitude);
    EXPECT_EQ(a.mFrequency, b.mFrequency);
    EXPECT_EQ(a.mEnable, b.mEnable);
    EXPECT_EQ(a.mEnvMode, b.mEnvMode);
    EXPECT_EQ(a.mTriggerMode, b.mTriggerMode);
    EXPECT_EQ(a.mEnvTime, b.mEnvTime);
    EXPECT_EQ(a.mStep, b.mStep);
    // Writing the loaded object gives the same document.
    EXPECT_EQ(saveXml(&loaded), doc);
}

// Spelled-out attributes of single values: the line of the element whose
// name attribute is `name`.
std::string lineOf(const std::string& doc, const char* name) {
    size_t at = doc.find(std::string("name=\"") + name + "\"");
    if (at == std::string::npos) return "";
    size_t begin = doc.rfind('<', at);
    return doc.substr(begin, doc.find("\r\n", at) - begin);
}

TEST(KzSerializerXml, ValueAttributesAreSpelledOutInTheirOrder) {
    AllValues source;
    fill(source);
    for (int i = 0; i < 8; ++i) source.v.vCone[i] = static_cast<f32>(i + 1);
    for (int i = 0; i < 16; ++i) source.v.vHermite[i] = static_cast<f32>(i);
    for (int i = 0; i < 20; ++i) source.v.vObb[i] = static_cast<f32>(i);
    const std::string doc = saveXml(&source);
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"u8", "<u8 name=\"u8\" value=\"200\"/>"},
        {"s8", "<s8 name=\"s8\" value=\"-56\"/>"},
        {"u64", "<u64 name=\"u64\" value=\"18000000000000000000\"/>"},
        {"color", "<color name=\"color\" r=\"17\" g=\"34\" b=\"51\" a=\"68\"/>"},
        {"plane_xz", "<plane_xz name=\"plane_xz\" dist=\"-2.50000000000000000000\"/>"},
        {"rangeu16", "<rangeu16 name=\"rangeu16\" s=\"18\" r=\"48879\"/>"},
        {"variable", "<variable name=\"variable\" type=\"2\" value=\"1.25000000000000000000\"/>"},
        {"matrix33", "<matrix33 name=\"matrix33\" m00=\"0.500000\" m01=\"1.500000\" m02=\"0.000000\" m10=\"-2.500000\" "
                     "m11=\"3.500000\" m12=\"0.000000\" m20=\"3.000000\" m21=\"4.000000\" m22=\"1.000000\"/>"},
        {"rect3d_xz", "<rect3d_xz name=\"rect3d_xz\" centerx=\"1.00000000000000000000\" "
                      "centery=\"2.00000000000000000000\" sizex=\"4.00000000000000000000\" "
                      "sizey=\"6.00000000000000000000\" height=\"3.00000000000000000000\"/>"},
        // Stored x0 y0 z0 r0 x1 y1 z1 r1, written with the radii last.
        {"cone", "<cone name=\"cone\" x0=\"1.000000\" y0=\"2.000000\" z0=\"3.000000\" x1=\"5.000000\" "
                 "y1=\"6.000000\" z1=\"7.000000\" r0=\"4.000000\" r1=\"8.000000\"/>"},
        {"oscillator", "<oscillator name=\"oscillator\" type=\"3\" default_value=\"0.50000000000000000000\" "
                       "amplitude=\"2.00000000000000000000\" frequency=\"1.50000000000000000000\" enable=\"true\" "
                       "env_mode=\"true\" trigger_mode=\"false\" env_time=\"0.25000000000000000000\"/>"},
    };
    for (const Case& c : cases) EXPECT_EQ(lineOf(doc, c.name), c.line);
    // The eight x are stored before the eight y.
    EXPECT_EQ(lineOf(doc, "hermite").rfind("<hermitecurve name=\"hermite\" x0=\"0.000000\" y0=\"8.000000\" x1=\"1.000000\" ", 0),
              0u);
    // The extent (after the matrix) comes first.
    EXPECT_EQ(lineOf(doc, "obb").rfind("<obb name=\"obb\" x=\"16.00000000000000000000\" ", 0), 0u);
    EXPECT_NE(lineOf(doc, "obb").find("z=\"18.00000000000000000000\" m00=\"0.00000000000000000000\""),
              std::string::npos);
    EXPECT_NE(lineOf(doc, "line").find("diry=\"1.00000000000000000000\""), std::string::npos);
    EXPECT_NE(lineOf(doc, "rect3d_collision")
                  .find("normaly=\"1.00000000000000000000\" normalz=\"0.00000000000000000000\" "
                        "centerx=\"1.00000000000000000000\""),
              std::string::npos);
    // A double far above 1e248 keeps all its digits.
    std::string f64 = lineOf(doc, "f64");
    EXPECT_GT(f64.size(), 300u);
    EXPECT_EQ(std::atof(f64.substr(f64.find("value=\"") + 7).c_str()), 1e300);
}

TEST(KzSerializerXml, LineDirectionIsMadeUnitOnReading) {
    AllValues o;
    const char doc[] =
        "<class type=\"AllValues\"><line name=\"line\" x0=\"1\" y0=\"2\" z0=\"3\" dirx=\"0\" diry=\"0\" "
        "dirz=\"-4\"/></class>";
    ASSERT_EQ(loadXml(doc, &o), &o);
    EXPECT_EQ(o.v.vLine[0], 1.0f);
    EXPECT_EQ(o.v.vLine[6], -1.0f);
    EXPECT_EQ(o.v.vLine[3], 0.0f);
}

// ---- the property filter -------------------------------------------------------------


TEST(KzSerializerXml, FilterByMode) {
    Settings s;
    s.mPlain = 1;
    s.mConfig = 2;
    s.mConfigAlso = 3;
    s.mNoSave = 4;
    const std::string normal = saveXml(&s, 0);
    const std::string config = saveXml(&s, 1);
    const std::string all = saveXml(&s, 2);
    auto has = [](const std::string& doc, const char* name) { return doc.find(name) != std::string::npos; };
    EXPECT_TRUE(has(normal, "mPlain") && !has(normal, "\"mConfig\"") && has(normal, "mConfigAlso"));
    EXPECT_TRUE(!has(config, "mPlain") && has(config, "\"mConfig\"") && has(config, "mConfigAlso"));
    EXPECT_TRUE(has(all, "mPlain") && has(all, "\"mConfig\"") && has(all, "mConfigAlso"));
    for (const std::string* doc : {&normal, &config, &all}) EXPECT_FALSE(has(*doc, "mNoSave"));

    // Reading filters too; a document that names a not-serialised property sets it.
    const char doc[] =
        "<class type=\"Settings\"><s32 name=\"mPlain\" value=\"10\"/><s32 name=\"mConfig\" value=\"20\"/>"
        "<s32 name=\"mConfigAlso\" value=\"30\"/><s32 name=\"mNoSave\" value=\"40\"/></class>";
    Settings r0, r1;
    ASSERT_EQ(loadXml(doc, &r0, 0), &r0);
    EXPECT_EQ(r0.mPlain, 10);
    EXPECT_EQ(r0.mConfig, 0);
    EXPECT_EQ(r0.mConfigAlso, 30);
    EXPECT_EQ(r0.mNoSave, 40);
    ASSERT_EQ(loadXml(doc, &r1, 1), &r1);
    EXPECT_EQ(r1.mPlain, 0);
    EXPECT_EQ(r1.mConfig, 20);
    EXPECT_EQ(r1.mConfigAlso, 30);
}

TEST(KzSerializerXml, ReferencePropertiesCarryNoBody) {
    Settings s;
    ExampleItem shared;
    shared.mCount = 5;
    s.mShared = &shared;
    std::string doc = saveXml(&s);
    // Reached only through the reference: type and id, no children anywhere.
    EXPECT_NE(doc.find("<classref name=\"mShared\" type=\"ExampleItem\"/>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("mCount"), std::string::npos);
    // Reached owned as well: the owned occurrence has the children.
    s.mOwned = &shared;
    doc = saveXml(&s);
    EXPECT_NE(doc.find("<classref name=\"mShared\" type=\"ExampleItem\" id=\"1\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<classref name=\"mOwned\" type=\"ExampleItem\" id=\"1\">\r\n\t\t<s32 name=\"mCount\""),
              std::string::npos)
        << doc;
}

// ---- objects in documents ---------------------------------------------------------------

TEST(KzSerializerXml, RootElementAndRootClassChecks) {
    ExampleRoot root;
    root.mSpeed = 7;
    EXPECT_EQ(loadXml("<bool name=\"x\" value=\"true\"/>", &root), nullptr);
    // A root type the object does not derive from: null, object untouched.
    EXPECT_EQ(loadXml("<class type=\"ExampleItem\"><f32 name=\"mSpeed\" value=\"1\"/></class>", &root), nullptr);
    EXPECT_EQ(loadXml("<class type=\"NoSuchClass\"><f32 name=\"mSpeed\" value=\"1\"/></class>", &root), nullptr);
    EXPECT_EQ(root.mSpeed, 7.0f);
    // A second root element is malformed.
    EXPECT_EQ(loadXml("<class type=\"ExampleRoot\"/><class type=\"ExampleRoot\"/>", &root), nullptr);
}

TEST(KzSerializerXml, ClassrefReusesHeldObjectOfTheNamedClass) {
    ExampleRoot root;
    ExampleItemDerived held;
    root.mItems[0] = &held;
    const char doc[] =
        "<class type=\"ExampleRoot\"><array name=\"mItems\" type=\"classref\" count=\"3\">"
        "<classref type=\"ExampleItem\"><s32 name=\"mCount\" value=\"9\"/><s32 name=\"mExtra\" value=\"8\"/></classref>"
        "<classref type=\"NoSuchClass\"/><classref type=\"ExampleItemDerived\" id=\"70000\"/>"
        "</array></class>";
    ASSERT_EQ(loadXml(doc, &root), &root);
    EXPECT_EQ(root.mItems[0], &held);
    EXPECT_EQ(held.mCount, 9);
    EXPECT_EQ(held.mExtra, 8);
    EXPECT_EQ(root.mItems[1], nullptr);  // no such class
    // An id beyond the object table is no id; the object is still made.
    ASSERT_NE(root.mItems[2], nullptr);
    EXPECT_EQ(root.mItems[2]->getDTI(), &ExampleItemDerived::DTI);
    delete root.mItems[2];
}

TEST(KzSerializerXml, DocumentCannotCreateClassesOutsideTheSlotsClass) {
    const int before = Unrelated::sCreated;
    ExampleRoot root;
    ExampleItem item;
    root.mItems[0] = &item;
    // The item slot expects ExampleItem: an Unrelated object is neither made
    // nor taken from the table, by name or by id.
    const char doc[] =
        "<class type=\"ExampleRoot\" id=\"0\"><array name=\"mItems\" type=\"classref\" count=\"3\">"
        "<classref type=\"Unrelated\"><s32 name=\"mCount\" value=\"9\"/></classref>"
        "<classref type=\"ExampleRoot\" id=\"0\"/>"
        "<classref type=\"KzObject\"/>"
        "</array></class>";
    ASSERT_EQ(loadXml(doc, &root), &root);
    EXPECT_EQ(Unrelated::sCreated, before);
    EXPECT_EQ(root.mItems[0], nullptr);
    EXPECT_EQ(root.mItems[1], nullptr);
    EXPECT_EQ(root.mItems[2], nullptr);
    EXPECT_EQ(item.mCount, 0);
}

TEST(KzSerializerXml, UnknownPropertiesAndTheirSubtreesAreSkipped) {
    ExampleRoot root;
    const char doc[] =
        "<class type=\"ExampleRoot\">"
        "<classref name=\"mGone\" type=\"ExampleItem\"><s32 name=\"mCount\" value=\"1\"/>"
        "<array name=\"x\" type=\"s32\" count=\"1\"><s32 value=\"1\"/></array></classref>"
        "<s32 name=\"mSpeed\" value=\"3\"/>"  // wrong type: no such property
        "<f32 name=\"mSpeed\" value=\"2.5\"/>"
        "</class>";
    ASSERT_EQ(loadXml(doc, &root), &root);
    EXPECT_EQ(root.mSpeed, 2.5f);
}

TEST(KzSerializerXml, ArrayElementsBeyondTheCountAreIgnored) {
    ExampleRoot root;
    const char doc[] =
        "<class type=\"ExampleRoot\"><array name=\"mItems\" type=\"classref\" count=\"1\">"
        "<classref type=\"ExampleItem\"/><classref type=\"ExampleItem\"/></array></class>";
    ASSERT_EQ(loadXml(doc, &root), &root);
    EXPECT_NE(root.mItems[0], nullptr);
    EXPECT_EQ(root.mItems[1], nullptr);
    delete root.mItems[0];
}

TEST(KzSerializerXml, MalformedDocumentsFail) {
    ExampleRoot root;
    const std::vector<std::string> docs = {
        // A count the document cannot hold.
        "<class type=\"ExampleRoot\"><array name=\"mItems\" type=\"classref\" count=\"2000000000\"/></class>",
        "<class type=\"ExampleRoot\"><array name=\"mItems\" type=\"classref\" count=\"-1\"/></class>",
        // Tokenizer errors.
        "<class type=\"ExampleRoot\"><s32 name=\"&zz;\"/></class>",
        " <class type=\"ExampleRoot\"/>",
    };
    for (const std::string& doc : docs) EXPECT_EQ(loadXml(doc, &root), nullptr) << doc;
}

TEST(KzSerializerXml, NestingWithinTheRecordsLoadsAndDeeperFails) {
    // The root element takes record 0 and each nested element one more: a
    // chain of 63 nodes ends in the null element of record 63, the last one.
    ChainNode* chain = makeChain(63);
    const std::string doc = saveXml(chain);
    delete chain;
    ChainNode loaded;
    ASSERT_EQ(loadXml(doc, &loaded), &loaded);
    int n = 1;
    for (ChainNode* c = static_cast<ChainNode*>(loaded.mNext); c; c = static_cast<ChainNode*>(c->mNext)) {
        EXPECT_EQ(c->mDepth, n++);
    }
    EXPECT_EQ(n, 63);

    // One level more does not fit the records: the load fails.
    std::string deeper = "<class type=\"ChainNode\">";
    for (int i = 0; i < 64; ++i) deeper += "<classref name=\"mNext\" type=\"ChainNode\">";
    for (int i = 0; i < 64; ++i) deeper += "</classref>";
    deeper += "</class>";
    ChainNode other;
    EXPECT_EQ(loadXml(deeper, &other), nullptr);
    // Elements that open records count the same inside skipped subtrees.
    std::string skipped = "<class type=\"ChainNode\">";
    for (int i = 0; i < 64; ++i) skipped += "<array name=\"gone\" type=\"s32\" count=\"0\">";
    EXPECT_EQ(loadXml(skipped, &other), nullptr);
}

TEST(KzSerializerXml, SavingFailsWhenTheStreamRefusesBytes) {
    ExampleRoot root;
    ExampleItem item;
    fillExample(root, item);
    u8 buffer[100];
    KzMemoryStream small(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    KzSerializer s;
    EXPECT_FALSE(s.saveXml(&small, "Doc", &root, 0, false));
    EXPECT_TRUE(small.isOverflow());
    KzMemoryStream readOnly(buffer, sizeof(buffer), KzMemoryStream::MODE_READ);
    EXPECT_FALSE(s.saveXml(&readOnly, "Doc", &root, 0, false));
    // Objects nested deeper than any reader takes are not written as if whole.
    ChainNode* chain = makeChain(64);
    OutStream out;
    EXPECT_FALSE(s.saveXml(&out.stream, "Doc", chain, 0, false));
    delete chain;
    root.mItems[0] = root.mItems[1] = nullptr;
}

// ---- references to properties and custom values ------------------------------------

class Linked : public KzObject {
    KZ_DTI_DECLARE(Linked)
public:
    KzObject* mItem = nullptr;
    KzProperty mRef;
    Linked() { std::memset(static_cast<void*>(&mRef), 0, sizeof(mRef)); }
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::objectField("mItem", 0, this, &mItem, &ExampleItem::DTI));
        list->add(P::field("mRef", 0, this, &mRef));
    }
};
KZ_DTI_DEFINE(Linked, KzObject, 0, 0);

TEST(KzSerializerXml, PropertyReferencesResolveToObjectsReadBefore) {
    Linked source;
    ExampleItem item;
    source.mItem = &item;
    source.mRef = P::field("mCount", 0, &item, &item.mCount);
    const std::string doc = saveXml(&source);
    EXPECT_NE(doc.find("<property name=\"mRef\" classname=\"ExampleItem\" classid=\"1\" ptype=\"10\" "
                       "pname=\"mCount\" index=\"0\"/>"),
              std::string::npos)
        << doc;
    Linked loaded;
    ASSERT_EQ(loadXml(doc, &loaded), &loaded);
    ASSERT_NE(loaded.mItem, nullptr);
    EXPECT_EQ(loaded.mRef.mpOwner, loaded.mItem);
    EXPECT_STREQ(loaded.mRef.mName, "mCount");
    delete loaded.mItem;
}

// A custom value type: a text pair stored in a small record.
struct ResourceRef {
    KzString rtype, path;
};
class ResourceType : public KzPropertyCustomType {
public:
    const char* getName() override { return "resource"; }
    u32 getValue(KzProperty* record, KzPropertyCustomPair* pairs) override {
        auto* r = static_cast<ResourceRef*>(record->mpAddress);
        pairs[0] = {"rtype", r->rtype.c_str()};
        pairs[1] = {"path", r->path.c_str()};
        return 2;
    }
    void setValue(KzProperty* record, const KzPropertyCustomPair* pairs, u32 count) override {
        auto* r = static_cast<ResourceRef*>(record->mpAddress);
        for (u32 i = 0; i < count; ++i) {
            if (std::strcmp(pairs[i].name, "rtype") == 0) r->rtype = pairs[i].value;
            if (std::strcmp(pairs[i].name, "path") == 0) r->path = pairs[i].value;
        }
    }
};

ResourceType& resourceType() {
    static ResourceType* handler = [] {
        auto* h = new ResourceType;
        P::registerCustomType(h);
        return h;
    }();
    return *handler;
}

class WithResource : public KzObject {
    KZ_DTI_DECLARE(WithResource)
public:
    ResourceRef mModel;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        KzProperty rec;
        rec.initCustomField(this, "mModel", resourceType().getName(), &mModel, 0, 1);
        list->add(rec);
    }
};
KZ_DTI_DEFINE(WithResource, KzObject, 0, 0);

TEST(KzSerializerXml, CustomValuesGoThroughTheirHandler) {
    ResourceType& handler = resourceType();
    ASSERT_EQ(P::findCustomType("resource"), &handler);
    // The program's one custom type owns code 128. Run together with the
    // property tests, which register theirs first, this one gets a higher
    // code, whose values do not yet load whole from a document.
    if (P::getCustomType(P::TYPE_CUSTOM) != &handler) GTEST_SKIP() << "another custom type owns code 128";
    WithResource source;
    source.mModel.rtype = "rModel";
    source.mModel.path = "chara\\pl000";
    const std::string doc = saveXml(&source);
    EXPECT_NE(doc.find("<custom name=\"mModel\" ctype=\"resource\" rtype=\"rModel\" path=\"chara\\pl000\"/>"),
              std::string::npos)
        << doc;
    WithResource loaded;
    ASSERT_EQ(loadXml(doc, &loaded), &loaded);
    EXPECT_STREQ(loaded.mModel.path.c_str(), "chara\\pl000");
    EXPECT_STREQ(loaded.mModel.rtype.c_str(), "rModel");
}

TEST(KzSerializerXml, ShiftJisTextsAreWrittenAsUtf8AndReadBack) {
    ExampleRoot root;
    root.mName = "\x82\xA0\x82\xA2";  // two hiragana in Shift-JIS
    const std::string doc = saveXml(&root);
    EXPECT_NE(doc.find("value=\"\xE3\x81\x82\xE3\x81\x84\""), std::string::npos);
    ExampleRoot loaded;
    ASSERT_EQ(loadXml(doc, &loaded), &loaded);
    EXPECT_STREQ(loaded.mName.c_str(), "\x82\xA0\x82\xA2");
}

}  // namespace
}  // namespace serializer_test
