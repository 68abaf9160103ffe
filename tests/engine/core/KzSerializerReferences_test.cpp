// Object references in records that name no class: tree links and array
// elements read back in both object forms; classes a document may never
// create are refused and counted.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzThread.h"
#include "engine/core/KzTree.h"
#include "tests/engine/core/SerializerTestClasses.h"
#include "tests/engine/core/XmlTestStreams.h"

namespace serializer_test {
namespace {

enum class Form { Xml, Binary };

// Writes `object` in the form and reads it into a new object of its class.
KzObject* roundTrip(Form form, KzObject* object, u32* refused = nullptr) {
    OutStream out;
    KzSerializer s;
    const bool saved = form == Form::Xml ? s.saveXml(&out.stream, "Doc", object, 0, false)
                                         : s.save(&out.stream, 1, object, 0, nullptr);
    if (!saved) return nullptr;
    InStream in(out.text());
    KzDeserializer d;
    KzObject* read = form == Form::Xml ? d.loadXml(&in.stream, "", nullptr, 0, false, object->getDTI())
                                       : d.load(&in.stream, 1, nullptr, object->getDTI());
    if (refused) *refused = d.refusedCount();
    return read;
}

class ObjectReferences : public testing::TestWithParam<Form> {};

TEST_P(ObjectReferences, TreeReadsBackWithItsLinks) {
    KzTree tree;
    auto* root = new KzTree::Node;
    auto* a = new KzTree::Node;
    auto* b = new KzTree::Node;
    auto* item = new ExampleItem;
    item->mCount = 7;
    tree.mpRoot = root;
    root->mpObject = item;
    root->mpChild = a;
    a->mpParent = b->mpParent = root;
    a->mpNext = b;
    b->mpBack = a;

    auto* read = static_cast<KzTree*>(roundTrip(GetParam(), &tree));
    ASSERT_NE(read, nullptr);
    KzTree::Node* r = read->mpRoot;
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->mpObject, nullptr);
    ASSERT_TRUE(r->mpObject->isKindOf(&ExampleItem::DTI));
    EXPECT_EQ(static_cast<ExampleItem*>(r->mpObject)->mCount, 7);
    KzTree::Node* ra = r->mpChild;
    ASSERT_NE(ra, nullptr);
    KzTree::Node* rb = ra->mpNext;
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->mpNext, nullptr);
    EXPECT_EQ(ra->mpParent, r);
    EXPECT_EQ(rb->mpParent, r);
    EXPECT_EQ(rb->mpBack, ra);
    EXPECT_EQ(ra->mpBack, nullptr);
    EXPECT_NE(ra, a);
    delete read;
}

TEST_P(ObjectReferences, ArrayKeepsSharedElementsShared) {
    KzArray array;
    array.mAutoDelete = false;
    ExampleItem shared, other;
    shared.mCount = 1;
    other.mCount = 2;
    array.add(&shared);
    array.add(&shared);
    array.add(&other);

    auto* read = static_cast<KzArray*>(roundTrip(GetParam(), &array));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->mLength, 3u);
    ASSERT_NE(read->mpArray[0], nullptr);
    EXPECT_EQ(read->mpArray[0], read->mpArray[1]);
    ASSERT_NE(read->mpArray[2], nullptr);
    EXPECT_NE(read->mpArray[2], read->mpArray[0]);
    EXPECT_EQ(static_cast<ExampleItem*>(read->mpArray[2])->mCount, 2);
    read->mpArray[1] = nullptr;  // held twice: deleted once
    read->mAutoDelete = true;
    delete read;
}

TEST_P(ObjectReferences, ThreadsAreNeverCreated) {
    KzArray array;
    array.mAutoDelete = false;
    ExampleItem item;
    KzThread thread;
    array.add(&item);
    array.add(&thread);

    u32 refused = 0;
    auto* read = static_cast<KzArray*>(roundTrip(GetParam(), &array, &refused));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->mLength, 2u);
    EXPECT_NE(read->mpArray[0], nullptr);
    EXPECT_EQ(read->mpArray[1], nullptr);
    EXPECT_EQ(refused, 1u);
    read->mAutoDelete = true;
    delete read;
}

INSTANTIATE_TEST_SUITE_P(BothForms, ObjectReferences, testing::Values(Form::Xml, Form::Binary));

TEST(ObjectReferences, RefusalListCoversThreadsAllocatorsAndSystems) {
    EXPECT_FALSE(KzDeserializer::mayCreate(&KzThread::DTI));
    EXPECT_FALSE(KzDeserializer::mayCreate(&KzAllocator::DTI));
    EXPECT_FALSE(KzDeserializer::mayCreate(nullptr));
    EXPECT_TRUE(KzDeserializer::mayCreate(&KzArray::DTI));
    EXPECT_TRUE(KzDeserializer::mayCreate(&ExampleItem::DTI));
}

TEST(ObjectReferences, RefusedRootIsNotCreated) {
    const std::string doc = "<class name=\"Doc\" type=\"KzThread\"></class>";
    InStream in(doc);
    KzDeserializer d;
    EXPECT_EQ(d.loadXml(&in.stream, "", nullptr, 0, false, &KzObject::DTI), nullptr);
    EXPECT_EQ(d.refusedCount(), 1u);
}

}  // namespace
}  // namespace serializer_test
