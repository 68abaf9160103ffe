#include <gtest/gtest.h>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/zone/cZoneContents.h"

namespace {

// Two contents classes with a reflected field of their own.
class ZoneContentsTestLight : public cZoneContents {
    KZ_DTI_DECLARE(ZoneContentsTestLight)
public:
    void createProperty(KzPropertyList* list) override {
        cZoneContents::createProperty(list);
        list->add(KzProperty::field("mPower", 0, this, &mPower));
    }
    f32 mPower = 1.0f;
};
KZ_DTI_DEFINE(ZoneContentsTestLight, cZoneContents, 0, 0);

class ZoneContentsTestFog : public cZoneContents {
    KZ_DTI_DECLARE(ZoneContentsTestFog)
public:
    void createProperty(KzPropertyList* list) override {
        cZoneContents::createProperty(list);
        list->add(KzProperty::field("mDensity", 0, this, &mDensity));
    }
    f32 mDensity = 0.5f;
};
KZ_DTI_DEFINE(ZoneContentsTestFog, cZoneContents, 0, 0);

TEST(ZoneContents, CopyFromNullChangesNothing) {
    cZoneContents contents;
    contents.setName("keep");
    EXPECT_FALSE(contents.copyFrom(nullptr));
    EXPECT_STREQ(contents.mName.c_str(), "keep");
    contents.assign(nullptr);
    EXPECT_STREQ(contents.mName.c_str(), "keep");
}

TEST(ZoneContents, AssignCopiesTheBaseFromAnotherClassAndAllFromTheSame) {
    ZoneContentsTestLight source;
    source.setCategory("Light");
    source.setName("lamp");
    source.mUse = true;
    source.mNative = true;
    source.mPower = 4.0f;

    ZoneContentsTestFog other;
    other.mNative = true;
    other.assign(&source);
    EXPECT_STREQ(other.mName.c_str(), "lamp");
    EXPECT_STREQ(other.mCategoryName.c_str(), "Light");
    EXPECT_TRUE(other.mUse);
    EXPECT_FALSE(other.mNative);
    EXPECT_EQ(other.mDensity, 0.5f);

    ZoneContentsTestLight same;
    same.assign(&source);
    EXPECT_EQ(same.mPower, 4.0f);
    EXPECT_STREQ(same.mName.c_str(), "lamp");
    EXPECT_FALSE(same.mNative);  // the reflected copy brought it, assign clears it
}

TEST(ZoneContents, SetCategoryEmptiesTheNameAndTheListIsReflected) {
    cZoneContents contents;
    contents.setName("old");
    contents.setCategory("Filter");
    EXPECT_STREQ(contents.mName.c_str(), "");
    EXPECT_STREQ(contents.mCategoryName.c_str(), "Filter");

    KzPropertyList list;
    contents.createEditProperty(&list);
    KzProperty* use = list.findByName("Use");
    ASSERT_NE(use, nullptr);
    ASSERT_NE(list.findByName("Native"), nullptr);
    EXPECT_EQ(list.findByName("Native")->mAttr & KzProperty::ATTR_READONLY, KzProperty::ATTR_READONLY);
    ASSERT_NE(list.findByName("mCategoryName"), nullptr);
}

}  // namespace
