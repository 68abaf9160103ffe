#include <gtest/gtest.h>

#include "engine/core/KzDTI.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/utility/cScopedResource.h"
#include "tests/support/Stops.h"

using namespace testsupport;

namespace {
class rHeld : public cResource {
    KZ_DTI_DECLARE(rHeld)
};
}  // namespace
KZ_DTI_DEFINE(rHeld, cResource, 0, 0);
CSCOPED_RESOURCE_DEFINE(rHeld);
CSCOPED_RESOURCE_ARRAY_DEFINE(rHeld, 2);

TEST(cScopedResource, SetTakesAndReleasesReferences) {
    rHeld* a = new rHeld;  // the test's own reference
    rHeld* b = new rHeld;
    {
        cScopedResource<rHeld> holder;
        EXPECT_FALSE(holder);
        EXPECT_STREQ(holder.getTypeName(), "");
        holder.set(a);
        EXPECT_EQ(a->getRefCount(), 2);
        holder.set(a);  // the held one again: unchanged
        EXPECT_EQ(a->getRefCount(), 2);
        EXPECT_EQ(holder.operator->(), a);
        EXPECT_STREQ(holder.getTypeName(), "rHeld");
        holder.set(b);
        EXPECT_EQ(a->getRefCount(), 1);
        EXPECT_EQ(b->getRefCount(), 2);
        holder.set(nullptr);
        EXPECT_EQ(b->getRefCount(), 1);
        holder.set(b);
    }
    EXPECT_EQ(b->getRefCount(), 1);  // the destructor released it
    a->release();
    b->release();
}

TEST(cScopedResource, EmptyAccessAndBadIndexStop) {
    cScopedResource<rHeld> holder;
    EXPECT_TRUE(stoppedWith(stopMessage([&] { (void)holder->getRefCount(); }), "prog/game/utility/cScopedResource", 108,
                            "ptr_ != nullptr"));
    cScopedResourceArray<rHeld[2]> row;
    EXPECT_TRUE(stoppedWith(stopMessage([&] { row[2]; }), "prog/game/utility/cScopedResourceArray", 63, "index < I"));
}

TEST(cScopedResource, DescriptorsShareOneNameAndCreateFromTheSystemHeap) {
    const KzDTI& dti = cScopedResource<rHeld>::DTI;
    EXPECT_STREQ(dti.getName(), "cScopedResource<T>");
    EXPECT_EQ(dti.getID(), KzDTI::nameId("cScopedResource<T>"));
    EXPECT_STREQ(cScopedResourceArray<rHeld[2]>::DTI.getName(), "cScopedResourceArray<T[I]>");
    KzObject* made = cScopedResource<rHeld>::DTI.newInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDTI(), &dti);
    delete made;

    cScopedResource<rHeld> holder;
    KzPropertyList list;
    holder.createProperty(&list);
    EXPECT_NE(list.findByName("Resource"), nullptr);
    const KzProperty* typeName = list.findByName("TypeName");
    ASSERT_NE(typeName, nullptr);
    EXPECT_TRUE(typeName->mAttr & KzProperty::ATTR_NOSAVE);  // shown to tools, never stored
}

TEST(cScopedResourceArray, ReleasesEveryHolder) {
    rHeld* a = new rHeld;
    {
        cScopedResourceArray<rHeld[2]> row;
        row[0].set(a);
        row[1].set(a);
        EXPECT_EQ(a->getRefCount(), 3);
    }
    EXPECT_EQ(a->getRefCount(), 1);
    a->release();
}
