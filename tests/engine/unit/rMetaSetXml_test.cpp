#include "engine/unit/rMetaSetXml.h"

#include <gtest/gtest.h>

#include "engine/unit/cMetaSetPropertyData.h"
#include "engine/unit/sUnit.h"
#include "tests/engine/unit/MetaTestSupport.h"

namespace {

using namespace metatest;
using ObjectData = rMetaSetXml::ObjectData;

cMetaSetPropertyData* u32Record(const char* name, u32 value) {
    return new cMetaSetPropertyData(name, P::TYPE_U32, 1, &value, 4);
}

ObjectData* description(u32 classId, bool automatic, u32 id) {
    auto* d = new ObjectData;
    d->mDTI = classId;
    d->mAutoCreation = automatic;
    d->mID = id;
    return d;
}

// Writes the set as XML and reads it into a fresh one.
void roundTrip(rMetaSetXml& from, rMetaSetXml& to) {
    Writer out;
    ASSERT_TRUE(from.save(&out.stream));
    Reader in(out.bytes());
    ASSERT_TRUE(to.load(&in.stream)) << out.text();
}

class MetaSetXmlTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (u32 i = 0; i < set.getDescriptionNum(); ++i) set.getDescription(i)->bind(nullptr);
        for (KzObject* o : owned) delete o;
    }
    rMetaSetXml set;
    std::vector<KzObject*> owned;
};

TEST_F(MetaSetXmlTest, AutomaticDescriptionsAreCreatedBoundAndIndexedAmongThemselves) {
    const u32 probe = cMetaProbe::DTI.getID();
    ObjectData* first = description(probe, true, 1);
    first->mInitPropertyList.add(u32Record("mValue", 5));
    const u32 one = 1;
    first->mInitPropertyList.add(new cMetaSetPropertyData("mRef", P::TYPE_CLASSREF, 1, &one, 4));
    set.addDescription(first);
    set.addDescription(description(probe, false, 2));
    set.addDescription(description(probe, true, 3));

    // Through the XML form and back.
    rMetaSetXml loaded;
    roundTrip(set, loaded);
    ASSERT_EQ(loaded.getLoadedNum(), 3u);
    EXPECT_EQ(loaded.getDescription(2)->mIndex, 2);

    KzArray created;
    loaded.createAll(&created);
    ASSERT_EQ(created.mLength, 2u);
    auto* a = static_cast<cMetaProbe*>(created.mpArray[0]);
    auto* c = static_cast<cMetaProbe*>(created.mpArray[1]);
    owned = {a, c};
    EXPECT_EQ(a->mValue, 5u);
    EXPECT_EQ(a->mRef, c);  // index 1 among the created objects: the third description
    EXPECT_EQ(loaded.getDescription(0)->getBound(), a);
    EXPECT_EQ(loaded.getDescription(1)->getBound(), nullptr);
    EXPECT_GT(loaded.getDescription(0)->getCandidates().mLength, 0u);

    // The binary form written from it counts every record: index 1 there
    // is the description that is created only on request.
    Writer binary;
    ASSERT_TRUE(loaded.exportTo(&binary.stream));
    rMetaSet fromBinary;
    Reader in(binary.bytes());
    ASSERT_TRUE(fromBinary.load(&in.stream));
    KzArray again;
    fromBinary.createAll(&again);
    ASSERT_EQ(again.mLength, 3u);
    auto* b = static_cast<cMetaProbe*>(again.mpArray[0]);
    EXPECT_EQ(b->mValue, 5u);
    EXPECT_EQ(b->mRef, nullptr);
    again.mAutoDelete = true;
    for (u32 i = 0; i < loaded.getDescriptionNum(); ++i) loaded.getDescription(i)->bind(nullptr);
}

TEST_F(MetaSetXmlTest, SavingCapturesTheLiveObjects) {
    ObjectData* d = description(cMetaProbe::DTI.getID(), true, 1);
    d->mInitPropertyList.add(u32Record("mValue", 5));
    set.addDescription(d);
    KzArray created;
    set.createAll(&created);
    ASSERT_EQ(created.mLength, 1u);
    auto* live = static_cast<cMetaProbe*>(created.mpArray[0]);
    owned = {live};
    live->mValue = 77;  // a tool edits the live object

    rMetaSetXml loaded;
    roundTrip(set, loaded);
    KzArray again;
    loaded.createAll(&again);
    ASSERT_EQ(again.mLength, 1u);
    EXPECT_EQ(static_cast<cMetaProbe*>(again.mpArray[0])->mValue, 77u);
    loaded.getDescription(0)->bind(nullptr);
    again.mAutoDelete = true;
}

TEST_F(MetaSetXmlTest, UnitsHangOnTheirLineBeforeTheirValues) {
    sUnit units;
    ObjectData* d = description(uMetaUnit::DTI.getID(), true, 1);
    d->mMoveLine = 4;
    const s32 value = 9;
    d->mInitPropertyList.add(new cMetaSetPropertyData("mValue", P::TYPE_S32, 1, &value, 4));
    set.addDescription(d);
    KzArray created;
    set.createAll(&created);
    ASSERT_EQ(created.mLength, 1u);
    auto* unit = static_cast<uMetaUnit*>(created.mpArray[0]);
    EXPECT_EQ(unit->mValue, 9);
    EXPECT_EQ(unit->mLineWhenSet, 4u);
    // The unit system deletes it; the description lets go first.
    d->bind(nullptr);
}

TEST_F(MetaSetXmlTest, NestedDescriptionsUseTheParentsElementIndex) {
    const u32 probe = cMetaProbe::DTI.getID();
    ObjectData* d = description(0x12345, true, 1);  // not the object's class
    d->mClassIndex = 1;
    d->mInitPropertyList.add(u32Record("mValue", 5));
    ObjectData* inner = description(cMetaPart::DTI.getID(), true, 0);
    inner->mClassName = "mParts";
    const s32 value = -3;
    inner->mInitPropertyList.add(new cMetaSetPropertyData("mValue", P::TYPE_S32, 1, &value, 4));
    d->mInnerClass.add(inner);
    set.addDescription(d);

    cMetaProbe target;
    set.getDescription(0)->apply(&target);
    EXPECT_EQ(target.mValue, 0u);  // the class id does not match: own values skipped
    EXPECT_EQ(target.mParts[0].mValue, 0);
    EXPECT_EQ(target.mParts[1].mValue, -3);

    // Nested descriptions survive the XML form and are written as nested
    // records keyed by their field name.
    rMetaSetXml loaded;
    roundTrip(set, loaded);
    ObjectData* back = loaded.getDescription(0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getInnerNum(), 1u);
    EXPECT_STREQ(back->getInner(0)->mClassName.c_str(), "mParts");
    back->mDTI = probe;
    Writer binary;
    ASSERT_TRUE(loaded.exportTo(&binary.stream));
    rMetaSet fromBinary;
    Reader in(binary.bytes());
    ASSERT_TRUE(fromBinary.load(&in.stream));
    KzArray created;
    fromBinary.createAll(&created);
    ASSERT_EQ(created.mLength, 1u);
    auto* made = static_cast<cMetaProbe*>(created.mpArray[0]);
    EXPECT_EQ(made->mValue, 5u);
    created.mAutoDelete = true;
}

TEST_F(MetaSetXmlTest, DocumentsCannotPlantForeignObjectsInTheTree) {
    // A value record where descriptions belong and one object named twice.
    const char* document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<class name=\"MetaSet\" type=\"rMetaSetXml\">\r\n"
        "\t<class name=\"mObjectArray\" type=\"KzArray\">\r\n"
        "\t\t<array name=\"mpArray\" type=\"classref\" count=\"3\">\r\n"
        "\t\t\t<classref type=\"rMetaSetXml::ObjectData\" id=\"1\">\r\n"
        "\t\t\t\t<u32 name=\"mID\" value=\"4\"/>\r\n"
        "\t\t\t</classref>\r\n"
        "\t\t\t<classref type=\"cMetaSetPropertyData\" id=\"2\"/>\r\n"
        "\t\t\t<classref type=\"rMetaSetXml::ObjectData\" id=\"1\"/>\r\n"
        "\t\t</array>\r\n"
        "\t</class>\r\n"
        "</class>\r\n";
    Reader in(std::vector<u8>(document, document + std::strlen(document)));
    ASSERT_TRUE(set.load(&in.stream));
    ASSERT_EQ(set.getDescriptionNum(), 1u);
    EXPECT_EQ(set.getDescription(0)->mID, 4u);
}

}  // namespace
