#include "engine/collision/KzCollisionUtil.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

using namespace KzCollisionUtil;

namespace {

// An element class whose instances count themselves.
class UtilItem : public KzObject {
    KZ_DTI_DECLARE(UtilItem)
public:
    UtilItem() { ++alive; }
    ~UtilItem() override { --alive; }
    static inline int alive = 0;
};
KZ_DTI_DEFINE(UtilItem, KzObject, 0, 0);

struct LiveCheck {
    LiveCheck() { UtilItem::alive = 0; }
    ~LiveCheck() { EXPECT_EQ(UtilItem::alive, 0); }
};

KzProperty* entry(KzPropertyList& list, const char* name) {
    KzProperty* p = list.findByName(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

}  // namespace

TEST(KzCollisionUtil, DescriptorsNamesAndParents) {
    struct Case {
        KzDTI* dti;
        const char* name;
        KzDTI* parent;
    };
    const Case cases[] = {
        {&KzDtiObject::DTI, "KzCollisionUtil::KzDtiObject", &KzObject::DTI},
        {&::KzDtiSelecter::DTI, "KzDtiSelecter", &KzObject::DTI},
        {&KzDtiSelecterIntermediate::DTI, "KzCollisionUtil::KzDtiSelecterIntermediate", &::KzDtiSelecter::DTI},
        {&KzCollisionUtil::KzDtiSelecter::DTI, "KzCollisionUtil::KzDtiSelecter", &KzDtiSelecterIntermediate::DTI},
        {&KzArrayEx::DTI, "KzCollisionUtil::KzArrayEx", &KzArray::DTI},
        {&KzList::DTI, "KzCollisionUtil::KzList", &KzObject::DTI},
        {&KzListElement::DTI, "KzCollisionUtil::KzListElement", &KzObject::DTI},
        {&KzTreeDTI::DTI, "KzCollisionUtil::KzTreeDTI", &KzTree::DTI},
        {&KzFuncBase::DTI, "KzCollisionUtil::KzFuncBase", &KzObject::DTI},
        {&KzFunc::DTI, "KzCollisionUtil::KzFunc", &KzObject::DTI},
        {&KzFunc32::DTI, "KzCollisionUtil::KzFunc32", &KzObject::DTI},
        {&KzFunc32X2::DTI, "KzCollisionUtil::KzFunc32X2", &KzObject::DTI},
        {&KzFuncPtr::DTI, "KzCollisionUtil::KzFuncPtr", &KzObject::DTI},
        {&KzFuncPtr32::DTI, "KzCollisionUtil::KzFuncPtr32", &KzObject::DTI},
        {&KzDataBuffer::DTI, "KzCollisionUtil::KzDataBuffer", &KzObject::DTI},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.dti->getName(), c.name);
        EXPECT_EQ(c.dti->getParent(), c.parent) << c.name;
        EXPECT_EQ(c.dti->getID(), KzDTI::nameId(c.name));
        EXPECT_EQ(KzDTI::findById(c.dti->getID()), c.dti);
        KzObject* o = c.dti->newInstance();
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->getDTI(), c.dti);
        delete o;
    }
}

TEST(KzCollisionUtil, DtiObjectStoresByNameAndId) {
    KzDtiObject holder;
    KzPropertyList list;
    holder.createProperty(&list);
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_EQ(entry(list, "DtiName")->mAttr, 0x0581);
    EXPECT_EQ(entry(list, "DtiID")->mAttr, 0x0083);
    EXPECT_STREQ(entry(list, "DtiName")->getString(), "");
    EXPECT_EQ(entry(list, "DtiID")->getU32(), 0u);

    entry(list, "DtiName")->setString(KzString("KzCollisionUtil::KzList"));
    EXPECT_EQ(holder.getDti(), &KzList::DTI);
    EXPECT_EQ(entry(list, "DtiID")->getU32(), KzList::DTI.getID());

    entry(list, "DtiName")->setString(KzString("NoSuchClassAnywhere"));
    EXPECT_EQ(holder.getDti(), nullptr);
    EXPECT_STREQ(entry(list, "DtiName")->getString(), "");
    EXPECT_EQ(entry(list, "DtiID")->getU32(), 0u);

    entry(list, "DtiID")->setU32(KzArrayEx::DTI.getID());
    EXPECT_STREQ(entry(list, "DtiName")->getString(), "KzCollisionUtil::KzArrayEx");
    entry(list, "DtiID")->setU32(0);
    EXPECT_EQ(holder.getDti(), nullptr);

    KzDtiObject given(&KzList::DTI);
    EXPECT_STREQ(given.getDtiName(), "KzCollisionUtil::KzList");
}

TEST(KzCollisionUtil, SelecterEntriesAndAccessors) {
    KzCollisionUtil::KzDtiSelecter sel;  // a variant: same list as the base
    KzPropertyList list;
    sel.createProperty(&list);
    const char* names[] = {"DtiDropDownList", "EditDTIInfo", "EditDtiName", "EditDtiID", ""};
    const u16 types[] = {KzProperty::TYPE_U32, KzProperty::TYPE_GROUP, KzProperty::TYPE_STRING, KzProperty::TYPE_U32,
                         KzProperty::TYPE_GROUPEND};
    const u16 attrs[] = {0x0082, 0x0006, 0x0081, 0x0083, 0x0002};
    ASSERT_EQ(list.getCount(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        KzProperty* p = list.getByIndex(i);
        EXPECT_STREQ(p->mName, names[i]);
        EXPECT_EQ(p->mType, types[i]);
        EXPECT_EQ(p->mAttr, attrs[i]);
    }
    EXPECT_STREQ(entry(list, "EditDtiName")->getString(), "-");
    EXPECT_EQ(entry(list, "EditDtiID")->getU32(), 0u);
    EXPECT_EQ(entry(list, "DtiDropDownList")->getU32(), 0u);

    entry(list, "EditDtiName")->setString(KzString("KzCollisionUtil::KzDataBuffer"));
    EXPECT_EQ(sel.getDti(), &KzDataBuffer::DTI);
    EXPECT_EQ(entry(list, "DtiDropDownList")->getU32(), KzDataBuffer::DTI.getID());
    entry(list, "DtiDropDownList")->setU32(KzList::DTI.getID());
    EXPECT_STREQ(entry(list, "EditDtiName")->getString(), "KzCollisionUtil::KzList");
    entry(list, "EditDtiID")->setU32(0);
    EXPECT_EQ(sel.getDti(), nullptr);
}

TEST(KzCollisionUtil, ArrayExEntries) {
    LiveCheck live;
    KzArrayEx a;
    EXPECT_EQ(a.getElementDti(), nullptr);
    EXPECT_FALSE(a.mCreateElements);
    KzPropertyList list;
    a.createProperty(&list);
    const char* names[] = {"mAutoDelete", "mLength", "ArrayDTI", "Array Element", "mpArray", ""};
    const u16 attrs[] = {0x0080, 0x0083, 0x0083, 0x0006, 0x00A0, 0x0002};
    ASSERT_EQ(list.getCount(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_STREQ(list.getByIndex(i)->mName, names[i]);
        EXPECT_EQ(list.getByIndex(i)->mAttr, attrs[i]) << names[i];
    }
    EXPECT_STREQ(entry(list, "ArrayDTI")->getString(), "");
    entry(list, "mAutoDelete")->setU8(1);
    EXPECT_TRUE(a.mAutoDelete);

    KzProperty* arr = entry(list, "mpArray");
    a.add(nullptr);
    EXPECT_STREQ(entry(list, "ArrayDTI")->getString(), "");  // first slot null
    UtilItem* item = new UtilItem;
    arr->mIndex = 0;
    arr->setObject(item);
    EXPECT_EQ(a.mpArray[0], item);
    EXPECT_EQ(arr->getObject(), item);
    EXPECT_STREQ(entry(list, "ArrayDTI")->getString(), "UtilItem");
    entry(list, "ArrayDTI")->setString(KzString("KzCollisionUtil::KzList"));  // ignored
    EXPECT_STREQ(entry(list, "ArrayDTI")->getString(), "UtilItem");
    EXPECT_EQ(a.mpArray[0], item);

    // Reflected element access stays within the length.
    arr->mIndex = 5;
    arr->setObject(item);
    EXPECT_EQ(arr->getObject(), nullptr);
    EXPECT_EQ(arr->getCount(), 1u);
}

TEST(KzCollisionUtil, ArrayExSetLengthCreatesAndDeletes) {
    LiveCheck live;
    KzArrayEx a;
    a.mAutoDelete = true;
    a.setLength(3);  // no create flag: null slots
    EXPECT_EQ(a.mLength, 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(a.mpArray[i], nullptr);
    a.mCreateElements = true;
    a.setLength(5);  // create flag but no class: still null
    EXPECT_EQ(a.mpArray[4], nullptr);
    a.setLength(0);

    a.setElementDti(&UtilItem::DTI);
    KzPropertyList list;
    a.createProperty(&list);
    entry(list, "mpArray")->setCount(20);  // past one growth step of 16
    EXPECT_EQ(a.mLength, 20u);
    EXPECT_EQ(UtilItem::alive, 20);
    EXPECT_EQ(a.mpArray[19]->getDTI(), &UtilItem::DTI);
    EXPECT_STREQ(entry(list, "ArrayDTI")->getString(), "UtilItem");

    entry(list, "mLength")->setU32(4);
    EXPECT_EQ(a.mLength, 4u);
    EXPECT_EQ(UtilItem::alive, 4);

    // A non-owning array never deletes.
    KzObject* kept[4];
    for (u32 i = 0; i < 4; ++i) kept[i] = a.mpArray[i];
    a.mAutoDelete = false;
    a.setLength(1);
    EXPECT_EQ(UtilItem::alive, 4);
    for (u32 i = 1; i < 4; ++i) delete kept[i];
    a.mAutoDelete = true;  // the last one goes with the array
}

namespace {

// A list of elements, each holding a new UtilItem, linked both ways.
KzList* makeList(const std::vector<bool>& flags, std::vector<KzListElement*>* elements,
                 std::vector<UtilItem*>* items) {
    auto* list = new KzList;
    list->mFlgAutoDelete = true;
    KzListElement* prev = nullptr;
    for (bool flag : flags) {
        auto* e = new KzListElement;
        e->mFlgAutoDelete = flag;
        auto* item = new UtilItem;
        e->mpObject = item;
        e->mText = "text";
        e->mpBack = prev;
        (prev ? prev->mpNext : list->mpRoot) = e;
        prev = e;
        if (elements) elements->push_back(e);
        if (items) items->push_back(item);
    }
    list->mpTail = prev;
    return list;
}

}  // namespace

TEST(KzCollisionUtil, ListDeletesEveryOwnedElementAndObject) {
    LiveCheck live;
    KzList* list = makeList({true, true, true}, nullptr, nullptr);
    EXPECT_EQ(UtilItem::alive, 3);
    delete list;
    EXPECT_EQ(UtilItem::alive, 0);

    // A list far longer than any stack would take one frame per element.
    list = makeList(std::vector<bool>(200000, true), nullptr, nullptr);
    delete list;
    EXPECT_EQ(UtilItem::alive, 0);
}

TEST(KzCollisionUtil, ListElementWithClearFlagStopsTheChain) {
    LiveCheck live;
    std::vector<KzListElement*> elements;
    std::vector<UtilItem*> items;
    KzList* list = makeList({true, false, true}, &elements, &items);
    delete list;
    // Element 0 went with its object and took element 1; element 1's flag is
    // clear, so its object and element 2 (with its object) remain.
    EXPECT_EQ(UtilItem::alive, 2);
    delete items[1];
    delete elements[2];
    EXPECT_EQ(UtilItem::alive, 0);

    // A list without its flag deletes nothing.
    list = makeList({true, true}, &elements, &items);
    list->mFlgAutoDelete = false;
    KzListElement* root = list->mpRoot;
    delete list;
    EXPECT_EQ(UtilItem::alive, 2);
    delete root;
}

TEST(KzCollisionUtil, ListEntries) {
    KzList list;
    KzPropertyList pl;
    list.createProperty(&pl);
    ASSERT_EQ(pl.getCount(), 3u);
    EXPECT_STREQ(pl.getByIndex(0)->mName, "mpRoot");
    EXPECT_EQ(pl.getByIndex(1)->mAttr, KzProperty::ATTR_REFERENCE);
    EXPECT_STREQ(pl.getByIndex(2)->mName, "mFlgAutoDelete");

    KzListElement e;
    EXPECT_TRUE(e.mFlgAutoDelete);
    KzPropertyList el;
    e.createProperty(&el);
    const char* names[] = {"mpObject", "mFlgAutoDelete", "mpNext", "mpBack"};
    const u16 types[] = {KzProperty::TYPE_CLASSREF, KzProperty::TYPE_BOOL, KzProperty::TYPE_CLASSREF,
                         KzProperty::TYPE_CLASSREF};
    const u16 attrs[] = {0, 0, 0, KzProperty::ATTR_REFERENCE};
    ASSERT_EQ(el.getCount(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_STREQ(el.getByIndex(i)->mName, names[i]);
        EXPECT_EQ(el.getByIndex(i)->mType, types[i]);
        EXPECT_EQ(el.getByIndex(i)->mAttr, attrs[i]);
    }
}

TEST(KzCollisionUtil, TreeDTIOwnsItsNodesAsATree) {
    LiveCheck live;
    auto* tree = static_cast<KzTreeDTI*>(KzTreeDTI::DTI.newInstance());
    ASSERT_NE(tree, nullptr);
    tree->mpRoot = new KzTree::Node;
    tree->mpRoot->mpObject = new UtilItem;
    tree->mpRoot->mpChild = new KzTree::Node;
    tree->mpRoot->mpChild->mpObject = new UtilItem;
    KzPropertyList list;
    tree->createProperty(&list);
    EXPECT_NE(list.findByName("mpRoot"), nullptr);  // the tree's own entries
    delete tree;
    EXPECT_EQ(UtilItem::alive, 0);
}

TEST(KzCollisionUtil, FuncNamesShareOneList) {
    KzObject* holders[] = {KzFuncBase::DTI.newInstance(), KzFunc::DTI.newInstance(), KzFunc32::DTI.newInstance(),
                           KzFunc32X2::DTI.newInstance(), KzFuncPtr::DTI.newInstance(),
                           KzFuncPtr32::DTI.newInstance()};
    for (KzObject* o : holders) {
        auto* f = static_cast<KzFuncBase*>(o);
        EXPECT_EQ(f->getName(), nullptr);
        EXPECT_EQ(f->mpOwner, nullptr);
        KzPropertyList list;
        f->createProperty(&list);
        ASSERT_EQ(list.getCount(), 2u);
        EXPECT_EQ(entry(list, "name")->mAttr, 0x0080);
        EXPECT_EQ(entry(list, "mpOwner")->mAttr, KzProperty::ATTR_REFERENCE);
        entry(list, "name")->setString(KzString("onHit"));
        EXPECT_STREQ(f->getName(), "onHit");
        EXPECT_STREQ(entry(list, "name")->getString(), "onHit");
        f->setName("again");  // the old text is freed (the sanitizer sees a leak)
        EXPECT_STREQ(f->getName(), "again");
        f->setName("");
        EXPECT_EQ(f->getName(), nullptr);
        f->setName("kept");
        delete o;  // frees the name
    }
}

TEST(KzCollisionUtil, DataBufferFreesItsBlock) {
    auto* buffer = static_cast<KzDataBuffer*>(KzDataBuffer::DTI.newInstance());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->mpData, nullptr);
    EXPECT_EQ(buffer->mSize, 0u);
    buffer->mpData = KzDataBuffer::DTI.getAllocator()->alloc(64, 16);
    buffer->mSize = 64;
    KzPropertyList list;
    buffer->createProperty(&list);
    EXPECT_EQ(list.getCount(), 0u);
    delete buffer;
}

TEST(KzCollisionUtil, DescriptorRoundTripInBinaryData) {
    KzMemoryStream stream(64u, KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW,
                          nullptr);
    {
        KzBufferedWriter w(stream);
        EXPECT_TRUE(writeDti(&w, nullptr));
        EXPECT_TRUE(writeDti(&w, &KzListElement::DTI));
        w.writeU32(0x7FFFFFF1u);  // an id no class has
    }
    EXPECT_EQ(stream.tell(), 12u);
    const u8* bytes = stream.getBuffer();
    const u32 id = KzListElement::DTI.getID();
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<u32>(bytes[7]) << 24, id);
    stream.seek(0, KzStream::FROM_BEGIN);
    KzBufferedReader r(stream);
    EXPECT_EQ(readDti(&r), nullptr);
    EXPECT_EQ(readDti(&r), &KzListElement::DTI);
    EXPECT_EQ(readDti(&r), nullptr);
}
