#include "engine/unit/cMetaSetPropertyData.h"

#include <gtest/gtest.h>

#include "engine/core/KzArray.h"
#include "tests/engine/unit/MetaTestSupport.h"

namespace metatest {
KZ_DTI_DEFINE(cMetaPart, KzObject, 0, 0);
KZ_DTI_DEFINE(cMetaProbe, KzObject, 0, 0);
KZ_DTI_DEFINE(uMetaUnit, cUnit, 0, 0);
}  // namespace metatest

namespace {

using namespace metatest;

// The field of the object named `name`, from a list the caller keeps.
KzProperty* fieldOf(KzObject& object, KzPropertyList& list, const char* name) {
    object.createProperty(&list);
    return list.findByName(name);
}

TEST(MetaSetPropertyData, ElementLayoutByTypeCode) {
    struct Case {
        u32 type;
        u32 bytes;
    };
    const Case cases[] = {
        {P::TYPE_BOOL, 1},      {P::TYPE_S16, 2},       {P::TYPE_CLASSREF, 4}, {P::TYPE_RANGEU16, 4},
        {P::TYPE_STRING, 4},    {P::TYPE_CUSTOM, 4},    {P::TYPE_TIME, 8},     {P::TYPE_RANGEF, 8},
        {P::TYPE_FLOAT3, 12},   {P::TYPE_VECTOR3, 16},  {P::TYPE_PLANE, 16},   {P::TYPE_ELLIPSOID, 32},
        {P::TYPE_CYLINDER, 48}, {P::TYPE_FLOAT3X3, 64}, {P::TYPE_FLOAT4X3, 64}, {P::TYPE_OBB, 80},
        {P::TYPE_CLASS, 0},     {P::TYPE_PROPERTY, 0},  {P::TYPE_FLOAT3X4, 0}, {P::TYPE_OSCILLATOR, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cMetaSetPropertyData::getElementSize(c.type), c.bytes) << "type " << c.type;
    }
    // Storage made by writes takes the same layout: a float3x3 of two
    // elements 128 bytes, an obb of one 80.
    cMetaSetPropertyData matrices;
    matrices.mType = P::TYPE_FLOAT3X3;
    matrices.mCount = 2;
    KzProperty value = matrices.makeValueProperty("m");
    const f32 m[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    value.mIndex = 1;
    value.setMatrix(m);
    EXPECT_EQ(matrices.getDataSize(), 128u);
    f32 back[16];
    value.getMatrix(back);
    EXPECT_EQ(back[5], 5.0f);
    EXPECT_EQ(back[10], 9.0f);

    cMetaSetPropertyData box;
    box.mType = P::TYPE_OBB;
    box.mCount = 1;
    KzProperty boxValue = box.makeValueProperty("b");
    f32 raw[20] = {};
    raw[19] = 7.0f;
    boxValue.setOBB(raw);
    EXPECT_EQ(box.getDataSize(), 80u);
}

TEST(MetaSetPropertyData, ApplyWritesMatchingTypesOnly) {
    const u32 values[3] = {7, 8, 9};
    cMetaSetPropertyData record("mArray", P::TYPE_U32, 3, values, sizeof(values));
    cMetaProbe probe;
    KzPropertyList list;
    record.apply(fieldOf(probe, list, "mArray"));
    EXPECT_EQ(probe.mArray[0], 7u);
    EXPECT_EQ(probe.mArray[1], 8u);
    EXPECT_EQ(probe.mArray[2], 9u);

    record.apply(list.findByName("mReal"));  // an f32 field takes nothing
    EXPECT_EQ(probe.mReal, 0.0f);

    // A float3x3 stored as sixteen floats lands in the nine of the field.
    f32 m[16] = {};
    for (u32 i = 0; i < 16; ++i) m[i] = static_cast<f32>(i + 1);
    cMetaSetPropertyData matrix("m33", P::TYPE_FLOAT3X3, 1, m, sizeof(m));
    matrix.apply(list.findByName("m33"));
    const f32 expected[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(probe.m33[i], expected[i]) << i;

    // A record with no storage writes nothing.
    cMetaSetPropertyData empty;
    empty.mType = P::TYPE_U32;
    empty.mCount = 1;
    probe.mValue = 5;
    empty.apply(list.findByName("mValue"));
    EXPECT_EQ(probe.mValue, 5u);
}

TEST(MetaSetPropertyData, ClassReferencesIndexTheTable) {
    cMetaProbe a, b, keep;
    KzArray table;
    table.add(&a);
    table.add(&b);
    // Element 0 names table entry 1; 0xFFFFFFFF and an index past the table
    // leave their elements as they were.
    const u32 indices[3] = {1, 0xFFFFFFFF, 2};
    cMetaSetPropertyData record("mRefs", P::TYPE_CLASSREF, 3, indices, sizeof(indices));
    cMetaProbe probe;
    probe.mRefs[0] = probe.mRefs[1] = probe.mRefs[2] = &keep;
    KzPropertyList list;
    KzProperty* refs = fieldOf(probe, list, "mRefs");

    record.apply(refs);  // without a table nothing is written
    EXPECT_EQ(probe.mRefs[0], &keep);

    record.setClassRefTable(&table);
    record.apply(refs);
    EXPECT_EQ(probe.mRefs[0], &b);
    EXPECT_EQ(probe.mRefs[1], &keep);
    EXPECT_EQ(probe.mRefs[2], &keep);

    // A field that names its values' class takes no object of another class.
    cMetaPart part;
    table.add(&part);
    const u32 probeAt = 0;
    const u32 partAt = 2;
    cMetaSetPropertyData wrong("mPartRef", P::TYPE_CLASSREF, 1, &probeAt, 4);
    cMetaSetPropertyData right("mPartRef", P::TYPE_CLASSREF, 1, &partAt, 4);
    wrong.setClassRefTable(&table);
    right.setClassRefTable(&table);
    wrong.apply(list.findByName("mPartRef"));
    EXPECT_EQ(probe.mPartRef, nullptr);
    right.apply(list.findByName("mPartRef"));
    EXPECT_EQ(probe.mPartRef, &part);

    // Capture stores the index of the object, 0xFFFFFFFF when it is not in the table.
    probe.mRefs[0] = &a;
    probe.mRefs[1] = &keep;
    record.capture(refs);
    KzPropertyList own;
    record.createProperty(&own);
    KzProperty* raw = own.findTyped(P::TYPE_S32, "classref");
    ASSERT_NE(raw, nullptr);
    raw->mIndex = 0;
    EXPECT_EQ(raw->getU32(), 0u);
    raw->mIndex = 1;
    EXPECT_EQ(raw->getU32(), 0xFFFFFFFFu);
    table.clear(false);
}

TEST(MetaSetPropertyData, StringsFromBytesApplyEmptyTexts) {
    const u32 handles[2] = {0x12345678, 0x9ABCDEF0};  // another program's handle words
    cMetaSetPropertyData record("mTexts", P::TYPE_STRING, 2, handles, sizeof(handles));
    EXPECT_EQ(record.getDataSize(), 8u);
    cMetaProbe probe;
    probe.mTexts[0] = "old";
    probe.mTexts[1] = "old";
    KzPropertyList list;
    record.apply(fieldOf(probe, list, "mTexts"));
    EXPECT_STREQ(probe.mTexts[0].c_str(), "");
    EXPECT_STREQ(probe.mTexts[1].c_str(), "");

    // Captured texts apply as they were.
    probe.mTexts[0] = "first";
    probe.mTexts[1] = "second";
    record.capture(list.findByName("mTexts"));
    cMetaProbe other;
    KzPropertyList otherList;
    record.apply(fieldOf(other, otherList, "mTexts"));
    EXPECT_STREQ(other.mTexts[1].c_str(), "second");
}

TEST(MetaSetPropertyData, BindingForwardsAndCapturesTheObjectItLeaves) {
    cMetaProbe first, second;
    first.mValue = 11;
    second.mValue = 22;
    const u32 stored = 1;
    cMetaSetPropertyData record("mValue", P::TYPE_U32, 1, &stored, 4);
    KzProperty value = record.makeValueProperty("mValue");

    record.bind(&first);
    EXPECT_EQ(value.getU32(), 11u);  // read through to the object
    value.setU32(12);
    EXPECT_EQ(first.mValue, 12u);

    record.bind(&second);  // first captures the value of the object it leaves
    record.bind(nullptr);  // ... and of the second one too
    EXPECT_EQ(value.getU32(), 22u);
    second.mValue = 0;
    first.mValue = 0;
    KzPropertyList list;
    record.apply(fieldOf(first, list, "mValue"));
    EXPECT_EQ(first.mValue, 22u);

    // A field the bound object lacks reads zero and ignores writes.
    cMetaPart part;
    record.bind(&part);
    EXPECT_EQ(value.getU32(), 0u);
    value.setU32(5);
    record.bind(nullptr);
}

TEST(MetaSetPropertyData, CountChangesEmptyTheStorage) {
    const u32 values[2] = {1, 2};
    cMetaSetPropertyData record("mArray", P::TYPE_U32, 2, values, sizeof(values));
    record.setCount(2);
    EXPECT_TRUE(record.hasStorage());
    record.setCount(3);
    EXPECT_FALSE(record.hasStorage());
    EXPECT_EQ(record.mCount, 3u);
    // The next write allocates for the new count.
    KzProperty value = record.makeValueProperty("v");
    value.mIndex = 2;
    value.setU32(5);
    EXPECT_EQ(record.getDataSize(), 12u);
}

TEST(MetaSetPropertyData, ReflectedListsFollowTheType) {
    cMetaSetPropertyData empty;
    KzPropertyList list;
    empty.createProperty(&list);
    std::vector<std::string> names;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) names.push_back(p->mName);
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(names[0], "mName");
    EXPECT_EQ(names[3], "bool");
    EXPECT_EQ(names[19], "float3x3");  // after bool..f64, color..matrix44
    EXPECT_EQ(names[names.size() - 3], "string");
    EXPECT_EQ(names[names.size() - 2], "classref");
    EXPECT_EQ(names.back(), "custom");

    const f32 one = 1.5f;
    cMetaSetPropertyData typed("mReal", P::TYPE_F32, 1, &one, 4);
    KzPropertyList typedList;
    typed.createProperty(&typedList);
    KzProperty* value = typedList.findTyped(P::TYPE_F32, "f32");
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->isArray());
    EXPECT_EQ(value->getF32(), 1.5f);
    KzProperty* tool = typedList.findTyped(P::TYPE_F32, "mReal");
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->mAttr & P::ATTR_NOSAVE);
}

TEST(MetaSetPropertyData, CandidatesLeaveOutClassesStringsAndMarkers) {
    cMetaProbe probe;
    KzPropertyList list;
    probe.createProperty(&list);
    EXPECT_TRUE(cMetaSetPropertyData::isCandidate(list.findByName("mValue")));
    EXPECT_TRUE(cMetaSetPropertyData::isCandidate(list.findByName("mRef")));
    EXPECT_FALSE(cMetaSetPropertyData::isCandidate(list.findByName("mText")));
    EXPECT_FALSE(cMetaSetPropertyData::isCandidate(list.findByName("mPart")));
    const KzProperty group = P::group("g", 0);
    EXPECT_FALSE(cMetaSetPropertyData::isCandidate(&group));
    KzProperty readOnly = *list.findByName("mValue");
    readOnly.mAttr |= P::ATTR_READONLY;
    EXPECT_FALSE(cMetaSetPropertyData::isCandidate(&readOnly));
}

}  // namespace

// ---- resource values -------------------------------------------------------------------

#include <filesystem>
#include <fstream>

#include "engine/core/KzFile.h"
#include "engine/resource/sResource.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace metatest;

class rMetaText : public cResource {
    KZ_DTI_DECLARE(rMetaText)
public:
    const char* getExtension() override { return "mtx"; }
    bool load(KzStream*) override { return true; }
};
KZ_DTI_DEFINE(rMetaText, cResource, 0, 0);

class cResourceHolder : public KzObject {
    KZ_DTI_DECLARE(cResourceHolder)
public:
    ~cResourceHolder() override {
        if (mpRes) mpRes->release();
    }
    void createProperty(KzPropertyList* list) override {
        KzProperty p{};
        p.initCustomField(this, "mpRes", "resource", &mpRes, 0, 1);
        list->add(p);
    }
    cResource* mpRes = nullptr;
};
KZ_DTI_DEFINE(cResourceHolder, KzObject, 0, 0);

TEST(MetaSetPropertyData, ResourceValuesHoldReferencesAndGoThroughTheManager) {
    TempFolder root;
    std::filesystem::create_directories(root.path / "resource" / "game");
    std::ofstream(root.path / "resource" / "game" / "a.mtx") << "x";
    std::filesystem::create_directories(root.path / "nativePC");
    const std::string saved = getCurrentFolder();
    ASSERT_TRUE(setCurrentFolder(root.str().c_str()));
    auto* manager = new sResource;
    {
        cResourceHolder a, b;
        a.mpRes = manager->create(&rMetaText::DTI, "game\\a", sResource::FLAG_LOAD);
        ASSERT_NE(a.mpRes, nullptr);
        const s32 held = a.mpRes->getRefCount();

        cMetaSetPropertyData record;
        record.mName = "mpRes";
        record.mType = P::TYPE_CUSTOM;
        record.mCount = 1;
        KzProperty value = record.makeValueProperty("mpRes");
        value.setObject(nullptr);  // allocates the storage
        KzPropertyList la, lb;
        a.createProperty(&la);
        b.createProperty(&lb);
        record.capture(la.findByName("mpRes"));
        EXPECT_EQ(value.getObject(), a.mpRes);
        EXPECT_EQ(a.mpRes->getRefCount(), held + 1);  // the record holds one

        record.apply(lb.findByName("mpRes"));
        EXPECT_EQ(b.mpRes, a.mpRes);  // found again by class and path

        // Bound, a write goes to the storage and on to the object.
        record.bind(&b);
        value.setObject(nullptr);
        EXPECT_EQ(b.mpRes, nullptr);
        record.bind(nullptr);
        EXPECT_EQ(a.mpRes->getRefCount(), held);
    }
    delete manager;
    setCurrentFolder(saved.c_str());
}

}  // namespace
