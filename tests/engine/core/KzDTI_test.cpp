#include "engine/core/KzDTI.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzObject.h"

namespace {

class aTitle : public KzObject {
    KZ_DTI_DECLARE(aTitle)
public:
    int mValue = 7;
};
KZ_DTI_DEFINE(aTitle, KzObject, 0, 0);

class aTitleChild : public aTitle {
    KZ_DTI_DECLARE(aTitleChild)
};
KZ_DTI_DEFINE(aTitleChild, aTitle, 0, 0);

class aTitleSibling : public aTitle {
    KZ_DTI_DECLARE(aTitleSibling)
};
KZ_DTI_DEFINE(aTitleSibling, aTitle, 0, KzDTI::FLAG_HIDDEN);

class GivenId : public KzObject {
    KZ_DTI_DECLARE(GivenId)
};
KZ_DTI_DEFINE(GivenId, KzObject, 0x80031920u, 0);

// Abstract in the C++ sense: no factory whatever the definition says.
class PureBase : public KzObject {
    KZ_DTI_DECLARE(PureBase)
public:
    virtual int value() = 0;
};
KZ_DTI_DEFINE(PureBase, KzObject, 0, KzDTI::FLAG_ABSTRACT);

class NoFactory : public KzObject {
    KZ_DTI_DECLARE(NoFactory)
};
KZ_DTI_DEFINE_NO_FACTORY(NoFactory, KzObject, 0, KzDTI::FLAG_ABSTRACT);

// Two classes registered under one name literal, as template instantiations are.
const char kSharedName[] = "TstShared<T>";
template <int N>
class TstShared : public KzObject {
    KZ_DTI_DECLARE(TstShared)
public:
    int n = N;
};
template <>
KZ_DTI_DEFINE_NAMED(TstShared<1>, kSharedName, KzObject, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(TstShared<2>, kSharedName, KzObject, 0, 0, true);

// Raw descriptors for the tree order; registered in this order.
KzDTI gSortParent("TstSortParent", nullptr, 0, 0, 0);
KzDTI gSort1("beta", &gSortParent, 0, 0, 0);
KzDTI gSort2("Alpha", &gSortParent, 0, 0, 0);
KzDTI gSort3("alpha", &gSortParent, 0, 0, 0);
KzDTI gSort4("beta", &gSortParent, 0, 0, 0);
KzDTI gSort5("Beta", &gSortParent, 0, 0, 0);
KzDTI gSort6("\xE3\x81\x82", &gSortParent, 0, 0, 0);  // a byte above 0x7F sorts last
KzDTI gSortGrand2("z", &gSort1, 0, 0, 0);
KzDTI gSortGrand1("y", &gSort1, 0, 0, 0);

KzDTI gPacked("TstPacked", nullptr, 0x900010, 0, 7, 0x45);

std::vector<const KzDTI*> children(const KzDTI& d) {
    std::vector<const KzDTI*> out;
    for (const KzDTI* c = d.getChild(); c; c = c->getNext()) out.push_back(c);
    return out;
}

bool sortedEverywhere(const KzDTI* d) {
    for (const KzDTI* c = d->getChild(); c; c = c->getNext()) {
        const KzDTI* n = c->getNext();
        if (n && std::strcmp(c->getName(), n->getName()) > 0) return false;
        if (!sortedEverywhere(c)) return false;
    }
    return true;
}

}  // namespace

TEST(KzDTI, IdsComeFromTheNameOrAreKeptWhole) {
    EXPECT_EQ(aTitle::DTI.getID(), 0x214022D1u);
    EXPECT_EQ(KzDTI::nameId("sAccountManager"), 0x484C7807u);
    EXPECT_EQ(GivenId::DTI.getID(), 0x80031920u);
    EXPECT_EQ(KzDTI::findById(0x80031920u), &GivenId::DTI);
    EXPECT_EQ(KzDTI::findById(0x214022D1u), &aTitle::DTI);
    EXPECT_EQ(KzDTI::findById(0x214022D1u | 0x80000000u), nullptr);
    EXPECT_EQ(KzDTI::findById(KzDTI::nameId("NoSuchClassAnywhere")), nullptr);
}

TEST(KzDTI, TreeShapeAndPackedWord) {
    KzDTI* root = KzDTI::root();
    EXPECT_EQ(root->getName(), nullptr);
    EXPECT_EQ(root->getID(), 0u);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(KzObject::DTI.getParent(), root);
    EXPECT_STREQ(KzObject::DTI.getName(), "KzObject");
    EXPECT_TRUE(KzObject::DTI.isAbstract());
    EXPECT_EQ(KzObject::DTI.getSize(), sizeof(KzObject));
    EXPECT_EQ(aTitle::DTI.getSize(), sizeof(aTitle));
    EXPECT_EQ(aTitle::DTI.getParent(), &KzObject::DTI);
    EXPECT_TRUE(aTitleSibling::DTI.isHidden());
    EXPECT_FALSE(aTitleSibling::DTI.isAbstract());

    EXPECT_EQ(gPacked.getSize(), 0x100010u);  // 23 bits
    EXPECT_EQ(gPacked.getFlags(), 7u);
    EXPECT_EQ(gPacked.getAllocatorIndex(), 0x05u);  // 6 bits
    EXPECT_EQ(gPacked.getParent(), root);
}

TEST(KzDTI, LookupsByName) {
    EXPECT_EQ(KzDTI::find(nullptr), nullptr);
    EXPECT_EQ(KzDTI::find("KzObject"), &KzObject::DTI);  // the root itself has no name
    EXPECT_EQ(KzDTI::find("aTitleChild"), &aTitleChild::DTI);
    EXPECT_EQ(KzDTI::find("aTitleChild", &aTitle::DTI), &aTitleChild::DTI);
    EXPECT_EQ(KzDTI::find("aTitle", &aTitle::DTI), &aTitle::DTI);  // the start itself
    EXPECT_EQ(KzDTI::find("GivenId", &aTitle::DTI), nullptr);       // outside the subtree
    EXPECT_EQ(KzDTI::find("atitle"), nullptr);                       // case-sensitive
    EXPECT_EQ(aTitle::DTI.findDescendant("aTitle"), nullptr);
}

namespace {

// The depth-first walk that name look-ups must agree with.
const KzDTI* walkFind(const KzDTI* start, const char* name) {
    for (const KzDTI* c = start->getChild(); c; c = c->getNext()) {
        if (c->getName() && std::strcmp(c->getName(), name) == 0) return c;
        if (const KzDTI* found = walkFind(c, name)) return found;
    }
    return nullptr;
}

void collect(const KzDTI* d, std::vector<const KzDTI*>& all) {
    for (const KzDTI* c = d->getChild(); c; c = c->getNext()) {
        all.push_back(c);
        collect(c, all);
    }
}

}  // namespace

TEST(KzDTI, NameLookUpAgreesWithTheTreeWalkForEveryClass) {
    std::vector<const KzDTI*> all;
    collect(KzDTI::root(), all);
    ASSERT_GT(all.size(), 10u);
    for (const KzDTI* d : all) {
        const char* name = d->getName();
        ASSERT_NE(name, nullptr);
        SCOPED_TRACE(name);
        EXPECT_EQ(KzDTI::find(name), walkFind(KzDTI::root(), name));
        // Below the class's parent (the class itself or an earlier match) and
        // below the class itself (only a deeper namesake).
        EXPECT_EQ(KzDTI::find(name, d->getParent()), walkFind(d->getParent(), name));
        EXPECT_EQ(d->findDescendant(name), walkFind(d, name));
        // Names compare case-sensitively: another case finds what the walk finds.
        std::string other(name);
        for (char& ch : other) ch = std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch);
        EXPECT_EQ(KzDTI::find(other.c_str()), walkFind(KzDTI::root(), other.c_str()));
    }
}

TEST(KzDTI, NameLookUpFollowsLateRegistrationAndSorting) {
    // Descriptors made after the first look-up, one a namesake placed before
    // the other in tree order only once the tree is sorted.
    static KzDTI late("zzLateParent", &KzObject::DTI, 8, 0, 0);
    static KzDTI lateB("zzLateB", &late, 8, 0, 0);
    static KzDTI lateShared("zzLateShared", &lateB, 8, 0, 0);
    static KzDTI lateA("zzLateA", &late, 8, 0, 0);
    static KzDTI lateShared2("zzLateShared", &lateA, 8, 0, 0);
    EXPECT_EQ(KzDTI::find("zzLateShared"), &lateShared);
    EXPECT_EQ(KzDTI::find("zzLateShared", &lateA), &lateShared2);
    EXPECT_EQ(KzDTI::find("zzLateShared", &lateShared2), &lateShared2);
    late.sortChildren();  // zzLateA now comes first
    EXPECT_EQ(KzDTI::find("zzLateShared"), &lateShared2);
    EXPECT_EQ(KzDTI::find("zzLateShared", &lateB), &lateShared);
    EXPECT_EQ(KzDTI::find("zzLateShared"), walkFind(KzDTI::root(), "zzLateShared"));
}

TEST(KzDTI, SharedNames) {
    // The first registered wins by id; the first in tree order by name.
    EXPECT_EQ(TstShared<1>::DTI.getID(), TstShared<2>::DTI.getID());
    EXPECT_EQ(KzDTI::findById(KzDTI::nameId(kSharedName)), &TstShared<1>::DTI);
    const KzDTI* byName = KzDTI::find(kSharedName);
    const KzDTI* firstInTree = nullptr;
    for (const KzDTI* c = KzObject::DTI.getChild(); c && !firstInTree; c = c->getNext()) {
        if (c == &TstShared<1>::DTI || c == &TstShared<2>::DTI) firstInTree = c;
    }
    EXPECT_EQ(byName, firstInTree);

    // Type tests compare the name text's identity.
    TstShared<2> two;
    EXPECT_TRUE(two.isKindOf(TstShared<1>::DTI));
    EXPECT_FALSE(two.isKindOf(aTitle::DTI));
}

TEST(KzDTI, NewInstanceAndKindOf) {
    KzObject* o = KzDTI::find("aTitleChild")->newInstance();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getDTI(), &aTitleChild::DTI);
    EXPECT_EQ(static_cast<aTitle*>(o)->mValue, 7);
    EXPECT_TRUE(o->isKindOf(aTitleChild::DTI));
    EXPECT_TRUE(o->isKindOf(aTitle::DTI));
    EXPECT_TRUE(o->isKindOf(KzObject::DTI));
    EXPECT_FALSE(o->isKindOf(aTitleSibling::DTI));
    EXPECT_FALSE(o->isKindOf(KzDTI::root()));
    EXPECT_FALSE(o->isKindOf(nullptr));
    EXPECT_TRUE(o->isValid());
    EXPECT_EQ(o->queryExtension(nullptr), nullptr);
    delete o;

    EXPECT_EQ(PureBase::DTI.newInstance(), nullptr);
    EXPECT_EQ(NoFactory::DTI.newInstance(), nullptr);
    EXPECT_EQ(gPacked.newInstance(), nullptr);

    // KzObject is flagged abstract but still has a factory; it lives in the GLOBAL heap.
    KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
    u32 before = global->getUsedSize();
    KzObject* plain = KzObject::DTI.newInstance();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getDTI(), &KzObject::DTI);
    EXPECT_GT(global->getUsedSize(), before);
    delete plain;
    EXPECT_EQ(global->getUsedSize(), before);
}

TEST(KzDTI, ChildOrderThenSortAll) {
    std::vector<const KzDTI*> registered = {&gSort1, &gSort2, &gSort3, &gSort4, &gSort5, &gSort6};
    EXPECT_EQ(children(gSortParent), registered);
    std::vector<const KzDTI*> grand = {&gSortGrand2, &gSortGrand1};
    EXPECT_EQ(children(gSort1), grand);

    KzDTI::sortAll();
    std::vector<const KzDTI*> sorted = {&gSort2, &gSort5, &gSort3, &gSort1, &gSort4, &gSort6};
    EXPECT_EQ(children(gSortParent), sorted);
    grand = {&gSortGrand1, &gSortGrand2};
    EXPECT_EQ(children(gSort1), grand);
    EXPECT_TRUE(sortedEverywhere(KzDTI::root()));
    // Lookups still work on the sorted tree.
    EXPECT_EQ(KzDTI::find("y"), &gSortGrand1);
    EXPECT_EQ(KzDTI::findById(0x214022D1u), &aTitle::DTI);
}
