#include "engine/collision/nCollisionCopy.h"

#include <gtest/gtest.h>

#include "engine/core/KzArray.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/cResource.h"

namespace {

using P = KzProperty;

class CopyLeaf : public KzObject {
    KZ_DTI_DECLARE(CopyLeaf)
public:
    void createProperty(KzPropertyList* list) override { list->add(P::field("mValue", 0, this, &mValue)); }
    u32 mValue = 0;
};

class CopyResourceType : public KzPropertyCustomType {
public:
    const char* getName() override { return "resourceCopyTest"; }
    u32 getValue(KzProperty*, KzPropertyCustomPair*) override { return 0; }
    void setValue(KzProperty*, const KzPropertyCustomPair*, u32) override {}
};
CopyResourceType gCopyResourceType;

class CopyHolder : public KzObject {
    KZ_DTI_DECLARE(CopyHolder)
public:
    CopyHolder() { mLeaves.mAutoDelete = true; }
    ~CopyHolder() override {
        delete mpOwned;
        if (mpResource) mpResource->release();
    }
    void createProperty(KzPropertyList* list) override {
        list->add(P::field("ver", 0, this, &mVer));
        list->add(P::field("mScale", 0, this, &mScale));
        list->add(P::array("mNumbers", 0, this, mNumbers, 3));
        list->add(P::objectField("mEmbedded", 0, this, &mEmbedded, &CopyLeaf::DTI));
        list->add(P::objectField("mpOwned", 0, this, &mpOwned, &CopyLeaf::DTI));
        list->add(P::objectField("mpShared", P::ATTR_REFERENCE, this, &mpShared, &CopyLeaf::DTI));
        list->add(P::objectField("mLeaves", 0, this, &mLeaves, &KzArray::DTI));
        list->add(P::field("mSkipped", P::ATTR_NOSAVE, this, &mSkipped));
        if (!KzProperty::findCustomType("resourceCopyTest")) KzProperty::registerCustomType(&gCopyResourceType);
        KzProperty r{};
        r.initCustomField(this, "mpResource", "resourceCopyTest", &mpResource, 0, 1);
        list->add(r);
    }
    u16 mVer = 3;
    f32 mScale = 1.0f;
    u32 mNumbers[3] = {0, 0, 0};
    CopyLeaf mEmbedded;
    CopyLeaf* mpOwned = nullptr;
    CopyLeaf* mpShared = nullptr;
    KzArray mLeaves;
    u32 mSkipped = 0;
    cResource* mpResource = nullptr;
};

class CopyWideVersion : public KzObject {
    KZ_DTI_DECLARE(CopyWideVersion)
public:
    void createProperty(KzPropertyList* list) override { list->add(P::field("ver", 0, this, &mVer)); }
    u32 mVer = 3;
};

KZ_DTI_DEFINE(CopyLeaf, KzObject, 0, 0);
KZ_DTI_DEFINE(CopyHolder, KzObject, 0, 0);
KZ_DTI_DEFINE(CopyWideVersion, KzObject, 0, 0);

CopyLeaf* leaf(u32 v) {
    auto* l = new CopyLeaf();
    l->mValue = v;
    return l;
}

TEST(nCollisionCopy, CloneCopiesReflectedValuesDeeply) {
    CopyHolder src;
    src.mScale = 2.5f;
    src.mNumbers[2] = 7;
    src.mEmbedded.mValue = 11;
    src.mpOwned = leaf(12);
    CopyLeaf shared;
    src.mpShared = &shared;
    src.mLeaves.add(leaf(21));
    src.mLeaves.add(leaf(22));
    src.mSkipped = 99;
    auto* resource = new cResource();
    src.mpResource = resource;
    resource->addRef();

    auto* copy = static_cast<CopyHolder*>(nCollision::cloneObject(&src, false, P::ATTR_NOSAVE));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mScale, 2.5f);
    EXPECT_EQ(copy->mNumbers[2], 7u);
    EXPECT_EQ(copy->mEmbedded.mValue, 11u);
    ASSERT_NE(copy->mpOwned, nullptr);
    EXPECT_NE(copy->mpOwned, src.mpOwned);  // a clone of its own
    EXPECT_EQ(copy->mpOwned->mValue, 12u);
    EXPECT_EQ(copy->mpShared, &shared);  // references are shared
    ASSERT_EQ(copy->mLeaves.mLength, 2u);
    EXPECT_TRUE(copy->mLeaves.mAutoDelete);
    EXPECT_NE(copy->mLeaves.mpArray[1], src.mLeaves.mpArray[1]);
    EXPECT_EQ(static_cast<CopyLeaf*>(copy->mLeaves.mpArray[1])->mValue, 22u);
    EXPECT_EQ(copy->mSkipped, 0u);
    EXPECT_EQ(copy->mpResource, resource);
    EXPECT_EQ(resource->getRefCount(), 3);

    // Copying again into the copy reuses its elements and trims its array.
    src.mLeaves.eraseAt(1);
    static_cast<CopyLeaf*>(src.mLeaves.mpArray[0])->mValue = 31;
    CopyLeaf* kept = static_cast<CopyLeaf*>(copy->mLeaves.mpArray[0]);
    EXPECT_EQ(nCollision::copyObject(&src, copy, false, 0), copy);
    EXPECT_EQ(copy->mLeaves.mLength, 1u);
    EXPECT_EQ(copy->mLeaves.mpArray[0], kept);
    EXPECT_EQ(kept->mValue, 31u);
    EXPECT_EQ(copy->mSkipped, 99u);
    EXPECT_EQ(resource->getRefCount(), 3);
    delete copy;
    EXPECT_EQ(resource->getRefCount(), 2);
    resource->release();
}

TEST(nCollisionCopy, MismatchesAndVersions) {
    CopyHolder a;
    CopyLeaf b;
    EXPECT_EQ(nCollision::copyObject(&a, &b, false, 0), nullptr);
    EXPECT_EQ(nCollision::copyObject(nullptr, &a, false, 0), nullptr);
    EXPECT_EQ(nCollision::cloneObject(nullptr, false, 0), nullptr);
    EXPECT_EQ(nCollision::getVersion(&a), 3u);
    CopyWideVersion wide;
    EXPECT_EQ(nCollision::getVersion(&wide), 0u);
    EXPECT_EQ(nCollision::getVersion(&b), 0u);
    EXPECT_EQ(nCollision::getVersion(nullptr), 0u);
}

}  // namespace
